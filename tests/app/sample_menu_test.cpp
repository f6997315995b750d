// The sample's interface module "menu" in a whole run on the fake clock: the
// start script opens and pushes it once the scene is loaded, makes items
// from its layers, runs its function "opened", plays the start button's
// glow to its end call and sets the module manager's scene, so that the
// menu's rain loop plays on the ambient channel; the saved game brings the
// menu back, pushed, with its items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "modules/sf_module.h"
#include "modules/sf_module_ambient.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_manager.h"
#include "sound/sound.h"
#include "sound/sound_system.h"
#include "script/script_variables.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The index of the first text holding `part` at or after `from`, or -1.
int smtFind(const std::vector<std::string>& texts, const std::string& part, size_t from = 0) {
  for (size_t i = from; i < texts.size(); ++i) {
    if (texts[i].find(part) != std::string::npos) return int(i);
  }
  return -1;
}

// The number after `prefix` in the first text that holds it, or -1.
int smtNumberAfter(const std::vector<std::string>& texts, const std::string& prefix) {
  const int at = smtFind(texts, prefix);
  if (at < 0) return -1;
  const std::string& text = texts[size_t(at)];
  return std::atoi(text.c_str() + text.find(prefix) + prefix.size());
}

TEST(SampleMenu, TheMenuOpensPlaysAndComesBackWithTheSavedGame) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  bool rainWhileOpen = false;
  const SampleRun run = runSampleOnFakeClock(app, nullptr, [&] {
    if (!g_sfModules || !g_sfModules->find("menu") || !g_sound) return;
    const std::string name = std::string(kModuleAmbientPrefix) + "rain_loop";
    const Sound* rain =
        dynamic_cast<const Sound*>(g_sound->findGlobalSound(SOUND_CHANNEL_Ambient, name.c_str()));
    if (rain && (rain->flags & SceneSound::kPlaying)) rainWhileOpen = true;
  });
  EXPECT_EQ(0, run.result);
  const std::vector<std::string> texts = log.texts();
  const std::string all = ::testing::PrintToString(texts);
  const int load = smtFind(texts, "LOAD GAME [slot1]");
  ASSERT_GE(load, 0) << "the sample never restored its save\n" << all;

  int before = 0, after = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == "PUSH sfmodule [menu]") ++(int(i) < load ? before : after);
    EXPECT_EQ(std::string::npos, texts[i].find("Can't create sfmodule [menu]")) << texts[i];
  }
  EXPECT_GE(before, 1) << all;
  EXPECT_GE(after, 1) << all;

  const int opened = smtFind(texts, "Call function [menu]--> menu__opened()");
  EXPECT_GE(opened, 0) << all;
  EXPECT_LT(opened, load);
  EXPECT_GE(smtFind(texts, "log():menu buttons made: 3"), 0) << all;
  EXPECT_GE(smtFind(texts, "log():menu glow plays: true"), 0) << all;
  EXPECT_GE(smtFind(texts, "log():menu glow done: start.glow (glow)"), 0) << all;
  EXPECT_TRUE(rainWhileOpen);

  const int saved = smtNumberAfter(texts, "log():menu before the save: items ");
  const int restored = smtNumberAfter(texts, "log():menu after the restore: items ");
  EXPECT_GT(saved, 0) << all;
  EXPECT_EQ(saved, restored) << all;
  EXPECT_LT(smtFind(texts, "log():menu before the save: items "), load);
}


// Each button layer of the menu names a locale text by its text key; the
// item made from the layer shows that text, one glyph per character.
TEST(SampleMenu, TheButtonsShowTheLocaleTextsTheirLayersName) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  struct Button {
    const char* item;
    const char* key;
    std::u16string locale;
    std::u16string shown;
    size_t glyphs = 0;
  };
  std::vector<Button> buttons = {
      {"btn_start", "menu.start", {}, {}}, {"btn_options", "menu.options", {}, {}},
      {"btn_quit", "menu.quit", {}, {}}};
  const SampleRun run = runSampleOnFakeClock(app, nullptr, [&] {
    SFModule* menu = g_sfModules ? g_sfModules->find("menu") : nullptr;
    if (!menu || !g_scriptVariables) return;
    for (Button& b : buttons) {
      if (!b.shown.empty()) continue;
      const StillFrameScriptDataItem* item = menu->script().findItem(b.item);
      if (!item || item->text.wideText.empty()) continue;
      b.shown = item->text.wideText;
      b.glyphs = item->text.symbols.size();
      g_scriptVariables->getWString(VAR_LOCALES, b.key, b.locale);
    }
  });
  EXPECT_EQ(0, run.result);
  const std::string all = ::testing::PrintToString(log.texts());
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.item);
    EXPECT_FALSE(b.locale.empty()) << "no locale text " << b.key << "\n" << all;
    EXPECT_EQ(b.locale, b.shown) << all;
    EXPECT_EQ(b.locale.size(), b.glyphs);
  }
  EXPECT_EQ(std::u16string(u"Start"), buttons[0].shown);
}

// The story's words follow the option "subtitles" of section [game] that
// the options screen writes: on (the default) each voice shows its words
// and hides them at its end; off, none shows. Headless, the menu's Start
// presses itself, after the intro movie, and the run ends on the closing
// card.
TEST(SampleScreens, TheSubtitlesOptionShowsOrHidesTheVoicesWords) {
  struct Case {
    const char* settings;
    bool shown;
  };
  for (const Case& c : {Case{"", true}, Case{"[game]\r\nsubtitles = no\r\n", false}}) {
    SCOPED_TRACE(c.settings);
    RunSurroundings surroundings;
    ASSERT_TRUE(copySampleRuntime(surroundings.program))
        << "the sample run-time root is made by the target sample_runtime";
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", c.settings);
    LogCapture log;
    Application app;
    const SampleRun run = runSampleOnFakeClock(app, nullptr);
    EXPECT_EQ(0, run.result);
    EXPECT_LT(run.frames, kSampleFrameCap);
    const std::vector<std::string> texts = log.texts();
    const std::string all = ::testing::PrintToString(texts);
    EXPECT_LT(smtFind(texts, "log():intro onStop"), smtFind(texts, "log():menu: Start presses itself"))
        << all;
    const int hello = smtFind(texts, "log():subtitle shown: Hello there! Is anyone at home?");
    const int bye = smtFind(texts, "log():subtitle shown: Goodbye, then. See you at the harbour.");
    if (c.shown) {
      EXPECT_GE(hello, 0) << all;
      EXPECT_GT(smtFind(texts, "log():subtitle hidden: npc2_hello"), hello) << all;
      EXPECT_GT(smtFind(texts, "log():subtitle hidden: npc2_bye"), bye) << all;
      EXPECT_GE(bye, 0) << all;
    } else {
      EXPECT_LT(hello, 0) << all;
      EXPECT_LT(bye, 0) << all;
      EXPECT_GE(smtFind(texts, "log():subtitle npc2_hello not shown: subtitles are off"), 0) << all;
    }
    EXPECT_LT(smtFind(texts, "log():closing card: The End"),
              smtFind(texts, "Called exit from script"))
        << all;
    EXPECT_GE(smtFind(texts, "log():closing card: The End"), 0) << all;
  }
}

}  // namespace
