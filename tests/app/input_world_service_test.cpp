// The world as the input sees it through the application: whether a scene
// is current, the scene camera's control kind and pose (none during a
// load), and the main character's controller behind the input's
// controller interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera/scene_camera_seam.h"
#include "characters/model_controller_factory.h"
#include "input/input_services.h"
#include "objects/model.h"
#include "tests/objects/model_motion_fixture.h"
#include "tests/world/pose_world_fixture.h"
#include "world/save_game.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

class ResetCountingController : public RecordingController {
 public:
  explicit ResetCountingController(ModelControllerType kind) : RecordingController(kind) {}
  void resetFlags() override { ++resets; }
  int resets = 0;
};

ModelControllerType g_madeKind = ModelControllerType_CHARACTER;
std::unique_ptr<ModelController> makeCountingController(int32_t, Model&) {
  return std::make_unique<ResetCountingController>(g_madeKind);
}

class InputWorldServiceTest : public PoseWorldTest {
 protected:
  ~InputWorldServiceTest() override {
    if (g_saveGame) g_saveGame->sceneLoading = false;
  }

  // "hero" at (1, 2, -3) with a controller of that kind.
  Model* heroWithController(ModelControllerType kind) {
    Model* hero = scene.createModel("hero", "hero", at(1, 2, -3), 0);
    if (!hero) return nullptr;
    g_madeKind = kind;
    setModelControllerFactory(&makeCountingController);
    const bool made = hero->createController(int32_t(kind));
    setModelControllerFactory(&createControllerForModel);
    return made ? hero : nullptr;
  }
};

TEST(InputWorldServiceAlone, WithoutAnApplicationTheInputSeesNoWorld) {
  RunSurroundings surroundings;
  {
    Application app;
    ASSERT_NE(nullptr, inputServices().world);
    EXPECT_FALSE(inputHasScene());
    EXPECT_EQ(nullptr, inputMainController());
    EXPECT_EQ(-1, inputSceneCameraControlKind());
    Matrix34 pose(1.0f);
    EXPECT_FALSE(inputSceneCameraPose(pose));
  }
  EXPECT_EQ(nullptr, inputServices().world);
}

TEST_F(InputWorldServiceTest, TheSceneCameraGivesItsKindAndPoseExceptDuringALoad) {
  EXPECT_TRUE(inputHasScene());
  Matrix34 pose(1.0f);
  // A scene without cameras.
  EXPECT_EQ(-1, inputSceneCameraControlKind());
  EXPECT_FALSE(inputSceneCameraPose(pose));

  SceneCameraObject* object = scene.addCamera("default");
  ASSERT_NE(nullptr, object);
  auto* camera = dynamic_cast<SceneCameraSeam*>(object->camera());
  ASSERT_NE(nullptr, camera);
  Matrix34 placed = at(4, 5, 6);
  placed.axes.row[0] = Vector3(0, 0, -1);
  placed.axes.row[2] = Vector3(1, 0, 0);
  camera->place(placed);
  const int32_t kinds[] = {SceneCameraSeam::kPlacementByMode, 2, 7};
  for (int32_t kind : kinds) {
    camera->setPlacementKind(kind);
    EXPECT_EQ(kind, inputSceneCameraControlKind());
  }
  ASSERT_TRUE(inputSceneCameraPose(pose));
  EXPECT_EQ(Vector3(4, 5, 6), pose.t);
  EXPECT_EQ(Vector3(0, 0, -1), pose.axes.row[0]);
  EXPECT_EQ(Vector3(1, 0, 0), pose.axes.row[2]);

  ASSERT_NE(nullptr, g_saveGame);
  g_saveGame->sceneLoading = true;
  EXPECT_EQ(-1, inputSceneCameraControlKind());
  EXPECT_FALSE(inputSceneCameraPose(pose));
}

TEST_F(InputWorldServiceTest, NoControllerWithoutAMainCharacterThatHasOne) {
  ASSERT_TRUE(databaseReady);
  EXPECT_EQ(nullptr, inputMainController()) << "no main character";
  Model* crate = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate);
  scene.setMainCharacter(ObjectHandle(crate));
  EXPECT_EQ(nullptr, inputMainController()) << "a main character without controller";
  scene.setMainCharacter(ObjectHandle());
}

TEST_F(InputWorldServiceTest, TheMainCharactersControllerAnswersWhatItHas) {
  ASSERT_TRUE(databaseReady);
  const struct {
    ModelControllerType kind;
    int type;
  } cases[] = {
      {ModelControllerType_CHARACTER, InputModelController::kCharacter},
      {ModelControllerType_BOAT, InputModelController::kBoat},
      {ModelControllerType_POSITION, InputModelController::kPosition},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Model* hero = heroWithController(c.kind);
    ASSERT_NE(nullptr, hero);
    scene.setMainCharacter(ObjectHandle(hero));
    InputModelController* controller = inputMainController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(c.type, controller->getType());
    EXPECT_FLOAT_EQ(hero->getEyeHeight(false), controller->eyeHeight(false));

    // The model's position is added to the pose's position row.
    Matrix34 pose = at(0.5f, 0.25f, 1.0f);
    controller->addModelPosition(pose);
    EXPECT_EQ(Vector3(1.5f, 2.25f, -2.0f), pose.t);
    EXPECT_EQ(Vector3(1, 0, 0), pose.axes.row[0]);

    // Forgetting the movement state lets go of the controller's held flags;
    // what the model controller does not offer reaches nothing.
    auto* recording = static_cast<ResetCountingController*>(hero->controller());
    const int before = recording->resets;
    // Taking the input at the selection already let go of the held state.
    EXPECT_EQ(1, before);
    controller->resetState();
    EXPECT_EQ(before + 1, recording->resets);
    recording->calls.clear();
    controller->pointerMotion(1.0f, 2.0f, 3.0f);
    controller->setMoveForward(true);
    controller->setRun(true);
    controller->automove(false);
    controller->jump();
    controller->flipCrouch();
    controller->setItem(true);
    EXPECT_TRUE(recording->calls.empty());

    // Once the character is gone the controller the input still holds
    // answers as none.
    scene.removeModel(hero);
    EXPECT_EQ(0, controller->getType());
    EXPECT_FLOAT_EQ(0.0f, controller->eyeHeight(false));
    controller->resetState();
    pose = at(0.5f, 0.25f, 1.0f);
    controller->addModelPosition(pose);
    EXPECT_EQ(Vector3(0.5f, 0.25f, 1.0f), pose.t);
    EXPECT_EQ(nullptr, inputMainController());
    scene.setMainCharacter(ObjectHandle());
  }
}

}  // namespace
