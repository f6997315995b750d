// The module manager: opening, deleting, releasing, checkpoints, the frame
// update, the restore after a load and the module settings.
#include "modules/sf_module_script_manager.h"

#include <algorithm>

#include "core/config_store.h"
#include "core/log.h"
#include "files/file_database.h"
#include "modules/sf_module_ambient.h"
#include "objects/object_repository.h"
#include "render/render_settings.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "world/save_game.h"

namespace {

// Owns the list of open modules and runs each through its life: data entry, creation, push,
// per-frame step, teardown. Opening finds or loads the data in m_data, builds the module on it,
// pushes it and only then lists it in m_modules. Deleting goes the other way, leaving the list
// before any teardown runs. Module code may open or delete modules at almost any point, so loops
// either walk a copy and ask indexOf again, or restart after each deletion. Items that cannot be
// deleted during teardown wait in m_pendingItems.
constexpr size_t kSfmNameMax = 127;

// Null gives an empty string; longer text is cut to its first 127 bytes.
std::string sfmCut(const char* text) {
  std::string value = text ? text : "";
  if (value.size() > kSfmNameMax) value.resize(kSfmNameMax);
  return value;
}

bool sfmLoadingGame() { return g_saveGame && g_saveGame->sceneLoading; }

}  // namespace

// The settings are built at the first call and hold their defaults until readSfModuleSettings
// runs.
SFModuleSettings& sfModuleSettings() {
  static SFModuleSettings settings;
  return settings;
}

std::vector<std::string> splitSfModuleClassList(const char* text) {
  std::vector<std::string> names;
  std::string current;
  for (const char* p = text ? text : "";; ++p) {
    // The terminator counts as a separator, so the last name is stored before the loop ends: "a,
    // b" gives "a" and "b", and the empty piece between comma and blank is dropped.
    if (*p == 0 || *p == ' ' || *p == ',' || *p == '\t') {
      if (!current.empty()) names.push_back(current.substr(0, kSfmNameMax));
      current.clear();
      if (*p == 0) break;
      continue;
    }
    current += *p;
  }
  return names;
}

void readSfModuleSettings() {
  SFModuleSettings& s = sfModuleSettings();
  // Without a configuration the present values stay as they are.
  if (!g_config) return;
  s.ambientBlendTime = g_config->readFloat("sound", "sf_module_ambient_blend_time", 0.0f);
  s.ambientSetup =
      g_config->readString("sound", "sf_module_ambient_setup", "sounds.ambient.module-ambient");
  // An absent entry gives an empty list, and applyCheckpoint then clears no module.
  s.checkpointClasses =
      splitSfModuleClassList(g_config->readString("game", "checkpoint_classes_list", "").c_str());
}

bool connectSfModuleSettingsReader() {
  return connectRenderSettingsReader("readSfModuleSettings", &readSfModuleSettings);
}

SFModuleScriptManager* g_sfModules = nullptr;

SFModuleScriptManager::SFModuleScriptManager() = default;

// The order matters: deleting the modules may still hand items to adoptItem, so the pending items
// are swept last. m_data is destroyed after this body, once the modules that refer to it are gone.
SFModuleScriptManager::~SFModuleScriptManager() {
  m_signals.clear();
  m_variables.clear();
  // Every module still open goes with the manager, instance modules too;
  // modules the repository deleted have left the list already.
  deleteAll();
  // No handler runs while the manager goes: nothing holds these back now.
  for (StillFrameScriptDataItem* item : m_pendingItems) {
    item->flags2 &= ~StillFrameScriptDataItem::kInOwnHandler;
  }
  sweepPendingItems();
}

void SFModuleScriptManager::adoptItem(StillFrameScriptDataItem* item) {
  // A second entry for the same item would make sweepPendingItems delete it twice.
  if (item && std::find(m_pendingItems.begin(), m_pendingItems.end(), item) ==
                  m_pendingItems.end()) {
    m_pendingItems.push_back(item);
  }
}

// Has to run while the registry still lists its items, because indexOf decides which pointers are
// dropped. After the registry is cleared, they would point to items that no longer exist.
void SFModuleScriptManager::letGoOfRegistryItems() {
  StillFrameData* registry = StillFrameData::current();
  if (!registry) return;
  for (SFModule* module : m_modules) {
    if (module) module->script().letGoOfRegistryItems(*registry);
  }
  m_pendingItems.erase(std::remove_if(m_pendingItems.begin(), m_pendingItems.end(),
                                      [&](const StillFrameScriptDataItem* item) {
                                        return registry->indexOf(item) >= 0;
                                      }),
                       m_pendingItems.end());
}

void SFModuleScriptManager::sweepPendingItems() {
  StillFrameData* registry = StillFrameData::current();
  if (!registry) return;
  for (size_t i = 0; i < m_pendingItems.size();) {
    StillFrameScriptDataItem* item = m_pendingItems[i];
    if (!item->isDeletable()) {
      ++i;
      continue;
    }
    // The entry leaves the list before its item is deleted; i stays, because the former last entry
    // now fills the slot.
    m_pendingItems[i] = m_pendingItems.back();
    m_pendingItems.pop_back();
    registry->deleteItem(item, true);
  }
}

// Compares addresses only and never looks into the module, so loops over a copied list can ask
// about one that has been deleted meanwhile.
int32_t SFModuleScriptManager::indexOf(const SFModule* module) const {
  if (!module) return -1;
  for (size_t i = 0; i < m_modules.size(); ++i) {
    if (m_modules[i] == module) return int32_t(i);
  }
  return -1;
}

// The match is exact, including case, and null entries are passed over.
SFModule* SFModuleScriptManager::find(const char* name) const {
  if (!name || !*name) return nullptr;
  for (SFModule* module : m_modules) {
    if (module && module->codeName() == name) return module;
  }
  return nullptr;
}

SFModule* SFModuleScriptManager::findRegistered(const char* name) const {
  SFModule* module = find(name);
  return module && module->registered() ? module : nullptr;
}

// Only builds the module and sets its instance flag. Pushing it and adding it to m_modules is left
// to the callers.
SFModule* SFModuleScriptManager::createModule(SFModuleData& data, bool instance) {
  // Instance modules take no repository slot: handle 0, never saved.
  if (instance && g_objects) g_objects->setRequestedIndex(-1);
  SFModule* module = new SFModule(data, this);
  // If the request for no slot is still standing after construction, it is withdrawn, or the next
  // object made would inherit it.
  if (instance && g_objects && g_objects->requestedIndex() == -1) g_objects->setRequestedIndex(0);
  if (instance) {
    module->script().flags |= SFModuleScript::kInstance;
  } else {
    module->script().flags &= ~SFModuleScript::kInstance;
  }
  return module;
}

// The name may carry a mark and an argument: "$shop=2" opens "shop" as an instance module with the
// argument "2". If "shop" is open already, it is returned unchanged, and both the mark and the
// argument are ignored.
SFModule* SFModuleScriptManager::open(const char* name, bool report) {
  std::string text = name ? name : "";
  const bool instance = !text.empty() && text[0] == '$';
  if (instance) text.erase(0, 1);
  // A name that begins with "=" is a name, not an empty one with an argument.
  const size_t equals = text.find('=', 1);
  std::string argument;
  if (equals != std::string::npos) {
    argument = text.substr(equals + 1);
    text.resize(equals);
  }
  if (SFModule* open = find(text.c_str())) return open;
  if (text.empty()) {
    if (report) logError("Can't create sfmodule [%s]", text.c_str());
    return nullptr;
  }
  // A quiet call asks the file database first and returns on a miss, before any data entry is
  // looked up or made. Without a database it always gives null for a module that is not open.
  if (!report && !(g_fileDatabase &&
                   g_fileDatabase->findFile(kSFModuleDataKind.headerExtension, text.c_str(),
                                            kSFModuleDataKind.group) != 0)) {
    return nullptr;
  }
  SFModuleData* data = m_data.findOrCreate(text.c_str());
  // A missing file leaves the entry refused without its header.
  const bool missing = !data || (data->holder.isBusy() && !data->holder.headerLoaded());
  if (missing) {
    if (report) logError("Can't create sfmodule [%s]", text.c_str());
    return nullptr;
  }
  SFModule* module = createModule(*data, instance);
  // The argument is set before the push, so it is there for whatever the push runs.
  module->script().openArgument = sfmCut(argument.c_str());
  module->push();
  // The module is listed only after its push, so until then find does not return it.
  m_modules.push_back(module);
  ++m_changes;
  return module;
}

SFModuleData* SFModuleScriptManager::provideData(const char* name, SFModuleDataHeader header) {
  SFModuleData* data = m_data.findOrCreate(name ? name : "");
  if (!data) return nullptr;
  // The old header is destroyed here, so no open module may still be using it.
  delete data->holder.resource;
  data->holder.resource = new SFModuleDataHeader(std::move(header));
  // Moved: the tree's parent links are set again.
  data->holder.resource->linkParents();
  // Not busy and with its header loaded, the entry passes the check that open and createForLoading
  // make.
  data->holder.flags = (data->holder.flags & ~ResourceHolderBase::kBusy) |
                       ResourceHolderBase::kHeaderLoaded;
  return data;
}

SFModule* SFModuleScriptManager::openWithData(const char* name, SFModuleDataHeader header) {
  const std::string text = name ? name : "";
  // An open module of this name must go first, because provideData destroys the header it was
  // built on.
  if (SFModule* open = find(text.c_str())) deleteModule(open);
  SFModuleData* data = provideData(text.c_str(), std::move(header));
  if (!data) return nullptr;
  SFModule* module = createModule(*data, false);
  module->push();
  m_modules.push_back(module);
  ++m_changes;
  return module;
}

SFModule* SFModuleScriptManager::createForLoading(const char* name) {
  SFModuleData* data = nullptr;
  {
    // The saved index is the module's, not that of anything its data makes.
    const RequestedIndexHold held;
    data = m_data.findOrCreate(name ? name : "");
  }
  if (!data || (data->holder.isBusy() && !data->holder.headerLoaded())) {
    logError("Can't create sfmodule [%s] for loading", name ? name : "");
    return nullptr;
  }
  // The module is neither pushed nor added to m_modules here, so find does not return it yet.
  return createModule(*data, false);
}

void SFModuleScriptManager::moduleGone(SFModule* module) {
  const int32_t index = indexOf(module);
  // A module that deleteModule has already taken out of the list ends here; the rest serves
  // modules destroyed in another way.
  if (index < 0) return;
  const ObjectHandle handle = module->madeHandle();
  m_modules[size_t(index)] = m_modules.back();
  m_modules.pop_back();
  ++m_changes;
  if (handle.isNull()) return;
  for (SFModule* other : m_modules) {
    if (other) other->script().forgetModule(handle);
  }
}

// Fixed order: read the handle, leave the list, make the other modules forget the handle, release,
// pop, cut the link to the manager, delete. The pointer is invalid after a successful call. A
// module not in the list, null included, is only logged.
bool SFModuleScriptManager::deleteModule(SFModule* module) {
  const int32_t index = indexOf(module);
  if (index < 0) {
    return logError("Can't delete module [%s]: Open first",
                    module ? module->codeName().c_str() : "");
  }
  const ObjectHandle handle = module->handle();
  // Out of the list first: handlers run by the teardown never meet it.
  m_modules[size_t(index)] = m_modules.back();
  m_modules.pop_back();
  ++m_changes;
  if (!handle.isNull()) {
    for (SFModule* other : m_modules) {
      if (other) other->script().forgetModule(handle);
    }
  }
  module->release();
  if (module->registered()) module->pop(false);
  module->detachManager();
  delete module;
  return true;
}

bool SFModuleScriptManager::deleteByName(const char* name) {
  SFModule* module = find(name);
  if (!module) return logError("Can't delete module [%s]: Open first", name ? name : "");
  return deleteModule(module);
}

void SFModuleScriptManager::releaseModules(bool keep) {
  m_variables.clear();
  // Deleting runs script teardown; the list is read afresh each time.
  for (bool again = true; again;) {
    again = false;
    for (SFModule* module : m_modules) {
      // Deleting reorders m_modules and ends the validity of this loop's iterators, so the search
      // starts over after each one.
      if (module && !module->isInstance()) {
        deleteModule(module);
        again = true;
        break;
      }
    }
  }
  m_modules.erase(std::remove(m_modules.begin(), m_modules.end(), nullptr), m_modules.end());
  ++m_changes;
  // Without keep, the instance modules stay open and untouched; with it they are popped and hidden
  // but not deleted.
  if (!keep) return;
  const std::vector<SFModule*> instances = m_modules;
  for (SFModule* module : instances) {
    if (indexOf(module) < 0) continue;
    SFModuleScript& script = module->script();
    const uint32_t before = script.flags;
    if (module->registered()) module->pop(false);
    if (!script.asleep()) script.hide(false);
    // Undoes whatever pop and hide changed in the flags, so they still describe the module as it
    // was before. restorePushed can later push and show it again.
    script.flags = before;
  }
}

void SFModuleScriptManager::deleteAll() {
  m_variables.clear();
  // Null entries must go first: deleteModule refuses null without shortening the list, so the loop
  // below would never end.
  m_modules.erase(std::remove(m_modules.begin(), m_modules.end(), nullptr), m_modules.end());
  ++m_changes;
  while (!m_modules.empty()) deleteModule(m_modules.back());
}

void SFModuleScriptManager::setScene(const char* name) {
  const std::string text = sfmCut(name);
  // The cut name is compared, so names that differ only after byte 127 count as the same scene and
  // raise no change flag.
  if (text == m_scene) return;
  m_flags |= kSceneChanged;
  m_scene = text;
}

bool SFModuleScriptManager::applyCheckpoint() {
  logInfo("Apply SFModule CHECKPOINT");
  const std::vector<std::string>& classes = sfModuleSettings().checkpointClasses;
  std::vector<SFModule*> collected;
  // The lambda receives itself as an argument in order to recurse. The test against collected ends
  // cycles and keeps a child shared by two parents from being listed twice.
  auto collect = [&](SFModule* module, auto& self) -> void {
    if (!module || std::find(collected.begin(), collected.end(), module) != collected.end()) {
      return;
    }
    collected.push_back(module);
    // Children are taken whatever their class or state, so an awake child goes along with its
    // sleeping parent.
    for (SFModuleScript* child : module->script().resolvedChildren()) {
      self(&child->module(), self);
    }
  };
  for (SFModule* module : m_modules) {
    // A starting point must be asleep, not an instance, and of a listed class. Collecting ends
    // before the first deletion, since deleteModule reorders m_modules.
    if (!module || !module->script().asleep() || module->isInstance()) continue;
    if (std::find(classes.begin(), classes.end(), module->className()) == classes.end()) continue;
    collect(module, collect);
  }
  for (SFModule* module : collected) {
    // A teardown handler may already have deleted a later one.
    if (indexOf(module) < 0) continue;
    logInfo("clear module [%s]", module->codeName().c_str());
    deleteModule(module);
  }
  logInfo("Leave modules:");
  int32_t index = 0;
  for (SFModule* module : m_modules) {
    if (module) logInfo("%i) %s", index, module->codeName().c_str());
    ++index;
  }
  return true;
}

bool SFModuleScriptManager::update(const TimeFrame& frame) {
  const bool loading = sfmLoadingGame();
  // A module's update runs scripts that may open or delete modules.
  const std::vector<SFModule*> modules = m_modules;
  for (SFModule* module : modules) {
    if (!module || indexOf(module) < 0 || !module->registered()) continue;
    // While a saved scene loads, only instance modules are stepped; the others wait for it to
    // finish.
    if (loading && !module->isInstance()) continue;
    module->animateStep(frame, 0);
  }
  // Runs after the module steps, so an item whose handler has returned by then can go in the same
  // frame.
  sweepPendingItems();
  updateModuleAmbientSounds(m_scene, m_flags);
  m_data.update();
  return true;
}

// Each call serves one kind: 0 restores the ordinary modules, any other value the instance
// modules.
void SFModuleScriptManager::restorePushed(int32_t instances) {
  const bool wanted = instances != 0;
  const std::vector<SFModule*> modules = m_modules;
  for (SFModule* module : modules) {
    if (!module || indexOf(module) < 0 || module->isInstance() != wanted) continue;
    if (!module->registered()) module->push();
    // A sleeping module is pushed but stays hidden.
    if (!module->script().asleep()) module->script().show(false, true);
  }
}
