// The scene's dialogs: made by the dialog subsystem by "dialog.label",
// listed, pushed with the scene, one of them the main dialog.
#include <cctype>
#include <cstring>

#include "core/log.h"
#include "core/text_helpers.h"
#include "objects/model.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

SceneDialog* dialogOf(ObjectHandle handle) { return dynamic_cast<SceneDialog*>(handle.get()); }

std::string lowerName(const char* begin, size_t length) {
  std::string out(begin, length < kNameFieldSize ? length : kNameFieldSize - 1);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool splitDialogLabelName(const char* name, std::string& resource, std::string& label) {
  const char* text = name ? name : "";
  const char* dot = std::strchr(text, '.');
  if (!dot || dot == text || dot[1] == '\0') {
    return logError("Invalid dialog label Name: must be [dialog.label], but [%s]", text);
  }
  resource = lowerName(text, size_t(dot - text));
  label = lowerName(dot + 1, std::strlen(dot + 1));
  return true;
}

SceneDialog* Scene::createDialog(const char* name, bool main) {
  const char* text = name ? name : "";
  if (main && !m_mainDialog.isNull()) {
    logError("Can't create new main scene dialog: Delete old main scene dialog first");
    return nullptr;
  }
  if (findDialog(text)) {
    logError("Dialog with name [%s] already exist in scene [%s]", text, m_name.c_str());
    return nullptr;
  }
  std::string resource, label;
  if (!splitDialogLabelName(text, resource, label)) {
    logError("Can't validate dialog name");
    return nullptr;
  }
  SceneDialogMaker* maker = sceneDialogMaker();
  SceneDialog* dialog = nullptr;
  if (maker && maker->requestResource(resource.c_str())) {
    dialog = maker->createDialog(*this, resource.c_str(), label.c_str());
  }
  if (!dialog) {
    // The message lacks its closing parenthesis; it is kept as it is.
    logError("Cannot create dialog instance [%s] (in scene [%s]", text, m_name.c_str());
    return nullptr;
  }
  m_dialogs.push_back(ObjectHandle(dialog));
  if (pushed() && !(dialog->flags & SceneDialog::kPushed)) dialog->push();
  progressStep();
  if (main) m_mainDialog = ObjectHandle(dialog);
  return dialog;
}

bool Scene::deleteDialog(const char* name) {
  const char* text = name ? name : "";
  for (size_t i = 0; i < m_dialogs.size(); ++i) {
    SceneDialog* dialog = dialogOf(m_dialogs[i]);
    if (!dialog || std::strcmp(dialog->instanceName(), text) != 0) continue;
    m_dialogs[i] = m_dialogs.back();
    m_dialogs.pop_back();
    if (m_mainDialog.refersTo(dialog)) m_mainDialog.reset();
    if (dialog->flags & SceneDialog::kPushed) dialog->pop(false);
    dialog->release();
    delete dialog;
    return true;
  }
  return logError("delDialog(): Can't find dialog object [%s] in scene [%s]", text,
                  m_name.c_str());
}

SceneDialog* Scene::findDialog(const char* name) const {
  const char* text = name ? name : "";
  for (ObjectHandle handle : m_dialogs) {
    SceneDialog* dialog = dialogOf(handle);
    if (dialog && std::strcmp(dialog->instanceName(), text) == 0) return dialog;
  }
  return nullptr;
}

std::string Scene::dialogNameAt(int32_t index) const {
  if (index < 0 || index >= int32_t(m_dialogs.size())) return "INVALID DIALOG INDEX";
  const SceneDialog* dialog = dialogOf(m_dialogs[size_t(index)]);
  return dialog ? dialog->instanceName() : "NULL DIALOG PTR";
}

SceneDialog* Scene::mainDialog() const {
  return m_mainDialog.isNull() ? nullptr : dialogOf(m_mainDialog);
}

ObjectHandle Scene::resolveDialogAlias(const char* name, int32_t argument) const {
  SceneDialog* dialog = mainDialog();
  return dialog ? dialog->resolveAlias(name ? name : "", argument) : ObjectHandle();
}

bool Scene::mainDialogLookPosition(const Model& model, Vector3& out) {
  SceneDialog* dialog = mainDialog();
  return dialog && dialog->lookPosition(model, out);
}

bool Scene::isMainDialogActive() const {
  const SceneDialog* dialog = mainDialog();
  return dialog && dialog->currentPhrase() >= 0;
}

bool Scene::pushDialogs() {
  bool ok = true;
  for (size_t i = 0; i < m_dialogs.size(); ++i) {
    SceneDialog* dialog = dialogOf(m_dialogs[i]);
    if (!dialog) {
      logError(" Dialog [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (dialog->flags & SceneDialog::kPushed) continue;
    if (!dialog->push()) {
      logError(" Cannot push dialog [%s] to scene [%s]", dialog->instanceName(), m_name.c_str());
      ok = false;
    }
    progressStep();
  }
  return ok;
}

bool Scene::popDialogs() {
  bool ok = true;
  for (size_t i = 0; i < m_dialogs.size(); ++i) {
    SceneDialog* dialog = dialogOf(m_dialogs[i]);
    if (!dialog) {
      logError(" Dialog [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (!(dialog->flags & SceneDialog::kPushed)) continue;
    if (!dialog->pop(false)) {
      logError(" Cannot pop dialog [%s] to scene [%s]", dialog->instanceName(), m_name.c_str());
      ok = false;
    }
  }
  return ok;
}

void Scene::releaseDialogs() {
  m_mainDialog.reset();
  std::vector<ObjectHandle> dialogs;
  dialogs.swap(m_dialogs);
  for (ObjectHandle handle : dialogs) {
    SceneDialog* dialog = dialogOf(handle);
    if (!dialog) continue;
    if (dialog->flags & SceneDialog::kPushed) dialog->pop(false);
    dialog->release();
    delete dialog;
  }
}
