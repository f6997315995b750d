// The game core's scene access and its restore after a saved game was read.
#include "world/save_game.h"

#include "world/scene.h"

Scene* SaveGame::currentScene() const { return ::currentScene(); }

bool SaveGame::resetInputAndRestore() {
  if (progressActive()) finishProgress();
  return true;
}
