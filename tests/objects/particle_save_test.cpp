// The particle's saved payload: the head's bytes from the field table, a
// round trip through a particle made for loading (placement, emitter states
// and points restored, left unpushed, entered in its scene's registry
// anew), and the refusal of layers the effect does not have and of every
// truncation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "tests/objects/particle_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Writes particles to memory streams, loads the bytes into other particles and compares the two by
// bytes or by state. ranParticle supplies a source that has emitted points, been paused and been
// moved, while loadingParticle supplies the empty target. A load returns the number of bytes it
// consumed, or a negative value when it fails, and the tests check both the value and the state
// left behind. Particles stay in `owned`, so the references handed out remain valid until their
// entry is dropped.
class ParticleObjectSaveTest : public ParticleObjectTest {
 protected:
  // A particle of the resource made as the loader makes one: unnamed
  // automatically, not placed, not pushed.
  Particle& loadingParticle(ParticleResource& r) {
    Particle* p = r.createParticle(&scene, nullptr, true);
    owned.emplace_back(p);
    return *p;
  }

  static std::string saved(Particle& p) {
    MemoryStream stream;
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one.
    EXPECT_GT(p.save(stream), 0);
    return streamBytes(stream);
  }

  static std::string layerBytes(ParticleLayer& layer) {
    MemoryStream stream;
    EXPECT_GT(layer.save(stream), 0);
    return streamBytes(stream);
  }

  static int32_t load(Particle& p, const std::string& bytes) {
    MemoryStream stream;
    fillStream(stream, bytes);
    return p.load(stream);
  }

  // "spark" of a two-layer effect that ran a while, paused, moved.
  Particle& ranParticle(ParticleResource& fx) {
    Particle& p = sceneParticle(fx, "spark");
    EXPECT_TRUE(p.push());
    runFrames(p, 0.1, 6);
    p.setPaused(true, true);
    Matrix34 moved = at;
    // A quarter turn about the y axis and an uneven translation make the transform differ from its
    // inverse, so a load that mixed up the two would show.
    moved.axes.row[0] = Vector3(0.0f, 0.0f, 1.0f);
    moved.axes.row[2] = Vector3(-1.0f, 0.0f, 0.0f);
    moved.t = Vector3(1.0f, 2.0f, -8.0f);
    p.setWorldTransform(moved);
    runFrames(p, 0.1, 2);
    for (auto& layer : p.layers) layer->updateBounds();
    return p;
  }
};

TEST_F(ParticleObjectSaveTest, HeadIsWrittenInFieldOrder) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = sceneParticle(fx, "ab");
  const std::string bytes = saved(p);
  // Floats are stored little-endian, so 1.0 (3f800000) reads 00 00 80 3f, and the -10.0 used below
  // reads 00 00 20 c1. Negating 0.0 gives -0.0, which compares equal to zero but has its sign bit
  // set, hence a separate constant.
  const std::string one = hex("00 00 80 3f"), zero = hex("00 00 00 00");
  // The inverse's translation is the negated rotated translation.
  const std::string minusZero = hex("00 00 00 80");
  // The name is a two-byte length followed by its characters, with no terminator. The placement is
  // 3 + 12 + 12 floats, 108 bytes in all.
  const std::string head =
      hex("02 00") + "ab" +
      // registry position, then the world transform and its inverse
      zero + zero + hex("00 00 20 c1") +
      one + zero + zero + zero + one + zero + zero + zero + one + zero + zero + hex("00 00 20 c1") +
      one + zero + zero + zero + one + zero + zero + zero + one + minusZero + minusZero +
      hex("00 00 20 41") +
      hex("00 00") +       // reserved name
      hex("00 00 00 00") + // visibility index
      // shown, in area, lighting refresh, registry update, link visible,
      // bounds dirty, sound pending
      hex("09 46 30 00") +
      hex("01 00 00 00");  // layer count
  // For a two-letter name the head comes to 126 bytes. Its size is asserted first because the
  // comparisons below split the payload at that offset.
  ASSERT_EQ(head.size(), size_t(2 + 2 + ParticlePlacement::kBytes + 2 + 4 + 4 + 4));
  EXPECT_EQ(hexOf(head), hexOf(bytes.substr(0, head.size())));
  // After the head comes just the layer's own save, with nothing between or behind.
  EXPECT_EQ(hexOf(layerBytes(*p.layers[0])), hexOf(bytes.substr(head.size())));
}

TEST_F(ParticleObjectSaveTest, RoundTripRestoresPlacementEmittersAndPointsUnpushed) {
  ParticleResource& fx = resource("fx", 2);
  Particle& original = ranParticle(fx);
  std::strcpy(original.reservedName, "kept");
  ASSERT_GT(pointCount(original), 0);
  const std::string bytes = saved(original);

  Particle& copy = loadingParticle(fx);
  // Drops the calls logged while both particles were being made, so the check below sees only what
  // the load caused.
  scene.calls.clear();
  EXPECT_EQ(int32_t(bytes.size()), load(copy, bytes));
  EXPECT_STREQ("spark", copy.instanceName());
  EXPECT_STREQ("kept", copy.reservedName);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ((&original.placement.registryPosition.x)[i],
                    (&copy.placement.registryPosition.x)[i]);
    EXPECT_FLOAT_EQ((&original.worldTransform().t.x)[i], (&copy.worldTransform().t.x)[i]);
    EXPECT_FLOAT_EQ((&original.inverseWorldTransform().t.x)[i],
                    (&copy.inverseWorldTransform().t.x)[i]);
    for (int r = 0; r < 3; ++r) {
      EXPECT_FLOAT_EQ((&original.worldTransform().axes.row[r].x)[i],
                      (&copy.worldTransform().axes.row[r].x)[i]);
    }
  }
  ASSERT_EQ(original.layerCount(), copy.layerCount());
  for (int32_t i = 0; i < copy.layerCount(); ++i) {
    SCOPED_TRACE(i);
    // Saving both layers again and comparing bytes covers everything a layer writes, so a field
    // added to its save is checked here without a change.
    EXPECT_EQ(hexOf(layerBytes(*original.layers[size_t(i)])),
              hexOf(layerBytes(*copy.layers[size_t(i)])));
    EXPECT_EQ(&copy, &copy.layers[size_t(i)]->owner());
  }
  EXPECT_TRUE(copy.isPaused());
  EXPECT_FALSE(copy.pushed());
  EXPECT_FALSE(copy.isInterfaceParticle());
  const uint32_t set = Particle::kLightingRefresh | Particle::kRegistryUpdate |
                       Particle::kLinkVisible | Particle::kShown;
  // Masked, so flags outside this set, such as the paused state, do not affect the comparison.
  EXPECT_EQ(set, copy.flags & set);
  // The entry of the saved game's registry means nothing here: the copy
  // entered its scene's registry itself.
  EXPECT_EQ(std::vector<std::string>{"add spark"}, scene.calls);
  // The payload carried the original's index; the copy ends up with the one from its own
  // registration.
  EXPECT_EQ(1, copy.visibilityIndex);

  // The scene pushes it again and it runs on.
  ASSERT_TRUE(copy.push());
  // The pause was restored with the rest, and has to be lifted before the copy can emit new
  // points.
  copy.setPaused(false, true);
  const int32_t before = pointCount(copy);
  runFrames(copy, 0.1, 3);
  EXPECT_GT(pointCount(copy), before);
}

TEST_F(ParticleObjectSaveTest, InterfaceParticleStaysAnInterfaceParticle) {
  ParticleResource& fx = resource("fx", 1);
  Particle& item = interfaceParticle(fx, "item");
  // Clearing the flag just for the save yields a payload that describes a scene particle. The load
  // must keep the target's own interface state, so the copy gets no visibility index and the scene
  // sees no call.
  item.flags &= ~Particle::kInterface;
  const std::string bytes = saved(item);
  item.flags |= Particle::kInterface;
  Particle& copy = *fx.createDetachedParticle("", true);
  owned.emplace_back(&copy);
  EXPECT_EQ(int32_t(bytes.size()), load(copy, bytes));
  EXPECT_TRUE(copy.isInterfaceParticle());
  EXPECT_EQ(-1, copy.visibilityIndex);
  EXPECT_TRUE(scene.calls.empty());
}

TEST_F(ParticleObjectSaveTest, LayerCountOtherThanTheEffectsFailsTheLoad) {
  struct Case {
    int savedLayers;
    int effectLayers;
  };
  // Covers too few and too many saved layers, and an effect with no layers at all. Both resources
  // are named "fx", so only the layer count tells them apart.
  const Case cases[] = {{1, 2}, {2, 1}, {3, 2}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.savedLayers) + " " + std::to_string(c.effectLayers));
    Particle& original = ranParticle(resource("fx", c.savedLayers));
    const std::string bytes = saved(original);
    Particle& copy = loadingParticle(resource("fx", c.effectLayers));
    LogCapture log;
    EXPECT_EQ(-1, load(copy, bytes));
    // The copy was made without a name, so "spark" in the message shows that the name had been
    // read from the payload before the load failed.
    EXPECT_TRUE(log.contains("Can't load particle [spark] (fx)")) << testing::PrintToString(
        log.texts());
    EXPECT_EQ(0, copy.layerCount());
    EXPECT_FALSE(copy.pushed());
  }
}

TEST_F(ParticleObjectSaveTest, LayerIndexOutsideTheEffectFailsTheLoad) {
  // For two layers, 2 is the first index past the end, and 0x7FFFFFFF is the largest int32_t,
  // where a check that added one would overflow.
  const int32_t indexes[] = {2, 7, -1, 0x7FFFFFFF};
  for (int32_t index : indexes) {
    SCOPED_TRACE(index);
    ParticleResource& fx = resource("fx", 2);
    Particle& original = ranParticle(fx);
    // Only the second layer is spoiled. The first one is valid, yet the failed load must still
    // leave the copy with no layers.
    original.layers[1]->layerIndex = index;
    const std::string bytes = saved(original);
    Particle& copy = loadingParticle(fx);
    LogCapture log;
    EXPECT_EQ(-1, load(copy, bytes));
    EXPECT_TRUE(log.contains("Can't load particle [spark] (fx)"));
    EXPECT_EQ(0, copy.layerCount());
  }
}

TEST_F(ParticleObjectSaveTest, EveryTruncationFails) {
  ParticleResource& fx = resource("fx", 2);
  const std::string bytes = saved(ranParticle(fx));
  LogCapture log;
  // The head for "spark" takes 129 bytes, three more than for the two-letter name, so single steps
  // up to 200 cut at every point in it. Beyond that, steps of 37 keep the number of loads down.
  // The full length is left out, since it would load.
  for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 37)) {
    SCOPED_TRACE(length);
    Particle& copy = loadingParticle(fx);
    EXPECT_LT(load(copy, bytes.substr(0, length)), 0);
    EXPECT_FALSE(copy.pushed());
    // loadingParticle appended the copy last, so back() is that copy. Dropping it on each pass
    // keeps failed particles from piling up, and `copy` must not be used afterwards.
    owned.back()->release();
    owned.pop_back();
  }
}

TEST_F(ParticleObjectSaveTest, PushedParticleLeavesItsListBeforeLoading) {
  ParticleResource& fx = resource("fx", 1);
  Particle& p = ranParticle(fx);
  const std::string bytes = saved(p);
  ASSERT_TRUE(p.pushed());
  // The particle reloads its own bytes while still pushed. The load has to pop it first, and as it
  // is the sole instance the resource's count falls to 0.
  EXPECT_EQ(int32_t(bytes.size()), load(p, bytes));
  EXPECT_FALSE(p.pushed());
  EXPECT_EQ(0, fx.instanceCount());
}

}  // namespace
