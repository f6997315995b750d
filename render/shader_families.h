// The four shader variant families of the model passes: dynamic lighting,
// water, water with normal maps, and the vertex debug views. Passes set the
// parameters of a family's `setup` and let the manager select its cells;
// each family is one row of data (render/shader_family_table.h) in
// shader_family_dynamic.cpp and shader_family_water.cpp.
#pragma once

#include "render/shader_family_table.h"

// Parameter value counts.
constexpr int kBonesValues = 5;
constexpr int kTerrainValues = 3;
constexpr int kEnvMapValues = 5;
constexpr int kLightValues = 3;
constexpr int kLightMaskValues = 2;
constexpr int kAmbientValues = 6;
constexpr int kSpecularValues = 3;
constexpr int kNormalMapValues = 2;
constexpr int kParallaxValues = 4;
constexpr int kLightModeValues = 3;
constexpr int kDepthValues = 2;
constexpr int kWaveValues = 3;
constexpr int kWaterValues = 3;
constexpr int kVertexDebugValues = 8;

struct Dynamic20Setup {
  virtual ~Dynamic20Setup() = default;
  virtual bool first() const { return false; }
  virtual bool second() const { return false; }
  virtual ShaderVersion pixelShaderVersion() const;
  virtual ShaderVersion requiredPixelVersion() const { return pixelShaderVersion(); }
  int DEPTH = 0, PARALLAX = 0, BONES = 0, TERRAIN = 0, NORMALMAP = 0, ENVMAP = 0, AMBIENT = 0,
      LIGHT = 0, LMASK = 0, LMODE = 0, SPECULAR = 0, WAVE = 0;
};

class MultyShaderDynamic20 : public MultyShaderTable<Dynamic20Setup> {
 public:
  using Setup = Dynamic20Setup;
  static constexpr int kVertexCells = 777600;
  static constexpr int kPixelCells = 77760;

  explicit MultyShaderDynamic20(ShaderManager& manager);
  ShaderVersion requiredPixelVersion() const override { return setup.requiredPixelVersion(); }
  // The family's validity rule for any parameters.
  static bool validSetup(const Setup& setup);
};

// Water20 and WaterNorm20 share their parameters and cells; they differ in
// names, enumeration and validity.
struct WaterSetup {
  virtual ~WaterSetup() = default;
  virtual bool first() const { return false; }
  virtual bool second() const { return false; }
  virtual ShaderVersion pixelShaderVersion() const = 0;
  int AMBIENT = 0, BONES = 0, LIGHT = 0, LMODE = 0, SPECULAR = 0, WATER = 0, WAVE = 0;
};

struct Water20Setup : WaterSetup {
  ShaderVersion pixelShaderVersion() const override { return {1, 1}; }
};

struct WaterNorm20Setup : WaterSetup {
  ShaderVersion pixelShaderVersion() const override { return {2, 0}; }
};

class MultyShaderWater20 : public MultyShaderTable<WaterSetup, Water20Setup> {
 public:
  using Setup = Water20Setup;
  static constexpr int kVertexCells = 1620;
  static constexpr int kPixelCells = 486;

  explicit MultyShaderWater20(ShaderManager& manager);
  // The family's validity rule for any parameters.
  static bool validSetup(const WaterSetup& setup);
};

class MultyShaderWaterNorm20 : public MultyShaderTable<WaterSetup, WaterNorm20Setup> {
 public:
  using Setup = WaterNorm20Setup;

  explicit MultyShaderWaterNorm20(ShaderManager& manager);
  // The family's validity rule for any parameters.
  static bool validSetup(const WaterSetup& setup);
};

struct VertexDebugSetup {
  virtual ~VertexDebugSetup() = default;
  virtual bool first() const { return false; }
  virtual bool second() const { return false; }
  virtual ShaderVersion pixelShaderVersion() const { return {1, 1}; }
  int BONES = 0, VERTEXDEBUG = 0;
};

class MultyShaderVertexDebug : public MultyShaderTable<VertexDebugSetup> {
 public:
  using Setup = VertexDebugSetup;
  static constexpr int kVertexCells = 40;
  static constexpr int kPixelCells = 1;

  explicit MultyShaderVertexDebug(ShaderManager& manager);
};
