// The scene data file: a file written from the record tables reads field
// for field, the empty and malformed cases, the header reader's hold on the
// holder, the shared scene lights and the mutation loops.
#include "world/scene_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "render/render_core.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"

namespace {

// Returns what the read returns: the number of bytes consumed, or a negative number on failure.
// Tests compare it with the size of the bytes, which catches a reader that stops short even when
// the fields look right.
int32_t readScene(SceneData& data, const std::string& bytes) {
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return data.read(stream);
}

// A point light record as the light code writes it.
std::string lampBytes(const char* name, float radius) {
  // The record is written by the light's own write function instead of by hand, so these tests
  // follow the light format when it changes. The 0 is the light kind, which
  // LightsAndVolumesAreReadAndOwned reads back.
  std::unique_ptr<ZelkLight> light(createZelkLight(0));
  light->name = name;
  light->colour = Vector3(1.0f, 0.9f, 0.6f);
  Matrix34 at(1.0f);
  at.t = Vector3(0, 2.5f, -3);
  light->setWorldMatrix(at);
  light->setRadius(radius);
  MemoryStream out;
  EXPECT_GT(light->write(out), 0);
  return streamBytes(out);
}

// A pose record as the pose code writes it: a volume with a square outline,
// or a point.
std::string poseBytes(PoseType type, const char* name) {
  std::unique_ptr<ZelkPose> pose(createPose(type));
  pose->setName(name);
  // Only a volume has an outline; for a point pose the cast gives null and the record is written
  // with its name alone set.
  if (auto* volume = dynamic_cast<ZelkPose_Volume*>(pose.get())) {
    // Corner 0 is left as resize made it; the other three complete a square with sides of 4.
    volume->outline.resize(4);
    volume->outline[1] = Vector3(4, 0, 0);
    volume->outline[2] = Vector3(4, 0, 4);
    volume->outline[3] = Vector3(0, 0, 4);
  }
  MemoryStream out;
  EXPECT_GT(pose->saveBinary(out), 0);
  return streamBytes(out);
}

// A scene with no models or sprites, the given lights and volumes (records
// already written) and an empty block.
std::string sceneWith(const std::string& name, std::initializer_list<std::string> lights,
                      std::initializer_list<std::string> volumes) {
  LeBytes b;
  // The order is fixed: magic, name, model count, sprite count, then the light count with its
  // records, the volume count with its records, and the visibility block last. The two zeros are
  // the models and sprites.
  b.u32(0x9A70DE16u).text8(name).u32(0).u32(0).u32(uint32_t(lights.size()));
  for (const std::string& light : lights) b.raw(light);
  b.u32(uint32_t(volumes.size()));
  for (const std::string& volume : volumes) b.raw(volume);
  return b.raw(emptyBlock()).str();
}

TEST(SceneData, AFileWrittenFromTheTablesReadsFieldForField) {
  const std::string bytes = yardSceneBytes();
  SceneData data;
  // An ASSERT, because the checks below index into the records and would go out of bounds after a
  // failed read.
  ASSERT_EQ(int32_t(bytes.size()), readScene(data, bytes));
  EXPECT_EQ("yard", data.name);

  ASSERT_EQ(1u, data.models.size());
  const SceneModelRecord& crate = data.models[0];
  EXPECT_EQ("crate_1", crate.name);
  EXPECT_EQ("crate", crate.modelName);
  // The fixture's matrix(1, 1, 1, 2, 0, -4) gives the diagonal of the axes first and then the
  // position, so row 0 is (1, 0, 0) and the position (2, 0, -4).
  EXPECT_EQ(Vector3(1, 0, 0), crate.placement.axes.row[0]);
  EXPECT_EQ(Vector3(0, 0, 1), crate.placement.axes.row[2]);
  EXPECT_EQ(Vector3(2, 0, -4), crate.placement.t);
  EXPECT_EQ(1u, crate.properties.textureSet);
  // The four light rules keep their places even when empty: only the second was written as
  // "day_set", so it must turn up at index 1.
  EXPECT_EQ("", crate.properties.lightRules[0]);
  EXPECT_EQ("day_set", crate.properties.lightRules[1]);
  EXPECT_TRUE(crate.properties.rules.empty());

  ASSERT_EQ(1u, data.sprites.size());
  EXPECT_EQ("screen_1", data.sprites[0].name);
  EXPECT_EQ("screen", data.sprites[0].spriteName);
  EXPECT_EQ(Vector3(2, 0, 0), data.sprites[0].placement.axes.row[0]);
  EXPECT_EQ(Vector3(0, 3, 0), data.sprites[0].placement.t);

  EXPECT_TRUE(data.lights.empty());
  EXPECT_TRUE(data.volumes.empty());
  ASSERT_EQ(1, data.pvs.areaCount());
  ASSERT_EQ(1, data.pvs.portalCount());
  EXPECT_EQ("hall", data.pvs.area(0).name);
  EXPECT_EQ(1u, data.pvs.area(0).boxes.size());
  EXPECT_EQ("gate", data.pvs.portal(0).name);

  // clear must empty the visibility data as well as the record lists, so that nothing of the old
  // scene is left in the object.
  data.clear();
  EXPECT_TRUE(data.models.empty());
  EXPECT_TRUE(data.sprites.empty());
  EXPECT_EQ(0, data.pvs.areaCount());
  EXPECT_EQ(0, data.pvs.portalCount());
}

TEST(SceneData, AnEmptySceneReadsEveryByteItHolds) {
  const std::string bytes = sceneWith("empty", {}, {});
  // Pins the fixture itself to literal bytes. The magic 0x9A70DE16 is little-endian, 05 is the
  // name's length, and the 24 zero bytes are six counts of four bytes: models, sprites, lights,
  // volumes, areas and portals. That makes 34 bytes with the name.
  EXPECT_EQ(hex("16 de 70 9a 05") + "empty" +
                hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00"),
            bytes);
  SceneData data;
  EXPECT_EQ(int32_t(bytes.size()), readScene(data, bytes));
  EXPECT_EQ("empty", data.name);
  EXPECT_TRUE(data.models.empty());
  EXPECT_EQ(0, data.pvs.areaCount());
}

TEST(SceneData, ANameOfLengthZeroStillReadsThePlacementAndProperties) {
  LeBytes b;
  b.u32(0x9A70DE16u).text8("");
  // Both names are a lone length byte of 0. A reader that took an empty name for the end of the
  // record would read the placement as the next field, so the position 7 8 9 and texture set 5
  // show that it stayed in step.
  b.u32(1).text8("").text8("").matrix(1, 1, 1, 7, 8, 9);
  emptyProperty(b, 5);
  b.u32(0).u32(0).u32(0).raw(emptyBlock());
  SceneData data;
  ASSERT_EQ(int32_t(b.size()), readScene(data, b.str()));
  EXPECT_EQ("", data.name);
  ASSERT_EQ(1u, data.models.size());
  EXPECT_EQ("", data.models[0].name);
  EXPECT_EQ("", data.models[0].modelName);
  EXPECT_EQ(Vector3(7, 8, 9), data.models[0].placement.t);
  EXPECT_EQ(5u, data.models[0].properties.textureSet);
}

// A damaged placement comes out of the read finite and within the limit:
// an entry that is not a number counts as 0, one beyond the limit as the
// limit, for models and sprites alike.
TEST(SceneData, PlacementsAreReadFiniteAndWithinTheLimit) {
  const float nan = std::nanf("");
  const float limit = kScenePlacementLimit;
  LeBytes b;
  b.u32(0x9A70DE16u).text8("odd");
  // On the diagonal nan becomes 0, 1 stays and 1e30 becomes the limit; in the position 2 stays,
  // nan becomes 0 and -1e30 becomes minus the limit. Good entries next to bad ones must come
  // through unchanged.
  b.u32(1).text8("crate_1").text8("crate").matrix(nan, 1, 1e30f, 2, nan, -1e30f);
  emptyProperty(b, 0);
  // The sprite has its bad entries in other places: the middle of the diagonal and the x of the
  // position.
  b.u32(1).text8("screen_1").text8("screen").matrix(1, -1e30f, 1, nan, 3, 4);
  b.u32(0).u32(0).raw(emptyBlock());
  SceneData data;
  ASSERT_EQ(int32_t(b.size()), readScene(data, b.str()));
  ASSERT_EQ(1u, data.models.size());
  const Matrix34& model = data.models[0].placement;
  EXPECT_EQ(Vector3(0, 0, 0), model.axes.row[0]);
  EXPECT_EQ(Vector3(0, 1, 0), model.axes.row[1]);
  EXPECT_EQ(Vector3(0, 0, limit), model.axes.row[2]);
  EXPECT_EQ(Vector3(2, 0, -limit), model.t);
  ASSERT_EQ(1u, data.sprites.size());
  const Matrix34& sprite = data.sprites[0].placement;
  EXPECT_EQ(Vector3(0, -limit, 0), sprite.axes.row[1]);
  EXPECT_EQ(Vector3(0, 3, 4), sprite.t);
}

TEST(SceneData, ANameAbove127IsCutAndTheRestOfTheRecordLinesUp) {
  LeBytes b;
  b.u32(0x9A70DE16u).text8("long");
  // The length byte is written apart from the letters to get a name longer than the reader keeps.
  // Of 200 letters 127 are kept, and the other 73 must still be consumed, or "crate" would be read
  // from the middle of the name.
  b.u32(1).u8(200).raw(std::string(200, 'm')).text8("crate").matrix(1, 1, 1, 1, 2, 3);
  emptyProperty(b, 0);
  // 255 is the longest name a length byte can announce; here 128 letters are dropped. The sprite
  // name is cut this time, so both name fields of a record are covered.
  b.u32(1).text8("screen_1").u8(255).raw(std::string(255, 's')).matrix(1, 1, 1, 4, 5, 6);
  b.u32(0).u32(0).raw(emptyBlock());
  SceneData data;
  ASSERT_EQ(int32_t(b.size()), readScene(data, b.str()));
  EXPECT_EQ(std::string(127, 'm'), data.models[0].name);
  EXPECT_EQ("crate", data.models[0].modelName);
  EXPECT_EQ(Vector3(1, 2, 3), data.models[0].placement.t);
  EXPECT_EQ(std::string(127, 's'), data.sprites[0].spriteName);
  EXPECT_EQ(Vector3(4, 5, 6), data.sprites[0].placement.t);
}

TEST(SceneData, AModelRecordWithRulesIsFreedWithoutComplaint) {
  LeBytes b;
  b.u32(0x9A70DE16u).text8("rules");
  b.u32(1).text8("crate_1").text8("crate").matrix(1, 1, 1, 0, 0, 0);
  b.u32(0x983FFA05u).u32(0).text8("").text8("").text8("").text8("");
  // One rule with one animation, "sway", so that the record owns nested lists which have to be
  // freed with it.
  b.u32(1).text8("idle").u32(1).text8("sway").u32(1).f32(0.5f);
  b.u32(0).u32(0).u32(0).raw(emptyBlock());
  LogCapture log;
  {
    // The inner block ends the data's life before the log is checked, so a message logged while
    // freeing is caught too.
    SceneData data;
    ASSERT_EQ(int32_t(b.size()), readScene(data, b.str()));
    ASSERT_EQ(1u, data.models[0].properties.rules.size());
    EXPECT_EQ("sway", data.models[0].properties.rules[0].animations[0].name);
  }
  EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
}

TEST(SceneData, AWrongMagicGivesMinusOneAndKeepsNoSceneData) {
  std::string bytes = yardSceneBytes();
  // The magic's lowest byte comes first in the file, so changing 0x16 to 0x17 makes it read as
  // 0x9A70DE17, the number in the message.
  bytes[0] = 0x17;
  LogCapture log;
  SceneData data;
  EXPECT_EQ(-1, readScene(data, bytes));
  EXPECT_TRUE(log.has("Can't read scene data: wrong magic 0x9A70DE17"));

  ResourceHolder<SceneDataBase> holder(kSceneResourceKind, "Yard");
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  // The reader passes the error on and leaves the holder empty, so a caller does not find a
  // half-read scene in it.
  EXPECT_EQ(-1, createSceneDataReader("Yard", stream, holder));
  EXPECT_EQ(nullptr, holder.resource);
}

TEST(SceneData, TheInstalledReaderIsTheSceneKindsHeaderReader) {
  const std::string bytes = yardSceneBytes();
  // The reader is installed for the scene kind as a whole, not for one holder: the holders below
  // reach it through loadHeader. It stays in place until removeSceneDataReader.
  installSceneDataReader();
  {
    ResourceHolder<SceneDataBase> holder(kSceneResourceKind, "Yard");
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(holder.loadHeader(&stream));
    // The holder keeps the name it was made with, "Yard", though the file calls the scene "yard".
    EXPECT_STREQ("Yard", holder.name());
    auto* data = dynamic_cast<SceneData*>(holder.resource);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("crate_1", data->models[0].name);
  }
  {
    std::string bad = bytes;
    // Three bytes are missing at the very end, so everything before the last field reads well and
    // the failure comes late. The holder must be left empty even then.
    bad.resize(bytes.size() - 3);
    LogCapture log;
    ResourceHolder<SceneDataBase> holder(kSceneResourceKind, "Yard");
    MemoryStream stream(bad.data(), int32_t(bad.size()));
    EXPECT_FALSE(holder.loadHeader(&stream));
    EXPECT_EQ(nullptr, holder.resource);
    EXPECT_TRUE(log.has("Fail read scene data [Yard] header"));
  }
  removeSceneDataReader();
  {
    LogCapture log;
    ResourceHolder<SceneDataBase> holder(kSceneResourceKind, "Yard");
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    // The bytes are good here; the load fails only because no reader is installed, and the message
    // is the same as for a bad file.
    EXPECT_FALSE(holder.loadHeader(&stream));
    EXPECT_TRUE(log.has("Fail read scene data [Yard] header"));
  }
}

TEST(SceneData, LightsAndVolumesAreReadAndOwned) {
  const std::string bytes =
      sceneWith("lit", {lampBytes("lamp", 6.0f)}, {poseBytes(PoseType_VOLUME, "pool")});
  SceneData data;
  // Also shows that a light record and a volume record are each consumed to their exact end, since
  // the records after them would not line up otherwise.
  ASSERT_EQ(int32_t(bytes.size()), readScene(data, bytes));
  ASSERT_EQ(1u, data.lights.size());
  EXPECT_EQ("lamp", data.lights[0]->name);
  EXPECT_EQ(0, data.lights[0]->kind());
  EXPECT_FLOAT_EQ(6.0f, data.lights[0]->radius());
  EXPECT_EQ(Vector3(0, 2.5f, -3), data.lights[0]->position());
  ASSERT_EQ(1u, data.volumes.size());
  EXPECT_STREQ("pool", data.volumes[0]->name());
  ASSERT_EQ(4, data.volumes[0]->outline.count());
  EXPECT_EQ(Vector3(4, 0, 4), data.volumes[0]->outline[2]);
}

TEST(SceneData, AVolumeOfAnotherPoseKindFailsTheRead) {
  const std::string bytes = sceneWith("odd", {}, {poseBytes(PoseType_POINT, "spot")});
  LogCapture log;
  SceneData data;
  // The point pose is a valid record in itself; the read fails because the volume list takes only
  // volume poses. The message gives the index in the list and the kind that was found.
  EXPECT_EQ(-1, readScene(data, bytes));
  EXPECT_TRUE(log.has("Can't read scene data [odd]: volume 0 is a Point pose"))
      << ::testing::PrintToString(log.texts());
}

TEST(SceneData, ACountTheFileCannotHoldFailsBeforeAnythingIsSized) {
  // Each row has valid counts of 0 up to the one under test, so the message shows which count was
  // refused. The sizes differ on purpose: two huge counts, and two small ones with some bytes
  // behind them that are still too few, such as 60 bytes for 2 sprites.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const std::string head = LeBytes().u32(0x9A70DE16u).text8("big").str();
  const Case cases[] = {
      {"models", head + LeBytes().u32(0x7FFFFFFF).str(),
       "Can't read scene data [big]: model count 2147483647 is more than the file holds"},
      {"sprites", head + LeBytes().u32(0).u32(2).raw(std::string(60, 'x')).str(),
       "Can't read scene data [big]: sprite count 2 is more than the file holds"},
      {"lights", head + LeBytes().u32(0).u32(0).u32(1).raw(std::string(100, 'x')).str(),
       "Can't read scene data [big]: light count 1 is more than the file holds"},
      {"volumes", head + LeBytes().u32(0).u32(0).u32(0).u32(0xFFFFFFFF).str(),
       "Can't read scene data [big]: volume count 4294967295 is more than the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    SceneData data;
    // A count must be compared with the bytes left before a list is sized by it; sizing first
    // would ask for memory for 2147483647 models on the word of a tiny file.
    EXPECT_LT(readScene(data, c.bytes), 0);
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
}

// The render core's light data, in place while a test lives.
class SceneDataLights : public ::testing::Test {
 protected:
  // The old pointer is saved before the fixture's own core replaces it, and the destructor puts it
  // back while the core is still alive, so the global does not point at a destroyed object.
  SceneDataLights() : saved(g_renderCore) { g_renderCore = &core; }
  ~SceneDataLights() override { g_renderCore = saved; }

  // Looks the key up without making an entry, so a null result means that nothing has registered
  // it.
  LightResource* lamp(const char* key) { return findLightResource(core.lightData(), key); }

  RenderCore core;
  RenderCore* saved;
};

TEST_F(SceneDataLights, EachSceneRegistersItsOwnCopyOfALampAndASecondLoadReusesIt) {
  // Both scenes call their light "lamp"; the radii 3 and 5 tell the two apart.
  const std::string a = sceneWith("a", {lampBytes("lamp", 3.0f)}, {});
  const std::string b = sceneWith("b", {lampBytes("lamp", 5.0f)}, {});
  ResourceHolder<SceneDataBase> holderA(kSceneResourceKind, "a");
  ResourceHolder<SceneDataBase> holderB(kSceneResourceKind, "b");
  MemoryStream streamA(a.data(), int32_t(a.size()));
  MemoryStream streamB(b.data(), int32_t(b.size()));
  ASSERT_EQ(int32_t(a.size()), createSceneDataReader("a", streamA, holderA));
  ASSERT_EQ(int32_t(b.size()), createSceneDataReader("b", streamB, holderB));

  // The key is the scene's name, a dot and the light's name, which keeps equal names in two scenes
  // from colliding. The record under the key still has the plain name "lamp".
  ASSERT_NE(nullptr, lamp("a.lamp"));
  ASSERT_NE(nullptr, lamp("b.lamp"));
  EXPECT_EQ(2, core.lightData().count());
  ZelkLight* recordA = lamp("a.lamp")->record();
  ASSERT_NE(nullptr, recordA);
  EXPECT_EQ("lamp", recordA->name);
  EXPECT_FLOAT_EQ(3.0f, recordA->radius());
  EXPECT_FLOAT_EQ(5.0f, lamp("b.lamp")->record()->radius());
  // A copy: the scene data's own record is another object.
  auto* dataA = dynamic_cast<SceneData*>(holderA.resource);
  ASSERT_NE(nullptr, dataA);
  EXPECT_NE(dataA->lights[0].get(), recordA);

  // The copy outlives the scene data; loading "a" again keeps it.
  holderA.release();
  // Releasing the holder frees the scene data with its own record. The same pointer is still
  // registered afterwards, which only works because it is a copy.
  EXPECT_EQ(recordA, lamp("a.lamp")->record());
  LightResource* itemA = lamp("a.lamp");
  // The radius of 9 is there to be ignored: the entry "a.lamp" exists, so the load keeps the item,
  // its record and the radius 3, and the count stays 2. A changed light in a reloaded scene does
  // not reach the shared entry.
  const std::string again = sceneWith("a", {lampBytes("lamp", 9.0f)}, {});
  ResourceHolder<SceneDataBase> holderAgain(kSceneResourceKind, "a");
  MemoryStream streamAgain(again.data(), int32_t(again.size()));
  ASSERT_GT(createSceneDataReader("a", streamAgain, holderAgain), 0);
  EXPECT_EQ(2, core.lightData().count());
  EXPECT_EQ(itemA, lamp("a.lamp"));
  EXPECT_EQ(recordA, lamp("a.lamp")->record());
  EXPECT_FLOAT_EQ(3.0f, lamp("a.lamp")->record()->radius());
}

TEST_F(SceneDataLights, AResourceMarkedAllocatedIsAllocatedAgainAtOnce) {
  LightResource* item = requestLightResource(core.lightData(), "c.lamp");
  ASSERT_NE(nullptr, item);
  // Marks the entry as allocated before it has a record, as if its user had come before the scene.
  // When the load fills in the record it has to allocate it too, since the entry already counts as
  // allocated.
  item->holder.flags |= ResourceHolderBase::kAllocated;
  const std::string c = sceneWith("c", {lampBytes("lamp", 2.0f)}, {});
  ResourceHolder<SceneDataBase> holder(kSceneResourceKind, "c");
  MemoryStream stream(c.data(), int32_t(c.size()));
  ASSERT_GT(createSceneDataReader("c", stream, holder), 0);
  ASSERT_NE(nullptr, item->record());
  EXPECT_TRUE(item->holder.isAllocated());
  // The flag on the holder was set by the test; this one is on the record and shows that the
  // allocation really took place.
  EXPECT_TRUE(item->record()->flags & ZelkLight::kAllocated);
}

TEST(SceneData, TruncationsAtEveryLengthFailWithALoggedError) {
  const std::string bytes = yardSceneBytes();
  const std::string full =
      sceneWith("cut", {lampBytes("lamp", 4.0f)}, {poseBytes(PoseType_VOLUME, "pool")});
  // Two seeds, because neither covers the whole format: the yard scene has a model, a sprite and a
  // filled visibility block, the other one a light and a volume.
  for (const std::string* seed : {&bytes, &full}) {
    // Starts with no bytes at all and stops one short of the full length, which would read well.
    // Each cut must give a negative result and at least one message, so no prefix passes for a
    // shorter scene.
    for (size_t n = 0; n < seed->size(); ++n) {
      SCOPED_TRACE(n);
      LogCapture log;
      SceneData data;
      EXPECT_LT(readScene(data, seed->substr(0, n)), 0);
      EXPECT_FALSE(log.texts().empty());
    }
  }
}

TEST(SceneData, MutatedFilesEndInALoggedErrorOrACleanRead) {
  LeBytes seedBytes;
  const std::string yard = yardSceneBytes();
  const std::string block = onePortalBlock();
  // The yard scene with a light and a volume before its block.
  seedBytes.raw(yard.substr(0, yard.size() - block.size() - 8));
  seedBytes.u32(1).raw(lampBytes("lamp", 4.0f)).u32(1).raw(poseBytes(PoseType_VOLUME, "pool"));
  seedBytes.raw(block);
  const std::string seed = seedBytes.str();
  {
    SceneData data;
    // The unchanged seed must read to its end first; with a broken seed the loop would see only
    // early errors and prove little.
    ASSERT_EQ(int32_t(seed.size()), readScene(data, seed));
  }
  StreamMutator mutator(0x3D5);
  for (int i = 0; i < 1500; ++i) {
    // The model count, or every other round a point inside the records.
    const std::string bytes = mutator.mutate(seed, i % 2 ? 9 : size_t(i) % seed.size());
    LogCapture log;
    SceneData data;
    const int32_t result = readScene(data, bytes);
    // Both outcomes are allowed, as a mutation may hit a harmless byte such as a letter of a name.
    // What is not allowed is a failure without a message.
    if (result < 0) {
      EXPECT_FALSE(log.texts().empty()) << hexOf(bytes);
      continue;
    }
    // A read that succeeds must not claim more bytes than it was given, and the limit of 127 on
    // names must hold for damaged lengths too.
    EXPECT_LE(result, int32_t(bytes.size()));
    EXPECT_LE(data.name.size(), 127u);
    for (const SceneModelRecord& model : data.models) EXPECT_LE(model.name.size(), 127u);
  }
}

}  // namespace
