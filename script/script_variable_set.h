// A small dictionary of named script-variable cells kept sorted by name: the
// interface modules keep their variables in one, the game core its save list.
// Cells are created on first access, removed by name prefix, and written and
// read inside saved games.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "script/script_variable.h"

class DataStream;

class ScriptVariableSet {
 public:
  ScriptVariableSet() = default;
  ~ScriptVariableSet() { clear(); }
  ScriptVariableSet(const ScriptVariableSet&) = delete;
  ScriptVariableSet& operator=(const ScriptVariableSet&) = delete;

  // The cell of that name, created empty at its sorted place when missing.
  // Null only when the set cannot grow (logged). Cells never move, so the
  // pointer stays valid until the cell is removed.
  ScriptVariable* get(std::string_view name);
  ScriptVariable* get(const char* name) {
    return get(name ? std::string_view(name) : std::string_view());
  }
  // The cell of that name, or null; nothing is created.
  ScriptVariable* find(std::string_view name) const;
  ScriptVariable* find(const char* name) const {
    return find(name ? std::string_view(name) : std::string_view());
  }
  // Deletes every named cell whose name begins with the prefix; a null or
  // empty prefix deletes every named cell. Cells without a name stay.
  void removeByPrefix(const char* prefix);
  // Deletes every cell and frees the array.
  void clear();

  int32_t count() const { return int32_t(m_variables.size()); }
  bool isEmpty() const { return m_variables.empty(); }
  // The cell at a position of the name order (0 <= i < count()).
  ScriptVariable& at(int32_t i) { return *m_variables[size_t(i)]; }
  const ScriptVariable& at(int32_t i) const { return *m_variables[size_t(i)]; }

  // u32 count, then every cell tree in name order; bytes written or a
  // negative stream failure (the first failed write ends it).
  int32_t write(DataStream& stream) const;
  // Replaces the contents with the saved cells; bytes read or a negative
  // failure, after which the set is empty. Saved cells out of name order are
  // sorted again, and of cells sharing a name only the first is kept.
  int32_t read(DataStream& stream);

 private:
  // The first position whose name is not below `name`.
  size_t lowerBound(std::string_view name) const;
  void restoreOrder();

  std::vector<std::unique_ptr<ScriptVariable>> m_variables;
};
