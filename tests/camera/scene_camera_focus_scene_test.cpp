// The depth-of-field focus on the main character of a scene: its head
// counts only while the model is shown, visible this frame and present in
// the game phase; otherwise the focus stays where the smoother holds it, or
// at the farthest focus distance before the smoother has started.
#include <gtest/gtest.h>

#include "camera/scene_camera.h"
#include "core/camera_modes.h"
#include "objects/model.h"
#include "render/sky_data.h"
#include "render/video_system.h"
#include "tests/camera/scene_camera_fixture.h"
#include "tests/objects/model_fixture.h"
#include "tests/objects/model_motion_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

class SceneCameraFocusSceneTest : public SeamWorldTest {
 protected:
  SceneCameraFocusSceneTest() {
    // The camera keeps the pose it is given (Movie holds the current pose).
    scope.host.mode = CAMERA_MODE_MOVIE;
    VideoSettings& profile = app.video->profile();
    m_savedProfile = profile;
    profile.ppDepth = 1;
    profile.details = 2;
    m_savedPostProcessing = app.video->postProcessing;
    app.video->postProcessing = true;
  }
  ~SceneCameraFocusSceneTest() override {
    app.video->profile() = m_savedProfile;
    app.video->postProcessing = m_savedPostProcessing;
  }

  // The scene's current camera, at the origin looking along +x. The
  // scene's sky is not published, so the focus lands in the host's record.
  static SceneCamera* placeCamera(Scene& scene) {
    skyAtmosphere().reset();
    SceneCameraObject* object = scene.cameras().add("focus");
    SceneCamera* camera = object ? sceneCameraOf(object->camera()) : nullptr;
    if (!camera) return nullptr;
    camera->applyPose(cameraLookingAlong(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)),
                      cameraTestFrame(1.0, 0.0));
    return camera;
  }

  static constexpr uint64_t kDrawn = Model::kShown | Model::kVisible | Model::kPresent;
  SceneCameraHostScope scope;

 private:
  VideoSettings m_savedProfile;
  bool m_savedPostProcessing = false;
};

TEST_F(SceneCameraFocusSceneTest, TheMainCharacterCountsOnlyWhileShownVisibleAndPresent) {
  ASSERT_TRUE(databaseReady);
  const float kFarthest = 20.0f;  // dof_maximum_focus_distance
  const struct {
    const char* what;
    uint64_t flags;
    float focus;
  } cases[] = {
      {"shown, visible and present", kDrawn, 5.0f},
      {"not present", Model::kShown | Model::kVisible, kFarthest},
      {"not visible this frame", Model::kShown | Model::kPresent, kFarthest},
      {"hidden", Model::kVisible | Model::kPresent, kFarthest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("game");
    // The crate has no head bone: its head is its own place, 5 ahead.
    Model* hero = scene.createModel("crate", "hero", at(5.0f, 0.0f, 0.0f), 0);
    ASSERT_NE(nullptr, hero);
    hero->setMainCharacter(true);
    ASSERT_EQ(hero, scene.mainCharacter());
    hero->flags = (hero->flags & ~kDrawn) | c.flags;
    SceneCamera* camera = placeCamera(scene);
    ASSERT_NE(nullptr, camera);
    camera->update(cameraTestFrame(1.0, 0.04));
    EXPECT_NEAR(c.focus, scope.host.defaults[1], 1e-4f);
    EXPECT_EQ(c.flags == kDrawn ? 2 : 0, camera->focusSmoother().stageCount());
    scene.release();
  }
}

TEST_F(SceneCameraFocusSceneTest, AMainCharacterThatIsNoLongerDrawnKeepsTheSmoothedFocus) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* hero = scene.createModel("crate", "hero", at(5.0f, 0.0f, 0.0f), 0);
  ASSERT_NE(nullptr, hero);
  hero->setMainCharacter(true);
  hero->flags |= kDrawn;
  SceneCamera* camera = placeCamera(scene);
  ASSERT_NE(nullptr, camera);
  camera->update(cameraTestFrame(1.0, 0.04));
  ASSERT_NEAR(5.0f, scope.host.defaults[1], 1e-4f);
  // Leaving the game phase: the focus stays at what the smoother holds.
  hero->flags &= ~Model::kPresent;
  hero->moveTo(at(9.0f, 0.0f, 0.0f), cameraTestFrame(1.04, 0.04));
  camera->update(cameraTestFrame(1.04, 0.04));
  EXPECT_NEAR(5.0f, scope.host.defaults[1], 1e-4f);
  // Back in it, the focus moves towards the character's new place.
  hero->flags |= Model::kPresent;
  camera->update(cameraTestFrame(1.08, 0.04));
  EXPECT_GT(scope.host.defaults[1], 5.0f + 1e-3f);
  EXPECT_LT(scope.host.defaults[1], 9.0f);
  scene.release();
}

// The game camera stands over an animated main character by its eye bone as
// posed, not as bound: the fake skeleton's "eyel" (bone 1 of "bip01",
// "eyel") stands 2 high posed and a quarter of that, turned, bound.
TEST_F(SceneCameraFocusSceneTest, TheGameCameraTakesTheEyeOfTheCharactersPose) {
  ASSERT_TRUE(databaseReady);
  const ModelAnimationFactory savedAnimations = modelAnimationFactory();
  const ModelControllerFactory savedControllers = modelControllerFactory();
  setModelAnimationFactory([](Model&) -> std::unique_ptr<ModelAnimation> {
    return std::make_unique<FakeModelAnimation>(std::vector<std::string>{"bip01", "eyel"});
  });
  setModelControllerFactory([](int32_t kind, Model&) -> std::unique_ptr<ModelControllerService> {
    return std::make_unique<RecordingController>(ModelControllerType(kind));
  });
  {
    Scene scene("game");
    Model* hero = scene.createModel("crate", "hero", at(5.0f, 0.0f, 0.0f), 0);
    ASSERT_NE(nullptr, hero);
    hero->setMainCharacter(true);
    ASSERT_TRUE(hero->createController(ModelControllerType_CHARACTER));
    hero->setScale(Vector3(1.0f, 3.0f, 1.0f));
    SceneCamera* camera = placeCamera(scene);
    ASSERT_NE(nullptr, camera);
    GameCameraCharacter character;
    ASSERT_TRUE(camera->mainCharacter(character));
    // The posed eye, scaled, and the eye's offset of 0.15 above it.
    EXPECT_FLOAT_EQ(2.0f * 3.0f + 0.15f, character.eyeHeight);
    EXPECT_FLOAT_EQ(5.0f, character.world.t.x);
    scene.release();
  }
  setModelAnimationFactory(savedAnimations);
  setModelControllerFactory(savedControllers);
}

}  // namespace
