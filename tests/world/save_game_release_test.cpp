// The game core's release of its scenes ends with the release of every object
// still in the repository, so a saved game always loads into an empty table.
#include <gtest/gtest.h>

#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"
#include "world/save_game.h"

namespace {

TEST(SaveGameRelease, ReleasingTheScenesEmptiesTheObjectRepository) {
  RepositoryScope scope;
  new TestObject(GameObjectType_SCENE, "scene_res", "scene");
  new TestObject(GameObjectType_MODEL, "model_res", "model");
  SaveGame game;
  LogCapture log;
  EXPECT_TRUE(game.releaseScenes());
  EXPECT_TRUE(
      log.has("Object repository release unreferenced game object [0] [scene] [scene_res]"));
  EXPECT_TRUE(
      log.has("Object repository release unreferenced game object [1] [model] [model_res]"));
  EXPECT_EQ(0, scope.repository.count());
  // With nothing left, a second release is silent.
  log.clear();
  EXPECT_TRUE(game.releaseScenes());
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
