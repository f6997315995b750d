// The script class "Variable" seen from the engine: what script assignments
// leave in the trees and in a saved game.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "script/script_variables.h"
#include "tests/script/script_host.h"

// Runs small scripts in a ScriptHost and checks from C++ what they did to the trees behind
// g_scriptVariables. host.run returns an empty string on success, and results come back through
// the script global "result". The tests cover change marks and a save, reset and restore cycle,
// handles that outlive a reset, and the image calls on temporary locale cells. Order matters
// around resetGlobals: cells found before it must be looked up again.
TEST(VariableScript, AssignedValuesAreSavedAndRestored) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  const char* path = "sounds.alias.alias_shared.ogg.click";
  ScriptVariable* cell = g_scriptVariables->find(VAR_GLOBALS, -1, path);
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ("", host.run("local c = globals:get('sounds.alias.alias_shared.ogg.click')\n"
                         "c.value = 'first'\n"
                         "c.value = 'second'\n"
                         "globals:get('module'):get('$drag_mode'):assign4table('quiet')"));
  EXPECT_TRUE(cell->isChanged());
  EXPECT_FALSE(g_scriptVariables->find(VAR_GLOBALS, -1, "module.$drag_mode")->isChanged());
  // Two assignments to one cell count once, and assign4table leaves its cell unmarked, so the
  // total is 1.
  EXPECT_EQ(1, g_scriptVariables->root(VAR_GLOBALS)->changedCount());

  MemoryStream saved;
  ASSERT_GT(g_scriptVariables->save(saved), 0);
  ASSERT_TRUE(g_scriptVariables->resetGlobals());
  // The reset replaces the cells below the root, so the old pointer must not be used again. The
  // fresh cell holds the built-in "ui_click".
  cell = g_scriptVariables->find(VAR_GLOBALS, -1, path);
  EXPECT_EQ("ui_click", cell->toString());
  saved.seekTo(0);
  // The return value is the number of bytes read; equality shows that the whole save was consumed.
  ASSERT_EQ(saved.size(), g_scriptVariables->restore(saved));
  EXPECT_EQ("second", cell->toString());
  EXPECT_TRUE(cell->isChanged());
  EXPECT_EQ("", host.run("result = globals:get('sounds.alias.alias_shared.ogg.click').value"));
  EXPECT_EQ("second", host.global("result"));
}

TEST(VariableScript, HandlesKeptAcrossAResetFindNothing) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  LogCapture log;
  // `kept` is a script global, not a local, so the handle is still there in the later runs.
  EXPECT_EQ("", host.run("kept = globals:get('module')"));
  ASSERT_TRUE(g_scriptVariables->resetGlobals());
  // A stale handle raises no script error: the run succeeds, the type reads "invalid" and a line
  // is logged.
  EXPECT_EQ("", host.run("result = tostring(kept.type)"));
  EXPECT_EQ("invalid", host.global("result"));
  EXPECT_TRUE(log.contains("Script variable is no longer valid"));
  // The root itself stays: "globals" is still good.
  EXPECT_EQ("", host.run("result = globals:get('module').type"));
  EXPECT_EQ("array", host.global("result"));
}

TEST(VariableScript, InterfaceImagesNeedTheChildSfAndItsElement) {
  ScriptHost host;
  ASSERT_TRUE(host.open());
  // "sf" holds one entry whose elements are named "button" and "panel".
  ASSERT_EQ("", host.run("with = locales_temp1\n"
                         "with:assign4table({ sf = { { button = 1, panel = 2 } } })\n"
                         "without = locales_temp2\n"
                         "without:assign4table({ other = 1 })"));
  struct Case {
    const char* call;
    const char* result;
    const char* line;  // logged, or null
  };
  // Element names are case-sensitive, so "Panel" misses "panel". A numeric element is accepted
  // even without an "sf" child, while a text element needs one. Leaving out the third argument
  // gives the same result as true here, and a nil image name is logged as NULL.
  const Case cases[] = {
      {"with:image_Create()", "true", nullptr},
      {"without:image_Create()", "false", "Can't find variable child [sf]"},
      {"with:image_Replace('menu', 'panel', true)", "true", nullptr},
      {"with:image_Replace('menu', 'panel')", "true", nullptr},
      {"with:image_Replace('menu', 'Panel', true)", "false",
       "Can't replace SF image [menu] : element [Panel] not found"},
      {"with:image_Replace(nil, 'gone', false)", "false",
       "Can't replace SF image [NULL] : element [gone] not found"},
      {"with:image_Replace('menu', 7, true)", "true", nullptr},
      {"without:image_Replace('menu', 7, true)", "true", nullptr},
      {"without:image_Replace('menu', 'panel', true)", "false", "Can't find variable child [sf]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // A new capture for each case keeps lines logged by earlier cases out of the check.
    LogCapture log;
    // tostring turns the boolean into "true" or "false", which can be compared with the text in
    // the table.
    ASSERT_EQ("", host.run(std::string("result = tostring(") + c.call + ")"));
    EXPECT_EQ(c.result, host.global("result"));
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << ::testing::PrintToString(log.texts());
    } else {
      EXPECT_FALSE(log.contains("Can't")) << ::testing::PrintToString(log.texts());
    }
  }
}
