// A variant family's table of cells: one program pointer per cell, laid out
// when its first program is put in. Its zeroed memory comes from calloc,
// which takes a table this large from fresh pages of the system, so only
// the pages of the cells in use ever become resident: Dynamic20's vertex
// table is 6.2 MB, of which a scene's variants touch a few pages.
#pragma once

#include <cstddef>
#include <cstdlib>

class ShaderProgram;

class VariantCellTable {
 public:
  VariantCellTable() = default;
  ~VariantCellTable() { std::free(m_cells); }
  VariantCellTable(const VariantCellTable&) = delete;
  VariantCellTable& operator=(const VariantCellTable&) = delete;

  bool empty() const { return m_cells == nullptr; }
  // `count` empty cells; false when there is no memory for them.
  bool layOut(size_t count) {
    m_cells = static_cast<ShaderProgram**>(std::calloc(count, sizeof(ShaderProgram*)));
    m_count = m_cells ? count : 0;
    return m_cells != nullptr;
  }
  // The program of a cell, or null for an empty cell or one outside.
  ShaderProgram* at(int cell) const {
    return cell >= 0 && size_t(cell) < m_count ? m_cells[cell] : nullptr;
  }
  // A cell of the laid-out table.
  ShaderProgram*& operator[](size_t cell) { return m_cells[cell]; }

 private:
  ShaderProgram** m_cells = nullptr;
  size_t m_count = 0;
};
