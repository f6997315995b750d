// One cell of a script-variable tree: a named, typed value with child cells,
// its conversions, navigation by index and dotted path, and its stream form
// (whole trees and changed-only records). The trees themselves live in
// script_variables.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"

class DataStream;

enum ScriptVariableType : uint32_t {
  SV_EMPTY = 0,
  SV_BOOLEAN = 1,
  SV_STRING = 2,
  SV_WSTRING = 3,
  SV_NUMBER = 4,
  SV_INVALID = 5,
  SV_ARRAY = 6,
  SV_2D_ARRAY = 7,
};
constexpr uint32_t kScriptVariableTypeCount = 8;

// "empty", "boolean", ... for the eight types; "unknown" for any other code.
const char* variableTypeName(uint32_t type);

// A ranged number: a value drawn between low and high.
struct VariableRange {
  float low = 0.0f;
  float high = 0.0f;
  float value = 0.0f;
};

// Cell flag bits.
constexpr uint32_t SV_FLAG_CHANGED = 2;

// Limits of the stream form. Texts carry a u16 length; a tree deeper than
// this many levels is refused on reading (cells from files and saved games
// are untrusted). The changed-only path is kept within 1023 characters.
constexpr size_t kVariableTextMax = 65535;
constexpr int kVariableMaxDepth = 64;
constexpr size_t kVariablePathMax = 1023;

struct VariableAnchor;

class ScriptVariable {
 public:
  ScriptVariable() = default;
  // initNamed(name, id).
  explicit ScriptVariable(const char* name, int32_t id = 0) { initNamed(name, id); }
  ~ScriptVariable();
  ScriptVariable(const ScriptVariable&) = delete;
  ScriptVariable& operator=(const ScriptVariable&) = delete;
  // Moving keeps script references pointing at the moved cell.
  ScriptVariable(ScriptVariable&& other) noexcept;
  ScriptVariable& operator=(ScriptVariable&& other) noexcept;

  // An empty cell: no metatable, no value, flags 0, no children. A null name
  // gives the decimal text of a non-zero id.
  void initNamed(const char* name, int32_t id);
  // Releases the name (unless kept), the metatable, a text value and every
  // child. Type, id and flags stay.
  void clear(bool keepName);
  // Releases a text value; the type stays.
  void freeValue();

  void setBool(bool value);
  void setNumber(float value);
  void setString(const char* text);
  void setString(const std::string& text) { setString(text.c_str()); }
  void setWString(const char16_t* text);
  void setWStringFrom(const std::u16string& text);

  const std::string& name() const { return m_name; }
  void setName(const std::string& name) { m_name = name; }
  int32_t id() const { return m_id; }
  void setId(int32_t id) { m_id = id; }
  const std::string& metatable() const { return m_metatable; }
  void setMetatable(const std::string& text) { m_metatable = text; }
  uint32_t type() const { return m_type; }
  void setType(uint32_t type) { m_type = type; }
  uint32_t flags() const { return m_flags; }
  bool isChanged() const { return (m_flags & SV_FLAG_CHANGED) != 0; }
  void setChanged(bool on);

  // The raw value members (the one of the current type is meaningful).
  bool boolValue() const { return m_bool; }
  float numberValue() const { return m_number; }
  const std::string& stringValue() const { return m_text; }
  const std::u16string& wstringValue() const { return m_wtext; }

  bool isEmpty() const { return m_type == SV_EMPTY; }
  bool hasIndex(int32_t i) const { return i >= 1 && i <= childCount(); }
  int32_t textLength() const;
  bool equals(const ScriptVariable& other) const;
  // Name (after its last '.'), type and value of the source.
  void copyFrom(const ScriptVariable& source);
  // Makes this cell a whole copy of the source: name, id, metatable, value,
  // flags and every cell below. This cell's own anchor stays; the cells below
  // are new ones, so script references to the old ones find nothing. The
  // storage of the old cells is reused where it fits. The source must not lie
  // within this cell's tree.
  void copyTreeFrom(const ScriptVariable& source);

  std::string toString() const;
  std::u16string toWString() const;
  bool toBool() const;
  VariableRange toRange() const;

  int32_t childCount() const { return int32_t(m_children.size()); }
  ScriptVariable& child(int32_t i) { return m_children[size_t(i)]; }
  const ScriptVariable& child(int32_t i) const { return m_children[size_t(i)]; }
  std::vector<ScriptVariable>& children() { return m_children; }
  const std::vector<ScriptVariable>& children() const { return m_children; }
  // Appends an empty child (capacity doubling from the current one or 1).
  ScriptVariable& appendChild(const char* name, int32_t id);
  // Appends a whole cell (moved, with its subtree) by the same growth rule.
  ScriptVariable& adoptChild(ScriptVariable&& cell);
  // Resizes the children to exactly n: new cells are empty, cells beyond n
  // are released.
  void resizeChildren(int32_t n);
  // The first child of that exact name, or null.
  ScriptVariable* findChild(const std::string& name);
  // "array": width 1; "2d-array": columns; else 0.
  int32_t width() const;
  int32_t height() const;

  int32_t descendantCount() const;
  int32_t changedCount() const;

  // Navigation (indices 1-based). A null cell or path is reported; misses
  // of childAt and findByPath are reported as framed errors, test is silent.
  static ScriptVariable* childAt(ScriptVariable* cell, int32_t i);
  static bool test(const ScriptVariable* cell, const char* path);
  static ScriptVariable* findByPath(ScriptVariable* cell, const char* path);
  // Makes every missing cell of the path (as "array" cells).
  static bool createPath(ScriptVariable* cell, const char* path);

  // The stream form; each returns the bytes moved or a negative error.
  int32_t write(DataStream& stream, bool changedOnly, std::string& path) const;
  int32_t write(DataStream& stream) const {
    std::string path;
    return write(stream, false, path);
  }
  int32_t readValue(DataStream& stream);

  // The anchor through which script objects reach this cell; created on
  // first use. It follows the cell when the cell moves and is cut when the
  // cell is destroyed, so a script reference to a released cell finds nothing.
  std::shared_ptr<VariableAnchor> anchor();

 private:
  friend int32_t readVariableTreeAt(ScriptVariable& cell, DataStream& stream, int depth);
  void takeFrom(ScriptVariable& other);
  void growForOneMore();
  void releaseAnchor();

  std::string m_name;
  int32_t m_id = 0;
  std::string m_metatable;
  bool m_bool = false;
  float m_number = 0.0f;
  std::string m_text;
  std::u16string m_wtext;
  uint32_t m_flags = 0;
  uint32_t m_type = SV_EMPTY;
  std::vector<ScriptVariable> m_children;
  std::shared_ptr<VariableAnchor> m_anchor;
};

// The link from a script object to its cell; `cell` is null once the cell
// has been released.
struct VariableAnchor {
  ScriptVariable* cell = nullptr;
};

// Reads one tree (a cell record and its children) into `cell`.
int32_t readVariableTree(ScriptVariable& cell, DataStream& stream);

// The framed error report of the variable cells: four error lines with the
// cell's location, then an immediate flush. Returns false.
bool reportVariableError(const ScriptVariable* cell, const char* format, ...) LOG_PRINTF(2, 3);

// Finds the dotted location of a cell for the framed report (the trees
// register one); false when the cell is in no known tree.
using VariableLocator = bool (*)(const ScriptVariable* cell, std::string& out);
void setVariableLocator(VariableLocator locator);
