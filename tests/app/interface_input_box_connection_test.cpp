// The application with the interface's own input box and settings readers:
// during an edit the box takes the keys before the input's buttons while
// the mouse buttons go on to the interface, and the configuration pass
// reaches the console's and the helper overlay's readers.
#include <gtest/gtest.h>

#include "app/application.h"
#include "core/config_store.h"
#include "core/game_time.h"
#include "input/input_system.h"
#include "script/script_variable.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_console_settings.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/unicode_input_box.h"

namespace {

TEST(InterfaceInputBoxConnection, AnEditTakesTheKeysAndLeavesTheMouseButtons) {
  RunSurroundings surroundings;
  Application app;
  StillFrameSystem* system = stillFrameSystem();
  ASSERT_NE(nullptr, system);
  ASSERT_NE(nullptr, g_input);
  auto* box = dynamic_cast<UnicodeInputBox*>(&system->inputBox());
  ASSERT_NE(nullptr, box);
  InputInterfaceHook& hook = g_input->interfaceHook();
  const TimeFrame frame;
  const uint32_t keyA = 57;
  EXPECT_FALSE(hook.takesKey(keyA, true, frame));
  EXPECT_FALSE(hook.takesKey(keyA, false, frame));

  StillFrameScriptDataItem* field = system->data().create("field");
  ASSERT_NE(nullptr, field);
  ScriptVariable name("name");
  ASSERT_TRUE(box->bind(field, &name, true));
  EXPECT_TRUE(hook.takesKey(keyA, true, frame));
  EXPECT_TRUE(hook.takesKey(keyA, false, frame));
  // The left button reaches the interface's mouse handling, which records
  // the press.
  EXPECT_FALSE(hook.takesKey(6, true, frame));
  EXPECT_NE(-1.0, system->data().pressTime[0]);
  EXPECT_FALSE(hook.takesKey(6, false, frame));
  // Characters come in through the application.
  EXPECT_TRUE(app.stillFrameInputChar(u'k'));
  EXPECT_EQ(u"k|", name.toWString());
  EXPECT_TRUE(hook.takesKey(133, true, frame));
  EXPECT_FALSE(box->enabled);
  EXPECT_EQ(u"k", name.toWString());
  system->clearAll();
}

TEST(InterfaceInputBoxConnection, TheConfigurationPassReadsTheConsoleAndHelperSettings) {
  RunSurroundings surroundings;
  Application app;
  consoleSettings().font = "none";
  sfHelperSettings().defCount = 99;
  app.reloadConfiguration();
  EXPECT_EQ("console.left.35", consoleSettings().font);
  EXPECT_FLOAT_EQ(400.0f, consoleSettings().hidePixelsHeight);
  EXPECT_EQ(15, sfHelperSettings().defCount);
  consoleSettings() = ConsoleSettings();
}

}  // namespace
