// Particle layer frames and textures: rows resolved from the module's
// "%i_%i" items, the texture set from the first frame, curve sampling and
// bound draws, and the texture allocation with its refusals.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/random.h"
#include "objects/zelk_particle_data.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

using namespace particle_fixture;

namespace {

class ParticleFrames : public ::testing::Test {
 protected:
  ParticleFrames() : scope(&modules) {}

  // Reads an effect of one layer per group named.
  int32_t read(const std::vector<std::string>& groups) {
    std::vector<LayerBytes> layers(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      layers[i].group = groups[i];
      // Labels are numbered by position, so a log message naming layer1 can be traced to the
      // second group passed in.
      layers[i].label = "layer" + std::to_string(i);
    }
    const std::string bytes = effectBytes("fire", "", 0, 1, layers);
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return data.read(stream);
  }
  // Gives one entry per row, the row's frame count, so {2, 1, 1} means three rows with the first
  // holding two frames.
  std::vector<int32_t> rowLengths(int32_t layer) const {
    std::vector<int32_t> out;
    const ParticleFrameTable& t = data.layer(layer).frames;
    for (int32_t r = 0; r < t.rowCount(); ++r) out.push_back(t.frameCount(r));
    return out;
  }

  // The order of these members matters: scope is built with the address of modules, and being
  // destroyed before it, puts the previous service back while modules still exists.
  FakeModules modules;
  ModulesScope scope;
  ZelkParticleData data;
  LogCapture log;
};

TEST_F(ParticleFrames, RowsEndAtTheFirstMissingItem) {
  // "1_1" is missing, so row 1 has one frame; "3_0" is missing, so "4_0" is
  // never reached.
  for (const char* item : {"0_0", "0_1", "1_0", "2_0", "4_0", "4_1"}) {
    // Flags are built from the two digit characters, so every item has its own value: "0_1" gives
    // 48 * 16 + 49 = 817, and add() numbers the four words after it 818 to 821.
    modules.data.add("sparks", item, std::string("tex_") + item, uint32_t(item[0] * 16 + item[2]));
  }
  ASSERT_GE(read({"sparks"}), 0);
  EXPECT_EQ(rowLengths(0), (std::vector<int32_t>{2, 1, 1}));
  const ParticleFrameTable& t = data.layer(0).frames;
  const ParticleFrame* f = t.frame(0, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, uint32_t('0' * 16 + '1'));
  EXPECT_EQ(f->rect[0], f->flags + 1);
  EXPECT_EQ(f->rect[3], f->flags + 4);
  EXPECT_EQ(t.frame(2, 0)->flags, uint32_t('2' * 16 + '0'));
  // Past the end of a row, past the last row and below zero all give null, not a frame of a
  // neighbouring row.
  EXPECT_EQ(t.frame(1, 1), nullptr);
  EXPECT_EQ(t.frame(3, 0), nullptr);
  EXPECT_EQ(t.frame(-1, 0), nullptr);
  // The texture is the first frame's, set up as a plain 2D texture with
  // its alpha flag.
  EXPECT_TRUE(t.texture.enabled);
  EXPECT_STREQ(t.texture.name, "tex_0_0");
  EXPECT_EQ(t.texture.kind, 0);
  EXPECT_EQ(t.texture.addressU, 0);
  EXPECT_EQ(t.texture.addressV, 0);
  EXPECT_EQ(t.texture.flag, 1);
  // A missing item is the normal end of a row or table, so nothing is logged for it.
  EXPECT_TRUE(log.messages().empty());
}

// Without "0_0" the first row is empty and ends the table at once, although "0_1" and "1_0" exist.
// The read still succeeds, unlike one whose group is missing, which returns -1.
TEST_F(ParticleFrames, AGroupWithoutTheFirstItemGivesAnEmptyTable) {
  modules.data.add("smoke", "0_1", "tex", 1);
  modules.data.add("smoke", "1_0", "tex", 2);
  ASSERT_GE(read({"smoke"}), 0);
  EXPECT_EQ(data.layer(0).frames.rowCount(), 0);
  EXPECT_EQ(data.layer(0).frames.frameCount(0), 0);
  EXPECT_FALSE(data.layer(0).frames.texture.enabled);
}

TEST_F(ParticleFrames, GroupsAreFoundAmongManySortedNames) {
  // Enough groups that the bisection takes several steps either side.
  for (char c = 'a'; c <= 'z'; ++c) modules.data.add(std::string(1, c) + "_fx", "0_0", "t", uint32_t(c));
  // These are the first, a middle and the last of the 26 sorted groups. Each group's flags are its
  // own letter, so landing on a wrong group shows as a wrong number.
  ASSERT_GE(read({"a_fx", "m_fx", "z_fx"}), 0);
  EXPECT_EQ(data.layer(0).frames.frame(0, 0)->flags, uint32_t('a'));
  EXPECT_EQ(data.layer(1).frames.frame(0, 0)->flags, uint32_t('m'));
  EXPECT_EQ(data.layer(2).frames.frame(0, 0)->flags, uint32_t('z'));
  // Names compare byte-wise and whole: a prefix is another name.
  EXPECT_EQ(read({"m_f"}), -1);
  EXPECT_TRUE(log.has("Required particle texture m_f"));
}

TEST(ParticleCurve, SamplesAtTheEndsAndBetween) {
  ParticleCurve curve;
  // With samples rising by 10, a value is ten times its position on the curve. For t = 0.5 the
  // position is 0.5 * 99 = 49.5, so i = 49, j = 50, the fraction is 0.5 and the value 495. At t =
  // 1 both indices stay at 99, since 100 would be past the array.
  for (int i = 0; i < ParticleCurve::kSamples; ++i) curve.samples[i] = i * 10.0;
  struct Case {
    double t;
    int32_t i, j;
    double fraction, value;
  };
  const Case cases[] = {
      {0.0, 0, 1, 0.0, 0.0},
      {1.0, 99, 99, 1.0, 990.0},
      {0.5, 49, 50, 0.5, 495.0},
      {-0.25, 0, 1, 0.0, 0.0},  // held to the curve
      {7.0, 99, 99, 1.0, 990.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const ParticleCurveSample s = ParticleCurve::locate(c.t);
    EXPECT_EQ(s.i, c.i);
    EXPECT_EQ(s.j, c.j);
    EXPECT_DOUBLE_EQ(s.fraction, c.fraction);
    EXPECT_DOUBLE_EQ(curve.sample(c.t), c.value);
  }
  // Ordered comparisons with NaN are false, so a plain range clamp can let it through; the index
  // must still come out as a valid one.
  const ParticleCurveSample nan = ParticleCurve::locate(std::nan(""));
  EXPECT_EQ(nan.i, 0);
}

TEST(ParticleCurve, BoundCurvesThatCrossStayBetweenTheirValues) {
  ParticleCurve rising, falling;
  // The curves cross at position 49.5. At t = 0.1 rising is 9.9 and falling 89.1, at t = 0.9 the
  // two are swapped, and at t = 0.5 they are equal, leaving a range of a single value.
  for (int i = 0; i < ParticleCurve::kSamples; ++i) {
    rising.samples[i] = i;
    falling.samples[i] = 99 - i;
  }
  for (double t : {0.1, 0.5, 0.9}) {
    const ParticleCurveSample s = ParticleCurve::locate(t);
    const double a = rising.at(s), b = falling.at(s);
    const double low = std::min(a, b), high = std::max(a, b);
    // A blend of 0 gives the smaller value whichever curve is passed first, so callers need not
    // order the bounds.
    EXPECT_DOUBLE_EQ(blendBetween(rising, falling, s, 0.0), low);
    EXPECT_DOUBLE_EQ(blendBetween(falling, rising, s, 0.0), low);
    EXPECT_DOUBLE_EQ(blendBetween(rising, falling, s, 0.5), (low + high) / 2);
    // The draws are random, so only their bounds can be checked, over several tries.
    for (int n = 0; n < 20; ++n) {
      const double v = drawBetween(rising, falling, s);
      EXPECT_GE(v, low);
      EXPECT_LE(v, high);
    }
  }
}

// As a member of the derived class, slots is destroyed before the inherited data, so each test
// releases its textures or layers before its body ends.
class ParticleTextures : public ParticleFrames {
 protected:
  FakeSlotServices slots;
};

TEST_F(ParticleTextures, AllocatedOnceAndReleased) {
  modules.data.add("sparks", "0_0", "fx_sparks", 1);
  // Both layers name the same group, so they share one texture name and should end up with the
  // same handler.
  ASSERT_GE(read({"sparks", "sparks"}), 0);
  FakeSlotHandler& handler = slots.add("fx_sparks");
  ASSERT_TRUE(data.allocateTextures());
  EXPECT_EQ(data.layer(0).frames.texture.mainHandler, &handler);
  EXPECT_EQ(data.layer(1).frames.texture.mainHandler, &handler);
  // A second allocation of a layer is refused by name.
  EXPECT_FALSE(data.layer(1).allocateTexture());
  EXPECT_TRUE(log.has("particle layer layer1 already allcoated"));
  data.releaseTextures();
  EXPECT_EQ(data.layer(0).frames.texture.mainHandler, nullptr);
  EXPECT_EQ(data.layer(1).frames.texture.mainHandler, nullptr);
  // The next push allocates anew.
  EXPECT_TRUE(data.allocateTextures());
  // Here the layers are dropped while their textures are still allocated, without a
  // releaseTextures() call first.
  data.releaseLayers();
  EXPECT_EQ(data.layerCount(), 0);
}

TEST_F(ParticleTextures, ALayerThatFailsDoesNotStopTheOthers) {
  modules.data.add("sparks", "0_0", "fx_sparks", 1);
  modules.data.add("smoke", "0_0", "fx_missing", 1);
  // The failing layer comes first on purpose: a handler on the second layer then proves that
  // allocation went on after the failure, even though the overall result is false.
  ASSERT_GE(read({"smoke", "sparks"}), 0);
  slots.add("fx_sparks");
  EXPECT_FALSE(data.allocateTextures());
  EXPECT_EQ(log.count("Fail to initialize particle fire textures"), 1);
  EXPECT_EQ(data.layer(0).frames.texture.mainHandler, nullptr);
  EXPECT_NE(data.layer(1).frames.texture.mainHandler, nullptr);
  data.releaseTextures();
}

TEST_F(ParticleTextures, LowResolutionsAllocateTheLowQuality) {
  modules.data.add("sparks", "0_0", "fx_sparks", 1);
  ASSERT_GE(read({"sparks"}), 0);
  // The profile is changed after the read and still takes effect, because the quality is chosen
  // when textures are allocated. Both names are registered, so the handler's address tells which
  // one was picked.
  slots.videoProfile.resWidth = 640;
  slots.videoProfile.quality = 2;
  FakeSlotHandler& low = slots.add("fx_sparks-low");
  slots.add("fx_sparks");
  ASSERT_TRUE(data.allocateTextures());
  EXPECT_EQ(data.layer(0).frames.texture.mainHandler, &low);
  data.releaseTextures();
}

}  // namespace
