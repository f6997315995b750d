/*
 * Turns material modes, bone counts, light flags and pass numbers into the parameters that name a
 * shader variant, and lists the variants those rules can produce. The setup functions keep no
 * state and depend only on their arguments. The sweep feeds them each material mode combination
 * and light, drops invalid or repeated results by their keys, and then multiplies the rest by bone
 * and wave counts. Because it calls the same setup functions, a changed rule reaches the list by
 * itself, but a new input value must also be added to the sweep's loops.
 */
#include "render/element_pass_variants.h"

#include <array>
#include <set>

#include "render/material_tables.h"
#include "render/model_element_instance.h"
#include "render/video_settings.h"

// Bit 9 counts only together with bit 8. Flags with bits 8 and 9 set give light 2, mode 2 and mask
// 0 in sub-pass 0, but mode 1 in a later sub-pass.
LightParameters lightParameters(const PassLight& light) {
  LightParameters p;
  p.light = lightOptionBit15(light.flags) ? 1 : 2;
  p.mode = !lightOptionBit8(light.flags)              ? 0
           : lightOptionBit9(light.flags, light.subPass) ? 2
                                                         : 1;
  p.mask = lightOptionBit10(light.flags, light.subPass) ? 1 : 0;
  return p;
}

// Keeps one working setup and changes it between calls of add, which stores a copy of its present
// state, so the order of the steps decides what each draw holds. The result has one or two draws
// and ends with Main: the split for the environment clears LIGHT and AMBIENT, which rules out the
// ambient-only split.
Dynamic20Draws dynamic20Draws(const PassMaterial& material, int32_t bones, const PassLight* light,
                              int32_t lightPass, int32_t subPass) {
  Dynamic20Draws out;
  MultyShaderDynamic20::Setup s;
  s.DEPTH = 0;
  s.BONES = bones;
  s.PARALLAX = material.parallax;
  s.NORMALMAP = material.normalMapMode;
  s.TERRAIN = material.terrainMode;
  s.AMBIENT = material.ambientMode;
  s.ENVMAP = material.environmentMode;
  s.SPECULAR = material.specularMode;
  s.WAVE = material.waves;
  if (light) {
    const LightParameters p = lightParameters(*light);
    s.LIGHT = p.light;
    s.LMODE = p.mode;
    s.LMASK = p.mask;
    // Terrain takes no light mask and no mode 2: a light with mode 2 and mask 1 becomes mode 1 and
    // mask 0.
    if (s.TERRAIN != 0) {
      s.LMASK = 0;
      if (s.LMODE == 2) s.LMODE = 1;
    }
  } else {
    s.LIGHT = s.LMODE = s.LMASK = 0;
    // Without a light, specular is kept only for ambient mode 3, and the normal map only for that
    // mode or an environment. Ambient 1, specular 2, normal map 1 and no environment end with
    // specular and normal map both 0.
    if (s.AMBIENT != 3) {
      s.SPECULAR = 0;
      if (s.ENVMAP == 0) s.NORMALMAP = 0;
    }
  }
  auto add = [&out, &s](Dynamic20DrawKind kind) {
    out.draws[out.count].kind = kind;
    out.draws[out.count].setup = s;
    ++out.count;
  };

  // Must be worked out after the unlit reductions, as it reads the reduced SPECULAR: unlit terrain
  // 2 with ambient 1 has specular 0 here and is split only by a blend mode above 1.
  const bool environmentApart =
      s.ENVMAP != 0 && (material.blendMode > 1 || (s.TERRAIN == 2 && s.SPECULAR > 0));
  // A lightPass of -1 counts as a first pass here, just as 0 does.
  if (lightPass > 0 || subPass > 0) {
    // A later light pass adds its light to what the first one drew.
    s.ENVMAP = 0;
    s.AMBIENT = 0;
    out.drawnBefore = true;
  } else if (environmentApart) {
    const int32_t environment = s.ENVMAP;
    // The draw stored first has no environment and keeps light, ambient and specular. The
    // environment is then put back for the main draw, where those three are 0, so that nothing is
    // added twice.
    s.ENVMAP = 0;
    add(Dynamic20DrawKind::EnvironmentApart);
    s.ENVMAP = environment;
    s.LIGHT = s.LMODE = s.LMASK = s.SPECULAR = s.AMBIENT = 0;
    out.drawnBefore = true;
  }
  // Terrain 2 is kept only while ambient is drawn. This runs before the ambient split below, which
  // clears AMBIENT later and so has to repeat the step itself.
  if (s.AMBIENT == 0 && s.TERRAIN == 2) s.TERRAIN = 1;

  if (s.PARALLAX > 0 && s.TERRAIN > 0 && s.LIGHT > 0 && s.AMBIENT > 0) {
    // Parallax terrain has no lit ambient variant: ambient goes first alone.
    const int32_t lightParameter = s.LIGHT, lightMode = s.LMODE, lightMask = s.LMASK;
    // With parallax 1, terrain 2, light 1 and ambient 1, the first draw has light 0, ambient 1 and
    // terrain 2; the main draw follows with light 1, ambient 0 and terrain 1.
    s.LIGHT = s.LMODE = s.LMASK = 0;
    add(Dynamic20DrawKind::AmbientOnly);
    s.LIGHT = lightParameter;
    s.LMODE = lightMode;
    s.LMASK = lightMask;
    s.AMBIENT = 0;
    out.drawnBefore = true;
    if (s.TERRAIN == 2) s.TERRAIN = 1;
  }
  add(Dynamic20DrawKind::Main);
  return out;
}

// Like the other setup builders, this assigns all twelve parameters, so no result depends on the
// defaults of Setup. A new parameter has to be set in each of them.
MultyShaderDynamic20::Setup unlit20Setup(const PassMaterial& material, int32_t bones) {
  MultyShaderDynamic20::Setup s;
  s.DEPTH = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.NORMALMAP = material.normalMapMode;
  s.AMBIENT = material.ambientMode;
  s.TERRAIN = material.terrainMode;
  s.WAVE = material.waves;
  s.BONES = bones;
  s.PARALLAX = material.parallax;
  return s;
}

MultyShaderDynamic20::Setup material62Setup(const PassMaterial& material, int32_t bones) {
  MultyShaderDynamic20::Setup s;
  s.DEPTH = s.NORMALMAP = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.WAVE = material.waves;
  s.TERRAIN = material.terrainMode;
  s.AMBIENT = 1;
  s.PARALLAX = material.parallax;
  s.BONES = bones;
  return s;
}

MultyShaderDynamic20::Setup depthSetup(const PassMaterial& material, int32_t bones) {
  MultyShaderDynamic20::Setup s;
  s.PARALLAX = s.TERRAIN = s.NORMALMAP = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE = s.SPECULAR = 0;
  s.DEPTH = 1;
  // Blended and alpha-tested surfaces need their texture's alpha in depth.
  s.AMBIENT = (material.blendMode > 1 || material.alphaTestMode > 0) ? 1 : 0;
  s.WAVE = material.waves;
  s.BONES = bones;
  return s;
}

MultyShaderDynamic20::Setup shadowMapSetup(const PassMaterial& material, int32_t bones) {
  MultyShaderDynamic20::Setup s;
  s.DEPTH = s.PARALLAX = s.TERRAIN = s.NORMALMAP = s.ENVMAP = s.LIGHT = s.LMASK = s.LMODE =
      s.SPECULAR = 0;
  s.WAVE = material.waves;
  s.BONES = bones;
  s.AMBIENT = 1;
  return s;
}

bool waterReflects(int32_t details, int32_t waterReflection, int32_t water) {
  return details > kDetailsMinimum && waterReflection == 1 && water > 0;
}

int32_t waterParameter(int32_t type) {
  if (type == 26) return 1;
  if (type == 28) return 2;
  return 0;
}

void waterAmbientSetup(const PassMaterial& material, int32_t bones, bool reflection,
                       WaterSetup& s) {
  s.AMBIENT = reflection ? 1 : 4;
  s.BONES = bones;
  s.LIGHT = s.LMODE = s.SPECULAR = 0;
  s.WAVE = material.waves;
  s.WATER = waterParameter(material.type);
}

// Starts from the ambient setup for BONES, WAVE and WATER and then replaces the other four values.
// The light's mask is not passed on, as the water parameters have no place for it.
void waterLightSetup(const PassMaterial& material, int32_t bones, bool reflection,
                     const PassLight& light, bool fixedSpecular, WaterSetup& s) {
  waterAmbientSetup(material, bones, reflection, s);
  s.AMBIENT = 0;
  s.SPECULAR = fixedSpecular ? 1 : material.specularMode;
  const LightParameters p = lightParameters(light);
  s.LMODE = p.mode;
  s.LIGHT = p.light;
}

// The sweep treats setups with equal keys as one variant, so a parameter left out here would make
// variants that differ only in it collapse into one.
Dynamic20VariantKey variantKey(const MultyShaderDynamic20::Setup& s) {
  return {s.DEPTH,   s.PARALLAX, s.BONES, s.TERRAIN, s.NORMALMAP, s.ENVMAP,
          s.AMBIENT, s.LIGHT,    s.LMASK, s.LMODE,   s.SPECULAR,  s.WAVE};
}

WaterVariantKey variantKey(const WaterSetup& s) {
  return {s.AMBIENT, s.BONES, s.LIGHT, s.LMODE, s.SPECULAR, s.WATER, s.WAVE};
}

namespace pass_variants {
namespace {

std::array<int32_t, 10> keyOf(const PassMaterial& m) {
  return {m.type,       m.ambientMode, m.specularMode, m.terrainMode,   m.normalMapMode,
          m.environmentMode, m.waves,  m.blendMode,    m.alphaTestMode, m.parallax};
}

// The same bound as the clamp in bonesParameter.
constexpr int32_t kMostBones = 4;
constexpr int32_t kMostWaves = 2;
// A type past the table's rows stands for every such value of a file.
constexpr uint32_t kTypeOutsideTable = 61;
constexpr uint32_t kPlainType = 62;

// Every light the passes can be given: each combination of the four flag
// bits that choose the parameters, in sub-pass 0 and a later one.
std::vector<PassLight> everyLight() {
  // Sixteen flag combinations in two sub-passes make 32 lights. For example, bits 6 sets flag bits
  // 8 and 9.
  std::vector<PassLight> lights;
  for (uint32_t bits = 0; bits < 16; ++bits) {
    const uint32_t flags = ((bits & 1u) ? 1u << 15 : 0u) | ((bits & 2u) ? 1u << 8 : 0u) |
                           ((bits & 4u) ? 1u << 9 : 0u) | ((bits & 8u) ? 1u << 10 : 0u);
    for (int32_t subPass : {0, 1}) lights.push_back({flags, subPass});
  }
  return lights;
}

}  // namespace
}  // namespace pass_variants

// Walks through what a material's textures and colours may turn out to be and derives the modes
// for each case. Many cases end in the same modes, so only the first of each is kept: without the
// specular feature and with environment 0, all four specular cases give one material.
MaterialModeChoices materialModeChoices(uint32_t type, int32_t details) {
  using namespace material_tables;
  const uint32_t f = features(type, details);
  const int32_t table = environmentMode(type);
  std::set<std::array<int32_t, 10>> seen;
  MaterialModeChoices out;
  for (int lightmap = 0; lightmap < 2; ++lightmap) {
    // At normal details a lightmapped material gives up its height maps,
    // and its specular and normal maps unless it has an environment.
    const bool reduced = details == 1 && lightmap;
    // At details 1 with a lightmap, environment 0 loses specular and normal maps; environment 2
    // keeps both and gives up only height maps.
    const bool specularAndNormals = !(reduced && table == 0);
    // The feature flag wins over the lightmap, so such a type has ambient 2 in both rounds.
    const int32_t ambient = (f & kAmbientTwo) ? 2 : lightmap ? 3 : 1;
    const bool secondLayer = (f & kSecondLayer) != 0;
    for (int32_t terrain = secondLayer ? 1 : 0; terrain <= (secondLayer ? 2 : 0); ++terrain) {
      for (int specularColour = 0; specularColour < 2; ++specularColour) {
        for (int specularTexture = 0; specularTexture < 2; ++specularTexture) {
          const bool specularWanted = specularColour && specularAndNormals && (f & kSpecular);
          const bool environmentSpecular = table != 0 && (f & kEnvironmentSpecular);
          const int32_t specular = specularWanted ? (specularTexture ? 2 : 1) : 0;
          int32_t environment = table;
          // Environment modes 2 and 4 need both the feature and a specular texture; otherwise they
          // drop to 1 and 3. Specular colour plays no part in this.
          if (!(environmentSpecular && specularTexture)) {
            if (environment == 2) environment = 1;
            if (environment == 4) environment = 3;
          }
          const bool normalsPossible =
              details != 0 && specularAndNormals && (f & kNormalMaps) != 0;
          for (int32_t normals = 0; normals <= (normalsPossible ? 1 : 0); ++normals) {
            const bool heightPossible = normals == 1 && !reduced && (f & kHeightMaps) != 0;
            for (int32_t parallax = 0; parallax <= (heightPossible ? 2 : 0); ++parallax) {
              PassMaterial m;
              m.type = int32_t(type);
              m.ambientMode = ambient;
              m.specularMode = specular;
              m.terrainMode = terrain;
              m.normalMapMode = normals;
              m.environmentMode = environment;
              m.parallax = parallax;
              if (seen.insert(pass_variants::keyOf(m)).second) out.materials.push_back(m);
            }
          }
        }
      }
    }
  }
  return out;
}

VariantSweep sweepPassVariants() {
  using namespace pass_variants;
  std::set<Dynamic20VariantKey> dynamic;
  std::set<WaterVariantKey> water20, waterNorm20;
  std::set<Dynamic20VariantKey> seenDynamic;
  std::set<WaterVariantKey> seenWater20, seenWaterNorm20;
  std::vector<MultyShaderDynamic20::Setup> dynamicSetups;
  std::vector<MultyShaderWater20::Setup> water20Setups;
  std::vector<MultyShaderWaterNorm20::Setup> waterNorm20Setups;
  // BONES and WAVE pass from the element and the material into every
  // variant unchanged, so each variant found with none of either stands
  // for its copies with every bone count and wave count. The sets hold
  // every setup met (valid or not), so each is looked at once.
  auto addDynamic = [&](MultyShaderDynamic20::Setup s) {
    // Validity is tested once, on the form without bones or waves, and the 15 copies (5 bone
    // counts by 3 wave counts) are added on the strength of it. A validity rule that looked at
    // BONES or WAVE would need the test inside the loops.
    if (!seenDynamic.insert(variantKey(s)).second || !MultyShaderDynamic20::validSetup(s)) return;
    for (int32_t bones = 0; bones <= kMostBones; ++bones) {
      for (int32_t waves = 0; waves <= kMostWaves; ++waves) {
        s.BONES = bones;
        s.WAVE = waves;
        if (dynamic.insert(variantKey(s)).second) dynamicSetups.push_back(s);
      }
    }
  };
  auto addWater = [&](const WaterSetup& from, bool high) {
    if (high) {
      MultyShaderWater20::Setup s;
      // Copies the shared water parameters into the family's own type. Each family has its own
      // sets, since equal parameters still mean a separate variant in each.
      static_cast<WaterSetup&>(s) = from;
      if (!seenWater20.insert(variantKey(s)).second || !MultyShaderWater20::validSetup(s)) return;
      for (int32_t bones = 0; bones <= kMostBones; ++bones) {
        for (int32_t waves = 0; waves <= kMostWaves; ++waves) {
          s.BONES = bones;
          s.WAVE = waves;
          if (water20.insert(variantKey(s)).second) water20Setups.push_back(s);
        }
      }
    } else {
      MultyShaderWaterNorm20::Setup s;
      static_cast<WaterSetup&>(s) = from;
      if (!seenWaterNorm20.insert(variantKey(s)).second ||
          !MultyShaderWaterNorm20::validSetup(s)) {
        return;
      }
      for (int32_t bones = 0; bones <= kMostBones; ++bones) {
        for (int32_t waves = 0; waves <= kMostWaves; ++waves) {
          s.BONES = bones;
          s.WAVE = waves;
          if (waterNorm20.insert(variantKey(s)).second) waterNorm20Setups.push_back(s);
        }
      }
    }
  };

  const std::vector<PassLight> lights = everyLight();
  std::vector<uint32_t> types;
  for (uint32_t t = 0; t < material_tables::kTypes; ++t) types.push_back(t);
  types.push_back(kTypeOutsideTable);
  types.push_back(kPlainType);
  // The pass numbers are only compared with 0, so 1 stands for every later light pass or sub-pass.
  const int32_t passes[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int32_t details = 1; details < material_tables::kDetailLevels; ++details) {
    for (uint32_t type : types) {
      for (PassMaterial m : materialModeChoices(type, details).materials) {
        // The setup functions only ask whether the blend mode is above 1, so 0 and 2 cover both
        // answers. The alpha test can stay 0, because blend 2 already yields the depth variant
        // with ambient 1.
        for (int32_t blend : {0, 2}) {
          m.blendMode = blend;
          // Every element draws its depth and, as a caster, its shadow.
          addDynamic(depthSetup(m, 0));
          addDynamic(shadowMapSetup(m, 0));
          if (type == 16 || type == 17) {
            addDynamic(unlit20Setup(m, 0));
          } else if (type >= 26 && type <= 28) {
            for (int32_t water = 0; water <= 2; ++water) {
              for (int32_t reflection = 0; reflection <= 1; ++reflection) {
                const bool reflects = waterReflects(details, reflection, water);
                // Water setting 2 goes to the Water20 family with its fixed specular of 1;
                // settings 0 and 1 go to WaterNorm20 with the material's specular.
                const bool high = water == 2;
                MultyShaderWater20::Setup s;
                waterAmbientSetup(m, 0, reflects, s);
                addWater(s, high);
                for (const PassLight& light : lights) {
                  waterLightSetup(m, 0, reflects, light, high, s);
                  addWater(s, high);
                }
              }
            }
          } else if (type == kPlainType) {
            addDynamic(material62Setup(m, 0));
          } else {
            for (const auto& pass : passes) {
              const Dynamic20Draws unlit = dynamic20Draws(m, 0, nullptr, pass[0], pass[1]);
              for (int i = 0; i < unlit.count; ++i) addDynamic(unlit.draws[i].setup);
              for (const PassLight& light : lights) {
                // The sub-pass is given twice, in the light and as an argument, and the two must
                // agree; this leaves 16 of the 32 lights for each pass pair.
                if (light.subPass != pass[1]) continue;
                const Dynamic20Draws lit = dynamic20Draws(m, 0, &light, pass[0], pass[1]);
                for (int i = 0; i < lit.count; ++i) addDynamic(lit.draws[i].setup);
              }
            }
          }
        }
      }
    }
  }
  VariantSweep out;
  // The lists keep the order in which variants were found, not key order; the sets serve only to
  // drop repeats.
  out.dynamic20 = std::move(dynamicSetups);
  out.water20 = std::move(water20Setups);
  out.waterNorm20 = std::move(waterNorm20Setups);
  return out;
}
