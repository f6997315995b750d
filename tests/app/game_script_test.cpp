// Scripts reach the game core through the global "game": its texts, the
// names of the progress events' functions, loading a scene by name from a
// delayed call (and the refusal of a direct one), the running state, the
// progress value and ending the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/save_game.h"

namespace {

// Runs the whole application on small Lua sources and judges it by its exit code and the captured
// log. The fixture first puts a data package with one loadable scene where the program looks for
// it, and run() then hands a source to the application for a set number of frames. Inside a run,
// game_start works directly while anything passed to sendEvent runs later, which is what makes
// loading a scene possible. Each test creates its LogCapture before run(), since the messages
// written during the run are its evidence.
class GameScriptTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the application exists before its
  // package does. That is enough, because the tests start the application later, through run().
  GameScriptTest() {
    // The scene "hall" with its sky and its default light set, which the
    // game's launch mode requires.
    std::vector<FixtureSection> sections = scene_world::sceneSections("hall");
    // The light set is written by its own write() into memory, so the packaged file has the format
    // the game reads. Its name must match the scene: "hall" goes with "hall_default", and a scene
    // without such a set fails to initialise, as the test with "nowhere" shows.
    LightSet lights("hall_default");
    MemoryStream lightBytes;
    lights.write(lightBytes);
    sections.push_back(FixtureSection(".ls", {FixtureFile("hall_default", bytesOf(lightBytes))}));
    sections.push_back(shaderPackageSection());
    surroundings.program.writeFile("bin/game.dat", makePackage(sections));
  }

  // Returns the program's exit code. The default of six frames leaves room for chained delayed
  // calls, such as game_start to do_load to do_over; a test without such a chain can pass fewer.
  int run(const std::string& source, int frames = 6) {
    return runStartScript(app, scripts, source, frames, 0.02);
  }

  RunSurroundings surroundings;  // before the application, gone after it
  // Declared before the application, so it is destroyed after it and the scripts stay readable for
  // the application's whole life.
  MemoryScripts scripts;
  Application app;
};

// Defining these functions connects nothing. Each one is called only after a script assigns its
// name to the matching game property, so a test chooses which events it hears.
const char* kEvents =
    "function on_start() msg('start progress') end\n"
    "function on_finish() msg('finish progress') end\n"
    "function on_init() msg('initialize') end\n"
    "function on_progress() msg('progress ', game.progress) end\n";

// Each step sends the event for the next one, so the load and the end of the game both happen in
// delayed calls. The expected texts follow the state through the chain: 0 with scene mainmenu, 1
// with scene hall, then an empty scene name.
TEST_F(GameScriptTest, ADelayedCallLoadsASceneAndTheGameEnds) {
  LogCapture log;
  const int code = run(std::string(kEvents) +
                       "function game_start()\n"
                       "  game.onStartProgress = 'on_start'\n"
                       "  game.onFinishProgress = 'on_finish'\n"
                       "  game.onInitialize = 'on_init'\n"
                       "  game.onProgress = 'on_progress'\n"
                       "  msg('class ', game:classof(), ' refresh ', tostring(game:refresh()),\n"
                       "      ' name ', game.name, ' scene ', game.scene, ' state ', game:state(),\n"
                       "      ' finish ', game.onFinishProgress)\n"
                       "  sendEvent('do_load')\n"
                       "end\n"
                       "function do_load()\n"
                       "  msg('load ', tostring(game:load('hall')), ' state ', game:state(),\n"
                       "      ' scene ', game.scene)\n"
                       "  sendEvent('do_over')\n"
                       "end\n"
                       "function do_over()\n"
                       "  msg('over ', tostring(game:gameOver()), ' scene [', game.scene, ']')\n"
                       "end\n");
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  // msg joins its arguments without separators, so the spaces in the expected text come from the
  // script's own strings.
  EXPECT_EQ(1, log.count("msg(): class Game refresh true name game scene mainmenu state 0 "
                         "finish on_finish"))
      << texts;
  EXPECT_EQ(1, log.count("Start to load scene [hall]")) << texts;
  EXPECT_EQ(1, log.count("Success load scene [hall]")) << texts;
  EXPECT_EQ(1, log.count("msg(): start progress")) << texts;
  EXPECT_EQ(1, log.count("msg(): initialize")) << texts;
  EXPECT_EQ(1, log.count("msg(): finish progress")) << texts;
  // The state and the scene are read in the same msg call, after load has returned. The expected 1
  // and "hall" show that the load is complete by then, not merely queued.
  EXPECT_EQ(1, log.count("msg(): load true state 1 scene hall")) << texts;
  EXPECT_EQ(1, log.count("----------------- Finalize current game ----------------------"));
  EXPECT_EQ(1, log.count("------------ Current game successfully finalized -------------"));
  EXPECT_EQ(1, log.count("msg(): over true scene []")) << texts;
  // Either no save game exists or it lists no loaded scene; the null test comes first so that the
  // pointer is not followed when it is empty.
  EXPECT_TRUE(app.saveGame == nullptr || app.saveGame->loadedScenes().empty());
  // The events came in their order.
  const std::vector<std::string> all = log.texts();
  // Gives the index of the first equal text, or -1 if there is none. Since -1 is below every
  // index, the order checks rely on the counts above to show that the texts are present.
  auto at = [&all](const std::string& text) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == text) return int(i);
    }
    return -1;
  };
  EXPECT_LT(at("msg(): start progress"), at("msg(): initialize"));
  EXPECT_LT(at("msg(): initialize"), at("msg(): finish progress"));
  // The finish event comes before the script's own message because the events are raised inside
  // load, before it returns.
  EXPECT_LT(at("msg(): finish progress"), at("msg(): load true state 1 scene hall"));
}

// The same load as in the test above, but made straight from game_start. The refusal is a false
// result and not a Lua error, so the function goes on and still writes its message.
TEST_F(GameScriptTest, ADirectLoadIsRefused) {
  LogCapture log;
  const int code = run(
      "function game_start()\n"
      "  msg('direct ', tostring(game:load('hall')), ' state ', game:state())\n"
      "end\n",
      3);
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("Load NOT enabled from this script execution point (called from SCENE "
                         "object event handler), use delayed call instead)"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): direct false state 0")) << texts;
  // The missing start message shows that the refusal comes before any loading work, which agrees
  // with the state still being 0.
  EXPECT_EQ(0, log.count("Start to load scene [hall]"));
}

TEST_F(GameScriptTest, AFailedLoadReportsAndTheTextsStayReadOnly) {
  LogCapture log;
  // Only two of the four event functions are connected here. The pcall catches the error that the
  // assignment to game.scene raises; without it game_start would stop there and do_load would not
  // be sent.
  const int code = run(std::string(kEvents) +
                       "function game_start()\n"
                       "  game.onStartProgress = 'on_start'\n"
                       "  game.onFinishProgress = 'on_finish'\n"
                       "  msg('progress ', game.progress)\n"
                       "  local ok = pcall(function() game.scene = 'elsewhere' end)\n"
                       "  msg('assigned ', tostring(ok), ' scene ', game.scene)\n"
                       "  sendEvent('do_load')\n"
                       "end\n"
                       "function do_load()\n"
                       "  msg('load ', tostring(game:load('nowhere')), ' state ', game:state(),\n"
                       "      ' scene ', game.scene)\n"
                       "end\n");
  EXPECT_EQ(0, code);
  const std::string texts = ::testing::PrintToString(log.texts());
  // With no load under way the progress reads -1, which tells it apart from a load standing at 0.
  EXPECT_EQ(1, log.count("msg(): progress -1")) << texts;
  EXPECT_EQ(1, log.count("msg(): assigned false scene mainmenu")) << texts;
  // Without its data file the scene is a debug scene, but its default
  // light set is missing: the initialisation fails.
  EXPECT_EQ(1, log.count("Can't initialize scene [nowhere]: light sets not initialized")) << texts;
  EXPECT_EQ(1, log.count("\r\n\r\n>>CRITICAL ERROR:\r\n\r\n Failed scene [nowhere] "
                         "initialization"))
      << texts;
  EXPECT_EQ(1, log.count("Can't load scene [nowhere]")) << texts;
  EXPECT_EQ(1, log.count("msg(): start progress")) << texts;
  // The finish event is raised for a failed load too, so a script that opens something on start
  // can close it here.
  EXPECT_EQ(1, log.count("msg(): finish progress")) << texts;
  // The scene name stays "nowhere" although the load failed. A script must look at the result or
  // the state, not the name, to know whether a scene is there.
  EXPECT_EQ(1, log.count("msg(): load false state 0 scene nowhere")) << texts;
}

}  // namespace
