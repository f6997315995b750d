// The module manager stand-in: modules opened by name from data in memory
// or from their ".sf" files through the module data manager.
#include "modules/sf_module_script_manager.h"

SFModule::SFModule(const std::string& name, SFModuleData& resource)
    : m_name(name), m_resource(&resource) {
  resource.addReferrer(this);
  m_data = resource.header();
}

SFModule::~SFModule() {
  if (m_resource) m_resource->removeReferrer(this);
}

SFModule* SFModuleScriptManager::find(const char* name) const {
  auto it = m_modules.find(name ? name : "");
  return it == m_modules.end() ? nullptr : it->second.get();
}

SFModule* SFModuleScriptManager::open(const char* name, bool) {
  if (!name || !*name) return nullptr;
  if (SFModule* module = find(name)) return module;
  SFModuleData* resource = m_data.findOrCreate(name);
  // A missing file leaves the entry refused without its header.
  if (!resource || (resource->holder.isBusy() && !resource->holder.headerLoaded())) {
    return nullptr;
  }
  auto module = std::make_unique<SFModule>(name, *resource);
  SFModule* opened = module.get();
  m_modules[name] = std::move(module);
  return opened;
}

SFModule* SFModuleScriptManager::openWithData(const char* name, SFModuleDataHeader data) {
  auto header = std::make_unique<SFModuleDataHeader>(std::move(data));
  header->linkParents();
  auto module = std::make_unique<SFModule>(name ? name : "", std::move(header));
  SFModule* opened = module.get();
  m_modules[opened->name()] = std::move(module);
  return opened;
}
