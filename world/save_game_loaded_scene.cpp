// The game core's hold on a scene that the saved-game loader made.
#include <algorithm>

#include "world/save_game.h"
#include "world/scene.h"

void SaveGame::adoptLoadedScene(Scene* scene) {
  if (!scene) return;
  const ObjectHandle handle = scene->handle();
  if (std::find(m_loadedScenes.begin(), m_loadedScenes.end(), handle) == m_loadedScenes.end()) {
    m_loadedScenes.push_back(handle);
  }
  // A current index that names no live scene yet is kept when the list
  // names this one there: its own object comes back under that handle.
  const bool currentListed =
      m_currentIndex >= 0 && size_t(m_currentIndex) < m_loadedScenes.size();
  if (!currentListed) {
    m_currentIndex = int32_t(std::find(m_loadedScenes.begin(), m_loadedScenes.end(), handle) -
                             m_loadedScenes.begin());
  }
}
