// The scene resource: the missing data file and the debug scene it makes,
// the sky a normal scene requires, names kept case and all, the
// registration of pushed scenes (refused under the render-list lock) and
// their render context.
#include "world/scene_resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/model.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "tests/support/frame_pass_trace.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "tests/support/package_roots.h"

namespace {

using scene_world::at;

// A package with the crate model and the data files and skies of three
// scenes.
class SceneResourceTest : public ::testing::Test {
 protected:
  // Order matters here: the crate must exist before its section is built, and the package roots
  // must be set and art.dat written before the file database is initialised, since that is when
  // the package has to be in place.
  SceneResourceTest() {
    crate = scene_world::makeModel({"box"});
    setPackageRoots(*app.paths, root.engine());
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    // "dock": an empty scene with its sky; "broken": a wrong magic, with
    // its sky; "plain": data (never read here) without a sky.
    std::vector<FixtureSection> broken = scene_world::sceneSections("broken");
    std::vector<FixtureSection> dock = scene_world::sceneSections("dock");
    // XOR with 0xFF flips all eight bits, so the first byte differs from the original whatever it
    // was. The rest of the file stays well formed, which leaves the magic as the only reason for a
    // refusal.
    broken[0].files[0].bytes[0] = char(broken[0].files[0].bytes[0] ^ 0xFF);
    // The files of "dock" join the sections of "broken", so the package has one section for scene
    // data and one for skies. Index 0 is the data and index 1 the skies.
    broken[0].files.push_back(dock[0].files[0]);
    // Four zero bytes are enough, because the name only has to be found. "plain" gets no entry in
    // the sky section, and that is what its test relies on.
    broken[0].files.push_back(FixtureFile("plain", std::string(4, '\0')));
    broken[1].files.push_back(dock[1].files[0]);
    sections.push_back(broken[0]);
    sections.push_back(broken[1]);
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    // A gtest ASSERT cannot return from a constructor, so the result is kept and each test asserts
    // it first.
    databaseReady = app.fileDatabase->init(false);
    sceneDataManagers().sky = app.skyData;
    sceneDataManagers().actions = app.sceneActions;
  }
  ~SceneResourceTest() override {
    // The managers are global and point into app. This body runs before the members are destroyed,
    // so the pointers are cleared while app still exists and do not reach the next test.
    sceneDataManagers() = SceneDataManagers();
    crate->release();
  }

  // Pushes, pops, releases and deletes a scene the test made.
  static void finish(Scene* scene) {
    // Null is accepted and ignored. Otherwise the caller gives up the scene, which is released
    // before it is deleted, and must not use the pointer again.
    if (!scene) return;
    scene->release();
    delete scene;
  }

  // Members are destroyed in reverse order: the crate goes first, then app, and the temporary
  // directory last, so the package file outlives the application that opened it.
  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  bool databaseReady = false;
};

TEST_F(SceneResourceTest, AMissingDataFileGivesADebugSceneWithASkyThatPushesNothingElse) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  ZelkSceneDataInstance* resource = requestSceneResource("x");
  ASSERT_NE(nullptr, resource);
  EXPECT_TRUE(log.has("Fail while create scene data [x]: Resource file [x.ms4] not found"));
  // The second request returns the same instance and adds no log line, so the count below stays at
  // 1: the missing file is reported once per resource, not once per request.
  EXPECT_EQ(resource, requestSceneResource("x"));
  EXPECT_EQ(1, log.count("Fail while create scene data [x]: Resource file [x.ms4] not found"));

  Scene* scene = resource->createScene();
  ASSERT_NE(nullptr, scene);
  EXPECT_TRUE(log.has("Can't find resource for scene [x]. Create debug scene"));
  EXPECT_TRUE(resource->isDebugScene());
  EXPECT_EQ(resource, scene->resource());
  EXPECT_STREQ("x", scene->instanceName());
  ASSERT_NE(nullptr, scene->sky());

  // The model is there to show what the push leaves out: push() returns true for a debug scene,
  // yet neither this model nor the sky becomes pushed.
  Model* model = scene->createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  EXPECT_TRUE(scene->push());
  EXPECT_TRUE(scene->pushed());
  EXPECT_FALSE(model->pushed());
  EXPECT_FALSE(scene->sky()->flags() & SceneSky::kPushed);
  // It has its camera "default", the current one.
  ASSERT_EQ(1, scene->cameras().count());
  EXPECT_STREQ("default", scene->cameras().at(0)->name());
  EXPECT_EQ(0, scene->cameras().currentIndex());
  EXPECT_NE(nullptr, scene->currentCamera());
  EXPECT_EQ(nullptr, resource->data());
  EXPECT_TRUE(scene->pop(false));
  finish(scene);
}

TEST_F(SceneResourceTest, ANormalSceneWithoutItsSkyIsNotMade) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  ZelkSceneDataInstance* resource = requestSceneResource("plain");
  ASSERT_NE(nullptr, resource);
  // The data file is found by name, so this resource does not take the debug path. That is why the
  // missing sky is fatal here, while scene "x" gets by without a data file.
  EXPECT_FALSE(log.contains("Resource file [plain.ms4] not found"));
  EXPECT_EQ(nullptr, resource->createScene());
  EXPECT_TRUE(log.has("Required sky settings sky for scene [plain]"));
  EXPECT_FALSE(resource->isDebugScene());
}

TEST_F(SceneResourceTest, ANormalSceneReadsItsDataAndPushesItsSky) {
  ASSERT_TRUE(databaseReady);
  // The pushed column is the expected result of push() and also the expected state of the data,
  // the model and the sky. It does not describe scene->pushed(), which is true in both rows.
  const struct {
    const char* name;
    bool pushed;
    const char* message;  // null: none of the push's refusals
  } cases[] = {
      {"dock", true, nullptr},
      {"broken", false, "Can't load scene source data [broken]"},
  };
  for (const auto& c : cases) {
    ZelkSceneDataInstance* resource = requestSceneResource(c.name);
    ASSERT_NE(nullptr, resource) << c.name;
    Scene* scene = resource->createScene();
    ASSERT_NE(nullptr, scene) << c.name;
    EXPECT_FALSE(resource->isDebugScene()) << c.name;
    Model* model = scene->createModel("crate", "crate_1", at(0, 0, 0), 0);
    ASSERT_NE(nullptr, model) << c.name;
    // The capture starts after the scene and model are made, so the checks below see only what
    // push and pop log.
    LogCapture log;
    EXPECT_EQ(c.pushed, scene->push()) << c.name;
    // A scene whose data cannot be read stays registered, with nothing of
    // its content pushed.
    EXPECT_TRUE(scene->pushed()) << c.name;
    EXPECT_EQ(c.pushed, resource->data() != nullptr) << c.name;
    EXPECT_EQ(c.pushed, model->pushed()) << c.name;
    EXPECT_EQ(c.pushed, (scene->sky()->flags() & SceneSky::kPushed) != 0) << c.name;
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << c.name;
    } else {
      EXPECT_FALSE(log.contains("Can't push scene")) << ::testing::PrintToString(log.texts());
      EXPECT_FALSE(log.contains("Can't load scene source data"));
    }
    // A push that returned false still left the scene registered, so it has to be paired with a
    // pop, and that pop succeeds.
    EXPECT_TRUE(scene->pop(false)) << c.name;
    EXPECT_FALSE(model->pushed()) << c.name;
    EXPECT_FALSE(scene->sky()->flags() & SceneSky::kPushed) << c.name;
    finish(scene);
  }
}

TEST_F(SceneResourceTest, ASkyWhosePushWasRefusedIsNotPopped) {
  ASSERT_TRUE(databaseReady);
  ZelkSceneDataInstance* resource = requestSceneResource("dock");
  ASSERT_NE(nullptr, resource);
  Scene* scene = resource->createScene();
  ASSERT_NE(nullptr, scene);
  SceneSky& sky = *scene->sky();
  // The sky item is busy when the scene is pushed: the sky is refused.
  sky.item().holder.flags |= ResourceHolderBase::kBusy;
  {
    LogCapture log;
    EXPECT_FALSE(scene->push());
    EXPECT_TRUE(log.has("Can't register sky [dock]"));
    EXPECT_TRUE(log.has("Can't push scene [dock] sky"));
  }
  EXPECT_TRUE(scene->pushed());
  EXPECT_FALSE(sky.flags() & SceneSky::kPushed);
  // The refused registration left no reference behind. The count goes 0 here, 1 after the good
  // push and 0 again after its pop.
  EXPECT_EQ(0, sky.item().referrerCount());
  sky.item().holder.flags &= ~ResourceHolderBase::kBusy;
  // Its pop would only be refused: the scene's pop leaves it alone.
  {
    // The pop returns true either way, so a needless attempt on the sky would show only in the
    // log.
    LogCapture log;
    EXPECT_TRUE(scene->pop(false));
    EXPECT_FALSE(log.contains("Can't pop")) << ::testing::PrintToString(log.texts());
  }
  // The next push registers it, and that pop pops it.
  ASSERT_TRUE(scene->push());
  EXPECT_TRUE(sky.flags() & SceneSky::kPushed);
  EXPECT_EQ(1, sky.item().referrerCount());
  LogCapture log;
  EXPECT_TRUE(scene->pop(false));
  EXPECT_FALSE(sky.flags() & SceneSky::kPushed);
  EXPECT_EQ(0, sky.item().referrerCount());
  EXPECT_FALSE(log.contains("Can't pop")) << ::testing::PrintToString(log.texts());
  finish(scene);
}

TEST_F(SceneResourceTest, NamesDifferingInCaseAreTwoResources) {
  ASSERT_TRUE(databaseReady);
  ZelkSceneDataInstance* upper = requestSceneResource("Harbor");
  ZelkSceneDataInstance* lower = requestSceneResource("harbor");
  ASSERT_NE(nullptr, upper);
  ASSERT_NE(nullptr, lower);
  EXPECT_NE(upper, lower);
  EXPECT_STREQ("Harbor", upper->name());
  EXPECT_STREQ("harbor", lower->name());
  // Asking again with the same spelling finds the first instance, which shows that the two differ
  // by case and not because each request makes a new one.
  EXPECT_EQ(upper, requestSceneResource("Harbor"));
}

TEST_F(SceneResourceTest, PushAndPopAreRefusedWhileTheRenderListsAreLocked) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, g_renderLists);
  ZelkSceneDataInstance* resource = requestSceneResource("x");
  ASSERT_NE(nullptr, resource);
  Scene* scene = resource->createScene();
  ASSERT_NE(nullptr, scene);

  const struct {
    bool lockedForPush;
    bool lockedForPop;
    const char* pushMessage;
    const char* popMessage;
  } cases[] = {
      {true, false, "Can't push scene [x] (x): render context locked", nullptr},
      {false, true, nullptr, "Can't pop scene [x] (x): render context locked"},
  };
  // Both rows share one scene, so each must leave it popped. A row without a push message is taken
  // to be locked for its pop; one with neither lock would fail at the refused pop.
  for (const auto& c : cases) {
    LogCapture log;
    if (c.lockedForPush) g_renderLists->lock();
    EXPECT_EQ(!c.lockedForPush, scene->push());
    g_renderLists->unlock();
    if (c.pushMessage) {
      EXPECT_TRUE(log.has(c.pushMessage));
      EXPECT_TRUE(log.has("Can't push scene data [x]"));
      EXPECT_FALSE(scene->pushed());
      EXPECT_EQ(0, resource->referrerCount());
      // The refused push registered nothing, so there is nothing to pop in this row.
      continue;
    }
    EXPECT_TRUE(scene->pushed());
    if (c.lockedForPop) g_renderLists->lock();
    EXPECT_FALSE(scene->pop(false));
    g_renderLists->unlock();
    EXPECT_TRUE(log.has(c.popMessage));
    EXPECT_TRUE(log.has("Can't pop scene data [x]"));
    // A refused pop changes nothing: the scene is still registered, and the same call succeeds
    // once the lists are unlocked.
    EXPECT_TRUE(scene->pushed());
    EXPECT_TRUE(scene->pop(false));
  }
  finish(scene);
}

TEST_F(SceneResourceTest, ThePushedSceneFilesItsSkyAndTheLastPopDropsTheContext) {
  ASSERT_TRUE(databaseReady);
  ZelkSceneDataInstance* resource = requestSceneResource("x");
  ASSERT_NE(nullptr, resource);
  Scene* first = resource->createScene();
  Scene* second = resource->createScene();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // The context does not exist until a scene is pushed. Both scenes then share the one made for
  // the resource.
  EXPECT_EQ(nullptr, resource->context());

  ASSERT_TRUE(first->push());
  ASSERT_TRUE(second->push());
  SceneContext* context = resource->context();
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(ObjectContextKind_SCENE, context->contextKind());
  EXPECT_TRUE(resource->link.linked());
  EXPECT_EQ(2, context->scenes.count());
  EXPECT_EQ(2, resource->referrerCount());
  EXPECT_TRUE(context->updateInstances());

  // One entry, the first scene's sky: pass 0, key 0.
  emptyDrawBuckets(g_renderLists->rows[0]);
  // Both rows are emptied first, so the counts below come from this prepareFrame alone.
  emptyDrawBuckets(g_renderLists->rows[1]);
  resource->link.prepareFrame(Matrix34(1.0f));
  ASSERT_EQ(1, g_renderLists->rows[0].count());
  RenderDrawBucket& bucket = g_renderLists->rows[0][0];
  EXPECT_EQ(0, bucket.key);
  ASSERT_EQ(1, bucket.count);
  EXPECT_EQ(&resource->link, bucket.entries[0].link);
  EXPECT_EQ(SceneContext::kSkyItem, bucket.entries[0].values[0]);
  EXPECT_EQ(0, g_renderLists->rows[1].count());
  // The run of the context's entries is drawn through the sky, as the sky
  // pass, and passed.
  {
    FramePassTrace passes;
    EXPECT_EQ(1, context->renderRange(bucket, 0, 1));
    EXPECT_EQ((std::vector<std::string>{"begin sky", "end sky"}), passes.lines);
  }

  ASSERT_TRUE(first->pop(false));
  // Popping the first scene keeps the same context, and the second scene moves from index 1 to
  // index 0.
  ASSERT_EQ(context, resource->context());
  EXPECT_EQ(1, context->scenes.count());
  EXPECT_EQ(second, context->scenes[0]);
  ASSERT_TRUE(second->pop(false));
  // The last pop clears the resource's context, so the local pointer must not be used from here
  // on.
  EXPECT_EQ(nullptr, resource->context());
  EXPECT_FALSE(resource->link.linked());
  EXPECT_EQ(0, resource->referrerCount());
  finish(first);
  finish(second);
}

}  // namespace
