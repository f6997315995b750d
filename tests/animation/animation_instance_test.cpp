// Animation instances on a model: binding and its failures, registering with
// the animation item, the fixed step (envelope, delays, time), events and
// their level gate, the sounds' group, attachments and the lifecycle
// messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/animation/animation_instance_fixture.h"

namespace {

// 25 frames with the event "action=opened" on frames 2 to 5.
FixtureAnimation openingLid() {
  FixtureAnimation a = movingTrack("lid", 25, {0.0f, 1.0f});
  a.events.push_back(FixtureEvent{"action=opened", 2, 5});
  return a;
}

// What the model queues for the scripts when the event enters.
const char* kOpened = "callback_animation_enter('crate_1', 'opened'";

// Steps of 0.045 s move a 25-frame animation by 1.125 frames, so that no
// step ends on a whole frame.
constexpr double kStep = 0.045;

class InstanceLifeTest : public AnimationInstanceTest {
 protected:
  InstanceLifeTest() : crate(modelWithBones("crate_1", {"lid", "root"})) {}

  std::unique_ptr<AnimationInstance> instanceOf(const char* name, const FixtureAnimation& a,
                                                uint32_t flags = 0) {
    return AnimationInstance::create(animation(name, a), &crate, flags);
  }
  int enters() const {
    int n = 0;
    for (const std::string& e : effects.events) n += e.find("opened") != std::string::npos;
    return n;
  }

  Model& crate;
  LogCapture log;
};

TEST_F(InstanceLifeTest, InitialisingBindsTheBonesAndTakesTheFrames) {
  auto instance = instanceOf("crate.lid_open", openingLid(), AnimationInstance::kBackwards);
  instance->channel = 3;
  ASSERT_TRUE(instance->initialise());
  EXPECT_TRUE(instance->initialised());
  EXPECT_TRUE(instance->flags & AnimationInstance::kHasEvents);
  EXPECT_EQ(std::vector<int32_t>{3}, bindingOf(crate).channels);
  ASSERT_EQ(2, instance->boneMap().count());
  EXPECT_EQ(0, instance->boneMap()[0]);   // lid
  EXPECT_EQ(-1, instance->boneMap()[1]);  // root: no track
  EXPECT_EQ(24, instance->time.lastFrame);
  // Initialising keeps the time and takes the direction.
  EXPECT_EQ(0.0, instance->time.t);
  EXPECT_EQ(-1.0f, instance->time.direction);

  EXPECT_FALSE(instance->initialise());
  EXPECT_TRUE(log.has("Animation [crate.lid_open]->[crate_1] (res_crate_1): Can't initialize "
                      "twice: already initialized"));
  finish(instance);
}

TEST_F(InstanceLifeTest, MissingDataFailsOnceAndForAll) {
  AnimationResource* missing = managers.animations->findOrCreate("nowhere");
  ASSERT_NE(nullptr, missing);
  auto instance = AnimationInstance::create(*missing, &crate, 0);
  log.clear();
  EXPECT_FALSE(instance->initialise());
  EXPECT_TRUE(instance->flags & AnimationInstance::kDataMissing);
  EXPECT_FALSE(instance->initialise());
  EXPECT_TRUE(log.messages().empty());
  // Its updates give up at once and leave it stopped.
  runFull(*instance);
  EXPECT_FALSE(instance->update(step(0.04), false));
  EXPECT_FALSE(instance->envelope.running);
}

TEST_F(InstanceLifeTest, ABindingFailureIsRetriedAtTheNextUpdate) {
  auto instance = instanceOf("a", openingLid());
  bindingOf(crate).binds = false;
  runFull(*instance);
  EXPECT_FALSE(instance->update(step(0.04), false));
  EXPECT_FALSE(instance->flags & AnimationInstance::kDataMissing);
  bindingOf(crate).binds = true;
  runFull(*instance);
  EXPECT_TRUE(instance->update(step(0.04), false));
  EXPECT_TRUE(instance->initialised());
  finish(instance);
}

TEST_F(InstanceLifeTest, PushRegistersWithTheItemAndPopLeavesIt) {
  auto instance = instanceOf("a", openingLid());
  AnimationResource& item = *instance->resource();
  ASSERT_TRUE(instance->push());  // initialises first
  EXPECT_TRUE(instance->initialised());
  EXPECT_TRUE(instance->pushed());
  EXPECT_EQ(1, item.referrerCount());
  EXPECT_FALSE(instance->push());
  EXPECT_TRUE(log.has("Animation [a]->[crate_1] (res_crate_1): Can't push animation on stack: "
                      "Already registered"));
  ASSERT_TRUE(instance->pop());
  EXPECT_EQ(0, item.referrerCount());
  EXPECT_FALSE(instance->pop());
  EXPECT_TRUE(log.has("Animation [a]->[crate_1] (res_crate_1): Can't pop animation from stack: "
                      "Push first"));

  bindingOf(crate).binds = false;
  auto unbound = instanceOf("b", openingLid());
  EXPECT_FALSE(unbound->push());
  EXPECT_TRUE(log.has("Animation [b]->[crate_1] (res_crate_1): Can't push animation on stack: "
                      "Initialize first"));
  finish(instance);
}

TEST_F(InstanceLifeTest, ReleaseUnregistersAndTheDestructorReportsWhatWasLeft) {
  auto instance = instanceOf("a", openingLid());
  AnimationResource& item = *instance->resource();
  ASSERT_TRUE(instance->push());
  instance->release();
  EXPECT_FALSE(instance->initialised());
  EXPECT_FALSE(instance->pushed());
  EXPECT_EQ(0, item.referrerCount());
  EXPECT_EQ(0, instance->boneMap().count());

  auto careless = instanceOf("a", openingLid());
  ASSERT_TRUE(careless->push());
  careless.reset();
  EXPECT_TRUE(log.has("Animation [a]->[crate_1] (res_crate_1): Release before desctructor call"));
  EXPECT_TRUE(log.has("Animation [a]->[crate_1] (res_crate_1): Pop before desctructor call"));
  // The item keeps no entry for the destroyed instance.
  EXPECT_EQ(0, item.referrerCount());
  finish(instance);
}

TEST_F(InstanceLifeTest, ResetPlayStateRewindsStopsAndPops) {
  auto instance = instanceOf("a", openingLid());
  ASSERT_TRUE(instance->push());
  runFull(*instance);
  instance->update(step(0.2), false);
  instance->update(step(0.2), false);
  ASSERT_GT(instance->time.t, 0.0);
  instance->resetPlayState();
  EXPECT_EQ(0.0, instance->time.t);
  EXPECT_FALSE(instance->envelope.running);
  EXPECT_FALSE(instance->pushed());
  EXPECT_TRUE(instance->root.cursor.unset());
  finish(instance);
}

TEST_F(InstanceLifeTest, ADelayedFadeInMovesNoTimeAndFiresNoEvent) {
  FixtureAnimation a = openingLid();
  a.events[0].from = 0;  // crossed by the very first step
  auto instance = instanceOf("a", a);
  instance->envelope.setStart(0.5, 0.1);
  instance->envelope.run();
  for (int i = 0; i < 6; ++i) {  // up to 0.48 s
    EXPECT_TRUE(instance->update(step(0.08), false));
    EXPECT_EQ(0.0, instance->time.t) << i;
  }
  EXPECT_EQ(0, enters());
  EXPECT_EQ(0u, instance->pendingEnter);
  // Once the fade-in begins (at 0.56 s) the time moves, by no more than the
  // envelope has run since its start.
  instance->update(step(0.08), false);
  EXPECT_GT(instance->envelope.value, 0.0f);
  EXPECT_NEAR(0.06 * 25.0 / 24.0, instance->time.t, 1e-6);
  finish(instance);
}

TEST_F(InstanceLifeTest, EventsWaitForTheLevelAndThePendingEnterFiresOnce) {
  auto instance = instanceOf("a", openingLid());
  instance->envelope.setHigh(0.7f);
  runFull(*instance);
  // Past frame 2 (to frame 4.5): at level 0.7 nothing fires.
  for (int i = 0; i < 4; ++i) instance->update(step(kStep), false);
  EXPECT_EQ(0.7f, instance->envelope.value);
  EXPECT_EQ(0, enters());
  EXPECT_EQ(1u, instance->pendingEnter);
  // Above 0.7 the pending enter fires, once.
  instance->envelope.setHigh(1.0f);
  instance->envelope.setStart(0.0, 0.0);
  instance->update(step(kStep), false);
  EXPECT_EQ(1, enters());
  EXPECT_EQ(0u, instance->pendingEnter);
  EXPECT_EQ(1u, instance->inside);
  ASSERT_FALSE(effects.events.empty());
  EXPECT_EQ(0u, effects.events.front().find(kOpened)) << effects.events.front();
  // Leaving frame 5 fires the leave (the model takes no action on it) and
  // clears the inside bit.
  instance->update(step(kStep), false);
  EXPECT_EQ(0u, instance->inside);
  EXPECT_EQ(1, enters());
  finish(instance);
}

TEST_F(InstanceLifeTest, SkippedEventsArePendingUntilFiringIsAllowed) {
  auto instance = instanceOf("a", openingLid());
  runFull(*instance);
  for (int i = 0; i < 8; ++i) instance->update(step(kStep), true);  // past frame 5
  EXPECT_EQ(0, enters());
  // Left after entering: only the leave is pending.
  EXPECT_EQ(0u, instance->pendingEnter);
  EXPECT_EQ(1u, instance->pendingLeave);
  instance->update(step(kStep), false);
  // A leave without a fired enter calls nothing.
  EXPECT_EQ(0, enters());
  EXPECT_EQ(0u, instance->pendingLeave);
  finish(instance);
}

TEST_F(InstanceLifeTest, AOneShotHeldAtItsLastFrameFiresItsEventOnce) {
  FixtureAnimation a = movingTrack("lid", 5, {0.0f});
  a.events.push_back(FixtureEvent{"action=opened", 4, 4});
  auto instance = instanceOf("held", a);
  runFull(*instance);
  // Five frames at 1.25 frames a step reach the end by the fourth step;
  // the rest hold it there.
  for (int i = 0; i < 12; ++i) instance->update(step(0.05), false);
  EXPECT_EQ(1.0, instance->time.t);
  EXPECT_EQ(1, enters());
  finish(instance);
}

TEST_F(InstanceLifeTest, OnlySixtyFourEventsAreTracked) {
  FixtureAnimation a = movingTrack("lid", 25, {0.0f});
  for (int i = 0; i < 65; ++i) a.events.push_back(FixtureEvent{"action=x", 20, 22});
  a.events.back().name = "action=late";
  a.events.back().from = 0;
  auto instance = instanceOf("many", a);
  runFull(*instance);
  instance->update(step(0.04), false);
  EXPECT_TRUE(log.has("Can't set bit 64: out of data range [0..64]"));
  EXPECT_TRUE(log.has("Can't set bit 64: out of data range"));
  // The untracked event still reaches the model on entering.
  ASSERT_EQ(1u, effects.events.size());
  EXPECT_NE(std::string::npos, effects.events[0].find("late"));
  finish(instance);
}

TEST_F(InstanceLifeTest, RootPlacementOnTheFirstStep) {
  FixtureAnimation a = movingTrack("root", 5, {4.0f});
  auto instance = instanceOf("arrive", a, AnimationInstance::kPlaceAtRoot);
  runFull(*instance);
  instance->update(step(0.04), false);
  EXPECT_FLOAT_EQ(4.0f, crate.worldTransform().t.x);
  EXPECT_FALSE(instance->flags & AnimationInstance::kPlaceAtRoot);

  auto rootless = instanceOf("rootless", movingTrack("lid", 5, {1.0f}),
                             AnimationInstance::kPlaceAtRoot);
  runFull(*rootless);
  rootless->update(step(0.04), false);
  EXPECT_TRUE(log.has("Required root bone for animation"));
  finish(instance);
  finish(rootless);
}

TEST_F(InstanceLifeTest, AnEnvelopeThatRunsOutResetsTheInstance) {
  auto instance = instanceOf("a", openingLid());
  ASSERT_TRUE(instance->push());
  runFull(*instance);
  instance->update(step(0.04), false);
  instance->envelope.setFinish(0.1, 0.0);  // from now
  instance->update(step(0.08), false);
  EXPECT_TRUE(instance->isPlaying());
  EXPECT_TRUE(instance->flags & AnimationInstance::kChanged);
  instance->update(step(0.08), false);
  EXPECT_FALSE(instance->envelope.running);
  EXPECT_EQ(0.0f, instance->envelope.value);
  EXPECT_FALSE(instance->pushed());
  EXPECT_FALSE(instance->isPlaying());
  finish(instance);
}

TEST_F(InstanceLifeTest, WeightIsLevelTimesChannelTimesEntry) {
  auto instance = instanceOf("a", openingLid());
  const float weights[5] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
  instance->channel = 3;
  instance->entryWeight = 0.4f;
  EXPECT_EQ(0.0f, instance->weight(weights));  // not running
  runFull(*instance);
  instance->update(step(0.04), false);
  EXPECT_FLOAT_EQ(0.2f, instance->weight(weights));
  EXPECT_FLOAT_EQ(0.2f, instance->blendWeight);
  instance->channel = 9;  // no such channel
  EXPECT_EQ(0.0f, instance->weight(weights));
  finish(instance);
}

TEST_F(InstanceLifeTest, CopyStateTakesTimeEnvelopeAndRootMotion) {
  auto leader = instanceOf("a", openingLid());
  auto follower = instanceOf("a", openingLid());
  runFull(*leader);
  leader->update(step(0.2), false);
  leader->update(step(0.2), false);
  follower->copyState(*leader);
  EXPECT_EQ(leader->time.t, follower->time.t);
  EXPECT_EQ(leader->envelope.time, follower->envelope.time);
  EXPECT_EQ(leader->root.cursor.frame0, follower->root.cursor.frame0);
  finish(leader);
  finish(follower);
}

TEST_F(InstanceLifeTest, AStartPositionAndSpeedFromTheLayer) {
  auto instance = instanceOf("a", openingLid());
  runFull(*instance);
  instance->update(step(kStep), false);  // frames 1 and 2 after the step
  instance->resetPlayState();             // the root cursor is unset again
  instance->setStart(0.5);
  EXPECT_EQ(0.5, instance->time.t);
  EXPECT_EQ(instance->time.frame0, instance->root.cursor.frame0);
  EXPECT_FALSE(instance->root.cursor.unset());
  instance->setSpeed(2.0f);
  runFull(*instance);
  instance->update(step(0.24), false);
  EXPECT_NEAR(0.5 + 2.0 * 0.24 * 25.0 / 24.0, instance->time.t, 1e-6);
  finish(instance);
}

TEST_F(InstanceLifeTest, AttachmentsComeWithInitialisingAndGoWithRelease) {
  scene.makeObjects = true;
  FixtureAnimation a = openingLid();
  FixtureAttachment smoke;
  smoke.objectName = "smoke";
  smoke.particleName = "fx_smoke";
  smoke.boneName = "lid";
  a.attachments.push_back(smoke);
  auto instance = instanceOf("smoky", a);
  ASSERT_TRUE(instance->initialise());
  EXPECT_TRUE(instance->flags & AnimationInstance::kAttached);
  ASSERT_EQ(1u, scene.particles.size());
  EXPECT_EQ(1u, crate.attachments.particleHandles.size());
  instance->release();
  EXPECT_TRUE(scene.particles.empty());
  EXPECT_TRUE(crate.attachments.particleHandles.empty());
  EXPECT_FALSE(instance->flags & AnimationInstance::kAttached);
}

TEST_F(InstanceLifeTest, SoundsGoUnderTheGroupAndStopAtTheLastFrame) {
  FixtureAnimation a = movingTrack("lid", 5, {0.0f});
  a.events.push_back(FixtureEvent{"sound=creak", 0, 1});
  auto instance = instanceOf("creaking", a);
  auto other = instanceOf("creaking", a);
  char group[9];
  instance->soundGroupName(group);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", instance->soundGroup());
  EXPECT_STREQ(expected, group);
  other->soundGroupName(expected);
  EXPECT_STRNE(expected, group);

  runFull(*instance);
  instance->update(step(0.05), false);  // frame 0: the sound plays
  ASSERT_EQ(1u, effects.sounds.size());
  EXPECT_EQ(std::string("creak ") + group, effects.sounds[0]);
  EXPECT_TRUE(instance->flags & AnimationInstance::kSoundsStarted);
  // 1.25 frames a step: the fifth step looks back on reaching frame 4, the
  // last, and releases the sounds.
  for (int i = 0; i < 3; ++i) instance->update(step(0.05), false);
  EXPECT_TRUE(effects.stopped.empty());
  instance->update(step(0.05), false);
  EXPECT_EQ(std::vector<std::string>{group}, effects.stopped);
  EXPECT_FALSE(instance->flags & AnimationInstance::kSoundsStarted);
  EXPECT_TRUE(instance->inside >> AnimationInstance::kSoundsBit);

  // Without events the instance has started nothing it could stop.
  other->flags |= AnimationInstance::kSoundsStarted;
  EXPECT_TRUE(other->stopSounds());
  EXPECT_EQ(1u, effects.stopped.size());
  finish(instance);
}

}  // namespace
