// The kit's log in the program's log, and the movies' game command as the
// script call it becomes.
#include "ui/flash_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "script/script_call.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_ui_services.h"

namespace {

// The application's side as a movie's command reaches it.
class HooksScriptServices : public StillFrameUiServices {
 public:
  uint32_t findObject(const char*) override { return 0; }
  void resetCursor() override {}
  bool activityFlag() override { return true; }
  // Keeps a copy of each call for the test to inspect. A null label is noted as an empty text,
  // since a std::string can't be built from a null pointer.
  bool callScriptNow(const ScriptCall& call, const char* label) override {
    calls.push_back(call);
    labels.push_back(label ? label : "");
    return true;
  }
  std::vector<ScriptCall> calls;
  std::vector<std::string> labels;
};

// The type tag and the matching field are set by hand, so the value reaches the hook as a STRING
// without a movie having to run.
gameswf::as_value hooksText(const char* text) {
  gameswf::as_value v;
  v.m_type = gameswf::as_value::STRING;
  v.m_string = text;
  return v;
}

gameswf::as_value hooksNumber(double number) {
  gameswf::as_value v;
  v.m_type = gameswf::as_value::NUMBER;
  v.m_number = number;
  return v;
}

class FlashHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // stillFrameUiServices() gives a reference to the global pointer, so it can be assigned. The
    // old value is put back in TearDown because services dies with the fixture and the global
    // would be left pointing at it.
    saved = stillFrameUiServices();
    stillFrameUiServices() = &services;
  }
  void TearDown() override { stillFrameUiServices() = saved; }

  // "game" called with these arguments.
  void game(std::vector<gameswf::as_value> args) {
    // call only borrows the array; args is this function's own copy and lives until
    // flashGameCommand returns. No arguments means a null pointer with a count of 0.
    gameswf::fn_call call;
    call.nargs = int(args.size());
    call.args = args.empty() ? nullptr : args.data();
    flashGameCommand(call);
  }

  HooksScriptServices services;
  StillFrameUiServices* saved = nullptr;
  LogCapture log;
};

TEST_F(FlashHooksTest, TheKitsMessagesKeepTheirLevel) {
  flashLog(true, "bad tag");
  flashLog(false, "frame 3");
  // A null message still gives a log line, with the prefix alone.
  flashLog(true, nullptr);
  ASSERT_EQ(3u, log.messages().size());
  EXPECT_EQ("GAMESWF: bad tag", log.messages()[0].text);
  EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
  EXPECT_EQ("GAMESWF: frame 3", log.messages()[1].text);
  EXPECT_EQ(LOG_INFO, log.messages()[1].level);
  EXPECT_EQ("GAMESWF: ", log.messages()[2].text);
}

TEST_F(FlashHooksTest, GameCallsTheQuestCommandAtOnceWithFourTexts) {
  // The object value has just its type set and the undefined one stays as constructed; neither is
  // a string, so both have to arrive as empty texts.
  gameswf::as_value object;
  object.m_type = gameswf::as_value::OBJECT;
  gameswf::as_value undefined;
  struct Case {
    const char* what;
    std::vector<gameswf::as_value> args;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"one text", {hooksText("movie_started")}, {"movie_started", "", "", ""}},
      {"four texts",
       {hooksText("a"), hooksText("b"), hooksText("c"), hooksText("d")},
       {"a", "b", "c", "d"}},
      {"a number and an object are empty",
       {hooksText("score"), hooksNumber(12.0), object, hooksText("x")},
       {"score", "", "", "x"}},
      {"undefined", {undefined, hooksText("y")}, {"", "y", "", ""}},
      {"a fifth is dropped",
       {hooksText("1"), hooksText("2"), hooksText("3"), hooksText("4"), hooksText("5")},
       {"1", "2", "3", "4"}},
      {"none", {}, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the fixture's services, so the notes of the case before must go for the
    // count of 1 to hold.
    services.calls.clear();
    services.labels.clear();
    game(c.args);
    ASSERT_EQ(1u, services.calls.size());
    const ScriptCall& call = services.calls[0];
    // Always five: the command's name and four texts, padded with empty ones or cut. With "score",
    // 12, an object and "x", the last keeps its fourth place instead of moving up.
    ASSERT_EQ(5u, call.args.size());
    EXPECT_EQ("quest_flash_cmd", call.args[0]);
    EXPECT_EQ(c.texts, std::vector<std::string>(call.args.begin() + 1, call.args.end()));
    // No delay: the command runs at once rather than being queued.
    EXPECT_DOUBLE_EQ(0.0, call.delay);
    EXPECT_EQ("Flash2Game>", services.labels[0]);
  }
}

TEST_F(FlashHooksTest, LongTextsAreCutAndNoServiceRunsNothing) {
  // 200 characters go in and 127 come out.
  game({hooksText(std::string(200, 'q').c_str())});
  ASSERT_EQ(1u, services.calls.size());
  EXPECT_EQ(std::string(127, 'q'), services.calls[0].args[1]);
  // TearDown still restores the saved pointer, so clearing it here affects this test alone.
  stillFrameUiServices() = nullptr;
  game({hooksText("lost")});
  // Still the one call from before: without services the command is dropped.
  EXPECT_EQ(1u, services.calls.size());
}

}  // namespace
