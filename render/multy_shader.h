// A shader variant family: a space of vertex and pixel programs chosen by a
// few small integer parameters, with the entry names, the flat cell tables
// that make selection a constant-time lookup, the enumeration of the valid
// combinations and the creation of a variant's programs.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/variant_cell_table.h"

class ShaderDefineList;
class ShaderManager;
class ShaderProgram;

// A pixel shader version as major and minor numbers.
struct ShaderVersion {
  int major;
  int minor;
};

// Passed as a cell to `createVariant` to leave that program out.
constexpr int kNoVariantCell = -1;

class MultyShader {
 public:
  MultyShader(ShaderManager& manager, int sourceId, int vertexSourceSlot, int pixelSourceSlot,
              int vertexCells, int pixelCells);
  virtual ~MultyShader();
  MultyShader(const MultyShader&) = delete;
  MultyShader& operator=(const MultyShader&) = delete;

  // The manager's defines followed by one per parameter.
  virtual void writeDefines() = 0;
  // Entry names of the current parameters (at most 255 characters).
  virtual std::string vertexName() const = 0;
  virtual std::string pixelName() const = 0;
  virtual int vertexCell() const = 0;
  virtual int pixelCell() const = 0;
  // With `first` the parameters are reset and the first valid variant is
  // reached; otherwise they advance to the next valid one. False when the
  // space is exhausted.
  virtual bool nextVertexVariant(bool first) = 0;
  virtual bool nextPixelVariant(bool first) = 0;
  // The version the family's pixel programs need.
  virtual ShaderVersion pixelShaderVersion() const = 0;
  virtual ShaderVersion requiredPixelVersion() const { return {2, 0}; }
  // Validity of the current parameters.
  virtual bool valid() const = 0;

  // Creates the programs of the current variant into the given cells
  // (`kNoVariantCell` leaves one out); on failure the cells keep their
  // previous programs.
  bool createVariant(int vertexCell, int pixelCell, bool force);
  // Creates the vertex program of every valid vertex variant while the
  // manager loads vertex programs, or the pixel program of every valid
  // pixel variant while it loads pixel programs; false at the first failure.
  bool createAllVariants();
  // Releases the device objects of every valid variant's programs.
  void releaseDeviceShaders();
  // Releases the device objects, then deletes every created program.
  void destroyVariants();

  // Whether creating the program of a cell failed before; such a cell is
  // not tried again at every draw (the failure was logged once).
  bool creationFailed(bool vertex, int cell) const;

  ShaderProgram* vertexProgram(int cell) const;
  ShaderProgram* pixelProgram(int cell) const;
  int vertexCellCount() const { return m_vertexCellCount; }
  int pixelCellCount() const { return m_pixelCellCount; }
  int sourceId() const { return m_sourceId; }
  int vertexSourceSlot() const { return m_vertexSourceSlot; }
  int pixelSourceSlot() const { return m_pixelSourceSlot; }

 protected:
  // The manager's own defines, written, for the family to add its own.
  ShaderDefineList& managerDefines();

  ShaderManager& m_manager;

 private:
  // Puts `program` into the cell, deleting the one that was there.
  // The table is laid out (`count` empty cells) when it gets its first one;
  // false (logged, the program deleted) when there is no memory for it.
  bool putInCell(VariantCellTable& cells, int count, std::vector<int>& used, int cell,
                 std::unique_ptr<ShaderProgram> program);

  int m_sourceId;
  int m_vertexSourceSlot;
  int m_pixelSourceSlot;
  // The cell tables own the programs in them; the used-cell lists name
  // those cells, so that the release passes and the destruction need not
  // walk the large tables (plain pointers keep building and tearing down
  // a table of most empty cells cheap; see VariantCellTable). A table stays empty until its
  // first program, so a family nobody draws with costs no table at all.
  int m_vertexCellCount;
  int m_pixelCellCount;
  VariantCellTable m_vertexCells;
  VariantCellTable m_pixelCells;
  std::vector<int> m_usedVertexCells;
  std::vector<int> m_usedPixelCells;
  std::unordered_set<int> m_failedVertexCells;
  std::unordered_set<int> m_failedPixelCells;
};
