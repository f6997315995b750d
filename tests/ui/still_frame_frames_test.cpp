// Frame chains: the pass of a running chain frame by frame, the pauses that
// make a chain eligible, the choice of the next chain, frame items in two
// chains, the chain sound and its label, chains from a script table, frame
// items going away, and the stored form with and without a module.
#include "ui/still_frame_frames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "script/lua_binding.h"
#include "sound/sound_system.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_frames_script.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_sound_service.h"

namespace {

using FramesItem = StillFrameScriptDataItem;

// "Звук анимации спрайта" in Windows-1251.
const std::string kFramesSoundWords = hex("c7e2f3ea 20 e0ede8ece0f6e8e8 20 f1eff0e0e9f2e0");

// A module that names itself and writes item references as a u16 length
// and the item's name (empty for none), resolved at once from its table.
class FramesTestModule : public StillFrameItemModule {
 public:
  // This name becomes the first part of a chain sound's label, before the tab: "hud" and the item
  // "hud:eye" give "hud", a tab, the sound words and "[hud:eye]".
  const char* moduleName() const override { return name.c_str(); }
  int32_t order() const override { return 0; }
  float alpha() const override { return 1.0f; }
  float cameraAlpha() const override { return 1.0f; }
  uint32_t stateFlags() const override { return kStateLoaded; }
  void worldMatrix(Matrix34& out) const override { out = Matrix34(1.0f); }
  void setCamera(const StillFrameTransform&, float) override {}
  void setClip(float, float, float, float) override {}
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = y0 = 0.0f;
    x1 = y1 = 100.0f;
  }
  // Returns the number of bytes written or the writer's error. "f1" takes four bytes, 02 00 and
  // the two letters, and a null item takes two bytes of zero length.
  int32_t writeItemLink(DataStream& stream, const StillFrameScriptDataItem* item) override {
    FieldWriter w(stream);
    w.text16(item ? item->name : std::string());
    return w.result();
  }
  // A failed read passes the reader's result on and leaves *target untouched. A name that is not
  // in the table sets *target to null and still counts as a good read, so a link to an unknown
  // item does not fail the block around it.
  int32_t readItemLink(DataStream& stream, StillFrameScriptDataItem** target) override {
    FieldReader r(stream);
    std::string text;
    r.text16(text, 127);
    if (!r) return r.result();
    auto found = items.find(text);
    *target = found == items.end() ? nullptr : found->second;
    return r.result();
  }

  std::string name = "hud";
  // Borrowed pointers, keyed by the plain item name. Links resolve during the read itself, so the
  // table has to be filled before a block is read.
  std::map<std::string, StillFrameScriptDataItem*> items;
};

// Gives the same delta to every clock of the frame, so the result does not depend on which clock
// the item runs by.
TimeFrame framesFrame(double delta) {
  TimeFrame frame;
  for (TimeFrameClock& clock : frame.clocks) clock.delta = delta;
  return frame;
}

// One frame of the item's update.
void framesUpdate(FramesItem& item, double delta) {
  // The flag is cleared before the call so that repeated calls within one test each count as a new
  // frame.
  item.flags2 &= ~FramesItem::kUpdated;
  // A failed ASSERT here leaves only this helper; the calling test records the failure and goes
  // on.
  ASSERT_TRUE(item.update(framesFrame(delta)));
}

// Both ends of each range get the same number, so the values drawn for a pass are known in
// advance: fps 10 to 10 can only give 10. The fields and the frame list are filled in before
// startChain, which works from them.
StillFrameFrameChain& framesAddChain(FramesItem& owner, float fps, float period, float repeat,
                                     std::vector<FramesItem*> frames) {
  StillFrameFrameChain& chain = owner.frames.addChain();
  chain.fps0 = chain.fps1 = fps;
  chain.period0 = chain.period1 = period;
  chain.repeat0 = chain.repeat1 = repeat;
  chain.frames = std::move(frames);
  owner.frames.startChain(chain);
  return chain;
}

// Which of the items is shown; "" for none, "+" joins several.
std::string framesShown(const std::vector<FramesItem*>& items) {
  // Joining the names makes two items shown at once visible as a mismatch: "owner+f1" equals
  // neither "owner" nor "f1". The names follow the order of the list passed in.
  std::string shown;
  for (FramesItem* item : items) {
    if (!item->frames.isShown()) continue;
    if (!shown.empty()) shown += "+";
    shown += item->name;
  }
  return shown;
}

class StillFrameFramesTest : public ::testing::Test {
 protected:
  StillFrameFramesTest() {
    // The player hook is global and this lambda holds the fixture's address, so the destructor has
    // to take it out again before the next test.
    stillFrameOneShotSound() = [this](const StillFrameOneShot& shot) { shots.push_back(shot); };
  }
  ~StillFrameFramesTest() override { stillFrameOneShotSound() = nullptr; }

  // The one-shot sounds the items asked for.
  std::vector<StillFrameOneShot> shots;

  LogCapture log;
  // Members are destroyed in reverse order, so f3, f2 and f1 go before the owner whose chains may
  // still list them, and the log goes last.
  FramesItem owner{"owner"};
  FramesItem f1{"f1"};
  FramesItem f2{"f2"};
  FramesItem f3{"f3"};
};

// A chain of n frames takes 2n + 1 steps of 1/fps: owner, up the list, back down, owner. For A
// that is 5 steps of 0.1 s, and at 0.30 s step 3 is f1 on the way down. The update that chooses a
// chain leaves its time at 0; the next one starts to advance it.
TEST_F(StillFrameFramesTest, APassShowsTheOwnerTheFramesUpAndDownThenTheNextChainRuns) {
  // A: 10 fps over two frames, eligible at once (its idle set by hand);
  // B: one frame, eligible after 0.3 s. When A ends, A has just run and B
  // has idled long enough, so B is next whatever the random start.
  framesAddChain(owner, 10.0f, 0.3f, 0.0f, {&f1, &f2});
  framesAddChain(owner, 10.0f, 0.3f, 0.0f, {&f3});
  owner.frames.enable();
  // One second of idle time is past A's 0.3 s, while B has only 0.05 s after the first update, so
  // A is the only candidate then.
  owner.frames.chain(0).idle = 1.0;
  const struct {
    double time;  // of the chain that runs, after the frame
    const char* shown;
    int32_t current;
  } frames[] = {
      {0.0, "owner", 0},   // A chosen
      {0.05, "owner", 0},  // A starts
      {0.10, "f1", 0},     {0.15, "f1", 0},    {0.20, "f2", 0},   {0.25, "f2", 0},
      {0.30, "f1", 0},     {0.35, "f1", 0},    {0.40, "owner", 0}, {0.45, "owner", 0},
      {0.0, "owner", 1},   // A's pass ends after 0.5 s: repeat 0, B is chosen
      {0.05, "owner", 1},  {0.10, "f3", 1},    {0.15, "f3", 1},   {0.20, "owner", 1},
  };
  const std::vector<FramesItem*> all = {&owner, &f1, &f2, &f3};
  int k = 0;
  for (const auto& f : frames) {
    ++k;
    framesUpdate(owner, 0.05);
    EXPECT_EQ(f.shown, framesShown(all)) << "frame " << k;
    // Fatal on a mismatch because the next line uses the expected index to reach the chain whose
    // time it compares.
    ASSERT_EQ(f.current, owner.frames.current()) << "frame " << k;
    EXPECT_NEAR(f.time, owner.frames.chain(size_t(f.current)).time, 1e-6) << "frame " << k;
  }
  EXPECT_EQ(0.0, owner.frames.chain(0).passes);  // restarted when it ended
  EXPECT_TRUE(shots.empty());  // no sounds given
}

// Reaching the period is enough, it need not be exceeded: 6 updates of 0.5 s make exactly 3.0 s
// and the chain is chosen in the sixth. The deltas are sums of powers of two, so adding them
// brings no rounding that could shift the frame.
TEST_F(StillFrameFramesTest, AChainIsEligibleOnlyAfterItsPeriodOfIdleTime) {
  const struct {
    double delta;
    int frameChosen;  // the first frame with the chain current
  } cases[] = {{0.5, 6}, {1.0, 3}, {0.25, 12}, {3.0, 1}};
  for (const auto& c : cases) {
    // A new item per case starts with no idle time, and its destruction at the end of the round
    // frees f1 for the next owner.
    FramesItem item("periodic");
    framesAddChain(item, 10.0f, 3.0f, 0.0f, {&f1});
    item.frames.enable();
    for (int frame = 1; frame <= c.frameChosen; ++frame) {
      framesUpdate(item, c.delta);
      EXPECT_EQ(frame == c.frameChosen ? 0 : -1, item.frames.current())
          << c.delta << " s, frame " << frame;
      // The owner is shown both while no chain runs and in the update that chooses one, since a
      // pass begins with the owner.
      EXPECT_TRUE(item.frames.isShown());
    }
    EXPECT_EQ(0.0, item.frames.chain(0).idle);  // restarted when chosen
  }
}

// The search starts at the given index and goes round once. With chains 0 and 2 eligible, start 1
// skips chain 1 and takes 2; with only chain 1 eligible, start 2 looks at 2, 0 and then 1. If none
// qualifies, the current index is -1.
TEST_F(StillFrameFramesTest, TheChoiceWrapsFromItsStartAndFallsBackToNone) {
  const struct {
    bool eligible[3];
    size_t start;
    int32_t expected;
  } cases[] = {
      {{true, true, true}, 1, 1},  {{false, true, false}, 0, 1}, {{false, true, false}, 2, 1},
      {{true, false, true}, 1, 2}, {{false, false, false}, 0, -1},
  };
  for (const auto& c : cases) {
    FramesItem item("chooser");
    for (bool eligible : c.eligible) {
      StillFrameFrameChain& chain = framesAddChain(item, 1.0f, 1.0f, 0.0f, {});
      // The period is 1 s, so 2.0 is eligible and 0.5 is not.
      chain.idle = eligible ? 2.0 : 0.5;
    }
    // Passing the start directly takes the place of the random one, which makes the outcome
    // predictable.
    item.frames.chooseChainFrom(c.start);
    EXPECT_EQ(c.expected, item.frames.current()) << c.start;
    for (int i = 0; i < 3; ++i) {
      // Choosing restarts only the chosen chain's idle time. The others keep theirs, so a chain
      // passed over does not lose the wait it has built up.
      const double idle = i == c.expected ? 0.0 : (c.eligible[i] ? 2.0 : 0.5);
      EXPECT_EQ(idle, item.frames.chain(size_t(i)).idle) << c.start << " chain " << i;
    }
  }
}

TEST_F(StillFrameFramesTest, AnItemThatCannotBeSeenRunsNoChain) {
  const struct {
    const char* name;
    bool visible;
    float alpha;
    int32_t current;
  } cases[] = {{"seen", true, 1.0f, 0}, {"hidden", false, 1.0f, -1},
               {"transparent", true, 0.0005f, -1}};
  for (const auto& c : cases) {
    FramesItem item(c.name);
    // A period of 0 makes the chain eligible in the first update, so visibility and alpha alone
    // decide whether it runs.
    framesAddChain(item, 10.0f, 0.0f, 0.0f, {&f1});
    item.frames.enable();
    if (!c.visible) item.flags &= ~FramesItem::kVisible;
    item.colour[3] = c.alpha;
    framesUpdate(item, 0.1);
    // For the seen item the first update chooses the chain and sets its idle to 0, and the second
    // runs it without adding idle time. For the others the two updates add up to 0.2 s.
    framesUpdate(item, 0.1);
    EXPECT_EQ(c.current, item.frames.current()) << c.name;
    // The chains idle all the same while nothing runs.
    EXPECT_NEAR(c.current < 0 ? 0.2 : 0.0, item.frames.chain(0).idle, 1e-9) << c.name;
  }
}

// Sharing a frame item is reported but not refused: the second chain keeps f1 in its list and
// works with it.
TEST_F(StillFrameFramesTest, AFrameInTwoChainsIsReportedAndStaysInBoth) {
  FramesItem other("other");
  framesAddChain(owner, 1.0f, 0.0f, 0.0f, {&f1});
  EXPECT_TRUE(f1.frames.isChainFrame());
  // Membership in a chain also keeps the item from being deleted or forgotten, because the chain
  // refers to it by pointer.
  EXPECT_FALSE(f1.isDeletable());
  EXPECT_FALSE(f1.testForget());
  EXPECT_TRUE(log.messages().empty());
  framesAddChain(other, 1.0f, 0.0f, 0.0f, {&f1, &f2});
  EXPECT_EQ(1, log.count("Invalid frames anim chain sf f1 : already assigned to other chain"));
  // The total count shows that f2, new to any chain, caused no report.
  EXPECT_EQ(1u, log.messages().size());
  EXPECT_EQ(2u, other.frames.chain(0).frames.size());
  EXPECT_TRUE(f2.frames.isChainFrame());
  // Releasing a chain frees its frame items.
  owner.frames.releaseChains();
  // Membership is a mark and not a count: releasing the owner's chain clears it for f1 even though
  // the other chain still lists f1.
  EXPECT_FALSE(f1.frames.isChainFrame());
  EXPECT_TRUE(f1.isDeletable());
  EXPECT_EQ(0u, owner.frames.chainCount());
  EXPECT_FALSE(owner.frames.running());
  // Clearing an item releases its chains too, just as releaseChains does.
  other.clear();
  EXPECT_FALSE(f2.frames.isChainFrame());
  EXPECT_EQ(0u, other.frames.chainCount());
}

// An item with neither flag is drawn as usual. Once it owns enabled chains or belongs to one,
// kShown alone decides.
TEST_F(StillFrameFramesTest, TheDrawingGateShowsFrameItemsOnlyWhileTheirTurn) {
  const struct {
    uint32_t flags;
    bool drawn;
  } cases[] = {
      {0, true},
      {StillFrameFrames::kEnabled, false},
      {StillFrameFrames::kEnabled | StillFrameFrames::kShown, true},
      {StillFrameFrames::kChainFrame, false},
      {StillFrameFrames::kChainFrame | StillFrameFrames::kShown, true},
  };
  for (const auto& c : cases) {
    // The flags are set by hand, so the gate is checked without running a chain.
    owner.frames.flags = c.flags;
    EXPECT_EQ(c.drawn, owner.frames.showsItem()) << c.flags;
  }
}

TEST_F(StillFrameFramesTest, TheChainSoundStartsEveryPassWithItsLabel) {
  // Declared before the items so that it outlives the one that points to it.
  FramesTestModule module;
  FramesItem inModule("hud:eye");
  inModule.module = &module;
  FramesItem alone("eye");
  // Labels are cut to 511 bytes. Here the tab, the 21 bytes of words and the space and bracket
  // take 24, which leaves 487 of the 600 letters and no closing bracket.
  const std::string longName(600, 'x');
  FramesItem longNamed(longName.c_str());
  const struct {
    FramesItem* item;
    std::string label;
  } cases[] = {
      {&inModule, "hud\t" + kFramesSoundWords + " [hud:eye]"},
      {&alone, "\t" + kFramesSoundWords + " [eye]"},
      {&longNamed, ("\t" + kFramesSoundWords + " [" + longName).substr(0, 511)},
  };
  for (const auto& c : cases) {
    shots.clear();
    StillFrameFrameChain& chain = framesAddChain(*c.item, 10.0f, 0.0f, 1.0f, {&f1});
    // A sound name is cut to 127 bytes when set; the second call replaces it with the name the
    // shots are compared with.
    chain.setSound(std::string(130, 's'));
    EXPECT_EQ(127u, chain.sound.size());
    chain.setSound("blink");
    c.item->frames.enable();
    // One frame: 0.1 s to frame 1, 0.2 s back to the owner, 0.3 s one pass;
    // repeat 1: a second pass, then the chain ends and is chosen again.
    const size_t played[] = {0, 1, 1, 1, 2, 2, 2, 3};
    // The request comes in the first update that advances a pass, not in the one that chooses the
    // chain or ends the pass before. Update 1 chooses, 2 plays, 4 ends the first pass, 5 plays, 7
    // ends the second pass and chooses again, and 8 plays.
    for (size_t frame = 0; frame < sizeof played / sizeof played[0]; ++frame) {
      framesUpdate(*c.item, 0.1);
      ASSERT_EQ(played[frame], shots.size()) << "frame " << frame + 1;
    }
    for (const StillFrameOneShot& shot : shots) {
      EXPECT_EQ(0, shot.channel);
      EXPECT_EQ("", shot.name);
      EXPECT_EQ("blink", shot.alias);
      // Compared as hex because the label holds Windows-1251 bytes that would be unreadable in a
      // failure message.
      EXPECT_EQ(hexOf(c.label), hexOf(shot.label)) << c.item->name.substr(0, 20);
    }
    // Frees f1 for the next case's item and leaves this one without chains.
    c.item->frames.releaseChains();
  }
  // Without a player and without a sound system a request goes nowhere.
  stillFrameOneShotSound() = nullptr;
  // The global is kept and put back afterwards, since other tests share it. Two updates are needed
  // below: the first chooses the chain, the second asks for the sound.
  SoundSystem* savedSound = g_sound;
  g_sound = nullptr;
  framesAddChain(alone, 10.0f, 0.0f, 0.0f, {}).setSound("tick");
  alone.frames.enable();
  framesUpdate(alone, 0.1);
  framesUpdate(alone, 0.1);
  g_sound = savedSound;
}

TEST_F(StillFrameFramesTest, AFrameItemThatGoesAwayLeavesItsChain) {
  auto gone = std::make_unique<FramesItem>("gone");
  framesAddChain(owner, 10.0f, 0.0f, 0.0f, {&f1, gone.get()});
  owner.frames.enable();
  gone.reset();
  ASSERT_EQ(2u, owner.frames.chain(0).frames.size());
  // The slot is kept as null instead of being removed, so the remaining frames keep their places
  // and the length of the pass does not change.
  EXPECT_EQ(nullptr, owner.frames.chain(0).frames[1]);
  // Its turn shows nothing; the pass goes on.
  for (int frame = 0; frame < 12; ++frame) framesUpdate(owner, 0.05);
  // Twelve updates cover the choice, the whole 0.5 s pass with the null slot in its middle, and
  // the choice of the same chain again, its period being 0.
  EXPECT_EQ(0, owner.frames.current());
  // An owner that goes away frees its frame items.
  auto holder = std::make_unique<FramesItem>("holder");
  framesAddChain(*holder, 1.0f, 0.0f, 0.0f, {&f2});
  EXPECT_TRUE(f2.frames.isChainFrame());
  holder.reset();
  EXPECT_FALSE(f2.frames.isChainFrame());
}

TEST_F(StillFrameFramesTest, SetupFromAScriptTableBuildsAndStartsTheChains) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> owned(luaL_newstate(), lua_close);
  lua_State* state = owned.get();
  ASSERT_NE(nullptr, state);
  {
    luaL_openlibs(state);
    // The order matters: luabind has to be opened before a class is registered, and the class
    // registered before an item can be turned into a script object. The standard libraries are
    // there for string.rep in the chunk.
    luabind::open(state);
    registerImageClass(state);
    // The script gets a plain pointer, so the item stays owned by the fixture and is not destroyed
    // by Lua.
    luabind::object(state, &f1).push(state);
    lua_setglobal(state, "f1");
    luabind::object(state, &f2).push(state);
    lua_setglobal(state, "f2");
    framesAddChain(owner, 1.0f, 0.0f, 0.0f, {&f3});  // replaced by the setup
    ASSERT_EQ(0, luaL_dostring(state, R"(
      return {
        {fps0 = 10, fps1 = 10, period0 = 2, period1 = 2, repeat0 = 1, repeat1 = 1,
         sound = "blink", frames = {f1, f2}},
        {fps0 = "fast", sound = string.rep("s", 200), frames = {f1, "text", 5, named = f2}},
        "not a chain",
        named = {frames = {f2}},
      })"));
    // The chunk leaves its table on top, where index -1 finds it. The setup must leave the stack
    // at the same height, whatever entries it skips.
    const int top = lua_gettop(state);
    setupFramesAnim(owner, state, -1);
    EXPECT_EQ(top, lua_gettop(state));

    // Only tables in the array part become chains: the string entry and the one under the key
    // "named" are passed over.
    ASSERT_EQ(2u, owner.frames.chainCount());
    const StillFrameFrameChain& first = owner.frames.chain(0);
    EXPECT_EQ(10.0f, first.fps0);
    EXPECT_EQ(10.0f, first.fps1);
    EXPECT_EQ(10.0f, first.fps);
    EXPECT_EQ(2.0f, first.period);
    EXPECT_EQ(1.0f, first.repeat);
    EXPECT_EQ("blink", first.sound);
    EXPECT_EQ((std::vector<FramesItem*>{&f1, &f2}), first.frames);
    const StillFrameFrameChain& second = owner.frames.chain(1);
    // A missing or unusable number falls back to its default without dropping the chain: 1 for
    // fps, 0 for period and repeat.
    EXPECT_EQ(1.0f, second.fps0);  // not a number: the default
    EXPECT_EQ(1.0f, second.fps1);
    EXPECT_EQ(0.0f, second.period1);
    EXPECT_EQ(0.0f, second.repeat1);
    EXPECT_EQ(std::string(127, 's'), second.sound);
    // The string, the number and the named entry are left out, and f1 is kept although the first
    // chain already has it.
    EXPECT_EQ(std::vector<FramesItem*>{&f1}, second.frames);

    EXPECT_EQ(2, log.count("Can't wrap frames anim slave child"));
    EXPECT_EQ(1, log.count("Invalid frames anim chain sf f1 : already assigned to other chain"));
    EXPECT_TRUE(owner.frames.enabled());
    EXPECT_TRUE(owner.frames.isShown());
    // Setup enables the chains but chooses none; that is left to a later update.
    EXPECT_EQ(-1, owner.frames.current());
    EXPECT_TRUE(f1.frames.isChainFrame());
    EXPECT_TRUE(f2.frames.isChainFrame());
    EXPECT_FALSE(f3.frames.isChainFrame());  // its chain was released
    EXPECT_FALSE(f2.isDeletable());

    // Anything but a table leaves no chain.
    lua_pushnil(state);
    // The index now refers to nil. The old chains are released first all the same, which is why f1
    // is free again below.
    setupFramesAnim(owner, state, -1);
    EXPECT_EQ(0u, owner.frames.chainCount());
    EXPECT_FALSE(f1.frames.isChainFrame());
  }
}

// The stored form of one chain of 8..12 fps, pauses 2..4 s, repeats 0..2,
// 0.5 s into a pass, idle 1 s, two passes done, sound "ab", frames f1, f2,
// current: the frames flags (enabled and shown), the chain count, the
// chain, the current index.
std::string framesGolden(bool withModule) {
  // All numbers are little-endian. Up to the sound there are 8 bytes of header, 36 of floats and
  // 24 of doubles, and the whole block is 80 bytes without a module and 88 with one.
  std::string bytes = hex("03000000 01000000");
  bytes += hex("00000041 00004041 00002041");  // fps0 8, fps1 12, fps 10
  bytes += hex("00000040 00008040 00004040");  // period0 2, period1 4, period 3
  bytes += hex("00000000 00000040 0000803f");  // repeat0 0, repeat1 2, repeat 1
  bytes += hex("000000000000e03f 000000000000f03f 0000000000000040");  // 0.5, 1, 2
  bytes += hex("0200") + "ab";
  bytes += hex("02000000");
  // Without a module the count of 2 is still written but no links follow it. Nothing in the block
  // says which form it is, so it has to be read under the same condition it was written.
  if (withModule) bytes += hex("0200") + "f1" + hex("0200") + "f2";
  bytes += hex("00000000");
  return bytes;
}

class StillFrameFramesStoreTest : public StillFrameFramesTest {
 protected:
  StillFrameFramesStoreTest() {
    module.items = {{"f1", &f1}, {"f2", &f2}};
    StillFrameFrameChain& chain = framesAddChain(owner, 1.0f, 0.0f, 0.0f, {&f1, &f2});
    owner.frames.enable();
    // The chain is made with a period of 0 so that it is eligible with no idle time at all.
    owner.frames.chooseChainFrom(0);
    // The values are set only after the chain is started and chosen, because choosing sets idle
    // back to 0 and would undo the 1.0 stored here.
    chain.fps0 = 8, chain.fps1 = 12, chain.fps = 10;
    chain.period0 = 2, chain.period1 = 4, chain.period = 3;
    chain.repeat0 = 0, chain.repeat1 = 2, chain.repeat = 1;
    chain.time = 0.5, chain.idle = 1.0, chain.passes = 2.0;
    chain.setSound("ab");
  }
  // The owner belongs to the base fixture and outlives the module declared here, so its pointer is
  // cleared before the module goes.
  ~StillFrameFramesStoreTest() override { owner.module = nullptr; }

  std::string write(FramesItem& item) {
    MemoryStream stream;
    const int32_t result = item.frames.write(stream);
    std::string bytes = streamBytes(stream);
    // A successful write returns its byte count, and this is checked for every block written
    // through the helper.
    EXPECT_EQ(int32_t(bytes.size()), result);
    return bytes;
  }

  int32_t read(FramesItem& item, const std::string& bytes) {
    MemoryStream stream;
    fillStream(stream, bytes);
    return item.frames.read(stream);
  }

  FramesTestModule module;
};

TEST_F(StillFrameFramesStoreTest, TheStoredFormMatchesItsFieldTable) {
  EXPECT_EQ(hexOf(framesGolden(false)), hexOf(write(owner)));
  owner.module = &module;
  EXPECT_EQ(hexOf(framesGolden(true)), hexOf(write(owner)));
}

TEST_F(StillFrameFramesStoreTest, AModuleItemReadsBackItsChains) {
  FramesItem loaded("hud:loaded");
  loaded.module = &module;
  const std::string bytes = framesGolden(true);
  ASSERT_EQ(int32_t(bytes.size()), read(loaded, bytes));
  // 3 is enabled and shown together, taken from the block and not set by the read.
  EXPECT_EQ(3u, loaded.frames.flags);
  EXPECT_EQ(0, loaded.frames.current());
  ASSERT_EQ(1u, loaded.frames.chainCount());
  const StillFrameFrameChain& chain = loaded.frames.chain(0);
  const float ranges[] = {chain.fps0,    chain.fps1,    chain.fps,     chain.period0, chain.period1,
                          chain.period,  chain.repeat0, chain.repeat1, chain.repeat};
  const float expected[] = {8, 12, 10, 2, 4, 3, 0, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(expected[i], ranges[i]) << i;
  EXPECT_EQ(0.5, chain.time);
  EXPECT_EQ(1.0, chain.idle);
  EXPECT_EQ(2.0, chain.passes);
  EXPECT_EQ("ab", chain.sound);
  EXPECT_EQ((std::vector<FramesItem*>{&f1, &f2}), chain.frames);
  // Writing the loaded item again gives the same bytes, so no field is lost or altered on the way.
  EXPECT_EQ(bytes, write(loaded));
}

TEST_F(StillFrameFramesStoreTest, WithoutAModuleTheChainsReadBackWithoutFrames) {
  FramesItem loaded("loaded");
  const std::string bytes = framesGolden(false);
  // The count of 2 is read but no links are expected after it, so the whole block is used up and
  // the frame list stays empty.
  ASSERT_EQ(int32_t(bytes.size()), read(loaded, bytes));
  ASSERT_EQ(1u, loaded.frames.chainCount());
  EXPECT_TRUE(loaded.frames.chain(0).frames.empty());
  EXPECT_EQ("ab", loaded.frames.chain(0).sound);
  // The chain runs without frames: only the owner is shown.
  for (int frame = 0; frame < 20; ++frame) {
    framesUpdate(loaded, 0.1);
    EXPECT_TRUE(loaded.frames.isShown()) << frame;
  }
}

TEST_F(StillFrameFramesStoreTest, ALongStoredSoundIsCutAndTheRestSkipped) {
  std::string bytes = framesGolden(false);
  const size_t soundAt = 8 + 36 + 24;
  // The four bytes of length and "ab" give way to length 0x82, 130, and 130 letters. 127 are kept
  // and "bcd" has to be skipped; otherwise the frame count would be read from the middle of the
  // text.
  bytes.replace(soundAt, 4, hex("8200") + std::string(127, 'a') + "bcd");
  FramesItem loaded("loaded");
  ASSERT_EQ(int32_t(bytes.size()), read(loaded, bytes));
  EXPECT_EQ(std::string(127, 'a'), loaded.frames.chain(0).sound);
  EXPECT_EQ(0, loaded.frames.current());
}

// The index must be at least 0 and below the chain count, which is 1 here. Others, such as 1, -7
// (f9ffffff) or the largest int, become -1 and the read still succeeds, so the item simply has no
// chain running.
TEST_F(StillFrameFramesStoreTest, OnlyACurrentIndexThatNamesAChainIsKept) {
  const struct {
    const char* stored;
    int32_t kept;
  } cases[] = {{"00000000", 0}, {"01000000", -1}, {"ffffffff", -1}, {"f9ffffff", -1},
               {"ffffff7f", -1}};
  for (const auto& c : cases) {
    std::string bytes = framesGolden(false);
    // The current index is the last field, so it is the final four bytes.
    bytes.replace(bytes.size() - 4, 4, hex(c.stored));
    FramesItem loaded("loaded");
    ASSERT_EQ(int32_t(bytes.size()), read(loaded, bytes)) << c.stored;
    EXPECT_EQ(c.kept, loaded.frames.current()) << c.stored;
  }
}

TEST_F(StillFrameFramesStoreTest, ABadBlockFailsAndLeavesTheChainsAsTheyWere) {
  const std::string good = framesGolden(true);
  // The offsets follow the block: the chain count at byte 4, fps0 at 8, the sound length at 68 and
  // the frame count at 72. 0000c07f is a float NaN, which is refused although the block has its
  // full length.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge chain count", hex("03000000 ffffffff") + good.substr(8)},
      {"huge frame count", good.substr(0, 8 + 36 + 24 + 4) + hex("ffffff7f") +
                               good.substr(8 + 36 + 24 + 4 + 4)},
      {"sound past the end", good.substr(0, 8 + 36 + 24) + hex("ffff") + "ab"},
      {"not a number", good.substr(0, 8) + hex("0000c07f") + good.substr(12)},
      {"empty", ""},
  };
  owner.module = &module;
  for (const auto& c : cases) {
    // Clearing the log makes each case prove its own message.
    log.clear();
    EXPECT_LT(read(owner, c.bytes), 0) << c.name;
    EXPECT_TRUE(log.has("StillFrame [owner] frames block is truncated or invalid")) << c.name;
    // The owner held a chain before the read, so finding it unchanged shows that a block replaces
    // the old chains only once it has been read in full.
    ASSERT_EQ(1u, owner.frames.chainCount()) << c.name;
    EXPECT_EQ(10.0f, owner.frames.chain(0).fps) << c.name;
    EXPECT_EQ(0, owner.frames.current()) << c.name;
  }
}

TEST_F(StillFrameFramesStoreTest, MutatedAndTruncatedBlocksNeverCrash) {
  for (bool withModule : {false, true}) {
    const std::string good = framesGolden(withModule);
    FramesItem loaded("hud:loaded");
    loaded.module = withModule ? &module : nullptr;
    // Every shorter prefix has to fail, because the block ends with a required field and has no
    // optional tail.
    for (size_t length = 0; length < good.size(); ++length) {
      EXPECT_LT(read(loaded, good.substr(0, length)), 0) << withModule << " " << length;
    }
    // Fixed seeds make a failing round repeatable.
    StreamMutator mutator(withModule ? 17u : 4u);
    for (int round = 0; round < 3000; ++round) {
      const std::string bytes = mutator.mutate(good, 4);
      // A new target per round keeps what one mutated block left behind from affecting the next.
      FramesItem target("hud:target");
      target.module = loaded.module;
      if (read(target, bytes) < 0) continue;
      // Whatever was read runs and is written again.
      target.frames.enable();
      for (int frame = 0; frame < 3; ++frame) framesUpdate(target, 0.1);
      write(target);
    }
  }
}

}  // namespace
