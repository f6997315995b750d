// The console's and the helper overlay's settings: code defaults, the
// built-in configuration, the virtual screen height as the bottom line, and
// the debug switches read at the first pass only.
#include "ui/still_frame_console_settings.h"

#include <gtest/gtest.h>

#include "core/config_store.h"
#include "render/render_settings.h"

namespace {

// Points the global configuration at the fixture's own empty store and puts both settings structs
// back to their code defaults before and after a test. A test therefore sees just the keys it sets
// or loads itself, and the saved pointer and virtual height come back at the end.
class ConsoleSettingsTest : public ::testing::Test {
 protected:
  ConsoleSettingsTest() : m_saved(g_config), m_height(renderSettings().sfVirtualHeight) {
    g_config = &config;
    // The settings are global, so values read by an earlier test in the same process would
    // otherwise remain. The test of the debug switches also depends on its first read counting as
    // a first pass again.
    consoleSettings() = ConsoleSettings();
    sfHelperSettings() = SfHelperSettings();
  }
  ~ConsoleSettingsTest() override {
    // The pointer goes back before the member store is destroyed, which happens after this body.
    g_config = m_saved;
    renderSettings().sfVirtualHeight = m_height;
    consoleSettings() = ConsoleSettings();
    sfHelperSettings() = SfHelperSettings();
  }
  void set(const char* section, const char* key, const char* value) {
    config.category(section).variable(key, 0).setText(value);
  }

  ConfigStore config;

 private:
  ConfigStore* m_saved;
  int m_height;
};

TEST_F(ConsoleSettingsTest, TheBuiltInConfigurationOverTheCodeDefaults) {
  config.loadDefaults();
  // Has to be set before the read, because 600 is expected back as the bottom line below.
  renderSettings().sfVirtualHeight = 600;
  readConsoleSettings();
  const ConsoleSettings& s = consoleSettings();
  EXPECT_EQ("console.left.35", s.font);
  // The built-in 1.0 and 400 differ from the code defaults 0.85 and 500 checked in the next test,
  // so these values show that the configuration won.
  EXPECT_FLOAT_EQ(1.0f, s.fontSize);
  EXPECT_FLOAT_EQ(400.0f, s.hidePixelsHeight);
  EXPECT_FLOAT_EQ(300.0f, s.scrollPixelsPerSec);
  EXPECT_FLOAT_EQ(2.0f, s.hideDuration);
  EXPECT_FLOAT_EQ(600.0f, s.bottomLine);
  EXPECT_EQ(250, s.screenLogLinesLimit);
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.forceErrors);
}

TEST_F(ConsoleSettingsTest, WithoutKeysTheCodeDefaultsHold) {
  readConsoleSettings();
  const ConsoleSettings& s = consoleSettings();
  EXPECT_EQ("console", s.font);
  EXPECT_FLOAT_EQ(0.85f, s.fontSize);
  EXPECT_FLOAT_EQ(500.0f, s.hidePixelsHeight);
  EXPECT_FLOAT_EQ(float(renderSettings().sfVirtualHeight), s.bottomLine);
}

TEST_F(ConsoleSettingsTest, TheDebugSwitchesAreReadAtTheFirstPassOnly) {
  set("debug", "con_enable", "no");
  set("debug", "con_force_errors", "no");
  set("console", "bottom_line", "700");
  set("console", "screen_log_lines_limit", "40");
  readConsoleSettings();
  EXPECT_FALSE(consoleSettings().enabled);
  EXPECT_FALSE(consoleSettings().forceErrors);
  EXPECT_FLOAT_EQ(700.0f, consoleSettings().bottomLine);
  EXPECT_EQ(40, consoleSettings().screenLogLinesLimit);

  set("debug", "con_enable", "yes");
  set("console", "screen_log_lines_limit", "80");
  readConsoleSettings();
  // The key now says "yes" but the value of the first pass stays, while the line limit in the same
  // read moves from 40 to 80.
  EXPECT_FALSE(consoleSettings().enabled);
  EXPECT_EQ(80, consoleSettings().screenLogLinesLimit);
}

TEST_F(ConsoleSettingsTest, TheHelperOverlayReadsSectionTools) {
  config.loadDefaults();
  readSfHelperSettings();
  const SfHelperSettings& s = sfHelperSettings();
  EXPECT_EQ("FF8080FF", s.bgColor2);
  EXPECT_EQ("FFFFFF80", s.textColor2);
  EXPECT_EQ("808080A0", s.bgColor);
  EXPECT_EQ("FFFFFFFF", s.textColor);
  EXPECT_EQ(0, s.bgOffset);
  EXPECT_FLOAT_EQ(1.0f, s.textSize);
  EXPECT_FLOAT_EQ(4.0f, s.borders);
  EXPECT_EQ(15, s.defCount);

  ConfigStore own;
  // Replaces the loaded store with one holding just the three keys below; s is a reference, so the
  // second read shows through it.
  g_config = &own;
  own.category("tools").variable("sf_helper_bg_color", 0).setText("10203040");
  own.category("tools").variable("sf_helper_def_count", 0).setText("3");
  own.category("tools").variable("sf_helper_borders", 0).setText("2.5");
  readSfHelperSettings();
  EXPECT_EQ("10203040", s.bgColor);
  EXPECT_EQ(3, s.defCount);
  EXPECT_FLOAT_EQ(2.5f, s.borders);
}

}  // namespace
