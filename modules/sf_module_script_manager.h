// Interface modules. Thin stand-in until modules land: no signals are ever
// queued, a module is only its name and its data, opened from data given in
// memory or from the module's text description, and the interface system
// that owns the manager finds nothing to update, save or restore.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "modules/sf_module_data.h"
#include "ui/still_frame_system.h"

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

class SFModuleScriptManager : public StillFrameModules {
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

  // StillFrameModules
  bool update(const TimeFrame&) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  void restorePushed(int32_t) override {}

 private:
  std::map<std::string, std::unique_ptr<SFModule>> m_modules;
};

extern SFModuleScriptManager* g_sfModules;
