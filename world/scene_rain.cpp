// The scene's rain: the item's user list and the flags.
#include "world/scene_rain.h"

#include "render/world_data_items.h"

SceneRain::SceneRain(const char* sceneName, RainMapResource* item)
    : m_name(sceneName ? sceneName : ""), m_item(item) {}

SceneRain::~SceneRain() {
  if (pushed()) pop();
}

bool SceneRain::push() {
  if (!m_item) return false;
  return m_item->pushInstance(*this, flags);
}

bool SceneRain::pop() {
  if (!m_item) return false;
  const bool ok = m_item->popInstance(*this, flags);
  flags &= ~kReady;
  return ok;
}
