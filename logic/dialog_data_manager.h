// The dialog data manager: the database of compiled dialogs (".dlg"), each
// file one dialog resource found or made by name and loaded on first use,
// and the maker of the scenes' dialogs. A dialog resource keeps the list of
// the dialogs pushed from it.
#pragma once

#include <cstdint>
#include <string>

#include "files/data_manager.h"
#include "logic/dialog_package.h"
#include "render/resource_item.h"
#include "render/resource_manager.h"
#include "world/scene_services.h"

class Dialog;
class Scene;

class DialogResource : public ResourceItem<ZelkDialogData> {
 public:
  // Names the resource and looks its ".dlg" up: a missing file marks it
  // invalid (reported).
  explicit DialogResource(const char* name);

  // The package: loaded now when it is not yet and the resource is not
  // busy or invalid; null when it cannot be read.
  DialogPackage* package();
  // Frees the package ("Release %s [%s]").
  void releaseData();
  // A new dialog of the label in the scene; null, reported, when the
  // resource is invalid.
  Dialog* createDialog(Scene& scene, const char* label);
  // The dialogs pushed from this resource, each marking itself pushed.
  bool pushDialog(Dialog& dialog);
  bool popDialog(Dialog& dialog);
  bool isInvalid() const { return holder.isBusy(); }
};

// The label of the resource's package; null, logged, when the package can't
// be read or has no such label. `dialog` names the dialog in the message.
const DialogLabel* findDialogLabel(DialogResource& resource, const char* label);

class DialogDataManager : public DataManager,
                          public ZelkResourceManager<ZelkDialogData>,
                          public SceneDialogMaker {
 public:
  DialogDataManager() = default;

  // -- DataManager --
  const char* sourceExtension() const override { return ".xls"; }
  const char* packageExtension() const override { return ".dlg"; }
  int kindNumber() const override { return 43; }
  const char* title() const override { return "Game dialogs data"; }
  const char* group() const override { return ""; }
  const char* namePrefix() const override { return "@"; }
  // Dialogs are not read as items of a package: each loads on first use.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override { return -1; }
  // The game carries no dialog compiler: "dialog compilation NOT possible
  // in game", then "Fail to compile dialog data from file [%s]"; false.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // Reads nothing: dialogs load when first asked for.
  bool afterLoadInit() override { return true; }
  void releaseAll() override { destroyItems(); }

  // The resource of that name (lower-cased), or a new one entered at its
  // sorted place; null only when it cannot be entered.
  DialogResource* findOrCreate(const char* name);
  // "dialog.label": the label, or null (logged).
  const DialogLabel* findLabelByFullName(const char* fullName);
  // The resource at an index of the sorted list; null outside it.
  DialogResource* resourceAt(int32_t index) const;

  // -- SceneDialogMaker --
  bool requestResource(const char* resource) override;
  SceneDialog* createDialog(Scene& scene, const char* resource, const char* label) override;
};

extern DialogDataManager* g_dialogData;
