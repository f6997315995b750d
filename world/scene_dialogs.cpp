// The scene's dialogs: made by the dialog subsystem by "dialog.label",
// listed, pushed with the scene, one of them the main dialog.
#include "world/scene_dialogs.h"

#include <cctype>
#include <cstring>

#include "core/log.h"
#include "core/text_helpers.h"
#include "objects/model.h"
#include "render/resource_services.h"
#include "world/scene_services.h"

namespace {

// Keeps a scene's dialogs from creation to deletion and answers questions through the main one.
// `createDialog` checks the name, has the maker load the resource and build the dialog, then lists
// it. The list stores handles, yet this class deletes the dialogs behind them, in `deleteDialog`
// and `release`. Each use turns a handle back into a dialog, and one that yields none is treated
// as a null entry. A pushed dialog is popped, then released, then deleted, in that order.
SceneDialog* dialogOf(ObjectHandle handle) { return dynamic_cast<SceneDialog*>(handle.get()); }

std::string lowerName(const char* begin, size_t length) {
  // Cuts the name to one character less than the name field, which leaves room for a closing zero
  // there.
  std::string out(begin, length < kNameFieldSize ? length : kNameFieldSize - 1);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool splitDialogLabelName(const char* name, std::string& resource, std::string& label) {
  const char* text = name ? name : "";
  const char* dot = std::strchr(text, '.');
  // The first dot splits the name: "Shop.Main.Two" gives "shop" and "main.two". A name without a
  // dot, or with nothing before or after it, is refused.
  if (!dot || dot == text || dot[1] == '\0') {
    return logError("Invalid dialog label Name: must be [dialog.label], but [%s]", text);
  }
  resource = lowerName(text, size_t(dot - text));
  label = lowerName(dot + 1, std::strlen(dot + 1));
  return true;
}

SceneDialog* SceneDialogs::createDialog(const char* name, bool main) {
  const char* text = name ? name : "";
  // Tested before anything is loaded or made, so a refused main dialog leaves nothing behind.
  if (main && !mainHandle.isNull()) {
    logError("Can't create new main scene dialog: Delete old main scene dialog first");
    return nullptr;
  }
  if (findDialog(text)) {
    logError("Dialog with name [%s] already exist in scene [%s]", text, m_sceneName.c_str());
    return nullptr;
  }
  std::string resource, label;
  if (!splitDialogLabelName(text, resource, label)) {
    logError("Can't validate dialog name");
    return nullptr;
  }
  SceneDialogMaker* maker = sceneDialogMaker();
  SceneDialog* dialog = nullptr;
  // The resource must be granted first; the maker is not asked for a dialog without it.
  if (maker && maker->requestResource(resource.c_str())) {
    dialog = maker->createDialog(m_scene, resource.c_str(), label.c_str());
  }
  if (!dialog) {
    // The message lacks its closing parenthesis; it is kept as it is.
    logError("Cannot create dialog instance [%s] (in scene [%s]", text, m_sceneName.c_str());
    return nullptr;
  }
  list.push_back(ObjectHandle(dialog));
  // In a scene that is not pushed the dialog waits for `push`. The flag test avoids a second push
  // of one that comes already pushed.
  if (m_scenePushed() && !(dialog->flags & SceneDialog::kPushed)) dialog->push();
  resourceProgressStep(16, 0.0f);
  if (main) mainHandle = ObjectHandle(dialog);
  return dialog;
}

bool SceneDialogs::deleteDialog(const char* name) {
  const char* text = name ? name : "";
  for (size_t i = 0; i < list.size(); ++i) {
    SceneDialog* dialog = dialogOf(list[i]);
    if (!dialog || std::strcmp(dialog->instanceName(), text) != 0) continue;
    // The last entry fills the gap, so the order changes: deleting B from A, B, C, D leaves A, D,
    // C. Indices held from before may then mean another dialog.
    list[i] = list.back();
    list.pop_back();
    // Done while the dialog still exists, as the handle is compared with its address. A new main
    // dialog can be created afterwards.
    if (mainHandle.refersTo(dialog)) mainHandle.reset();
    if (dialog->flags & SceneDialog::kPushed) dialog->pop(false);
    dialog->release();
    delete dialog;
    return true;
  }
  return logError("delDialog(): Can't find dialog object [%s] in scene [%s]", text,
                  m_sceneName.c_str());
}

SceneDialog* SceneDialogs::findDialog(const char* name) const {
  const char* text = name ? name : "";
  for (ObjectHandle handle : list) {
    SceneDialog* dialog = dialogOf(handle);
    // The comparison is exact, case included, and is made with the name the dialog itself reports.
    if (dialog && std::strcmp(dialog->instanceName(), text) == 0) return dialog;
  }
  return nullptr;
}

std::string SceneDialogs::dialogNameAt(int32_t index) const {
  if (index < 0 || index >= int32_t(list.size())) return "INVALID DIALOG INDEX";
  const SceneDialog* dialog = dialogOf(list[size_t(index)]);
  return dialog ? dialog->instanceName() : "NULL DIALOG PTR";
}

SceneDialog* SceneDialogs::mainDialog() const {
  return mainHandle.isNull() ? nullptr : dialogOf(mainHandle);
}

ObjectHandle SceneDialogs::resolveDialogAlias(const char* name, int32_t argument) const {
  SceneDialog* dialog = mainDialog();
  return dialog ? dialog->resolveAlias(name ? name : "", argument) : ObjectHandle();
}

bool SceneDialogs::mainDialogLookPosition(const Model& model, Vector3& out) const {
  SceneDialog* dialog = mainDialog();
  return dialog && dialog->lookPosition(model, out);
}

bool SceneDialogs::isMainDialogActive() const {
  const SceneDialog* dialog = mainDialog();
  // Phrase 0 counts as active; a negative index means that no phrase is current.
  return dialog && dialog->currentPhrase() >= 0;
}

bool SceneDialogs::push() {
  bool ok = true;
  for (size_t i = 0; i < list.size(); ++i) {
    SceneDialog* dialog = dialogOf(list[i]);
    if (!dialog) {
      logError(" Dialog [%i] in scene [%s] has NULL ptr", int(i), m_sceneName.c_str());
      ok = false;
      // A bad entry makes the result false but does not stop the loop, so the remaining dialogs
      // are still pushed.
      continue;
    }
    // Dialogs already pushed are passed over, so a repeated call takes up only those left out
    // before.
    if (dialog->flags & SceneDialog::kPushed) continue;
    if (!dialog->push()) {
      logError(" Cannot push dialog [%s] to scene [%s]", dialog->instanceName(), m_sceneName.c_str());
      ok = false;
    }
    resourceProgressStep(16, 0.0f);
  }
  return ok;
}

bool SceneDialogs::pop() {
  bool ok = true;
  for (size_t i = 0; i < list.size(); ++i) {
    SceneDialog* dialog = dialogOf(list[i]);
    if (!dialog) {
      logError(" Dialog [%i] in scene [%s] has NULL ptr", int(i), m_sceneName.c_str());
      ok = false;
      continue;
    }
    // Only pushed dialogs are popped, which makes a second pop harmless. As in `push`, a failure
    // is noted and the loop goes on.
    if (!(dialog->flags & SceneDialog::kPushed)) continue;
    if (!dialog->pop(false)) {
      logError(" Cannot pop dialog [%s] to scene [%s]", dialog->instanceName(), m_sceneName.c_str());
      ok = false;
    }
  }
  return ok;
}

void SceneDialogs::release() {
  mainHandle.reset();
  std::vector<ObjectHandle> dialogs;
  // The list is emptied before the first dialog is popped, so code that runs during the teardown
  // finds no half-deleted entries in it.
  dialogs.swap(list);
  for (ObjectHandle handle : dialogs) {
    SceneDialog* dialog = dialogOf(handle);
    // An entry without a dialog is skipped silently here, unlike in `push` and `pop`, which log
    // it.
    if (!dialog) continue;
    if (dialog->flags & SceneDialog::kPushed) dialog->pop(false);
    dialog->release();
    delete dialog;
  }
}
