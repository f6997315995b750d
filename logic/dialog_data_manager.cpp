// The dialog resources and their manager.
#include "logic/dialog_data_manager.h"

#include "core/log.h"
#include "files/file_database.h"
#include "logic/dialog.h"
#include "render/resource_referrers.h"
#include "render/resource_repository.h"
#include "world/scene_holders.h"

// Set by the application while it owns the manager.
DialogDataManager* g_dialogData = nullptr;

DialogResource::DialogResource(const char* name) : ResourceItem(kDialogResourceKind, name) {
  initSceneHolder(holder, name, true);
}

DialogPackage* DialogResource::package() {
  // The order matters: a loaded header is used as it is, a busy holder is not asked to load, and
  // only then is loading tried. isInvalid() tests the same busy state, so an invalid resource is
  // not read again on each call.
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return holder.resource ? &holder.resource->package : nullptr;
}

void DialogResource::releaseData() { holder.release(); }

// The caller receives a newly allocated dialog. The label is passed on without being looked up
// here.
Dialog* DialogResource::createDialog(Scene& scene, const char* label) {
  if (isInvalid()) {
    ResourceRepository::reportError(holder, "resource is invalid");
    return nullptr;
  }
  return new Dialog(*this, scene, label);
}

// The referrer list is a temporary wrapper around `referrers`; push and pop must name the same
// flag, kPushed, for the dialog's own mark to match the list.
bool DialogResource::pushDialog(Dialog& dialog) {
  return ReferrerList(referrers, holder, ReferrerWording::kInstance)
      .push(dialog, dialog.flags, SceneDialog::kPushed);
}

bool DialogResource::popDialog(Dialog& dialog) {
  return ReferrerList(referrers, holder, ReferrerWording::kInstance)
      .pop(dialog, dialog.flags, SceneDialog::kPushed);
}

// May load the package as a side effect. The label returned lies inside that package, so it must
// not be used after releaseData(). A null label is searched as the empty id.
const DialogLabel* findDialogLabel(DialogResource& resource, const char* label) {
  const char* id = label ? label : "";
  const DialogPackage* package = resource.package();
  if (!package) {
    logError("Can't find dialog [%s]. Full request name is [%s.%s]", resource.holder.name(),
             resource.holder.name(), id);
    return nullptr;
  }
  const DialogLabel* found = package->findLabel(id);
  if (!found) logError("Can't find dialog label [%s] in dialog [%s]", id, resource.holder.name());
  return found;
}

bool DialogDataManager::compileSource(const char* source, DataStream& destination,
                                      const char* name) {
  (void)destination, (void)name;
  if (g_fileDatabase && !g_fileDatabase->isReady()) g_fileDatabase->init(false);
  // The spreadsheet compiler is a tool of its own; the game has none.
  logError("dialog compilation NOT possible in game");
  return logError("Fail to compile dialog data from file [%s]", source ? source : "");
}

DialogResource* DialogDataManager::findOrCreate(const char* name) {
  const char* text = name ? name : "";
  // The key passes the name through the same holder class as the stored items, so the lookup
  // compares names of the same form.
  const ResourceHolderBase key(kDialogResourceKind, text);
  if (Item* found = find(key.name())) return static_cast<DialogResource*>(found);
  auto* resource = new DialogResource(text);
  // A refused resource is deleted here, since no list holds it.
  if (!insert(resource)) {
    delete resource;
    return nullptr;
  }
  return resource;
}

// Enters the resource if it is new and loads its package, so a lookup can cause file reading.
const DialogLabel* DialogDataManager::findLabelByFullName(const char* fullName) {
  std::string resource, label;
  if (!splitDialogLabelName(fullName, resource, label)) return nullptr;
  DialogResource* item = findOrCreate(resource.c_str());
  return item ? findDialogLabel(*item, label.c_str()) : nullptr;
}

DialogResource* DialogDataManager::resourceAt(int32_t index) const {
  if (index < 0 || index >= items.count()) return nullptr;
  return static_cast<DialogResource*>(items[index]);
}

// True means only that the resource is entered in the list: its package is not loaded here, and a
// resource marked invalid also counts.
bool DialogDataManager::requestResource(const char* resource) {
  return findOrCreate(resource) != nullptr;
}

SceneDialog* DialogDataManager::createDialog(Scene& scene, const char* resource,
                                             const char* label) {
  DialogResource* item = findOrCreate(resource);
  return item ? item->createDialog(scene, label) : nullptr;
}
