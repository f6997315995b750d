// contentgen dialog and describe FILE.dlg: the written file against bytes
// put down from the format's field tables, the XML dump beside it, refused
// descriptions and the description of a written file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Labels out of byte order; a text with inner blanks and a trailing one.
const char kDlgToolDescription[] =
    "# a visitor at the door\n"
    "label start\n"
    "phrase visitor\\hello 1.5\n"
    "cmd 0 camera - [cam1]\n"
    "cmd 0.5\tvoice npc \n"
    "cmd 1 script -   open  door \n"
    "skip 0 script - skipped\n"
    "phrase #end 0\n"
    "label alpha\n"
    "label _low\n";

// The same dialog put down by hand: labels "_low" (5f), "alpha" (61),
// "start" (73). 1.5 = 3fc00000, 0.5 = 3f000000, 1.0 = 3f800000.
std::string dlgToolExpected() {
  // Counts are four-byte little-endian and ids carry a one-byte length. A label's id comes after
  // its phrases, so "_low" begins with its zero phrase count. A command is a float delay, a
  // two-byte length and object, a four-byte kind, then a two-byte length and text. For the voice
  // command that gives 0.5, 3 and "npc", kind 2, length 0. An object given as "-" is stored with
  // length 0.
  return hex("03 00 00 00")                                          // label count
         + hex("00 00 00 00") + hex("04") + "_low"                   // no phrases, id
         + hex("00 00 00 00") + hex("05") + "alpha"                  //
         + hex("02 00 00 00")                                        // phrase count
         + hex("0d") + "visitor\\hello" + hex("00 00 c0 3f")         // id, delay
         + hex("03 00 00 00")                                        // command count
         + hex("00 00 00 00 00 00 01 00 00 00 06 00") + "[cam1]"     // camera
         + hex("00 00 00 3f 03 00") + "npc" + hex("02 00 00 00 00 00")  // voice
         + hex("00 00 80 3f 00 00 08 00 00 00 0a 00") + "open  door"   // script
         + hex("01 00 00 00")                                        // skip count
         + hex("00 00 00 00 00 00 08 00 00 00 07 00") + "skipped"    // script
         + hex("04") + "#end" + hex("00 00 00 00")                   // id, delay
         + hex("00 00 00 00 00 00 00 00")                            // no commands
         + hex("05") + "start";                                      // label id
}

// The source gives the labels as start, alpha, _low, so a writer that kept source order would fail
// the byte comparison.
TEST(DialogCommand, WritesLabelsInByteOrderAndTheXmlBeside) {
  TempDir dir;
  dir.writeFile("talk.txt", kDlgToolDescription);
  std::string out;
  ASSERT_EQ(0, runContentgenCode({"dialog", dir.hostPath("talk.txt"), dir.hostPath("o/talk.dlg")},
                                 &out));
  const std::string written = readHostFile(dir.hostPath("o/talk.dlg"));
  // Comparing as hex keeps the zero bytes and floats readable when the test fails.
  EXPECT_EQ(hexOf(dlgToolExpected()), hexOf(written));
  EXPECT_NE(out.find(std::to_string(written.size()) + " bytes, 3 labels"), std::string::npos)
      << out;
  // The XML takes the output's path with .xml in place of .dlg.
  const std::string xml = readHostFile(dir.hostPath("o/talk.xml"));
  // Labels without phrases close themselves, while start stays open because its phrases follow.
  // Line ends are CRLF.
  EXPECT_NE(xml.find("<package>\r\n      <label id='_low'/>\r\n      <label id='alpha'/>\r\n"
                     "      <label id='start'>"),
            std::string::npos)
      << xml;
  // Both blanks inside the text survive, but the ones around it in the source are dropped.
  EXPECT_NE(xml.find("<cmd name='script' delay='1.000000' object=''>open  door</cmd>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<cmd name='voice' delay='0.500000' object='npc'/>"), std::string::npos);
}

// The description is a normal form, not a copy of the source: the # line is gone, labels stand in
// stored order and outer blanks are trimmed.
TEST(DialogCommand, DescribePrintsADescriptionThatWritesTheSameFile) {
  TempDir dir;
  dir.writeFile("talk.txt", kDlgToolDescription);
  ASSERT_EQ(0, runContentgenCode({"dialog", dir.hostPath("talk.txt"), dir.hostPath("talk.dlg")}));
  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("talk.dlg")}, &described));
  EXPECT_EQ(
      "label _low\n"
      "label alpha\n"
      "label start\n"
      "phrase visitor\\hello 1.5\n"
      "cmd 0 camera - [cam1]\n"
      "cmd 0.5 voice npc\n"
      "cmd 1 script - open  door\n"
      "skip 0 script - skipped\n"
      "phrase #end 0\n",
      described);
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0, runContentgenCode({"dialog", dir.hostPath("again.txt"), dir.hostPath("b.dlg")}));
  // Equal bytes after a second pass show that the description loses nothing the format stores.
  EXPECT_EQ(readHostFile(dir.hostPath("talk.dlg")), readHostFile(dir.hostPath("b.dlg")));
}

TEST(DialogCommand, RefusesBadDescriptions) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines count from 1. The skip case has a kind but no object word, which is refused because an
  // empty object must be written as "-".
  const Case cases[] = {
      {"label Start\n", "talk.txt line 1: the label id [Start] has an upper-case letter"},
      {"label a\nlabel b\nlabel a\n", "line 3: the label [a] is given twice"},
      {"phrase p 1\n", "line 1: a phrase comes after its label"},
      {"label a\ncmd 0 camera - x\n", "line 2: a command comes after its phrase"},
      {"label a\nphrase p 1\ncmd 0 dance - x\n", "line 3: unknown command [dance]"},
      {"label a\nphrase p 1\ncmd 0 -- - x\n", "unknown command [--]"},
      {"label a\nphrase p 1\nskip 0 camera\n", "line 3: the object name is missing"},
      {"label a\nphrase p soon\n", "[soon] is not a number"},
      {"label a\nphrase p\n", "needs a number"},
      {"label a b\n", "unexpected [b] after label"},
      {"speak a\n", "unknown statement [speak]"},
      {"label a\x01\n", "line 1: a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new directory for each case keeps one case's output from being seen by the next.
    TempDir dir;
    dir.writeFile("talk.txt", c.text);
    EXPECT_TRUE(contentgenRefuses({"dialog", dir.hostPath("talk.txt"), dir.hostPath("t.dlg")}, 1,
                                  c.message));
    // A refused description must leave no bytes at the output path.
    EXPECT_EQ("", readHostFile(dir.hostPath("t.dlg")));
  }
}

// Exit code 2 stands for a wrong command line, 1 for input that can't be read or decoded.
TEST(DialogCommand, UsageAndDamagedFiles) {
  TempDir dir;
  dir.writeFile("talk.txt", "label a\n");
  EXPECT_TRUE(contentgenRefuses({"dialog", dir.hostPath("talk.txt")}, 2, "usage: contentgen dialog"));
  EXPECT_TRUE(contentgenRefuses({"dialog", dir.hostPath("talk.txt"), dir.hostPath("t.xml")}, 2,
                                "usage: contentgen dialog"));
  EXPECT_TRUE(contentgenRefuses({"dialog", dir.hostPath("none.txt"), dir.hostPath("t.dlg")}, 1,
                                "can't read"));
  // The bytes are a std::string because they contain zeros, at which a C string would end.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The first file announces one label but stops two bytes into its phrase count. In the second,
  // the length byte 80 means 128 and 128 letters do follow, yet an id that long is refused. The
  // third is a complete dialog of no labels, four bytes long, with one byte left over.
  const Case cases[] = {
      {"cut.dlg", hex("01 00 00 00 00 00"), "is not a dialog"},
      {"long.dlg", hex("01 00 00 00 00 00 00 00 80") + std::string(128, 'a'), "is not a dialog"},
      {"extra.dlg", hex("00 00 00 00 00"), "has 1 bytes after the dialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeFile(c.name, c.bytes);
    EXPECT_TRUE(contentgenRefuses({"describe", dir.hostPath(c.name)}, 1, c.message));
  }
  // A count of zero alone is a valid dialog: describing it succeeds and prints nothing.
  dir.writeFile("empty.dlg", hex("00 00 00 00"));
  std::string described;
  EXPECT_EQ(0, runContentgenCode({"describe", dir.hostPath("empty.dlg")}, &described));
  EXPECT_EQ("", described);
}

}  // namespace
