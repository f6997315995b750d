// The scene's update phases: the staggered masks, which objects run in which
// camera mode and in which order, the deletions at the end of the animation
// phase, the full update after a load, the scene timers, the waypoint-link
// and grid-obstacle periods, and the scene settings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "script/timer.h"
#include "script/timer_core.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_grid_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_grid_service.h"
#include "world/scene_services.h"
#include "world/scene_settings.h"
#include "world/scene_waypoints.h"

namespace {

using scene_world::at;

// Every phase call of the recording objects, in order: "<name> <kind>
// <mask>".
std::vector<std::string>& phaseCalls() {
  // Shared by all the recording objects. The fixture's constructor empties it, and a test that
  // looks at one step alone clears it again before that step.
  static std::vector<std::string> calls;
  return calls;
}

// The mask is written in decimal: bits 0, 1 and 3 together are 0b1011, so sound a in the motion
// phase gives "a motion 11".
void record(const std::string& name, const char* kind, uint32_t mask) {
  phaseCalls().push_back(name + " " + kind + " " + std::to_string(mask));
}

// A sound that records its phases and may run a hook in its animation step.
class PhaseSound : public SceneSound {
 public:
  // The base gets the fixed source "phase"; the source, channel and flags asked of the maker are
  // dropped, since only the name shows up in the records.
  explicit PhaseSound(const char* name) : SceneSound("phase"), m_name(name) {}
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t mask) override {
    record(m_name, "motion", mask);
    return true;
  }
  bool animateStep(const TimeFrame&, uint32_t mask) override {
    record(m_name, "animation", mask);
    // The hook comes after the record, so the sound's own entry is in the list before the hook
    // changes the scene.
    if (onAnimate) onAnimate();
    return true;
  }
  bool beginFrame(const TimeFrame&, uint32_t mask) override {
    record(m_name, "finish", mask);
    return true;
  }
  bool prepareRender(const TimeFrame&, uint32_t mask) override {
    record(m_name, "state", mask);
    return true;
  }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }
  bool play(bool, bool) override {
    flags |= kPlaying;
    return true;
  }
  void stop(bool) override {}
  bool reapplyVolume() override { return true; }
  bool restore(const TimeFrame&) override { return true; }

  std::function<void()> onAnimate;

 private:
  std::string m_name;
};

class PhaseSoundMaker : public SceneSoundMaker {
 public:
  bool isAudible() const override { return false; }
  SceneSound* createSound(int32_t, const char* name, const char*, uint32_t) override {
    return new PhaseSound(name);
  }
};

// Records the motion and animation phases only. Its finish and state phases leave no entry, so
// lists of those kinds say nothing about dialogs.
class PhaseDialog : public SceneDialog {
 public:
  explicit PhaseDialog(const char* name) : SceneDialog("talk"), m_name(name) {}
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t mask) override {
    record(m_name, "motion", mask);
    return true;
  }
  bool animateStep(const TimeFrame&, uint32_t mask) override {
    record(m_name, "animation", mask);
    return true;
  }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }
  int32_t currentPhrase() const override { return -1; }
  ObjectHandle resolveAlias(const char*, int32_t) override { return ObjectHandle(); }

 private:
  std::string m_name;
};

class PhaseDialogMaker : public SceneDialogMaker {
 public:
  bool requestResource(const char*) override { return true; }
  SceneDialog* createDialog(Scene&, const char* resource, const char* label) override {
    // Resource "talk" and label "hello" give the name "talk.hello". The joined string is a
    // temporary, which is fine because the dialog copies it into its own member.
    return new PhaseDialog((std::string(resource) + "." + label).c_str());
  }
};

// A global, because the scene owns the cameras that the factory makes and the tests hold no
// pointer to them. It adds up the updates of all of them until it is reset.
int g_cameraUpdates = 0;

class PhaseCamera : public SceneCameraObject {
 public:
  const char* name() const override { return "default"; }
  bool push() override { return true; }
  bool pop() override { return true; }
  void release() override {}
  SceneCameraView* camera() override { return nullptr; }
  bool update(const TimeFrame&) override {
    ++g_cameraUpdates;
    return true;
  }
};

std::unique_ptr<SceneCameraObject> makePhaseCamera(Scene&, const char*) {
  return std::make_unique<PhaseCamera>();
}

// Answers the camera mode from a plain field, so a test switches modes between two phase calls by
// assigning it.
class ModeService : public RenderApplicationService {
 public:
  int32_t effectiveCameraMode() override { return mode; }
  bool activityAllowsPostEffects() override { return true; }
  int32_t mode = CAMERA_MODE_GAME;
};

// Counts the obstacle updates; serves `grid` as every scene's grid resource.
class CountingGridService : public SceneGridService {
 public:
  GameObject* createGrid(Scene&, const char*) override { return nullptr; }
  // The name is ignored: any scene gets the same resource, or null when the test set none.
  SceneGridResource* gridResource(const char*) override { return grid; }
  bool updateObstacleCells(Scene&, const std::vector<int32_t>& unlock,
                           const std::vector<int32_t>& lock) override {
    ++calls;
    // Both lists are summed, so a total of 0 after several calls proves that each call came with
    // two empty lists.
    cells += int32_t(unlock.size() + lock.size());
    return true;
  }
  int calls = 0;
  int32_t cells = 0;
  SceneGridResource* grid = nullptr;
};

// A frame with every clock at `total`, advanced by `delta`.
TimeFrame uniformFrameAt(double total, double delta = 0.0) {
  TimeFrame frame;
  // All clocks get the same values, so a test needn't know which of them a phase reads.
  for (TimeFrameClock& clock : frame.clocks) {
    clock.total = total;
    clock.delta = delta;
  }
  return frame;
}

// Puts recording makers, a camera factory and a mode service into the global hooks for the length
// of one test. The fixture owns these objects, and the hooks hold bare pointers to them, so they
// must be taken out again before the members go.
class ScenePhasesTest : public SeamWorldTest {
 protected:
  ScenePhasesTest() {
    phaseCalls().clear();
    g_cameraUpdates = 0;
    // The old service has to be saved before it is replaced, or the destructor would have nothing
    // to put back.
    m_previousApplication = renderCoreServices().application;
    renderCoreServices().application = &modes;
    setSceneSoundMaker(&sounds);
    setSceneDialogMaker(&dialogs);
    setSceneCameraFactory(makePhaseCamera);
  }
  ~ScenePhasesTest() override {
    // This body runs before the members are destroyed, so no hook is left pointing at a dead
    // maker. The grid service is reset too, although the constructor sets none, because some tests
    // install their own.
    setSceneCameraFactory(nullptr);
    setSceneDialogMaker(nullptr);
    setSceneSoundMaker(nullptr);
    setSceneGridService(nullptr);
    renderCoreServices().application = m_previousApplication;
  }

  // Models named crate_0.. that a motion step with bit 0 marks for a light
  // collection (they count as visible).
  std::vector<Model*> makeModels(Scene& scene, int count) {
    std::vector<Model*> models;
    for (int i = 0; i < count; ++i) {
      Model* model =
          scene.createModel("crate", ("crate_" + std::to_string(i)).c_str(), at(0, 0, 0), 0);
      // An ASSERT can't be used in a function that returns a value, so a failure is noted and the
      // loop ends. The result is then shorter than asked, which is why callers check its size.
      EXPECT_NE(nullptr, model);
      if (!model) break;
      model->flags |= Model::kVisible;
      // Without this flag the light collection hangs on bit 0 of the mask alone, which is what the
      // tests want to observe.
      model->flags &= ~Model::kCollectLightsAlways;
      models.push_back(model);
    }
    return models;
  }

  // The positions of the models that got bit 0 in one motion step.
  static std::vector<int> bitZeroAfterMotion(Scene& scene, const std::vector<Model*>& models) {
    // Marks left by an earlier step would look like new ones, so they are all taken off first.
    for (Model* model : models) model->flags &= ~Model::kLightsDue;
    // This is a whole motion step: it also records the sounds and moves the stagger on, so calling
    // this helper repeatedly walks through the period.
    scene.updateMotion(uniformFrameAt(0.0), 0);
    std::vector<int> due;
    for (size_t i = 0; i < models.size(); ++i) {
      if (models[i]->flags & Model::kLightsDue) due.push_back(int(i));
    }
    return due;
  }

  std::vector<std::string> callsOf(const char* kind) const {
    std::vector<std::string> out;
    for (const std::string& call : phaseCalls()) {
      // The spaces around the kind make it match as a whole word, so a name that merely contains
      // "state" is not taken for a state phase.
      if (call.find(std::string(" ") + kind + " ") != std::string::npos) out.push_back(call);
    }
    return out;
  }

  ModeService modes;
  PhaseSoundMaker sounds;
  PhaseDialogMaker dialogs;

 private:
  RenderApplicationService* m_previousApplication = nullptr;
};

// Checks the stagger arithmetic on its own, without a scene. Bit k is due for a position when the
// position modulo the period of pair k equals that pair's counter.
TEST(SceneStaggerState, MasksAndCountersFollowThePeriods) {
  SceneStagger stagger;
  const int32_t periods[SceneStagger::kJobs] = {1, 2, -1, 3};
  for (int k = 0; k < SceneStagger::kJobs; ++k) stagger.pairs[k].period = periods[k];
  // Masks of positions 0..5 over three steps.
  const uint32_t expected[3][6] = {
      {0b1011, 0b0001, 0b0011, 0b1001, 0b0011, 0b0001},
      {0b0001, 0b1011, 0b0001, 0b0011, 0b1001, 0b0011},
      {0b0011, 0b0001, 0b1011, 0b0001, 0b0011, 0b1001},
  };
  for (int step = 0; step < 3; ++step) {
    for (size_t position = 0; position < 6; ++position) {
      EXPECT_EQ(expected[step][position], stagger.mask(position, false))
          << "step " << step << " position " << position;
    }
    // All positions of a step share the counters, so they move only after the last one. After the
    // third step they stand at 0, 1 and 0 for periods 1, 2 and 3. Position 4 would get 0b0001
    // unforced, so the forced check below differs from the ordinary answer.
    stagger.advance();
  }
  // Forced, every bit whose period is positive; never the bit of period -1.
  EXPECT_EQ(0b1011u, stagger.mask(4, true));
  EXPECT_EQ(0, stagger.pairs[2].counter);
}

// A walk gives every entry the mask that the stagger state computes for its
// index, for any periods and counters (a counter outside its period is
// never due), forced or not.
TEST_F(ScenePhasesTest, EveryEntryGetsTheMaskOfItsIndex) {
  Scene scene("game");
  // Thirteen entries are more than most of the periods below, so their masks repeat within the
  // list, while period 40 reaches a single sound.
  constexpr int kSounds = 13;
  for (int i = 0; i < kSounds; ++i) {
    ASSERT_NE(nullptr, scene.sounds().createSound(0, ("s" + std::to_string(i)).c_str(), "src", 0));
  }
  const struct {
    int32_t periods[SceneStagger::kJobs];
    int32_t counters[SceneStagger::kJobs];
  } cases[] = {
      {{40, -1, -1, 40}, {3, 0, 0, 3}},  {{1, 2, -1, 3}, {0, 1, 0, 2}},
      {{5, 5, 5, 5}, {4, 0, 2, 4}},      {{3, 3, -1, 2}, {3, -1, 0, 5}},
      {{-1, -1, -1, -1}, {0, 0, 0, 0}},  {{13, 12, 1, 7}, {12, 11, 0, 6}},
      {{0, 4, 2, 6}, {0, 3, 1, 0}},
  };
  // In the case with periods 13, 12, 1 and 7 the counters are 12, 11, 0 and 6. Sound 12 is due for
  // bits 0 and 2, mask 5, sound 11 for bits 1 and 2, mask 6, and sound 6 for bits 2 and 3, mask
  // 12. Where all counters lie outside their periods, the unforced masks are 0.
  for (const auto& c : cases) {
    for (bool force : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.periods[0] << " " << c.periods[1] << " "
                                      << c.periods[2] << " " << c.periods[3] << " forced "
                                      << force);
      // The stagger of sound channel 0, the channel all thirteen sounds were made in. It is
      // written directly, so a case starts from its own counters whatever the one before left.
      SceneStagger& stagger = scene.staggers().sound(0);
      for (int k = 0; k < SceneStagger::kJobs; ++k) {
        stagger.pairs[k].period = c.periods[k];
        stagger.pairs[k].counter = c.counters[k];
      }
      if (force) {
        // Set or cleared in every round, so that a forced round does not carry over into the next
        // case.
        scene.flags |= Scene::kFullUpdate;
      } else {
        scene.flags &= ~Scene::kFullUpdate;
      }
      phaseCalls().clear();
      scene.updateState(uniformFrameAt(0.0), 0);
      std::vector<std::string> expected;
      for (int i = 0; i < kSounds; ++i) {
        // The expected masks are computed after the phase from the same stagger. This works
        // because the state phase does not move the counters; the motion phase does.
        expected.push_back("s" + std::to_string(i) + " state " +
                           std::to_string(stagger.mask(size_t(i), force)));
      }
      EXPECT_EQ(expected, callsOf("state"));
    }
  }
  scene.flags &= ~Scene::kFullUpdate;
  scene.release();
}

// With period 40 the 80 models fall into pairs that are 40 apart: the step that reaches model 3
// also reaches model 43. So the work of one step is two models instead of eighty.
TEST_F(ScenePhasesTest, EightyModelsShareBitZeroByTheirIndexModuloForty) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  std::vector<Model*> models = makeModels(scene, 80);
  ASSERT_EQ(80u, models.size());
  std::vector<int> seen(80, 0);
  // Exactly one full period. One step fewer would leave a pair without its turn, one more would
  // give a pair a second one.
  for (int step = 0; step < SceneStaggers::kModelPeriod; ++step) {
    const std::vector<int> due = bitZeroAfterMotion(scene, models);
    ASSERT_EQ(2u, due.size()) << "step " << step;
    EXPECT_EQ(due[0] + 40, due[1]) << "step " << step;
    if (due[0] == 3) {
      EXPECT_EQ(43, due[1]);
    }
    for (int i : due) ++seen[size_t(i)];
  }
  // Each model was due exactly once in forty steps.
  for (int i = 0; i < 80; ++i) EXPECT_EQ(1, seen[size_t(i)]) << i;
  // The model periods: 40 for bits 0 and 3; bit 2 never.
  const SceneStagger* stagger = scene.staggers().of(GameObjectType_MODEL);
  ASSERT_NE(nullptr, stagger);
  EXPECT_EQ(40, stagger->pairs[0].period);
  EXPECT_EQ(40, stagger->pairs[3].period);
  EXPECT_EQ(-1, stagger->pairs[2].period);
}

// A full update ignores the counters for one step, so after a load nothing has to wait for its
// turn. Bits whose period is not positive stay off even then.
TEST_F(ScenePhasesTest, ALoadedSceneGivesEveryPositivePeriodBitOnce) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  std::vector<Model*> models = makeModels(scene, 80);
  ASSERT_NE(nullptr, scene.sounds().createSound(0, "a", "src", 0));
  ASSERT_NE(nullptr, scene.sounds().createSound(0, "b", "src", 0));
  for (int k = 0; k < SceneStagger::kJobs; ++k) {
    // Period 2 for bits 0, 1 and 3 and none for bit 2: the forced mask is 0b1011, written as 11,
    // and in an ordinary step the two sounds take turns.
    scene.staggers().sound(0).pairs[k].period = k == 2 ? -1 : 2;
  }
  scene.flags |= Scene::kFullUpdate;
  EXPECT_EQ(80u, bitZeroAfterMotion(scene, models).size());
  // The motion step takes the flag off itself, so the full update happens once and needs no one to
  // end it.
  EXPECT_FALSE(scene.flags & Scene::kFullUpdate);
  EXPECT_EQ(std::vector<std::string>({"a motion 11", "b motion 11"}), callsOf("motion"));
  // The next step is staggered again.
  phaseCalls().clear();
  // Back to two of the eighty models. Sound a at index 0 gets all three bits and sound b at index
  // 1 none, so the counters of this step stand at 0.
  EXPECT_EQ(2u, bitZeroAfterMotion(scene, models).size());
  EXPECT_EQ(std::vector<std::string>({"a motion 11", "b motion 0"}), callsOf("motion"));
}

// Runs the same steps in three camera modes. Sounds and dialogs are recorded alike in all of them;
// models, the camera and the timers move only where the world does.
TEST_F(ScenePhasesTest, InStillframeOnlyDialogsAndSoundsRunAndTimersStand) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.cameras().add("default"));
  std::vector<Model*> models = makeModels(scene, 3);
  ASSERT_NE(nullptr, scene.sounds().createSound(1, "voice", "src", 0));
  ASSERT_NE(nullptr, scene.dialogs().createDialog("talk.hello", false));
  TimerItem* timer = scene.timers().core()->create("tick", 100.0f);
  ASSERT_NE(nullptr, timer);

  const struct {
    int32_t mode;
    bool world;
  } cases[] = {
      {CAMERA_MODE_STILLFRAME, false},
      {CAMERA_MODE_GAME, true},
      {CAMERA_MODE_PLAYER, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    modes.mode = c.mode;
    phaseCalls().clear();
    g_cameraUpdates = 0;
    // Set back for each mode, so the time seen below comes from this round alone.
    timer->elapsed = 0.0;
    // The full update makes all three models due in one step. A count of 0 in Stillframe then
    // means that the models did not run, not that their turn was still to come.
    scene.flags |= Scene::kFullUpdate;
    EXPECT_EQ(c.world ? 3u : 0u, bitZeroAfterMotion(scene, models).size());
    scene.updateAnimation(uniformFrameAt(0.0), 0);
    // The dialog has no motion entry and comes before the sound in the animation phase. The
    // sound's mask is 0 even in the forced step, since no period of its channel is positive here.
    EXPECT_EQ(std::vector<std::string>({"voice motion 0", "talk.hello animation 0",
                                        "voice animation 0"}),
              phaseCalls());
    // One update over the motion and animation phases together, so the camera is not moved twice
    // in a frame.
    EXPECT_EQ(c.world ? 1 : 0, g_cameraUpdates);
    // The total and the delta differ on purpose: the timer has to grow by the delta of 0.5, not
    // take over the total of 1.0.
    scene.updateTimers(uniformFrameAt(1.0, 0.5));
    EXPECT_DOUBLE_EQ(c.world ? 0.5 : 0.0, timer->elapsed);
  }
}

// An object linked to another must run after it, or it would follow a target that has not been
// updated yet. The order has to hold in all four phases.
TEST_F(ScenePhasesTest, LinkedObjectsRunAfterEveryUnlinkedOne) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  std::vector<Model*> models = makeModels(scene, 1);
  ASSERT_EQ(1u, models.size());
  // Made first and in the lowest channel, so by list order alone it would run first. Only its link
  // can put it last.
  SceneSound* first = scene.sounds().createSound(0, "linked", "src", 0);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, scene.sounds().createSound(0, "loose", "src", 0));
  ASSERT_NE(nullptr, scene.sounds().createSound(4, "music", "src", 0));
  first->link().set(models[0], Matrix34(1.0f), nullptr);
  const TimeFrame frame = uniformFrameAt(0.0);
  scene.updateMotion(frame, 0);
  scene.updateAnimation(frame, 0);
  scene.updateFinish(frame, 0);
  scene.updateState(frame, 0);
  for (const char* kind : {"motion", "animation", "finish", "state"}) {
    SCOPED_TRACE(kind);
    // The linked sound comes even after the one in channel 4, so linked objects wait for all the
    // lists and not just for the rest of their own.
    const std::vector<std::string> expected = {std::string("loose ") + kind + " 0",
                                               std::string("music ") + kind + " 0",
                                               std::string("linked ") + kind + " 0"};
    EXPECT_EQ(expected, callsOf(kind));
  }
}

// Deleting an object in the middle of the walk would pull it away from objects that still have to
// run. A model marked during the animation phase therefore stays until the walk is over.
TEST_F(ScenePhasesTest, AModelMarkedForDeletionGoesAfterEveryObjectRan) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  std::vector<Model*> models = makeModels(scene, 2);
  ASSERT_EQ(2u, models.size());
  // A handle instead of a pointer, because it answers null once the model is deleted and can still
  // be asked then.
  const ObjectHandle doomed(models[0]);
  auto* marker = dynamic_cast<PhaseSound*>(scene.sounds().createSound(0, "marker", "src", 0));
  auto* witness = dynamic_cast<PhaseSound*>(scene.sounds().createSound(1, "witness", "src", 0));
  ASSERT_NE(nullptr, marker);
  ASSERT_NE(nullptr, witness);
  // The marker in channel 0 runs before the witness in channel 1. So the model is already marked
  // when the witness looks for it and must still be found.
  marker->onAnimate = [&] {
    if (auto* model = dynamic_cast<Model*>(doomed.get())) model->flags |= Model::kObjectMark;
  };
  bool presentForWitness = false;
  witness->onAnimate = [&] { presentForWitness = scene.findModel("crate_0") != nullptr; };
  scene.updateAnimation(uniformFrameAt(0.0), 0);
  EXPECT_TRUE(presentForWitness);
  EXPECT_EQ(nullptr, doomed.get());
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(nullptr, scene.findModel("crate_0"));
  EXPECT_NE(nullptr, scene.findModel("crate_1"));
}

// Two released sounds stand around one that stays. Removing the first shifts the others down, and
// the last must still be found in the same phase.
TEST_F(ScenePhasesTest, ReleasedSoundsOfOneListGoInTheSamePhase) {
  Scene scene("game");
  SceneSound* first = scene.sounds().createSound(2, "first", "src", 0);
  ASSERT_NE(nullptr, scene.sounds().createSound(2, "kept", "src", 0));
  SceneSound* last = scene.sounds().createSound(2, "last", "src", 0);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, last);
  first->flags |= SceneSound::kReleased;
  last->flags |= SceneSound::kReleased;
  scene.updateAnimation(uniformFrameAt(0.0), 0);
  ASSERT_EQ(1u, scene.sounds().soundList(2).size());
  // The sound that stays moves from index 1 to index 0; adding one turns that into the 1 compared
  // here.
  EXPECT_EQ(1, scene.sounds().soundIndex(2, "kept") + 1);
  EXPECT_EQ(-1, scene.sounds().soundIndex(2, "first"));
  EXPECT_EQ(-1, scene.sounds().soundIndex(2, "last"));
}

// A sound can't be deleted while its own handler runs. It stays in the list and stays marked as
// released, so a scan that simply began again after the refusal would meet it without end.
TEST_F(ScenePhasesTest, ASoundThatRefusesItsDeletionStopsTheScan) {
  Scene scene("game");
  SceneSound* busy = scene.sounds().createSound(0, "busy", "src", 0);
  ASSERT_NE(nullptr, busy);
  // The first flag asks for the deletion, the second makes the scene refuse it.
  busy->flags |= SceneSound::kReleased | SceneSound::kInOwnHandler;
  LogCapture log;
  scene.updateAnimation(uniformFrameAt(0.0), 0);
  EXPECT_EQ(1u, scene.sounds().soundList(0).size());
  EXPECT_TRUE(log.has("Sound [busy] try to delete self from our event handler"));
}

// The lighting refresh is a request held in scene flags. The state phase carries it out and clears
// them, but only in a mode in which the world runs.
TEST_F(ScenePhasesTest, TheStatePhaseRefreshesLightingAndParticlesOnce) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  std::vector<Model*> models = makeModels(scene, 1);
  ASSERT_EQ(1u, models.size());
  // Taking the mark off first proves that the refresh sets it. The model is not visible either, so
  // the refresh has to reach hidden models too.
  models[0]->flags &= ~(Model::kVisible | Model::kMaterialsDue);
  scene.markDirty();
  scene.flags |= Scene::kJustInitialized;
  scene.updateState(uniformFrameAt(0.0), 0);
  EXPECT_FALSE(scene.flags & (Scene::kRefreshLighting | Scene::kResolveLightsets));
  EXPECT_FALSE(scene.flags & Scene::kJustInitialized);
  EXPECT_TRUE(models[0]->flags & Model::kMaterialsDue);
  // In Stillframe the refresh waits.
  models[0]->flags &= ~Model::kMaterialsDue;
  modes.mode = CAMERA_MODE_STILLFRAME;
  scene.markDirty();
  scene.updateState(uniformFrameAt(0.0), 0);
  // The request is kept rather than dropped, so the lighting can still be refreshed once the mode
  // changes back.
  EXPECT_TRUE(scene.flags & Scene::kRefreshLighting);
  EXPECT_FALSE(models[0]->flags & Model::kMaterialsDue);
}

TEST_F(ScenePhasesTest, WaypointLinksAndGridObstaclesKeepTheirPeriods) {
  Scene scene("game");
  TestPathGrid path("grid_game", 4, 4);
  CountingGridService grid;
  grid.grid = &path;
  setSceneGridService(&grid);
  // The settings are one shared object, and another test may have changed the periods, so they are
  // put back to their defaults of 2 s and 1 s.
  sceneSettings() = SceneSettings();
  // Waypoint links: every 2 s unless forced; standing still they only note
  // the time.
  const struct {
    double time;
    bool force;
    int32_t mode;
    double last;
  } links[] = {
      {0.5, false, CAMERA_MODE_GAME, -1.0},  {1.0, false, CAMERA_MODE_GAME, 1.0},
      {2.5, false, CAMERA_MODE_GAME, 1.0},   {2.5, true, CAMERA_MODE_GAME, 2.5},
      {4.6, false, CAMERA_MODE_GAME, 4.6},   {5.0, false, CAMERA_MODE_STILLFRAME, 5.0},
  };
  // The last update starts at -1, so 0.5 is 1.5 s later and too early, while 1.0 is exactly 2 s
  // later and counts. Forcing at 2.5 restarts the period there, and 4.6 is 2.1 s after it. In
  // Stillframe 5.0 is noted after only 0.4 s.
  for (const auto& c : links) {
    SCOPED_TRACE(c.time);
    modes.mode = c.mode;
    EXPECT_TRUE(scene.updateWaypointLinks(uniformFrameAt(c.time), c.force));
    EXPECT_DOUBLE_EQ(c.last, scene.waypointSet().lastLinkUpdate());
  }
  // Grid obstacles: the first state phase starts the period of 1 s.
  modes.mode = CAMERA_MODE_GAME;
  // The phase at 3.0 only starts the period. At 4.0 exactly 1 s has passed and the first update
  // runs; 4.5 is too early, and 5.2 is 1.2 s after the last one.
  const struct {
    double time;
    int calls;
  } grids[] = {{3.0, 0}, {3.5, 0}, {4.0, 1}, {4.5, 1}, {5.2, 2}};
  for (const auto& c : grids) {
    SCOPED_TRACE(c.time);
    scene.updateState(uniformFrameAt(c.time), 0);
    EXPECT_EQ(c.calls, grid.calls);
  }
  // Nothing fills the obstacle set: no cell is ever locked.
  EXPECT_EQ(0, grid.cells);
  EXPECT_TRUE(scene.grids().lockedObstacleCells().empty());
}

// The obstacle update runs only for a scene whose grid resource is a grid
// with its header loaded, loading the header when the holder is not busy;
// the period restarts whether or not it runs.
TEST_F(ScenePhasesTest, GridObstaclesNeedALoadedGridResource) {
  modes.mode = CAMERA_MODE_GAME;
  sceneSettings() = SceneSettings();
  const struct {
    const char* name;
    bool hasGrid;
    bool loaded;
    bool busy;
    bool loadSucceeds;
    bool gridModel;
    int headerLoads;
    int calls;
  } cases[] = {
      {"no grid resource", false, true, false, true, true, 0, 0},
      {"loaded grid", true, true, false, true, true, 0, 1},
      {"header loaded now", true, false, false, true, true, 1, 1},
      {"holder busy", true, false, true, true, true, 0, 0},
      {"header fails to load", true, false, false, false, true, 1, 0},
      {"not a grid model", true, true, false, true, false, 0, 0},
  };
  // Each case has its own scene, grid and service, so neither the period nor the counts carry
  // over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene("game");
    TestPathGrid path("grid_game", 4, 4);
    path.loaded = c.loaded;
    path.isBusy = c.busy;
    path.loadSucceeds = c.loadSucceeds;
    path.gridModel = c.gridModel;
    CountingGridService grid;
    grid.grid = c.hasGrid ? &path : nullptr;
    setSceneGridService(&grid);
    // The first phase only starts the period of 1 s. The second comes 1.5 s later, so an update is
    // due and the grid alone decides whether it runs.
    scene.updateState(uniformFrameAt(1.0), 0);
    scene.updateState(uniformFrameAt(2.5), 0);
    // A failed load counts as one try without an update; a busy holder is not even asked to load.
    EXPECT_EQ(c.headerLoads, path.headerLoads);
    EXPECT_EQ(c.calls, grid.calls);
    // The next period starts at 2.5 whatever the grid answered.
    scene.updateState(uniformFrameAt(3.0), 0);
    EXPECT_EQ(c.calls, grid.calls);
    // The service is a local of this round, so the global pointer is reset before it goes out of
    // scope.
    setSceneGridService(nullptr);
  }
}

// The waypoint set is asked to refresh its models only when the period, the
// force flag or the always flag lets the scene's update through. Its ".wp"
// claims a pose it does not hold, so the set has no data and every call
// that reaches it answers false.
TEST_F(ScenePhasesTest, TheWaypointSetUpdatesItsLinksWhenThePeriodLetsIt) {
  // The length is given because the bytes contain zeros: built from the plain literal, the string
  // would end at the first one and hold a single byte.
  const std::string broken("\x01\x00\x00\x00", 4);
  std::vector<FixtureSection> sections =
      scene_world::withGameScene({FixtureSection(".wp", {FixtureFile("game", broken)})});
  root.writeFile("art.dat", makePackageFile("art.dat", sections));
  ASSERT_TRUE(app.fileDatabase->init(false));
  sceneSettings() = SceneSettings();
  Scene scene("game");
  // The finish phase has to run before the checks: after it the scene holds a waypoint set, though
  // one without data.
  ASSERT_TRUE(scene.updateFinish(uniformFrameAt(0.0), 0));
  ASSERT_NE(nullptr, scene.waypointSet().set());
  EXPECT_EQ(nullptr, scene.waypointSet().set()->data());
  // The period is 2 s; the last update starts at -1 s.
  const struct {
    double time;
    bool force;
    bool always;
    int32_t mode;
    int updates;
  } cases[] = {
      {0.5, false, false, CAMERA_MODE_GAME, 0},        // within the period
      {1.0, false, false, CAMERA_MODE_GAME, 1},        // a period has passed
      {2.5, false, false, CAMERA_MODE_GAME, 1},        // 1.5 s after the last
      {2.5, true, false, CAMERA_MODE_GAME, 2},         // forced
      {3.0, false, true, CAMERA_MODE_GAME, 3},         // always
      {5.5, false, false, CAMERA_MODE_STILLFRAME, 3},  // standing still: the time noted
      {6.0, true, false, CAMERA_MODE_STILLFRAME, 3},   // forcing does not move a still world
      {6.5, false, true, CAMERA_MODE_STILLFRAME, 4},   // always does
      {7.0, false, false, CAMERA_MODE_GAME, 4},        // 0.5 s after the last update
      {8.5, false, false, CAMERA_MODE_GAME, 5},        // a period after it
  };
  int updates = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    modes.mode = c.mode;
    // The answer is read the other way round: true means the call ended before it reached the set,
    // false that the set was asked and could not update. The count runs on over the cases, so each
    // row gives the total so far.
    if (!scene.updateWaypointLinks(uniformFrameAt(c.time), c.force, c.always)) ++updates;
    EXPECT_EQ(c.updates, updates);
  }
  scene.release();
}

// Reads the settings from four configurations in turn: empty, filled, with a malformed colour, and
// the built-in one. Each step relies on the values left by the one before.
TEST_F(ScenePhasesTest, SceneSettingsAndTheBackgroundColour) {
  ASSERT_NE(nullptr, g_config);
  ASSERT_NE(nullptr, g_renderCore);
  // With nothing configured the reader falls back on its own values, among them a background of
  // 20, 30 and 50 in hexadecimal. That is not the black of the built-in configuration checked at
  // the end.
  g_config->clear();
  readSceneSettings();
  EXPECT_FLOAT_EQ(2.0f, sceneSettings().npcRandomizerUpdatePeriod);
  EXPECT_FLOAT_EQ(1.0f, sceneSettings().gridUpdatePeriod);
  EXPECT_FLOAT_EQ(1.8f, sceneSettings().renderGridObstaclesHeight);
  EXPECT_NEAR(0x20 / 255.0f, g_renderCore->backgroundColour.r, 1e-5f);
  EXPECT_NEAR(0x30 / 255.0f, g_renderCore->backgroundColour.g, 1e-5f);
  EXPECT_NEAR(0x50 / 255.0f, g_renderCore->backgroundColour.b, 1e-5f);

  g_config->parseText({"[npc]", "npc_randomizer_update_period = 5", "[grid]",
                       "grid_update_period = 0.25", "[game]", "default_bg_color = ff0000"},
                      true, false);
  readSceneSettings();
  EXPECT_FLOAT_EQ(5.0f, sceneSettings().npcRandomizerUpdatePeriod);
  EXPECT_FLOAT_EQ(0.25f, sceneSettings().gridUpdatePeriod);
  // Two hexadecimal digits make one channel, red first: ff is 255 of 255, so red is 1 and blue is
  // 0.
  EXPECT_FLOAT_EQ(1.0f, g_renderCore->backgroundColour.r);
  EXPECT_FLOAT_EQ(0.0f, g_renderCore->backgroundColour.b);

  // A malformed colour is logged and leaves the colour as it was.
  g_config->parseText({"[game]", "default_bg_color = zz0000"}, true, false);
  LogCapture log;
  readSceneSettings();
  // Red is still 1 from the valid colour before. The fallback would have given about 0.125, so the
  // malformed text neither sets a colour nor brings the fallback back.
  EXPECT_FLOAT_EQ(1.0f, g_renderCore->backgroundColour.r);
  // The built-in configuration sets black.
  ASSERT_TRUE(g_config->loadDefaults());
  readSceneSettings();
  EXPECT_FLOAT_EQ(0.0f, g_renderCore->backgroundColour.r);
  EXPECT_FLOAT_EQ(0.0f, g_renderCore->backgroundColour.g);
  // The settings outlive this test, so the changed periods must not reach the tests that run after
  // it.
  sceneSettings() = SceneSettings();
}

}  // namespace

namespace {

// A controller record that is finished or not, counting its clears.
class PhaseRecord : public SceneControllerRecordItem {
 public:
  // The counter belongs to the test and is reached by pointer, because a finished record is gone
  // from the scene by the time the test looks at the count.
  PhaseRecord(bool done, int* clears) : m_done(done), m_clears(clears) {}
  int32_t save(DataStream&) const override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  void clear() override { ++*m_clears; }
  bool finished() const override { return m_done; }

 private:
  bool m_done;
  int* m_clears;
};

}  // namespace

// Finished records are cleared and taken out in the state phase, while the others keep their
// order. Two finished ones stand next to each other, which a scan would get wrong if it stepped on
// after removing one.
TEST_F(ScenePhasesTest, TheStatePhaseDropsFinishedControllerRecordsInOrder) {
  Scene scene("game");
  int clears = 0;
  const bool finished[] = {true, false, true, true, false};
  std::vector<const SceneControllerRecordItem*> kept;
  for (bool done : finished) {
    auto record = std::make_unique<PhaseRecord>(done, &clears);
    // The address has to be taken before the move, which leaves the pointer here empty. It stays
    // good for comparing, since the scene keeps the unfinished records.
    if (!done) kept.push_back(record.get());
    scene.controllerRecords().add(std::move(record));
  }
  scene.updateState(uniformFrameAt(0.0), 0);
  // Three of the five are finished and each is cleared once; a clear of an unfinished record would
  // raise the count.
  EXPECT_EQ(3, clears);
  ASSERT_EQ(2, scene.controllerRecords().count());
  EXPECT_EQ(kept[0], scene.controllerRecords().at(0));
  EXPECT_EQ(kept[1], scene.controllerRecords().at(1));
}
