// A character in the running program: the controller factory makes it for
// its model, the input's buttons reach it as the main character's
// controller, the model's direct control gives it a direct waypoint target
// or plays the waypoint model pose's animation, and the end of a held
// sequence sends it along the trajectory named after the model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/model_animation_component.h"
#include "app/application.h"
#include "camera/scene_camera.h"
#include "characters/boat_control.h"
#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/controller_target.h"
#include "core/camera_modes.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "input/input_virtual_button.h"
#include "input/input_virtual_buttons.h"
#include "objects/model.h"
#include "tests/objects/model_fixture.h"
#include "tests/world/pose_world_fixture.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// The last animation the test's factory made, so that a test sees what the
// model plays.
FakeModelAnimation* g_lastAnimation = nullptr;
std::unique_ptr<ModelAnimation> makeRecordingAnimation(Model&) {
  auto animation = std::make_unique<FakeModelAnimation>(std::vector<std::string>{"root"});
  g_lastAnimation = animation.get();
  return animation;
}

class CharacterModelTest : public PoseWorldTest {
 protected:
  ~CharacterModelTest() override {
    scene.setMainCharacter(ObjectHandle());
    setModelAnimationFactory(&createModelAnimationComponent);
    g_lastAnimation = nullptr;
  }

  // "hero" at (1, 0, -3) with a controller of that type made by the
  // program's factory.
  Model* hero(ModelControllerType type = ModelControllerType_CHARACTER) {
    Model* model = scene.createModel("hero", "hero", at(1, 0, -3), 0);
    if (!model || !model->createController(int32_t(type))) return nullptr;
    return model;
  }
  static Character* character(Model* model) {
    return model ? dynamic_cast<Character*>(model->controller()) : nullptr;
  }

  // The hero as the main character under the Game camera mode, with a
  // scene camera that takes its kind from the mode (the first-person kind).
  Character* mainCharacterInGameMode() {
    Model* model = hero();
    if (!model) return nullptr;
    if (!m_camera) {
      SceneCameraObject* object = scene.cameras().add("default");
      m_camera = object ? sceneCameraOf(object->camera()) : nullptr;
      if (!m_camera) return nullptr;
      m_camera->setSourceOverride(kCameraSourceByMode);
    }
    app.cameras.cameraMode = CAMERA_MODE_GAME;
    scene.setMainCharacter(ObjectHandle(model));
    return character(model);
  }

  void press(uint32_t button, ButtonCode code) {
    app.input->buttons().dispatch(button, code, TimeFrame());
  }

 private:
  SceneCamera* m_camera = nullptr;
};

TEST_F(CharacterModelTest, TheFactoryMakesCharactersAndBoats) {
  ASSERT_TRUE(databaseReady);
  const struct {
    ModelControllerType type;
    const char* name;
  } cases[] = {{ModelControllerType_CHARACTER, "hero"}, {ModelControllerType_BOAT, "boat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model* model = scene.createModel("hero", c.name, at(0, 0, 0), 0);
    ASSERT_NE(nullptr, model);
    ASSERT_TRUE(model->createController(int32_t(c.type)));
    ASSERT_NE(nullptr, model->controller());
    EXPECT_EQ(c.type, model->controller()->kind());
    auto* controller = dynamic_cast<ModelController*>(model->controller());
    ASSERT_NE(nullptr, controller);
    if (c.type == ModelControllerType_CHARACTER) {
      EXPECT_NE(nullptr, dynamic_cast<Character*>(controller));
    } else {
      EXPECT_NE(nullptr, dynamic_cast<BoatControl*>(controller));
    }
    // Their speed tables take the scripts' entries.
    LogCapture log;
    EXPECT_TRUE(setCharacterSpeed(*controller, 0, 2.0f));
    EXPECT_TRUE(log.has(std::string(c.type == ModelControllerType_CHARACTER ? "Set character ["
                                                                            : "Set boat [") +
                        c.name + "] speed [0] to [2.000000]"));
  }
}

// Each row presses buttons on a fresh main character and names what the
// character then reports.
TEST_F(CharacterModelTest, TheMainCharactersButtonsReachTheCharacter) {
  ASSERT_TRUE(databaseReady);
  struct Press {
    uint32_t button;
    ButtonCode code;
  };
  const struct {
    const char* name;
    std::vector<Press> presses;
    const char* direction;
    const char* movement;
    bool run;
  } cases[] = {
      {"forward held", {{BTN_FORWARD, BUTTON_DOWN}}, "fw", "walk", false},
      {"forward released", {{BTN_FORWARD, BUTTON_DOWN}, {BTN_FORWARD, BUTTON_UP}}, "none", "idle",
       false},
      {"back and left", {{BTN_BACK, BUTTON_DOWN}, {BTN_LEFT, BUTTON_DOWN}}, "bk+left", "walk",
       false},
      {"forward and right", {{BTN_FORWARD, BUTTON_DOWN}, {BTN_RIGHT, BUTTON_DOWN}}, "fw+right",
       "walk", false},
      {"move mode held runs", {{BTN_SWITCHMOVE, BUTTON_DOWN}, {BTN_FORWARD, BUTTON_DOWN}}, "fw",
       "run", true},
      {"always run", {{BTN_ALWAYSRUN, BUTTON_FIRE}, {BTN_LEFT, BUTTON_DOWN}}, "left", "run", true},
      {"auto-move walks forward", {{BTN_AUTOMOVE, BUTTON_FIRE}}, "fw", "walk", false},
      {"back ends auto-move", {{BTN_AUTOMOVE, BUTTON_FIRE}, {BTN_BACK, BUTTON_DOWN}}, "bk", "walk",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Character* walker = mainCharacterInGameMode();
    ASSERT_NE(nullptr, walker);
    for (const Press& p : c.presses) press(p.button, p.code);
    EXPECT_EQ(c.direction, walker->getState("direction"));
    EXPECT_EQ(c.movement, walker->getState("movement"));
    EXPECT_EQ(c.run, walker->isRun());
    app.input->buttons().clearTransient();
    scene.setMainCharacter(ObjectHandle());
    scene.removeModel(&walker->model());
  }
}

TEST_F(CharacterModelTest, OutsideTheGameModeTheMoveButtonsLeaveTheCharacterAlone) {
  ASSERT_TRUE(databaseReady);
  Character* walker = mainCharacterInGameMode();
  ASSERT_NE(nullptr, walker);
  // The Dialog mode's pointer owns the mouse: a press is refused.
  app.cameras.cameraMode = CAMERA_MODE_DIALOG;
  press(BTN_FORWARD, BUTTON_DOWN);
  press(BTN_ALWAYSRUN, BUTTON_FIRE);
  EXPECT_EQ("none", walker->getState("direction"));
  EXPECT_FALSE(walker->isRun());
  EXPECT_EQ(0u, walker->stateFlags() & Character::kForwardKey);
}

// The script's crouch and item buttons reach the main character through the
// input's controller, as the program connects it.
TEST_F(CharacterModelTest, CrouchAndItemReachTheCharacter) {
  ASSERT_TRUE(databaseReady);
  Character* walker = mainCharacterInGameMode();
  ASSERT_NE(nullptr, walker);
  InputModelController* controller = inputMainController();
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(InputModelController::kCharacter, controller->getType());

  controller->flipCrouch();
  EXPECT_TRUE(walker->isCrouch());
  EXPECT_EQ("crouch", walker->getState("stance"));
  controller->setCrouch(false);
  EXPECT_FALSE(walker->isCrouch());
  EXPECT_EQ("stand", walker->getState("stance"));
  controller->flipItem();
  EXPECT_TRUE(walker->isItem());
  EXPECT_EQ("stand_item", walker->getState("stance"));
  controller->setItem(false);
  EXPECT_FALSE(walker->isItem());

  // A camera-mode change lets go of the held keys; crouch and item stay.
  controller->setCrouch(true);
  controller->setMoveForward(true);
  EXPECT_EQ("fw", walker->getState("direction"));
  controller->resetState();
  EXPECT_EQ("none", walker->getState("direction"));
  EXPECT_TRUE(walker->isCrouch());
}

TEST_F(CharacterModelTest, DirectControlGivesTheCharacterADirectWaypointTarget) {
  ASSERT_TRUE(databaseReady);
  Model* model = hero();
  Character* walker = character(model);
  ASSERT_NE(nullptr, walker);
  ASSERT_TRUE(walker->setEvent("onMoveDone", "arrived"));
  EXPECT_TRUE(model->setDirectControlTarget("door", false));
  ASSERT_NE(nullptr, walker->animator().target());
  EXPECT_EQ(ControllerTargetKind_DIRECT_WAYPOINT, walker->animator().target()->getKind());
  EXPECT_STREQ("door", walker->animator().target()->getName());
  EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, walker->animator().state());
  EXPECT_TRUE(walker->hasTarget());
  // The command cleared the handlers.
  EXPECT_STREQ("", walker->handlerName(0));
}

TEST_F(CharacterModelTest, DirectControlFromAModelWaypointPlaysItsAnimation) {
  std::unique_ptr<ZelkPose_Model> pose = pose_world::modelPose("hero_at_door", "hero", at(5, 0, 0));
  copyPoseText(pose->animation, "hero.open_door");
  writePackage(pose_world::sourceText({pose.get()}));
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(scene.waypointSet().load());
  setModelAnimationFactory(&makeRecordingAnimation);
  Model* model = hero();
  Character* walker = character(model);
  ASSERT_NE(nullptr, walker);
  ASSERT_NE(nullptr, g_lastAnimation);
  FakeModelAnimation* animation = g_lastAnimation;

  // A walk under way ends when the model plays the pose's animation.
  ASSERT_TRUE(walker->go2waypoint("door", false));
  EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, walker->animator().state());
  animation->played.clear();
  EXPECT_TRUE(model->setDirectControlTarget("hero_at_door", true));
  ASSERT_EQ(1u, animation->played.size());
  EXPECT_NE(std::string::npos, animation->played[0].find("^hero.open_door"))
      << animation->played[0];
  EXPECT_EQ(CharacterAnimatorState_DISABLED, walker->animator().state());

  // A name that is no model waypoint is reported and nothing plays.
  LogCapture log;
  animation->played.clear();
  EXPECT_TRUE(model->setDirectControlTarget("nowhere", true));
  EXPECT_TRUE(log.has("Model [hero]: Expected model waypoint destination (nowhere) for direct "
                      "control target"));
  EXPECT_TRUE(animation->played.empty());
}

TEST_F(CharacterModelTest, TheEndOfAHeldSequenceWalksTheTrajectoryNamedAfterTheModel) {
  ASSERT_TRUE(databaseReady);
  Model* model = hero();
  Character* walker = character(model);
  ASSERT_NE(nullptr, walker);
  ASSERT_TRUE(walker->setEvent("onActionDone", "acted"));
  EXPECT_TRUE(model->notifyControllerName());
  ASSERT_NE(nullptr, walker->animator().target());
  EXPECT_EQ(ControllerTargetKind_TRAJECTORY, walker->animator().target()->getKind());
  EXPECT_STREQ("hero", walker->animator().target()->getName());
  EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, walker->animator().state());
  EXPECT_STREQ("", walker->handlerName(2));
}

}  // namespace
