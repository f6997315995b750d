// A variant family as one row of data: the parameters it defines, and for
// its vertex and its pixel programs the entry-name prefix and suffixes, the
// digits of the cell index, the odometer that enumerates the variants and
// the parameters cleared before it starts; then the family's validity rule.
// `MultyShaderTable` is the family class every row drives.
#pragma once

#include <string>
#include <vector>

#include "render/multy_shader.h"
#include "render/shader_define_list.h"

namespace shader_family {

// A parameter's define (its name and value, in the family's define order).
template <class Params>
struct Define {
  const char* name;
  int Params::*field;
};

// A parameter's part of an entry name: the suffix of its value.
template <class Params>
struct Suffix {
  int Params::*field;
  const char* const* suffixes;
  int count;  // values past it add nothing
};

template <class Params, int N>
Suffix<Params> suffix(int Params::*field, const char* const (&suffixes)[N]) {
  return {field, suffixes, N};
}

// A parameter as a digit of a cell index or a wheel of the odometer: the
// values told apart. A clamped digit counts the values past its last as
// the last (the programs do not tell them apart); any other digit out of
// range makes the cell -1.
template <class Params>
struct Digit {
  int Params::*field;
  int values;
  bool clamped = false;
};

// The vertex or the pixel side of a family.
template <class Params>
struct Stage {
  const char* prefix;
  std::vector<Suffix<Params>> name;
  std::vector<Digit<Params>> cell;     // most significant first
  std::vector<Digit<Params>> advance;  // fastest wheel first
  std::vector<int Params::*> reset;    // cleared before the first variant
};

template <class Params>
struct FamilyRow {
  int sourceId;
  int vertexSourceSlot;
  int pixelSourceSlot;
  int vertexCells;
  int pixelCells;
  std::vector<Define<Params>> defines;
  Stage<Params> vertex;
  Stage<Params> pixel;
  bool (*valid)(const Params& params);
};

template <class Params>
std::string entryName(const Stage<Params>& stage, const Params& p) {
  std::string name = stage.prefix;
  for (const Suffix<Params>& s : stage.name) {
    const int value = p.*s.field;
    if (value >= 0 && value < s.count) name += s.suffixes[value];
  }
  // Entry names stop at 255 characters.
  if (name.size() > 255) name.resize(255);
  return name;
}

// The mixed-radix index of the digits, or -1 when a digit is out of range.
template <class Params>
int cellOf(const Stage<Params>& stage, const Params& p) {
  int index = 0;
  for (const Digit<Params>& d : stage.cell) {
    int value = p.*d.field;
    if (d.clamped && value >= d.values) value = d.values - 1;
    if (value < 0 || value >= d.values) return -1;
    index = index * d.values + value;
  }
  return index;
}

// Advances the odometer (first wheel fastest); false when the slowest
// wheel wrapped, leaving every wheel at 0.
template <class Params>
bool advanceOdometer(const Stage<Params>& stage, Params& p) {
  for (const Digit<Params>& wheel : stage.advance) {
    int& value = p.*wheel.field;
    // A parameter left out of range by a pass restarts its wheel.
    if (value < 0 || ++value >= wheel.values) {
      value = 0;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace shader_family

// A family driven by its row. `Params` is the row's parameter record;
// `Setup`, the parameters the passes set, derives from it.
template <class Params, class Setup = Params>
class MultyShaderTable : public MultyShader {
 public:
  MultyShaderTable(ShaderManager& manager, const shader_family::FamilyRow<Params>& row)
      : MultyShader(manager, row.sourceId, row.vertexSourceSlot, row.pixelSourceSlot,
                    row.vertexCells, row.pixelCells),
        m_row(row) {}

  void writeDefines() override {
    ShaderDefineList& d = managerDefines();
    for (const shader_family::Define<Params>& define : m_row.defines) {
      d.add(define.name, "%i", params().*define.field);
    }
  }
  std::string vertexName() const override { return entryName(m_row.vertex, params()); }
  std::string pixelName() const override { return entryName(m_row.pixel, params()); }
  int vertexCell() const override { return cellOf(m_row.vertex, params()); }
  int pixelCell() const override { return cellOf(m_row.pixel, params()); }
  bool nextVertexVariant(bool first) override { return nextVariant(m_row.vertex, first); }
  bool nextPixelVariant(bool first) override { return nextVariant(m_row.pixel, first); }
  ShaderVersion pixelShaderVersion() const override { return setup.pixelShaderVersion(); }
  bool valid() const override { return m_row.valid(params()); }

  Setup setup;

 private:
  const Params& params() const { return setup; }

  bool nextVariant(const shader_family::Stage<Params>& stage, bool first) {
    Params& p = setup;
    if (first) {
      for (int Params::*field : stage.reset) p.*field = 0;
      if (valid()) return true;
    }
    while (advanceOdometer(stage, p)) {
      if (valid()) return true;
    }
    return false;
  }

  const shader_family::FamilyRow<Params>& m_row;
};
