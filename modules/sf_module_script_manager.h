// The module manager: every open interface module, opened by name and
// deleted one by one, at a checkpoint or with the game; their per-frame
// update, the signal queue and its delivery, the scene name, the module
// data resources and the variables shared by all modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/sf_module.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_script.h"
#include "script/script_variable_set.h"
#include "ui/still_frame_system.h"

// One queued signal.
struct SFModuleSignal {
  std::string module;  // the sender's module name, empty for none
  std::string signal;
  std::string argument;
};

// The module settings of the sound and game sections.
struct SFModuleSettings {
  float ambientBlendTime = 0.0f;
  std::string ambientSetup = "sounds.ambient.module-ambient";
  std::vector<std::string> checkpointClasses;
};
SFModuleSettings& sfModuleSettings();
// Reads them from the configuration (the render settings pass).
void readSfModuleSettings();
// Splits a class list at blanks and commas; empty names are dropped.
std::vector<std::string> splitSfModuleClassList(const char* text);
// Hands the reader to the render settings pass.
bool connectSfModuleSettingsReader();

class SFModuleScriptManager : public StillFrameModules {
 public:
  static constexpr uint32_t kSceneChanged = 1;

  SFModuleScriptManager();
  ~SFModuleScriptManager() override;
  SFModuleScriptManager(const SFModuleScriptManager&) = delete;
  SFModuleScriptManager& operator=(const SFModuleScriptManager&) = delete;

  // Opens (or finds) a module; "$" opens an instance module. `report` logs
  // the missing file and the failure; without it a name without ".sf" file
  // gives null silently.
  SFModule* open(const char* name, bool report);
  SFModule* find(const char* name) const;
  // Opens a module from data given in memory (tools and tests without
  // packages): the data entry of that name takes the data over.
  SFModule* openWithData(const char* name, SFModuleDataHeader data);
  // Only the data part of that: the entry of that name holds `data` now.
  SFModuleData* provideData(const char* name, SFModuleDataHeader data);
  // The module for a saved game's object record: a non-instance module of
  // that data, open once the manager's section lists it (registered by the
  // restore).
  SFModule* createForLoading(const char* name);

  bool deleteModule(SFModule* module);
  bool deleteByName(const char* name);
  void releaseModules(bool keep);
  // Before the item registry is cleared: every module, and the items left
  // to delete once their handlers return, let go of what it holds.
  void letGoOfRegistryItems();
  void deleteAll();
  void setScene(const char* name);
  const std::string& scene() const { return m_scene; }
  uint32_t flags() const { return m_flags; }
  bool applyCheckpoint();

  // Signals (sf_module_signals.cpp).
  bool signal(const char* sender, const char* name, const char* argument);
  bool dispatchSignals(int runDelayedCalls);
  bool deliverSignal(SFModule* sender, const char* name, const char* argument);
  bool sendEvent(bool quiet, SFModule* sender, SFModule* receiver, const char* handler,
                 const char* signal, const char* argument);
  size_t queuedSignals() const { return m_signals.size(); }

  // The open modules in routing order; entries may be null.
  const std::vector<SFModule*>& modules() const { return m_modules; }
  SFModuleDataManager& dataManager() { return m_data; }
  ScriptVariableSet& variables() { return m_variables; }

  // Called by a module's destructor.
  void moduleGone(SFModule* module);
  // An item that a module's teardown could not delete (it runs its own
  // handler): deleted by a later update, or with the manager.
  void adoptItem(StillFrameScriptDataItem* item);
  size_t pendingItems() const { return m_pendingItems.size(); }

  // StillFrameModules
  bool update(const TimeFrame& frame) override;
  // The manager's section of a saved game (sf_module_manager_save.cpp).
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  void restorePushed(int32_t instances) override;

 private:
  SFModule* findRegistered(const char* name) const;
  void sweepPendingItems();
  SFModule* createModule(SFModuleData& data, bool instance);
  int32_t indexOf(const SFModule* module) const;

  // Declared first: the modules refer to its entries and go before it.
  SFModuleDataManager m_data;
  std::vector<SFModule*> m_modules;
  // Counts the changes of the list, so that walks that run scripts know
  // when to look their modules up again.
  uint64_t m_changes = 0;
  std::string m_scene;
  uint32_t m_flags = 0;
  std::vector<SFModuleSignal> m_signals;
  size_t m_signalHead = 0;
  ScriptVariableSet m_variables;
  std::vector<StillFrameScriptDataItem*> m_pendingItems;
};

extern SFModuleScriptManager* g_sfModules;
