// Reading particle effects: fields at their stored offsets, the layer count
// held to the bytes left, long names cut, failures of the frame resolution
// failing the whole effect, the header hook, and a mutation loop.
#include <gtest/gtest.h>

#include <limits>

#include "core/memory_stream.h"
#include "objects/zelk_particle_data.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

using namespace particle_fixture;

namespace {

// A layer with a value at most offsets of the Part's tables, each distinct.
LayerBytes sampleLayer() {
  LayerBytes l;
  std::string& a = l.blockA;
  putText(a, 0, "trail");
  put(a, 128, -1.0f);  // box minimum x
  put(a, 144, 2.0f);   // box maximum y
  put(a, 152, 0.25f);  // inner radius
  put(a, 156, 0.75f);  // outer radius
  put(a, 160, uint32_t(1));
  put(a, 176, 3.0f);           // offset z
  put(a, 184 + 8 * 5, 1.5);    // velocity x, sample 5
  put(a, 984 + 8 * 99, -2.5);  // velocity y, sample 99
  put(a, 1784, 4.0);           // velocity z, sample 0
  put(a, 2588, 0.5f);          // velocity jitter y
  put(a, 2600 + 8 * 10, 6.0);  // speed low
  put(a, 3400 + 8 * 10, 7.0);  // speed high
  put(a, 5000, 1.25);          // lifetime low
  put(a, 5800, 2.25);          // lifetime high
  put(a, 7400 + 8 * 99, 40.0); // emission A
  put(a, 8200 + 8 * 99, 20.0); // emission B
  put(a, 9800, 2.0f);          // period
  put(a, 9804, 0.125f);        // period jitter
  put(a, 9808, uint8_t(1));    // loop
  put(a, 9816 + 8 * 50, 0.5);  // size scale low
  put(a, 10616 + 8 * 50, 0.8); // size scale high
  put(a, 12216 + 8 * 1, 1.1);  // spin scale low
  put(a, 13016 + 8 * 98, 1.9); // spin scale high

  std::string& b = l.blockB;
  put(b, 128, -9.8f);  // gravity
  put(b, 132, 0.3f);   // drag coefficient
  put(b, 144, uint32_t(4));
  put(b, 148, 10.0f);  // frame rate low
  put(b, 152, 12.0f);  // frame rate high
  put(b, 156, uint8_t(1));
  put(b, 157, uint8_t(1));
  put(b, 160, uint32_t(1));  // frame mode
  put(b, 164, -0.5f);        // start angle low
  put(b, 168, 0.5f);
  put(b, 172, uint8_t(1));
  put(b, 173, uint8_t(1));
  put(b, 174, uint8_t(1));
  put(b, 176 + 800 * 0 + 8 * 99, 0.4);   // size life curve
  put(b, 176 + 800 * 3 + 8 * 20, 3.14);  // rotation
  put(b, 176 + 800 * 9 + 8 * 0, 0.9);    // alpha
  put(b, 176 + 800 * 12 + 8 * 7, 2.0);   // stretch
  put(b, 12176, uint8_t(1));

  l.label = "trail_label";
  put(l.orientation, 0, uint32_t(5));
  put(l.orientation, 4, uint8_t(1));
  put(l.orientation, 8, -0.5f);  // camera offset
  l.group = "sparks";
  put(l.middle, 0, 1.0f);
  put(l.middle, 4, 0.5f);
  put(l.middle, 8, 0.25f);
  put(l.middle, 12, 0.75f);
  put(l.middle, 16, uint32_t(0x11));  // draw word A
  put(l.middle, 20, uint32_t(0x22));  // draw word B
  put(l.middle, 24, uint32_t(0x33));
  put(l.tail, 0, 1.5f);    // time scale
  put(l.tail, 8, int32_t(-3));  // render order
  put(l.tail, 12, int32_t(2));  // minimum details
  put(l.tail, 16, 2.0f);   // scale
  put(l.tail, 28, int32_t(250));
  put(l.tail, 32, int32_t(2));
  put(l.tail, 36, int32_t(1));
  put(l.tail, 44, -4.0f);  // kill box minimum x
  put(l.tail, 64, 5.0f);   // kill box maximum z
  put(l.tail, 76, uint8_t(1));
  return l;
}

class ParticleDataRead : public ::testing::Test {
 protected:
  ParticleDataRead() : scope(&modules) {
    modules.data.add("sparks", "0_0", "fx_sparks", 0x10);
  }

  int32_t read(const std::string& bytes) {
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return data.read(stream);
  }

  FakeModules modules;
  ModulesScope scope;
  ZelkParticleData data;
  LogCapture log;
};

TEST_F(ParticleDataRead, FieldsComeFromTheirOffsets) {
  const std::string bytes = effectBytes("fire", "whoosh", 0xABCD, 1, {sampleLayer()});
  ASSERT_EQ(read(bytes), int32_t(bytes.size()));
  EXPECT_EQ(data.name, "fire");
  EXPECT_EQ(data.soundName, "whoosh");
  EXPECT_EQ(data.reservedWord, 0xABCDu);
  EXPECT_EQ(data.kind, uint32_t(ParticleEffectKind_System));
  ASSERT_EQ(data.layerCount(), 1);
  const ParticleLayerData& l = data.layer(0);
  const ParticleEmitterBlock& a = l.emitter;
  EXPECT_EQ(l.name(), "trail");
  EXPECT_EQ(a.boxMin, Vector3(-1, 0, 0));
  EXPECT_EQ(a.boxMax, Vector3(0, 2, 0));
  EXPECT_EQ(a.innerRadius, 0.25f);
  EXPECT_EQ(a.outerRadius, 0.75f);
  EXPECT_EQ(a.shape, uint32_t(ParticleEmitterShape_Sphere));
  EXPECT_EQ(a.offset, Vector3(0, 0, 3));
  EXPECT_EQ(a.velocity[0].samples[5], 1.5);
  EXPECT_EQ(a.velocity[1].samples[99], -2.5);
  EXPECT_EQ(a.velocity[2].samples[0], 4.0);
  EXPECT_EQ(a.velocityJitter, Vector3(0, 0.5f, 0));
  EXPECT_EQ(a.speedLow.samples[10], 6.0);
  EXPECT_EQ(a.speedHigh.samples[10], 7.0);
  EXPECT_EQ(a.lifetimeLow.samples[0], 1.25);
  EXPECT_EQ(a.lifetimeHigh.samples[0], 2.25);
  EXPECT_EQ(a.emissionA.samples[99], 40.0);
  EXPECT_EQ(a.emissionB.samples[99], 20.0);
  EXPECT_EQ(a.period, 2.0f);
  EXPECT_EQ(a.periodJitter, 0.125f);
  EXPECT_EQ(a.loop, 1);
  EXPECT_EQ(a.sizeScaleLow.samples[50], 0.5);
  EXPECT_EQ(a.sizeScaleHigh.samples[50], 0.8);
  EXPECT_EQ(a.spinScaleLow.samples[1], 1.1);
  EXPECT_EQ(a.spinScaleHigh.samples[98], 1.9);

  const ParticleParticlesBlock& b = l.particles;
  EXPECT_EQ(b.gravity, -9.8f);
  EXPECT_EQ(b.dragCoefficient, 0.3f);
  EXPECT_EQ(b.dragKind, 4u);
  EXPECT_EQ(b.frameRateLow, 10.0f);
  EXPECT_EQ(b.frameRateHigh, 12.0f);
  EXPECT_EQ(b.randomStartFrame, 1);
  EXPECT_EQ(b.randomFrameDirection, 1);
  EXPECT_EQ(b.frameMode, uint32_t(ParticleFrameMode_Rate));
  EXPECT_EQ(b.angleLow, -0.5f);
  EXPECT_EQ(b.angleHigh, 0.5f);
  EXPECT_EQ(b.randomSpinDirection, 1);
  EXPECT_EQ(b.randomFlipHorizontal, 1);
  EXPECT_EQ(b.randomFlipVertical, 1);
  EXPECT_EQ(b.life(ParticleLifeCurve_Size).samples[99], 0.4);
  EXPECT_EQ(b.life(ParticleLifeCurve_Rotation).samples[20], 3.14);
  EXPECT_EQ(b.life(ParticleLifeCurve_Alpha).samples[0], 0.9);
  EXPECT_EQ(b.life(ParticleLifeCurve_Stretch).samples[7], 2.0);
  EXPECT_EQ(b.stretchByVelocity, 1);

  EXPECT_EQ(l.label, "trail_label");
  EXPECT_EQ(l.orientationPlane, uint32_t(ParticleOrientationPlane_XZ));
  EXPECT_EQ(l.cameraOffset, -0.5f);
  EXPECT_EQ(l.frames.textureGroup, "sparks");
  EXPECT_EQ(l.colourMultiplier[0], 1.0f);
  EXPECT_EQ(l.colourMultiplier[3], 0.75f);
  EXPECT_EQ(l.drawWordA, 0x11u);
  EXPECT_EQ(l.drawWordB, 0x22u);
  EXPECT_EQ(l.reservedWord, 0x33u);
  EXPECT_EQ(l.timeScale, 1.5f);
  EXPECT_EQ(l.renderOrder, -3);
  EXPECT_EQ(l.minimumDetails, 2);
  EXPECT_EQ(l.scale, 2.0f);
  EXPECT_EQ(l.maximumParticles, 250);
  EXPECT_EQ(l.replaceMethod, int32_t(ParticleReplaceMethod_Random));
  EXPECT_EQ(l.killBoxMode, 1);
  EXPECT_EQ(l.killBoxMin, Vector3(-4, 0, 0));
  EXPECT_EQ(l.killBoxMax, Vector3(0, 0, 5));
  EXPECT_EQ(l.worldSpace, 1);
  // The frames came from the module, opened with the file check skipped.
  EXPECT_EQ(modules.opened, std::vector<std::string>{"particles skip"});
  ASSERT_EQ(l.frames.rowCount(), 1);
  EXPECT_EQ(l.frames.frame(0, 0)->flags, 0x10u);
  EXPECT_TRUE(log.messages().empty());
}

// A damaged layer's numbers come out of the read finite and within the
// limit: not a number counts as 0, beyond the limit as the limit; the
// fields in range beside them stay as stored.
TEST_F(ParticleDataRead, NumbersAreReadFiniteAndWithinTheLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LayerBytes layer = sampleLayer();
  put(layer.blockA, 128, nan);                              // box minimum x
  put(layer.blockA, 156, 1e30f);                            // outer radius
  put(layer.blockA, 176, -inf);                             // offset z
  put(layer.blockA, 184 + 8 * 5, 1e300);                    // velocity x, sample 5
  put(layer.blockA, 7400 + 8 * 99, double(nan));            // emission A
  put(layer.blockA, 9800, inf);                             // period
  put(layer.blockB, 128, -1e30f);                           // gravity
  put(layer.blockB, 176 + 800 * 0 + 8 * 99, double(-inf));  // size life curve
  put(layer.middle, 4, nan);                                // colour multiplier green
  put(layer.tail, 16, 1e30f);                               // scale
  put(layer.tail, 64, nan);                                 // kill box maximum z
  const std::string bytes = effectBytes("fire", "", 0, 1, {layer});
  ASSERT_EQ(read(bytes), int32_t(bytes.size()));
  const ParticleLayerData& l = data.layer(0);
  const float limit = kParticleValueLimit;
  EXPECT_EQ(Vector3(0, 0, 0), l.emitter.boxMin);
  EXPECT_EQ(limit, l.emitter.outerRadius);
  EXPECT_EQ(0.25f, l.emitter.innerRadius);
  EXPECT_EQ(Vector3(0, 0, -limit), l.emitter.offset);
  EXPECT_EQ(double(limit), l.emitter.velocity[0].samples[5]);
  EXPECT_EQ(-2.5, l.emitter.velocity[1].samples[99]);
  EXPECT_EQ(0.0, l.emitter.emissionA.samples[99]);
  EXPECT_EQ(20.0, l.emitter.emissionB.samples[99]);
  EXPECT_EQ(limit, l.emitter.period);
  EXPECT_EQ(-limit, l.particles.gravity);
  EXPECT_EQ(double(-limit), l.particles.life(ParticleLifeCurve_Size).samples[99]);
  EXPECT_EQ(3.14, l.particles.life(ParticleLifeCurve_Rotation).samples[20]);
  EXPECT_EQ(0.0f, l.colourMultiplier[1]);
  EXPECT_EQ(1.0f, l.colourMultiplier[0]);
  EXPECT_EQ(limit, l.scale);
  EXPECT_EQ(Vector3(0, 0, 0), l.killBoxMax);
  EXPECT_EQ(Vector3(-4, 0, 0), l.killBoxMin);
}

TEST_F(ParticleDataRead, ZeroLayersReadAndLeaveNothingToSimulate) {
  const std::string bytes = effectBytes("empty", "", 0, 0, {});
  EXPECT_EQ(read(bytes), int32_t(bytes.size()));
  EXPECT_EQ(data.layerCount(), 0);
  EXPECT_EQ(data.kind, uint32_t(ParticleEffectKind_SingleSprite));
  EXPECT_TRUE(modules.opened.empty());
}

TEST_F(ParticleDataRead, LayerCountIsHeldToTheBytesLeft) {
  // One whole layer, but a count of two: refused before any layer is sized
  // or read, so the module is never asked.
  std::string bytes = effectBytes("fire", "", 0, 1, {sampleLayer()});
  put(bytes, text16("fire").size() + text16("").size() + 8, uint32_t(2));
  EXPECT_LT(read(bytes), 0);
  EXPECT_EQ(data.layerCount(), 0);
  EXPECT_TRUE(modules.opened.empty());
  EXPECT_TRUE(log.contains("Invalid particle layers count in effect [fire]"));
  // A count that would ask for gigabytes is refused the same way.
  put(bytes, text16("fire").size() + text16("").size() + 8, uint32_t(0xFFFFFFFF));
  EXPECT_LT(read(bytes), 0);
  EXPECT_EQ(data.layerCount(), 0);
}

TEST_F(ParticleDataRead, LongNamesAreCutAndTheirSurplusSkipped) {
  LayerBytes layer = sampleLayer();
  layer.label = std::string(127, 'l') + "SURPLUS";
  const std::string longName = std::string(127, 'n') + "tail-that-goes";
  const std::string bytes = effectBytes(longName, std::string(300, 's'), 7, 1, {layer});
  ASSERT_EQ(read(bytes), int32_t(bytes.size()));
  EXPECT_EQ(data.name, std::string(127, 'n'));
  EXPECT_EQ(data.soundName, std::string(127, 's'));
  // The fields after each long text are still read where they lie.
  EXPECT_EQ(data.reservedWord, 7u);
  EXPECT_EQ(data.layer(0).label, std::string(127, 'l'));
  EXPECT_EQ(data.layer(0).orientationPlane, 5u);
  EXPECT_EQ(data.layer(0).frames.textureGroup, "sparks");
}

TEST_F(ParticleDataRead, ATextEndsAtItsFirstZeroByte) {
  const std::string bytes = effectBytes(std::string("ab\0cd", 5), "", 0, 1, {});
  ASSERT_EQ(read(bytes), int32_t(bytes.size()));
  EXPECT_EQ(data.name, "ab");
}

TEST_F(ParticleDataRead, ATextLongerThanTheStreamFails) {
  std::string bytes = effectBytes("fire", "", 0, 1, {});
  put(bytes, 0, uint16_t(60000));
  EXPECT_LT(read(bytes), 0);
}

struct ResolutionFailure {
  const char* what;
  bool opens;
  bool hasData;
  const char* group;
  const char* message;
};

TEST_F(ParticleDataRead, AFailedFrameResolutionFailsTheEffect) {
  const ResolutionFailure cases[] = {
      {"no module", false, true, "sparks",
       "Particles Need GLOBAL particles texture module <ui particles>"},
      {"no data", true, false, "sparks", "Can't open data for module <particles>"},
      {"no group", true, true, "smoke", "Required particle texture smoke"},
  };
  for (const ResolutionFailure& c : cases) {
    SCOPED_TRACE(c.what);
    modules.opens = c.opens;
    modules.hasData = c.hasData;
    // The first layer's group is there; the second may not be.
    LayerBytes second = sampleLayer();
    second.group = c.group;
    log.clear();
    EXPECT_EQ(read(effectBytes("fire", "", 0, 1, {sampleLayer(), second})), -1);
    EXPECT_EQ(data.layerCount(), 0);
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
}

TEST_F(ParticleDataRead, TheHeaderHookKeepsOnlyWhatRead) {
  LogCapture capture;
  installParticleDataReader(true);
  {
    ResourceHolder<ParticleDataResource> holder(kParticleResourceKind, "fire");
    const std::string bytes = effectBytes("fire", "", 0, 1, {sampleLayer()});
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(holder.loadHeader(&stream));
    auto* loaded = dynamic_cast<ZelkParticleData*>(holder.resource);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->layer(0).frames.textureGroup, "sparks");
  }
  {
    ResourceHolder<ParticleDataResource> holder(kParticleResourceKind, "smoke");
    LayerBytes layer = sampleLayer();
    layer.group = "smoke";
    const std::string bytes = effectBytes("smoke", "", 0, 1, {layer});
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(loadParticleData(stream, holder), -1);
    EXPECT_EQ(holder.resource, nullptr);
    MemoryStream again(bytes.data(), int32_t(bytes.size()));
    EXPECT_FALSE(holder.loadHeader(&again));
    EXPECT_FALSE(holder.headerLoaded());
    EXPECT_TRUE(capture.has("Fail read particle data [smoke] header"));
  }
  installParticleDataReader(false);
}

TEST_F(ParticleDataRead, MutatedEffectsNeverCrash) {
  modules.data.add("sparks", "0_1", "fx_sparks", 0x20);
  modules.data.add("sparks", "1_0", "fx_sparks", 0x30);
  const std::string seed = effectBytes("fire", "hiss", 0, 1, {sampleLayer()});
  const size_t countAt = text16("fire").size() + text16("hiss").size() + 8;
  StreamMutator mutator(0x5EED);
  for (int i = 0; i < 300; ++i) {
    std::string bytes = mutator.mutate(seed, countAt);
    // Most mutations land in the curves; these reach the texts and the
    // fields after the blocks too.
    if (i % 3 == 0 && bytes.size() > 32) bytes[size_t(i) % 32] = char(i * 37);
    ZelkParticleData effect;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    const int32_t result = effect.read(stream);
    if (result >= 0) {
      EXPECT_LE(result, int32_t(bytes.size()));
      for (int32_t l = 0; l < effect.layerCount(); ++l) {
        EXPECT_LE(effect.layer(l).name().size(), 127u);
        EXPECT_LE(effect.layer(l).label.size(), 127u);
      }
    }
  }
}

}  // namespace
