// Saved games holding the scene's sprites: the loader re-creates each
// sprite unnamed in its scene under its old handle, its payload names it and
// brings back its lists and element states, and the scene's push after the
// load pushes the shown ones again.
#include <gtest/gtest.h>

#include <string>

#include "app/world_connections.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/sprite.h"
#include "script/script_variables.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/scene.h"

namespace {

class SpriteLoadingTest : public SeamSpritesTest {};

TEST_F(SpriteLoadingTest, ASavedScreenComesBackShownWithItsLists) {
  ASSERT_TRUE(databaseReady);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Model* crate = scene->createModel("crate", "crate_1", Matrix34(1.0f), 0);
  Sprite* screen = scene->createSprite("screen", "screen_1", Matrix34(1.0f));
  Sprite* spare = scene->createSprite("screen", "screen_2", Matrix34(1.0f));
  ASSERT_TRUE(crate && screen && spare);
  ASSERT_TRUE(screen->setShown(true));
  ASSERT_TRUE(screen->setElementVisibleAt(2, true));
  ASSERT_TRUE(Sprite::setListed(screen->hiddenObjects, ObjectHandle(crate), false));
  const uint32_t screenHandle = ObjectHandle(screen).value();
  const uint32_t crateHandle = ObjectHandle(crate).value();

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  EXPECT_FALSE(log.contains("release unreferenced game object"));

  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  ASSERT_EQ(2, loaded->countObjectsOfType(GameObjectType_SPRITE));
  Sprite* back = loaded->findSprite("screen_1");
  Sprite* backSpare = loaded->findSprite("screen_2");
  ASSERT_TRUE(back && backSpare);
  EXPECT_EQ(screenHandle, ObjectHandle(back).value());
  EXPECT_EQ(loaded->handle(), back->ownerHandle());
  EXPECT_TRUE(back->isShown());
  EXPECT_FALSE(backSpare->isShown());
  // The scene's push after the load pushed the shown sprite again, with the
  // textures of its visible elements.
  EXPECT_TRUE(back->pushed());
  EXPECT_FALSE(backSpare->pushed());
  ASSERT_EQ(3, back->elementStateCount());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(back->elementState(i)->visible()) << i;
    EXPECT_TRUE(back->elementState(i)->registered()) << i;
  }
  ASSERT_EQ(1u, back->hiddenObjects.size());
  EXPECT_EQ(crateHandle, back->hiddenObjects[0].value());
  EXPECT_EQ("crate_1", std::string(back->hiddenObjects[0].get()->instanceName()));
}

TEST_F(SpriteLoadingTest, ASpriteOfAMissingResourceFailsItsLoad) {
  ASSERT_TRUE(databaseReady);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_EQ(nullptr, scene->createSpriteForLoading("no_such_sprite"));
  EXPECT_TRUE(log.has("Can't create sprite [no_such_sprite] for loading"));
}

}  // namespace
