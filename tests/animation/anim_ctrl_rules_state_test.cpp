// The rules state on a pushed model with the real animation component: the
// binding to a model's rules, the choice of the best rules for the body and
// face tables, the exclusion of table 0, the held item's names, the
// lead-in and play times, and the saved form against its field table.
#include "animation/animation_rules_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/animation/model_animation_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace rules_state_tests {

using namespace model_animation_fixture;

// Bit v of a mask stands for control value v, so a mask of all ones accepts every value. It counts
// as a broad mask, though, and adds 1 to a rule's score where a matching single bit adds 10.
constexpr uint32_t kAny = 0xffffffffu;
constexpr uint32_t bit(int32_t v) { return 1u << v; }

// A stored rule: five masks and a one-entry sequence naming `animation`
// (one second long), with the entry's flags, blend period and length.
void writeRule(FieldWriter& w, std::initializer_list<uint32_t> masks, const char* animation,
               uint32_t flags = 0, double blend = 0.3, double length = 1.0) {
  // The masks go out in the order stance, movement, direction, action, look. Callers must pass
  // exactly five, because the record holds no count of them and one more or less would shift all
  // that follows. A rule takes 20 bytes of masks, 8 bytes before the entry and 184 bytes of entry,
  // 212 in all.
  for (uint32_t m : masks) w.u32(m);
  std::string name = animation;
  // Filling up to exactly 128 bytes keeps the entry at its fixed size. A name of 128 characters or
  // more would end up without a terminating NUL.
  name.resize(128, '\0');
  w.u32(0).u32(1);
  w.u32(flags).bytes(name.data(), 128).u32(0);
  w.f64(1.0).f64(blend).f64(0.0).f64(length).f64(1.0).f64(1.0);
}

// Body table (0):
//   0, 1: standing idle, any direction, action or look: "idle", "idle_b" (23)
//   2: standing walk: "walk" (23); 3: standing run: "run", two plays with a
//   random start; 4: all masks zero: "never"
//   5: held item, idle, no direction: "hold_*_idle"; 6: the same facing
//   forward: "hold_idle"
//   7: exactly stand, idle, none, greeting, middle: "greet" (50); 8: a
//   broader greeting: "greet_wide"
// Face table (3): anything: "talk".
std::string rulesBytes(const char* name) {
  MemoryStream s;
  FieldWriter w(s);
  w.text8(name);
  const uint32_t stand = bit(AC_STANCE_STAND);
  const uint32_t item = bit(AC_STANCE_STAND_ITEM);
  const uint32_t idle = bit(AC_MOVEMENT_IDLE);
  // The count must equal the number of rules written for this table, since the next table's count
  // follows directly after them. A rule's number is its place in this order and the tests compare
  // against those numbers, so add new rules at the end and raise the count.
  w.i32(9);
  writeRule(w, {stand, idle, kAny, kAny, kAny}, "idle");
  writeRule(w, {stand, idle, kAny, kAny, kAny}, "idle_b");
  writeRule(w, {stand, bit(AC_MOVEMENT_WALK), kAny, kAny, kAny}, "walk", 0, 0.4);
  writeRule(w, {stand, bit(AC_MOVEMENT_RUN), kAny, kAny, kAny}, "run",
            AnimationSequenceEntry::kLengthRelative | AnimationSequenceEntry::kRandomStart, 0.5,
            3.0);
  // A zero mask accepts no value at all, so this rule scores -1 in any state, although its
  // animation exists in the package.
  writeRule(w, {0, 0, 0, 0, 0}, "never");
  // The '*' marks where the held item's name goes. The next rule's name has no '*', so there the
  // item's name is appended: with "cup" these two become "hold_cup_idle" and "hold_idlecup".
  writeRule(w, {item, idle, bit(AC_DIRECTION_NONE), kAny, kAny}, "hold_*_idle");
  writeRule(w, {item, idle, bit(AC_DIRECTION_FW), kAny, kAny}, "hold_idle");
  // While greeting, all five single-bit masks match, 5 x 10 = 50. The broader rule after it gets
  // 10 + 10 for stance and movement and 1 for each other mask, 23, which only ties with rules 0
  // and 1.
  writeRule(w, {stand, idle, bit(AC_DIRECTION_NONE), bit(AC_ACTION_GREETING), bit(AC_LOOK_MIDDLE)},
            "greet");
  writeRule(w, {stand, idle, kAny, bit(AC_ACTION_GREETING) | bit(AC_ACTION_SIGN), kAny},
            "greet_wide");
  // A table without rules still writes its count of 0; the five tables are told apart by their
  // order alone.
  w.i32(0).i32(0);
  w.i32(1);
  writeRule(w, {kAny, kAny, kAny, kAny, kAny}, "talk");
  w.i32(0);
  return streamBytes(s);
}

// The scene that answers the held item.
class HoldingScene : public FakeModelScene {
 public:
  // The argument is ignored, so any object asked about is answered with `held`. Null means that
  // nothing is held, which makes a choice in the item stance fail.
  Model* ownerModelOf(const GameObject*) override { return held; }
  Model* held = nullptr;
};

// Gives each test one model, `npc`, built from the resource "rig", in a package that holds two
// rules files with the same rules: "rig" for the model and "rig.special" for an instance named
// "special". Tests add further models with make() and read what was started through lastOn().
class RulesStateTest : public ModelAnimationTest {
 protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    std::vector<FixtureFile> animations;
    // These are the names after the held item has been filled in. There is one for "cup" and none
    // for "mug", which the test of a missing animation depends on.
    for (const char* name : {"idle", "idle_b", "walk", "run", "never", "hold_cup_idle",
                             "hold_idlecup", "greet", "greet_wide", "talk"}) {
      animations.emplace_back(name, animation_fixture::ani4Bytes(26));
    }
    setUpPackage({FixtureSection(".amap", {FixtureFile("default", amapBytes({{"root", {1, 1, 0, 0, 0}}}))}),
                  FixtureSection(".ani4", animations),
                  FixtureSection(".adb", {FixtureFile("rig", rulesBytes("rig")),
                                          FixtureFile("rig.special", rulesBytes("rig.special"))})});
    rig = &resource("rig", skeleton({{"root", "", Vector3(0.0f, 0.0f, 0.0f), 0}}));
    // "npc_1" has no rules file of its own, so it is bound to the plain "rig" rules.
    npc = make(*rig, "npc_1");
    ASSERT_NE(nullptr, npc);
  }

  // Creates an instance, hands it to `owned`, builds its model object, lists it in the scene and
  // pushes it. Returns null only when the creation itself fails; a failure in the later steps is
  // reported as a test failure but the model is still returned.
  Model* make(ModelResource& r, const char* name) {
    Model* m = r.createModel(&holding, name, false);
    if (!m) return nullptr;
    owned.emplace_back(m);
    EXPECT_TRUE(m->createModelObject(Matrix34(1.0f), 0));
    holding.models.push_back(m);
    EXPECT_TRUE(m->push());
    return m;
  }

  // The animation last started on the layer, or "".
  std::string lastOn(Model& m, int32_t layer) {
    // Animation names are numbered through both layers, the body's instances first. With two
    // instances on layer 0 and one on layer 1, the last on layer 1 is number 2 + 1 - 1 = 2. The
    // early return for an empty layer keeps the index from pointing at another layer's instance or
    // at -1.
    ModelAnimationComponent& c = component(m);
    const int32_t body = c.layer(0).instanceCount();
    const int32_t count = layer == 0 ? body : c.layer(1).instanceCount();
    if (count == 0) return "";
    const char* name = c.animationName(layer == 0 ? body - 1 : body + count - 1);
    return name ? name : "";
  }

  HoldingScene holding;
  ModelResource* rig = nullptr;
  Model* npc = nullptr;
};

TEST_F(RulesStateTest, StartsInactiveStandingAndBoundToTheModelsRules) {
  AnimationRulesState state(*npc);
  EXPECT_TRUE(state.bound());
  EXPECT_FALSE(state.active());
  EXPECT_STREQ("rig", state.rulesName);
  EXPECT_EQ(AC_STANCE_STAND, state.control.stance);
  EXPECT_EQ(AC_LOOK_MIDDLE, state.control.look);
  // The change bit is set from the start, so the first choice after activation runs without any
  // setter having been called.
  EXPECT_EQ(AnimationControlState::kChanged, state.control.changeFlags);
  // An inactive state refuses to choose, even though it is bound and marked as changed.
  EXPECT_FALSE(state.chooseAnimations());
  EXPECT_EQ("", lastOn(*npc, 0));
}

TEST_F(RulesStateTest, AnInstancesOwnRulesComeFirstAndMissingRulesAreReported) {
  Model* special = make(*rig, "special");
  ASSERT_NE(nullptr, special);
  // Capturing starts after the model is made, so the empty log below speaks for the binding alone.
  LogCapture log;
  AnimationRulesState own(*special);
  EXPECT_STREQ("rig.special", own.rulesName);
  EXPECT_TRUE(log.texts().empty());

  EXPECT_FALSE(own.bindRulesMap("nothing"));
  EXPECT_FALSE(own.bound());
  EXPECT_TRUE(log.has("Fail while create anim rules data [nothing]: Resource file [nothing.adb] not found"));
  EXPECT_TRUE(log.has("Object [special]: Required animation rules map [nothing] for model [rig]"));
  // The instance's own name is tried first, but its absence is not reported, since most of the
  // time the model's rules serve instead. Only the plain name appears in the log.
  EXPECT_FALSE(log.contains("[nothing.special]"));
  // Activity alone is not enough: without bound rules the choice fails.
  own.setActive(true);
  EXPECT_FALSE(own.chooseAnimations());
}

TEST_F(RulesStateTest, TheExactRuleBeatsBroaderOnesAndPlaysOnTheBody) {
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setAction(AC_ACTION_GREETING));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ(7, state.currentRule[0]);
  EXPECT_EQ("greet", lastOn(*npc, 0));
  // The sequence id on a layer is the number of the table it came from, 0 for the body and 3 for
  // the face.
  EXPECT_EQ(0, component(*npc).layer(0).sequenceId());
  // The face table has its own choice on layer 1.
  EXPECT_EQ(0, state.currentRule[3]);
  EXPECT_EQ("talk", lastOn(*npc, 1));
  EXPECT_EQ(3, component(*npc).layer(1).sequenceId());
  // These tables hold no rules and keep kReset (-2), which differs from kNoRule (-1), the mark of
  // a table whose rules were tried without a match.
  for (int k : {1, 2, 4}) EXPECT_EQ(AnimationRulesState::kReset, state.currentRule[k]);
  // A successful choice consumes the change bit, so the next call has nothing to do until a setter
  // changes a value.
  EXPECT_EQ(0, state.control.changeFlags & AnimationControlState::kChanged);
}

TEST_F(RulesStateTest, EqualBestRulesAreChosenAmongAndNoMatchLeavesMinusOne) {
  std::set<int32_t> chosen;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // The pick among equal rules depends on std::rand, whose sequence differs between C libraries.
    // The test therefore accepts either rule and does not demand that both turn up in 20 seeds.
    // Rules 0 and 1 both score 10 + 10 + 1 + 1 + 1 = 23.
    std::srand(seed);
    AnimationRulesState state(*npc);
    state.setActive(true);
    ASSERT_TRUE(state.chooseAnimations());
    chosen.insert(state.currentRule[0]);
  }
  EXPECT_TRUE(chosen.count(0) || chosen.count(1));
  for (int32_t rule : chosen) EXPECT_TRUE(rule == 0 || rule == 1) << rule;

  // Crouching matches no body rule: nothing is started.
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setStance(AC_STANCE_CROUCH));
  const int32_t before = component(*npc).layer(0).instanceCount();
  // Finding no rule is not an error: the call succeeds and records kNoRule.
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ(AnimationRulesState::kNoRule, state.currentRule[0]);
  EXPECT_EQ(before, component(*npc).layer(0).instanceCount());
}

TEST_F(RulesStateTest, TheSameRuleDoesNotRestartAndAnUnchangedStateChoosesNothing) {
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
  ASSERT_TRUE(state.chooseAnimations());
  ASSERT_EQ(2, state.currentRule[0]);
  ModelAnimationComponent& c = component(*npc);
  const int32_t count = c.layer(0).instanceCount();
  AnimationInstance* last = c.layer(0).instance(count - 1);
  // The walk rule accepts any look, so this change triggers a new choice that ends at rule 2
  // again.
  ASSERT_TRUE(state.control.setLook(AC_LOOK_HIGH));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ(2, state.currentRule[0]);
  EXPECT_EQ(count, c.layer(0).instanceCount());
  // The count alone would miss an instance being replaced by another, so the pointer is compared
  // too.
  EXPECT_EQ(last, c.layer(0).instance(count - 1));
  // No change since the last choice: true, and nothing happens.
  state.currentRule[0] = 5;
  // The planted 5 would turn into 2 if the tables were gone through again.
  EXPECT_TRUE(state.chooseAnimations());
  EXPECT_EQ(5, state.currentRule[0]);
}

TEST_F(RulesStateTest, TableZeroIsBlockedWhileTableOneOrTwoRunsARuleAboveZero) {
  struct Case {
    int32_t table;
    int32_t rule;
    bool blocked;
  };
  // The limit is above zero, so rule 0 in table 1 does not block although it is a valid rule
  // number. Table 4 does not block with any number tried here.
  const Case cases[] = {{1, 1, true}, {2, 3, true}, {1, 0, false}, {2, -1, false}, {4, 2, false}};
  for (const Case& c : cases) {
    AnimationRulesState state(*npc);
    state.setActive(true);
    // The number is planted by hand because these tables have no rules here. It must come after
    // setActive, which resets the tables when the activity changes.
    state.currentRule[c.table] = c.rule;
    ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
    ASSERT_TRUE(state.chooseAnimations());
    EXPECT_EQ(c.blocked ? AnimationRulesState::kNoRule : 2, state.currentRule[0])
        << c.table << " " << c.rule;
    // The face table is never blocked.
    EXPECT_EQ(0, state.currentRule[3]);
  }
}

TEST_F(RulesStateTest, TheHeldItemsNameEntersTheBodyAnimations) {
  Model* cup = make(*rig, "cup");
  ASSERT_NE(nullptr, cup);
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setStance(AC_STANCE_STAND_ITEM));
  {
    // The inner scope ends this capture before the later one begins.
    LogCapture log;
    EXPECT_FALSE(state.chooseAnimations());
    EXPECT_TRUE(log.has("Stand Item require attached child object for model [npc_1] (rig)"));
  }
  holding.held = cup;
  // The stance is unchanged, so no setter would mark a change. Setting the bit and resetting the
  // rule number by hand makes the retry run whatever the failed attempt left behind.
  state.control.changeFlags |= AnimationControlState::kChanged;
  state.currentRule[0] = AnimationRulesState::kReset;
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ("hold_cup_idle", lastOn(*npc, 0));
  ASSERT_TRUE(state.control.setDirection(AC_DIRECTION_FW));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ("hold_idlecup", lastOn(*npc, 0));

  Model* mug = make(*rig, "mug");
  holding.held = mug;
  // Going back to no direction selects the '*' rule again, now for an item that has no matching
  // animation.
  ASSERT_TRUE(state.control.setDirection(AC_DIRECTION_NONE));
  LogCapture log;
  EXPECT_FALSE(state.chooseAnimations());
  EXPECT_TRUE(log.has("Can't find animation [hold_mug_idle] for object [mug] (rig)"));
}

TEST_F(RulesStateTest, AWalkRunChangeBlendsOverOneSecondAndPlayTimesAreInSeconds) {
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_FLOAT_EQ(0.4f, state.ruleBlend[0]);
  EXPECT_FLOAT_EQ(1.0f, state.ruleLength[0]);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_RUN));
  // The walk/run change overrides the blend period of the rule, 0.5 for "run" here and 0.4 for
  // "walk" on the way back.
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_EQ("run", lastOn(*npc, 0));
  EXPECT_FLOAT_EQ(1.0f, state.ruleBlend[0]);
  // Three plays of one second, less one for the random start.
  EXPECT_FLOAT_EQ(2.0f, state.ruleLength[0]);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_FLOAT_EQ(1.0f, state.ruleBlend[0]);
  // From idle the rule's own blend period holds.
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_IDLE));
  // The change is judged from the previous control value, not from the animation still playing.
  // Passing through idle is therefore enough, although no choice was made in between.
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_RUN));
  ASSERT_TRUE(state.chooseAnimations());
  EXPECT_FLOAT_EQ(0.5f, state.ruleBlend[0]);
}

TEST_F(RulesStateTest, ActivationResetsTheTablesAndCopyingHandsTheValuesOver) {
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
  ASSERT_TRUE(state.chooseAnimations());
  // The state was active before this call, so the result is not the previous activity.
  EXPECT_FALSE(state.setActive(false));
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(AnimationRulesState::kReset, state.currentRule[k]);
    EXPECT_EQ(0.0f, state.ruleBlend[k]);
    EXPECT_EQ(0.0f, state.ruleLength[k]);
  }
  // Deactivation marks a change again, although the choice above had cleared the bit.
  EXPECT_NE(0, state.control.changeFlags & AnimationControlState::kChanged);
  // Unchanged activity keeps the tables' memory.
  state.currentRule[0] = 4;
  EXPECT_FALSE(state.setActive(false));
  EXPECT_EQ(4, state.currentRule[0]);

  AnimationRulesState other(*npc);
  ASSERT_TRUE(state.control.setAction(AC_ACTION_SIGN));
  ASSERT_TRUE(state.control.setLook(AC_LOOK_LOW));
  // The argument is the target. It becomes active even though the source was switched off above.
  state.copyControlState(other);
  EXPECT_TRUE(other.active());
  EXPECT_EQ(AC_MOVEMENT_WALK, other.control.movement);
  EXPECT_EQ(AC_ACTION_SIGN, other.control.action);
  EXPECT_EQ(AC_LOOK_LOW, other.control.look);
}

TEST_F(RulesStateTest, TheSavedFormFollowsItsFieldTableAndRefusesUnknownValues) {
  AnimationRulesState state(*npc);
  state.setActive(true);
  ASSERT_TRUE(state.control.setMovement(AC_MOVEMENT_WALK));
  ASSERT_TRUE(state.chooseAnimations());
  MemoryStream out;
  MemoryStream expectedStream;
  FieldWriter w(expectedStream);
  // The second to sixth numbers are stance, movement, direction, action and look: stand 1, walk 2,
  // none 0, none 0, middle 1.
  w.i32(0).i32(1).i32(2).i32(0).i32(0).i32(1);
  w.u32(3);
  // Five rule numbers, then five blend periods, then five lengths, one per table. Only tables 0
  // and 3 made a choice; the others are written as -2 with zero times.
  w.i32(2).i32(-2).i32(-2).i32(0).i32(-2);
  w.f32(0.4f).f32(0.0f).f32(0.0f).f32(0.3f).f32(0.0f);
  w.f32(1.0f).f32(0.0f).f32(0.0f).f32(1.0f).f32(0.0f);
  w.u16(3).bytes("rig", 3);
  const std::string expected = streamBytes(expectedStream);
  ASSERT_EQ(int32_t(expected.size()), state.save(out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  AnimationRulesState back(*npc);
  // The constructor has already bound "rig", so without another name here the check below would
  // pass even if load left the name alone.
  std::strcpy(back.rulesName, "old");
  MemoryStream in;
  fillStream(in, expected);
  ASSERT_EQ(int32_t(expected.size()), back.load(in));
  EXPECT_STREQ("rig", back.rulesName);
  EXPECT_EQ(3u, back.flags);
  EXPECT_EQ(AC_MOVEMENT_WALK, back.control.movement);
  EXPECT_EQ(2, back.currentRule[0]);
  EXPECT_FLOAT_EQ(0.4f, back.ruleBlend[0]);

  // Each control value beyond its enumeration, or negative, fails with -1.
  for (size_t field = 1; field <= 5; ++field) {
    // The largest enumeration, the actions, ends at 18, so 19 is out of range for all five fields.
    for (int32_t bad : {19, -1}) {
      std::string b = expected;
      // The fields are four bytes each, so field 1, the stance, starts at byte 4.
      std::memcpy(&b[field * 4], &bad, 4);
      AnimationRulesState refused(*npc);
      MemoryStream s;
      fillStream(s, b);
      EXPECT_EQ(-1, refused.load(s)) << field << " " << bad;
      EXPECT_EQ(AC_STANCE_STAND, refused.control.stance);
    }
  }
  // A long name keeps 127 characters.
  std::string longName = expected.substr(0, expected.size() - 5);
  // The last 5 bytes, the two-byte length and "rig", were cut off above and are replaced by a
  // longer name.
  const uint16_t length = 300;
  longName.append(reinterpret_cast<const char*>(&length), 2);
  longName += std::string(300, 'n');
  MemoryStream s;
  fillStream(s, longName);
  // All 300 characters are consumed although 127 are kept, so whatever follows in a stream would
  // still be read from the right place.
  ASSERT_EQ(int32_t(longName.size()), back.load(s));
  EXPECT_EQ(std::string(127, 'n'), back.rulesName);
}

TEST_F(RulesStateTest, MutatedRecordsNeverReadOutOfBounds) {
  AnimationRulesState state(*npc);
  MemoryStream out;
  ASSERT_GT(state.save(out), 0);
  const std::string seed = streamBytes(out);
  StreamMutator mutator(122);
  for (int i = 0; i < 2000; ++i) {
    // Byte 88 is where the name's length starts: 6 x 4 for the leading numbers, 4 for the flags
    // and 15 x 4 for the tables.
    const std::string bytes = mutator.mutate(seed, 88);
    MemoryStream in;
    fillStream(in, bytes);
    AnimationRulesState loaded(*npc);
    const int32_t result = loaded.load(in);
    ASSERT_LE(result, int32_t(bytes.size()));
    // Checked for refused records as well: the name must stay terminated whatever the result.
    ASSERT_LT(std::strlen(loaded.rulesName), 128u);
    if (result >= 0) {
      // An accepted record may hold only control values that have a text, which is the same as
      // lying within their enumeration.
      for (int32_t k = 0; k < kAnimationControlKeys; ++k) {
        const AnimationControlKey key = AnimationControlKey(k);
        ASSERT_NE(nullptr, animationControlName(key, loaded.control.value(key)));
      }
    }
  }
}

}  // namespace rules_state_tests
