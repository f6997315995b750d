/*
 * Builds, stores and frees the vertex and pixel programs of a shader family, one program per table
 * cell. `createAllVariants` steps the derived class's parameters through the valid combinations
 * and hands each cell to `createVariant`, which loads the programs first and only then stores them
 * through `putInCell`. Beside each table runs a list of its occupied cells, which the release and
 * destroy passes walk instead of the table. Cells whose load failed are remembered in separate
 * sets until a later success or `destroyVariants` removes them.
 */
#include "render/multy_shader.h"

#include <new>

#include "core/log.h"
#include "render/shader_manager.h"
#include "render/shader_program.h"

// Negative counts become 0, so `createVariant` refuses every real cell; a raw -5 would turn into a
// huge size in the `size_t` conversion of `putInCell`.
MultyShader::MultyShader(ShaderManager& manager, int sourceId, int vertexSourceSlot,
                         int pixelSourceSlot, int vertexCells, int pixelCells)
    : m_manager(manager),
      m_sourceId(sourceId),
      m_vertexSourceSlot(vertexSourceSlot),
      m_pixelSourceSlot(pixelSourceSlot),
      m_vertexCellCount(vertexCells > 0 ? vertexCells : 0),
      m_pixelCellCount(pixelCells > 0 ? pixelCells : 0) {}

// The derived part is already gone here, so the clean-up must not call any of the family's virtual
// methods; it works from the used-cell lists alone.
MultyShader::~MultyShader() { destroyVariants(); }

ShaderDefineList& MultyShader::managerDefines() {
  m_manager.writeDefines();
  return m_manager.defines();
}

// A table is laid out when its first program is put in; until then every
// cell is empty.
ShaderProgram* MultyShader::vertexProgram(int cell) const { return m_vertexCells.at(cell); }

ShaderProgram* MultyShader::pixelProgram(int cell) const { return m_pixelCells.at(cell); }

bool MultyShader::creationFailed(bool vertex, int cell) const {
  const std::unordered_set<int>& failed = vertex ? m_failedVertexCells : m_failedPixelCells;
  return failed.count(cell) != 0;
}

// The cells only say where the programs go. Names and defines come from the current parameters, so
// the caller must have set those to match the cells before the call.
bool MultyShader::createVariant(int vertexCell, int pixelCell, bool force) {
  bool wantVertex = vertexCell != kNoVariantCell;
  bool wantPixel = pixelCell != kNoVariantCell;
  // With 8 vertex cells, 0 to 7 pass while 8 and -2 are refused; -1 is `kNoVariantCell` and skips
  // the check.
  if ((wantVertex && (vertexCell < 0 || vertexCell >= vertexCellCount())) ||
      (wantPixel && (pixelCell < 0 || pixelCell >= pixelCellCount()))) {
    return logError("Shader variant cell out of range (vertex %i, pixel %i)", vertexCell,
                    pixelCell);
  }
  std::unique_ptr<ShaderProgram> vertex;
  std::unique_ptr<ShaderProgram> pixel;
  if (wantVertex) {
    vertex.reset(new (std::nothrow) ShaderProgram());
    if (!vertex) return logError("Exception: cant create new vertex shader object");
    vertex->initVertex(m_manager, m_vertexSourceSlot, vertexName().c_str());
  }
  if (wantPixel) {
    pixel.reset(new (std::nothrow) ShaderProgram());
    if (!pixel) return logError("Exception: cant create new pixel shader object");
    pixel->initPixel(m_manager, m_pixelSourceSlot, pixelName().c_str());
  }
  if (vertex) {
    writeDefines();
    if (!vertex->load(force)) {
      m_manager.defines().log();
      // The mark is read through `creationFailed` by whoever wants to skip the cell; this method
      // doesn't consult it, so a direct call tries the load again.
      m_failedVertexCells.insert(vertexCell);
      return false;
    }
  }
  if (pixel) {
    writeDefines();
    // The load takes one profile per kind; the version is only asked for.
    (void)pixelShaderVersion();
    if (!pixel->load(force)) {
      m_manager.defines().log();
      m_failedPixelCells.insert(pixelCell);
      return false;
    }
  }
  // Both loads are finished before a cell is touched, so a pixel program that fails to load leaves
  // the old vertex program in place.
  if (vertex && !putInCell(m_vertexCells, m_vertexCellCount, m_usedVertexCells, vertexCell,
                           std::move(vertex))) {
    return false;
  }
  if (pixel && !putInCell(m_pixelCells, m_pixelCellCount, m_usedPixelCells, pixelCell,
                          std::move(pixel))) {
    return false;
  }
  // For a program left out this erases -1, which is never in the sets because only cells in range
  // are marked.
  m_failedVertexCells.erase(vertexCell);
  m_failedPixelCells.erase(pixelCell);
  return true;
}

bool MultyShader::putInCell(VariantCellTable& cells, int count, std::vector<int>& used, int cell,
                            std::unique_ptr<ShaderProgram> program) {
  if (cells.empty() && !cells.layOut(size_t(count))) {
    return logError("Can't allocate %i shader variant cells", count);
  }
  ShaderProgram*& slot = cells[size_t(cell)];
  // A replaced cell is already in `used`. Listing it again would make `destroyVariants` visit it
  // twice.
  if (slot) {
    // The manager must drop its knowledge of the old program while the pointer is still valid.
    m_manager.forgetProgram(slot);
    delete slot;
  } else {
    used.push_back(cell);
  }
  slot = program.release();
  return true;
}

bool MultyShader::createAllVariants() {
  switch (m_manager.loadPhase()) {
    case ShaderLoadPhase::Vertex:
      // The walk changes the family's current parameters and leaves them where it stopped.
      // Programs created before a failure stay in their cells.
      for (bool more = nextVertexVariant(true); more; more = nextVertexVariant(false)) {
        if (!createVariant(vertexCell(), kNoVariantCell, false)) return false;
      }
      return true;
    case ShaderLoadPhase::Pixel:
      for (bool more = nextPixelVariant(true); more; more = nextPixelVariant(false)) {
        if (!createVariant(kNoVariantCell, pixelCell(), false)) return false;
      }
      return true;
    case ShaderLoadPhase::None:
      break;
  }
  return true;
}

// Programs exist only in cells that were created, so walking the occupied
// cells reaches every valid variant's program without disturbing the
// parameters that a pass may have set.
void MultyShader::releaseDeviceShaders() {
  // No null check is needed: a cell is listed only once it holds a program, and `destroyVariants`
  // clears the list along with the slots.
  for (int cell : m_usedVertexCells) m_vertexCells[size_t(cell)]->releaseDeviceShader();
  for (int cell : m_usedPixelCells) m_pixelCells[size_t(cell)]->releaseDeviceShader();
}

void MultyShader::destroyVariants() {
  releaseDeviceShaders();
  for (VariantCellTable* table : {&m_vertexCells, &m_pixelCells}) {
    std::vector<int>& used = table == &m_vertexCells ? m_usedVertexCells : m_usedPixelCells;
    for (int cell : used) {
      ShaderProgram*& program = (*table)[size_t(cell)];
      m_manager.forgetProgram(program);
      delete program;
      // The tables keep their layout, so an emptied slot must read as free for `putInCell` to list
      // it again.
      program = nullptr;
    }
    used.clear();
  }
  m_failedVertexCells.clear();
  m_failedPixelCells.clear();
}
