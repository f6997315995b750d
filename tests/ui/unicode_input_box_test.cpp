// The text input box: typing and editing keys against the length limit, the
// font and the item's fixed size, the cursor bar in the variable, apply and
// cancel with their script checks, a deleted bound item, the user's name,
// and a random stream of input under the sanitizers.
#include "ui/unicode_input_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "script/script_engine.h"
#include "script/script_variable.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "tests/ui/text_font_fixture.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Key ids as inputKey takes them. kKeyA has no editing action, so the tests use it to see whether
// the box holds the keyboard; typed characters come through inputChar instead.
constexpr uint32_t kEsc = 102, kLeft = 120, kRight = 121, kDelete = 124, kHome = 125, kEnd = 126,
                   kReturn = 133, kBackspace = 134, kKeyA = 57;

// A box over a registry holding one item "field" 300 x 20 at (100, 50),
// shown in the test font (glyphs 10 wide, lines 20 high), and a script
// engine whose functions the box's settings name.
class UnicodeInputBoxTest : public ::testing::Test {
 protected:
  // The initializer saves the global engine before the body replaces it, so the destructor can put
  // it back. The resource reader is in place before open(). A constructor cannot use ASSERT, hence
  // the EXPECT.
  UnicodeInputBoxTest() : m_previousEngine(g_scriptEngine) {
    scripts.add("box",
                "finished = 0\n"
                "function yes() return true end\n"
                "function no() return false end\n"
                "function done() finished = finished + 1 end\n");
    engine.setResourceReader(&scripts);
    EXPECT_TRUE(engine.open());
    g_scriptEngine = &engine;
    item = data.create("field");
    item->setItemRect(100.0f, 50.0f, 300.0f, 20.0f);
    variable.setWString(u"abc");
  }
  ~UnicodeInputBoxTest() override {
    data.clear();
    g_scriptEngine = m_previousEngine;
    engine.close();
    engine.setResourceReader(nullptr);
  }

  // While an edit runs the variable also holds the cursor bar, so this differs from box.text():
  // "abc|" against "abc".
  std::u16string held() const { return variable.toWString(); }
  void type(const std::u16string& text) {
    for (char16_t c : text) box.inputChar(c);
  }
  void press(uint32_t id) {
    box.inputKey(id, true);
    box.inputKey(id, false);
  }

  // The order matters: the box refers to data and is declared after it, and the scripts are
  // declared before the engine that reads them, so each outlives its user.
  TextFontManager fonts{{"console"}};
  MemoryScripts scripts;
  ScriptEngine engine;
  StillFrameData data;
  StillFrameScriptDataItem* item = nullptr;
  ScriptVariable variable{"name"};
  UnicodeInputBox box{data};
  LogCapture log;

 private:
  ScriptEngine* m_previousEngine;
};

TEST_F(UnicodeInputBoxTest, AFreshBoxIsIdleAndTakesNothing) {
  EXPECT_FALSE(box.enabled);
  EXPECT_EQ(-1.0f, box.w);
  EXPECT_EQ(-1.0f, box.cy);
  EXPECT_EQ(-1, box.maxLength);
  EXPECT_FALSE(box.inputChar('a'));
  EXPECT_FALSE(box.inputKey(kKeyA, true));
  EXPECT_FALSE(box.inputKey(kReturn, true));
}

TEST_F(UnicodeInputBoxTest, BindingShowsTheVariablesTextWithTheCursorBar) {
  // The last argument chooses the starting text: false takes the variable's, true starts empty.
  ASSERT_TRUE(box.bind(item, &variable, false));
  EXPECT_TRUE(box.enabled);
  EXPECT_EQ("field", box.boundName);
  EXPECT_EQ(u"abc", box.text());
  EXPECT_EQ(3, box.cursor());
  EXPECT_EQ(u"abc|", held());
  EXPECT_EQ(u"abc|", item->text.wideText);
  // bind replaced the unset -1 with 1023.
  EXPECT_EQ(1023, box.maxLength);
  // A second edit while one runs changes nothing.
  ScriptVariable other("other");
  // True here means only that an edit is running; the new variable and the request for an empty
  // start are both ignored.
  EXPECT_TRUE(box.bind(item, &other, true));
  EXPECT_EQ(u"abc", box.text());
  EXPECT_TRUE(other.isEmpty());
}

TEST_F(UnicodeInputBoxTest, NullArgumentsAreRefused) {
  EXPECT_FALSE(box.bind(item, nullptr, false));
  EXPECT_TRUE(log.has("Unicode Input box receive a NULL ptr to destination variable."));
  EXPECT_FALSE(box.bind(nullptr, &variable, false));
  EXPECT_TRUE(log.has("Unicode Input box receive a NULL ptr to stillframe."));
  EXPECT_FALSE(box.enabled);
}

TEST_F(UnicodeInputBoxTest, TypingAndEditingKeysAgainstTheLimit) {
  struct Case {
    const char* what;
    int32_t maxLength;
    std::vector<uint32_t> keys;  // pressed after binding to "abcd"
    std::u16string typed;
    std::u16string text;
    int32_t cursor;
  };
  // With limit 5, "abcd" takes nothing at its end, because a character there must leave the text
  // shorter than the limit, while an insert in the middle may fill it: "abXcd". The Y after it is
  // refused, yet the cursor still steps from 3 to 4. U+00C8 is in neither range of the test font,
  // 32..126 and 1040..1103; U+0416 is 1046 and so has a glyph.
  const Case cases[] = {
      {"typing at the end", 10, {}, u"ef", u"abcdef", 6},
      {"the end stops one before the limit", 5, {}, u"ef", u"abcd", 4},
      {"the middle reaches the limit", 5, {kLeft, kLeft}, u"X", u"abXcd", 3},
      {"the middle stops at the limit", 5, {kLeft, kLeft}, u"XY", u"abXcd", 4},
      {"home inserts at the front", 10, {kHome}, u"X", u"Xabcd", 1},
      {"end after home", 10, {kHome, kEnd}, u"X", u"abcdX", 5},
      {"left stops at 0", 10, {kHome, kLeft}, u"X", u"Xabcd", 1},
      {"right stops at the end", 10, {kRight}, u"X", u"abcdX", 5},
      {"backspace removes before the cursor", 10, {kBackspace}, u"", u"abc", 3},
      {"backspace at 0 does nothing", 10, {kHome, kBackspace}, u"", u"abcd", 0},
      {"delete removes at the cursor", 10, {kHome, kDelete}, u"", u"bcd", 0},
      {"delete at the end does nothing", 10, {kDelete}, u"", u"abcd", 4},
      {"a space after the first character", 10, {}, u" e", u"abcd e", 6},
      {"a control character is not typed", 10, {}, u"\t\r", u"abcd", 4},
      {"a character without a glyph", 10, {}, u"\u00C8", u"abcd", 4},
      {"a Cyrillic character has one", 10, {}, u"\u0416", u"abcd\u0416", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the edit the previous row left running, without apply or cancel; bind would otherwise
    // return true and keep the old text.
    box.enabled = false;
    variable.setWString(u"abcd");
    box.maxLength = c.maxLength;
    ASSERT_TRUE(box.bind(item, &variable, false));
    for (uint32_t key : c.keys) press(key);
    type(c.typed);
    EXPECT_EQ(c.text, box.text());
    EXPECT_EQ(c.cursor, box.cursor());
    std::u16string shown = c.text;
    shown.insert(size_t(c.cursor), 1, u'|');
    EXPECT_EQ(shown, held());
  }
}

TEST_F(UnicodeInputBoxTest, WhatTheBoxConsumesWhileEditing) {
  ASSERT_TRUE(box.bind(item, &variable, true));
  // Mouse buttons go on to the interface; every other key stays here, its
  // release too.
  for (uint32_t button : {6u, 7u, 8u, 9u}) {
    EXPECT_FALSE(box.inputKey(button, true)) << button;
    EXPECT_FALSE(box.inputKey(button, false)) << button;
  }
  EXPECT_TRUE(box.inputKey(kKeyA, true));
  EXPECT_TRUE(box.inputKey(kKeyA, false));
  EXPECT_TRUE(box.inputKey(5, true));
  // A leading space is neither typed nor consumed; a control character is
  // not consumed either.
  EXPECT_FALSE(box.inputChar(' '));
  EXPECT_FALSE(box.inputChar(8));
  EXPECT_TRUE(box.inputChar('a'));
  EXPECT_TRUE(box.inputChar(' '));
  EXPECT_EQ(u"a ", box.text());
}

TEST_F(UnicodeInputBoxTest, ResetFirstReplacesTheTextUnlessAnEditingKeyCameFirst) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    std::u16string text;
  };
  // In the labels "it" is the flag, not the text. With the flag up, x replaces all of "abc"; Left
  // drops the flag and x goes in at 2, giving "abxc".
  const Case cases[] = {
      {"the first character replaces the text", {}, u"x"},
      {"a key outside the table keeps it", {kKeyA}, u"x"},
      {"an editing key clears it", {kLeft}, u"abxc"},
      {"home clears it", {kHome}, u"xabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.enabled = false;
    variable.setWString(u"abc");
    ASSERT_TRUE(box.bind(item, &variable, false));
    box.resetFirst = true;
    for (uint32_t key : c.keys) press(key);
    type(u"x");
    EXPECT_EQ(c.text, box.text());
    // The flag serves once: the first typed character or an editing key clears it.
    EXPECT_FALSE(box.resetFirst);
  }
}

TEST_F(UnicodeInputBoxTest, AFixedWidthRefusesACharacterThatWidensTheItem) {
  // The text sizes the item to itself: nine letters and the bar are 100
  // wide, a tenth letter would make 110.
  item->text.flags = StillFrameText::kAuto;
  box.w = 100.0f;
  ASSERT_TRUE(box.bind(item, &variable, true));
  type(u"abcdefghi");
  EXPECT_EQ(u"abcdefghi", box.text());
  EXPECT_FLOAT_EQ(100.0f, item->transform.width);
  type(u"j");
  EXPECT_EQ(u"abcdefghi", box.text());
  // A refusal undoes the whole step: the text, the variable with its bar and the item's width are
  // back at nine letters.
  EXPECT_EQ(u"abcdefghi|", held());
  EXPECT_FLOAT_EQ(100.0f, item->transform.width);
}

TEST_F(UnicodeInputBoxTest, TheCentreSettingsPlaceTheItem) {
  // w stays unset, so the item's own width counts: x is 500 - 300 / 2 = 350 and y is 300 - 40 / 2
  // = 280.
  box.h = 40.0f;
  box.cx = 500.0f;
  box.cy = 300.0f;
  ASSERT_TRUE(box.bind(item, &variable, true));
  // The item is 40 high and 300 wide when it is centred on (500, 300);
  // then its text (the bar alone) sizes it, keeping its left edge.
  EXPECT_FLOAT_EQ(280.0f, item->transform.y);
  EXPECT_FLOAT_EQ(350.0f, item->transform.x);
}

TEST_F(UnicodeInputBoxTest, ApplyKeepsThePlainTextCancelTheOldOne) {
  struct Case {
    const char* what;
    uint32_t key;
    std::u16string variable;
    const char* line;
    int finishedNow;
    size_t queued;
  };
  // Return calls onFinish at once, so the counter is 1 and nothing waits; Escape only queues it,
  // so the counter is still 0 and one call is pending.
  const Case cases[] = {
      {"return applies", kReturn, u"abcde", "Unicode Edit finished", 1, 0},
      {"escape cancels", kEsc, u"abc", "Unicode Edit canceled", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works off calls still queued from an earlier row, which would spoil the counter and the
    // queue length expected below.
    while (engine.context().pendingCount() && engine.runDueCalls()) {
    }
    ASSERT_EQ("", runLuaText(engine.state(), "finished = 0"));
    log.clear();
    variable.setWString(u"abc");
    box.onFinish = "done";
    ASSERT_TRUE(box.bind(item, &variable, false));
    type(u"de");
    EXPECT_EQ(u"abcde|", held());
    press(c.key);
    EXPECT_FALSE(box.enabled);
    EXPECT_TRUE(box.boundName.empty());
    EXPECT_EQ(c.variable, held());
    EXPECT_EQ(c.variable, item->text.wideText);
    EXPECT_TRUE(log.has(c.line));
    EXPECT_EQ(std::to_string(c.finishedNow), luaGlobalText(engine.state(), "finished"));
    ASSERT_EQ(c.queued, engine.context().pendingCount());
    if (c.queued) {
      EXPECT_STREQ("done", engine.context().pendingAt(0).name());
      EXPECT_EQ("UnicodeInputBox", engine.context().pendingAt(0).label);
    }
    // Keys go elsewhere again.
    EXPECT_FALSE(box.inputKey(kKeyA, true));
  }
}

TEST_F(UnicodeInputBoxTest, FailingScriptChecksKeepTheEditGoing) {
  ASSERT_TRUE(box.bind(item, &variable, false));
  // Return asks only the text check and Escape only the cancel check: turning the first to "yes"
  // is enough below, although the second still refuses.
  box.onValidateText = "no";
  box.onValidateCancel = "no";
  press(kReturn);
  EXPECT_TRUE(log.has("Script validation failed for current Unicode Edit text value"));
  press(kEsc);
  EXPECT_TRUE(log.has("Unicode edit cancel discarded"));
  EXPECT_TRUE(box.enabled);
  EXPECT_EQ(u"abc|", held());
  box.onValidateText = "yes";
  press(kReturn);
  EXPECT_FALSE(box.enabled);
  EXPECT_EQ(u"abc", held());
}

TEST_F(UnicodeInputBoxTest, ADeletedBoundItemEndsTheEdit) {
  struct Case {
    const char* what;
    uint32_t key;  // 0: a typed character
    const char* line;
    bool editing;
  };
  // The box notices the loss only when it next uses the item. A text update forgets the name but
  // goes on editing; apply and cancel end the edit.
  const Case cases[] = {
      {"a text update", 0,
       "Unicode Input Box pointed to deleted sf [field]. Exit from input box before releasing",
       true},
      {"apply", kReturn,
       "Unicode Input Box pointed to deleted sf [field]. Exit from UnicodeInputBox before "
       "releasing",
       false},
      {"cancel", kEsc,
       "Input Box pointed to deleted sf [field]. Exit from input box before releasing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row deleted the item, so the member pointer dangles until the item is made
    // anew.
    if (!data.findByName("field")) item = data.create("field");
    ASSERT_NE(nullptr, item);
    ASSERT_TRUE(box.bind(item, &variable, false));
    ASSERT_TRUE(data.deleteByName("field"));
    log.clear();
    if (c.key) {
      press(c.key);
    } else {
      EXPECT_TRUE(box.inputChar('x'));
    }
    EXPECT_TRUE(log.has(c.line)) << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(box.boundName.empty());
    EXPECT_EQ(c.editing, box.enabled);
    EXPECT_EQ(c.editing, box.inputKey(kKeyA, true));
    // Needed after the text update row, whose edit still runs and would make the next bind do
    // nothing.
    box.enabled = false;
  }
}

TEST_F(UnicodeInputBoxTest, AFullTextRefusesAnInsertInTheMiddle) {
  const std::u16string full(1023, u'a');
  variable.setWString(full.c_str());
  ASSERT_TRUE(box.bind(item, &variable, false));
  ASSERT_EQ(full, box.text());
  press(kHome);
  // Five steps right put the cursor at 5, well inside the text. The insert there counts as
  // consumed although the text stays as it was.
  for (int i = 0; i < 5; ++i) press(kRight);
  EXPECT_TRUE(box.inputChar('b'));
  EXPECT_EQ(full, box.text());
  press(kEnd);
  EXPECT_TRUE(box.inputChar('b'));
  EXPECT_EQ(full, box.text());
  // After End and the refused character the cursor stands at 1022, before the last of the 1023
  // characters.
  EXPECT_EQ(1022, box.cursor());
}

TEST_F(UnicodeInputBoxTest, AVariableTextTheFontCannotShowIsKeptAndCutToTheLimit) {
  // A text that would be refused as typed still comes in from the variable
  // (and an update that restores it does not judge it again).
  variable.setWString(u"ab\u00C8cdef");
  // The first 4 of 7 characters stay, the one without a glyph included. Binding may fill the
  // limit, whereas typing at the end would stop at 3.
  box.maxLength = 4;
  ASSERT_TRUE(box.bind(item, &variable, false));
  EXPECT_EQ(u"ab\u00C8c", box.text());
  EXPECT_TRUE(box.enabled);
}

TEST_F(UnicodeInputBoxTest, TheUsersNameBecomesTheText) {
  char16_t expected[UnicodeInputBox::kUserNameCapacity];
  uint32_t size = UnicodeInputBox::kUserNameCapacity;
  const bool known = platform::GetUserNameW(expected, &size);
  ASSERT_TRUE(box.bind(item, &variable, true));
  ASSERT_EQ(known, box.importUserName());
  if (!known) return;
  // size went in as the capacity and came back with the terminator counted, so the name is one
  // shorter.
  const std::u16string name(expected, size - 1);
  EXPECT_EQ(name, box.text());
  EXPECT_EQ(int32_t(name.size()), box.cursor());
  EXPECT_EQ(name + u"|", held());
}

TEST_F(UnicodeInputBoxTest, CancelWithoutABoxIsReported) {
  cancelUnicodeEdit(nullptr);
  EXPECT_TRUE(log.has("Can't cancelEdit: initialize input box first"));
}

TEST_F(UnicodeInputBoxTest, ARandomStreamOfInputStaysInsideTheTexts) {
  static const uint32_t keys[] = {kEsc, kLeft,   kRight,     kDelete, kHome,
                                  kEnd, kReturn, kBackspace, kKeyA,   6};
  static const char16_t chars[] = {u'a', u'Z', u' ', u'|', u'\u0416', u'\u00C8', 7, u'0'};
  // A fixed seed makes a failure repeat at the same step. The unsigned product wraps by
  // definition, and next() gives 0..32767.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int step = 0; step < 4000; ++step) {
    if (!box.enabled) {
      // About half the edits have no limit set; the others get -20..1079, which covers negative,
      // zero and more than the 1023 capacity. The long start texts of 1000..1059 cross that
      // capacity too.
      box.maxLength = next() % 2 ? -1 : int32_t(next() % 1100) - 20;
      box.w = next() % 4 == 0 ? float(next() % 200) : -1.0f;
      box.resetFirst = next() % 8 == 0;
      const size_t length = next() % 4 == 0 ? 1000 + next() % 60 : next() % 20;
      const std::u16string start(length, u'q');
      variable.setWString(start.c_str());
      ASSERT_TRUE(box.bind(item, &variable, next() % 2 == 0));
    }
    // One draw picks both the action and its details. 66 divides by 3, so it is a key: 66 / 3 % 10
    // = 2 is kRight, and bit 64 makes it a press. 7 types 7 / 3 % 6 + 1 = 3 characters.
    const uint32_t r = next();
    if (r % 3 == 0) {
      box.inputKey(keys[r / 3 % (sizeof(keys) / sizeof(keys[0]))], (r & 64) != 0);
    } else if (r % 97 == 1) {
      box.maxLength = int32_t(next() % 1100) - 20;
    } else {
      for (uint32_t n = r / 3 % 6 + 1; n > 0; --n) {
        box.inputChar(chars[next() % (sizeof(chars) / sizeof(chars[0]))]);
      }
    }
    ASSERT_LE(int32_t(box.text().size()), UnicodeInputBox::kTextMax);
    ASSERT_LE(int32_t(box.savedText().size()), UnicodeInputBox::kTextMax);
    if (box.enabled) {
      ASSERT_GE(box.cursor(), 0);
      ASSERT_LE(box.cursor(), int32_t(box.text().size()));
      // The extra one is the cursor bar, which the variable holds only while an edit runs.
      ASSERT_LE(int32_t(held().size()), UnicodeInputBox::kTextMax + 1);
    }
  }
}

}  // namespace
