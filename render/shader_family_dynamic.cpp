// The dynamic-lighting variant family of the model passes.
#include "render/shader_families.h"
#include "render/shader_family_parts.h"
#include "render/shader_manager.h"

using namespace shader_family;

ShaderVersion MultyShaderDynamic20::Setup::pixelShaderVersion() const {
  return PARALLAX > 1 ? ShaderVersion{3, 0} : ShaderVersion{2, 0};
}

MultyShaderDynamic20::MultyShaderDynamic20(ShaderManager& manager)
    : MultyShader(manager, 240, 25, 34, kVertexCells, kPixelCells) {}

void MultyShaderDynamic20::writeDefines() {
  m_manager.writeDefines();
  ShaderDefineList& d = m_manager.defines();
  const Setup& s = setup;
  d.add("BONES", "%i", s.BONES);
  d.add("LIGHT", "%i", s.LIGHT);
  d.add("ENVMAP", "%i", s.ENVMAP);
  d.add("LMASK", "%i", s.LMASK);
  d.add("LMODE", "%i", s.LMODE);
  d.add("AMBIENT", "%i", s.AMBIENT);
  d.add("SPECULAR", "%i", s.SPECULAR);
  d.add("PARALLAX", "%i", s.PARALLAX);
  d.add("NORMALMAP", "%i", s.NORMALMAP);
  d.add("TERRAIN", "%i", s.TERRAIN);
  d.add("DEPTH", "%i", s.DEPTH);
  d.add("WAVE", "%i", s.WAVE);
}

std::string MultyShaderDynamic20::vertexName() const {
  const Setup& s = setup;
  std::string name = "vs-dyn20";
  appendSuffix(name, kBones, s.BONES);
  appendSuffix(name, kTerrain, s.TERRAIN);
  appendSuffix(name, kEnvMap, s.ENVMAP);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kLightMask, s.LMASK);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kNormalMap, s.NORMALMAP);
  appendSuffix(name, kParallax, s.PARALLAX);
  appendSuffix(name, kLightMode, s.LMODE);
  appendSuffix(name, kDepth, s.DEPTH);
  appendSuffix(name, kWave, s.WAVE);
  return finishName(name);
}

std::string MultyShaderDynamic20::pixelName() const {
  const Setup& s = setup;
  std::string name = "ps-dyn20";
  appendSuffix(name, kTerrain, s.TERRAIN);
  appendSuffix(name, kEnvMap, s.ENVMAP);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kLightMask, s.LMASK);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kNormalMap, s.NORMALMAP);
  appendSuffix(name, kParallax, s.PARALLAX);
  appendSuffix(name, kLightMode, s.LMODE);
  appendSuffix(name, kDepth, s.DEPTH);
  return finishName(name);
}

int MultyShaderDynamic20::vertexCell() const {
  const Setup& s = setup;
  // The vertex programs do not tell the specular variants apart.
  return cellIndex({{s.BONES, kBonesValues},
                    {s.DEPTH, kDepthValues},
                    {s.TERRAIN, kTerrainValues},
                    {clampTo(s.ENVMAP, 4), kEnvMapValues},
                    {s.LIGHT, kLightValues},
                    {s.LMASK, kLightMaskValues},
                    {s.AMBIENT, kAmbientValues},
                    {clampTo(s.SPECULAR, 1), 2},
                    {s.NORMALMAP, kNormalMapValues},
                    {s.PARALLAX, kParallaxValues},
                    {s.LMODE, kLightModeValues},
                    {s.WAVE, kWaveValues}});
}

int MultyShaderDynamic20::pixelCell() const {
  const Setup& s = setup;
  return cellIndex({{s.DEPTH, kDepthValues},
                    {s.TERRAIN, kTerrainValues},
                    {s.ENVMAP, kEnvMapValues},
                    {s.LIGHT, kLightValues},
                    {s.LMASK, kLightMaskValues},
                    {s.AMBIENT, kAmbientValues},
                    {s.SPECULAR, kSpecularValues},
                    {s.NORMALMAP, kNormalMapValues},
                    {s.PARALLAX, kParallaxValues},
                    {s.LMODE, kLightModeValues}});
}

bool MultyShaderDynamic20::nextVertexVariant(bool first) {
  Setup& s = setup;
  if (first) {
    s.DEPTH = s.PARALLAX = s.BONES = s.TERRAIN = s.NORMALMAP = s.ENVMAP = s.AMBIENT = s.LIGHT =
        s.LMASK = s.LMODE = s.SPECULAR = s.WAVE = 0;
    if (valid()) return true;
  }
  while (advance({{&s.NORMALMAP, kNormalMapValues},
                  {&s.WAVE, kWaveValues},
                  {&s.LMODE, kLightModeValues},
                  {&s.AMBIENT, kAmbientValues},
                  {&s.ENVMAP, kEnvMapValues},
                  {&s.LIGHT, kLightValues},
                  {&s.LMASK, kLightMaskValues},
                  {&s.SPECULAR, 2},
                  {&s.DEPTH, kDepthValues},
                  {&s.BONES, kBonesValues},
                  {&s.TERRAIN, kTerrainValues},
                  {&s.PARALLAX, kParallaxValues}})) {
    if (valid()) return true;
  }
  return false;
}

bool MultyShaderDynamic20::nextPixelVariant(bool first) {
  Setup& s = setup;
  if (first) {
    s.DEPTH = s.PARALLAX = s.TERRAIN = s.NORMALMAP = s.ENVMAP = s.AMBIENT = s.LIGHT = s.LMASK =
        s.LMODE = s.SPECULAR = s.WAVE = 0;
    if (valid()) return true;
  }
  while (advance({{&s.DEPTH, kDepthValues},
                  {&s.PARALLAX, kParallaxValues},
                  {&s.TERRAIN, kTerrainValues},
                  {&s.NORMALMAP, kNormalMapValues},
                  {&s.ENVMAP, kEnvMapValues},
                  {&s.AMBIENT, kAmbientValues},
                  {&s.LIGHT, kLightValues},
                  {&s.LMASK, kLightMaskValues},
                  {&s.LMODE, kLightModeValues},
                  {&s.SPECULAR, kSpecularValues}})) {
    if (valid()) return true;
  }
  return false;
}

bool MultyShaderDynamic20::valid() const { return validSetup(setup); }

bool MultyShaderDynamic20::validSetup(const Setup& s) {
  if (s.AMBIENT == 2 && s.TERRAIN != 0) return false;
  if (s.PARALLAX > 1) return false;
  if (s.DEPTH == 1) {
    if (s.AMBIENT != 0 && s.AMBIENT != 1) return false;
    if (s.PARALLAX || s.NORMALMAP || s.TERRAIN || s.ENVMAP || s.SPECULAR || s.LMODE || s.LMASK ||
        s.LIGHT) {
      return false;
    }
  }
  if (s.PARALLAX == 1) {
    if (s.ENVMAP != 0) return false;
    if (s.TERRAIN != 0 && s.AMBIENT > 0 && s.LIGHT != 0) return false;
  }
  if (s.ENVMAP != 0) {
    if (s.LMASK != 0 || s.LMODE == 2) return false;
    if (s.LIGHT != 0 && s.TERRAIN > 0) return false;
    if (s.SPECULAR != 0 && s.TERRAIN == 2) return false;
  }
  if (s.LIGHT == 0 && (s.LMASK != 0 || s.LMODE != 0)) return false;
  if (s.AMBIENT == 4 || s.AMBIENT == 5) return false;
  if (s.NORMALMAP != 0 && s.ENVMAP == 0 && s.LIGHT == 0 && s.AMBIENT != 3) return false;
  if (s.TERRAIN != 0 && (s.LMASK != 0 || s.LMODE == 2)) return false;
  if (s.LIGHT == 0 && s.SPECULAR != 0 && s.AMBIENT != 3) return false;
  return true;
}
