// Module animations on the frame time the module update is given: frame
// positions with and without loop, the cross-fade, frame counting, the
// entry operations and their messages, the end call, and the saved form.
#include "modules/sf_module_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_stream.h"
#include "modules/sf_module_data_group.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/script/script_host.h"

namespace {

using Item = StillFrameScriptDataItem;

// Group "anim" of module "m" with one layer per name, each with its own
// texture "tex_<name>".
std::unique_ptr<SFModuleDataGroup> sfaGroup(std::vector<std::string> layers) {
  // The names are taken by value, so sorting leaves the caller's list alone and a test may give
  // them in any order.
  std::sort(layers.begin(), layers.end());
  auto group = std::make_unique<SFModuleDataGroup>();
  group->name = "anim";
  for (const std::string& id : layers) {
    auto layer = std::make_unique<ZelkSFLayer>();
    layer->id = id;
    layer->mainImage.texture = "tex_" + id;
    layer->mainImage.w = 10;
    layer->mainImage.h = 10;
    // The index is taken before the layer is added, so it is the layer's own position: 0, 1, 2.
    // Taken afterwards, the last one would point past the end.
    group->indexArray.push_back(int32_t(group->layers.size()));
    group->layers.push_back(std::move(layer));
  }
  return group;
}

// The tests reach the module through the reference that animated() returns. It holds only until
// the manager deletes the module.
class SFModuleAnimationTest : public SFModuleTest {
 protected:
  // An awake module "m" of class "cls" whose data holds group "anim".
  SFModuleScript& animated(const std::vector<std::string>& layers) {
    SFModuleDataHeader data;
    data.codeName = "m";
    data.className = "cls";
    data.root->children.push_back(sfaGroup(layers));
    SFModule* module = manager.openWithData("m", std::move(data));
    EXPECT_NE(nullptr, module);
    module->script().show(false, true);
    return module->script();
  }
  // The item of that short name, or null.
  static Item* item(SFModuleScript& m, const std::string& shortName) {
    // Item names carry the module's name in front, so "@w" is looked up as "m:@w".
    for (Item* i : m.items()) {
      if (i->name == "m:" + shortName) return i;
    }
    return nullptr;
  }
  // A missing item reads as "none", so a comparison fails with a readable text instead of
  // following a null pointer.
  static std::string texture(const Item* i) { return i ? i->image().source.texture.name : "none"; }
};

// With the prefix "walk" these are the frames 0 to 3, so the last frame is reached at position 3,
// not 4.
const std::vector<std::string> kSfaFourFrames = {"0", "walk1", "walk2", "walk3"};

// frameAt() works on the entry's own fields, so these cases need no module and no fixture.
TEST(SFModuleAnimationPosition, FramesAlongTheTime) {
  struct Case {
    const char* what;
    // A loop of -1, or one at or past the frame count, plays once and holds the last frame. With a
    // loop from 0 the position wraps at the count: 5.5 over 4 frames becomes 1.5.
    int32_t frames, loop;
    float speed;
    // Time is in seconds and speed in frames per second: 0.75 s at 2 gives position 1.5, which is
    // frame 1 halfway to frame 2. A time that is not a number counts as the start.
    double time;
    bool smooth;
    // Both are frame numbers in forward order, also when playing backwards: 0.25 s at -1 is 3 -
    // 0.25 = 2.75, so current is 2 and next is 3. Without frames, current is -1.
    int32_t current, next;
    float fraction;
    // Between two frames smoothing shows both, while without it the frame last reached stays.
    // Backwards at 2.75 that is frame 3, so next is shown and current is not.
    bool showCurrent, showNext;
    // This is not the frame on show: backwards at 8 s frame 0 is shown, but the result is 3, as
    // the run has reached its end.
    int32_t result;
  } cases[] = {
      {"first frame", 4, -1, 1, 0.0, false, 0, 1, 0, true, false, 0},
      {"between frames, no smooth", 4, -1, 2, 0.75, false, 1, 2, 0.5f, true, false, 1},
      {"between frames, smooth", 4, -1, 2, 0.75, true, 1, 2, 0.5f, true, true, 1},
      {"end held without loop", 4, -1, 1, 9.0, false, 3, 4, 0, true, false, 3},
      {"loop from 0 at 4", 4, 0, 1, 4.0, false, 0, 1, 0, true, false, 0},
      {"loop from 0 at 5.5", 4, 0, 1, 5.5, false, 1, 2, 0.5f, true, false, 1},
      {"loop from 0 wraps next", 4, 0, 1, 3.5, true, 3, 0, 0.5f, true, true, 3},
      {"loop from 2 at 5", 4, 2, 1, 5.0, false, 2, 3, 0, true, false, 0},
      {"loop start at the count plays once", 4, 4, 1, 7.0, false, 3, 4, 0, true, false, 3},
      {"loop start past the count plays once", 4, 9, 1, 7.0, false, 3, 4, 0, true, false, 3},
      {"no frames", 0, -1, 1, 0.0, false, -1, 0, 0, true, false, -1},
      {"no frames with a loop", 0, 0, 1, 2.0, false, -1, 0, 0, true, false, -1},
      {"backwards at the start", 4, -1, -1, 0.25, false, 2, 3, 0.75f, false, true, 0},
      {"backwards at the end", 4, -1, -1, 8.0, false, 0, 1, 0, true, false, 3},
      {"damaged time", 4, -1, 1, std::nan(""), false, 0, 1, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleAnimation a;
    a.frameCount = c.frames;
    a.loopStart = c.loop;
    a.speed = c.speed;
    a.time = c.time;
    a.smooth = c.smooth;
    const SFModuleAnimation::Position p = a.frameAt();
    EXPECT_EQ(c.current, p.current);
    EXPECT_EQ(c.next, p.next);
    EXPECT_FLOAT_EQ(c.fraction, p.fraction);
    EXPECT_EQ(c.showCurrent, p.showCurrent);
    EXPECT_EQ(c.showNext, p.showNext);
    EXPECT_EQ(c.result, p.result);
  }
}

TEST_F(SFModuleAnimationTest, CreateShowsFrameZeroAndRefusesBadNamesAndTwins) {
  SFModuleScript& m = animated(kSfaFourFrames);
  LogCapture log;
  EXPECT_EQ(nullptr, m.createAnimation("w", "anim", "Quadratic.Sideways"));
  EXPECT_TRUE(log.has("Invalid blend function name [Quadratic.Sideways] for [w]"));
  // A refused blend name must leave no entry, or the create with the same id below would be
  // refused as a twin.
  EXPECT_TRUE(m.animations.empty());

  // Creating already puts frame 0 on the screen, before any play.
  Item* first = m.createAnimation("w", "anim", "Linear.EaseNone");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("m:@w", first->name);
  EXPECT_EQ("tex_0", texture(first));
  EXPECT_NE(0u, first->image().source.flags & StillFrameImageSource::kKeepName);
  ASSERT_EQ(1u, m.animations.size());
  // Counted with the empty prefix: only "0" exists, so at least 2.
  EXPECT_EQ(2, m.animations[0].frameCount);
  EXPECT_FALSE(m.isAnimationPlaying("w"));

  EXPECT_EQ(nullptr, m.createAnimation("w", "anim", "Linear.EaseNone"));
  EXPECT_TRUE(log.has("Can't create module [m] animation [w] : Already exist"));
  EXPECT_EQ(1u, m.items().size());

  // Entries stay sorted by id in byte order.
  m.createAnimation("b", "anim", "Linear.EaseNone");
  // "B" and "b" are two ids, and 'B' comes before 'b' in byte order. The three are created in the
  // opposite order, so the list must have been sorted.
  m.createAnimation("B", "anim", "Linear.EaseNone");
  std::vector<std::string> ids;
  for (const SFModuleAnimation& a : m.animations) ids.push_back(a.id);
  EXPECT_EQ((std::vector<std::string>{"B", "b", "w"}), ids);
}

TEST_F(SFModuleAnimationTest, OperationsOnAMissingIdAreLoggedAndRefused) {
  SFModuleScript& m = animated(kSfaFourFrames);
  LogCapture log;
  EXPECT_FALSE(m.playAnimation("x", "anim", -1, 5, "walk", false));
  EXPECT_FALSE(m.stopAnimation("x"));
  // Play and stop share one message, so the two refusals above are counted as two lines.
  EXPECT_EQ(2, log.count("Can't play module [m] animation [x] : Create before play"));
  EXPECT_FALSE(m.isAnimationPlaying("x"));
  EXPECT_EQ(0.0f, m.animationLength("x"));
  EXPECT_TRUE(log.has("Can't get module [m] animation [x] length: Create before"));
  EXPECT_FALSE(m.showAnimation("x", false));
  EXPECT_TRUE(
      log.has("Can't change visibility for module [m] animation [x] : Create before change"));
  EXPECT_FALSE(m.deleteAnimation("x", ""));
  EXPECT_TRUE(log.has("Fail to delete module [m] animation [x]: NOT FOUND"));
}

TEST_F(SFModuleAnimationTest, FramesAreCountedOverTheMainAndSubLayerSeries) {
  struct Case {
    const char* what;
    std::vector<std::string> layers;
    const char* prefix;
    const char* path;
    // The count is one more than the highest frame found, gaps included: with walk1 and walk6 it
    // is 7. With walk7 the frames 2 to 6 are five misses in a row, so the search ends before 7 and
    // gives 2. A sub-layer alone is enough: walk3_2 makes frame 3 exist and the count 4.
    int32_t count;
  } cases[] = {
      {"frame 0 has no prefix", {"0", "walk0", "walk1", "walk2"}, "walk", "anim", 3},
      {"four misses do not end a series", {"0", "walk1", "walk6"}, "walk", "anim", 7},
      {"five misses do", {"0", "walk1", "walk7"}, "walk", "anim", 2},
      {"a sub-layer series", {"walk3_2"}, "walk", "anim", 4},
      {"nothing found", {"x"}, "walk", "anim", 0},
      {"empty prefix gives at least 2", {"x"}, "", "anim", 2},
      {"no group", {"0", "walk1"}, "walk", "nothing", 0},
      {"a pattern picks the group", {"0", "walk1"}, "walk", "an*", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleScript& m = animated(c.layers);
    // This entry is not one of the module's own; countFrames() takes the path and the prefix from
    // whatever entry it is given.
    SFModuleAnimation entry;
    entry.path = c.path;
    entry.prefix = c.prefix;
    EXPECT_EQ(c.count, m.countFrames(entry));
    // Each case opens a module "m" with its own layers, so the last one goes first. The reference
    // m is invalid from here on.
    manager.deleteAll();
  }
}

TEST_F(SFModuleAnimationTest, LengthIsTheFramesAfterTheFirstOverTheSpeed) {
  SFModuleScript& m = animated({"0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"});
  m.createAnimation("w", "anim", "Linear.EaseNone");
  // An entry that has been created but not yet played has length 0.
  EXPECT_EQ(0.0f, m.animationLength("w"));
  ASSERT_TRUE(m.playAnimation("w", "anim", -1, 5, "f", false));
  EXPECT_EQ(10, m.animations[0].frameCount);
  EXPECT_FLOAT_EQ(1.8f, m.animationLength("w"));
  ASSERT_TRUE(m.playAnimation("w", "anim", -1, -5, "f", false));
  // The length uses the size of the speed without its sign: (10 - 1) / 5 is 1.8 for -5 as well.
  EXPECT_FLOAT_EQ(1.8f, m.animationLength("w"));
}

TEST_F(SFModuleAnimationTest, ALoopRunsTheFramesAgain) {
  SFModuleScript& m = animated(kSfaFourFrames);
  m.createAnimation("w", "anim", "Linear.EaseNone");
  ASSERT_TRUE(m.playAnimation("w", "anim", 0, 1, "walk", false));
  std::vector<std::string> shown;
  for (int step = 0; step < 6; ++step) {
    // The texture is noted before the update, so the first entry is the frame at time 0. At 1 fps
    // each update moves one frame, and the fifth entry is frame 0 again.
    shown.push_back(texture(item(m, "@w")));
    m.update(1.0, 0.0);
  }
  EXPECT_EQ((std::vector<std::string>{"tex_0", "tex_walk1", "tex_walk2", "tex_walk3", "tex_0",
                                      "tex_walk1"}),
            shown);
  EXPECT_TRUE(m.isAnimationPlaying("w"));
  // Only the current frame's item is left each time.
  EXPECT_EQ(1u, m.items().size());
  // Stopped, it runs to its last frame and ends there.
  ASSERT_TRUE(m.stopAnimation("w"));
  // Ten seconds are far more than four frames need, so this one update both reaches the last frame
  // and ends the play.
  m.update(10.0, 0.0);
  EXPECT_FALSE(m.isAnimationPlaying("w"));
  EXPECT_EQ("tex_walk3", texture(item(m, "@w")));
}

TEST_F(SFModuleAnimationTest, SmoothingFadesTheNextFrameInAndTheCurrentOneOut) {
  // Frames 0 and 1 have a sub-layer and frame 2 has none, so the halfway state holds two items of
  // the current frame and one of the next.
  SFModuleScript& m = animated({"0", "0_1", "walk1", "walk1_1", "walk2"});
  m.createAnimation("w", "anim", "Quadratic.EaseIn");
  ASSERT_TRUE(m.playAnimation("w", "anim", -1, 1, "walk", true));
  m.update(1.25, 0.0);
  // Frame 1 fading out, frame 2 fading in at f = 0.25: t² from 0 to 1 is
  // 0.0625, from 1 to 0 it is 0.9375.
  struct Expect {
    const char* name;
    const char* texture;
    float alpha;
  } expected[] = {
      {"@w", "tex_walk1", 0.9375f},
      {"1_@w", "tex_walk1_1", 0.9375f},
      {"tgt_@w", "tex_walk2", 0.0625f},
  };
  // The items of frame 0 must be gone or reused by now; leftovers would raise this number.
  EXPECT_EQ(3u, m.items().size());
  for (const Expect& e : expected) {
    Item* i = item(m, e.name);
    ASSERT_NE(nullptr, i) << e.name;
    EXPECT_EQ(e.texture, texture(i)) << e.name;
    // The fade out is one minus the eased value. Easing the remaining 0.75 instead would give
    // 0.5625 and fail here.
    EXPECT_FLOAT_EQ(e.alpha, i->colour[3]) << e.name;
  }
  // The next frame lies above the current one.
  EXPECT_GT(item(m, "tgt_@w")->link.order, item(m, "@w")->link.order);
  EXPECT_GT(item(m, "tgt_@w")->link.order, item(m, "1_@w")->link.order);
}

TEST_F(SFModuleAnimationTest, VisibilityAndDeletionReachEveryItemOfTheAnimation) {
  // Frame 0 is made of a main layer and the sub-layers 0 and 8. The gap between them must not hide
  // sub-layer 8, so the animation has three items and "other" is the fourth.
  SFModuleScript& m = animated({"0", "0_0", "0_8"});
  m.createAnimation("w", "anim", "Linear.EaseNone");
  m.createItem("other");
  ASSERT_EQ(4u, m.items().size());
  ASSERT_TRUE(m.showAnimation("w", false));
  // The name test gives the expected value: only "other", which is not part of the animation,
  // stays visible.
  for (Item* i : m.items()) EXPECT_EQ(i->name == "m:other", i->visible()) << i->name;
  ASSERT_TRUE(m.showAnimation("w", true));
  for (Item* i : m.items()) EXPECT_TRUE(i->visible()) << i->name;

  // With the empty second argument the items are gone as soon as the call returns, without an
  // update in between.
  ASSERT_TRUE(m.deleteAnimation("w", ""));
  EXPECT_EQ(nullptr, m.findAnimation("w"));
  ASSERT_EQ(1u, m.items().size());
  EXPECT_EQ("m:other", m.items()[0]->name);
}

TEST_F(SFModuleAnimationTest, AFrameOverlayGoesWithItsFrame) {
  SFModuleScript& m = animated(kSfaFourFrames);
  // The overlays are written into the module's data before the animation is created, so that its
  // items are built with them.
  auto& layers = m.module().dataEntry().header()->root->children[0]->layers;
  for (auto& layer : layers) layer->overlayImage.texture = "glow";
  m.createAnimation("w", "anim", "Linear.EaseNone");
  ASSERT_TRUE(m.playAnimation("w", "anim", 0, 1, "walk", false));
  // Five rounds show the frames 0, 1, 2, 3 and 0 again. An overlay left behind by a frame change
  // would make the count exceed two.
  for (int step = 0; step < 5; ++step) {
    // The frame's item and its overlay, attached to it.
    ASSERT_EQ(2u, m.items().size()) << step;
    Item* frame = item(m, "@w");
    ASSERT_NE(nullptr, frame) << step;
    for (Item* i : m.items()) {
      if (i != frame) {
        EXPECT_EQ(frame, i->link.parent()) << step;
      }
    }
    m.update(1.0, 0.0);
  }
  ASSERT_TRUE(m.deleteAnimation("w", ""));
  EXPECT_TRUE(m.items().empty());
}

TEST_F(SFModuleAnimationTest, DeletingAnItemNamedAfterTheAnimationRemovesIt) {
  SFModuleScript& m = animated(kSfaFourFrames);
  for (const char* id : {"w", "Run"}) m.createAnimation(id, "anim", "Linear.EaseNone");
  // The general item deletion is used here, not deleteAnimation(), and the name is given without
  // the module in front. The entry must go too, or it would remain without its item.
  m.deleteItems(false, "@w", SFModuleScript::kAnyTag);
  EXPECT_EQ(nullptr, m.findAnimation("w"));
  // The item's name is lowered; the entry is found all the same.
  m.deleteItems(false, "@run", SFModuleScript::kAnyTag);
  EXPECT_EQ(nullptr, m.findAnimation("Run"));
  EXPECT_TRUE(m.items().empty());
}

TEST_F(SFModuleAnimationTest, ReleaseEmptiesTheAnimations) {
  SFModuleScript& m = animated(kSfaFourFrames);
  m.createAnimation("w", "anim", "Linear.EaseNone");
  // The animation loops and has an end call waiting, so the release meets an entry that is still
  // in use.
  m.playAnimation("w", "anim", 0, 1, "walk", false, "done");
  m.release();
  EXPECT_TRUE(m.animations.empty());
}

// cls__done notes its arguments; cls__again plays the animation again
// with an end call of its own.
const char* kSfaFunctions = R"(
got = ''
function cls__done(self, id, tail, a, b)
  got = got .. id .. '|' .. tail .. '|' .. (a or '') .. '|' .. (b or '') .. ';'
  return true
end
function cls__again(self, id, tail)
  got = got .. 'again;'
  test_replay()
  return true
end
)";

// Plays "w" of module "m" again with the end function "done".
int sfaTestReplay(lua_State*) {
  // Lua passes no module to this function, so it finds "m" through the global manager that the
  // fixture has set.
  SFModule* module = g_sfModules->find("m");
  if (module) module->script().playAnimation("w", "anim", -1, 10, "walk", false, "done", "x");
  return 0;
}

// Adds a Lua host to the animation fixture. The end functions are defined while the fixture is
// built, so tests only need to create a module of class "cls", whose name the functions carry.
class SFModuleAnimationCallTest : public SFModuleAnimationTest {
 protected:
  SFModuleAnimationCallTest() {
    g_sfModules = &manager;
    opened = host.open();
    if (opened) {
      EXPECT_EQ("", host.run(kSfaFunctions));
    }
  }
  // The items live in the host's registry: they go before it.
  ~SFModuleAnimationCallTest() override { manager.deleteAll(); }
  // Reading also empties the text, so each check sees only the calls made since the check before
  // it.
  std::string got() {
    const std::string text = host.global("got");
    EXPECT_EQ("", host.run("got = ''"));
    return text;
  }

  ScriptHost host;
  bool opened = false;
};

TEST_F(SFModuleAnimationCallTest, TheEndComesWhenTheTimeReachesTheLastFrame) {
  ASSERT_TRUE(opened);
  SFModuleScript& m = animated(kSfaFourFrames);
  m.createAnimation("door.open", "anim", "Linear.EaseNone");
  ASSERT_TRUE(m.playAnimation("door.open", "anim", -1, 10, "walk", false, "done", "a", "b"));
  // 10 fps in steps of 1/16 s: 0.625 frames a step, 3 reached at step 5.
  for (int step = 1; step <= 4; ++step) {
    // 1/16 has an exact binary form, so the summed time carries no rounding error. After four
    // steps the position is 2.5, still short of 3.
    m.update(0.0625, 0.0);
    EXPECT_TRUE(m.isAnimationPlaying("door.open")) << step;
  }
  EXPECT_EQ("", got());
  // The fifth step brings the position to 3.125, past the last frame. The time need not hit 3
  // exactly for the end to come.
  m.update(0.0625, 0.0);
  EXPECT_FALSE(m.isAnimationPlaying("door.open"));
  EXPECT_EQ("door.open|open|a|b;", got());
  EXPECT_EQ("tex_walk3", texture(item(m, "@door.open")));
  // Ended, it neither steps nor calls again.
  m.update(1.0, 0.0);
  EXPECT_EQ("", got());
  // The end call is emptied once it has been made, which is one reason it can't come a second
  // time.
  EXPECT_TRUE(m.animations[0].endCall.function.empty());
}

TEST_F(SFModuleAnimationCallTest, AnEndFunctionMayPlayTheAnimationAgain) {
  ASSERT_TRUE(opened);
  // cls__again calls this function by name, so it must be registered before the update that ends
  // the first play.
  lua_register(host.state(), "test_replay", &sfaTestReplay);
  SFModuleScript& m = animated(kSfaFourFrames);
  m.createAnimation("w", "anim", "Linear.EaseNone");
  ASSERT_TRUE(m.playAnimation("w", "anim", -1, 10, "walk", false, "again"));
  m.update(1.0, 0.0);
  // Only the first end has come. The new play starts from time 0 and must not use up the rest of
  // the same update, or "done" would have been called too.
  EXPECT_EQ("again;", got());
  // The play made inside the end function keeps its own end call.
  ASSERT_TRUE(m.isAnimationPlaying("w"));
  // Clearing the old end call after the Lua function returns would wipe the "done" that was set
  // inside it.
  EXPECT_EQ("done", m.animations[0].endCall.function);
  m.update(1.0, 0.0);
  // An id without a dot is its own last part, so "w" appears twice.
  EXPECT_EQ("w|w|x|;", got());
}

// One entry in its saved form, written from the field table: blend 26,
// end call "f" ("", "b", 0.5 s, not locked), id "w.x", path "anim",
// prefix "walk", speed -2, time 1.25, 3 frames, loop -1, smooth.
const char kSfaRecord[] =
    "\x1A\x00\x00\x00"
    "\x01\x00"
    "f"
    "\x00\x00"
    "\x01\x00"
    "b"
    "\x00\x00\x00\x00\x00\x00\xE0\x3F"
    "\x00"
    "\x03\x00"
    "w.x"
    "\x04\x00"
    "anim"
    "\x04\x00"
    "walk"
    "\x00\x00\x00\xC0"
    "\x00\x00\x00\x00\x00\x00\xF4\x3F"
    "\x03\x00\x00\x00"
    "\xFF\xFF\xFF\xFF"
    "\x01";
// The length is given because the record holds zero bytes, at which a plain C string would end;
// minus one leaves out the terminator. The literal is split into pieces because a hex escape takes
// in all hex digits that follow, and the 'a' of "anim" is one.
const std::string kSfaRecordBytes(kSfaRecord, sizeof kSfaRecord - 1);

TEST_F(SFModuleAnimationTest, TheSavedFormFollowsTheFieldTable) {
  SFModuleAnimation a;
  a.blend = 26;
  a.endCall.function = "f";
  a.endCall.argument2 = "b";
  a.endCall.time = 0.5;
  a.id = "w.x";
  a.path = "anim";
  a.prefix = "walk";
  a.speed = -2.0f;
  a.time = 1.25;
  a.frameCount = 3;
  a.loopStart = -1;
  a.smooth = true;
  MemoryStream out;
  // The first argument and the lock are not set above, so the bytes also depend on their defaults,
  // empty and not locked.
  ASSERT_EQ(int32_t(kSfaRecordBytes.size()), a.write(out));
  EXPECT_EQ(kSfaRecordBytes,
            std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size())));

  MemoryStream in(kSfaRecordBytes.data(), int32_t(kSfaRecordBytes.size()));
  SFModuleAnimation b;
  ASSERT_EQ(int32_t(kSfaRecordBytes.size()), b.read(in));
  EXPECT_EQ((std::vector<std::string>{"f", "", "b", "w.x", "anim", "walk"}),
            (std::vector<std::string>{b.endCall.function, b.endCall.argument1, b.endCall.argument2,
                                      b.id, b.path, b.prefix}));
  EXPECT_EQ(26u, b.blend);
  // 0.5, -2 and 1.25 have exact binary forms, so plain equality is right for the floating point
  // fields here.
  EXPECT_EQ(0.5, b.endCall.time);
  EXPECT_FALSE(b.endCall.locked);
  EXPECT_EQ(-2.0f, b.speed);
  EXPECT_EQ(1.25, b.time);
  EXPECT_EQ(3, b.frameCount);
  EXPECT_EQ(-1, b.loopStart);
  EXPECT_TRUE(b.smooth);
  // Writing the loaded entry again must give the same bytes, which shows that the read lost none
  // of the fields.
  MemoryStream again;
  b.write(again);
  EXPECT_EQ(kSfaRecordBytes,
            std::string(reinterpret_cast<const char*>(again.buffer()), size_t(again.size())));
}

TEST_F(SFModuleAnimationTest, ABlendOutsideTheTableFailsTheRead) {
  // 37 is the last index accepted and 38 the first one refused. 0xFFFFFFFF would be -1 as a signed
  // number and slip past a check for the upper end alone.
  for (uint32_t blend : {37u, 38u, 0xFFFFFFFFu}) {
    std::string bytes = kSfaRecordBytes;
    std::memcpy(&bytes[0], &blend, 4);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    SFModuleAnimation a;
    // The blend comes first in the record, so a refused one must stop the read before the id is
    // replaced.
    a.id = "kept";
    LogCapture log;
    const int32_t n = a.read(in);
    if (blend < 38) {
      EXPECT_EQ(int32_t(bytes.size()), n);
      continue;
    }
    EXPECT_LT(n, 0) << blend;
    EXPECT_EQ("kept", a.id);
    EXPECT_TRUE(log.contains("Invalid blend function index")) << blend;
  }
}

TEST_F(SFModuleAnimationTest, LongNamesAreCutAndTheRestSkipped) {
  std::string bytes = kSfaRecordBytes;
  // The id "w.x" becomes 200 characters.
  const std::string id(200, 'i');
  // The offset of the id, added up field by field: 4 for the blend, 3 for "f" with its length, 2
  // for the empty argument, 3 for "b", 8 for the time and 1 for the lock, 21 in all.
  const size_t at = 4 + 3 + 2 + 3 + 8 + 1;
  // Five bytes are replaced, the two of the length and the three of "w.x". The new length is C8
  // 00, 200 with the low byte first; the explicit 2 keeps its zero byte in the string.
  bytes.replace(at, 5, std::string("\xC8\x00", 2) + id);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  SFModuleAnimation a;
  ASSERT_EQ(int32_t(bytes.size()), a.read(in));
  // 127 characters are kept and the other 73 are passed over. If the read stopped after the 127th,
  // the path would begin inside the id.
  EXPECT_EQ(id.substr(0, 127), a.id);
  EXPECT_EQ("anim", a.path);
  EXPECT_TRUE(a.smooth);
}

TEST_F(SFModuleAnimationTest, ALoadedLockedEndCallKeepsItsByteAndLeavesTheLockCount) {
  std::string bytes = kSfaRecordBytes;
  // This is the byte before the id, at offset 20: the lock flag of the end call.
  bytes[4 + 3 + 2 + 3 + 8] = '\x01';
  SFModuleScript& m = animated(kSfaFourFrames);
  StillFrameData& registry = *StillFrameData::current();
  // Another holder's lock, which the loaded one must not take away.
  registry.lockMouseEvents(true);
  // Taken after the other holder's lock, so the comparisons below show whether the read or the
  // clear changed the count.
  const int32_t before = registry.mouseLock;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  SFModuleAnimation a;
  ASSERT_EQ(int32_t(bytes.size()), a.read(in, &m));
  EXPECT_TRUE(a.endCall.locked);
  // The flag is loaded as saved, but the read takes no lock of its own.
  EXPECT_EQ(before, registry.mouseLock);
  LogCapture log;
  // Clearing drops the flag without an unlock. An unlock here would have no lock to match it and
  // would take away the one held above.
  a.endCall.clear(&m);
  EXPECT_FALSE(a.endCall.locked);
  EXPECT_EQ(before, registry.mouseLock);
  EXPECT_FALSE(log.has("SF MOUSE EVENTS lock/unlock pair broken!!"));
  // The registry is shared state, so the lock taken by this test is given back.
  registry.lockMouseEvents(false);
}

TEST_F(SFModuleAnimationTest, DamagedRecordsFailCleanly) {
  // Every cut of the record fails; every changed byte reads or fails
  // without harm, and a record that reads plays without dividing by zero.
  for (size_t n = 0; n < kSfaRecordBytes.size(); ++n) {
    MemoryStream in(kSfaRecordBytes.data(), int32_t(n));
    SFModuleAnimation a;
    EXPECT_LT(a.read(in), 0) << n;
  }
  SFModuleScript& m = animated(kSfaFourFrames);
  const int32_t locks = StillFrameData::current()->mouseLock;
  for (size_t i = 0; i < kSfaRecordBytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bytes = kSfaRecordBytes;
      // One bit is flipped at a time. The record has 59 bytes, which makes 472 damaged versions.
      bytes[i] = char(bytes[i] ^ (1 << bit));
      MemoryStream in(bytes.data(), int32_t(bytes.size()));
      SFModuleAnimation a;
      if (a.read(in, &m) < 0) continue;
      // The result is not compared, since a flipped count, loop, speed or time has no single right
      // answer; the call only has to return.
      a.frameAt();
      a.endCall.clear(&m);
    }
  }
  // The flips include the lock flag, so a read that took a lock, or a clear that gave back one it
  // never had, would show in this count.
  EXPECT_EQ(locks, StillFrameData::current()->mouseLock);
}

}  // namespace
