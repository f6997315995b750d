// The shader manager of the render core: every fixed vertex and pixel
// program read from the shader package, the four variant families, the
// define list, the material state block and the shared shader values, and
// the current programs that the draw commit binds.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "render/shader_define_list.h"
#include "render/shader_families.h"
#include "render/shader_program.h"
#include "render/shader_shared_values.h"
#include "render/shader_sources.h"

class MaterialStateBlock;
class RenderStateCache;
class ShaderPackage;
class ShaderConstantNameTable;

enum ShaderVendor { VENDOR_ATI = 0, VENDOR_NVIDIA = 1 };
enum ShaderCardClass { CARD_STUFF = 0, CARD_LOW = 1, CARD_DEFAULT = 2, CARD_EXPENSIVE = 3 };

// The fixed programs that the load reads: vertex 0..22, pixel 0..29.
constexpr int kLoadedVertexSlots = 23;
constexpr int kLoadedPixelSlots = 30;

// MAX_BONES and MAX_PARTICLES from the load on (the constructor's are 60
// and 40).
constexpr int kLoadedMaxBones = 78;
constexpr int kLoadedMaxParticles = 61;

// Which kind of programs the manager is loading (families create their
// variants of that kind).
enum class ShaderLoadPhase { None, Vertex, Pixel };

class ShaderManager : public ShaderProgramHost {
 public:
  ShaderManager();
  ~ShaderManager() override;
  ShaderManager(const ShaderManager&) = delete;
  ShaderManager& operator=(const ShaderManager&) = delete;

  // Reads every fixed program from the package; true on a fixed-function
  // device without loading anything.
  bool load();
  // Clears the define list and writes the engine's defines into it.
  void writeDefines();
  // Sets MAX_BONES and MAX_PARTICLES to the values of a load, as the load
  // does before it writes its defines.
  void useLoadedLimits();
  // Make a fixed program current; the result is the program of the slot,
  // or null for a slot out of range.
  ShaderProgram* setPixelShader(int slot);
  ShaderProgram* setVertexShader(int slot);
  // Makes the programs of the family's current cells current; an empty
  // cell is first filled by creating its variant.
  void selectVariant(MultyShader& family);
  // Clears both current programs, resets the material state block and
  // updates the shared values; true.
  bool resetCurrentShaders();
  void releaseDeviceShaders();
  void unload();
  // Device objects come back lazily at the next draw commit; true.
  bool reloadAfterDevice() { return true; }

  ShaderProgram* currentVertexProgram() const { return m_currentVertex; }
  ShaderProgram* currentPixelProgram() const { return m_currentPixel; }
  // The fixed programs (vertex slots 0..31, pixel slots 0..38).
  ShaderProgram& vertexProgram(int slot);
  ShaderProgram& pixelProgram(int slot);

  // The render state cache whose sampler stages and shaders the manager
  // and its programs touch; without one attached, none is touched.
  void attachStateCache(RenderStateCache* cache) { m_stateCache = cache; }

  // What the programs reach through their host.
  const ShaderSourceRegistry& sourceRegistry() const override { return m_sources; }
  ShaderBodySource& bodySource() override;
  int constantIndex(const std::string& lowerName) const override;
  ShaderSharedValues* sharedValues() override { return &m_sharedValues; }
  MaterialStateBlock* materialBlock() override { return m_materialState.get(); }
  // The video system's device, or null.
  platform::IDirect3DDevice9* device() override;
  RenderStateCache* stateCache() override { return m_stateCache; }
  // Where the shared values take the scene camera's matrices from; without
  // one they keep their previous values.
  void setCameraSource(ShaderCameraSource* source) { m_cameraSource = source; }
  ShaderCameraSource* cameraSource() const { return m_cameraSource; }
  // Forgets `program` as a current program (it is about to be deleted).
  void forgetProgram(const ShaderProgram* program);

  bool loaded() const { return m_loaded; }
  int vendorIndex() const { return m_vendor; }
  int cardClassIndex() const { return m_cardClass; }
  ShaderLoadPhase loadPhase() const { return m_loadPhase; }
  ShaderDefineList& defines() { return m_defines; }
  ShaderPackage& package() { return *m_package; }
  MaterialStateBlock& materialState() { return *m_materialState; }
  const ShaderConstantNameTable& constantNames() const { return *m_constantNames; }
  ShaderSourceRegistry& sources() { return m_sources; }

  MultyShaderWater20& water20() { return m_water20; }
  MultyShaderWaterNorm20& waterNorm20() { return m_waterNorm20; }
  MultyShaderDynamic20& dynamic20() { return m_dynamic20; }
  MultyShaderVertexDebug& vertexDebug() { return m_vertexDebug; }

 private:
  // Makes `program` the current pixel program by the selection rule.
  void makePixelCurrent(ShaderProgram* program);
  void makeVertexCurrent(ShaderProgram* program);
  bool loadPrograms();
  void updateSharedValues();
  // In the manager's order: Dynamic20, Water20, WaterNorm20, VertexDebug.
  std::array<MultyShader*, 4> families();

  ShaderDefineList m_defines;
  bool m_loaded = false;
  int m_vendor = VENDOR_NVIDIA;
  int m_cardClass = CARD_DEFAULT;
  std::unique_ptr<ShaderPackage> m_package;
  std::unique_ptr<MaterialStateBlock> m_materialState;
  ShaderSharedValues m_sharedValues;
  ShaderProgram m_pixelPrograms[kPixelProgramSlots];
  ShaderProgram m_vertexPrograms[kVertexProgramSlots];
  MultyShaderWater20 m_water20;
  MultyShaderWaterNorm20 m_waterNorm20;
  MultyShaderDynamic20 m_dynamic20;
  MultyShaderVertexDebug m_vertexDebug;
  std::unique_ptr<ShaderConstantNameTable> m_constantNames;
  ShaderSourceRegistry m_sources;
  ShaderProgram* m_currentPixel = nullptr;
  ShaderProgram* m_currentVertex = nullptr;
  RenderStateCache* m_stateCache = nullptr;
  ShaderCameraSource* m_cameraSource = nullptr;
  ShaderLoadPhase m_loadPhase = ShaderLoadPhase::None;
};
