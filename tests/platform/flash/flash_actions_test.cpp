// The movies' ActionScript: the values Push makes, the method "game" with its
// arguments first argument first, CallMethod on "this" and "_root", play and
// stop, actions passed over by their length, and cut lists.
#include <gtest/gtest.h>

#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"
#include "tests/support/golden_bytes.h"

namespace {

using namespace flash_test;

struct flash_actions_call {
  std::vector<gameswf::as_value> args;
  gameswf::character* self = nullptr;
};
std::vector<flash_actions_call>& flash_actions_calls() {
  static std::vector<flash_actions_call> calls;
  return calls;
}
void flash_actions_record(const gameswf::fn_call& call) {
  flash_actions_call g;
  g.self = call.this_ptr;
  for (int i = 0; i < call.nargs; ++i) g.args.push_back(call.arg(i));
  flash_actions_calls().push_back(g);
}

class FlashActions : public FlashKit {
 protected:
  void SetUp() override {
    FlashKit::SetUp();
    flash_actions_calls().clear();
    gameswf::register_game_command_callback(flash_actions_record);
  }
  void TearDown() override {
    if (root) root->drop_ref();
    FlashKit::TearDown();
  }
  gameswf::root* start(const std::string& tags, uint32_t frames) {
    gameswf::movie_definition* def = load("a", fws(movie_body(tags, 2000, 1000, 10 * 256, frames)));
    if (!def) return nullptr;
    root = def->create_instance();
    return root;
  }
  gameswf::root* root = nullptr;
};

// game("a", "b"): arguments pushed last first, then the count and the name.
TEST_F(FlashActions, GameReceivesItsArgumentsFirstFirst) {
  const std::string call =
      push_string("b") + push_string("a") + push_int(2) + push_string("game") + call_function();
  ASSERT_NE(start(do_action(call) + show_frame() + end_tag(), 1), nullptr);
  EXPECT_TRUE(flash_actions_calls().empty());  // nothing runs before the first frame
  root->advance(0.0f);
  ASSERT_EQ(flash_actions_calls().size(), 1u);
  ASSERT_EQ(flash_actions_calls()[0].args.size(), 2u);
  EXPECT_EQ(flash_actions_calls()[0].args[0].to_string_ref(), "a");
  EXPECT_EQ(flash_actions_calls()[0].args[1].to_string_ref(), "b");
  EXPECT_NE(flash_actions_calls()[0].self, nullptr);
  // A one-frame movie does not run its frame again.
  root->advance(0.1f);
  EXPECT_EQ(flash_actions_calls().size(), 1u);
}

TEST_F(FlashActions, PushMakesEachValueType) {
  // Push of 7 values in one record, by hand: float 2.5 (0x40200000),
  // null, undefined, bool true, double 1.5 (high word 0x3FF80000 first),
  // int -3, string "s".
  const std::string push =
      hex("96 1A00 01 00002040 02 03 05 01 06 0000F83F 00000000 07 FDFFFFFF 00 7300");
  // Called as game with a count of 7.
  const std::string call = push + push_int(7) + push_string("game") + call_function();
  ASSERT_NE(start(do_action(call) + show_frame() + end_tag(), 1), nullptr);
  root->advance(0.1f);
  ASSERT_EQ(flash_actions_calls().size(), 1u);
  const std::vector<gameswf::as_value>& a = flash_actions_calls()[0].args;
  ASSERT_EQ(a.size(), 7u);
  // The first argument is the last pushed.
  EXPECT_EQ(a[0].m_type, gameswf::as_value::STRING);
  EXPECT_EQ(a[0].m_string, "s");
  EXPECT_EQ(a[1].m_type, gameswf::as_value::NUMBER);
  EXPECT_EQ(a[1].m_number, -3.0);
  EXPECT_EQ(a[2].m_number, 1.5);
  EXPECT_EQ(a[3].m_type, gameswf::as_value::BOOLEAN);
  EXPECT_TRUE(a[3].m_bool);
  EXPECT_EQ(a[4].m_type, gameswf::as_value::UNDEFINED);
  EXPECT_EQ(a[5].m_type, gameswf::as_value::NULL_TYPE);
  EXPECT_EQ(a[6].m_number, 2.5);
}

TEST_F(FlashActions, CallMethodOnThisAndRoot) {
  for (const char* target : {"this", "_root"}) {
    SCOPED_TRACE(target);
    flash_actions_calls().clear();
    if (root) root->drop_ref();
    root = nullptr;
    kit_env::files().clear();
    gameswf::player* fresh = new gameswf::player;
    fresh->add_ref();
    std::swap(fresh, player);
    fresh->drop_ref();
    // this.game("x") / _root.game("x"), then _root.stop() or this.stop().
    const std::string call = push_string("x") + push_int(1) + push_string(target) + get_variable() +
                             push_string("game") + call_method() + push_int(0) +
                             push_string(target) + get_variable() + push_string("stop") +
                             call_method();
    ASSERT_NE(start(do_action(call) + show_frame() + show_frame() + end_tag(), 2), nullptr);
    root->advance(0.1f);
    ASSERT_EQ(flash_actions_calls().size(), 1u);
    ASSERT_EQ(flash_actions_calls()[0].args.size(), 1u);
    EXPECT_EQ(flash_actions_calls()[0].args[0].m_string, "x");
    EXPECT_EQ(root->get_play_state(), gameswf::root::STOP);
    root->advance(0.1f);
    EXPECT_EQ(root->get_current_frame(), 0);
  }
}

TEST_F(FlashActions, StopOnTheLastFrameAndPlayAgain) {
  const std::string tags =
      show_frame() + do_action(action_stop()) + show_frame() + show_frame() + end_tag();
  ASSERT_NE(start(tags, 3), nullptr);
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    root->advance(0.1f);
    frames.push_back(root->get_current_frame());
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(root->get_play_state(), gameswf::root::STOP);
  root->set_play_state(gameswf::root::PLAY);
  root->advance(0.1f);
  EXPECT_EQ(root->get_current_frame(), 2);
}

TEST_F(FlashActions, OtherActionsArePassedOverByLength) {
  // GotoFrame (0x81, 2 bytes), Add (0x0A), GetURL (0x83, 4 bytes), then
  // game() with no arguments; an unknown method does nothing.
  const std::string call = hex("81 0200 0500") + hex("0A") + hex("83 0400 61006200") + push_int(0) +
                           push_string("nothing") + call_function() + push_int(0) +
                           push_string("game") + call_function();
  ASSERT_NE(start(do_action(call) + show_frame() + end_tag(), 1), nullptr);
  root->advance(0.1f);
  ASSERT_EQ(flash_actions_calls().size(), 1u);
  EXPECT_TRUE(flash_actions_calls()[0].args.empty());
}

gameswf::root* flash_actions_reentered = nullptr;
std::vector<int> flash_actions_frames_seen;
void flash_actions_release_and_advance(const gameswf::fn_call&) {
  // The engine's handler may advance the movie again and drop it.
  flash_actions_reentered->advance(1.0f);
  flash_actions_frames_seen.push_back(flash_actions_reentered->get_current_frame());
  flash_actions_reentered->drop_ref();
}

TEST_F(FlashActions, GameMayReleaseAndReenterTheMovie) {
  gameswf::register_game_command_callback(flash_actions_release_and_advance);
  flash_actions_frames_seen.clear();
  const std::string call = push_int(0) + push_string("game") + call_function();
  ASSERT_NE(start(do_action(call) + show_frame() + show_frame() + end_tag(), 2), nullptr);
  flash_actions_reentered = root;
  root = nullptr;  // the handler releases the last reference, inside the advance
  flash_actions_reentered->advance(0.1f);
  // The nested advance did not step past the frame being run.
  EXPECT_EQ(flash_actions_frames_seen, std::vector<int>{0});
}

TEST_F(FlashActions, CutListsAndEmptyStacksAreHarmless) {
  struct Case {
    const char* what;
    std::string records;
    size_t calls;
    bool error;
  };
  const Case cases[] = {
      {"length past the end", hex("96 FF00 00"), 0, true},
      {"unterminated string", hex("96 0300 00 6162"), 0, false},
      {"pops on an empty stack", hex("17 17 1C 3D 52"), 0, false},
      {"huge argument count", push_int(0x7fffffff) + push_string("game") + call_function(), 1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root) root->drop_ref();
    root = nullptr;
    flash_actions_calls().clear();
    gameswf::player* fresh = new gameswf::player;
    fresh->add_ref();
    std::swap(fresh, player);
    fresh->drop_ref();
    // The action tag holds the records without an End action.
    ASSERT_NE(start(tag(12, c.records) + show_frame() + end_tag(), 1), nullptr);
    kit_env::log().clear();
    root->advance(0.1f);
    EXPECT_EQ(flash_actions_calls().size(), c.calls);
    for (const flash_actions_call& g : flash_actions_calls()) EXPECT_TRUE(g.args.empty());
    EXPECT_EQ(kit_env::errors() > 0, c.error);
  }
}

}  // namespace
