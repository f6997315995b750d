// The engine's lookups of script variables: by domain, dotted path and
// element index, and the typed accessors of cells, elements and tables.
#include "script/variable_lookup.h"

#include "script/script_variables.h"

// A negative index stops at the cell the path leads to. Otherwise index counts from 0 while
// hasIndex and childAt count from 1, so both branches pass index + 1: index 2 asks hasIndex(3) and
// takes child(2), the same element childAt gives for 3.
ScriptVariable* findVariableCell(ScriptVariable* cell, int32_t index, const char* path,
                                 bool noTest) {
  if (!noTest) {
    if (!ScriptVariable::test(cell, path)) return nullptr;
    ScriptVariable* found = ScriptVariable::findByPath(cell, path);  // exists: no report
    if (index < 0) return found;
    return found->hasIndex(index + 1) ? &found->child(index) : nullptr;
  }
  ScriptVariable* found = ScriptVariable::findByPath(cell, path);
  if (index < 0 || !found) return found;
  return ScriptVariable::childAt(found, index + 1);
}

// A null cell is skipped and still gives true, so the result does not tell whether a text was
// stored.
bool setCellWString(ScriptVariable* cell, const char16_t* text) {
  if (cell) cell->setWString(text);
  return true;
}

// Only the globals and locales trees can be searched. Another domain is logged even when the
// caller asked for a quiet lookup, while a domain whose tree has no root gives null without a
// message here.
ScriptVariable* ScriptVariables::find(int domain, int32_t index, const char* path, bool noTest) {
  if (domain != VAR_GLOBALS && domain != VAR_LOCALES) {
    logError("\n\nCan't find script variable [%s.%s]", variableDomainName(domain),
             path ? path : "");
    return nullptr;
  }
  ScriptVariable* top = root(domain);
  if (!top) return nullptr;
  return findVariableCell(top, index, path, noTest);
}

bool ScriptVariables::getWString(int domain, const char* path, std::u16string& out, bool noTest) {
  return cellToWString(find(domain, -1, path, noTest), out);
}

bool ScriptVariables::getString(int domain, const char* path, std::string& out, bool noTest) {
  return cellToString(find(domain, -1, path, noTest), out);
}

bool ScriptVariables::getBool(int domain, const char* path, bool& out, bool noTest) {
  return cellToBool(find(domain, -1, path, noTest), out);
}

bool ScriptVariables::getRange(int domain, int32_t index, const char* path, VariableRange& out,
                               bool noTest) {
  return cellToRange(find(domain, index, path, noTest), out);
}

// The output is written only when there is a cell. The getters by domain pass the result of find
// straight in, so after a miss the caller's variable keeps the value it had before.
bool ScriptVariables::cellToWString(const ScriptVariable* cell, std::u16string& out) {
  if (!cell) return false;
  out = cell->toWString();
  return true;
}

bool ScriptVariables::cellToString(const ScriptVariable* cell, std::string& out) {
  if (!cell) return false;
  out = cell->toString();
  return true;
}

bool ScriptVariables::cellToRange(const ScriptVariable* cell, VariableRange& out) {
  if (!cell) return false;
  out = cell->toRange();
  return true;
}

bool ScriptVariables::cellToBool(const ScriptVariable* cell, bool& out) {
  if (!cell) return false;
  out = cell->toBool();
  return true;
}

uint32_t ScriptVariables::cellType(const ScriptVariable* cell) {
  return cell ? cell->type() : uint32_t(SV_INVALID);
}

int32_t ScriptVariables::elementCount(const ScriptVariable* cell) {
  return cell ? cell->childCount() : 0;
}

bool ScriptVariables::cellIsEmpty(const ScriptVariable* cell) { return !cell || cell->isEmpty(); }

// Counts from 0, unlike script indices: with three children 0 to 2 are valid, and -1 or 3 gives
// null without a report.
ScriptVariable* ScriptVariables::element(ScriptVariable* cell, int32_t index) {
  if (!cell || index < 0 || index >= cell->childCount()) return nullptr;
  return &cell->child(index);
}

bool ScriptVariables::elementName(ScriptVariable* cell, int32_t index, std::string& out) {
  ScriptVariable* e = element(cell, index);
  if (!e) return false;
  out = e->name();
  return true;
}

bool ScriptVariables::elementToString(ScriptVariable* cell, int32_t index, std::string& out) {
  return cellToString(element(cell, index), out);
}

bool ScriptVariables::elementToRange(ScriptVariable* cell, int32_t index, VariableRange& out) {
  return cellToRange(element(cell, index), out);
}

// A 2d array is stored by columns: its children are the columns and their children the rows. Two
// columns of five rows have childCount 2 and rowCount 5. The first column speaks for the others,
// so columns must be kept equally long.
int32_t ScriptVariables::rowCount(const ScriptVariable* cell) {
  if (!cell || cell->type() != SV_2D_ARRAY || !cell->childCount()) return 0;
  return cell->child(0).childCount();
}

// Row names are read from the first column alone. The result counts from 0, ready for child(), and
// the first of several equal names wins.
int32_t ScriptVariables::findRow(const ScriptVariable* cell, const char* name) {
  if (!cell || !name || !cell->childCount()) return -1;
  const auto& rows = cell->child(0).children();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name() == name) return int32_t(i);
  }
  return -1;
}

int32_t ScriptVariables::findColumn(const ScriptVariable* cell, const char* name) {
  if (!cell || !name || cell->type() != SV_2D_ARRAY) return -1;
  const auto& columns = cell->children();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name() == name) return int32_t(i);
  }
  return -1;
}

// The id and, unless clearName is set, the name stay as they are. A null cell counts as already
// reset.
bool ScriptVariables::resetCell(ScriptVariable* cell, bool clearName) {
  if (!cell) return true;
  cell->freeValue();
  cell->setType(SV_EMPTY);
  if (clearName) cell->setName(std::string());
  return true;
}
