// The scene's sprites: made by resource name and listed for the world,
// re-made unnamed for the saved-game loader, carried by the scene's push and
// pop, and the current screen that hides the models it lists.
#include <gtest/gtest.h>

#include <string>

#include "objects/model.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/scene.h"

namespace {

class SeamSceneSpritesTest : public SeamSpritesTest {};

TEST_F(SeamSceneSpritesTest, SpritesAreMadeByResourceAndListed) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 1.0f, 2.0f);
  Sprite* sprite = scene.createSprite("screen", "screen_1", placement);
  ASSERT_NE(nullptr, sprite);
  EXPECT_EQ(3, sprite->elementStateCount());
  EXPECT_TRUE(sprite->isHidden());
  EXPECT_EQ(scene.handle(), sprite->ownerHandle());
  EXPECT_FLOAT_EQ(2.0f, sprite->worldTransform().t.z);
  EXPECT_EQ(sprite, scene.findSprite("screen_1"));
  EXPECT_EQ(nullptr, scene.findSprite("SCREEN_1"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_SPRITE));
  EXPECT_EQ("screen_1", scene.objectNameAt(GameObjectType_SPRITE, 1));

  LogCapture log;
  EXPECT_EQ(nullptr, scene.createSprite("screen", "screen_1", placement));
  EXPECT_TRUE(log.has("Sprite with name [screen_1] already exist in scene [game]"));
  // A resource without its file.
  EXPECT_EQ(nullptr, scene.createSprite("nothing", "other", placement));
  EXPECT_TRUE(
      log.has("Fail while create sprite data [nothing]: Resource file [nothing.sprite] not found"));
  EXPECT_TRUE(
      log.has("Cannot create sprite instance [other] ( model data [nothing]) in scene [game]"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_SPRITE));

  Sprite* loaded = scene.createSpriteForLoading("screen");
  ASSERT_NE(nullptr, loaded);
  EXPECT_STREQ("", loaded->instanceName());
  EXPECT_EQ(0, loaded->elementStateCount());
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_SPRITE));
}

TEST_F(SeamSceneSpritesTest, TheScenesPushCarriesTheShownSprites) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Sprite* shown = scene.createSprite("screen", "shown", Matrix34(1.0f));
  Sprite* hidden = scene.createSprite("screen", "hidden", Matrix34(1.0f));
  ASSERT_TRUE(shown && hidden);
  // Shown before the scene is pushed: the sprite pushes itself.
  shown->setShown(true);
  ASSERT_TRUE(shown->pushed());
  scene.pop(false);  // the scene was never pushed: refused
  EXPECT_TRUE(shown->pushed());
  ASSERT_TRUE(shown->pop(false));
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(shown->pushed());
  EXPECT_FALSE(hidden->pushed());
  EXPECT_TRUE(scene.pop(false));
  EXPECT_FALSE(shown->pushed());
  EXPECT_TRUE(shown->isShown());
  EXPECT_TRUE(scene.push());
  // Release deletes the sprites, pushed or not.
  scene.release();
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_SPRITE));
  SpriteResource* resource = requestSpriteResource("screen");
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(0, resource->instanceCount());
  EXPECT_FALSE(resource->link.attached());
}

TEST_F(SeamSceneSpritesTest, TheCurrentScreenHidesTheModelsItLists) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* crate = scene.createModel("crate", "crate_1", Matrix34(1.0f), 0);
  Model* other = scene.createModel("crate", "crate_2", Matrix34(1.0f), 0);
  Sprite* screen = scene.createSprite("screen", "screen_1", Matrix34(1.0f));
  ASSERT_TRUE(crate && other && screen);
  screen->hiddenObjects.push_back(ObjectHandle(crate));
  // Not the current screen yet: its list hides nothing.
  EXPECT_TRUE(scene.isObjectAllowedOnScreen(*crate));
  scene.setCurrentScreen(screen);
  EXPECT_EQ(screen, scene.currentScreen());
  EXPECT_FALSE(scene.isObjectAllowedOnScreen(*crate));
  EXPECT_TRUE(scene.isObjectAllowedOnScreen(*other));
  scene.setCurrentScreen(nullptr);
  EXPECT_TRUE(scene.isObjectAllowedOnScreen(*crate));
}

}  // namespace
