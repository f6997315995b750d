// The scene's screen actions: push, pop and release, the selected screen
// and the hit test of its layers.
#include "world/scene_screen_actions.h"

#include <utility>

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

void SceneScreenActions::setScreens(std::vector<ScreenActionScreen> screens) {
  m_screens = std::move(screens);
  m_selected = -1;
}

bool SceneScreenActions::selectScreen(const char* name) {
  if (!name) return false;
  for (size_t i = 0; i < m_screens.size(); ++i) {
    if (m_screens[i].name == name) {
      m_selected = int32_t(i);
      return true;
    }
  }
  return false;
}

int32_t SceneScreenActions::hitTest(float x, float y) const {
  if (m_selected < 0 || size_t(m_selected) >= m_screens.size()) return -1;
  const std::vector<ScreenActionLayer>& layers = m_screens[size_t(m_selected)].layers;
  for (size_t i = layers.size(); i-- > 0;) {
    const ScreenActionLayer& layer = layers[i];
    if (x >= layer.left && x < layer.right && y >= layer.top && y < layer.bottom) {
      return int32_t(i);
    }
  }
  return -1;
}

std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       const char* sceneName) {
  ScreenActionResource* item = manager ? manager->request(sceneName ? sceneName : "") : nullptr;
  return std::make_unique<SceneScreenActions>(sceneName, item);
}
