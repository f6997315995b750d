// Styles applied to an item of the registry: tables written as variable
// sources (columns the substyles, rows the keys) and placed among the
// globals, tweens stepped by the registry on an injected clock.
#include "ui/still_frame_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/debug_switches.h"
#include "core/game_time.h"
#include "render/video_system.h"
#include "script/script_variables.h"
#include "script/variable_source.h"
#include "tests/support/test_support.h"
#include "tests/ui/text_font_fixture.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_style_table.h"

namespace {

// Each test gets its own clock, variable set and registry. The initialiser list copies the global
// pointers and settings before the constructor body redirects them, so the destructor can put back
// exactly what was there. A new global that a test changes needs the same pair of steps.
class StillFrameStyleTest : public ::testing::Test {
 protected:
  StillFrameStyleTest()
      : savedTime(g_gameTime),
        savedVariables(g_scriptVariables),
        savedVideo(g_video),
        savedSwitches(debugSwitches()),
        savedMaxSquare(stillFrameSettings().maxTesselateSquare) {
    g_gameTime = &clock;
    g_video = nullptr;
    setDebugSwitches(0);
    // The tesselation tests count on this limit: 10*20 = 200 just fits, 10*30 = 300 does not.
    stillFrameSettings().maxTesselateSquare = 200;
    // A fatal ASSERT returns from the function it stands in, which a constructor does not allow,
    // so a failed load is only recorded here.
    EXPECT_TRUE(variables.loadDefaults());
    g_scriptVariables = &variables;
    item = data.create("item");
    // All tests on this fixture start at second 10, so step(11.0) means one second after a style
    // applied at the start.
    at(10.0);
  }
  ~StillFrameStyleTest() override {
    // The items go first, while the clock, the variables and the settings they were made under are
    // still installed. The restoring lines below must stay after this one.
    data.clear();
    stillFrameSettings().maxTesselateSquare = savedMaxSquare;
    setDebugSwitches(savedSwitches);
    g_video = savedVideo;
    g_scriptVariables = savedVariables;
    g_gameTime = savedTime;
  }

  // Reads the tables of `source` and puts each "style.text.<name>" among the
  // globals, replacing one of the same name.
  void tables(const std::string& source) {
    // The source is parsed into a tree of its own, so a text that fails to parse leaves the
    // globals as they were. The tables are then moved out of that tree, which dies at the end of
    // the call.
    ScriptVariable parsed;
    std::string error;
    ASSERT_TRUE(readVariableSource(source, "test", parsed, error)) << error;
    ScriptVariable* from = ScriptVariable::findByPath(&parsed, "style.text");
    ASSERT_NE(nullptr, from);
    ScriptVariable* root = variables.root(VAR_GLOBALS);
    ASSERT_TRUE(ScriptVariable::createPath(root, "style.text"));
    ScriptVariable* to = ScriptVariable::findByPath(root, "style.text");
    for (ScriptVariable& table : from->children()) {
      std::vector<ScriptVariable>& kept = to->children();
      // The old table is erased before the new one is adopted. Tests call column() many times with
      // the same name "t", and each call must replace all rows, so that none of an earlier case
      // leak into the next.
      for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].name() == table.name()) kept.erase(kept.begin() + long(i));
      }
      to->adoptChild(std::move(table));
    }
  }
  // One column "s" of table "t" with the given rows ("key value" lines).
  void column(const std::string& rows) { tables("table style.text.t  s\n" + rows + "end\n"); }

  // The world clock at game speed stands at `seconds`.
  void at(double seconds) { clock.real1.total = seconds; }
  // Moves the clock and all three times of the frame to the same second, then lets the registry
  // update its items once. The tweens advance here, not in at(). The ASSERT leaves only this
  // helper, so a failed update marks the test as failed but the test goes on.
  void step(double seconds) {
    at(seconds);
    TimeFrame frame;
    frame.game().total = seconds;
    frame.real().total = seconds;
    frame.system().total = seconds;
    ASSERT_TRUE(data.update(frame, false));
  }
  // Applies a whole style: no text, no single field and no start or end value, with messages
  // wanted. The default time scale of -1 leaves the delays of the style as written.
  bool apply(const char* name, float timeScale = -1.0f) {
    return item->setStyle(timeScale, name, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  }

  // Members are destroyed in reverse order, so the registry goes before the variables and the
  // clock that the globals pointed to. Keep the clock and the variables declared ahead of the
  // registry.
  GameTime clock;
  GameTime* savedTime;
  ScriptVariables* savedVariables;
  VideoSystem* savedVideo;
  uint32_t savedSwitches;
  int savedMaxSquare;
  ScriptVariables variables;
  StillFrameData data;
  // Owned by the registry: after data.clear() this pointer is stale and must be taken again from
  // data.create().
  StillFrameScriptDataItem* item = nullptr;
  LogCapture log;
};

TEST(StillFrameStyleMarks, MarksAreTakenFromBothEndsAndPutBackInOrder) {
  // Each mark stands for one bit: & is 1, @ is 2, ~ is 4, ? is 8 and # is 16. In "~?Sine.EaseIn#"
  // two marks lead and one trails, which gives 4 + 8 + 16 = 28. A mark inside the text, as in
  // "a&b", stays there, and a repeated one sets its bit once.
  struct Case {
    const char* text;
    const char* rest;
    uint32_t flags;
  } cases[] = {
      {"x", "x", 0},     {"&x", "x", 1},
      {"x@@", "x", 2},   {"~?Sine.EaseIn#", "Sine.EaseIn", 4 | 8 | 16},
      {"a&b", "a&b", 0}, {"&&", "", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.flags, takeStyleMarks(text)) << c.text;
    EXPECT_EQ(c.rest, text) << c.text;
  }
  // The prefix has a fixed order, whatever order the marks were read in: 2 | 16 gives "@#", and no
  // bits give an empty text.
  EXPECT_EQ("&@~?#", styleMarkPrefix(31));
  EXPECT_EQ("@#", styleMarkPrefix(2 | 16));
  EXPECT_EQ("", styleMarkPrefix(0));
}

TEST(StillFrameStyleColumns, ColumnsAreFoundByNameInTablesOnly) {
  ScriptVariable root;
  std::string error;
  ASSERT_TRUE(
      readVariableSource("table style.text.t  normal  over\n"
                         "  r                 1       0.5\n"
                         "end\n"
                         "style.text.plain = 1\n",
                         "t", root, error))
      << error;
  // Column numbers count the substyles from 0 and leave out the key column. "r" is a row key, so
  // it is not found; the match is case-sensitive, and a null name, a null table or a plain
  // variable gives -1 as well.
  const ScriptVariable* table = ScriptVariable::findByPath(&root, "style.text.t");
  EXPECT_EQ(0, ScriptVariables::findColumn(table, "normal"));
  EXPECT_EQ(1, ScriptVariables::findColumn(table, "over"));
  EXPECT_EQ(-1, ScriptVariables::findColumn(table, "r"));
  EXPECT_EQ(-1, ScriptVariables::findColumn(table, "Over"));
  EXPECT_EQ(-1, ScriptVariables::findColumn(table, nullptr));
  EXPECT_EQ(-1, ScriptVariables::findColumn(nullptr, "over"));
  EXPECT_EQ(-1, ScriptVariables::findColumn(ScriptVariable::findByPath(&root, "style.text.plain"),
                                            "over"));
}

TEST_F(StillFrameStyleTest, EachKeySetsItsField) {
  using Item = StillFrameScriptDataItem;
  // Most rows follow from the start values. The colours r, g and b are halved, so "g 0.4" gives
  // 0.2, while alpha is taken as it is. An eight-digit hex begins with alpha: 40 is 64/255. "dw
  // 10" widens 100 to 110 and moves x from 10 to 5, which keeps the centre at 60. "add_order 2.7"
  // is cut to 2 and added to 3. "angular 0.5" is half a turn, pi in radians. "0.5;0.5" is a range
  // with equal ends, so its draw is certain.
  struct Case {
    const char* row;
    std::function<float(const Item&)> field;
    float expected;
  } cases[] = {
      {"r 1", [](const Item& i) { return i.colour[0]; }, 0.5f},
      {"g 0.4", [](const Item& i) { return i.colour[1]; }, 0.2f},
      {"b 2", [](const Item& i) { return i.colour[2]; }, 1.0f},
      {"a 0.3", [](const Item& i) { return i.colour[3]; }, 0.3f},
      {"hex \"FF0080\"", [](const Item& i) { return i.colour[0]; }, 0.5f},
      {"hex \"FF0080\"", [](const Item& i) { return i.colour[2]; }, 128.0f / 255.0f * 0.5f},
      {"hex \"40FF0080\"", [](const Item& i) { return i.colour[3]; }, 64.0f / 255.0f},
      {"max_alpha 0.7", [](const Item& i) { return i.maxAlpha; }, 0.7f},
      {"render_alpha_mult 3", [](const Item& i) { return i.renderAlphaMult; }, 3.0f},
      {"shadow 0.6", [](const Item& i) { return i.shadowColour[3]; }, 0.6f},
      {"shex \"00FF00\"", [](const Item& i) { return i.shadowColour[1]; }, 0.5f},
      {"sx 2", [](const Item& i) { return i.shadowDx; }, 2.0f},
      {"sy 3", [](const Item& i) { return i.shadowDy; }, 3.0f},
      {"sw 4", [](const Item& i) { return i.shadowDw; }, 4.0f},
      {"sh 5", [](const Item& i) { return i.shadowDh; }, 5.0f},
      // The item starts at 10, 20, 100 x 50.
      {"dx 5", [](const Item& i) { return i.transform.x; }, 15.0f},
      {"dy -5", [](const Item& i) { return i.transform.y; }, 15.0f},
      {"dw 10", [](const Item& i) { return i.transform.width; }, 110.0f},
      {"dw 10", [](const Item& i) { return i.transform.x; }, 5.0f},
      {"dh 4", [](const Item& i) { return i.transform.y; }, 18.0f},
      {"add_order 2.7", [](const Item& i) { return float(i.link.effectiveOrder(false)); }, 5.0f},
      // A huge value is held at the int range instead of wrapping round.
      {"add_order -1e30", [](const Item& i) { return float(i.link.effectiveOrder(false)); },
       -2147483648.0f},
      {"angle 30", [](const Item& i) { return i.transform.angle; }, 30.0f},
      {"angular 0.5", [](const Item& i) { return i.transform.angular; }, 3.14159275f},
      {"root \"lt\"", [](const Item& i) { return i.transform.rx; }, -50.0f},
      {"root \"lt\"", [](const Item& i) { return i.transform.ry; }, -25.0f},
      {"scroll_u 0.25", [](const Item& i) { return i.image().sx; }, 0.25f},
      {"scroll_v 0.5", [](const Item& i) { return i.image().sy; }, 0.5f},
      {"scale_du 2", [](const Item& i) { return i.image().dx; }, 2.0f},
      {"scale_dv 3", [](const Item& i) { return i.image().dy; }, 3.0f},
      {"u 0.1", [](const Item& i) { return i.image().x; }, 0.1f},
      {"v 0.2", [](const Item& i) { return i.image().y; }, 0.2f},
      {"powerpp 0.8", [](const Item& i) { return i.effect.power; }, 0.8f},
      {"pp \"SEPIA\"", [](const Item& i) { return float(i.effect.postEffect); }, 2.0f},
      {"r \"0.5;0.5\"", [](const Item& i) { return i.colour[0]; }, 0.25f},
  };
  for (const Case& c : cases) {
    column(std::string("  ") + c.row + "\n");
    // The position, size and order are set anew for each row because dx, dw, root and add_order
    // work relative to them.
    item->transform.x = 10.0f;
    item->transform.y = 20.0f;
    item->transform.width = 100.0f;
    item->transform.height = 50.0f;
    item->link.setOrder(3);
    EXPECT_TRUE(apply("t.s")) << c.row;
    EXPECT_NEAR(c.expected, c.field(*item), 1e-5f) << c.row;
    EXPECT_EQ("t.s", item->style);
    // A fresh item for each row keeps one key's effect, such as a changed colour or flag, out of
    // the next row's result.
    data.clear();
    item = data.create("item");
  }
  // The streamed part is evaluated only when the check fails, so front() is reached only when
  // there is at least one message.
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();
}

TEST_F(StillFrameStyleTest, FlagKeysSetAndClearTheirBits) {
  column("  disable_shadow true\n  cast2mask false\n");
  ASSERT_TRUE(apply("t.s"));
  EXPECT_NE(0u, item->flags & StillFrameScriptDataItem::kDisableShadow);
  // The new table holds this row alone, so the bit is cleared by the explicit "false" and not by
  // the key being absent.
  column("  disable_shadow false\n");
  ASSERT_TRUE(apply("t.s"));
  EXPECT_EQ(0u, item->flags & StillFrameScriptDataItem::kDisableShadow);
  // Scrolling needs a texture that repeats, so each scroll key also sets the wrap bit of its axis
  // on the image source.
  column("  scroll_u 1\n  scroll_v 1\n");
  ASSERT_TRUE(apply("t.s"));
  EXPECT_EQ(
      StillFrameImageSource::kWrapU | StillFrameImageSource::kWrapV,
      item->image().source.flags & (StillFrameImageSource::kWrapU | StillFrameImageSource::kWrapV));
}

TEST_F(StillFrameStyleTest, TextureKeysWorkOnTheImageSlot) {
  // "texture" puts its value in front of the name the image already has: "clamp" on "ring" gives
  // ">clamp>ring", and an empty value leaves "ring". "cast2mask true" leaves the image alone and
  // gives the mask the image's name with the clamp prefix.
  struct Case {
    const char* rows;
    const char* image;
    const char* mask;
  } cases[] = {
      {"  texture \"clamp\"\n", ">clamp>ring", ""},
      {"  texture \"\"\n", "ring", ""},
      {"  cast2mask true\n", "ring", ">clamp>ring"},
      {"  cast2mask false\n", "ring", ""},
  };
  for (const Case& c : cases) {
    // The keys build on the existing name, so the slot needs one before the style is applied.
    item->image().source.texture.set(0, "ring", 0, 0, 0);
    column(c.rows);
    EXPECT_TRUE(apply("t.s")) << c.rows;
    EXPECT_STREQ(c.image, item->image().source.texture.name) << c.rows;
    EXPECT_STREQ(c.mask, item->mask().source.texture.name) << c.rows;
    data.clear();
    item = data.create("item");
  }
}

TEST_F(StillFrameStyleTest, HighQualityHidesTheItemOnlyOnAFixedFunctionDevice) {
  VideoSystem video;
  g_video = &video;
  // Only the pair of a fixed-function device and a true value hides the item. Either one alone
  // takes the restoring path, with its own log line.
  struct Case {
    bool fixed;
    const char* value;
    bool hidden;
    const char* line;
  } cases[] = {
      {true, "true", true, "Hide SF item as highquality for fixedpipeline mode"},
      {true, "false", false, "Restore SF item as NOT highquality"},
      {false, "true", false, "Restore SF item as NOT highquality"},
  };
  for (const Case& c : cases) {
    video.device.fixedFunction = c.fixed;
    item->flags |= StillFrameScriptDataItem::kHiddenHighQuality;
    // The two lines start the bit at the opposite of the expected result: set and then toggled off
    // when the item should become hidden, left set when it should be restored. The check after
    // apply() therefore proves a change.
    item->flags ^= c.hidden ? StillFrameScriptDataItem::kHiddenHighQuality : 0u;
    column(std::string("  high_quality ") + c.value + "\n");
    log.clear();
    ASSERT_TRUE(apply("t.s"));
    EXPECT_EQ(c.hidden, (item->flags & StillFrameScriptDataItem::kHiddenHighQuality) != 0);
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ((std::vector<std::string>{c.line}), log.texts());
  }
}

TEST_F(StillFrameStyleTest, BadNamesAndMissingTablesAreReported) {
  column("  r 1\n");
  // The cases fail at successive stages: splitting the name at the dot, finding the table, then
  // finding the column. "t.r" fails at the last one because "r" is a row of the table, not a
  // substyle.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"nodot", "Stillframe: invalid style name [nodot] for stillframe [item]"},
      {".s", "Stillframe: invalid style name [.s] for stillframe [item]"},
      {"missing.s", "Style [missing] NOT FOUND  for stillframe [item]"},
      {"t.over", "Substyle [over] NOT FOUND in style [t] for stillframe [item]"},
      {"t.r", "Substyle [r] NOT FOUND in style [t] for stillframe [item]"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_FALSE(apply(c.name));
    EXPECT_TRUE(log.has(c.message)) << c.name << ": " << testing::PrintToString(log.texts());
    // The name is kept even though nothing was applied.
    EXPECT_EQ(c.name, item->style);
    EXPECT_FLOAT_EQ(0.5f, item->colour[0]);
  }
  log.clear();
  // An empty name and a null one take the same path and log the same line, hence the count of 2.
  EXPECT_FALSE(apply(""));
  EXPECT_FALSE(apply(nullptr));
  EXPECT_EQ(2, log.count("(item) setStyle(NULL): Expected not-empty style name"));
}

TEST_F(StillFrameStyleTest, AForgottenItemIsLeftAlone) {
  column("  r 2\n");
  item->flags |= StillFrameScriptDataItem::kForgotten;
  EXPECT_FALSE(apply("t.s"));
  // Unlike a bad name, which is still stored, a forgotten item is refused before its style name is
  // touched.
  EXPECT_EQ("", item->style);
  EXPECT_FLOAT_EQ(0.5f, item->colour[0]);
}

TEST_F(StillFrameStyleTest, AStoppingKeyFailureKeepsWhatWasApplied) {
  // "r" comes after "hex" and before the others; "powerpp" after them all.
  struct Case {
    // The keys run in a fixed order, not in the order of the rows. With "hex" failing, "r 2" is
    // never reached although it is written first, and red stays 0.5. The other failures come after
    // "r", so red is already 0.5 * 2 = 1.
    const char* rows;
    const char* operation;
    float red;
  } cases[] = {
      {"  r 2\n  hex \"zz\"\n  powerpp 1\n", "color.setRGBText", 0.5f},
      {"  r 2\n  shex \"zz\"\n  powerpp 1\n", "this->shadow.color.setRGBText", 1.0f},
      {"  r 2\n  pp \"blur\"\n  powerpp 1\n", "effect.setPostProces", 1.0f},
      {"  r 2\n  tesselation \"3\"\n  powerpp 1\n", "this->effect.tesselate.setup", 1.0f},
  };
  for (const Case& c : cases) {
    item->colour[0] = 0.5f;
    item->shadowColour[1] = 0.25f;
    // A power still at 0 after the call shows that "powerpp 1" was not reached, so the failing key
    // ended the run.
    item->effect.power = 0.0f;
    column(c.rows);
    log.clear();
    EXPECT_FALSE(apply("t.s")) << c.operation;
    EXPECT_TRUE(log.has(std::string("Fail execute string func [") + c.operation +
                        "] for stillframe [item]"))
        << testing::PrintToString(log.texts());
    EXPECT_FLOAT_EQ(c.red, item->colour[0]) << c.operation;
    EXPECT_FLOAT_EQ(0.25f, item->shadowColour[1]) << c.operation;
    EXPECT_FLOAT_EQ(0.0f, item->effect.power) << c.operation;
  }
}

TEST_F(StillFrameStyleTest, TesselationTexts) {
  // "Превышена допустимая площадь тесселяции спрайта " in Windows-1251.
  const std::string area =
      "\xCF\xF0\xE5\xE2\xFB\xF8\xE5\xED\xE0 \xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xE0\xFF "
      "\xEF\xEB\xEE\xF9\xE0\xE4\xFC \xF2\xE5\xF1\xF1\xE5\xEB\xFF\xF6\xE8\xE8 "
      "\xF1\xEF\xF0\xE0\xE9\xF2\xE0 ";
  // ", максимум=".
  const std::string most = ", \xEC\xE0\xEA\xF1\xE8\xEC\xF3\xEC=";
  // Sides are cut to whole numbers, so "4.9*5" is 4 by 5, and unknown edge letters such as x are
  // passed over. A negative side is refused even when the area looks small, as in -5*-5 = 25. The
  // area in the message is held at 2147483647, the largest 32-bit value.
  struct Case {
    const char* text;
    bool ok;
    int32_t width, height;
    uint32_t edges;
    std::string message;
  } cases[] = {
      {"10*20", true, 10, 20, 0, ""},
      {"10*20*lt", true, 10, 20, 1 | 4, ""},
      {"4.9*5*rbx", true, 4, 5, 2 | 8, ""},
      {"", true, 0, 0, 0, ""},
      {"10*30*lt", false, 0, 0, 0, area + "10*30=300" + most + "200"},
      {"-5*-5", false, 0, 0, 0, area + "-5*-5=25" + most + "200"},
      {"-5*5", false, 0, 0, 0, area + "-5*5=-25" + most + "200"},
      // 2^16 squared wraps to 0 in 32 bits.
      {"65536*65536", false, 0, 0, 0, area + "65536*65536=2147483647" + most + "200"},
      // Not a tesselation text at all: the old one stays.
      {"abc", false, 3, 3, 8, "Invalid Tesselation setup: [abc]. Expected format W*H*Flags"},
  };
  for (const Case& c : cases) {
    // These odd start values tell two failures apart: a refused size resets everything to 0, while
    // a text that cannot be read leaves 3, 3 and 8 in place.
    item->effect.tesselationWidth = 3;
    item->effect.tesselationHeight = 3;
    item->effect.tesselationFlags = 8;
    column(std::string("  tesselation \"") + c.text + "\"\n");
    log.clear();
    EXPECT_EQ(c.ok, apply("t.s")) << c.text;
    EXPECT_EQ(c.width, item->effect.tesselationWidth) << c.text;
    EXPECT_EQ(c.height, item->effect.tesselationHeight) << c.text;
    EXPECT_EQ(c.edges, item->effect.tesselationFlags) << c.text;
    if (c.ok) {
      EXPECT_TRUE(log.messages().empty()) << c.text;
    } else {
      // The count must be checked fatally, since the next line reads the first entry. The detailed
      // message comes first of the two.
      ASSERT_EQ(2u, log.messages().size()) << c.text;
      EXPECT_EQ(c.message, log.texts()[0]);
    }
  }
}

// Style tables come from content: odd texts in any key end in a plain
// result, never outside the tesselation limit.
TEST_F(StillFrameStyleTest, OddCellTextsAreHandled) {
  const char* const keys[] = {"size",          "font",     "text_start",
                              "hex",           "r",        "a",
                              "high_quality",  "shex",     "dw",
                              "add_order",     "angular",  "root",
                              "particle_root", "scroll_u", "tesselation",
                              "waveX_length",  "show",     "pp",
                              "texture",       "particle", "particle_mask",
                              "cast2mask",     "tv_x",     "tn_x",
                              "tw_x",          "tw_time",  "tw_delay"};
  const char* const values[] = {"\"\"",          "\"*\"",           "\"**\"",    "\"1*\"",
                                "\"*1*lrtb\"",   "\"#;\"",          "\";\"",     "\"nan*nan\"",
                                "\"1e40*1e40\"", "\"-1e40*-1e40\"", "\"#&@~?\"", "\"zz\"",
                                "true",          "-1e30",           "\"&&&&\""};
  // 27 keys with 15 values make 405 combinations on one item that is never reset, so leftovers of
  // earlier cells are part of the test.
  for (const char* key : keys) {
    for (const char* value : values) {
      // The easing row lets the tween keys get past the check for a missing easing. It is left out
      // when the key under test is "tw_x" itself, which would otherwise appear twice.
      const std::string easing = std::string(key) == "tw_x" ? "" : "  tw_x \"Linear.EaseNone\"\n";
      column(std::string("  ") + key + " " + value + "\n" + easing);
      // The result is ignored on purpose: some of these texts are valid for some keys, and only
      // the limit below must hold for all.
      apply("t.s");
      // Widened to 64 bits so that the product cannot overflow and slip under the limit.
      const int64_t w = item->effect.tesselationWidth;
      const int64_t h = item->effect.tesselationHeight;
      EXPECT_TRUE(w >= 0 && h >= 0 && w * h <= 200) << key << " " << value;
      // The update runs whatever tween or wave the odd cell has set up; the clock then returns to
      // 10 for the next cell.
      step(11.0);
      at(10.0);
    }
  }
}

TEST_F(StillFrameStyleTest, WaveRowsGiveOneTermPerCompleteTriple) {
  // This older term must vanish: a style with complete triples replaces the list instead of adding
  // to it.
  item->transform.waves.push_back(StillFrameWaveTerm{9.0f, 2, 9.0f, 9.0f});
  column(
      "  waveX_length      2\n  waveX_speed       3\n  waveX_amplitude   4\n"
      "  wave2Y_length     0\n  wave2Y_speed      5\n  wave2Y_amplitude  6\n"
      "  wave2CA_length    4\n  wave2CA_amplitude 1\n"
      "  wave3X_length     7\n");
  ASSERT_TRUE(apply("t.s"));
  const std::vector<StillFrameWaveTerm>& w = item->transform.waves;
  // Only waveX and wave2Y have length, speed and amplitude; wave2CA lacks a speed and wave3X has
  // just a length. The length is stored as its inverse, 1 / 2 = 0.5, and a length of 0 is stored
  // as 0 instead of being divided by.
  ASSERT_EQ(2u, w.size());
  EXPECT_FLOAT_EQ(0.5f, w[0].a);
  EXPECT_EQ(0, w[0].kind);
  EXPECT_FLOAT_EQ(3.0f, w[0].b);
  EXPECT_FLOAT_EQ(4.0f, w[0].amplitude);
  EXPECT_FLOAT_EQ(0.0f, w[1].a);
  EXPECT_EQ(1, w[1].kind);
  EXPECT_FLOAT_EQ(5.0f, w[1].b);
  EXPECT_FLOAT_EQ(6.0f, w[1].amplitude);

  // No complete triple at n = 1: the list stays, and n = 2 is never tried.
  column("  wave3X_length 7\n  wave2SA_length 1\n  wave2SA_speed 1\n  wave2SA_amplitude 1\n");
  ASSERT_TRUE(apply("t.s"));
  EXPECT_EQ(2u, item->transform.waves.size());
}

TEST_F(StillFrameStyleTest, TweenRowsEaseFromTheCurrentValue) {
  // "tdn" adds to the value at the time of applying: 1 - 0.5 = 0.5 is the end. After one of two
  // seconds the alpha is halfway, at 0.75, and a finished tween is removed.
  item->colour[3] = 1.0f;
  column("  tdn_alpha -0.5\n  tw_alpha \"Linear.EaseNone\"\n  tw_time 2\n");
  ASSERT_TRUE(apply("t.s"));
  step(11.0);
  EXPECT_FLOAT_EQ(0.75f, item->colour[3]);
  step(12.0);
  EXPECT_FLOAT_EQ(0.5f, item->colour[3]);
  EXPECT_FALSE(item->effect.hasTweens());
}

TEST_F(StillFrameStyleTest, TweenRowsFormStartAndEnd) {
  // In the key names v is the start and n the end; "tm" multiplies the current value and "td" adds
  // to it. With x at 10, "tmn 3" and "tdn 1" end at 10 * 3 + 1 = 31, and "tmv 2" with "tdv 1"
  // starts at 21. A missing start means the current value.
  struct Case {
    const char* rows;
    float at0, at1;  // x at the start and after the whole duration; x is 10
  } cases[] = {
      {"  tv_x 40\n  tn_x 20\n", 40.0f, 20.0f},
      {"  tmn_x 3\n  tdn_x 1\n", 10.0f, 31.0f},
      {"  tmv_x 2\n  tdv_x 1\n  tn_x 0\n", 21.0f, 0.0f},
      {"  time_x 4\n  tn_x 30\n", 10.0f, 30.0f},
  };
  for (const Case& c : cases) {
    item->effect.tweens.clear();
    item->transform.x = 10.0f;
    column(std::string(c.rows) + "  tw_x \"Linear.EaseNone\"\n  tw_time 1\n");
    at(10.0);
    ASSERT_TRUE(apply("t.s")) << c.rows;
    // A step with no time passed puts the tween's start value into the field.
    step(10.0);
    EXPECT_FLOAT_EQ(c.at0, item->transform.x) << c.rows;
    const StillFrameTween* t = item->effect.findTween("x");
    ASSERT_NE(nullptr, t) << c.rows;
    // The duration is read from the tween because "time_x 4" overrides the common "tw_time 1". It
    // is read before the update runs, which may remove the finished tween that t points to.
    step(10.0 + double(t->duration.value));
    EXPECT_FLOAT_EQ(c.at1, item->transform.x) << c.rows;
  }
}

TEST_F(StillFrameStyleTest, OneDrawPlacesEveryDurationInItsRange) {
  column(
      "  tn_x 1\n  tn_y 1\n  time_y \"2;6\"\n  tw_x \"Linear.EaseNone\"\n"
      "  tw_y \"Linear.EaseNone\"\n  tw_time \"1;3\"\n");
  // The draw is random, so it is repeated. If x gets 2 seconds of its 1 to 3, it is halfway, and y
  // must get 4 of its 2 to 6.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(apply("t.s"));
    const StillFrameTween* x = item->effect.findTween("x");
    const StillFrameTween* y = item->effect.findTween("y");
    ASSERT_TRUE(x && y);
    EXPECT_FLOAT_EQ(1.0f, x->duration.min);
    EXPECT_FLOAT_EQ(3.0f, x->duration.max);
    const float at = (x->duration.value - 1.0f) / 2.0f;
    EXPECT_TRUE(at >= 0.0f && at <= 1.0f) << x->duration.value;
    // The same fraction of the range for both fields.
    EXPECT_NEAR(at, (y->duration.value - 2.0f) / 4.0f, 1e-5f);
  }
}

TEST_F(StillFrameStyleTest, MarksOfTheEasingReachTheTween) {
  column("  tn_x 5\n  tw_x \"&Linear.EaseNone@\"\n  tw_time 1\n");
  ASSERT_TRUE(apply("t.s"));
  const StillFrameTween* t = item->effect.findTween("x");
  ASSERT_NE(nullptr, t);
  // The marks are stripped from both ends of the easing name, and their bits arrive as the tween's
  // flags: & as ping-pong and @ as loop.
  EXPECT_EQ(StillFrameTween::kPingPong | StillFrameTween::kLoop, t->flags);
}

TEST_F(StillFrameStyleTest, ATweenRowWithoutEasingStopsTheRows) {
  // Field x has an end value but no "tw_x", and it is handled before y. The run stops there, so y
  // gets no tween although its own rows are complete.
  column("  tn_x 5\n  tn_y 5\n  tw_y \"Linear.EaseNone\"\n  tw_time 1\n");
  for (bool logging : {false, true}) {
    setDebugSwitches(logging ? DEBUG_SF_STYLE_LOG : 0u);
    log.clear();
    EXPECT_FALSE(apply("t.s"));
    EXPECT_FALSE(item->effect.hasTweens());
    // The failure is returned either way; the debug switch decides only whether it is also logged.
    EXPECT_EQ(logging ? 1 : 0,
              log.count("(item) setStyle(t.s): Expected Absolette Tween mode and time for "
                        "field [x]"));
  }
}

TEST_F(StillFrameStyleTest, ATimeScaleMultipliesTheDelays) {
  column("  tn_x 100\n  tw_x \"Linear.EaseNone\"\n  tw_time 1\n  tw_delay 0.5\n");
  // Only a scale above 1 shows here: the delay of 0.5 becomes 1 with scale 2 and 2 with scale 4,
  // while -1, 0 and 1 all leave it. The duration is not scaled, so x reaches 50 half a second
  // after each start.
  struct Case {
    float timeScale;
    double start;  // when the tween starts moving
  } cases[] = {{-1.0f, 10.5}, {0.0f, 10.5}, {1.0f, 10.5}, {2.0f, 11.0}, {4.0f, 12.0}};
  for (const Case& c : cases) {
    item->effect.tweens.clear();
    item->transform.x = 0.0f;
    at(10.0);
    ASSERT_TRUE(apply("t.s", c.timeScale));
    step(c.start);
    EXPECT_FLOAT_EQ(0.0f, item->transform.x) << c.timeScale;
    step(c.start + 0.5);
    EXPECT_FLOAT_EQ(50.0f, item->transform.x) << c.timeScale;
  }
}

TEST_F(StillFrameStyleTest, ShowAndHideFadeTheAlpha) {
  item->colour[3] = 0.0f;
  column("  show 2\n");
  ASSERT_TRUE(apply("t.s"));
  step(11.0);
  EXPECT_FLOAT_EQ(0.5f, item->colour[3]);
  // The fade out starts from the alpha reached so far, 0.5, and takes over from the unfinished
  // fade in. Halfway through its one second the alpha is 0.25.
  column("  hide 1\n");
  ASSERT_TRUE(apply("t.s"));
  step(11.5);
  EXPECT_FLOAT_EQ(0.25f, item->colour[3]);
}

TEST_F(StillFrameStyleTest, SingleFieldModeTweensOneField) {
  column("  r 2\n  tw_x \"Linear.EaseNone\"\n  tw_time 2\n");
  const float to = 100.0f;
  // With a field name given, the style supplies only the easing and the times, and the end value
  // comes from the caller. Without a start value the tween begins at the current x, which is 0.
  ASSERT_TRUE(item->setStyle(-1.0f, "t.s", nullptr, nullptr, "x", &to, nullptr, true));
  // The keys are not applied in this mode.
  EXPECT_FLOAT_EQ(0.5f, item->colour[0]);
  step(11.0);
  EXPECT_FLOAT_EQ(50.0f, item->transform.x);

  const float from = 10.0f;
  // Marks may also stand on the field name: "~" is stripped, so the tween is found under "x", and
  // it sets the reverse flag.
  ASSERT_TRUE(item->setStyle(-1.0f, "t.s", nullptr, nullptr, "~x", &to, &from, true));
  const StillFrameTween* t = item->effect.findTween("x");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(StillFrameTween::kReverse, t->flags);
  EXPECT_FLOAT_EQ(10.0f, t->from.value);

  for (bool logging : {false, true}) {
    setDebugSwitches(logging ? DEBUG_SF_STYLE_LOG : 0u);
    log.clear();
    EXPECT_FALSE(item->setStyle(-1.0f, "t.s", nullptr, nullptr, "y", &to, nullptr, true));
    EXPECT_EQ(logging ? 1 : 0,
              log.count("(item) setStyle(t.s): Expected Tween mode and time for field [y]"));
    log.clear();
    // With the last argument false the missing easing is not logged even when the debug switch is
    // on.
    EXPECT_FALSE(item->setStyle(-1.0f, "t.s", nullptr, nullptr, "y", &to, nullptr, false));
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST_F(StillFrameStyleTest, ATweenTableGivesTheFieldItsStyleTween) {
  column("  tw_x \"Linear.EaseNone\"\n  tw_time 2\n");
  lua_State* state = luaL_newstate();
  ASSERT_NE(nullptr, state);
  // The table needs a field and a style that has an easing for that field; "from" is optional.
  // From 20 to 40 over two seconds gives 30 after one. The style has no "tw_y", so field y fails.
  const struct {
    const char* table;
    bool result;
    float x;  // after one second
  } cases[] = {
      {"return { field = 'x', style = 't.s', to = 100 }", true, 50.0f},
      {"return { field = 'x', style = 't.s', from = 20, to = 40 }", true, 30.0f},
      {"return { field = 'y', style = 't.s', to = 1 }", false, 0.0f},
      {"return { field = 'x' }", false, 0.0f},
      {"return 7", false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Drops the tween of the previous case, which still has a second to run and would go on moving
    // x.
    item->effect.reset();
    item->transform.x = 0.0f;
    at(10.0);
    // The chunk leaves its returned value on top of the stack, where the reader is told to look
    // with index -1. The stack is emptied after each case.
    ASSERT_EQ(0, luaL_dostring(state, c.table));
    EXPECT_EQ(c.result, readTweenTable(*item, state, -1));
    lua_settop(state, 0);
    if (!c.result) continue;
    step(11.0);
    EXPECT_FLOAT_EQ(c.x, item->transform.x);
  }
  lua_close(state);
}

TEST_F(StillFrameStyleTest, AShadowItemTakesTheShadowStylesAsItsParentShowsAndHides) {
  // The built-in style.text.shadow: "show" gives shadow 0.6 and offsets 2,
  // "hide" shadow 0.
  StillFrameScriptDataItem* shadow = data.create("item_shadow");
  ASSERT_NE(nullptr, shadow);
  // The link to the parent is what matters here: no style is applied by hand, and the registry
  // update picks one for the shadow item.
  ASSERT_TRUE(shadow->link.attachAsChild(item));
  step(11.0);
  EXPECT_EQ("shadow.show", shadow->style);
  EXPECT_FLOAT_EQ(0.6f, shadow->shadowColour[3]);
  EXPECT_FLOAT_EQ(2.0f, shadow->shadowDx);
  // A parent that runs a tween hides its shadows.
  ASSERT_TRUE(item->effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(5.0f),
                                    TweenRange(10.0f), nullptr));
  step(12.0);
  EXPECT_EQ("shadow.hide", shadow->style);
  EXPECT_FLOAT_EQ(0.0f, shadow->shadowColour[3]);
  // Applied once: the current style is not applied again.
  shadow->shadowColour[3] = 0.25f;
  // The 0.25 is a marker: applying "shadow.hide" a second time would set it back to 0.
  step(13.0);
  EXPECT_FLOAT_EQ(0.25f, shadow->shadowColour[3]);
}

TEST_F(StillFrameStyleTest, AnimatedStylesTurnTheAngleOnlyWithItsEasing) {
  // The two substyles differ only in the easing cell. Since column() writes a single substyle, the
  // table is given in full.
  tables(
      "table style.text.t  plain  eased\n"
      "  angle             90     90\n"
      "  tw_angle          empty  \"Linear.EaseNone\"\n"
      "  tw_time           1      1\n"
      "end\n");
  EXPECT_FALSE(item->setStyleAnimated(-1.0f, "t.plain"));
  // With no easing the key still takes effect, at once and without a tween.
  EXPECT_FLOAT_EQ(90.0f, item->transform.angle);
  EXPECT_FALSE(item->effect.hasTween("angle"));

  item->transform.angle = 0.0f;
  // The style is applied in full first, and the tween then runs from the old angle to the new one:
  // 0 to 90 in one second, 45 at the half.
  item->setStyleAnimated(-1.0f, "t.eased");
  // The zero-time step puts the old value back at once.
  EXPECT_FLOAT_EQ(0.0f, item->transform.angle);
  step(10.5);
  EXPECT_FLOAT_EQ(45.0f, item->transform.angle);
  step(11.0);
  EXPECT_FLOAT_EQ(90.0f, item->transform.angle);
}

TEST_F(StillFrameStyleTest, AnimatedStylesEaseAMoveThroughTheCentre) {
  // The easing belongs to "cx", the centre, while the key moves x. The width does not change, so
  // both travel the same 20 and x stands at 10 after one of the two seconds.
  column("  dx 20\n  tw_cx \"Linear.EaseNone\"\n  tw_time 2\n");
  item->transform.x = 0.0f;
  EXPECT_TRUE(item->setStyleAnimated(-1.0f, "t.s"));
  EXPECT_FLOAT_EQ(0.0f, item->transform.x);
  step(11.0);
  EXPECT_FLOAT_EQ(10.0f, item->transform.x);
  step(12.0);
  EXPECT_FLOAT_EQ(20.0f, item->transform.x);
}

TEST_F(StillFrameStyleTest, TextsAreSetBeforeTheKeysAndSizeAndFontLayThemOutAgain) {
  column("  r 2\n  size 2\n  font \"title\"\n");
  // Without the style's font the text cannot be laid out: the style stops
  // before its keys.
  EXPECT_FALSE(item->setStyle(-1.0f, "t.s", nullptr, "hello", nullptr, nullptr, nullptr, true));
  EXPECT_FLOAT_EQ(0.5f, item->colour[0]);
  EXPECT_TRUE(item->text.symbols.empty());
  // Without glyph records "size" and "font" change nothing.
  log.clear();
  EXPECT_TRUE(apply("t.s"));
  EXPECT_FLOAT_EQ(1.0f, item->colour[0]);
  EXPECT_TRUE(log.messages().empty());

  // From here on both fonts can be found. The text starts in "console" at scale 1, so the new font
  // and scale below can only come from the style.
  TextFontManager fonts({"console", "title"});
  ASSERT_TRUE(item->text.setText("hello", 1.0f, "console"));
  EXPECT_EQ(5u, item->text.symbols.size());
  // The item's text is laid out again in the style's font and size.
  EXPECT_TRUE(apply("t.s"));
  EXPECT_EQ(5u, item->text.symbols.size());
  // Only the first five characters are compared, since the stored style text may go on after the
  // font name.
  EXPECT_EQ("title", item->text.style.substr(0, 5));
  EXPECT_FLOAT_EQ(2.0f, item->text.scale);
}

}  // namespace
