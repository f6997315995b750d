// The module manager stand-in: modules opened by name from data in memory
// or from their text descriptions in the file database.
#include "modules/sf_module_script_manager.h"

#include "core/memory_stream.h"
#include "files/file_database.h"

SFModule* SFModuleScriptManager::find(const char* name) const {
  auto it = m_modules.find(name ? name : "");
  return it == m_modules.end() ? nullptr : it->second.get();
}

SFModule* SFModuleScriptManager::open(const char* name, bool skipFileCheck) {
  if (!name || !*name) return nullptr;
  if (SFModule* module = find(name)) return module;
  if (!g_fileDatabase) return nullptr;
  const uint32_t id = g_fileDatabase->findFile(kTextExtension, name, kTextGroup);
  if (!id) return nullptr;
  MemoryStream stream;
  std::unique_ptr<SFModuleDataHeader> data;
  if (g_fileDatabase->readResource(stream, id)) {
    const std::string text(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
    auto read = std::make_unique<SFModuleDataHeader>();
    if (readModuleDataText(text, name, *read)) data = std::move(read);
  }
  auto module = std::make_unique<SFModule>(name, std::move(data));
  SFModule* opened = module.get();
  m_modules[name] = std::move(module);
  return opened;
}

SFModule* SFModuleScriptManager::openWithData(const char* name, SFModuleDataHeader data) {
  data.sort();
  auto module =
      std::make_unique<SFModule>(name ? name : "", std::make_unique<SFModuleDataHeader>(std::move(data)));
  SFModule* opened = module.get();
  m_modules[opened->name()] = std::move(module);
  return opened;
}
