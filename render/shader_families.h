// The four shader variant families of the model passes: dynamic lighting,
// water, water with normal maps, and the vertex debug views. Passes set the
// parameters of a family's `setup` and let the manager select its cells.
#pragma once

#include "render/multy_shader.h"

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

class MultyShaderDynamic20 : public MultyShader {
 public:
  struct Setup {
    virtual ~Setup() = default;
    virtual bool first() const { return false; }
    virtual bool second() const { return false; }
    virtual ShaderVersion pixelShaderVersion() const;
    virtual ShaderVersion requiredPixelVersion() const { return pixelShaderVersion(); }
    int DEPTH = 0, PARALLAX = 0, BONES = 0, TERRAIN = 0, NORMALMAP = 0, ENVMAP = 0, AMBIENT = 0,
        LIGHT = 0, LMASK = 0, LMODE = 0, SPECULAR = 0, WAVE = 0;
  };
  static constexpr int kVertexCells = 777600;
  static constexpr int kPixelCells = 77760;

  explicit MultyShaderDynamic20(ShaderManager& manager);
  void writeDefines() override;
  std::string vertexName() const override;
  std::string pixelName() const override;
  int vertexCell() const override;
  int pixelCell() const override;
  bool nextVertexVariant(bool first) override;
  bool nextPixelVariant(bool first) override;
  ShaderVersion pixelShaderVersion() const override { return setup.pixelShaderVersion(); }
  ShaderVersion requiredPixelVersion() const override { return setup.requiredPixelVersion(); }
  bool valid() const override;
  // The family's validity rule for any parameters.
  static bool validSetup(const Setup& setup);

  Setup setup;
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

class MultyShaderWaterBase : public MultyShader {
 public:
  static constexpr int kVertexCells = 1620;
  static constexpr int kPixelCells = 486;
  MultyShaderWaterBase(ShaderManager& manager, int sourceId, int vertexSlot, int pixelSlot);
  void writeDefines() override;
  int vertexCell() const override;
  int pixelCell() const override;
  bool nextPixelVariant(bool first) override;

 protected:
  virtual WaterSetup& params() = 0;
  virtual const WaterSetup& params() const = 0;
  // Water20 also clears BONES at the pixel reset.
  virtual void resetPixelExtra() {}
};

class MultyShaderWater20 : public MultyShaderWaterBase {
 public:
  struct Setup : WaterSetup {
    ShaderVersion pixelShaderVersion() const override { return {1, 1}; }
  };
  explicit MultyShaderWater20(ShaderManager& manager);
  std::string vertexName() const override;
  std::string pixelName() const override;
  bool nextVertexVariant(bool first) override;
  ShaderVersion pixelShaderVersion() const override { return setup.pixelShaderVersion(); }
  bool valid() const override;
  // The family's validity rule for any parameters.
  static bool validSetup(const WaterSetup& setup);

  Setup setup;

 protected:
  WaterSetup& params() override { return setup; }
  const WaterSetup& params() const override { return setup; }
  void resetPixelExtra() override { setup.BONES = 0; }
};

class MultyShaderWaterNorm20 : public MultyShaderWaterBase {
 public:
  struct Setup : WaterSetup {
    ShaderVersion pixelShaderVersion() const override { return {2, 0}; }
  };
  explicit MultyShaderWaterNorm20(ShaderManager& manager);
  std::string vertexName() const override;
  std::string pixelName() const override;
  bool nextVertexVariant(bool first) override;
  ShaderVersion pixelShaderVersion() const override { return setup.pixelShaderVersion(); }
  bool valid() const override;
  // The family's validity rule for any parameters.
  static bool validSetup(const WaterSetup& setup);

  Setup setup;

 protected:
  WaterSetup& params() override { return setup; }
  const WaterSetup& params() const override { return setup; }
};

class MultyShaderVertexDebug : public MultyShader {
 public:
  struct Setup {
    virtual ~Setup() = default;
    virtual bool first() const { return false; }
    virtual bool second() const { return false; }
    virtual ShaderVersion pixelShaderVersion() const { return {1, 1}; }
    int BONES = 0, VERTEXDEBUG = 0;
  };
  static constexpr int kVertexCells = 40;
  static constexpr int kPixelCells = 1;

  explicit MultyShaderVertexDebug(ShaderManager& manager);
  void writeDefines() override;
  std::string vertexName() const override;
  std::string pixelName() const override;
  int vertexCell() const override;
  int pixelCell() const override { return 0; }
  bool nextVertexVariant(bool first) override;
  bool nextPixelVariant(bool first) override;
  ShaderVersion pixelShaderVersion() const override { return setup.pixelShaderVersion(); }
  bool valid() const override { return true; }

  Setup setup;
};
