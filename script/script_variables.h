// The program's two trees of script variables, "globals" (settings and data
// that scripts and engine code read by path and scripts may change) and the
// locales (the game's localised texts), each held by a data manager that
// fills it from the defaults built into the program; the scratch cells of
// scripts; the changed cells that saved games carry; and the lookups through
// which engine code reads the trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/data_manager.h"
#include "script/script_variable.h"
#include "script/variable_lookup.h"

class DataStream;
struct lua_State;

enum VariableDomain { VAR_GLOBALS = 0, VAR_LOCALES = 1 };

// The names of the two domains in messages and locations.
const char* variableDomainName(int domain);

// A data manager holding one tree, rooted in a cell named "root".
class ScriptVariableTemplate : public DataManager {
 public:
  ~ScriptVariableTemplate() override = default;

  const char* sourceExtension() const override { return ".xls"; }
  const char* packageExtension() const override { return ".txt4"; }
  const char* namePrefix() const override { return ""; }
  int valueFlag() const override { return 0; }
  bool isEnabled() const override { return false; }
  const char* singleFileExtension() const override { return ".ptxt4"; }
  // A variable resource; `mode` is the update flag.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override {
    return readResource(stream, name, mode != 0);
  }
  // Clears the root (created when missing) and reads the whole tree into
  // it; a set flag is refused with -1.
  int32_t readSingleFile(MemoryStream& stream, const char* name, int mode) override;
  using DataManager::readSingleFile;
  int32_t writeSinglePackage(DataStream& stream, const char* name) override;
  // The spreadsheet compiler is not part of the game.
  bool compileSource(const char* source, DataStream& destination, const char* name) override {
    return false;
  }
  bool afterLoadInit() override { return loadEmbeddedDefaults(); }
  void releaseAll() override { m_root.reset(); }
  virtual int domain() const = 0;

  // Fills the tree from the block built into the program; false when the
  // block cannot be unpacked or its tree cannot be read.
  bool loadEmbeddedDefaults();
  // Reads a variable resource (attach path and one tree) into the tree.
  int32_t readResource(DataStream& stream, const char* name, bool update);
  // The changed-cells section of saved games.
  int32_t saveChanged(DataStream& stream);
  int32_t restoreChanged(DataStream& stream);

  ScriptVariable* root() { return m_root.get(); }
  const ScriptVariable* root() const { return m_root.get(); }

 protected:
  ScriptVariable& ensureRoot();
  // True when the tree exists; otherwise "[title] data not created".
  bool rootCreated() const;

  std::unique_ptr<ScriptVariable> m_root;
};

class ScriptGlobals : public ScriptVariableTemplate {
 public:
  int kindNumber() const override { return 40; }
  const char* title() const override { return "Game global variables data"; }
  const char* group() const override { return "var"; }
  const char* singleFileName() const override { return "globals"; }
  int domain() const override { return VAR_GLOBALS; }
};

class ScriptLocales : public ScriptVariableTemplate {
 public:
  int kindNumber() const override { return 41; }
  const char* title() const override { return "Game locales variables data"; }
  const char* group() const override { return "loc"; }
  const char* singleFileName() const override { return "locale"; }
  int domain() const override { return VAR_LOCALES; }
};

// Merges `source` into `target` (Part of reading variable resources): with
// `navigate` the path below the target is made and taken first; `update`
// replaces values of unchanged cells; `rename` merges cells of the same name;
// otherwise the source's children are moved over and duplicates refused.
bool mapVariables(ScriptVariable* target, const char* path, ScriptVariable& source, bool update,
                  bool navigate, bool rename);

class ScriptVariables {
 public:
  ScriptVariables();
  ~ScriptVariables();
  ScriptVariables(const ScriptVariables&) = delete;
  ScriptVariables& operator=(const ScriptVariables&) = delete;

  // Both trees from the built-in defaults; true only when both load.
  bool loadDefaults();
  // The globals from their defaults again ("Can't reset globals data").
  bool resetGlobals();
  void release();

  // The changed globals of a saved game.
  int32_t save(DataStream& stream) { return m_globals.saveChanged(stream); }
  int32_t restore(DataStream& stream) { return m_globals.restoreChanged(stream); }

  // Binds the class "Variable", the globals "globals" and "locales" and the
  // scratch cells "locales_temp%i" into the Lua state. Always true.
  bool registerScript(lua_State* state);

  // "globals.root.a.b" for the cell b under a in the globals; false (and
  // "locales") when the cell is in neither tree.
  bool pathOf(const ScriptVariable* cell, std::string& out) const;

  ScriptGlobals& globals() { return m_globals; }
  ScriptLocales& locales() { return m_locales; }
  // The root of a domain's tree, or null.
  ScriptVariable* root(int domain);
  // Replaces the scratch cells by `count` empty cells "locales_temp%i".
  void makeScratchCells(int32_t count);
  int32_t scratchCount() const { return int32_t(m_scratch.size()); }
  // Scratch cell i (1-based), or null.
  ScriptVariable* scratch(int32_t i);

  // Engine lookups (variable_lookup.cpp). Domain 0 is the globals, 1 the
  // locales; indices are 0-based; without `noTest` a missing path or element
  // gives null quietly, with it the miss is reported.
  ScriptVariable* find(int domain, int32_t index, const char* path, bool noTest = false);
  bool getWString(int domain, const char* path, std::u16string& out, bool noTest = false);
  bool getString(int domain, const char* path, std::string& out, bool noTest = false);
  bool getBool(int domain, const char* path, bool& out, bool noTest = false);
  bool getRange(int domain, int32_t index, const char* path, VariableRange& out,
                bool noTest = false);

  // Cell accessors; a null cell gives false, 0 or null.
  static bool cellToWString(const ScriptVariable* cell, std::u16string& out);
  static bool cellToString(const ScriptVariable* cell, std::string& out);
  static bool cellToRange(const ScriptVariable* cell, VariableRange& out);
  static bool cellToVector(const ScriptVariable* cell, VariableRange& out) {
    return cellToRange(cell, out);
  }
  static bool cellToBool(const ScriptVariable* cell, bool& out);
  static uint32_t cellType(const ScriptVariable* cell);
  static int32_t elementCount(const ScriptVariable* cell);
  static bool cellIsEmpty(const ScriptVariable* cell);
  static ScriptVariable* element(ScriptVariable* cell, int32_t index);
  static bool elementName(ScriptVariable* cell, int32_t index, std::string& out);
  static bool elementToString(ScriptVariable* cell, int32_t index, std::string& out);
  static bool elementToRange(ScriptVariable* cell, int32_t index, VariableRange& out);
  static bool elementToVector(ScriptVariable* cell, int32_t index, VariableRange& out) {
    return elementToRange(cell, index, out);
  }
  // Rows of a "2d-array" (children of its first column), else 0.
  static int32_t rowCount(const ScriptVariable* cell);
  // The index of the row of that name in the first column, or -1.
  static int32_t findRow(const ScriptVariable* cell, const char* name);
  // The index of the column of that name in a "2d-array", or -1.
  static int32_t findColumn(const ScriptVariable* cell, const char* name);
  // Frees a text value and makes the cell "empty" (and nameless with the flag).
  static bool resetCell(ScriptVariable* cell, bool clearName);

 private:
  ScriptGlobals m_globals;
  ScriptLocales m_locales;
  std::vector<std::unique_ptr<ScriptVariable>> m_scratch;
};

extern ScriptVariables* g_scriptVariables;

// Reads temp_vars_count of section "script" (default 10): the number of
// scratch cells that scripts get.
void readScriptVariablesConfig();
int32_t scriptTempVarsCount();
