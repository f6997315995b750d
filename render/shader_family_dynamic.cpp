// The dynamic-lighting variant family of the model passes, as a row.
#include "render/shader_families.h"
#include "render/shader_family_parts.h"

using namespace shader_family;

namespace {

using DynamicParams = Dynamic20Setup;

// Built at the first call and shared from then on. MultyShaderTable keeps only a reference to the
// row, so it needs the static storage; a local row would leave m_row dangling. The initialisers
// are positional: 240, 25 and 34 become the source id and the vertex and pixel source slots, then
// come the two cell counts, the defines, the vertex stage, the pixel stage and the rule.
const FamilyRow<DynamicParams>& dynamic20Row() {
  // The order of a cell list fixes which cell a setup lands in, while the order of an advance list
  // only changes the sequence of the walk. SPECULAR is a clamped vertex digit of two values, so
  // SPECULAR 2 shares the vertex cell of SPECULAR 1 and the vertex walk visits just 0 and 1. The
  // pixel reset clears WAVE although no pixel wheel turns it, so it stays 0 during that walk.
  static const FamilyRow<DynamicParams> row = {
      240,
      25,
      34,
      MultyShaderDynamic20::kVertexCells,
      MultyShaderDynamic20::kPixelCells,
      {{"BONES", &DynamicParams::BONES},
       {"LIGHT", &DynamicParams::LIGHT},
       {"ENVMAP", &DynamicParams::ENVMAP},
       {"LMASK", &DynamicParams::LMASK},
       {"LMODE", &DynamicParams::LMODE},
       {"AMBIENT", &DynamicParams::AMBIENT},
       {"SPECULAR", &DynamicParams::SPECULAR},
       {"PARALLAX", &DynamicParams::PARALLAX},
       {"NORMALMAP", &DynamicParams::NORMALMAP},
       {"TERRAIN", &DynamicParams::TERRAIN},
       {"DEPTH", &DynamicParams::DEPTH},
       {"WAVE", &DynamicParams::WAVE}},
      {"vs-dyn20",
       {suffix(&DynamicParams::BONES, kBones), suffix(&DynamicParams::TERRAIN, kTerrain),
        suffix(&DynamicParams::ENVMAP, kEnvMap), suffix(&DynamicParams::LIGHT, kLight),
        suffix(&DynamicParams::LMASK, kLightMask), suffix(&DynamicParams::AMBIENT, kAmbient),
        suffix(&DynamicParams::SPECULAR, kSpecular), suffix(&DynamicParams::NORMALMAP, kNormalMap),
        suffix(&DynamicParams::PARALLAX, kParallax), suffix(&DynamicParams::LMODE, kLightMode),
        suffix(&DynamicParams::DEPTH, kDepth), suffix(&DynamicParams::WAVE, kWave)},
       // The vertex programs tell neither the last environment map nor the
       // specular variants apart.
       {{&DynamicParams::BONES, kBonesValues},
        {&DynamicParams::DEPTH, kDepthValues}, {&DynamicParams::TERRAIN, kTerrainValues},
        {&DynamicParams::ENVMAP, kEnvMapValues, true}, {&DynamicParams::LIGHT, kLightValues},
        {&DynamicParams::LMASK, kLightMaskValues}, {&DynamicParams::AMBIENT, kAmbientValues},
        {&DynamicParams::SPECULAR, 2, true}, {&DynamicParams::NORMALMAP, kNormalMapValues},
        {&DynamicParams::PARALLAX, kParallaxValues}, {&DynamicParams::LMODE, kLightModeValues},
        {&DynamicParams::WAVE, kWaveValues}},
       {{&DynamicParams::NORMALMAP, kNormalMapValues},
        {&DynamicParams::WAVE, kWaveValues}, {&DynamicParams::LMODE, kLightModeValues},
        {&DynamicParams::AMBIENT, kAmbientValues}, {&DynamicParams::ENVMAP, kEnvMapValues},
        {&DynamicParams::LIGHT, kLightValues}, {&DynamicParams::LMASK, kLightMaskValues},
        {&DynamicParams::SPECULAR, 2}, {&DynamicParams::DEPTH, kDepthValues},
        {&DynamicParams::BONES, kBonesValues}, {&DynamicParams::TERRAIN, kTerrainValues},
        {&DynamicParams::PARALLAX, kParallaxValues}},
       {&DynamicParams::DEPTH, &DynamicParams::PARALLAX, &DynamicParams::BONES,
        &DynamicParams::TERRAIN, &DynamicParams::NORMALMAP, &DynamicParams::ENVMAP,
        &DynamicParams::AMBIENT, &DynamicParams::LIGHT, &DynamicParams::LMASK,
        &DynamicParams::LMODE, &DynamicParams::SPECULAR, &DynamicParams::WAVE}},
      {"ps-dyn20",
       {suffix(&DynamicParams::TERRAIN, kTerrain), suffix(&DynamicParams::ENVMAP, kEnvMap),
        suffix(&DynamicParams::LIGHT, kLight), suffix(&DynamicParams::LMASK, kLightMask),
        suffix(&DynamicParams::AMBIENT, kAmbient), suffix(&DynamicParams::SPECULAR, kSpecular),
        suffix(&DynamicParams::NORMALMAP, kNormalMap), suffix(&DynamicParams::PARALLAX, kParallax),
        suffix(&DynamicParams::LMODE, kLightMode), suffix(&DynamicParams::DEPTH, kDepth)},
       {{&DynamicParams::DEPTH, kDepthValues},
        {&DynamicParams::TERRAIN, kTerrainValues}, {&DynamicParams::ENVMAP, kEnvMapValues},
        {&DynamicParams::LIGHT, kLightValues}, {&DynamicParams::LMASK, kLightMaskValues},
        {&DynamicParams::AMBIENT, kAmbientValues}, {&DynamicParams::SPECULAR, kSpecularValues},
        {&DynamicParams::NORMALMAP, kNormalMapValues}, {&DynamicParams::PARALLAX, kParallaxValues},
        {&DynamicParams::LMODE, kLightModeValues}},
       {{&DynamicParams::DEPTH, kDepthValues},
        {&DynamicParams::PARALLAX, kParallaxValues}, {&DynamicParams::TERRAIN, kTerrainValues},
        {&DynamicParams::NORMALMAP, kNormalMapValues}, {&DynamicParams::ENVMAP, kEnvMapValues},
        {&DynamicParams::AMBIENT, kAmbientValues}, {&DynamicParams::LIGHT, kLightValues},
        {&DynamicParams::LMASK, kLightMaskValues}, {&DynamicParams::LMODE, kLightModeValues},
        {&DynamicParams::SPECULAR, kSpecularValues}},
       // The pixel programs leave BONES to the vertex side.
       {&DynamicParams::DEPTH, &DynamicParams::PARALLAX, &DynamicParams::TERRAIN,
        &DynamicParams::NORMALMAP, &DynamicParams::ENVMAP, &DynamicParams::AMBIENT,
        &DynamicParams::LIGHT, &DynamicParams::LMASK, &DynamicParams::LMODE,
        &DynamicParams::SPECULAR, &DynamicParams::WAVE}},
      MultyShaderDynamic20::validSetup};
  return row;
}

}  // namespace

ShaderVersion Dynamic20Setup::pixelShaderVersion() const {
  return PARALLAX > 1 ? ShaderVersion{3, 0} : ShaderVersion{2, 0};
}

MultyShaderDynamic20::MultyShaderDynamic20(ShaderManager& manager)
    : MultyShaderTable(manager, dynamic20Row()) {}

// Refuses at the first rule broken. The odometer walk skips the setups refused here, and
// ShaderManager::selectVariant creates no program for them. BONES and WAVE are not read, so they
// combine freely with whatever passes.
bool MultyShaderDynamic20::validSetup(const Setup& s) {
  if (s.AMBIENT == 2 && s.TERRAIN != 0) return false;
  // pixelShaderVersion asks for 3.0 only above PARALLAX 1, so a setup that gets past this line
  // uses 2.0.
  if (s.PARALLAX > 1) return false;
  // A depth variant stands alone: beside BONES and WAVE only AMBIENT may vary, between 0 and 1.
  if (s.DEPTH == 1) {
    if (s.AMBIENT != 0 && s.AMBIENT != 1) return false;
    if (s.PARALLAX || s.NORMALMAP || s.TERRAIN || s.ENVMAP || s.SPECULAR || s.LMODE || s.LMASK ||
        s.LIGHT) {
      return false;
    }
  }
  if (s.PARALLAX == 1) {
    if (s.ENVMAP != 0) return false;
    // On terrain with parallax, ambient and light exclude each other: TERRAIN 1, AMBIENT 1, LIGHT
    // 1 is refused, but passes with LIGHT 0.
    if (s.TERRAIN != 0 && s.AMBIENT > 0 && s.LIGHT != 0) return false;
  }
  if (s.ENVMAP != 0) {
    if (s.LMASK != 0 || s.LMODE == 2) return false;
    if (s.LIGHT != 0 && s.TERRAIN > 0) return false;
    // TERRAIN 1 may still keep its specular, but the line above has forced LIGHT to 0 by then, so
    // the last rule demands AMBIENT 3.
    if (s.SPECULAR != 0 && s.TERRAIN == 2) return false;
  }
  if (s.LIGHT == 0 && (s.LMASK != 0 || s.LMODE != 0)) return false;
  // Leaves AMBIENT 0 to 3 for this family; the water rules do accept 4.
  if (s.AMBIENT == 4 || s.AMBIENT == 5) return false;
  // A normal map needs something to act on: an environment map, a light or AMBIENT 3. NORMALMAP 1
  // with only AMBIENT 1 is refused.
  if (s.NORMALMAP != 0 && s.ENVMAP == 0 && s.LIGHT == 0 && s.AMBIENT != 3) return false;
  if (s.TERRAIN != 0 && (s.LMASK != 0 || s.LMODE == 2)) return false;
  // Stricter than the normal map rule, since an environment map alone does not admit SPECULAR; it
  // takes a light or AMBIENT 3.
  if (s.LIGHT == 0 && s.SPECULAR != 0 && s.AMBIENT != 3) return false;
  return true;
}
