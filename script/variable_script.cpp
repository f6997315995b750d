// The script class "Variable": scripts hold handles on cells of the variable
// trees (globals "globals", "locales" and the scratch cells "locales_temp%i")
// and navigate, read, assign, convert, dump and store them. Overloads are told
// apart by the Lua types of the arguments (a number is an index, a string a
// path); indices are 1-based.
#include <cmath>
#include <limits>

#include "core/text_convert.h"
// GCC 12 with the sanitizers warns inside luabind's argument conversion
// about an optional it fills before use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "core/text_format.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "script/script_variables.h"
#include "script/variable_binding.h"
#include "script/variable_handle.h"
#include "script/variable_tools.h"

ScriptVariable* variableOf(const luabind::object& o) {
  if (luabind::type(o) != LUA_TUSERDATA) return nullptr;
  // Userdata of another class makes the nothrow cast give an empty optional, which becomes a null
  // handle here instead of an exception.
  VariableHandle* handle = luabind::object_cast_nothrow<VariableHandle*>(o).get_value_or(nullptr);
  return handle ? handle->cell() : nullptr;
}

namespace {

using luabind::object;

// ---- handles -------------------------------------------------------------

// The cell of a handle; a released cell is reported once per use.
ScriptVariable* cellOf(const VariableHandle& handle) {
  ScriptVariable* cell = handle.cell();
  if (!cell) reportScriptError("Script variable is no longer valid: fetch it again");
  return cell;
}

// A new handle is made on each call, so fetching one cell twice gives the script two separate
// objects on the same cell. A null cell becomes an empty luabind object.
object handleObject(lua_State* state, ScriptVariable* cell) {
  if (!cell) return object();
  return object(state, VariableHandle(cell));
}

bool isString(const object& o) { return luabind::type(o) == LUA_TSTRING; }
bool isNumber(const object& o) { return luabind::type(o) == LUA_TNUMBER; }

// A Lua number as an int, clamped to the int range (NaN gives 0).
int32_t toInt(double value) {
  // NaN is the one value that differs from itself. Both range tests below would be false for it,
  // and it would reach the cast.
  if (!(value == value)) return 0;
  // The limits are compared as doubles before the cast, because converting a double outside the
  // int range is undefined. So 3e9 gives 2147483647, and 2.9 passes both tests and is cut to 2.
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// Callers check isNumber before this and isString before textOf, since object_cast fails on a
// value it cannot convert. A fractional index is cut towards zero, so 1.9 means 1.
int32_t indexOf(const object& o) { return toInt(luabind::object_cast<double>(o)); }
std::string textOf(const object& o) { return luabind::object_cast<std::string>(o); }

// ---- values --------------------------------------------------------------

object valueOf(lua_State* state, const ScriptVariable& cell) {
  switch (cell.type()) {
    case SV_BOOLEAN: return object(state, cell.boolValue());
    case SV_STRING: return object(state, cell.stringValue());
    case SV_WSTRING: return object(state, toNarrow(cell.wstringValue()));
    case SV_NUMBER: return object(state, cell.numberValue());
    default: return object();
  }
}

// A value of another type is reported but still stored: the report is a warning, not a refusal.
// The expected type name is taken before the setters run, so the message names the type the cell
// had on entry.
void assignFromLua(ScriptVariable& cell, const object& value) {
  cell.setChanged(true);
  const char* expected = variableTypeName(cell.type());
  switch (luabind::type(value)) {
    case LUA_TBOOLEAN:
      if (cell.type() != SV_EMPTY && cell.type() != SV_BOOLEAN) {
        reportVariableError(&cell, "New cell [%s] value has another type: Expected [%s], but found [boolean]",
                            cell.name().c_str(), expected);
      }
      cell.setBool(luabind::object_cast<bool>(value));
      break;
    case LUA_TNUMBER:
      if (cell.type() != SV_EMPTY && cell.type() != SV_NUMBER) {
        logScriptError("New cell [%s] value has another type: Expected [%s], but found [number]",
                       cell.name().c_str(), expected);
      }
      cell.setNumber(luabind::object_cast<float>(value));
      break;
    case LUA_TSTRING:
      if (cell.type() != SV_EMPTY && cell.type() != SV_STRING) {
        reportVariableError(&cell, "New cell [%s] value has another type: Expected [%s], but found [string]",
                            cell.name().c_str(), expected);
      }
      cell.setString(textOf(value));
      break;
    default: {
      // Nil, tables and other Lua values reset the cell but keep its type. The type is saved
      // before the value is freed and put back last; a boolean becomes false, a number 0, and a
      // string cell is left with no new text.
      uint32_t type = cell.type();
      cell.freeValue();
      if (type == SV_BOOLEAN) cell.setBool(false);
      if (type == SV_NUMBER) cell.setNumber(0.0f);
      cell.setType(type);
      break;
    }
  }
}

// The cell is cleared before the value is looked at, so a refused value leaves it cleared, not
// with its old content. Scalars are stored directly, and a table becomes an array with one child
// per entry, filled by recursion.
bool assignTable(ScriptVariable& cell, const object& value, int depth) {
  cell.clear(true);
  switch (luabind::type(value)) {
    case LUA_TBOOLEAN: cell.setBool(luabind::object_cast<bool>(value)); return true;
    case LUA_TNUMBER: cell.setNumber(luabind::object_cast<float>(value)); return true;
    case LUA_TSTRING: cell.setString(textOf(value)); return true;
    case LUA_TTABLE: break;
    default: return reportScriptError("Can't set variable [%s] TABLE data", cell.name().c_str());
  }
  // A table that holds itself would never end.
  if (depth >= kVariableMaxDepth) {
    return reportScriptError("Can't set variable [%s] TABLE data: nested deeper than %i levels",
                             cell.name().c_str(), kVariableMaxDepth);
  }
  cell.freeValue();
  cell.setType(SV_ARRAY);
  bool result = true;
  // Children are appended in the order Lua walks the table, which the language leaves open for
  // pairs, so nothing may depend on their positions.
  for (luabind::iterator it(value), end; it != end; ++it) {
    // Taken out of the iterator first: its proxy holds two stack slots for
    // as long as it lives, which must not be across the recursion.
    object key = it.key();
    object entry(*it);
    ScriptVariable* child = nullptr;
    // The kind of key decides how the child can be found again: a number becomes its id with no
    // name given, a string its name with id 0. mapToTable reads the two back the same way.
    if (isNumber(key)) {
      child = &cell.appendChild(nullptr, indexOf(key));
    } else if (isString(key)) {
      child = &cell.appendChild(textOf(key).c_str(), 0);
    } else {
      // An unsupported key ends this table at once and keeps the children appended so far. A
      // refused entry, by contrast, only turns the result false while the loop goes on.
      return reportScriptError("Unsupported KEY type in var %s", cell.name().c_str());
    }
    if (!assignTable(*child, entry, depth + 1)) result = false;
  }
  return result;
}

// An array becomes a table, recursively, and a scalar its plain value. A child with id 1 is stored
// under the number 1, one with id 0 and name "hp" under "hp". If two children share a key, the
// later one replaces the earlier.
object mapToTable(lua_State* state, const ScriptVariable& cell) {
  if (cell.type() != SV_ARRAY && cell.type() != SV_2D_ARRAY) return valueOf(state, cell);
  object table = luabind::newtable(state);
  for (const auto& c : cell.children()) {
    // Skipped children leave no key at all, so the script sees nil for them.
    if (c.isEmpty() || c.type() == SV_INVALID) continue;
    object value = mapToTable(state, c);
    if (c.id() != 0) table[c.id()] = value;
    else table[c.name()] = value;
  }
  return table;
}

// ---- text appending ------------------------------------------------------

void appendText(ScriptVariable& cell, const std::u16string& piece) {
  cell.setWStringFrom(cell.toWString() + piece);
}

std::u16string formatNumber(double number, int32_t decimals) {
  // Script input: the precision is kept to 0..32 and the text to 127
  // characters.
  if (decimals < 0) decimals = 0;
  if (decimals > 32) decimals = 32;
  // With no decimals the number is cut, not rounded: 2.9 gives "2". With two decimals 3.14159
  // gives "3.14". The int conversion also keeps huge numbers and NaN within what %i can take.
  std::string text = decimals ? formatText(127, "%.*f", int(decimals), number)
                              : formatText(127, "%i", toInt(number));
  return toWide(text);
}

// ---- properties ----------------------------------------------------------

std::string getId(const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? cell->name() : std::string();
}
// The setter behind id and type: a script may assign to them without an error, but the value is
// dropped.
void ignoreText(VariableHandle&, const object&) {}

object getValue(lua_State* state, const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? valueOf(state, *cell) : object();
}
void setValue(VariableHandle& self, const object& value) {
  if (ScriptVariable* cell = cellOf(self)) assignFromLua(*cell, value);
}

std::string getType(const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? variableTypeName(cell->type()) : "invalid";
}

int getWidth(const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? cell->width() : 0;
}
int getHeight(const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? cell->height() : 0;
}

// ---- methods -------------------------------------------------------------

const char* classOf(const VariableHandle&) { return "Variable"; }

void dump(const VariableHandle& self, bool valueFile) {
  if (ScriptVariable* cell = cellOf(self)) dumpVariable(cell, valueFile);
}

void add1(const VariableHandle& self, const object& piece) {
  ScriptVariable* cell = cellOf(self);
  if (!cell) return;
  switch (luabind::type(piece)) {
    case LUA_TNUMBER: appendText(*cell, formatNumber(luabind::object_cast<double>(piece), 0)); break;
    case LUA_TSTRING: appendText(*cell, toWide(textOf(piece))); break;
    // Nil leaves a visible mark in the text instead of an error, so the rest of a message built
    // piece by piece still appears.
    case LUA_TNIL: appendText(*cell, u" <<NULL>> "); break;
    default:
      if (ScriptVariable* other = variableOf(piece)) {
        appendText(*cell, other->toWString());
      } else {
        reportScriptError("Variable [%s]: add expects a number, a text or a Variable",
                          cell->name().c_str());
      }
      break;
  }
}

void add2(const VariableHandle& self, double number, int decimals) {
  if (ScriptVariable* cell = cellOf(self)) appendText(*cell, formatNumber(number, decimals));
}

void clearCell(const VariableHandle& self) {
  if (ScriptVariable* cell = cellOf(self)) cell->clear(false);
}

int strLength(const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? cell->textLength() : 0;
}

object map2table(lua_State* state, const VariableHandle& self) {
  ScriptVariable* cell = cellOf(self);
  return cell ? mapToTable(state, *cell) : object();
}

// The recursion starts at depth 0. A released handle is reported by cellOf and gives false.
bool assign4table(const VariableHandle& self, const object& value) {
  ScriptVariable* cell = cellOf(self);
  return cell && assignTable(*cell, value, 0);
}

// The path names a table and a row, while cells lie under their column, so the field is put in
// between: path "units.tank" with field "hp" tests "units.hp.tank". Only the last dot splits, so
// the table itself may lie deeper. The cell must exist and must not be empty.
bool test2dField(const VariableHandle& self, const std::string& path, const std::string& field) {
  ScriptVariable* cell = cellOf(self);
  if (!cell) return false;
  std::string copy = path.substr(0, kVariablePathMax);
  size_t dot = copy.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return logError("Stillframe: invalid path2field value [%s]", copy.c_str());
  }
  std::string row = copy.substr(dot + 1, 127);
  std::string tested = copy.substr(0, dot) + "." + field + "." + row;
  if (!ScriptVariable::test(cell, tested.c_str())) return false;
  ScriptVariable* found = ScriptVariable::findByPath(cell, tested.c_str());
  return found && !found->isEmpty();
}

// One step of a lookup: a child by index or a cell by path.
ScriptVariable* step(ScriptVariable* cell, const object& key, bool quiet) {
  if (!cell) return nullptr;
  if (isNumber(key)) {
    int32_t i = indexOf(key);
    if (quiet) return cell->hasIndex(i) ? &cell->child(i - 1) : nullptr;
    return ScriptVariable::childAt(cell, i);
  }
  if (isString(key)) {
    std::string path = textOf(key);
    // Testing first keeps findByPath from reporting a miss, which for the test methods is an
    // ordinary answer.
    if (quiet && !ScriptVariable::test(cell, path.c_str())) return nullptr;
    return ScriptVariable::findByPath(cell, path.c_str());
  }
  reportScriptError("Variable [%s]: expected an index or a path", cell->name().c_str());
  return nullptr;
}

// Quiet covers only the lookup: a released handle is still reported by cellOf, and so is a key
// that is neither number nor string.
bool test1(const VariableHandle& self, const object& key) {
  return step(cellOf(self), key, true) != nullptr;
}
bool test2(const VariableHandle& self, const object& first, const object& second) {
  return step(step(cellOf(self), first, true), second, true) != nullptr;
}

object get1(lua_State* state, const VariableHandle& self, const object& key) {
  return handleObject(state, step(cellOf(self), key, false));
}
object get2(lua_State* state, const VariableHandle& self, const object& first,
            const object& second) {
  ScriptVariable* cell = cellOf(self);
  ScriptVariable* found = step(step(cell, first, false), second, false);
  // Adds a message naming the starting cell. The test of cell avoids a second report when the
  // handle itself was released, since cellOf has already reported that.
  if (!found && cell) reportVariableError(cell, "Script variable child has NULL PTR");
  return handleObject(state, found);
}

// Only the value of a scalar cell is copied, by the setter for the source's type; the target's
// former type is not compared. Name and children are not passed on, and arrays and empty cells are
// refused with a log entry.
bool copyTo(const VariableHandle& self, const object& target) {
  ScriptVariable* cell = cellOf(self);
  ScriptVariable* dest = variableOf(target);
  if (!cell) return false;
  if (!dest) return reportScriptError("Variable [%s]: copy expects a Variable", cell->name().c_str());
  switch (cell->type()) {
    case SV_BOOLEAN: dest->setBool(cell->boolValue()); return true;
    case SV_STRING: dest->setString(cell->stringValue()); return true;
    case SV_WSTRING: dest->setWStringFrom(cell->wstringValue()); return true;
    case SV_NUMBER: dest->setNumber(cell->numberValue()); return true;
    default:
      return logError("Can't copy variable [%s]: Type is invalid (%s)", cell->name().c_str(),
                      variableTypeName(cell->type()));
  }
}

bool toolsSaveMethod(const VariableHandle& self, const std::string& section,
                     const std::string& prefix) {
  ScriptVariable* cell = cellOf(self);
  return cell && toolsSave(cell, section.c_str(), prefix.c_str());
}
bool toolsLoadMethod(const VariableHandle& self, const std::string& section,
                     const std::string& prefix) {
  ScriptVariable* cell = cellOf(self);
  return cell && toolsLoad(cell, section.c_str(), prefix.c_str());
}

// ---- interface images ----------------------------------------------------

// Creating or replacing the interface image of one element of the child
// "sf": nothing is made in this program, and that step always succeeds.
bool imageElementStep(const ScriptVariable&) { return true; }

// The cell's child "sf"; logged when there is none.
ScriptVariable* imageTable(ScriptVariable* cell) {
  ScriptVariable* table = cell ? cell->findChild("sf") : nullptr;
  if (cell && !table) logError("Can't find variable child [sf]");
  return table;
}

bool imageCreate(const VariableHandle& self) {
  ScriptVariable* table = imageTable(cellOf(self));
  if (!table) return false;
  bool result = true;
  // The elements are the rows of the first column, as findRow sees them. A table with no columns
  // has nothing to do and succeeds.
  if (table->childCount() > 0) {
    for (const ScriptVariable& element : table->child(0).children()) {
      if (!imageElementStep(element)) result = false;
    }
  }
  return result;
}

// image_Replace(image, element[, flag]): the element named exactly; an
// index in place of the name does nothing.
bool imageReplace3(const VariableHandle& self, const object& image, const object& element,
                   const object&) {
  if (isNumber(element)) return true;
  ScriptVariable* cell = cellOf(self);
  ScriptVariable* table = imageTable(cell);
  if (!table) return false;
  const std::string name = isString(element) ? textOf(element) : std::string();
  const int32_t row = isString(element) ? ScriptVariables::findRow(table, name.c_str()) : -1;
  // A row of 0 or more also proves that the table has a first column, because findRow gives -1
  // without one. The child(0) access at the end depends on this test.
  if (row < 0) {
    const std::string imageName = isString(image) ? textOf(image) : std::string("NULL");
    reportVariableError(cell, "Can't replace SF image [%s] : element [%s] not found",
                        imageName.c_str(), isString(element) ? name.c_str() : "NULL");
    return false;
  }
  return imageElementStep(table->child(0).child(row));
}
bool imageReplace2(const VariableHandle& self, const object& image, const object& element) {
  return imageReplace3(self, image, element, object());
}

}  // namespace

// Methods bound twice under one name are told apart by luabind from the arguments: add with one
// value goes to add1, add with a number and decimals to add2. A new overload must differ in
// argument count or types. Width and height have no setter.
void registerVariableScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<VariableHandle>("Variable")
                    .property("id", &getId, &ignoreText)
                    .property("value", &getValue, &setValue)
                    .property("type", &getType, &ignoreText)
                    .property("width", &getWidth)
                    .property("height", &getHeight)
                    .def("classof", &classOf)
                    .def("dump", &dump)
                    .def("add", &add1)
                    .def("add", &add2)
                    .def("clear", &clearCell)
                    .def("strlen", &strLength)
                    .def("map2table", &map2table)
                    .def("assign4table", &assign4table)
                    .def("test_2d_field", &test2dField)
                    .def("test", &test1)
                    .def("test", &test2)
                    .def("get", &get1)
                    .def("get", &get2)
                    .def("copy", &copyTo)
                    .def("image_Create", &imageCreate)
                    .def("image_Replace", &imageReplace3)
                    .def("image_Replace", &imageReplace2)
                    .def("tools_save", &toolsSaveMethod)
                    .def("tools_load", &toolsLoadMethod)];
}

bool ScriptVariables::registerScript(lua_State* state) {
  // The class must be registered first, because luabind can only turn a VariableHandle into a Lua
  // object once it knows the class.
  registerVariableScriptClass(state);
  luabind::object globals = luabind::globals(state);
  globals["globals"] = handleObject(state, m_globals.root());
  globals["locales"] = handleObject(state, m_locales.root());
  makeScratchCells(scriptTempVarsCount());
  // Scratch cells count from 1, and the loop runs to the number that exist, not the number
  // requested. Each becomes a Lua global under its own cell name.
  for (int32_t i = 1; i <= scratchCount(); ++i) {
    globals[scratch(i)->name()] = handleObject(state, scratch(i));
  }
  return true;
}

// The warning stays off for this file alone, even where it is compiled with others.
#pragma GCC diagnostic pop
