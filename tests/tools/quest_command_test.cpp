// contentgen quest and describe FILE.quest: the written package against
// bytes put down from the format's field tables (objects and actions in byte
// order), refused descriptions and the description of a written package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/memory_stream.h"
#include "logic/quest_data.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Objects and actions out of byte order; a quoted argument with a blank, a
// quoted "-" and an absent middle argument; two rule lines and an empty one.
const char kQtDescription[] =
    "# a door and a menu\n"
    "quest q\n"
    "event e\n"
    "call say m one - \"two words\"\n"
    "  call  say\t-\t\"-\"\n"
    "group menu door\n"
    "action zeta\n"
    "case z\n"
    "action alpha\n"
    "case c\n"
    "rule t1 -\n"
    "and t2 -\n"
    "or t3 -\n"
    "or\n"
    "do d -\n";

// Pads a group object's name with zero bytes to its fixed 128-byte field: "door" gives 4 letters
// and 124 zeros. The name must not be longer than 128 characters, because the unsigned subtraction
// would wrap and the string constructor would throw.
std::string qtBlock(const std::string& name) { return name + std::string(128 - name.size(), '\0'); }

// A call record with a function and nothing else.
std::string qtBare(const std::string& function) {
  // A call is five texts in a row: function, module and three arguments, each behind a two-byte
  // length with the low byte first. The eight zero bytes are the four empty lengths after the
  // function. The function's length is put into one byte, so this helper holds only for names
  // under 256 characters.
  return std::string(1, char(function.size())) + std::string(1, '\0') + function +
         hex("00 00 00 00 00 00 00 00");
}

// The bytes are spelled out by hand, so the check does not lean on the program's own writer.
// Counts take four bytes with the low byte first. Names of quests, events, actions and cases have
// a one-byte length, texts in calls a two-byte length, and objects a fixed block without a length.
// Within a quest the events come before the groups, and within a case the rule lines come before
// the commands. The whole comes to 423 bytes.
std::string qtExpected() {
  return hex("01 00 00 00")                                            // quest count
         + hex("01") + "q"                                             // quest name
         + hex("01 00 00 00")                                          // event count
         + hex("01") + "e"                                             // event name
         + hex("02 00 00 00")                                          // call count
         + hex("03 00") + "say" + hex("01 00") + "m" + hex("03 00") + "one" + hex("00 00") +
         hex("09 00") + "two words"                                    // first call
         + hex("03 00") + "say" + hex("00 00") + hex("01 00") + "-" + hex("00 00 00 00")
         + hex("01 00 00 00")                                          // group count
         + hex("02 00 00 00") + qtBlock("door") + qtBlock("menu")      // objects, sorted
         + hex("02 00 00 00")                                          // action count
         + hex("05") + "alpha"                                         // actions, sorted
         + hex("01 00 00 00")                                          // case count
         + hex("01") + "c"                                             //
         + hex("03 00 00 00")                                          // line count
         + hex("02 00 00 00") + qtBare("t1") + qtBare("t2")            //
         + hex("01 00 00 00") + qtBare("t3")                           //
         + hex("00 00 00 00")                                          // the empty line
         + hex("01 00 00 00") + qtBare("d")                            // commands
         + hex("04") + "zeta"                                          //
         + hex("01 00 00 00")                                          // case count
         + hex("01") + "z" + hex("00 00 00 00  00 00 00 00");          // no lines, no calls
}

// The description gives "menu" before "door" and "zeta" before "alpha", so a writer that kept the
// order of the text would fail here. Calls and rule lines do keep their order, since for them it
// carries meaning.
TEST(QuestCommand, WritesObjectsAndActionsInByteOrder) {
  TempDir dir;
  dir.writeFile("q.txt", kQtDescription);
  std::string out;
  // The test makes no folder "o" of its own before this run.
  ASSERT_EQ(0, runContentgenCode({"quest", dir.hostPath("q.txt"), dir.hostPath("o/q.quest")},
                                 &out));
  const std::string written = readHostFile(dir.hostPath("o/q.quest"));
  // Both sides are compared as hex text, so a mismatch prints readably in spite of the zero bytes.
  EXPECT_EQ(hexOf(qtExpected()), hexOf(written));
  // The reported size is checked against the file actually read back, so the message can't drift
  // from what was written.
  EXPECT_NE(out.find(std::to_string(written.size()) + " bytes, 1 quest"), std::string::npos)
      << out;
}

// The first description and the printed one differ as texts, since the comment, the extra blanks
// and the original order are gone. What has to stay equal is the package, so the test compares the
// two written files and not the two texts.
TEST(QuestCommand, DescribePrintsADescriptionThatWritesTheSameFile) {
  TempDir dir;
  dir.writeFile("q.txt", kQtDescription);
  ASSERT_EQ(0, runContentgenCode({"quest", dir.hostPath("q.txt"), dir.hostPath("q.quest")}));
  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("q.quest")}, &described));
  // A bare "-" stands for an absent text and is printed only where a later argument follows or the
  // module is absent. Absent arguments at the end are left out, while a real "-" is printed in
  // quotes. The lone "or" has to survive, because it is a rule line with no tests and counts as
  // the third line of the case.
  EXPECT_EQ(
      "quest q\n"
      "event e\n"
      "call say m one - \"two words\"\n"
      "call say - \"-\"\n"
      "group door menu\n"
      "action alpha\n"
      "case c\n"
      "rule t1 -\n"
      "and t2 -\n"
      "or t3 -\n"
      "or\n"
      "do d -\n"
      "action zeta\n"
      "case z\n",
      described);
  // The printed text goes back in unchanged, so whatever describe prints must also be valid input
  // for quest.
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0,
            runContentgenCode({"quest", dir.hostPath("again.txt"), dir.hostPath("again.quest")}));
  EXPECT_EQ(hexOf(readHostFile(dir.hostPath("q.quest"))),
            hexOf(readHostFile(dir.hostPath("again.quest"))));
}

TEST(QuestCommand, TextsThatNeedQuotesDescribeAndReadBack) {
  TempDir dir;
  // Quotes, a backslash, a leading "#", an empty quoted text (absent).
  dir.writeFile("q.txt",
                "quest \"a b\"\n"
                "event \"#x\"\n"
                "call f \"\" \"say \\\"hi\\\"\" \"c:\\\\dir\" \"\"\n"
                "group \"-\" -\n");
  ASSERT_EQ(0, runContentgenCode({"quest", dir.hostPath("q.txt"), dir.hostPath("q.quest")}));
  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("q.quest")}, &described));
  // The empty quoted module comes back as "-", and the empty last argument disappears because
  // nothing follows it. In the group the quoted "-" is an object with that name and the bare one
  // is an empty name; the empty name sorts first, so the two change places.
  EXPECT_EQ(
      "quest \"a b\"\n"
      "event \"#x\"\n"
      "call f - \"say \\\"hi\\\"\" \"c:\\\\dir\"\n"
      "group - \"-\"\n",
      described);
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0,
            runContentgenCode({"quest", dir.hostPath("again.txt"), dir.hostPath("again.quest")}));
  // Equal files show that the quoting lost nothing: a quote, a backslash or "#" read wrongly on
  // the way back would change the bytes.
  EXPECT_EQ(hexOf(readHostFile(dir.hostPath("q.quest"))),
            hexOf(readHostFile(dir.hostPath("again.quest"))));
}

TEST(QuestCommand, RefusesDescriptionsItCannotWrite) {
  // These are the longest names that still fit, and the cases add one "x" to go just over. The
  // limit is 127 for quest, module and object names, and 63 for event, function, action and case
  // names.
  const std::string n63(63, 'n');
  const std::string n127(127, 'n');
  struct Case {
    std::string text;
    std::string message;
  };
  // Each message starts with the line of the offending statement, counted from 1. A long name is
  // quoted by its first 32 characters and "...". A statement needs its parent to be open, and a
  // group closes the event before it, which is why the call after "group a" is refused although an
  // event was given earlier. A call takes a module and three arguments, so in "f - 1 2 3 4" the
  // word "4" is the first one too many.
  const Case cases[] = {
      {"quest " + n127 + "x\n", "line 1: the quest name [" + std::string(32, 'n') + "...] is longer than 127 bytes"},
      {"quest q\nevent " + n63 + "x\n", "line 2: the event name"},
      {"quest q\nevent e\ncall " + n63 + "x -\n", "line 3: the function name"},
      {"quest q\nevent e\ncall f " + n127 + "x\n", "line 3: the module name"},
      {"quest q\ngroup a " + n127 + "x\n", "line 2: the object name"},
      {"quest q\ngroup a\naction " + n63 + "x\n", "line 3: the action name"},
      {"quest q\ngroup a\naction o\ncase " + n63 + "x\n", "line 4: the case name"},
      {"quest q\ngroup a b a\n", "line 2: the object [a] is given twice in the group"},
      {"quest q\ngroup a\naction o\naction o\n", "line 4: the action [o] is given twice"},
      {"event e\n", "line 1: an event comes after its quest"},
      {"quest q\ncall f -\n", "line 2: a call comes after its event"},
      {"quest q\nevent e\ngroup a\ncall f -\n", "line 4: a call comes after its event"},
      {"quest q\naction o\n", "line 2: an action comes after its group"},
      {"quest q\ngroup a\ncase c\n", "line 3: a case comes after its action"},
      {"quest q\ngroup a\naction o\nrule t -\n", "line 4: a rule line comes after its case"},
      {"quest q\ngroup a\naction o\ncase c\nand t -\n", "line 5: a test comes after its rule"},
      {"quest q\ngroup a\naction o\ndo d -\n", "line 4: a command comes after its case"},
      {"quest q\nevent e\ncall f - 1 2 3 4\n", "line 3: unexpected [4] after call"},
      {"quest q\nevent e\ncall f\n", "line 3: the module name is missing"},
      {"quest q\nevent e\ncall\n", "line 3: the function name is missing"},
      {"quest\n", "line 1: the quest name is missing"},
      {"quest q r\n", "line 1: unexpected [r] after quest"},
      {"quests q\n", "line 1: unknown statement [quests]"},
      {"quest \"q\n", "line 1: an unclosed quote"},
      {"quest \"q\"r\n", "line 1: a blank is missing after a quoted word"},
      {"quest q\x01\n", "line 1: a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new folder for each case, so that the check for a missing output can't be disturbed by a
    // file from another case.
    TempDir dir;
    dir.writeFile("q.txt", c.text);
    EXPECT_TRUE(contentgenRefuses({"quest", dir.hostPath("q.txt"), dir.hostPath("q.quest")}, 1,
                                  c.message.c_str()));
    // A refused description must leave no output behind, not even a partly written package.
    EXPECT_FALSE(std::filesystem::exists(dir.hostPath("q.quest")));
  }
}

TEST(QuestCommand, TheLongestNamesAreWritten) {
  TempDir dir;
  const std::string n63(63, 's');
  const std::string n127(127, 'l');
  // One name of the greatest length for each kind of name; together with the refusals one
  // character above, this pins both sides of the limits.
  dir.writeFile("q.txt", "quest " + n127 + "\nevent " + n63 + "\ncall " + n63 + " " + n127 +
                             "\ngroup " + n127 + "\naction " + n63 + "\ncase " + n63 + "\n");
  ASSERT_EQ(0, runContentgenCode({"quest", dir.hostPath("q.txt"), dir.hostPath("q.quest")}));
  // The lengths are 7f for 127 and 3f for 63. The object of 127 characters fills its block with a
  // single zero after it. The six zeros after the module are the three absent arguments, and the
  // last eight are the line count and the command count of the case.
  const std::string expected =
      hex("01 00 00 00") + hex("7f") + n127 + hex("01 00 00 00") + hex("3f") + n63 +
      hex("01 00 00 00") + hex("3f 00") + n63 + hex("7f 00") + n127 + hex("00 00 00 00 00 00") +
      hex("01 00 00 00") + hex("01 00 00 00") + n127 + std::string(1, '\0') +
      hex("01 00 00 00") + hex("3f") + n63 + hex("01 00 00 00") + hex("3f") + n63 +
      hex("00 00 00 00 00 00 00 00");
  EXPECT_EQ(hexOf(expected), hexOf(readHostFile(dir.hostPath("q.quest"))));
}

// A wrong command line is expected to end with 2, and input that can't be read or parsed with 1.
TEST(QuestCommand, UsageAndDamagedFiles) {
  TempDir dir;
  dir.writeFile("q.txt", "quest q\n");
  EXPECT_TRUE(contentgenRefuses({"quest", dir.hostPath("q.txt")}, 2, "usage: contentgen quest"));
  // The same arguments with a name ending in ".quest" are accepted elsewhere, so it is the ending
  // of the output name that is refused here.
  EXPECT_TRUE(contentgenRefuses({"quest", dir.hostPath("q.txt"), dir.hostPath("q.dlg")}, 2,
                                "usage: contentgen quest"));
  // No wording is asked for when the description is absent, only the failure itself.
  EXPECT_TRUE(
      contentgenRefuses({"quest", dir.hostPath("none.txt"), dir.hostPath("q.quest")}, 1, ""));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The first file ends after the quest's name, where the event count should follow. The second
  // gives a name length of 128, one above the limit, with 140 bytes behind it, so the name itself
  // is not cut short. The third holds a count of zero quests and then one byte that belongs to
  // nothing.
  const Case cases[] = {
      {"cut.quest", hex("01 00 00 00 01") + "q", "is not a quest package"},
      {"long.quest", hex("01 00 00 00 80") + std::string(140, 'q'), "is not a quest package"},
      {"tail.quest", hex("00 00 00 00 00"), "has 1 bytes after the quests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeFile(c.name, c.bytes);
    EXPECT_TRUE(contentgenRefuses({"describe", dir.hostPath(c.name)}, 1, c.message));
  }
  std::string described;
  // A count of zero with nothing after it is a valid package, and its description is an empty
  // text.
  dir.writeFile("empty.quest", hex("00 00 00 00"));
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("empty.quest")}, &described));
  EXPECT_EQ("", described);
}

// The sample's package: "main" says one, two, three at "start"; "shared"
// opens the menu when [is_closed and is_ready] or [is_forced].
TEST(QuestCommand, TheSampleDescriptionWritesItsQuests) {
  TempDir dir;
  // The input comes from the source tree and not from the temporary folder, so editing the
  // sample's quests can break this test.
  ASSERT_EQ(0, runContentgenCode({"quest", std::string(testSourceDir()) +
                                               "/sample/source/.quest/main.txt",
                                  dir.hostPath("main.quest")}));
  const std::string bytes = readHostFile(dir.hostPath("main.quest"));
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  QuestPackage package;
  // The read must use up exactly the whole file; a smaller result would mean that bytes were left
  // over.
  ASSERT_EQ(int32_t(bytes.size()), package.read(stream));
  ASSERT_EQ(2u, package.quests.size());
  const QuestRecord& main = package.quests[0];
  EXPECT_EQ("main", main.name);
  // Sizes are checked with ASSERT before the elements are used, so a shorter list ends the test
  // instead of being indexed out of range.
  ASSERT_EQ(1u, main.events.size());
  EXPECT_EQ("start", main.events[0].name);
  const char* said[] = {"one", "two", "three"};
  ASSERT_EQ(4u, main.events[0].calls.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("say", main.events[0].calls[i].function);
    EXPECT_EQ(said[i], main.events[0].calls[i].args[0]);
  }
  // Then the door opens.
  EXPECT_EQ("open_door", main.events[0].calls[3].function);
  const QuestRecord& shared = package.quests[1];
  EXPECT_EQ("shared", shared.name);
  EXPECT_TRUE(shared.events.empty());
  ASSERT_EQ(1u, shared.groups.size());
  EXPECT_TRUE(shared.groups[0].hasObject("menu"));
  const QuestAction* open = shared.groups[0].findAction("open");
  // The lookup gives a pointer, which has to be checked before the cases are reached through it.
  ASSERT_NE(nullptr, open);
  ASSERT_EQ(1u, open->cases.size());
  const QuestCase& c = open->cases[0];
  ASSERT_EQ(2u, c.lines.size());
  ASSERT_EQ(2u, c.lines[0].size());
  EXPECT_EQ("is_closed", c.lines[0][0].function);
  EXPECT_EQ("is_ready", c.lines[0][1].function);
  ASSERT_EQ(1u, c.lines[1].size());
  EXPECT_EQ("is_forced", c.lines[1][0].function);
  ASSERT_EQ(1u, c.calls.size());
  EXPECT_EQ("opened", c.calls[0].function);
}

}  // namespace
