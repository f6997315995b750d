// The variant parameters the programmable element passes ask their
// families for, as pure functions of what the passes read (the material's
// modes, the element's bones, a light's flag word, the pass numbers and the
// video profile), and the sweep of those functions over every input the
// engine can give them: the set of variants a shader package must hold.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/shader_families.h"

// What a pass reads of its material.
struct PassMaterial {
  int32_t type = 0;
  int32_t ambientMode = 1;
  int32_t specularMode = 0;
  int32_t terrainMode = 0;
  int32_t normalMapMode = 0;
  int32_t environmentMode = 0;
  int32_t waves = 0;  // the wave count, 0..2
  int32_t blendMode = 0;
  int32_t alphaTestMode = 0;
  int32_t parallax = 0;  // 0 without a height map, 1 with one, 2 with one and relief
};

// A light as the variants see it: its flag word and the sub-pass.
struct PassLight {
  uint32_t flags = 0;
  int32_t subPass = 0;
};

// LIGHT, LMODE and LMASK of a light: LIGHT 1 with flag bit 15, else 2;
// LMODE 0 without bit 8, else 2 with bit 9 (sub-pass 0 only), else 1;
// LMASK 1 with bit 10 (sub-pass 0 only).
struct LightParameters {
  int32_t light = 0;
  int32_t mode = 0;
  int32_t mask = 0;
};
LightParameters lightParameters(const PassLight& light);

// The draws of the dynamic pass, in order: the environment alone before
// the light when it is drawn apart, an ambient-only draw before a lit
// parallax terrain, then the main draw.
enum class Dynamic20DrawKind { EnvironmentApart, AmbientOnly, Main };
struct Dynamic20Draw {
  Dynamic20DrawKind kind = Dynamic20DrawKind::Main;
  MultyShaderDynamic20::Setup setup;
};
struct Dynamic20Draws {
  int count = 0;
  Dynamic20Draw draws[3];
  // The main draw adds to what an earlier draw or light pass left.
  bool drawnBefore = false;
};
// `light` is null without a light; `lightPass` and `subPass` are the pass
// numbers the element renderer gives.
Dynamic20Draws dynamic20Draws(const PassMaterial& material, int32_t bones, const PassLight* light,
                              int32_t lightPass, int32_t subPass);
MultyShaderDynamic20::Setup unlit20Setup(const PassMaterial& material, int32_t bones);
MultyShaderDynamic20::Setup material62Setup(const PassMaterial& material, int32_t bones);
MultyShaderDynamic20::Setup depthSetup(const PassMaterial& material, int32_t bones);
MultyShaderDynamic20::Setup shadowMapSetup(const PassMaterial& material, int32_t bones);

// Whether the water reflects: details above minimum, `waterReflection`
// yes and `water` above low.
bool waterReflects(int32_t details, int32_t waterReflection, int32_t water);
// The water kind by material type: 26 gives 1, 27 gives 0, 28 gives 2.
int32_t waterParameter(int32_t type);
// The ambient pass's and the light pass's parameters; Water20 takes
// SPECULAR 1 in its light pass (`fixedSpecular`), WaterNorm20 the
// material's.
void waterAmbientSetup(const PassMaterial& material, int32_t bones, bool reflection,
                       WaterSetup& setup);
void waterLightSetup(const PassMaterial& material, int32_t bones, bool reflection,
                     const PassLight& light, bool fixedSpecular, WaterSetup& setup);

// A variant's parameters in a fixed order, to compare and sort variants by:
// DEPTH PARALLAX BONES TERRAIN NORMALMAP ENVMAP AMBIENT LIGHT LMASK LMODE
// SPECULAR WAVE for the dynamic family; AMBIENT BONES LIGHT LMODE SPECULAR
// WATER WAVE for the water families.
using Dynamic20VariantKey = std::array<int32_t, 12>;
using WaterVariantKey = std::array<int32_t, 7>;
Dynamic20VariantKey variantKey(const MultyShaderDynamic20::Setup& setup);
WaterVariantKey variantKey(const WaterSetup& setup);

// The values each material mode can take for a type at a details level,
// as the material derives them from the type's features and what its
// textures turn out to be.
struct MaterialModeChoices {
  std::vector<PassMaterial> materials;  // every combination (waves, blend and alpha test left 0)
};
MaterialModeChoices materialModeChoices(uint32_t type, int32_t details);

// The valid variants any pass can ask for, each once, at the shader
// details levels (normal and high) and every water setting.
struct VariantSweep {
  std::vector<MultyShaderDynamic20::Setup> dynamic20;
  std::vector<MultyShaderWater20::Setup> water20;
  std::vector<MultyShaderWaterNorm20::Setup> waterNorm20;
};
VariantSweep sweepPassVariants();
