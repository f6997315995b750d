// The base controller: what it answers for the operations a controller kind
// does not support, how the model's controller interface reaches its
// operations, its position smoother, the factory and the speed setter.
#include "characters/model_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "characters/model_controller_factory.h"
#include "core/matrix34.h"
#include "core/quaternion.h"
#include "tests/characters/model_controller_fixture.h"
#include "tests/objects/model_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Runs controllers against one placed model and judges them by what they leave behind: the calls
// list that BareController and its subclasses fill, and the messages a LogCapture collects. The
// expected base answers are data in optionalCases(), and expectBaseAnswers() replays them, so a
// bare controller and a position controller from the factory meet the same table. Each LogCapture
// is opened just before the calls it judges, so that its counts concern those calls.
class ModelControllerTest : public ModelTest {
 protected:
  // Makes the model on the first call and hands out the same one afterwards. It is placed before a
  // controller can be built on it, because the smoother test expects the stages to start at (2,
  // 0.5, -4); the name crate_far returns in the speed setter's messages.
  Model& crate() {
    if (!m_crate) {
      m_crate = model(resource("crate", {"box"}), "crate_far");
      Matrix34 placed(1.0f);
      placed.t = Vector3(2.0f, 0.5f, -4.0f);
      m_crate->setWorldTransform(placed);
    }
    return *m_crate;
  }

 private:
  Model* m_crate = nullptr;
};

// Every operation the base answers, with the message it logs (none: no
// message) and its result.
struct OptionalCase {
  const char* name;
  std::function<bool(ModelController&)> call;
  const char* message;
  bool result;
};

// Two rows turn other results into bool: getState() counts as true when its text is not empty,
// getEyeHeight(true) when it is not 0. A false in those rows therefore stands for an empty state
// and a height of 0.
const std::vector<OptionalCase>& optionalCases() {
  static const std::vector<OptionalCase> cases = {
      {"isCrouch", [](ModelController& c) { return c.isCrouch(); }, nullptr, false},
      {"isItem", [](ModelController& c) { return c.isItem(); }, nullptr, false},
      {"isRun", [](ModelController& c) { return c.isRun(); }, nullptr, false},
      {"setEvent", [](ModelController& c) { return c.setEvent("on_stop", "handler"); },
       "Controller not support optional EVENTS", false},
      {"finishAction", [](ModelController& c) { return c.finishAction("open"); }, nullptr, true},
      {"getState", [](ModelController& c) { return !c.getState("walk").empty(); },
       "Controller NOT support getCUrrentState()", false},
      {"run", [](ModelController& c) { return c.run("x"); }, "Controller NOT support RUN", false},
      {"getEye",
       [](ModelController& c) {
         Matrix34 eye(1.0f);
         return c.getEye(eye);
       },
       "Controller NOT support EyeGET method()", false},
      {"stay", [](ModelController& c) { return c.stay(); },
       "Controller NOT support NONE target type", false},
      {"go2waypoint", [](ModelController& c) { return c.go2waypoint("{door}", false); },
       "Controller NOT support WAYPOINT target type", false},
      {"follow2model", [](ModelController& c) { return c.follow2model("hero", 1.0f, 5.0f); },
       "Controller NOT support FOLLOW target type", false},
      {"go2trajectory", [](ModelController& c) { return c.go2trajectory("crate_far", false); },
       "Controller NOT support TRAJECTORY target type", false},
      {"push", [](ModelController& c) { return c.push(); }, nullptr, true},
      {"pop", [](ModelController& c) { return c.pop(); }, nullptr, true},
      {"getEyeHeight", [](ModelController& c) { return c.getEyeHeight(true) != 0.0f; }, nullptr,
       false},
  };
  return cases;
}

// Each row gets its own LogCapture, so the count of one message belongs to that row alone.
// ASSERT_EQ guards the access to messages()[0]; when it fails it leaves only this function,
// skipping the remaining rows while the calling test goes on.
void expectBaseAnswers(ModelController& controller) {
  for (const OptionalCase& c : optionalCases()) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(c.result, c.call(controller));
    if (c.message) {
      ASSERT_EQ(1u, log.messages().size());
      EXPECT_EQ(c.message, log.messages()[0].text);
      EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
    } else {
      EXPECT_TRUE(log.messages().empty());
    }
  }
}

TEST_F(ModelControllerTest, TheBaseAnswersEveryOptionalOperationAsItsTableSays) {
  BareController controller(crate());
  expectBaseAnswers(controller);
  // The operations without an answer change nothing and log nothing.
  LogCapture log;
  Matrix34 pose(1.0f);
  pose.t = Vector3(1.0f, 2.0f, 3.0f);
  controller.getCameraPose(pose);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), pose.t);
  controller.stopNow();
  controller.setLimits(Vector3(1.0f, 1.0f, 1.0f));
  controller.resetFlags();
  controller.pointerMotion(1.0f, 2.0f, 3.0f);
  controller.setMoveForward(true);
  controller.setMoveBack(true);
  controller.setMoveLeft(true);
  controller.setMoveRight(true);
  controller.flipCrouch();
  controller.flipItem();
  controller.setCrouch(true);
  controller.setItem(true);
  controller.refreshRun();
  controller.setRun(true);
  controller.flipRun();
  controller.switchAutoMove(false);
  controller.jump();
  EXPECT_TRUE(log.messages().empty());
  // The list has not been cleared since construction, so empty means that neither the table's
  // operations nor the ones above were routed to a recording override, for example stopNow() to
  // stop().
  EXPECT_TRUE(controller.calls.empty());
  // flipCrouch() and then setCrouch(true) would leave a stored flag at true, so false shows that
  // the base keeps none.
  EXPECT_FALSE(controller.isCrouch());
  EXPECT_FALSE(controller.isRun());
}

TEST_F(ModelControllerTest, APositionControllerKeepsTheBaseAnswers) {
  std::unique_ptr<ModelController> controller =
      createModelController(ModelControllerType_POSITION, crate());
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(ModelControllerType_POSITION, controller->getType());
  expectBaseAnswers(*controller);
  LogCapture log;
  EXPECT_FALSE(setCharacterSpeed(*controller, 0, 2.0f));
  EXPECT_EQ(std::vector<std::string>{"Invalid controller type"}, log.texts());
}

// The whole list of recorded calls is compared, so extra calls and a changed order fail too:
// selectMainCharacter() must give resetState before stay, and deselectMainCharacter() must reach
// no recorded operation.
TEST_F(ModelControllerTest, TheModelsInterfaceReachesTheControllersOperations) {
  RecordingModelController controller(crate());
  ModelControllerService& service = controller;
  controller.target = true;
  controller.eye.t = Vector3(7.0f, 8.0f, 9.0f);
  Vector3 look;
  // The lambdas hold references to the locals above. offerAction() must be false because the
  // recording finishAction() returns false, whereas the base returns true, so that row shows the
  // override's result coming through.
  const struct {
    std::function<void()> call;
    std::vector<std::string> reached;
  } cases[] = {
      {[&] { EXPECT_EQ(ModelControllerType_CHARACTER, service.kind()); }, {"getType"}},
      {[&] { service.resetMotion(); }, {"cancelMove"}},
      {[&] { EXPECT_TRUE(service.isActive()); }, {"hasTarget"}},
      {[&] { service.selectMainCharacter(); }, {"resetState", "stay"}},
      {[&] { service.deselectMainCharacter(); }, {}},
      {[&] { service.sequenceStarts(); }, {"stop"}},
      {[&] { service.setAnimationSet("crate&hero"); }, {"setRulesMap crate&hero"}},
      {[&] { EXPECT_FALSE(service.offerAction("open")); }, {"finishAction open"}},
      {[&] { service.setWaypointTarget("{door}", true); }, {"go2waypoint {door} 1"}},
      {[&] { service.release(); }, {"stopNow"}},
      {[&] {
         EXPECT_TRUE(service.lookTarget(look));
         EXPECT_EQ(Vector3(7.0f, 8.0f, 9.0f), look);
       },
       {"getEye"}},
      {[&] { service.standStill(); }, {"stay"}},
      {[&] { EXPECT_TRUE(service.follow("hero", 1.0f, 2.5f)); }, {"follow2model hero 1 2.5"}},
      {[&] { service.scaleChanged(Vector3(2.0f, 2.0f, 2.0f)); }, {"getEyeHeight 1"}},
  };
  for (const auto& c : cases) {
    // Without this the second row would find getType in front of cancelMove.
    controller.calls.clear();
    c.call();
    EXPECT_EQ(c.reached, controller.calls);
  }
}

TEST_F(ModelControllerTest, PlacingTheModelSetsTheTransformAndRetargetsTheSmoother) {
  Model& model = crate();
  auto owned = std::make_unique<BareController>(model);
  BareController* controller = owned.get();
  // The smoother starts as two stages of 0.05 s at the model's position.
  const VectorSmoother& smoother = controller->smoothedPosition();
  ASSERT_EQ(2, smoother.stageCount());
  EXPECT_FLOAT_EQ(0.05f, smoother.stage(0).delay);
  EXPECT_FLOAT_EQ(0.05f, smoother.stage(1).delay);
  EXPECT_EQ(Vector3(2.0f, 0.5f, -4.0f), smoother.output());
  EXPECT_EQ(Vector3(2.0f, 0.5f, -4.0f), smoother.stage(1).value);

  ModelControllerService& service = *controller;
  Matrix34 placed(1.0f);
  placed.t = Vector3(-1.0f, 0.0f, 3.0f);
  TimeFrame frame;
  // Placing takes two calls: the first reaches setTransform(), the second moves the smoother. The
  // list checked below holds one entry, so resetPositionSmoother() must not reach a recording
  // override.
  service.takeTransform(placed, frame);
  service.resetPositionSmoother(placed.t);
  EXPECT_EQ((std::vector<std::string>{"setTransform -1 0 3"}), controller->calls);
  EXPECT_EQ(Vector3(-1.0f, 0.0f, 3.0f), smoother.stage(0).value);

  // The base destructor lets go of the stages: the smoother does not complain.
  LogCapture log;
  owned.reset();
  EXPECT_FALSE(log.contains("Release vector smoother"));
}

TEST_F(ModelControllerTest, TheFactoryMakesCharactersBoatsAndPositionControllers) {
  // The accepted types are 1 to 3, and 0 and 4 lie just outside them. They are plain integers
  // because createControllerForModel() takes the number, while createModelController() needs a
  // cast.
  const struct {
    int32_t type;
    bool made;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
  Model& model = crate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LogCapture log;
    std::unique_ptr<ModelController> made =
        createModelController(ModelControllerType(c.type), model);
    EXPECT_EQ(c.made, made != nullptr);
    if (made) {
      EXPECT_EQ(c.type, int32_t(made->getType()));
    }
    std::unique_ptr<ModelControllerService> connected = createControllerForModel(c.type, model);
    EXPECT_EQ(c.made, connected != nullptr);
    if (connected) {
      EXPECT_EQ(c.type, int32_t(connected->kind()));
    }
    // Another type is no controller, without a message.
    if (!c.made) {
      EXPECT_TRUE(log.messages().empty());
    }
  }
}

TEST_F(ModelControllerTest, TheSpeedSetterStoresACharactersOrABoatsEntry) {
  // Indices 0 and 8 are the outermost ones accepted for a character, -1 and 9 the nearest ones
  // refused. The POSITION and NONE rows do have a table, so their refusal shows that the type
  // counts and not only the table's presence.
  const struct {
    ModelControllerType type;
    bool hasTable;
    int32_t index;
    bool result;
    const char* message;
    int level;
  } cases[] = {
      {ModelControllerType_CHARACTER, true, 0, true,
       "Set character [crate_far] speed [0] to [2.500000]", LOG_INFO},
      {ModelControllerType_CHARACTER, true, 8, true,
       "Set character [crate_far] speed [8] to [2.500000]", LOG_INFO},
      {ModelControllerType_CHARACTER, true, 9, false, "Invalid controller speed target type 9",
       LOG_ERROR},
      {ModelControllerType_CHARACTER, true, -1, false, "Invalid controller speed target type -1",
       LOG_ERROR},
      {ModelControllerType_BOAT, true, 2, true, "Set boat [crate_far] speed [2] to [2.500000]",
       LOG_INFO},
      {ModelControllerType_BOAT, true, 9, false, "Invalid controller speed target type 9",
       LOG_ERROR},
      {ModelControllerType_POSITION, true, 0, false, "Invalid controller type", LOG_ERROR},
      {ModelControllerType_NONE, true, 0, false, "Invalid controller type", LOG_ERROR},
      // A character or boat kind without a speed table is no such controller.
      {ModelControllerType_CHARACTER, false, 0, false, "Invalid controller type", LOG_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::unique_ptr<BareController> controller =
        c.hasTable ? std::make_unique<SpeedController>(crate(), c.type)
                   : std::make_unique<BareController>(crate(), c.type);
    LogCapture log;
    EXPECT_EQ(c.result, setCharacterSpeed(*controller, c.index, 2.5f));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(c.message, log.messages()[0].text);
    EXPECT_EQ(c.level, log.messages()[0].level);
    // The cast gives null for the row without a table, which has no entries to check.
    if (auto* table = dynamic_cast<SpeedController*>(controller.get())) {
      for (uint32_t i = 0; i < ControllerSpeedTable::kEntries; ++i) {
        // && binds tighter than ?:, so 2.5 is expected only at the index of an accepted row. With
        // index 8 accepted, speeds[8] is 2.5 and the others stay 0; after a refusal, for instance
        // of index 9, each entry is still 0.
        EXPECT_EQ(c.result && int32_t(i) == c.index ? 2.5f : 0.0f, table->speeds[i]) << i;
      }
    }
  }
}

}  // namespace
