// The scene's screen actions: push, pop and release.
#include "world/scene_screen_actions.h"

#include "core/log.h"
#include "render/world_data_managers.h"

bool SceneScreenActions::push() {
  if (m_pushed) return logError("Can't push screen actions [%s]: Already pushed", name());
  m_pushed = true;
  return true;
}

bool SceneScreenActions::pop() {
  if (!m_pushed) return logError("Can't pop screen actions [%s]: push first", name());
  m_pushed = false;
  return true;
}

void SceneScreenActions::release() {
  if (m_pushed) pop();
}

std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       const char* sceneName) {
  ScreenActionResource* item = manager ? manager->request(sceneName ? sceneName : "") : nullptr;
  return std::make_unique<SceneScreenActions>(sceneName, item);
}
