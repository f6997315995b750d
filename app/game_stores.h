// What the script class "Game" keeps around the game core: registry numbers
// under HKEY_LOCAL_MACHINE, and the optional export and tools INI files, each
// an INI store of its own that is filled on demand from the per-user folder
// and lives for the rest of the run.
#pragma once

#include <cstdint>
#include <string>

#include "core/config_store.h"

// The 32-bit number of the value; `def` when the key does not open or the
// value cannot be read.
int32_t readRegistryNumber(const char* keyPath, const char* valueName, int32_t def);
// Opens the key (created when missing) and writes the value as a 32-bit
// number; false when the key cannot be opened or the write fails.
bool writeRegistryNumber(const char* keyPath, const char* valueName, int32_t value);

class GameIniStores {
 public:
  // Whether the export store holds its file: read once a file exists,
  // logged each time it does not.
  bool loadExport();
  // Whether the tools store holds its file. A missing file fails quietly;
  // a read marks the store with "status" / "valid" = "yes".
  bool loadTools();

  // The variable's text, or `def` when it has no value or the store cannot
  // be loaded. The variable is created in the store when missing.
  std::string readExportVar(const char* section, const char* key, const std::string& def);
  std::string readToolsVar(const char* section, const char* key, const std::string& def);
  // Sets the variable and writes the whole tools store to its file. A store
  // read before is first refreshed from the file, which other code writes
  // too. False (logged) when the section or key cannot stand in an INI file
  // or the file cannot be read or written.
  bool writeToolsVar(const char* section, const char* key, const char* value);

  // Forgets both stores (a new run of the scripts).
  void clear();

 private:
  static std::string readVar(ConfigStore& store, bool loaded, const char* section, const char* key,
                             const std::string& def);

  ConfigStore m_export;
  ConfigStore m_tools;
};

// The stores of the running scripts.
GameIniStores& gameIniStores();
