// Material instances without a device: the render mode rule, animated
// texture markers, the derived textures and their names at each profile,
// tints, state tables, waves from the script variables and the reset of a
// failed material.
#include "render/material_instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/material_environment.h"
#include "render/material_tables.h"
#include "render/video_system.h"
#include "script/script_defaults.h"
#include "script/script_variables.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Checks how a material instance turns a stored header and its source names into render modes,
// colours, texture slots and wave values, with no device. The usual path is setup from the data,
// allocate, then release, and the video profile decides which derived textures are asked for. A
// fake service knows which textures exist and records the names attached, so a test can compare
// them in order. The video system, the material environment and the script variables are globals,
// which the fixtures or the tests themselves swap or reset. The table lookups and the wave lists
// have tests of their own further down.
class MaterialInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVideo = g_video;
    g_video = &video;
    profile().resWidth = 1024;
    profile().resHeight = 768;
    // With these values the derived names carry neither "-low" nor "-high"; tests that want a
    // suffix change the profile before setup.
    profile().details = 2;
    profile().quality = 1;
    profile().nmap = 1;
  }
  void TearDown() override {
    // Release also takes the material out of the global sky reference if it is there, so no
    // pointer to this member outlives the test.
    material.release(0);
    data.releaseTextures();
    g_video = savedVideo;
  }
  VideoSettings& profile() { return video.profile(); }

  // Every name in `names` exists as a texture.
  void textures(const std::vector<std::string>& names) {
    for (const std::string& n : names) slots.add(n);
  }
  // The names the slots were attached under, in order.
  std::vector<std::string> attachedNames() const {
    std::vector<std::string> out;
    for (const std::string& a : slots.attached) {
      // A record is a prefix, a space and the name. Without a space, find gives npos, which plus 1
      // wraps to 0, and the whole record is taken as the name. Names the fake does not hold are
      // left out.
      if (slots.handlers.count(a.substr(a.find(' ') + 1))) out.push_back(a.substr(a.find(' ') + 1));
    }
    return out;
  }

  // Declared first and so destroyed last: it still stands while the material and the data are
  // destroyed.
  FakeSlotServices slots;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  MaterialData data;
  MaterialInstance material;
};

}  // namespace

// A nonzero selector wins over the alpha test, which wins over the blend rule: selector 2 with
// both others set gives mode 5, the alpha test with a blend rule gives 3. Opacity below 1, a blend
// rule or a water type gives 2. The counter gains 1 when blendActive is 0 and 1 for the alpha
// test, so "selector 2" ends at 10 + 1 + 1 = 12. Opacity 0 is special: it leaves the 0x300 flags
// clear and the instance's opacity at 1.
TEST_F(MaterialInstanceTest, RenderModesFollowTheHeader) {
  struct Case {
    const char* what;
    float opacity;
    uint32_t selector, alphaTest, blendRule, type;
    int32_t mode;
    uint32_t blendFlags;  // flags & 0x300
    float instanceOpacity;
    int32_t blendActive, second, counter;
  } cases[] = {
      // The counter starts at the header's 10 (plus 1 with the alpha test).
      {"opacity 0 keeps mode 0", 0.0f, 0, 0, 0, 3, 0, 0x000, 1.0f, 1, 0, 10},
      {"opaque", 1.0f, 0, 0, 0, 3, 0, 0x300, 1.0f, 1, 0, 10},
      {"selector 1", 1.0f, 1, 0, 0, 3, 7, 0x300, 1.0f, 0, 2, 11},
      {"selector 2", 1.0f, 2, 1, 1, 3, 5, 0x300, 1.0f, 0, 2, 12},
      {"alpha test", 1.0f, 0, 1, 1, 3, 3, 0x300, 1.0f, 1, 2, 11},
      {"blend rule", 1.0f, 0, 0, 4, 3, 2, 0x300, 1.0f, 0, 2, 11},
      {"water type 26", 1.0f, 0, 0, 0, 26, 2, 0x300, 1.0f, 0, 2, 11},
      {"water type 28", 1.0f, 0, 0, 0, 28, 2, 0x300, 1.0f, 0, 2, 11},
      {"type 29 is not water", 1.0f, 0, 0, 0, 29, 0, 0x300, 1.0f, 1, 0, 10},
      {"translucent", 0.5f, 0, 0, 0, 3, 2, 0x300, 0.5f, 0, 2, 11},
  };
  for (const Case& c : cases) {
    // The header starts from its defaults in each round, while the material is set up again
    // without a release, so setup must overwrite what the previous case left.
    data.header = MaterialHeader();
    data.header.opacity = c.opacity;
    data.header.blendSelector = c.selector;
    data.header.alphaTest = c.alphaTest;
    data.header.blendRule = c.blendRule;
    data.header.type = c.type;
    data.header.stateCounterBase = 10;
    material.setup(data);
    EXPECT_EQ(c.mode, material.blendMode) << c.what;
    EXPECT_EQ(c.blendFlags, material.flags & 0x300u) << c.what;
    EXPECT_FLOAT_EQ(c.instanceOpacity, material.opacity) << c.what;
    EXPECT_EQ(c.blendActive, material.blendActive) << c.what;
    EXPECT_EQ(c.second, material.alphaTestMode) << c.what;
    EXPECT_EQ(c.counter, material.stateCounter) << c.what;
  }
}

// A marker needs a name before the "#", a direction letter, a frame count, an "x" and a rate; with
// a part missing the texture counts as still. The row after "lava" expects horizontal again, which
// shows that setup resets the direction the vertical marker changed.
TEST_F(MaterialInstanceTest, AnimatedTextureMarkers) {
  struct Case {
    const char* name;
    int32_t frames;
    float rate;
    bool horizontal;
    const char* message;
  } cases[] = {
      {"water#h8x12", 8, 12.0f, true,
       "Setup animated texture [water#h8x12] HORIZONTAL for 8 frames with PFS=12"},
      {"lava#v4x10", 4, 10.0f, false,
       "Setup animated texture [lava#v4x10] VERTICAL for 4 frames with PFS=10"},
      {"#h8x12", 0, 0.0f, true, nullptr},
      {"water#h8", 0, 0.0f, true, nullptr},
      {"water#hx12", 0, 0.0f, true, nullptr},
      {"water#h8x", 0, 0.0f, true, nullptr},
      {"water", 0, 0.0f, true, nullptr},
      // A long run of digits is capped, never overflowed.
      {"w#h99999999999999x1", 999999999, 1.0f, true, nullptr},
  };
  for (const Case& c : cases) {
    data.sources[MaterialData::kDiffuse].set(0, c.name, 1, 1, 0);
    LogCapture log;
    material.setup(data);
    EXPECT_EQ(c.frames, material.animationFrames) << c.name;
    EXPECT_FLOAT_EQ(c.rate, material.framesPerSecond) << c.name;
    EXPECT_EQ(c.horizontal, material.horizontal) << c.name;
    // The capped row has frames but no expected message, so its log is not checked either way.
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << c.name;
    } else if (c.frames == 0) {
      EXPECT_FALSE(log.contains("Setup animated texture")) << c.name;
    }
  }
}

TEST_F(MaterialInstanceTest, SetupConstantsAndDirections) {
  data.header.colourA[0] = 0.25f;
  data.header.colourB[0] = data.header.colourB[1] = data.header.colourB[2] = 0.00001f;
  data.header.scaleB = 8.0f;
  data.header.scaleA = 0.0f;
  data.header.angle1 = 90.0f;
  data.header.length1 = 2.0f;
  data.header.angle2 = 0.0f;
  data.header.length2 = 1.0f;
  material.setup(data);
  // Colour A is doubled: 0.25 gives 0.5, and the untouched default of 0.5 gives 1.
  EXPECT_FLOAT_EQ(0.5f, material.diffuseColor.r);
  EXPECT_FLOAT_EQ(1.0f, material.diffuseColor.g);
  // Colour B below the threshold leaves specular off.
  EXPECT_EQ(0u, material.flags & MaterialInstance::kSpecularOn);
  EXPECT_FLOAT_EQ(2.0f, material.scaleConstants[0]);
  EXPECT_FLOAT_EQ(0.125f, material.scaleConstants[1]);
  EXPECT_FLOAT_EQ(0.0f, material.scaleConstants[2]);
  // The cosine of 90 degrees is not exactly 0 in floating point, so these compare within a
  // tolerance; EXPECT_FLOAT_EQ against 0 would reject the tiny remainder.
  EXPECT_NEAR(1.4f, material.directions[0], 1e-5f);
  EXPECT_NEAR(0.0f, material.directions[1], 1e-5f);
  EXPECT_FLOAT_EQ(0.5f, material.directions[2]);
  // (0, 1, 1) normalised.
  EXPECT_NEAR(0.0f, material.directions[3], 1e-6f);
  EXPECT_NEAR(0.70710677f, material.directions[4], 1e-6f);
  EXPECT_NEAR(0.70710677f, material.directions[5], 1e-6f);
  EXPECT_EQ(0x20u | 0x40u, material.flags & 0x60u);
}

TEST_F(MaterialInstanceTest, TypesOutsideTheTableReadNoFeatures) {
  // The type is a raw 32-bit word from the material record, so the lookup itself has to answer 0
  // for values with no row, up to the largest.
  for (uint32_t type : {61u, 62u, 1000u, 0xffffffffu}) {
    for (int32_t details : {0, 1, 2}) {
      EXPECT_EQ(0u, material_tables::features(type, details)) << type;
    }
    EXPECT_EQ(0, material_tables::environmentMode(type)) << type;
  }
  // Two real entries show that the zeros above are not the answer for every type; details 3 is one
  // past the levels 0 to 2.
  EXPECT_EQ(0x20u, material_tables::features(0, 0));
  EXPECT_EQ(0x1a9cu, material_tables::features(57, 2));
  EXPECT_EQ(0u, material_tables::features(3, 3));
  // A bad file type allocates only the plain slots.
  textures({"rock", "rock-s", "rock-n2", "rock-b"});
  // The derived textures exist and the profile allows normal maps, so it is the type's lack of
  // features that keeps them out.
  data.header.type = 5000;
  data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
  material.setup(data);
  EXPECT_TRUE(material.allocate(0));
  EXPECT_EQ(std::vector<std::string>{"rock"}, attachedNames());
  EXPECT_EQ(0, material.normalMapMode);
}

TEST_F(MaterialInstanceTest, DerivedTexturesAtEachProfile) {
  // There is no "rock-s-high" or "rock-n2-high", so the "high" row shows the fall back to the
  // plain name. Either a width of 640 or quality 0 is enough for "-low", even with the other
  // setting high. The rows with nmap 0 still attach the normal map.
  textures({"rock", "rock-low", "rock-high", "rock-s", "rock-s-low", "rock-n2", "rock-n2-low",
            "rock-b", "rock-b-low", "rock-b-high", "lm", "lm-low", "lm-lod", "lm-lod-low"});
  struct Case {
    const char* what;
    int32_t width, quality, details, nmap;
    uint32_t type;
    bool lightmap;
    std::vector<std::string> names;
  } cases[] = {
      // Type 13 (a0, 8c, 28c): specular everywhere above minimum, height
      // maps only at high.
      {"high", 1024, 2, 2, 1, 13, false, {"rock-high", "rock-s", "rock-n2", "rock-b-high"}},
      {"normal", 1024, 1, 1, 1, 13, false, {"rock", "rock-s", "rock-n2"}},
      {"640 wide",
       640,
       2,
       2,
       0,
       13,
       false,
       {"rock-low", "rock-s-low", "rock-n2-low", "rock-b-low"}},
      {"quality 0",
       1024,
       0,
       2,
       0,
       13,
       false,
       {"rock-low", "rock-s-low", "rock-n2-low", "rock-b-low"}},
      {"minimum details", 1024, 1, 0, 1, 13, false, {"rock"}},
      {"lightmap and its mask", 1024, 1, 2, 1, 3, true, {"rock", "lm", "lm-lod"}},
  };
  for (const Case& c : cases) {
    profile().resWidth = c.width;
    profile().quality = c.quality;
    profile().details = c.details;
    profile().nmap = c.nmap;
    data.header.type = c.type;
    data.header.colourB[0] = 0.5f;
    data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
    if (c.lightmap) data.sources[MaterialData::kLightmap].set(0, "lm", 1, 1, 0);
    // The fake's record accumulates over the rounds.
    slots.attached.clear();
    material.setup(data);
    EXPECT_TRUE(material.allocate(0)) << c.what;
    EXPECT_EQ(c.names, attachedNames()) << c.what;
    // Without the release the next round's allocate would refuse, as the material would still be
    // allocated.
    material.release(0);
    // The sources belong to the data and survive the round, so the lightmap is switched off for
    // cases that do not ask for it.
    data.sources[MaterialData::kLightmap].enabled = false;
  }
}

// "rock-b" exists but "rock-n2" does not. The height map is dropped along with the normal map, and
// allocate still succeeds: the material loses an effect, whereas a missing lightmap makes allocate
// fail.
TEST_F(MaterialInstanceTest, AMissingCompressedNormalMapDropsTheHeightMapsToo) {
  textures({"rock", "rock-s", "rock-b"});
  data.header.type = 13;
  data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
  material.setup(data);
  LogCapture log;
  EXPECT_TRUE(material.allocate(0));
  EXPECT_TRUE(
      log.has("Expected compressed normal map for diffuse texture [rock]. Material nmap disabled"));
  EXPECT_EQ(0, material.normalMapMode);
  for (int i : {MaterialInstance::kNormalMap, MaterialInstance::kHeightMap}) {
    EXPECT_FALSE(material.slots[i].enabled) << i;
    EXPECT_EQ(nullptr, material.slots[i].mainHandler) << i;
  }
  EXPECT_EQ((std::vector<std::string>{"rock", "rock-s"}), attachedNames());
}

TEST_F(MaterialInstanceTest, AllocationTwiceAndMissingSlots) {
  textures({"rock"});
  data.header.type = 3;
  data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
  data.sources[MaterialData::kLightmap].set(0, "nolm", 1, 1, 0);
  material.setup(data);
  LogCapture log;
  // The diffuse texture is there, yet the missing lightmap fails the whole call; the ambient mode
  // falls back to 1 and the material does not count as allocated.
  EXPECT_FALSE(material.allocate(0));
  EXPECT_TRUE(log.has("Can't allocate Lightmap texture [nolm]."));
  EXPECT_EQ(1, material.ambientMode);
  EXPECT_FALSE(material.allocated);
  material.release(0);
  data.sources[MaterialData::kLightmap].enabled = false;
  material.setup(data);
  EXPECT_TRUE(material.allocate(0));
  // A second allocate without a release between is refused.
  EXPECT_FALSE(material.allocate(0));
  EXPECT_TRUE(log.has("Material already allocated"));
}

TEST_F(MaterialInstanceTest, SuffixedNamesStayWithinTheirLength) {
  // 253 characters take "-s" (255); 254 would not, and fail cleanly.
  for (size_t length : {size_t(253), size_t(254)}) {
    const std::string base(length, 'a');
    slots.handlers.clear();
    // The suffixed name is offered at both lengths, so the failure at 254 comes from the 256
    // characters it would need and not from a missing texture.
    textures({base, base + "-s"});
    data.header.type = 13;
    data.header.colourB[0] = 0.5f;
    data.sources[MaterialData::kDiffuse].set(0, base.c_str(), 1, 1, 0);
    material.setup(data);
    LogCapture log;
    const bool fits = length + 2 <= 255;
    EXPECT_EQ(fits, material.allocate(0)) << length;
    EXPECT_EQ(fits, material.slots[MaterialInstance::kSpecular].enabled) << length;
    // Mode 2 goes with a specular texture, mode 1 without one.
    EXPECT_EQ(fits ? 2 : 1, material.specularMode) << length;
    if (!fits) {
      EXPECT_TRUE(log.has("Can't allocate Specular texture [" + base + "-s].")) << length;
    }
    EXPECT_LE(std::strlen(material.slots[MaterialInstance::kSpecular].setupName), size_t(255));
    material.release(0);
  }
}

TEST_F(MaterialInstanceTest, ReleaseClearsTheSkyReference) {
  materialEnvironment().skyMaterial = &material;
  MaterialInstance other;
  // Releasing a material that is not the sky must leave the reference alone.
  other.release(0);
  EXPECT_EQ(&material, materialEnvironment().skyMaterial);
  material.release(0);
  EXPECT_EQ(nullptr, materialEnvironment().skyMaterial);
}

// Set 1 holds tints of 0.1 to 0.6, and the results are twice the tint: ambient 2 x 0.1 = 0.2,
// offset 2 x 0.2 = 0.4, diffuse 2 x 0.5 x 0.3 = 0.3 with colour A, global 2 x 0.6 = 1.2. Set 0
// stays zero, so reading the wrong set would show.
TEST_F(MaterialInstanceTest, ElementColoursReplaceTheTints) {
  data.header.colourSet = 1;
  data.header.colourA[0] = 0.5f;
  data.header.colourB[0] = data.header.colourB[1] = data.header.colourB[2] = 0.0f;
  material.setup(data);
  // Setup leaves the flag off for a black colour B; it is set by hand so that the check below
  // shows applyElementColours clearing it.
  material.flags |= MaterialInstance::kSpecularOn;
  ElementColourSet sets[2] = {};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 3; ++k) sets[1].tints[i][k] = 0.1f * float(i + 1);
  }
  material.applyElementColours(sets, 2);
  EXPECT_FLOAT_EQ(0.2f, material.ambientColor.r);
  EXPECT_FLOAT_EQ(0.4f, material.ambientOffset.g);
  // Colour A multiplies the third tint, colour B (zero) the fourth.
  EXPECT_FLOAT_EQ(0.3f, material.diffuseColor.r);
  EXPECT_FLOAT_EQ(0.0f, material.environmentColor.b);
  EXPECT_FLOAT_EQ(1.2f, material.globalColor.b);
  EXPECT_EQ(0u, material.flags & MaterialInstance::kSpecularOn);

  // A set index past the model's sets keeps the tints.
  data.header.colourSet = 2;
  // Setup brings the default tints back before the second try. Index 2 is one past two sets, so
  // the array must not be read and the defaults stay.
  material.setup(data);
  material.applyElementColours(sets, 2);
  EXPECT_FLOAT_EQ(1.0f, material.ambientColor.r);
  EXPECT_FLOAT_EQ(0.01f, material.ambientOffset.r);
  EXPECT_FLOAT_EQ(1.0f, material.diffuseColor.r);
}

// The fields get values the reset must change, so one it skips shows up.
TEST_F(MaterialInstanceTest, FailureResetMakesAPlainMaterial) {
  data.header.type = 11;
  material.setup(data);
  material.ambientMode = 3;
  material.environmentMode = 2;
  material.specularMode = 1;
  material.terrainMode = 2;
  material.normalMapMode = 1;
  material.blendMode = 8;
  material.alphaTestMode = 2;
  material.stateCounter = 4;
  material.classValue = 9;
  material.fogMultiplier = 3.0f;
  material.flags = 0xffffu;
  LogCapture log;
  // The message quotes the type and modes from before the reset, so it has to be built before they
  // are overwritten.
  material.failureReset();
  EXPECT_EQ((std::vector<std::string>{
                "Failed material [11]: [AMBIENT=3][ENVMAP=2][SPEC=1][TERRAIN=2][NMAP=1]"}),
            log.texts());
  EXPECT_EQ(MaterialInstance::kPlainType, material.type());
  EXPECT_EQ(1, material.ambientMode);
  for (int v : {material.environmentMode, material.specularMode, material.terrainMode,
                material.normalMapMode, material.blendMode, material.alphaTestMode,
                material.stateCounter}) {
    EXPECT_EQ(0, v);
  }
  EXPECT_EQ(6, material.classValue);
  EXPECT_FLOAT_EQ(1.0f, material.fogMultiplier);
  EXPECT_FLOAT_EQ(0.0f, material.opacity);
  EXPECT_FLOAT_EQ(0.0f, material.header.opacity);
  // Just the bits of 0x8f are cleared: 0xffff becomes 0xff70, and other flags survive the reset.
  EXPECT_EQ(0xffffu & ~0x8fu, material.flags);
  for (const ARGBColor* c : {&material.ambientColor, &material.mainColor, &material.globalColor}) {
    EXPECT_FLOAT_EQ(1.0f, c->r);
    EXPECT_FLOAT_EQ(0.0f, c->g);
    EXPECT_FLOAT_EQ(0.0f, c->a);
  }
  // Type 62 has no row: its allocation reads no features.
  material.release(0);
  EXPECT_EQ(0u, material_tables::features(uint32_t(material.type()), 2));
}

// The ambient colour is halved, but its alpha is the material's opacity, 0.75, and not half of the
// colour's own 0.9. Power starts at 9 to show that the call writes it.
TEST_F(MaterialInstanceTest, TheFixedFunctionMaterialIsWhiteWithHalfTheAmbient) {
  material.ambientColor = ARGBColor(0.5f, 1.0f, 0.25f, 0.9f);
  material.opacity = 0.75f;
  platform::D3DMATERIAL9 out;
  out.Power = 9.0f;
  material.fixedFunctionMaterial(out);
  EXPECT_FLOAT_EQ(1.0f, out.Diffuse.r);
  EXPECT_FLOAT_EQ(0.25f, out.Ambient.r);
  EXPECT_FLOAT_EQ(0.5f, out.Ambient.g);
  EXPECT_FLOAT_EQ(0.125f, out.Ambient.b);
  EXPECT_FLOAT_EQ(0.75f, out.Ambient.a);
  EXPECT_FLOAT_EQ(0.0f, out.Specular.a);
  EXPECT_FLOAT_EQ(0.0f, out.Power);
}

// Rows 0 and 1 and columns 0 to 2 exist; outside them the answer is -1, which cannot be mistaken
// for an entry. The row is signed, so -1 needs catching as well as 2. Where both tables are tried
// at the same place, the alternative one has 1 and 2 exchanged.
TEST(MaterialTablesTest, StateTableValues) {
  struct Case {
    bool alternative;
    int32_t row;
    uint32_t column;
    int32_t value;
  } cases[] = {
      {false, 0, 0, 1}, {false, 0, 2, 2}, {false, 1, 2, 1},  {true, 0, 0, 2},   {true, 0, 2, 1},
      {true, 1, 2, 2},  {true, 1, 1, 0},  {false, 1, 3, -1}, {false, 2, 0, -1}, {false, -1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, material_tables::stateValue(c.alternative, c.row, c.column))
        << c.alternative << " " << c.row << " " << c.column;
  }
}

// The wave lists of material "sea" with three entries each; the first
// list names the entries (its texts read as 0 where a number is wanted).
std::string waveSource(const std::vector<std::pair<std::string, std::vector<std::string>>>& lists) {
  std::string out;
  for (const auto& list : lists) {
    for (size_t i = 0; i < list.second.size(); ++i) {
      // List entries count from 1, so the first offset becomes "materials.mat_sea.wave.offset_x.1
      // = 1".
      out += "materials.mat_sea.wave." + list.first + "." + std::to_string(i + 1) + " = " +
             list.second[i] + "\n";
    }
  }
  return out;
}

// Feeds wave lists to a material through script variables built from text. A test calls load
// exactly once before reading: load saves the old global pointer, a second call would save this
// fixture's own variables in its place, and without a call TearDown would put back null.
class MaterialWavesTest : public VariableTreesTest {
 protected:
  void load(const std::string& source) {
    loadTrees(source.c_str(), "");
    saved = g_scriptVariables;
    g_scriptVariables = &vars;
  }
  void TearDown() override {
    g_scriptVariables = saved;
    VariableTreesTest::TearDown();
  }
  ScriptVariables* saved = nullptr;
  MaterialInstance material;
};

// The position of the matching text in wave1_x picks the entry in the other lists. "water:boat"
// matches for model "boat" alone, so "ship" goes on to entry 3. That text reads as 0 for the
// direction's x, so wave 1 is as long as its y: 2 is enough, while 0.3 and 0.31622776, whose
// square is about 0.1, are too short. A short first wave leaves the count at 0 although wave 2 is
// (1, 0, 0) throughout.
TEST_F(MaterialWavesTest, TheMatchingEntryGivesTheWaves) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> lists = {
      {"wave1_x", {"\"foam\"", "\"water:boat\"", "\"water\""}},
      {"offset_x", {"1", "2", "3"}},
      {"offset_y", {"4", "5", "6"}},
      {"offset_z", {"7", "8", "9"}},
      {"wave1_y", {"2", "0.3", "0.31622776"}},
      {"wave1_z", {"0", "0", "0"}},
      {"wave1_scale", {"1", "10", "100"}},
      {"wave1_freq", {"2", "20", "200"}},
      {"wave1_amp", {"3", "30", "300"}},
      {"wave2_x", {"1", "1", "1"}},
      {"wave2_y", {"0", "0", "0"}},
      {"wave2_z", {"0", "0", "0"}},
      {"wave2_scale", {"4", "40", "400"}},
      {"wave2_freq", {"5", "50", "500"}},
      {"wave2_amp", {"6", "60", "600"}},
  };
  load(waveSource(lists));
  struct Case {
    const char* texture;
    const char* model;
    bool found;
    float offsetX;
    int32_t count;
  } cases[] = {
      {"foam", "", true, 1.0f, 2},
      // The first entry names another model; the plain one matches.
      {"water", "ship", true, 3.0f, 0},
      {"water", "boat", true, 2.0f, 0},
      {"sand", "", false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    // A failed read leaves the waves untouched, so they are cleared for the "sand" row to show 0.
    material.waves = MaterialWaves();
    EXPECT_EQ(c.found, material.readWaveParameters(c.texture, c.model, "sea")) << c.texture;
    EXPECT_FLOAT_EQ(c.offsetX, material.waves.offset[0]) << c.texture << ":" << c.model;
    EXPECT_EQ(c.count, material.waves.count)
        << c.texture << ":" << c.model << " " << material.waves.direction[0][0] << " "
        << material.waves.direction[0][1] << " " << material.waves.direction[0][2];
  }
  // The loop ended on the row that finds nothing, so the first entry is read again for the
  // detailed checks.
  material.readWaveParameters("foam", "", "sea");
  EXPECT_FLOAT_EQ(7.0f, material.waves.offset[2]);
  EXPECT_FLOAT_EQ(2.0f, material.waves.direction[0][1]);
  EXPECT_FLOAT_EQ(1.0f, material.waves.direction[1][0]);
  // Scale, frequency and amplitude come from the lists; the fourth value has no list and is 0.
  const float first[4] = {1, 2, 3, 0}, second[4] = {4, 5, 6, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(first[k], material.waves.values[0][k]) << k;
    EXPECT_FLOAT_EQ(second[k], material.waves.values[1][k]) << k;
  }
}

// "water" matches and offset_x could be read as 1, but the other lists are absent. The offset
// staying at 9 shows that a failed read does not leave the waves half written. "lake" has no lists
// at all.
TEST_F(MaterialWavesTest, MissingListsLeaveTheWavesAsTheyWere) {
  load(waveSource({{"wave1_x", {"\"water\""}}, {"offset_x", {"1"}}}));
  material.waves.count = 2;
  material.waves.offset[0] = 9.0f;
  EXPECT_FALSE(material.readWaveParameters("water", "", "sea"));
  EXPECT_FALSE(material.readWaveParameters("water", "", "lake"));
  EXPECT_EQ(2, material.waves.count);
  EXPECT_FLOAT_EQ(9.0f, material.waves.offset[0]);
}

// Setup picks the sampler sets, so the screen size and the special size are put in place before
// it. Set 14 needs the "@" name and a match in both width and height: 600 against 768 is not
// enough. Otherwise a slot uses the set of its own number, as the terrain's plain name does
// throughout.
TEST_F(MaterialInstanceTest, AtTexturesSampleWithSet14AtTheSpecialScreenSize) {
  data.sources[MaterialData::kDiffuse].set(0, "@screen", 1, 1, 0);
  data.sources[MaterialData::kTerrain].set(0, "ground", 1, 1, 0);
  struct Case {
    int32_t width, height, atWidth, atHeight, diffuseSet;
  } cases[] = {
      {1024, 768, 1024, 768, 14},
      {1024, 600, 1024, 768, 0},
      {1024, 768, 0, 0, 0},
  };
  for (const Case& c : cases) {
    profile().resWidth = c.width;
    profile().resHeight = c.height;
    materialEnvironment().atTextureWidth = c.atWidth;
    materialEnvironment().atTextureHeight = c.atHeight;
    material.setup(data);
    EXPECT_EQ(c.diffuseSet, material.samplerStates[MaterialInstance::kDiffuse]) << c.height;
    for (int i = 1; i < MaterialInstance::kSlotCount; ++i) {
      EXPECT_EQ(i, material.samplerStates[i]) << i;
    }
  }
  // This fixture's TearDown does not reset the environment, so the test does it.
  materialEnvironment() = MaterialEnvironment();
}
