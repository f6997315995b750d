// The animation layer: how sequences become overlapping instances (start
// levels, cuts, cross-fades, partial entries, idle replay, reuse, the end
// notice), the fixed step, the queries and the per-bone blend.
#include "animation/animation_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "tests/animation/animation_layer_fixture.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

TEST_F(AnimationLayerTest, TheFirstInstanceOnAnEmptyLayerStartsAtFullLevel) {
  for (const char* text : {"[a]", "[a] [b]", "2[a]", "0.5[a] 0.5[b] [c]"}) {
    layer->stop();
    ASSERT_TRUE(play(text)) << text;
    layer->update(step(0.04), false);
    EXPECT_FLOAT_EQ(1.0f, level(0)) << text;
  }
}

TEST_F(AnimationLayerTest, ALaterSequenceFadesOverTheRunningOne) {
  ASSERT_TRUE(play("[a]"));
  run(0.5);
  ASSERT_TRUE(play("[b]"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), names());
  // Both over b's blend period of one second, from now.
  run(0.5);
  EXPECT_NEAR(0.5f, level(0), 1e-6);
  EXPECT_NEAR(0.5f, level(1), 1e-6);
  run(0.75);
  EXPECT_EQ(std::vector<std::string>{"b"}, names());
  EXPECT_FLOAT_EQ(1.0f, level(0));
}

TEST_F(AnimationLayerTest, AHashEntryCutsTheRunningFadeOuts) {
  ASSERT_TRUE(play("[a]"));
  run(0.5);
  ASSERT_TRUE(play("[b]"));
  run(0.25);
  ASSERT_GT(level(0), 0.0f);
  ASSERT_GT(level(1), 0.0f);
  ASSERT_TRUE(play("#[c]"));
  layer->update(step(0.04), false);
  // The fading instances are gone in one step and c plays at full level.
  EXPECT_EQ(std::vector<std::string>{"c"}, names());
  EXPECT_FLOAT_EQ(1.0f, level(0));
  EXPECT_NEAR(200.0f, blended().position[0], 1e-4);
}

TEST_F(AnimationLayerTest, TwoEntriesCrossFadeAtTheEndOfTheFirst) {
  ASSERT_TRUE(play("[a] [b]"));
  // Two plays of one second each are queued.
  EXPECT_DOUBLE_EQ(2.0, layer->queueEnd());
  const struct {
    double until;  // seconds since the start
    float a, b;    // levels
  } checks[] = {{0.5, 1.0f, 0.0f}, {1.0, 1.0f, 0.0f}, {1.25, 0.75f, 0.25f}, {1.5, 0.5f, 0.5f},
                {1.875, 0.125f, 0.875f}};
  double now = 0.0;
  for (const auto& check : checks) {
    run(check.until - now);
    now = check.until;
    ASSERT_EQ(2, layer->instanceCount()) << now;
    EXPECT_NEAR(check.a, level(0), 1e-6) << now;
    EXPECT_NEAR(check.b, level(1), 1e-6) << now;
  }
  EXPECT_DOUBLE_EQ(0.125, layer->queueEnd());
  run(0.5);
  EXPECT_EQ(std::vector<std::string>{"b"}, names());
  EXPECT_DOUBLE_EQ(0.0, layer->queueEnd());
}

TEST_F(AnimationLayerTest, APartialEntryPlaysWithTheOneBeforeIt) {
  ASSERT_TRUE(play("[a] &0.3[b]"));
  ASSERT_EQ((std::vector<std::string>{"a", "b"}), names());
  EXPECT_FLOAT_EQ(0.7f, at(0).entryWeight);
  EXPECT_FLOAT_EQ(0.3f, at(1).entryWeight);
  // b starts with a: no delay before its fade-in.
  EXPECT_DOUBLE_EQ(0.0, at(1).envelope.start);
  run(1.0);
  ASSERT_FLOAT_EQ(1.0f, level(0));
  ASSERT_FLOAT_EQ(1.0f, level(1));
  // a sits on its last frame (x 25), b holds x 100.
  EXPECT_NEAR(0.7f * 25.0f + 0.3f * 100.0f, blended().position[0], 1e-3);
}

TEST_F(AnimationLayerTest, AHeldSequenceRestartsWhenItsLastEntryHasPlayed) {
  ASSERT_TRUE(hold("[a] [b]"));
  EXPECT_EQ(2, layer->pendingSequence().entries.count());
  EXPECT_TRUE(layer->holdTimer().running);
  run(2.0);
  // The timer ran out: both entries start again, fading over what played,
  // and are queued again.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b"}), names());
  EXPECT_TRUE(layer->holdTimer().running);
  EXPECT_DOUBLE_EQ(2.0, layer->queueEnd());
  EXPECT_NEAR(0.125f, level(2), 1e-6);
  EXPECT_DOUBLE_EQ(0.125, at(2).time.t);
  run(2.0);
  // And again; the first round has gone.
  const std::vector<std::string> n = names();
  ASSERT_EQ(3u, n.size());
  EXPECT_EQ((std::vector<std::string>{"b", "a", "b"}), n);
  EXPECT_DOUBLE_EQ(0.125, at(1).time.t);
  // A plain sequence drops the idle and its timer.
  ASSERT_TRUE(play("[c]"));
  EXPECT_TRUE(layer->pendingSequence().entries.empty());
  EXPECT_FALSE(layer->holdTimer().running);
}

TEST_F(AnimationLayerTest, AnIdleSequenceIsHeldWithoutBeingAsked) {
  AnimationSequence idle = compile("& [a] [b]");
  ASSERT_TRUE(idle.flags & AnimationSequence::kIdle);
  ASSERT_TRUE(layer->addSequence(idle, 2, false, false, false));
  EXPECT_EQ(2u, layer->pendingChannel());
  EXPECT_EQ(2, layer->pendingSequence().entries.count());
  EXPECT_TRUE(layer->holdTimer().running);
  EXPECT_EQ(2u, at(0).channel);
}

// A controller that records the trajectories it is sent to.
class TrajectoryController : public RecordingController {
 public:
  using RecordingController::RecordingController;
  bool go2trajectory(const char* poseName, bool flag) override {
    calls.push_back(std::string("trajectory ") + poseName + (flag ? " on" : " off"));
    return true;
  }
};

TEST_F(AnimationLayerTest, TheEndOfAReportingSequenceReachesTheController) {
  setModelControllerFactory([](int32_t kind, Model&) -> std::unique_ptr<ModelControllerService> {
    return std::make_unique<TrajectoryController>(ModelControllerType(kind));
  });
  ASSERT_TRUE(owner->createController(ModelControllerType_CHARACTER));
  auto& calls = static_cast<TrajectoryController*>(owner->controller())->calls;
  ASSERT_TRUE(play("[a]"));
  run(3.0);
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(play("^[a] [b]"));
  run(1.875);
  EXPECT_TRUE(calls.empty());
  run(0.25);
  EXPECT_EQ(std::vector<std::string>{"trajectory m on"}, calls);
  // Told once.
  run(2.0);
  EXPECT_EQ(1u, calls.size());
  owner->releaseController();
  setModelControllerFactory(nullptr);
}

// A controller that answers an animation's action by starting sequences on
// the layer that raised it, while that layer steps its instances.
class ReplayingController : public RecordingController {
 public:
  using RecordingController::RecordingController;
  bool offerAction(const char* argument) override {
    calls.push_back(std::string("action ") + argument);
    for (int i = 0; i < 8 && target; ++i) {
      target->addSequence(sequence, 0, false, true, false);
    }
    return true;
  }
  AnimationLayer* target = nullptr;
  AnimationSequence sequence;
};

TEST_F(AnimationLayerTest, AnEventHandlerMayStartSequencesWhileTheLayerSteps) {
  FixtureAnimation evented = movingTrack("bone", kFrames, std::vector<float>(kFrames, 5.0f));
  evented.events.push_back(FixtureEvent{"action=again", 2, 2});
  animation("e", evented);
  lookup.add("e", kFrames);
  setModelControllerFactory([](int32_t kind, Model&) -> std::unique_ptr<ModelControllerService> {
    return std::make_unique<ReplayingController>(ModelControllerType(kind));
  });
  ASSERT_TRUE(owner->createController(ModelControllerType_CHARACTER));
  auto& controller = *static_cast<ReplayingController*>(owner->controller());
  controller.target = layer.get();
  controller.sequence = compile("[b] [c]");
  ASSERT_TRUE(play("[e]"));
  run(0.25);
  EXPECT_EQ(std::vector<std::string>{"action again"}, controller.calls);
  // The appended instances were stepped in the same update.
  ASSERT_EQ(1 + 8 * 2, layer->instanceCount());
  EXPECT_TRUE(at(layer->instanceCount() - 1).initialised());
  controller.target = nullptr;
  layer->stop();
  owner->releaseController();
  setModelControllerFactory(nullptr);
}

TEST_F(AnimationLayerTest, ReuseContinuesTheLastInstanceOfTheSameAnimationAndSpeed) {
  const struct {
    const char* second;
    bool reuse;
    bool sameInstance;
  } cases[] = {
      {"[a]", true, true},
      {"[a]", false, false},
      {"[a ,2]", true, false},
      {"[b]", true, false},
  };
  for (const auto& c : cases) {
    layer->stop();
    ASSERT_TRUE(play("[a]"));
    run(0.5);
    AnimationInstance* first = layer->instance(0);
    const double t = first->time.t;
    ASSERT_NEAR(0.5, t, 1e-9);
    ASSERT_TRUE(play(c.second, false, c.reuse)) << c.second;
    AnimationInstance* last = layer->instance(layer->instanceCount() - 1);
    EXPECT_EQ(c.sameInstance, last == first) << c.second << " " << c.reuse;
    if (c.sameInstance) {
      EXPECT_EQ(1, layer->instanceCount());
      EXPECT_DOUBLE_EQ(t, last->time.t);
      run(0.25);
      // Time goes on and the level stays.
      EXPECT_NEAR(0.75, last->time.t, 1e-9);
      EXPECT_FLOAT_EQ(1.0f, last->envelope.value);
    }
  }
}

TEST_F(AnimationLayerTest, StartPositionSpeedAndDirectionComeFromTheEntry) {
  const struct {
    const char* text;
    double t;
    float speed;
    float direction;
  } cases[] = {
      {"[a]", 0.0, 1.0f, 1.0f},
      {"[x0.25 a]", 0.25, 1.0f, 1.0f},
      {"[0.5 a]", 0.5, 1.0f, 1.0f},
      {"[a ,1.5]", 0.0, 1.5f, 1.0f},
      {"[-a]", 1.0, 1.0f, -1.0f},
      {"[x0.25 -a]", 0.25, 1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    layer->stop();
    ASSERT_TRUE(play(c.text)) << c.text;
    EXPECT_DOUBLE_EQ(c.t, at(0).time.t) << c.text;
    EXPECT_FLOAT_EQ(c.speed, at(0).time.speed) << c.text;
    EXPECT_FLOAT_EQ(c.direction, at(0).time.direction) << c.text;
    EXPECT_EQ(0u, at(0).channel);
  }
  // Two plays at speed 2 fill one second of the queue.
  layer->stop();
  ASSERT_TRUE(play("[a x2 ,2]"));
  EXPECT_DOUBLE_EQ(1.0, layer->queueEnd());
}

TEST_F(AnimationLayerTest, AnAnimationThatDoesNotBindOnAPushedModelIsRefused) {
  ASSERT_TRUE(owner->push());
  bindingOf(*owner).binds = false;
  LogCapture log;
  EXPECT_FALSE(play("[a]"));
  EXPECT_EQ(0, layer->instanceCount());
  EXPECT_TRUE(log.contains("\r\n\r\nCan't use animation [a] for model [res_m] (object [m]) - "
                           "bone name's DIFFERENT"));
  // Bound, the instance is initialised at once.
  bindingOf(*owner).binds = true;
  EXPECT_TRUE(play("[a]"));
  ASSERT_EQ(1, layer->instanceCount());
  EXPECT_TRUE(at(0).initialised());
  ASSERT_TRUE(owner->pop(false));
}

TEST_F(AnimationLayerTest, AnEntryWithoutAnInstanceIsSkipped) {
  AnimationDataManagers* core = g_animation;
  g_animation = nullptr;
  {
    LogCapture log;
    EXPECT_TRUE(play("[a] [b]"));
    EXPECT_EQ(0, layer->instanceCount());
    EXPECT_TRUE(log.contains("Fail create animation [a]"));
    EXPECT_TRUE(log.contains("Fail create animation [b]"));
  }
  g_animation = core;
  LogCapture log;
  std::unique_ptr<AnimationInstance> slot;
  ASSERT_TRUE(layer->createInstance(slot, "a", 1.0, 0.0, 0, 0));
  EXPECT_FALSE(layer->createInstance(slot, "b", 1.0, 0.0, 0, 0));
  EXPECT_TRUE(log.contains("Can't initialize animation [b]: Already used"));
  EXPECT_STREQ("a", slot->name);
  slot->release();
}

TEST_F(AnimationLayerTest, AChannelOutsideTheBoneWeightsIsRefused) {
  LogCapture log;
  EXPECT_FALSE(layer->addSequence(compile("[a]"), AnimationLayer::kChannelCount, false, false,
                                  false));
  EXPECT_EQ(0, layer->instanceCount());
  EXPECT_TRUE(log.has("Animation layer: channel 5 out of range [0..4]"));
}

TEST_F(AnimationLayerTest, FinishedInstancesLeaveFromTheHeadOnly) {
  ASSERT_TRUE(play("[a] [b] [c]"));
  run(0.5);
  // The middle instance stops while the head still runs: it stays listed.
  at(1).envelope.stop();
  run(0.125);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names());
  at(0).envelope.stop();
  run(0.125);
  EXPECT_EQ(std::vector<std::string>{"c"}, names());
  at(0).envelope.stop();
  layer->update(step(0.125), false);
  EXPECT_EQ(0, layer->instanceCount());
  // An empty layer reports no change.
  EXPECT_FALSE(layer->update(step(0.125), false));
}

TEST_F(AnimationLayerTest, AQuietStepMarksThePoseChangedAndHoldsTheEvents) {
  owner->flags &= ~Model::kSkinningDue;
  layer->update(step(0.125), true);
  EXPECT_EQ(0u, owner->flags & Model::kSkinningDue) << "an empty layer leaves the model alone";
  ASSERT_TRUE(play("[a]"));
  EXPECT_TRUE(layer->update(step(0.125), true));
  EXPECT_NE(0u, owner->flags & Model::kSkinningDue);
}

TEST_F(AnimationLayerTest, ChangesAreCollectedOnce) {
  ASSERT_TRUE(play("[a]"));
  EXPECT_FALSE(layer->collectChanged());
  run(0.125);
  EXPECT_TRUE(layer->collectChanged());
  EXPECT_FALSE(layer->collectChanged());
  // A model with a skeleton, a controller or the main character's mark
  // always has changes to take over.
  for (uint64_t mark : {Model::kHasSkeleton, Model::kHasController, Model::kMainCharacter}) {
    owner->flags |= mark;
    EXPECT_TRUE(layer->collectChanged()) << mark;
    owner->flags &= ~mark;
  }
}

TEST_F(AnimationLayerTest, PushAndPopEveryInstance) {
  ASSERT_TRUE(play("[a] [b]"));
  EXPECT_FALSE(layer->isBusy()) << "not initialised yet";
  run(0.125);
  EXPECT_TRUE(layer->isBusy());
  EXPECT_TRUE(layer->pushAll());
  EXPECT_TRUE(at(0).pushed());
  EXPECT_TRUE(at(1).pushed());
  EXPECT_TRUE(layer->popAll());
  EXPECT_FALSE(at(0).pushed());
  // Only the pushed ones are popped: nothing to report now.
  LogCapture log;
  EXPECT_TRUE(layer->popAll());
  EXPECT_TRUE(log.messages().empty());
  // Pushing twice fails (the instance reports it).
  EXPECT_TRUE(layer->pushAll());
  EXPECT_FALSE(layer->pushAll());
  EXPECT_TRUE(layer->popAll());
}

TEST_F(AnimationLayerTest, ChannelQueriesReadTheFirstInitialisedInstance) {
  EXPECT_FLOAT_EQ(0.0f, layer->activeSpeed(0));
  ASSERT_TRUE(play("[-a ,1.5]"));
  // Not initialised yet.
  EXPECT_FLOAT_EQ(0.0f, layer->activeSpeed(0));
  run(0.25);
  EXPECT_FLOAT_EQ(1.5f, layer->activeSpeed(0));
  EXPECT_FLOAT_EQ(-1.0f, layer->activeDirection(0));
  EXPECT_FLOAT_EQ(0.0f, layer->activeSpeed(3));
  EXPECT_FLOAT_EQ(0.0f, layer->activeDirection(3));
  blended();
  const AnimationInstance& a = at(0);
  EXPECT_NEAR(float(a.blendWeight * a.time.t), layer->blendedPosition(0), 1e-6);
  EXPECT_NEAR(1.0 - 0.25 * 1.5, a.time.t, 1e-6);
  EXPECT_FLOAT_EQ(0.0f, layer->blendedPosition(3));
}

TEST_F(AnimationLayerTest, AShortCrossFadeRestartsTheHeadTracking) {
  const struct {
    float setting;
    const char* second;
    bool restart;
  } cases[] = {
      {0.0f, "0.25[b]", false},
      {0.5f, "0.25[b]", true},
      {0.5f, "[b]", false},
      {0.5f, "#[b]", false},
  };
  for (const auto& c : cases) {
    layer->stop();
    setTrackerResetTime(c.setting);
    ASSERT_TRUE(play("[a]"));
    run(0.25);
    EXPECT_FALSE(layer->takeTrackerReset());
    ASSERT_TRUE(play(c.second));
    run(0.125);  // b's level rises above 0 in this step
    run(0.125);
    EXPECT_EQ(c.restart, layer->takeTrackerReset()) << c.setting << " " << c.second;
    EXPECT_FALSE(layer->takeTrackerReset());
  }
}

TEST_F(AnimationLayerTest, StopEmptiesTheLayer) {
  ASSERT_TRUE(hold("[a] [b]"));
  EXPECT_EQ(0, layer->sequenceId());
  run(0.25);
  layer->stop();
  EXPECT_EQ(0, layer->instanceCount());
  EXPECT_TRUE(layer->pendingSequence().entries.empty());
  EXPECT_FALSE(layer->holdTimer().running);
  EXPECT_DOUBLE_EQ(0.0, layer->queueEnd());
  EXPECT_EQ(-1, layer->sequenceId());
  EXPECT_FALSE(layer->update(step(3.0), false));
}

TEST_F(AnimationLayerTest, DestroyAllFreesTheInstancesAndKeepsThePlayState) {
  ASSERT_TRUE(hold("[a] [b]"));
  run(0.25);
  ASSERT_GT(layer->instanceCount(), 0);
  const double queueEnd = layer->queueEnd();
  const int32_t pending = layer->pendingSequence().entries.count();
  layer->destroyAll();
  EXPECT_EQ(0, layer->instanceCount());
  EXPECT_FALSE(layer->isBusy());
  EXPECT_EQ(pending, layer->pendingSequence().entries.count());
  EXPECT_TRUE(layer->holdTimer().running);
  EXPECT_DOUBLE_EQ(queueEnd, layer->queueEnd());
  EXPECT_EQ(0, layer->sequenceId());
  // Twice is harmless, as the destructor's own call after it is.
  layer->destroyAll();
  EXPECT_EQ(0, layer->instanceCount());
}

TEST_F(AnimationLayerTest, CopyStateTakesTheOtherLayersTimes) {
  Model& other = modelWithBones("n", {"bone"});
  AnimationLayer leader(other);
  ASSERT_TRUE(leader.addSequence(compile("[a]"), 0, false, false, false));
  ASSERT_TRUE(play("[a]"));
  leader.update(step(0.5), false);
  run(0.125);
  layer->copyState(leader);
  EXPECT_DOUBLE_EQ(leader.instance(0)->time.t, at(0).time.t);
  // Different counts: nothing is copied.
  ASSERT_TRUE(play("[b]", true));
  run(0.125);
  const double t = at(0).time.t;
  layer->copyState(leader);
  EXPECT_DOUBLE_EQ(t, at(0).time.t);
  leader.stop();
}

// The blend of one bone.

TEST_F(AnimationLayerTest, ABlendWithoutWeightLeavesTheBoneAlone) {
  PoseTransform out;
  out.position[0] = 7.0f;
  out.scale[0] = 2.0f;
  PoseTransform accumulator;
  const PoseTransform reference;
  // No instances.
  EXPECT_FALSE(layer->blend(out, accumulator, reference, 0, -1, kUnitWeights, 0, 0));
  ASSERT_TRUE(play("[a]"));
  run(0.5);
  const float none[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_FALSE(layer->blend(out, accumulator, reference, 0, -1, none, 0, 0));
  EXPECT_FLOAT_EQ(7.0f, out.position[0]);
  EXPECT_FLOAT_EQ(2.0f, out.scale[0]);
  // A bone the instance does not map contributes nothing, yet the scale is
  // made whole.
  EXPECT_FALSE(layer->blend(out, accumulator, reference, 5, -1, kUnitWeights, 0, 0));
  EXPECT_FLOAT_EQ(7.0f, out.position[0]);
  EXPECT_FLOAT_EQ(1.0f, out.scale[0]);
}

TEST_F(AnimationLayerTest, ABlendMovesTheBoneToTheSampleWithUnitScale) {
  ASSERT_TRUE(play("[a]"));
  run(0.5);
  PoseTransform out;
  out.position[0] = 3.0f;
  out.scale[1] = 4.0f;
  PoseTransform accumulator;
  const PoseTransform reference;
  ASSERT_TRUE(layer->blend(out, accumulator, reference, 0, -1, kUnitWeights, 0, 0));
  EXPECT_NEAR(12.5f, out.position[0], 1e-4);
  for (float s : out.scale) EXPECT_FLOAT_EQ(1.0f, s);
  EXPECT_FLOAT_EQ(1.0f, out.rotation[3]);
}

TEST_F(AnimationLayerTest, RotationsAreBlendedInTheHemisphereOfTheBone) {
  // "q" holds the identity rotation written as (0, 0, 0, 1) or as its
  // negation (0, 0, 0, -1): the same rotation either way.
  for (const float sign : {1.0f, -1.0f}) {
    FixtureAnimation turned = movingTrack("bone", kFrames, std::vector<float>(kFrames, 0.0f));
    turned.tracks[0].rotation[3] = FixtureChannel{0, kFrames, kFrames};
    turned.keys.push_back(sign);
    animation("q", turned);
    lookup.add("q", kFrames);
    layer->stop();
    ASSERT_TRUE(play("[q]"));
    run(0.25);
    PoseTransform out;
    PoseTransform accumulator;
    const PoseTransform reference;
    ASSERT_TRUE(layer->blend(out, accumulator, reference, 0, -1, kUnitWeights, 0, 0));
    // Taken from the bone's side, the sample is the bone's own rotation.
    EXPECT_FLOAT_EQ(0.0f, out.rotation[0]) << sign;
    EXPECT_FLOAT_EQ(0.0f, out.rotation[1]) << sign;
    EXPECT_FLOAT_EQ(0.0f, out.rotation[2]) << sign;
    EXPECT_FLOAT_EQ(1.0f, out.rotation[3]) << sign;
  }
}

TEST_F(AnimationLayerTest, RelativeSamplesAddTheReferenceAndRootMotionIsCollected) {
  ASSERT_TRUE(play("[a]"));
  run(0.5);
  PoseTransform out;
  PoseTransform accumulator;
  for (float& c : accumulator.rotation) c = 0.0f;
  for (float& c : accumulator.scale) c = 0.0f;
  PoseTransform reference;
  reference.position[0] = 1.0f;
  reference.position[1] = 2.0f;
  reference.position[2] = 3.0f;
  ASSERT_TRUE(layer->blend(out, accumulator, reference,
                           0, -1, kUnitWeights, 0,
                           AnimationLayer::kBlendRelative | AnimationLayer::kBlendRootMotion));
  // The animated transform is taken out: the bone rests at the reference.
  EXPECT_NEAR(1.0f, out.position[0], 1e-5);
  EXPECT_NEAR(2.0f, out.position[1], 1e-5);
  EXPECT_NEAR(3.0f, out.position[2], 1e-5);
  // The root moved from where it was sampled after the first step (x
  // 3.125) to where it is now (x 12.5).
  const float moved = accumulator.position[0];
  EXPECT_NEAR(9.375f, moved, 1e-4);
  // The instance's delta was handed over: a second blend adds nothing.
  ASSERT_TRUE(layer->blend(out, accumulator, reference, 0, -1, kUnitWeights, 0,
                           AnimationLayer::kBlendRelative | AnimationLayer::kBlendRootMotion));
  EXPECT_FLOAT_EQ(moved, accumulator.position[0]);
  // Without the relative flag, the dropped bone takes the zero transform's
  // rotation: left as it is rather than divided by its zero length.
  PoseTransform dropped;
  ASSERT_TRUE(layer->blend(dropped, accumulator, reference, 0, -1, kUnitWeights, 0,
                           AnimationLayer::kBlendDropBone));
  for (float c : dropped.rotation) EXPECT_TRUE(std::isfinite(c));
}

}  // namespace
