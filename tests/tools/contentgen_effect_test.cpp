// The content writer's effect command: golden bytes of a small effect built
// at the stored offsets, the engine reading a written effect back field for
// field, the description's errors, the command's exit codes and the
// sample's effects.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/zelk_particle_data.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/effect_command.h"
#include "tools/contentgen/effect_description.h"
#include "tests/tools/contentgen_run.h"

using namespace particle_fixture;

namespace {

// Each statement has its counterpart in smallLayer() or in the header bytes of
// SmallEffectMatchesTheStoredLayout, so a change here needs one there too.
const char kSmallEffect[] =
    "# a small effect\n"
    "name spark\n"
    "sound hiss\n"
    "kind system\n"
    "layer main\n"
    "  label main_label\n"
    "  texture_group sparks\n"
    "  shape sphere\n"
    "  radius 0.5 2\n"
    "  offset 0 1 0\n"
    "  period 2\n"
    "  loop\n"
    "  emission_a 0=0 1=99\n"
    "  lifetime_low 1.5\n"
    "  gravity 4\n"
    "  drag 0.5 2\n"
    "  frame_mode rate\n"
    "  frame_rate 8 12\n"
    "  random_flip_vertical\n"
    "  alpha 0=1 1=0\n"
    "  orientation_plane 5\n"
    "  colour 1 0.5 0.25 1\n"
    "  draw_words 3 4\n"
    "  render_order 7\n"
    "  maximum_particles 64\n"
    "  replace_method 2\n"
    "  kill_box -1 -2 -3 1 2 3\n"
    "  world_space\n";

// Writes one curve: 100 doubles of 8 bytes, so 800 bytes from offset. The value comes from a plain
// function pointer, so the lambdas passed in can't capture anything.
void putCurve(std::string& block, size_t offset, double (*value)(int)) {
  for (int i = 0; i < 100; ++i) put(block, offset + size_t(i) * 8, value(i));
}

// The small effect's layer, poked in at the Part's offsets by hand.
LayerBytes smallLayer() {
  LayerBytes l;
  std::string& a = l.blockA;
  putText(a, 0, "main");
  put(a, 152, 0.5f);         // inner radius
  put(a, 156, 2.0f);         // outer radius
  put(a, 160, uint32_t(1));  // sphere
  put(a, 172, 1.0f);         // offset y
  putCurve(a, 5000, [](int) { return 1.5; });              // lifetime low
  // The points 0=0 and 1=99 make a straight line, and sample i stands at time i/99, so its value
  // is exactly i.
  putCurve(a, 7400, [](int i) { return double(i); });      // emission A: 0 to 99
  put(a, 9800, 2.0f);                                      // period
  put(a, 9808, uint8_t(1));                                // loop
  // The description says nothing about size scale; 1 is what a new layer starts with, and it must
  // be stored as well.
  putCurve(a, 9816, [](int) { return 1.0; });              // size scale low
  putCurve(a, 10616, [](int) { return 1.0; });             // size scale high
  std::string& b = l.blockB;
  put(b, 128, 4.0f);          // gravity
  put(b, 132, 0.5f);          // drag coefficient
  // The second number of "drag 0.5 2" is the kind; the first is the coefficient above.
  put(b, 144, uint32_t(2));   // drag kind
  put(b, 148, 8.0f);          // frame rate low
  put(b, 152, 12.0f);         // frame rate high
  put(b, 160, uint32_t(1));   // frame mode
  put(b, 174, uint8_t(1));    // random vertical flip
  // Life curves lie one after the other from offset 176, 800 bytes each, so curve 6 starts at
  // 4976. These three aren't set in the description and keep their starting value of 1.
  for (int curve : {6, 7, 8}) putCurve(b, 176 + size_t(curve) * 800, [](int) { return 1.0; });
  // Curve 9, at offset 7376, falls from 1 at sample 0 to 0 at sample 99, as "alpha 0=1 1=0" asks.
  putCurve(b, 176 + 9 * 800, [](int i) { return 1.0 - i / 99.0; });  // alpha
  l.label = "main_label";
  put(l.orientation, 0, uint32_t(5));
  // This byte isn't in the description; a new layer has it set to 1.
  put(l.orientation, 4, uint8_t(1));
  l.group = "sparks";
  put(l.middle, 0, 1.0f);
  put(l.middle, 4, 0.5f);
  put(l.middle, 8, 0.25f);
  put(l.middle, 12, 1.0f);
  put(l.middle, 16, uint32_t(3));
  put(l.middle, 20, uint32_t(4));
  // Time scale, and the scale further down, are again starting values and not taken from the
  // description.
  put(l.tail, 0, 1.0f);          // time scale
  put(l.tail, 8, int32_t(7));    // render order
  put(l.tail, 16, 1.0f);         // scale
  put(l.tail, 28, int32_t(64));  // maximum particles
  put(l.tail, 32, int32_t(2));   // replace method
  // The kill_box statement does two things: it switches the mode to 1 and gives the two corners
  // that follow.
  put(l.tail, 36, int32_t(1));   // kill box mode
  put(l.tail, 44, -1.0f);
  put(l.tail, 48, -2.0f);
  put(l.tail, 52, -3.0f);
  put(l.tail, 56, 1.0f);
  put(l.tail, 60, 2.0f);
  put(l.tail, 64, 3.0f);
  put(l.tail, 76, uint8_t(1));  // world space
  return l;
}

// Turns a description into effect bytes. A refusal fails the calling test with the parser's
// message but doesn't stop it, so the bytes that come back may then be incomplete. The name is for
// descriptions that have no name statement.
std::string written(const std::string& text, const std::string& name = "small") {
  std::ostringstream err;
  std::string bytes;
  EXPECT_TRUE(effectBytes(text, "small.txt", name, bytes, err)) << err.str();
  return bytes;
}

TEST(ContentgenEffect, SmallEffectMatchesTheStoredLayout) {
  const std::string bytes = written(kSmallEffect);
  // Strings are stored as a 16-bit length and then the characters, with no zero at the end: 05 00
  // and five letters for "spark".
  const std::string header = hex(
      "05 00 73 70 61 72 6b"  // "spark"
      " 04 00 68 69 73 73"    // "hiss"
      " 00 00 00 00"          // reserved word
      " 01 00 00 00"          // kind: particle system
      " 01 00 00 00");        // one layer
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(hexOf(bytes.substr(0, header.size())), hexOf(header));
  const std::string layer = smallLayer().bytes();
  // Equal sizes are asserted first, since the loop below indexes both strings without checking
  // their ends.
  ASSERT_EQ(bytes.size(), header.size() + layer.size());
  // Compared part by part, so a failure names the block.
  size_t at = header.size();
  // The label part is a 2-byte length, the 10 letters of "main_label" and 16 bytes of orientation;
  // the group part is a length, the 6 letters of "sparks" and 28 bytes of colour and words.
  // Another label or group in kSmallEffect would need new sizes here.
  for (const auto& part : {std::make_pair("block A", size_t(14616)),
                           std::make_pair("block B", size_t(12184)),
                           std::make_pair("label and orientation", size_t(2 + 10 + 16)),
                           std::make_pair("group, colour and words", size_t(2 + 6 + 28)),
                           std::make_pair("tail", size_t(80))}) {
    SCOPED_TRACE(part.first);
    const size_t offset = at - header.size();
    size_t first = 0;
    while (first < part.second && bytes[at + first] == layer[offset + first]) ++first;
    // The count of equal bytes reaches the part's size only if no byte differs; otherwise it is
    // the offset of the first difference inside the part.
    EXPECT_EQ(first, part.second) << "first difference at offset " << first << ": "
                                  << hexOf(bytes.substr(at + first, 8)) << " instead of "
                                  << hexOf(layer.substr(offset + first, 8));
    at += part.second;
  }
  // Fails if the part sizes above don't add up to the whole effect, which would leave some bytes
  // uncompared.
  EXPECT_EQ(at, bytes.size());
}

TEST(ContentgenEffect, AWrittenEffectReadsBackFieldForField) {
  FakeModules modules;
  // The texture group must be known to the fake modules before the effect is read, because the
  // reader looks up the frames of "sparks" by name.
  modules.data.add("sparks", "0_0", "fx", 0);
  ModulesScope scope(&modules);
  ZelkParticleData described;
  std::ostringstream err;
  // One copy comes straight from the parser and the other through the written bytes, so a field
  // that the writer or reader drops shows up as a difference.
  ASSERT_TRUE(parseEffectDescription(kSmallEffect, "small.txt", described, err));
  const std::string bytes = written(kSmallEffect);
  ZelkParticleData read;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(read.read(stream), int32_t(bytes.size()));
  EXPECT_EQ(read.name, described.name);
  EXPECT_EQ(read.soundName, described.soundName);
  EXPECT_EQ(read.kind, described.kind);
  ASSERT_EQ(read.layerCount(), 1);
  const ParticleLayerData& r = read.layer(0);
  const ParticleLayerData& d = described.layer(0);
  EXPECT_EQ(r.name(), d.name());
  EXPECT_EQ(r.emitter.innerRadius, d.emitter.innerRadius);
  EXPECT_EQ(r.emitter.outerRadius, d.emitter.outerRadius);
  EXPECT_EQ(r.emitter.shape, d.emitter.shape);
  EXPECT_EQ(r.emitter.offset, d.emitter.offset);
  EXPECT_EQ(r.emitter.period, d.emitter.period);
  EXPECT_EQ(r.emitter.loop, d.emitter.loop);
  // Exact equality is right for the samples: they are stored as doubles, so no rounding happens on
  // the way.
  for (int i = 0; i < ParticleCurve::kSamples; ++i) {
    ASSERT_EQ(r.emitter.emissionA.samples[i], d.emitter.emissionA.samples[i]) << i;
    ASSERT_EQ(r.emitter.lifetimeLow.samples[i], d.emitter.lifetimeLow.samples[i]) << i;
    for (int c = 0; c < ParticleLifeCurve_Count; ++c) {
      ASSERT_EQ(r.particles.lifeCurves[c].samples[i], d.particles.lifeCurves[c].samples[i]);
    }
  }
  EXPECT_EQ(r.particles.gravity, d.particles.gravity);
  EXPECT_EQ(r.particles.dragCoefficient, d.particles.dragCoefficient);
  EXPECT_EQ(r.particles.dragKind, d.particles.dragKind);
  EXPECT_EQ(r.particles.frameMode, d.particles.frameMode);
  EXPECT_EQ(r.particles.frameRateHigh, d.particles.frameRateHigh);
  EXPECT_EQ(r.particles.randomFlipVertical, d.particles.randomFlipVertical);
  EXPECT_EQ(r.label, d.label);
  EXPECT_EQ(r.orientationPlane, d.orientationPlane);
  EXPECT_EQ(r.frames.textureGroup, d.frames.textureGroup);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(r.colourMultiplier[c], d.colourMultiplier[c]);
  EXPECT_EQ(r.drawWordA, d.drawWordA);
  EXPECT_EQ(r.drawWordB, d.drawWordB);
  EXPECT_EQ(r.timeScale, d.timeScale);
  EXPECT_EQ(r.renderOrder, d.renderOrder);
  EXPECT_EQ(r.scale, d.scale);
  EXPECT_EQ(r.maximumParticles, d.maximumParticles);
  EXPECT_EQ(r.replaceMethod, d.replaceMethod);
  EXPECT_EQ(r.killBoxMode, d.killBoxMode);
  EXPECT_EQ(r.killBoxMin, d.killBoxMin);
  EXPECT_EQ(r.killBoxMax, d.killBoxMax);
  EXPECT_EQ(r.worldSpace, d.worldSpace);
  // Frame rows aren't part of the written bytes; this one comes from the single "0_0" entry added
  // to the fake modules.
  EXPECT_EQ(r.frames.rowCount(), 1);
}

TEST(ContentgenEffect, DescriptionErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Curve points must rise in time, so 0.4 after 0.5 is refused, and they must stay within 0 to 1,
  // so 2=1 is too. Drag takes no kind 9, colour needs four numbers and loop takes no value. A
  // malformed statement is reported by its keyword, not by the word that is wrong.
  const Case cases[] = {
      {"kind bubble\n", "line 1: malformed [kind]"},
      {"layer a\nglitter 1\n", "line 2: unknown statement [glitter]"},
      {"layer a\nperiod 1\nperiod 2\n", "line 3: [period] given twice"},
      {"layer a\nsize 0=1 0.5=2 0.4=3\n", "line 2: malformed [size]"},
      {"layer a\nalpha 2=1\n", "line 2: malformed [alpha]"},
      {"layer a\ndrag 0.5 9\n", "line 2: malformed [drag]"},
      {"layer a\ncolour 1 1 1\n", "line 2: malformed [colour]"},
      {"layer a\nperiod nan\n", "line 2: malformed [period]"},
      {"layer\n", "line 1: a layer needs one name"},
      {"layer a\nlabel x\nloop yes\n", "line 3: malformed [loop]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelkParticleData data;
    std::ostringstream err;
    EXPECT_FALSE(parseEffectDescription(c.text, "bad.txt", data, err));
    EXPECT_NE(err.str().find(std::string("contentgen: bad.txt ") + c.error), std::string::npos)
        << err.str();
    // Most of the texts open a valid layer before the bad line; that layer must not stay in the
    // data after a refusal.
    EXPECT_EQ(data.layerCount(), 0);
  }
  ZelkParticleData data;
  std::ostringstream err;
  EXPECT_FALSE(parseEffectDescription("name " + std::string(128, 'n') + "\n", "bad.txt", data, err));
}

TEST(ContentgenEffect, CurvesJoinTheirPointsAndHoldTheEnds) {
  ZelkParticleData data;
  std::ostringstream err;
  ASSERT_TRUE(parseEffectDescription("layer a\nsize 0.5=2 1=4\nred 3\n", "c.txt", data, err));
  const ParticleLayerData& l = data.layer(0);
  const ParticleCurve& size = l.particles.life(ParticleLifeCurve_Size);
  EXPECT_EQ(size.samples[0], 2.0);
  EXPECT_EQ(size.samples[49], 2.0);  // t = 49/99, before the first point
  EXPECT_DOUBLE_EQ(size.samples[99], 4.0);
  // Sample 74 stands at t = 74/99, about 0.7475, which is 0.495 of the way from 0.5 to 1. The
  // value is therefore about 2 + 2 * 0.495 = 2.99.
  EXPECT_NEAR(size.samples[74], 2.0 + 2.0 * (74.0 / 99 - 0.5) / 0.5, 1e-12);
  // A single number without a time fills the whole curve.
  EXPECT_EQ(l.particles.life(ParticleLifeCurve_Red).samples[42], 3.0);
  // What a new layer starts with.
  EXPECT_EQ(l.particles.life(ParticleLifeCurve_Alpha).samples[0], 1.0);
  // These starting values matter to files already described: a changed default would alter the
  // bytes of any effect that leaves the statement out.
  EXPECT_EQ(l.emitter.sizeScaleHigh.samples[99], 1.0);
  EXPECT_EQ(l.colourMultiplier[3], 1.0f);
  EXPECT_EQ(l.timeScale, 1.0f);
  EXPECT_EQ(l.scale, 1.0f);
  EXPECT_EQ(l.maximumParticles, 100);
  EXPECT_EQ(l.orientationByte, 1);
}

TEST(ContentgenEffect, CommandWritesTheEffectFile) {
  TempDir dir;
  dir.writeFile("burst.txt", kSmallEffect);
  CommandRun ok = runContentgen({"effect", dir.hostPath("burst.txt"), dir.hostPath("out")});
  ASSERT_EQ(ok.code, 0) << ok.err;
  // The file takes its name from burst.txt, while the stored name remains "spark", because the
  // name statement wins over the file's name.
  EXPECT_EQ(dir.readFile("out/burst.effect"), written(kSmallEffect, "burst"));
  // Without a "name" statement the file's name is stored.
  dir.writeFile("plain.txt", "kind sprite\n");
  // The "--name" option decides both the name of the file, glint.effect, and the name stored in
  // it.
  ASSERT_EQ(runContentgen({"effect", dir.hostPath("plain.txt"), dir.host(), "--name", "glint"}).code, 0);
  EXPECT_EQ(hexOf(dir.readFile("glint.effect")),
            hexOf(hex("05 00 67 6c 69 6e 74"  // "glint"
                      " 00 00"                // no sound
                      " 00 00 00 00"          // reserved word
                      " 00 00 00 00"          // kind: single sprite
                      " 00 00 00 00")));      // no layers

  EXPECT_EQ(runContentgen({"effect", dir.hostPath("burst.txt")}).code, 2);
  // A name with a slash is refused as a wrong command line, since it would point into another
  // folder.
  EXPECT_EQ(runContentgen({"effect", dir.hostPath("burst.txt"), dir.host(), "--name", "a/b"}).code, 2);
  EXPECT_EQ(runContentgen({"effect", dir.hostPath("missing.txt"), dir.host()}).code, 1);
  dir.writeFile("bad.txt", "layer\n");
  const CommandRun bad = runContentgen({"effect", dir.hostPath("bad.txt"), dir.host()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("bad.txt line 1"), std::string::npos);
}

TEST(ContentgenEffect, SampleEffectsParseAndResolve) {
  // A sample's file name without extension, the kind it must have and the texture group its layer
  // must use.
  struct Sample {
    const char* file;
    uint32_t kind;
    const char* group;
  };
  FakeModules modules;
  ModulesScope scope(&modules);
  for (const Sample& s : {Sample{"sparks", ParticleEffectKind_System, "sparks"},
                          Sample{"glow", ParticleEffectKind_SingleSprite, "glow"}}) {
    SCOPED_TRACE(s.file);
    const std::string text = readHostFile(std::string(testSourceDir()) +
                                          "/sample/source/.particles/" + s.file + ".txt");
    ASSERT_FALSE(text.empty());
    const std::string bytes = written(text, s.file);
    // Added before the read, as the reader resolves the layer's group by name; the same modules
    // serve both samples.
    modules.data.add(s.group, "0_0", "t", 0);
    ZelkParticleData read;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    // The reader must use up the whole effect, with nothing left over.
    ASSERT_EQ(read.read(stream), int32_t(bytes.size()));
    EXPECT_EQ(read.name, s.file);
    EXPECT_EQ(read.kind, s.kind);
    ASSERT_EQ(read.layerCount(), 1);
    EXPECT_EQ(read.layer(0).frames.textureGroup, s.group);
  }
}

}  // namespace
