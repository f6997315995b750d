/*
 * Loads the fixed programs, has variant programs created on demand and tracks which vertex and
 * which pixel program is current. A load sets the limits, writes the defines from them, ties each
 * program to its slot and opens the package before any program is read. Later, passes choose a
 * fixed slot or a family's setup, and both routes end in makeVertexCurrent and makePixelCurrent.
 * The current pointers own nothing: they point into the program arrays or at a family's variants,
 * so they must be dropped before a variant is deleted.
 */
#include "render/shader_manager.h"

#include "core/log.h"
#include "render/material_state_block.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_package.h"
#include "render/video_system.h"

namespace {
// Without a video system the answer is false, so a load then goes on to read the package.
bool fixedFunctionDevice() { return g_video && g_video->device.isFixedFunction(); }
}  // namespace

// Members are built in the order the class declares them. The families receive *this before
// m_constantNames and m_sources exist, so their constructors must not use either through the
// manager.
ShaderManager::ShaderManager()
    : m_package(std::make_unique<ShaderPackage>()),
      m_materialState(std::make_unique<MaterialStateBlock>()),
      m_water20(*this),
      m_waterNorm20(*this),
      m_dynamic20(*this),
      m_vertexDebug(*this),
      m_constantNames(std::make_unique<ShaderConstantNameTable>()) {
  m_materialState->reset();
}

ShaderManager::~ShaderManager() {
  // Does nothing unless a load finished, which is why the steps below repeat the clean-up for all
  // slots.
  unload();
  // Whatever a failed or missing load left behind goes before the members,
  // which the programs reach through their host while they release.
  for (MultyShader* family : families()) family->destroyVariants();
  for (ShaderProgram& program : m_vertexPrograms) program.release();
  for (ShaderProgram& program : m_pixelPrograms) program.release();
  m_currentVertex = m_currentPixel = nullptr;
}

std::array<MultyShader*, 4> ShaderManager::families() {
  return {&m_dynamic20, &m_water20, &m_waterNorm20, &m_vertexDebug};
}

void ShaderManager::writeDefines() {
  writeEngineShaderDefines(m_defines, m_vendor, m_cardClass, m_sharedValues.maxBones,
                           m_sharedValues.maxParticles);
}

void ShaderManager::useLoadedLimits() {
  m_sharedValues.maxBones = kLoadedMaxBones;
  m_sharedValues.maxParticles = kLoadedMaxParticles;
}

bool ShaderManager::load() {
  // m_loaded stays false on this path, so selectVariant creates no variants, and unload and
  // releaseDeviceShaders return at once.
  if (fixedFunctionDevice()) return true;
  // Must precede writeDefines, which takes both limits from m_sharedValues; otherwise the defines
  // would carry the constructor's 60 and 40 instead of 78 and 61.
  useLoadedLimits();
  writeDefines();
  // All slots are initialised, although loadPrograms reads only vertex 0..22 and pixel 0..29,
  // since the setters hand out any slot in range.
  for (int slot = 0; slot < kVertexProgramSlots; ++slot) {
    m_vertexPrograms[slot].initVertex(*this, slot);
  }
  for (int slot = 0; slot < kPixelProgramSlots; ++slot) {
    m_pixelPrograms[slot].initPixel(*this, slot);
  }
  if (!m_package->load()) {
    return logSystemError("Fail to load shaders data package at [%s]",
                          m_package->fullPath().c_str());
  }
  bool ok = loadPrograms();
  // Called before the result is tested, so a failed program does not keep the package from being
  // saved.
  m_package->saveIfChanged();
  if (!ok) return false;
  m_sources.clearInUse();
  m_loaded = true;
  return true;
}

bool ShaderManager::loadPrograms() {
  bool ok = true;
  m_loadPhase = ShaderLoadPhase::Vertex;
  // The first failure ends this loop and, through the shared ok, keeps the pixel loop from
  // starting; the phase still returns to None.
  for (int slot = 0; ok && slot < kLoadedVertexSlots; ++slot) {
    ok = m_vertexPrograms[slot].load(false);
  }
  m_loadPhase = ShaderLoadPhase::Pixel;
  for (int slot = 0; ok && slot < kLoadedPixelSlots; ++slot) {
    ok = m_pixelPrograms[slot].load(false);
  }
  // Variant programs are created when a pass first selects their cells, so
  // the package needs only the variants that are drawn.
  m_loadPhase = ShaderLoadPhase::None;
  return ok;
}

ShaderProgram& ShaderManager::vertexProgram(int slot) { return m_vertexPrograms[slot]; }
ShaderProgram& ShaderManager::pixelProgram(int slot) { return m_pixelPrograms[slot]; }

void ShaderManager::makePixelCurrent(ShaderProgram* program) {
  // Has to run before m_currentPixel is overwritten, since the reset applies only when going from
  // no pixel program to one.
  if (!m_currentPixel && program && m_stateCache) m_stateCache->resetSamplerStages();
  if (program == m_currentPixel) return;
  m_currentPixel = program;
  // Marked only on a real change; choosing the current program again returns earlier and leaves
  // its state alone.
  if (program) program->markUnbound();
}

void ShaderManager::makeVertexCurrent(ShaderProgram* program) {
  if (program == m_currentVertex) return;
  m_currentVertex = program;
  if (program) program->markUnbound();
}

ShaderProgram* ShaderManager::setPixelShader(int slot) {
  // A bad slot leaves the current program as it was.
  if (slot < 0 || slot >= kPixelProgramSlots) {
    logError("Pixel shader slot %i out of range", slot);
    return nullptr;
  }
  makePixelCurrent(&m_pixelPrograms[slot]);
  return m_currentPixel;
}

ShaderProgram* ShaderManager::setVertexShader(int slot) {
  if (slot < 0 || slot >= kVertexProgramSlots) {
    logError("Vertex shader slot %i out of range", slot);
    return nullptr;
  }
  makeVertexCurrent(&m_vertexPrograms[slot]);
  return m_currentVertex;
}

void ShaderManager::selectVariant(MultyShader& family) {
  int vertexCell = family.vertexCell();
  int pixelCell = family.pixelCell();
  // A valid variant whose cell is still empty is created at its first
  // selection; a cell whose creation failed once stays empty.
  if (m_loaded && family.valid()) {
    bool tryVertex = vertexCell >= 0 && !family.vertexProgram(vertexCell) &&
                     !family.creationFailed(true, vertexCell);
    bool tryPixel = pixelCell >= 0 && !family.pixelProgram(pixelCell) &&
                    !family.creationFailed(false, pixelCell);
    if (tryVertex || tryPixel) {
      // Only the missing side is requested: if the vertex cell is filled and the pixel cell empty,
      // the vertex argument is kNoVariantCell.
      family.createVariant(tryVertex ? vertexCell : kNoVariantCell,
                           tryPixel ? pixelCell : kNoVariantCell, false);
    }
  }
  // Looked up again rather than reused, because createVariant may just have filled the cell. This
  // also runs for an invalid setup, which gets whatever its cells hold.
  makeVertexCurrent(family.vertexProgram(vertexCell));
  makePixelCurrent(family.pixelProgram(pixelCell));
}

bool ShaderManager::resetCurrentShaders() {
  // With no current pixel program, the next pixel selection resets the sampler stages again.
  m_currentPixel = nullptr;
  m_currentVertex = nullptr;
  m_materialState->reset();
  updateSharedValues();
  return true;
}

void ShaderManager::updateSharedValues() { m_sharedValues.update(m_stateCache, m_cameraSource); }

void ShaderManager::releaseDeviceShaders() {
  if (!m_loaded) return;
  for (int slot = 0; slot < kLoadedPixelSlots; ++slot) m_pixelPrograms[slot].releaseDeviceShader();
  for (int slot = 0; slot < kLoadedVertexSlots; ++slot) {
    m_vertexPrograms[slot].releaseDeviceShader();
  }
  for (MultyShader* family : families()) family->releaseDeviceShaders();
}

void ShaderManager::unload() {
  if (!m_loaded) return;
  // The current programs may be variants about to be deleted.
  m_currentVertex = m_currentPixel = nullptr;
  for (int slot = 0; slot < kLoadedVertexSlots; ++slot) m_vertexPrograms[slot].release();
  for (int slot = 0; slot < kLoadedPixelSlots; ++slot) m_pixelPrograms[slot].release();
  for (MultyShader* family : families()) family->destroyVariants();
  m_defines.clear();
  m_package->release();
}

// Compares addresses without touching the program, and clears only the side that matches.
void ShaderManager::forgetProgram(const ShaderProgram* program) {
  if (m_currentVertex == program) m_currentVertex = nullptr;
  if (m_currentPixel == program) m_currentPixel = nullptr;
}

ShaderBodySource& ShaderManager::bodySource() { return *m_package; }

int ShaderManager::constantIndex(const std::string& lowerName) const {
  int index = m_constantNames->find(lowerName.c_str());
  return index == kUnknownShaderConstant ? kNoShaderConstant : index;
}

platform::IDirect3DDevice9* ShaderManager::device() {
  return g_video ? g_video->device.d3dDevice : nullptr;
}
