// The configuration store. Thin stand-in until the store lands: every read
// gives the code default.
#pragma once

#include <string>

class ConfigStore {
 public:
  bool loadDefaults() { return true; }
  // Writes "setup.ini" when a save was asked for, re-reads it on a reload.
  void commit() {}

  float readFloat(const char* section, const char* key, float def) { return def; }
  int readInt(const char* section, const char* key, int def) { return def; }
  bool readBool(const char* section, const char* key, bool def) { return def; }
  std::string readString(const char* section, const char* key, const std::string& def) {
    return def;
  }
};

extern ConfigStore* g_config;
