// The game core's current scene.
#include "world/save_game.h"

#include "world/scene.h"

SaveGame* g_saveGame = nullptr;

Scene* SaveGame::currentScene() const {
  if (Scene* loaded = loadedScene(m_currentIndex)) return loaded;
  // No loaded scene is current: the one set from outside, if any.
  return ::currentScene();
}
