// The variant parameters of the programmable passes as functions of their
// inputs, and the sweep of every input the engine can give them: the set
// a shader package holds must contain whatever a pass selects.
#include "render/element_pass_variants.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "render/material_tables.h"

namespace {

using Key = Dynamic20VariantKey;
using WaterKey = WaterVariantKey;

constexpr uint32_t kBit15 = 1u << 15, kBit8 = 1u << 8, kBit9 = 1u << 9, kBit10 = 1u << 10;

PassMaterial material(int32_t type, int32_t ambient, int32_t specular, int32_t terrain,
                      int32_t normals, int32_t environment, int32_t parallax, int32_t waves = 0,
                      int32_t blend = 0) {
  PassMaterial m;
  m.type = type;
  m.ambientMode = ambient;
  m.specularMode = specular;
  m.terrainMode = terrain;
  m.normalMapMode = normals;
  m.environmentMode = environment;
  m.parallax = parallax;
  m.waves = waves;
  m.blendMode = blend;
  return m;
}

const VariantSweep& sweep() {
  static const VariantSweep s = sweepPassVariants();
  return s;
}

}  // namespace

TEST(ElementPassVariants, LightParametersFollowTheFlagBits) {
  struct Case {
    uint32_t flags;
    int32_t subPass;
    int32_t light, mode, mask;
  } cases[] = {
      {0, 0, 2, 0, 0},
      {kBit15, 0, 1, 0, 0},
      {kBit8, 0, 2, 1, 0},
      {kBit8 | kBit9, 0, 2, 2, 0},
      {kBit8 | kBit9, 1, 2, 1, 0},  // bit 9 counts in sub-pass 0 only
      {kBit9, 0, 2, 0, 0},          // without bit 8 there is no light mode
      {kBit10, 0, 2, 0, 1},
      {kBit10 | kBit15, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const LightParameters p = lightParameters({c.flags, c.subPass});
    EXPECT_EQ(c.light, p.light) << c.flags << " " << c.subPass;
    EXPECT_EQ(c.mode, p.mode) << c.flags << " " << c.subPass;
    EXPECT_EQ(c.mask, p.mask) << c.flags << " " << c.subPass;
  }
}

TEST(ElementPassVariants, AnEnvironmentOfABlendedMaterialIsDrawnApart) {
  // Type 1 (environment 3) blended: the first light without the
  // environment, then the environment alone, then a second light adding.
  const PassMaterial m = material(1, 1, 0, 0, 0, 3, 0, 1, 2);
  const PassLight light{kBit15, 0};
  const Dynamic20Draws first = dynamic20Draws(m, 2, &light, 0, 0);
  ASSERT_EQ(2, first.count);
  EXPECT_EQ(Dynamic20DrawKind::EnvironmentApart, first.draws[0].kind);
  EXPECT_EQ((Key{0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 1}), variantKey(first.draws[0].setup));
  EXPECT_EQ(Dynamic20DrawKind::Main, first.draws[1].kind);
  EXPECT_EQ((Key{0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 1}), variantKey(first.draws[1].setup));
  EXPECT_TRUE(first.drawnBefore);
  const Dynamic20Draws second = dynamic20Draws(m, 2, &light, 1, 0);
  ASSERT_EQ(1, second.count);
  EXPECT_EQ((Key{0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1}), variantKey(second.draws[0].setup));
  EXPECT_TRUE(second.drawnBefore);
  // Opaque, the environment goes with the light in one draw.
  const Dynamic20Draws opaque = dynamic20Draws(material(1, 1, 0, 0, 0, 3, 0), 0, &light, 0, 0);
  ASSERT_EQ(1, opaque.count);
  EXPECT_FALSE(opaque.drawnBefore);
  EXPECT_EQ(3, opaque.draws[0].setup.ENVMAP);
}

TEST(ElementPassVariants, LitParallaxTerrainDrawsItsAmbientFirst) {
  const PassMaterial m = material(29, 3, 0, 2, 1, 0, 1);
  const PassLight light{kBit8 | kBit9 | kBit10, 0};
  const Dynamic20Draws d = dynamic20Draws(m, 0, &light, 0, 0);
  ASSERT_EQ(2, d.count);
  EXPECT_EQ(Dynamic20DrawKind::AmbientOnly, d.draws[0].kind);
  // Terrain drops the mask and the second light mode.
  EXPECT_EQ((Key{0, 1, 0, 2, 1, 0, 3, 0, 0, 0, 0, 0}), variantKey(d.draws[0].setup));
  EXPECT_EQ((Key{0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 0, 0}), variantKey(d.draws[1].setup));
  EXPECT_TRUE(d.drawnBefore);
}

TEST(ElementPassVariants, WaterTakesItsAmbientFromTheReflection) {
  EXPECT_TRUE(waterReflects(2, 1, 2));
  EXPECT_TRUE(waterReflects(1, 1, 1));
  EXPECT_FALSE(waterReflects(0, 1, 2));
  EXPECT_FALSE(waterReflects(2, 0, 2));
  EXPECT_FALSE(waterReflects(2, 1, 0));
  const PassMaterial lake = material(26, 1, 2, 0, 0, 0, 0, 1);
  MultyShaderWater20::Setup s;
  waterAmbientSetup(lake, 3, true, s);
  EXPECT_EQ((WaterKey{1, 3, 0, 0, 0, 1, 1}), variantKey(s));
  waterAmbientSetup(lake, 3, false, s);
  EXPECT_EQ(4, s.AMBIENT);
  waterLightSetup(lake, 3, false, {kBit8 | kBit9, 0}, true, s);
  EXPECT_EQ((WaterKey{0, 3, 2, 2, 1, 1, 1}), variantKey(s));
  waterLightSetup(lake, 3, false, {kBit15, 0}, false, s);
  EXPECT_EQ((WaterKey{0, 3, 1, 0, 2, 1, 1}), variantKey(s));
}

TEST(ElementPassVariants, TheSweepHoldsOnlyValidVariantsOnce) {
  std::set<Key> dynamic;
  for (const MultyShaderDynamic20::Setup& s : sweep().dynamic20) {
    EXPECT_TRUE(MultyShaderDynamic20::validSetup(s));
    EXPECT_TRUE(dynamic.insert(variantKey(s)).second);
  }
  std::set<WaterKey> water;
  for (const MultyShaderWater20::Setup& s : sweep().water20) {
    EXPECT_TRUE(MultyShaderWater20::validSetup(s));
    EXPECT_TRUE(water.insert(variantKey(s)).second);
  }
  water.clear();
  for (const MultyShaderWaterNorm20::Setup& s : sweep().waterNorm20) {
    EXPECT_TRUE(MultyShaderWaterNorm20::validSetup(s));
    EXPECT_TRUE(water.insert(variantKey(s)).second);
  }
}

TEST(ElementPassVariants, TheSweepHoldsWhatThePassesSelect) {
  std::set<Key> dynamic;
  for (const auto& s : sweep().dynamic20) dynamic.insert(variantKey(s));
  std::set<WaterKey> water20, waterNorm20;
  for (const auto& s : sweep().water20) water20.insert(variantKey(s));
  for (const auto& s : sweep().waterNorm20) waterNorm20.insert(variantKey(s));

  // Materials as the material tables make them: each type's feature bits
  // at normal and high details (modes the allocation can reach), with
  // waves, blending and alpha testing.
  std::vector<PassMaterial> materials;
  for (int32_t details = 1; details <= 2; ++details) {
    for (uint32_t type : {0u, 2u, 8u, 13u, 16u, 19u, 23u, 26u, 27u, 28u, 30u, 34u, 42u, 53u,
                          57u, 61u, 62u}) {
      for (PassMaterial m : materialModeChoices(type, details).materials) {
        m.waves = int32_t(type % 3);
        m.blendMode = type % 2 ? 2 : 0;
        m.alphaTestMode = type % 4 == 0 ? 1 : 0;
        materials.push_back(m);
      }
    }
  }
  std::vector<PassLight> lights;
  for (uint32_t flags : {0u, kBit15, kBit8, kBit8 | kBit9, kBit10, kBit15 | kBit8 | kBit9 | kBit10}) {
    for (int32_t subPass : {0, 1, 3}) lights.push_back({flags, subPass});
  }
  auto expectDynamic = [&](const MultyShaderDynamic20::Setup& s, const char* pass) {
    if (!MultyShaderDynamic20::validSetup(s)) return;  // the pass fails the material
    EXPECT_TRUE(dynamic.count(variantKey(s))) << pass << " PARALLAX " << s.PARALLAX << " TERRAIN "
                                       << s.TERRAIN << " AMBIENT " << s.AMBIENT << " LIGHT "
                                       << s.LIGHT << " ENVMAP " << s.ENVMAP;
  };
  int asked = 0;
  for (const PassMaterial& m : materials) {
    for (int32_t bones : {0, 1, 4}) {
      expectDynamic(depthSetup(m, bones), "depth");
      expectDynamic(shadowMapSetup(m, bones), "shadow map");
      if (m.type == 16 || m.type == 17) {
        expectDynamic(unlit20Setup(m, bones), "unlit");
      } else if (m.type == 62) {
        expectDynamic(material62Setup(m, bones), "plain");
      } else if (m.type >= 26 && m.type <= 28) {
        for (int32_t waterSetting : {0, 1, 2}) {
          const bool high = waterSetting == 2;
          std::set<WaterKey>& set = high ? water20 : waterNorm20;
          MultyShaderWater20::Setup s;
          waterAmbientSetup(m, bones, waterReflects(2, 1, waterSetting), s);
          EXPECT_TRUE(set.count(variantKey(s)));
          for (const PassLight& light : lights) {
            waterLightSetup(m, bones, true, light, high, s);
            const bool valid =
                high ? MultyShaderWater20::validSetup(s) : MultyShaderWaterNorm20::validSetup(s);
            if (valid) {
              EXPECT_TRUE(set.count(variantKey(s))) << m.type << " " << light.flags;
            }
          }
        }
      } else {
        for (int32_t lightPass : {-1, 0, 2}) {
          for (int32_t subPass : {0, 1}) {
            const Dynamic20Draws unlit = dynamic20Draws(m, bones, nullptr, lightPass, subPass);
            for (int i = 0; i < unlit.count; ++i) expectDynamic(unlit.draws[i].setup, "unlit");
            for (PassLight light : lights) {
              light.subPass = subPass;
              const Dynamic20Draws lit = dynamic20Draws(m, bones, &light, lightPass, subPass);
              for (int i = 0; i < lit.count; ++i) {
                expectDynamic(lit.draws[i].setup, "lit");
                ++asked;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(asked, 0);
}
