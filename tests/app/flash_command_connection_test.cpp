// A movie's "game" command reaches the scripts through the application: the
// interface's services run "quest_flash_cmd" at once with the label
// "Flash2Game>", which the script call log shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "tests/app/application_facade_fixture.h"
#include "tests/support/test_support.h"
#include "ui/flash_hooks.h"
#include "ui/still_frame_ui_services.h"

namespace {

gameswf::as_value fccText(const char* text) {
  gameswf::as_value v;
  v.m_type = gameswf::as_value::STRING;
  v.m_string = text;
  return v;
}

TEST_F(FacadeWorldTest, AMoviesGameCommandRunsQuestFlashCmdAtOnce) {
  ASSERT_TRUE(openScriptsForFacade(
      "function quest_flash_cmd(a, b, c, d) got = a .. '|' .. b .. '|' .. c .. '|' .. d end\n"));
  ASSERT_NE(nullptr, stillFrameUiServices());
  gameswf::as_value number;
  number.m_type = gameswf::as_value::NUMBER;
  number.m_number = 5.0;
  std::vector<gameswf::as_value> args = {fccText("a"), number, fccText("c"), fccText("d")};
  gameswf::fn_call call;
  call.nargs = int(args.size());
  call.args = args.data();

  const uint32_t switches = debugSwitches();
  setDebugSwitches(switches | DEBUG_SCRIPT_CALL_LOG);
  LogCapture log;
  flashGameCommand(call);
  setDebugSwitches(switches);
  // Run at once, not queued.
  EXPECT_EQ("a||c|d", global("got"));
  EXPECT_TRUE(log.has("Call Flash2Game> [quest_flash_cmd('a', '', 'c', 'd');]"));
}

}  // namespace
