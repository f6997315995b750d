#include "script/script_variables.h"

#include "core/config_store.h"
#include "core/text_format.h"

ScriptVariables* g_scriptVariables = nullptr;

namespace {

int32_t g_tempVarsCount = 10;

// Appends ".name" of each cell on the way down to `cell`; false when it is
// not in this subtree (the text is then as it was).
bool locate(const ScriptVariable& at, const ScriptVariable* cell, std::string& out) {
  size_t mark = out.size();
  out += '.';
  out += at.name();
  if (&at == cell) return true;
  for (const auto& c : at.children()) {
    if (locate(c, cell, out)) return true;
  }
  out.resize(mark);
  return false;
}

bool locateForReport(const ScriptVariable* cell, std::string& out) {
  return g_scriptVariables && g_scriptVariables->pathOf(cell, out);
}

}  // namespace

const char* variableDomainName(int domain) {
  switch (domain) {
    case VAR_GLOBALS: return "globals";
    case VAR_LOCALES: return "locales";
    default: return "unknown";
  }
}

void readScriptVariablesConfig() {
  int32_t count = g_config ? g_config->readInt("script", "temp_vars_count", 10) : 10;
  g_tempVarsCount = count < 0 ? 0 : count;
}

int32_t scriptTempVarsCount() { return g_tempVarsCount; }

ScriptVariables::ScriptVariables() { setVariableLocator(locateForReport); }

ScriptVariables::~ScriptVariables() {
  release();
  m_scratch.clear();
}

bool ScriptVariables::loadDefaults() {
  bool globals = m_globals.loadEmbeddedDefaults();
  bool locales = m_locales.loadEmbeddedDefaults();
  return globals && locales;
}

bool ScriptVariables::resetGlobals() {
  if (m_globals.loadEmbeddedDefaults()) return true;
  logSystem("Can't reset globals data");
  return false;
}

void ScriptVariables::release() {
  m_globals.releaseAll();
  m_locales.releaseAll();
}

ScriptVariable* ScriptVariables::root(int domain) {
  if (domain == VAR_GLOBALS) return m_globals.root();
  if (domain == VAR_LOCALES) return m_locales.root();
  return nullptr;
}

ScriptVariable* ScriptVariables::scratch(int32_t i) {
  if (i < 1 || i > scratchCount()) return nullptr;
  return m_scratch[size_t(i - 1)].get();
}

bool ScriptVariables::pathOf(const ScriptVariable* cell, std::string& out) const {
  const char* names[2] = {"globals", "locales"};
  const ScriptVariable* roots[2] = {m_globals.root(), m_locales.root()};
  for (int d = 0; d < 2; ++d) {
    out = names[d];
    if (cell && roots[d] && locate(*roots[d], cell, out)) {
      if (out.size() > kVariablePathMax) out.resize(kVariablePathMax);
      return true;
    }
  }
  return false;
}

void ScriptVariables::makeScratchCells(int32_t count) {
  m_scratch.clear();
  m_scratch.reserve(size_t(count > 0 ? count : 0));
  for (int32_t i = 1; i <= count; ++i) {
    std::string name = formatText(127, "locales_temp%i", i);
    m_scratch.push_back(std::make_unique<ScriptVariable>(name.c_str(), 0));
  }
}
