// The registry numbers and the export and tools INI stores of the script
// class "Game" (app/game_script.cpp).
#include "app/game_stores.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/path_table.h"
#include "files/registry_key.h"

namespace {

const char kStatus[] = "status";

std::string pathOf(int slot) { return g_paths ? g_paths->get(slot) : std::string(); }

}  // namespace

int32_t readRegistryNumber(const char* keyPath, const char* valueName, int32_t def) {
  RegistryKey key;
  uint32_t value = 0;
  if (!key.open(platform::HKEY_LOCAL_MACHINE, keyPath ? keyPath : "") ||
      !key.readValue(valueName ? valueName : "", &value)) {
    return def;
  }
  return int32_t(value);
}

bool writeRegistryNumber(const char* keyPath, const char* valueName, int32_t value) {
  RegistryKey key;
  if (!key.create(platform::HKEY_LOCAL_MACHINE, keyPath ? keyPath : "")) return false;
  return key.writeValue(valueName ? valueName : "", uint32_t(value));
}

bool GameIniStores::loadExport() {
  if (m_export.findCategory(kStatus)) return true;
  const std::string path = pathOf(PATH_EXPORT_INI);
  if (path.empty() || !fileExists(path)) {
    return logError("Can't read export  variable: [export.ini] NOT exist");
  }
  return m_export.readFile(path, false, false) >= 0;
}

bool GameIniStores::loadTools() {
  if (m_tools.findCategory(kStatus)) return true;
  const std::string path = pathOf(PATH_TOOLS_INI);
  if (path.empty() || !fileExists(path)) return false;
  if (m_tools.readFile(path, false, false) < 0) {
    return logError("Failed read INI data from [%s]", path.c_str());
  }
  m_tools.category(kStatus).variable("valid", 0).setText("yes");
  return true;
}

std::string GameIniStores::readVar(ConfigStore& store, bool loaded, const char* section,
                                   const char* key, const std::string& def) {
  if (!loaded) return def;
  const ConfigVariable& variable =
      store.category(section ? section : "").variable(key ? key : "", 0);
  return variable.hasValue() ? variable.value() : def;
}

std::string GameIniStores::readExportVar(const char* section, const char* key,
                                         const std::string& def) {
  return readVar(m_export, loadExport(), section, key, def);
}

std::string GameIniStores::readToolsVar(const char* section, const char* key,
                                        const std::string& def) {
  return readVar(m_tools, loadTools(), section, key, def);
}

bool GameIniStores::writeToolsVar(const char* section, const char* key, const char* value) {
  const std::string path = pathOf(PATH_TOOLS_INI);
  // The file has other writers (a script variable's tools_save): a store
  // read before is refreshed from it, so the whole-store write below keeps
  // what they wrote since.
  const bool wasLoaded = m_tools.findCategory(kStatus) != nullptr;
  loadTools();
  if (wasLoaded && !path.empty() && fileExists(path) && m_tools.readFile(path, false, false) < 0) {
    return logError("Failed read INI data from [%s]", path.c_str());
  }
  const std::string sectionName = section ? section : "";
  const std::string keyName = key ? key : "";
  m_tools.category(sectionName).variable(keyName, 0).setText(value ? value : "");
  // A name the INI form cannot hold was refused (and logged) by the store:
  // the value is in no section, and the write must not pass for done.
  const ConfigCategory* stored = m_tools.findCategory(sectionName);
  if (!stored || !stored->find(keyName)) return false;
  if (path.empty() || m_tools.writeFile(0, path) < 0) {
    return logError("Failed write INI data to [%s]", path.c_str());
  }
  return true;
}

void GameIniStores::clear() {
  m_export.clear();
  m_tools.clear();
}

GameIniStores& gameIniStores() {
  static GameIniStores stores;
  return stores;
}
