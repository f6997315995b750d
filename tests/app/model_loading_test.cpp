// Saved games holding the scene's models: the object section written by
// the application and read back re-creates the scene and its models under
// their old handles, with their payloads, and the load pushes the scene.
#include <gtest/gtest.h>

#include <string>

#include "app/world_connections.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/object_repository.h"
#include "script/script_variables.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

using scene_world::at;

class ModelLoadingTest : public SeamWorldTest {};

TEST_F(ModelLoadingTest, ASavedGameWithModelsComesBackPushed) {
  ASSERT_TRUE(databaseReady);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Model* shown = scene->createModel("crate", "crate_1", at(1, 2, 3), 0);
  Model* hidden = scene->createModel("crate", "crate_2", at(4, 0, 0), Model::kCreateHidden);
  ASSERT_TRUE(shown && hidden);
  ASSERT_EQ(2u, shown->elements.size());
  shown->elements[1]->currentLod = 2;
  const uint32_t sceneHandle = scene->handle().value();
  const uint32_t shownHandle = ObjectHandle(shown).value();
  const uint32_t hiddenHandle = ObjectHandle(hidden).value();

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  // The loader released the old world before reading: nothing was left over.
  EXPECT_FALSE(log.contains("release unreferenced game object"));

  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(sceneHandle, loaded->handle().value());
  EXPECT_TRUE(loaded->pushed());
  EXPECT_NE(nullptr, loaded->currentCamera());
  ASSERT_EQ(2, loaded->countObjectsOfType(GameObjectType_MODEL));
  Model* back = loaded->findModel("crate_1");
  Model* backHidden = loaded->findModel("crate_2");
  ASSERT_TRUE(back && backHidden);
  EXPECT_EQ(shownHandle, ObjectHandle(back).value());
  EXPECT_EQ(hiddenHandle, ObjectHandle(backHidden).value());
  EXPECT_EQ(loaded, back->owner());
  EXPECT_FLOAT_EQ(3.0f, back->worldTransform().t.z);
  ASSERT_EQ(2u, back->elements.size());
  EXPECT_EQ(2, back->elements[1]->currentLod);
  // The scene's push pushed the shown model again, the hidden one stays.
  EXPECT_TRUE(back->pushed());
  EXPECT_FALSE(backHidden->pushed());
  for (auto& element : back->elements) EXPECT_TRUE(element->pushed()) << element->index();
}

TEST_F(ModelLoadingTest, AModelOfAMissingResourceOrSceneFailsTheLoad) {
  ASSERT_TRUE(databaseReady);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_EQ(nullptr, app.recreation.createModelForLoading("no_such_model", scene->handle()));
  EXPECT_TRUE(log.has("Can't create model [no_such_model] for loading"));
  log.clear();
  // The owner names the scene the model belongs to; none is no scene.
  EXPECT_EQ(nullptr, app.recreation.createModelForLoading("crate", ObjectHandle()));
  EXPECT_TRUE(log.has("Can't find parent scene for model [crate]"));
  releaseScene();
}

}  // namespace
