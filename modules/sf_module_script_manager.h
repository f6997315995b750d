// Interface modules. Thin stand-in until modules land: no signals are ever
// queued, a module is only its name and its data, opened from data given in
// memory or from the module's ".sf" file through the module data manager,
// and the interface system that owns the manager updates only that data
// manager and finds nothing to save or restore.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "modules/sf_module_data.h"
#include "ui/still_frame_system.h"

class SFModule : public ResourceReferrer {
 public:
  // A module of data it owns.
  SFModule(const std::string& name, std::unique_ptr<SFModuleDataHeader> data)
      : m_name(name), m_owned(std::move(data)), m_data(m_owned.get()) {}
  // A module pushed from a data resource: one of its referrers while open.
  SFModule(const std::string& name, SFModuleData& resource);
  ~SFModule();
  SFModule(const SFModule&) = delete;
  SFModule& operator=(const SFModule&) = delete;

  const std::string& name() const { return m_name; }
  // Null for a module without data.
  const SFModuleDataHeader* data() const { return m_data; }
  const char* referrerName() const override { return m_name.c_str(); }

 private:
  std::string m_name;
  std::unique_ptr<SFModuleDataHeader> m_owned;
  SFModuleData* m_resource = nullptr;
  const SFModuleDataHeader* m_data = nullptr;
};

class SFModuleScriptManager : public StillFrameModules {
 public:
  // Runs due delayed calls and delivers queued signals; true when any ran.
  bool dispatchSignals(int flag) { return false; }

  // The open module of that name, or opens it from its ".sf" data (data
  // that does not load gives a module without data). Null when there is no
  // such file. The stand-in always looks the file up, so `skipFileCheck`
  // changes nothing.
  SFModule* open(const char* name, bool skipFileCheck);
  // The open module of that name, or null.
  SFModule* find(const char* name) const;
  // Opens (or re-opens) a module with the given data.
  SFModule* openWithData(const char* name, SFModuleDataHeader data);
  void closeAll() { m_modules.clear(); }

  SFModuleDataManager& dataManager() { return m_data; }

  // StillFrameModules
  bool update(const TimeFrame&) override {
    m_data.update();
    return true;
  }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  void restorePushed(int32_t) override {}

 private:
  // Declared first: the modules refer to its entries and go before it.
  SFModuleDataManager m_data;
  std::map<std::string, std::unique_ptr<SFModule>> m_modules;
};

extern SFModuleScriptManager* g_sfModules;
