// The water variant families (plain and normal-mapped) and the vertex
// debug family.
#include "render/shader_families.h"
#include "render/shader_family_parts.h"
#include "render/shader_manager.h"

using namespace shader_family;

MultyShaderWaterBase::MultyShaderWaterBase(ShaderManager& manager, int sourceId, int vertexSlot,
                                           int pixelSlot)
    : MultyShader(manager, sourceId, vertexSlot, pixelSlot, kVertexCells, kPixelCells) {}

void MultyShaderWaterBase::writeDefines() {
  m_manager.writeDefines();
  ShaderDefineList& d = m_manager.defines();
  const WaterSetup& s = params();
  d.add("WATER", "%i", s.WATER);
  d.add("BONES", "%i", s.BONES);
  d.add("AMBIENT", "%i", s.AMBIENT);
  d.add("LIGHT", "%i", s.LIGHT);
  d.add("LMODE", "%i", s.LMODE);
  d.add("SPECULAR", "%i", s.SPECULAR);
  d.add("WAVE", "%i", s.WAVE);
}

int MultyShaderWaterBase::vertexCell() const {
  const WaterSetup& s = params();
  // LMODE is left out, although the normal-mapped family's name carries it.
  return cellIndex({{s.AMBIENT, kAmbientValues},
                    {s.BONES, kBonesValues},
                    {s.LIGHT, kLightValues},
                    {clampTo(s.SPECULAR, 1), 2},
                    {s.WATER, kWaterValues},
                    {s.WAVE, kWaveValues}});
}

int MultyShaderWaterBase::pixelCell() const {
  const WaterSetup& s = params();
  return cellIndex({{s.AMBIENT, kAmbientValues},
                    {s.LIGHT, kLightValues},
                    {s.LMODE, kLightModeValues},
                    {s.SPECULAR, kSpecularValues},
                    {s.WATER, kWaterValues}});
}

bool MultyShaderWaterBase::nextPixelVariant(bool first) {
  WaterSetup& s = params();
  if (first) {
    s.AMBIENT = s.LIGHT = s.LMODE = s.SPECULAR = s.WATER = 0;
    resetPixelExtra();
    if (valid()) return true;
  }
  while (advance({{&s.AMBIENT, kAmbientValues},
                  {&s.LIGHT, kLightValues},
                  {&s.LMODE, kLightModeValues},
                  {&s.SPECULAR, kSpecularValues},
                  {&s.WATER, kWaterValues}})) {
    if (valid()) return true;
  }
  return false;
}

namespace {
void resetWater(WaterSetup& s) {
  s.AMBIENT = s.BONES = s.LIGHT = s.LMODE = s.SPECULAR = s.WATER = s.WAVE = 0;
}

bool ambientAllowed(int ambient) { return ambient == 0 || ambient == 1 || ambient == 4; }
}  // namespace

MultyShaderWater20::MultyShaderWater20(ShaderManager& manager)
    : MultyShaderWaterBase(manager, 244, 26, 32) {}

std::string MultyShaderWater20::vertexName() const {
  const Setup& s = setup;
  std::string name = "vs-water20";
  appendSuffix(name, kWater, s.WATER);
  appendSuffix(name, kBones, s.BONES);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kWave, s.WAVE);
  return finishName(name);
}

std::string MultyShaderWater20::pixelName() const {
  const Setup& s = setup;
  std::string name = "ps-water20";
  appendSuffix(name, kWater, s.WATER);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kLightMode, s.LMODE);
  return finishName(name);
}

bool MultyShaderWater20::nextVertexVariant(bool first) {
  Setup& s = setup;
  if (first) {
    resetWater(s);
    if (valid()) return true;
  }
  while (advance({{&s.AMBIENT, kAmbientValues},
                  {&s.BONES, kBonesValues},
                  {&s.LIGHT, kLightValues},
                  {&s.SPECULAR, 2},
                  {&s.WAVE, kWaveValues},
                  {&s.WATER, kWaterValues}})) {
    if (valid()) return true;
  }
  return false;
}

bool MultyShaderWater20::valid() const { return validSetup(setup); }

bool MultyShaderWater20::validSetup(const WaterSetup& s) {
  if (!ambientAllowed(s.AMBIENT) || s.LMODE > 1) return false;
  return (s.LIGHT != 0 && s.AMBIENT == 0) ||
         (s.LIGHT == 0 && s.AMBIENT != 0 && s.LMODE == 0 && s.SPECULAR == 0);
}

MultyShaderWaterNorm20::MultyShaderWaterNorm20(ShaderManager& manager)
    : MultyShaderWaterBase(manager, 245, 27, 33) {}

std::string MultyShaderWaterNorm20::vertexName() const {
  const Setup& s = setup;
  std::string name = "vs-waternorm20";
  appendSuffix(name, kWater, s.WATER);
  appendSuffix(name, kBones, s.BONES);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kLightMode, s.LMODE);
  appendSuffix(name, kWave, s.WAVE);
  return finishName(name);
}

std::string MultyShaderWaterNorm20::pixelName() const {
  const Setup& s = setup;
  std::string name = "ps-waternorm20";
  appendSuffix(name, kWater, s.WATER);
  appendSuffix(name, kAmbient, s.AMBIENT);
  appendSuffix(name, kLight, s.LIGHT);
  appendSuffix(name, kSpecular, s.SPECULAR);
  appendSuffix(name, kLightMode, s.LMODE);
  return finishName(name);
}

bool MultyShaderWaterNorm20::nextVertexVariant(bool first) {
  Setup& s = setup;
  if (first) {
    resetWater(s);
    if (valid()) return true;
  }
  while (advance({{&s.AMBIENT, kAmbientValues},
                  {&s.BONES, kBonesValues},
                  {&s.LIGHT, kLightValues},
                  {&s.LMODE, kLightModeValues},
                  {&s.SPECULAR, 2},
                  {&s.WAVE, kWaveValues},
                  {&s.WATER, kWaterValues}})) {
    if (valid()) return true;
  }
  return false;
}

bool MultyShaderWaterNorm20::valid() const { return validSetup(setup); }

bool MultyShaderWaterNorm20::validSetup(const WaterSetup& s) {
  if (!ambientAllowed(s.AMBIENT) || s.LMODE > 1) return false;
  return (s.LIGHT != 0 && s.AMBIENT == 0) ||
         (s.LIGHT == 0 && s.LMODE == 0 && s.SPECULAR == 0);
}

MultyShaderVertexDebug::MultyShaderVertexDebug(ShaderManager& manager)
    : MultyShader(manager, 210, 28, 35, kVertexCells, kPixelCells) {}

void MultyShaderVertexDebug::writeDefines() {
  m_manager.writeDefines();
  m_manager.defines().add("BONES", "%i", setup.BONES);
  m_manager.defines().add("VERTEXDEBUG", "%i", setup.VERTEXDEBUG);
}

std::string MultyShaderVertexDebug::vertexName() const {
  std::string name = "vs-vd";
  appendSuffix(name, kBones, setup.BONES);
  appendSuffix(name, kVertexDebug, setup.VERTEXDEBUG);
  return finishName(name);
}

std::string MultyShaderVertexDebug::pixelName() const { return "ps-vd-vertexdebug"; }

int MultyShaderVertexDebug::vertexCell() const {
  return cellIndex({{setup.BONES, kBonesValues}, {setup.VERTEXDEBUG, kVertexDebugValues}});
}

bool MultyShaderVertexDebug::nextVertexVariant(bool first) {
  if (first) {
    setup.BONES = setup.VERTEXDEBUG = 0;
    return true;
  }
  return advance({{&setup.VERTEXDEBUG, kVertexDebugValues}, {&setup.BONES, kBonesValues}});
}

bool MultyShaderVertexDebug::nextPixelVariant(bool first) { return first; }
