// The world as the input sees it through the application: whether a scene
// is current, the scene camera's control kind and pose (none during a
// load), and the main character's controller behind the input's
// controller interface.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "camera/scene_camera.h"
#include "characters/model_controller_factory.h"
#include "tests/characters/model_controller_fixture.h"
#include "input/input_services.h"
#include "objects/model.h"
#include "tests/objects/model_motion_fixture.h"
#include "tests/world/pose_world_fixture.h"
#include "world/save_game.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// Counts the let-go of held state and records the input's operations; its
// camera pose adds the model's position, as a character's does.
class ResetCountingController : public RecordingModelController {
 public:
  using RecordingModelController::RecordingModelController;
  // Counted apart from the recorded calls, so clearing that list in the middle of a test leaves
  // the count intact.
  void resetFlags() override { ++resets; }
  // Adds the translation alone and leaves the axes of the pose as they came in. The transform is
  // read at the time of the call, so a hero at (1, 2, -3) turns an offset of (0.5, 0.25, 1) into
  // (1.5, 2.25, -2).
  void getCameraPose(Matrix34& pose) override {
    Matrix34 world;
    model().copyWorldTransform(world);
    pose.t.addVector3(world.t);
  }
  // Default stream formatting drops trailing zeros, so 1.0f, 2.0f, 3.0f is recorded as
  // "pointerMotion 1 2 3".
  void pointerMotion(float dx, float dy, float wheel) override {
    std::ostringstream text;
    text << "pointerMotion " << dx << " " << dy << " " << wheel;
    record(text.str());
  }
  // The flag is part of the recorded text, here and in the setters below, so a call that arrives
  // with the wrong value fails the comparison as a missing call would.
  void setMoveForward(bool on) override { record(on ? "setMoveForward 1" : "setMoveForward 0"); }
  void setMoveBack(bool on) override { record(on ? "setMoveBack 1" : "setMoveBack 0"); }
  void setMoveLeft(bool on) override { record(on ? "setMoveLeft 1" : "setMoveLeft 0"); }
  void setMoveRight(bool on) override { record(on ? "setMoveRight 1" : "setMoveRight 0"); }
  void setRun(bool on) override { record(on ? "setRun 1" : "setRun 0"); }
  void flipRun() override { record("flipRun"); }
  // The argument is written down as it arrives: switchAutoMove(false) gives "switchAutoMove 0".
  void switchAutoMove(bool off) override { record(off ? "switchAutoMove 1" : "switchAutoMove 0"); }
  void jump() override { record("jump"); }
  void flipCrouch() override { record("flipCrouch"); }
  void setCrouch(bool on) override { record(on ? "setCrouch 1" : "setCrouch 0"); }
  void flipItem() override { record("flipItem"); }
  void setItem(bool on) override { record(on ? "setItem 1" : "setItem 0"); }
  int resets = 0;
};

// The maker below is a plain function and cannot capture anything, so the kind travels through
// this variable. It has to be set before createController runs.
ModelControllerType g_madeKind = ModelControllerType_CHARACTER;
std::unique_ptr<ModelControllerService> makeCountingController(int32_t, Model& model) {
  return std::make_unique<ResetCountingController>(model, g_madeKind);
}

class InputWorldServiceTest : public PoseWorldTest {
 protected:
  // The load test leaves the flag set. Clearing it here also covers a test body that an ASSERT
  // ended early.
  ~InputWorldServiceTest() override {
    if (g_saveGame) g_saveGame->sceneLoading = false;
  }

  // "hero" at (1, 2, -3) with a controller of that kind.
  Model* heroWithController(ModelControllerType kind) {
    Model* hero = scene.createModel("hero", "hero", at(1, 2, -3), 0);
    if (!hero) return nullptr;
    g_madeKind = kind;
    // The counting maker is installed just for the one createController call. The usual factory is
    // put back before the result is looked at, so a failed creation does not leave the test's
    // maker in place for later tests.
    setModelControllerFactory(&makeCountingController);
    const bool made = hero->createController(int32_t(kind));
    setModelControllerFactory(&createControllerForModel);
    return made ? hero : nullptr;
  }
};

// The inner block ends the application while the surroundings live on, so the last check sees the
// state after its destruction. Inside the block the world is already connected, yet without a
// scene each question gets its "nothing" answer: false, null or -1.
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

  SceneCameraObject* object = scene.cameras().add("default");
  ASSERT_NE(nullptr, object);
  SceneCamera* camera = sceneCameraOf(object->camera());
  ASSERT_NE(nullptr, camera);
  Matrix34 placed = at(4, 5, 6);
  // A quarter turn about the second axis: rows 0 and 2 change and row 1 stays. A pose that lost
  // its rotation on the way would show (1, 0, 0) in row 0 and fail below.
  placed.axes.row[0] = Vector3(0, 0, -1);
  placed.axes.row[2] = Vector3(1, 0, 0);
  camera->applyPose(placed, TimeFrame());
  // Each override has to come back unchanged, the by-mode value included. The last one, 7, stays
  // set for the rest of the test.
  const int32_t kinds[] = {kCameraSourceByMode, 2, 7};
  for (int32_t kind : kinds) {
    camera->setSourceOverride(kind);
    EXPECT_EQ(kind, inputSceneCameraControlKind());
  }
  ASSERT_TRUE(inputSceneCameraPose(pose));
  EXPECT_EQ(Vector3(4, 5, 6), pose.t);
  EXPECT_EQ(Vector3(0, 0, -1), pose.axes.row[0]);
  EXPECT_EQ(Vector3(1, 0, 0), pose.axes.row[2]);

  ASSERT_NE(nullptr, g_saveGame);
  // The camera still has kind 7 and its pose, so the -1 and the false that follow come from the
  // loading flag alone.
  g_saveGame->sceneLoading = true;
  EXPECT_EQ(-1, inputSceneCameraControlKind());
  EXPECT_FALSE(inputSceneCameraPose(pose));
}

TEST_F(InputWorldServiceTest, NoControllerWithoutAMainCharacterThatHasOne) {
  ASSERT_TRUE(databaseReady);
  EXPECT_EQ(nullptr, inputMainController()) << "no main character";
  Model* crate = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate);
  // The crate never had createController called, so being the main character is not enough to get
  // a controller.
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
  // The cases share one scene: each turn makes its own "hero", and the end of the turn removes it
  // and empties the main character handle.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Model* hero = heroWithController(c.kind);
    ASSERT_NE(nullptr, hero);
    scene.setMainCharacter(ObjectHandle(hero));
    InputModelController* controller = inputMainController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(c.type, controller->getType());
    // The cast holds because heroWithController had the counting maker build this controller. It
    // gives the test the recording side of what `controller` reaches through the input's
    // interface.
    auto* recording = static_cast<ResetCountingController*>(hero->controller());
    // Drops whatever was recorded while the hero was set up and selected, so the comparison below
    // sees the eye height call alone.
    recording->calls.clear();
    EXPECT_FLOAT_EQ(1.5f, controller->getEyeHeight(false));
    EXPECT_EQ(std::vector<std::string>{"getEyeHeight 0"}, recording->calls);

    // The controller places the camera pose: here it adds the model's position.
    Matrix34 pose = at(0.5f, 0.25f, 1.0f);
    controller->getCameraPose(pose);
    EXPECT_EQ(Vector3(1.5f, 2.25f, -2.0f), pose.t);
    EXPECT_EQ(Vector3(1, 0, 0), pose.axes.row[0]);

    // Forgetting the movement state lets go of the controller's held flags;
    // the other calls reach the controller's operations of the same names.
    const int before = recording->resets;
    // Taking the input at the selection already let go of the held state.
    EXPECT_EQ(1, before);
    controller->resetState();
    EXPECT_EQ(before + 1, recording->resets);
    recording->calls.clear();
    // On and off values are mixed so that a forwarder passing a constant would be noticed. The
    // list below is compared whole, so order, repeats and extra calls count too.
    controller->pointerMotion(1.0f, 2.0f, 3.0f);
    controller->setMoveForward(true);
    controller->setMoveBack(false);
    controller->setMoveLeft(true);
    controller->setMoveRight(false);
    controller->setRun(true);
    controller->flipRun();
    controller->switchAutoMove(false);
    controller->jump();
    controller->flipCrouch();
    controller->setCrouch(true);
    controller->flipItem();
    controller->setItem(true);
    EXPECT_EQ((std::vector<std::string>{
                  "pointerMotion 1 2 3", "setMoveForward 1", "setMoveBack 0", "setMoveLeft 1",
                  "setMoveRight 0", "setRun 1", "flipRun", "switchAutoMove 0", "jump",
                  "flipCrouch", "setCrouch 1", "flipItem", "setItem 1"}),
              recording->calls);

    // Once the character is gone the controller the input still holds
    // answers as none.
    scene.removeModel(hero);
    EXPECT_EQ(0, controller->getType());
    EXPECT_FLOAT_EQ(0.0f, controller->getEyeHeight(false));
    controller->resetState();
    pose = at(0.5f, 0.25f, 1.0f);
    controller->getCameraPose(pose);
    EXPECT_EQ(Vector3(0.5f, 0.25f, 1.0f), pose.t);
    EXPECT_EQ(nullptr, inputMainController());
    scene.setMainCharacter(ObjectHandle());
  }
}

}  // namespace
