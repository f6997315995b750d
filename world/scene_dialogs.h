// The scene's dialogs: made by the dialog subsystem by "dialog.label",
// listed, pushed with the scene, one of them the main dialog. The scene
// holds one; it knows of the scene the name (for the messages), whether it
// is pushed, and the scene itself only to hand to the dialogs' maker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/object_handle.h"

class Model;
class Scene;
class SceneDialog;
struct Vector3;

class SceneDialogs {
 public:
  SceneDialogs(Scene& scene, const std::string& sceneName, std::function<bool()> scenePushed)
      : m_scene(scene), m_sceneName(sceneName), m_scenePushed(std::move(scenePushed)) {}
  SceneDialogs(const SceneDialogs&) = delete;
  SceneDialogs& operator=(const SceneDialogs&) = delete;

  // A new dialog is listed, pushed with a pushed scene and, when `main`,
  // becomes the main dialog; null, logged, when a main dialog exists
  // already, the name is taken or invalid, or no dialog is made.
  SceneDialog* createDialog(const char* name, bool main);
  // The dialog of exactly that name popped, released and deleted (the last
  // entry takes its place); false, logged, when there is none.
  bool deleteDialog(const char* name);
  SceneDialog* findDialog(const char* name) const;
  // "INVALID DIALOG INDEX" outside the list, "NULL DIALOG PTR" for a null
  // entry (neither logged).
  std::string dialogNameAt(int32_t index) const;
  int32_t dialogCount() const { return int32_t(list.size()); }
  SceneDialog* mainDialog() const;
  // The main dialog's alias for the name, or none without a main dialog.
  ObjectHandle resolveDialogAlias(const char* name, int32_t argument) const;
  bool isMainDialogActive() const;
  // The main dialog's answer for the model.
  bool mainDialogLookPosition(const Model& model, Vector3& out) const;

  // The scene's push, pop and release: false, logged, when an entry is
  // null or refused.
  bool push();
  bool pop();
  void release();

  // The dialogs and the main one, which the phases walk and the saved form
  // writes and reads.
  std::vector<ObjectHandle> list;
  ObjectHandle mainHandle;

 private:
  Scene& m_scene;
  const std::string& m_sceneName;
  std::function<bool()> m_scenePushed;
};
