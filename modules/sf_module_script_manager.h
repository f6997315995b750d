// Interface modules. Thin stand-in until modules land: no signals are ever
// queued, and a module is only its name and its data, opened from data
// given in memory or from the module's text description.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "modules/sf_module_data.h"

class SFModule {
 public:
  SFModule(const std::string& name, std::unique_ptr<SFModuleDataHeader> data)
      : m_name(name), m_data(std::move(data)) {}

  const std::string& name() const { return m_name; }
  // Null for a module without data.
  const SFModuleDataHeader* data() const { return m_data.get(); }

 private:
  std::string m_name;
  std::unique_ptr<SFModuleDataHeader> m_data;
};

class SFModuleScriptManager {
 public:
  // The text descriptions of modules are resources of this extension and
  // group, named after the module.
  static constexpr const char* kTextExtension = ".txt";
  static constexpr const char* kTextGroup = "sfmodule";

  // Runs due delayed calls and delivers queued signals; true when any ran.
  bool dispatchSignals(int flag) { return false; }

  // The open module of that name, or opens it: from its text description in
  // the file database (a description that does not read gives a module
  // without data). Null when there is neither. The stand-in has no module
  // files to check, so `skipFileCheck` changes nothing.
  SFModule* open(const char* name, bool skipFileCheck);
  // The open module of that name, or null.
  SFModule* find(const char* name) const;
  // Opens (or re-opens) a module with the given data, sorted here.
  SFModule* openWithData(const char* name, SFModuleDataHeader data);
  void closeAll() { m_modules.clear(); }

 private:
  std::map<std::string, std::unique_ptr<SFModule>> m_modules;
};

extern SFModuleScriptManager* g_sfModules;
