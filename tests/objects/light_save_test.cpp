// The light's saved payload: its bytes from the field table, the load into
// an unnamed light (flags kept, light set asked for again, not pushed), a
// name longer than its field, a volume of the wrong shape, and a mutation
// loop over the record.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "tests/objects/light_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

// f32 values of the payload, little-endian.
const char* const k0 = "00 00 00 00";
const char* const k1 = "00 00 80 3f";
const char* const k2 = "00 00 00 40";
const char* const k3 = "00 00 40 40";
const char* const kMinus1 = "00 00 80 bf";
const char* const kMinus2 = "00 00 00 c0";
const char* const kMinus3 = "00 00 40 c0";
const char* const kQuarter = "00 00 80 3e";
const char* const k4 = "00 00 80 40";

std::string floats(std::initializer_list<const char*> values) {
  std::string out;
  for (const char* v : values) out += hex(v);
  return out;
}

// Unit axes and a translation.
std::string placement(const char* x, const char* y, const char* z) {
  return floats({k1, k0, k0, k0, k1, k0, k0, k0, k1, x, y, z});
}

class LightSaveTest : public LightTest {
 protected:
  LightSaveTest() {
    saved = g_lightSets;
    library.afterLoad();
    g_lightSets = &library;
  }
  ~LightSaveTest() override { g_lightSets = saved; }

  // A point light "ab" at (1, 2, 3) with radius 4, relit under the set
  // "default".
  Light& placedLight() {
    ZelkLight& lamp = makeRecord(0);
    lamp.lightSets[1].name = "default";
    Light& light = make("ab");
    Matrix34 at(1.0f);
    at.t = Vector3(1.0f, 2.0f, 3.0f);
    light.setWorldTransform(at);
    light.relight(lamp);
    return light;
  }

  // The payload of `placedLight` as the field table gives it, with the
  // name's length and bytes given.
  static std::string payload(const std::string& nameField, const std::string& volume) {
    return hex("06 80 00 70") + nameField + floats({k1, k1, k1}) + placement(k1, k2, k3) +
           placement(kMinus1, kMinus2, kMinus3) + floats({k1, k1, kQuarter}) + volume +
           hex("07") + "default";
  }
  static std::string sphereVolume() { return hex("01 00 00 00") + placement(k1, k2, k3) + hex(k4); }

  LightSetLibrary library;
  LightSetLibrary* saved = nullptr;
};

TEST_F(LightSaveTest, PayloadFollowsTheFieldTable) {
  Light& light = placedLight();
  ASSERT_NE(nullptr, light.lightSet());
  MemoryStream stream;
  const int32_t written = light.save(stream);
  const std::string expected = payload(hex("02 00") + "ab", sphereVolume());
  EXPECT_EQ(int32_t(expected.size()), written);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(stream)));
}

TEST_F(LightSaveTest, ALightWithoutVolumeOrSetWritesTheEmptyRecords) {
  makeRecord(0);
  Light& light = make("");
  MemoryStream stream;
  ASSERT_GT(light.save(stream), 0);
  const std::string bytes = streamBytes(stream);
  // Flags, an empty name, ..., the volume type 4 and an empty set name.
  EXPECT_EQ(hex("06 00 00 00 00 00"), bytes.substr(0, 6));
  EXPECT_EQ(hex("04 00 00 00 00"), bytes.substr(bytes.size() - 5));
}

TEST_F(LightSaveTest, LoadKeepsTheFlagWordAndLeavesTheLightUnpushed) {
  Light& source = placedLight();
  ASSERT_TRUE(source.push());
  MemoryStream stream;
  ASSERT_GT(source.save(stream), 0);
  const uint32_t savedFlags = source.flags();
  ASSERT_TRUE(savedFlags & Light::kPushed);

  Light* loaded = resource->createLight(&scene, nullptr, true);
  lights.emplace_back(loaded);
  stream.seekTo(0);
  EXPECT_EQ(stream.size(), loaded->load(stream));
  EXPECT_STREQ("ab", loaded->instanceName());
  EXPECT_EQ(savedFlags & ~(Light::kPushed | Light::kAllocated), loaded->flags());
  EXPECT_EQ(source.worldMatrix().t, loaded->worldMatrix().t);
  EXPECT_FLOAT_EQ(0.25f, loaded->inverseRangeValue());
  ASSERT_NE(nullptr, loaded->volume());
  EXPECT_FLOAT_EQ(4.0f, loaded->volume()->radius());
  ASSERT_NE(nullptr, loaded->lightSet());
  EXPECT_STREQ("default", loaded->lightSet()->name);
  EXPECT_EQ(1, resource->instances.count());
  // It is pushed afresh with its scene.
  EXPECT_TRUE(loaded->push());
  EXPECT_EQ(2, resource->instances.count());
}

TEST_F(LightSaveTest, ALongSavedNameIsCutAndTheRestStillLinesUp) {
  placedLight();
  const std::string longName(200, 'q');
  MemoryStream stream;
  fillStream(stream, payload(hex("c8 00") + longName, sphereVolume()));
  Light* loaded = resource->createLight(&scene, nullptr, true);
  lights.emplace_back(loaded);
  EXPECT_EQ(stream.size(), loaded->load(stream));
  EXPECT_EQ(std::string(127, 'q'), loaded->instanceName());
  EXPECT_FLOAT_EQ(4.0f, loaded->volume()->radius());
  ASSERT_NE(nullptr, loaded->lightSet());
  EXPECT_STREQ("default", loaded->lightSet()->name);
}

TEST_F(LightSaveTest, AVolumeOfTheWrongShapeIsReplacedAtTheNextRelight) {
  placedLight();
  // A box record (type 0): placement, half sizes and its bounding sphere.
  const std::string box = hex("00 00 00 00") + placement(k1, k2, k3) + floats({k1, k1, k1}) +
                          placement(k1, k2, k3) + hex(k2);
  MemoryStream stream;
  fillStream(stream, payload(hex("02 00") + "ab", box));
  Light* loaded = resource->createLight(&scene, nullptr, true);
  lights.emplace_back(loaded);
  ASSERT_EQ(stream.size(), loaded->load(stream));
  ASSERT_EQ(IntersectionType_OBBOX, loaded->volume()->type());
  loaded->relight(*record);
  ASSERT_EQ(IntersectionType_SPHERE, loaded->volume()->type());
  EXPECT_FLOAT_EQ(4.0f, loaded->volume()->radius());
}

TEST_F(LightSaveTest, TruncatedPayloadsFail) {
  const std::string whole = payload(hex("02 00") + "ab", sphereVolume());
  placedLight();
  for (size_t cut : {size_t(0), size_t(3), size_t(5), size_t(40), size_t(150), size_t(185), whole.size() - 1}) {
    MemoryStream stream;
    fillStream(stream, whole.substr(0, cut));
    Light* loaded = resource->createLight(&scene, nullptr, true);
    lights.emplace_back(loaded);
    LogCapture log;
    EXPECT_LT(loaded->load(stream), 0) << cut;
    EXPECT_FALSE(loaded->pushed());
  }
}

TEST_F(LightSaveTest, MutatedPayloadsNeverCrash) {
  const std::string seed = payload(hex("02 00") + "ab", sphereVolume());
  placedLight();
  StreamMutator mutator(1437);
  LogCapture log;
  for (int round = 0; round < 400; ++round) {
    MemoryStream stream;
    // The volume type sits after the fixed fields of the name "ab".
    fillStream(stream, mutator.mutate(seed, 4 + 2 + 2 + 12 + 48 + 48 + 12));
    Light* loaded = resource->createLight(&scene, nullptr, true);
    lights.emplace_back(loaded);
    const int32_t result = loaded->load(stream);
    EXPECT_LE(result, stream.size());
    EXPECT_LE(std::strlen(loaded->instanceName()), Light::kNameMax);
    EXPECT_FALSE(loaded->pushed());
    // Whatever was read, the light can be relit and saved again.
    loaded->relight(*record);
    MemoryStream again;
    EXPECT_GE(loaded->save(again), 0);
    lights.pop_back();
  }
}

}  // namespace
