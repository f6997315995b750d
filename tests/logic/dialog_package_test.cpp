// The compiled dialog: its records against bytes put down from the field
// tables, the label lookup, the writer's refusals and the XML dump.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "logic/dialog_package.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// One label "start" of two phrases, the first with a skip program. Each
// line is one field, in the order of the tables; floats little-endian
// (1.0 = 3f800000, 0.5 = 3f000000, 0.25 = 3e800000).
std::string dlgPackageGolden() {
  // Ids have a one-byte length and objects and texts a two-byte one, with no terminating zero.
  // "v\\a" is three bytes in memory, hence 03. A label's id comes after all of its phrases, so a
  // reader knows the name only at the end. The whole file is 105 bytes.
  return hex("01 00 00 00")                 // label count
         + hex("02 00 00 00")               // phrase count
         + hex("03") + "v\\a"               // phrase id
         + hex("00 00 80 3f")               // delay 1.0
         + hex("02 00 00 00")               // command count
         + hex("00 00 00 00")               //   delay 0.0
         + hex("00 00")                     //   no object
         + hex("01 00 00 00")               //   camera
         + hex("03 00") + "[c]"             //   text
         + hex("00 00 00 3f")               //   delay 0.5
         + hex("03 00") + "npc"             //   object
         + hex("02 00 00 00")               //   voice
         + hex("00 00")                     //   no text
         + hex("01 00 00 00")               // skip count
         + hex("00 00 00 00")               //   delay 0.0
         + hex("00 00")                     //   no object
         + hex("08 00 00 00")               //   script
         + hex("01 00") + "s"               //   text
         + hex("04") + "#end"               // phrase id
         + hex("00 00 00 00")               // delay 0.0
         + hex("01 00 00 00")               // command count
         + hex("00 00 80 3e")               //   delay 0.25
         + hex("00 00")                     //   no object
         + hex("08 00 00 00")               //   script
         + hex("03 00") + "x y"             //   text
         + hex("00 00 00 00")               // skip count
         + hex("05") + "start";             // label id
}

// The parameters follow the order of the fields in the file, so a call can be compared with its
// golden lines from left to right.
DialogCommand dlgCommand(float delay, const char* object, uint32_t kind, const char* text) {
  DialogCommand c;
  c.delay = delay;
  c.object = object;
  c.kind = kind;
  c.text = text;
  return c;
}

// The same content as dlgPackageGolden, field by field. The two have to change together, since the
// write test compares one with the other.
DialogPackage dlgPackageInMemory() {
  DialogPhrase first;
  first.id = "v\\a";
  first.delay = 1.0f;
  first.commands = {dlgCommand(0.0f, "", DialogCommand_Camera, "[c]"),
                    dlgCommand(0.5f, "npc", DialogCommand_Voice, "")};
  first.skip = {dlgCommand(0.0f, "", DialogCommand_Script, "s")};
  // Delay and skip program are left at their defaults, which the golden bytes expect to be 0.0 and
  // a skip count of 0.
  DialogPhrase last;
  last.id = "#end";
  last.commands = {dlgCommand(0.25f, "", DialogCommand_Script, "x y")};
  DialogLabel label;
  label.id = "start";
  label.phrases = {first, last};
  DialogPackage package;
  package.labels = {label};
  return package;
}

// Returns whatever reached the stream, even when the write fails, so a test can inspect the
// partial output. The write's own result goes out through the optional pointer.
std::string dlgWritten(const DialogPackage& package, int32_t* result = nullptr) {
  MemoryStream stream;
  const int32_t n = package.write(stream);
  if (result) *result = n;
  return streamBytes(stream);
}

// Passes on the package's own result: the number of bytes taken, or a negative value when the read
// fails.
int32_t dlgRead(const std::string& bytes, DialogPackage& package) {
  MemoryStream stream;
  fillStream(stream, bytes);
  return package.read(stream);
}

void dlgExpectCommand(const DialogCommand& c, float delay, const char* object, uint32_t kind,
                      const char* text) {
  // Exact float comparison is fine here because 0, 0.25 and 0.5 have exact binary forms. The
  // object and text checks compare contents, as one side is a std::string.
  EXPECT_EQ(delay, c.delay);
  EXPECT_EQ(object, c.object);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(text, c.text);
}

TEST(DialogPackage, WritesTheFieldsOfTheTables) {
  int32_t result = 0;
  const std::string bytes = dlgWritten(dlgPackageInMemory(), &result);
  // Compared as hex so that a mismatch prints readable bytes instead of raw binary.
  EXPECT_EQ(hexOf(dlgPackageGolden()), hexOf(bytes));
  EXPECT_EQ(int32_t(dlgPackageGolden().size()), result);
}

TEST(DialogPackage, ReadsTheGoldenFileAndWritesItBackUnchanged) {
  DialogPackage package;
  // The result has to equal the file size; a reader that stopped early could fill the labels
  // correctly and still leave bytes behind.
  ASSERT_EQ(int32_t(dlgPackageGolden().size()), dlgRead(dlgPackageGolden(), package));
  ASSERT_EQ(1u, package.labels.size());
  const DialogLabel& label = package.labels[0];
  EXPECT_EQ("start", label.id);
  ASSERT_EQ(2u, label.phrases.size());
  const DialogPhrase& first = label.phrases[0];
  EXPECT_EQ("v\\a", first.id);
  EXPECT_EQ(1.0f, first.delay);
  ASSERT_EQ(2u, first.commands.size());
  dlgExpectCommand(first.commands[0], 0.0f, "", DialogCommand_Camera, "[c]");
  // A text length of 0 reads as no text.
  dlgExpectCommand(first.commands[1], 0.5f, "npc", DialogCommand_Voice, "");
  ASSERT_EQ(1u, first.skip.size());
  dlgExpectCommand(first.skip[0], 0.0f, "", DialogCommand_Script, "s");
  const DialogPhrase& last = label.phrases[1];
  EXPECT_EQ("#end", last.id);
  EXPECT_EQ(0.0f, last.delay);
  ASSERT_EQ(1u, last.commands.size());
  dlgExpectCommand(last.commands[0], 0.25f, "", DialogCommand_Script, "x y");
  EXPECT_TRUE(last.skip.empty());
  // Writing back catches what the field checks above could miss, such as a value read into the
  // wrong place but still plausible.
  EXPECT_EQ(hexOf(dlgPackageGolden()), hexOf(dlgWritten(package)));
}

TEST(DialogPackage, ZeroLabelsReadAsAnEmptyPackage) {
  DialogPackage package;
  package.labels.resize(2);  // replaced by what is read
  // The count alone makes a complete file, so 4 bytes are taken and the two labels set beforehand
  // are gone.
  ASSERT_EQ(4, dlgRead(hex("00 00 00 00"), package));
  EXPECT_TRUE(package.labels.empty());
  for (const char* id : {"", "start", "#end"}) EXPECT_EQ(nullptr, package.findLabel(id)) << id;
  EXPECT_EQ(hex("00 00 00 00"), dlgWritten(package));
}

TEST(DialogPackage, ALabelIdAfterAThousandPhrasesIsFound) {
  // e8 03 00 00 is 1000 in little-endian order (0x03e8).
  std::string bytes = hex("01 00 00 00") + hex("e8 03 00 00");
  // The smallest phrase: empty id, delay 0, no commands, no skip program.
  for (int i = 0; i < 1000; ++i) bytes += hex("00 00000000 00000000 00000000");
  bytes += hex("04") + "deep";
  DialogPackage package;
  // Each smallest phrase takes 13 bytes, so the file is 4 + 4 + 1000 * 13 + 5 = 13013 bytes. The
  // id is reached only if every phrase was stepped over by its exact size.
  ASSERT_EQ(int32_t(bytes.size()), dlgRead(bytes, package));
  const DialogLabel* label = package.findLabel("deep");
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(1000u, label->phrases.size());
  EXPECT_EQ(bytes, dlgWritten(package));
}

// Labels of one phrase-less record each, in the order given.
std::string dlgLabelsFile(const std::vector<std::string>& ids) {
  std::string bytes;
  const uint32_t n = uint32_t(ids.size());
  // Copies the count as it lies in memory, which matches the file's byte order on a little-endian
  // machine.
  bytes.append(reinterpret_cast<const char*>(&n), 4);
  // The length goes into a single byte, so ids have to stay short: "ab" becomes 00 00 00 00 02 61
  // 62.
  for (const std::string& id : ids) bytes += hex("00 00 00 00") + char(id.size()) + id;
  return bytes;
}

TEST(DialogPackage, FindLabelBisectsByUnsignedBytes) {
  // Ascending as unsigned bytes: 'Z' 5a < 'a' 61 < e9; a prefix first.
  DialogPackage package;
  // The ids have to be listed in the order the search assumes. With signed chars e9 would be
  // negative and compare below 'Z', and the search would look for the last label in the wrong
  // half.
  ASSERT_GE(dlgRead(dlgLabelsFile({"Z", "a", "ab", "abc", "b%", "\xe9t\xe9"}), package), 0);
  struct Case {
    const char* id;
    bool found;
  };
  // The misses include near hits: "abcd" extends a label, while "b" and "\xe9" are prefixes of
  // one. Others fall before the first label, between two, or inside the range in the wrong case.
  const Case cases[] = {
      {"Z", true},   {"a", true},   {"ab", true},       {"abc", true}, {"b%", true},
      {"\xe9t\xe9", true}, {"z", false},  {"A", false},  {"abd", false}, {"", false},
      {"abcd", false}, {"\xe9", false}, {"b", false},
  };
  for (const Case& c : cases) {
    const DialogLabel* label = package.findLabel(c.id);
    EXPECT_EQ(c.found, label != nullptr) << c.id;
    if (label) {
      EXPECT_EQ(c.id, label->id);
    }
  }
  // A null id is answered like an unknown one, so callers needn't check for it first.
  EXPECT_EQ(nullptr, package.findLabel(nullptr));
}

// Reading keeps the order of the file and raises no error over it, so whoever builds a package has
// to sort its labels by id.
TEST(DialogPackage, LabelsOutOfOrderAreNotRepairedAndSomeLookupsFail) {
  DialogPackage package;
  ASSERT_GE(dlgRead(dlgLabelsFile({"b", "a", "c"}), package), 0);
  ASSERT_EQ(3u, package.labels.size());
  EXPECT_EQ("b", package.labels[0].id);
  EXPECT_EQ("a", package.labels[1].id);
  EXPECT_EQ("c", package.labels[2].id);
  // The middle entry sends a search for "b" to the right half.
  EXPECT_EQ(nullptr, package.findLabel("b"));
  // "a" is the middle entry and is hit at once; "c" is greater and lies in the right half, where
  // the search goes next. Only the entry on the wrong side of the middle is lost.
  EXPECT_NE(nullptr, package.findLabel("a"));
  EXPECT_NE(nullptr, package.findLabel("c"));
}

TEST(DialogPackage, AnInvalidCommandEndsThePackageWrite) {
  struct Case {
    const char* name;
    bool inSkip;
  };
  for (const Case c : {Case{"commands", false}, Case{"skip program", true}}) {
    SCOPED_TRACE(c.name);
    DialogPhrase phrase;
    phrase.id = "p";
    (c.inSkip ? phrase.skip : phrase.commands).push_back(dlgCommand(0.0f, "", 0, "t"));
    DialogLabel broken;
    broken.id = "a";
    broken.phrases = {phrase};
    // A sound label after the broken one, there to show that the writer stops altogether and
    // doesn't skip to the next label.
    DialogLabel after;
    after.id = "b";
    DialogPackage package;
    package.labels = {broken, after};
    LogCapture log;
    int32_t result = 0;
    // The output isn't rolled back on a refusal: the label count of 2 is already in the stream
    // although not even one label is complete. A caller has to go by the result and discard the
    // bytes.
    const std::string bytes = dlgWritten(package, &result);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, log.count("Can't write invalid dialog command"));
    // Everything before the refused command, nothing after it.
    std::string expected = hex("02 00 00 00  01 00 00 00  01") + "p" + hex("00 00 00 00");
    // In the skip case the empty command list has already been written as a count of 0, so the
    // partial file is 22 bytes long instead of 18.
    expected += c.inSkip ? hex("00 00 00 00  01 00 00 00") : hex("01 00 00 00");
    EXPECT_EQ(hexOf(expected), hexOf(bytes));
  }
}

TEST(DialogPackage, TextsAreWrittenUpToTheirFirstZeroByte) {
  DialogPhrase phrase;
  // The explicit length keeps the zero byte and what follows it in the string; built from the
  // literal alone, it would end at the zero and test nothing.
  phrase.id = std::string("#e\0x", 4);
  phrase.commands = {dlgCommand(0.0f, "", DialogCommand_Look, "")};
  // Set after the call because dlgCommand takes C strings, which can't carry a zero byte inside.
  phrase.commands[0].object = std::string("np\0c", 4);
  phrase.commands[0].text = std::string("ab\0cd", 5);
  DialogLabel label;
  label.id = std::string("l\0zz", 4);
  label.phrases = {phrase};
  DialogPackage package;
  package.labels = {label};
  // The length fields count the shortened text: "#e\0x" has size 4 but is written as 02 and two
  // bytes. A length taken from size() would not match the bytes after it.
  const std::string expected = hex("01 00 00 00  01 00 00 00") + hex("02") + "#e" +
                               hex("00 00 00 00  01 00 00 00  00 00 00 00") + hex("02 00") +
                               "np" + hex("09 00 00 00") + hex("02 00") + "ab" +
                               hex("00 00 00 00") + hex("01") + "l";
  EXPECT_EQ(hexOf(expected), hexOf(dlgWritten(package)));
}

TEST(DialogPackage, NamesAndTextsTooLongForTheReaderAreRefusedByTheWriter) {
  enum Where { kLabelId, kPhraseId, kObject, kText };
  struct Case {
    const char* name;
    size_t length;
    Where where;
    const char* refusal;  // null: written
  };
  // The limit for names isn't the width of the length field: 255 fits in the phrase id's one byte
  // and 300 in the object's two, yet both are refused. For texts 65535 is the largest value two
  // bytes can hold.
  const Case cases[] = {
      {"label id of 127", 127, kLabelId, nullptr},
      {"label id of 128", 128, kLabelId, "label id [nnnn"},
      {"phrase id of 127", 127, kPhraseId, nullptr},
      {"phrase id of 255", 255, kPhraseId, "255 bytes, at most 127"},
      {"object of 127", 127, kObject, nullptr},
      {"object of 300", 300, kObject, "300 bytes, at most 127"},
      {"text of 65535", 65535, kText, nullptr},
      {"text of 65536", 65536, kText, "65536 bytes, at most 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogPackage package = dlgPackageInMemory();
    const std::string name(c.length, 'n');
    // The only command of the second phrase. Each row changes one field, so the rest of the
    // package stays valid and a refusal can come only from the length under test.
    DialogCommand& command = package.labels[0].phrases[1].commands[0];
    if (c.where == kLabelId) package.labels[0].id = name;
    if (c.where == kPhraseId) package.labels[0].phrases[0].id = name;
    if (c.where == kObject) command.object = name;
    if (c.where == kText) command.text = name;
    LogCapture log;
    int32_t result = 0;
    const std::string bytes = dlgWritten(package, &result);
    if (!c.refusal) {
      EXPECT_EQ(int32_t(bytes.size()), result);
      DialogPackage back;
      // Names at the limit are read back too, which ties the writer's limit to the reader's: what
      // one accepts the other must take in full.
      EXPECT_EQ(result, dlgRead(bytes, back));
    } else {
      EXPECT_EQ(-1, result);
      EXPECT_TRUE(log.contains(c.refusal));
    }
  }
}

TEST(DialogPackage, KindNamesFollowTheTable) {
  const char* const names[] = {"-- invalid command --", "camera", "voice", "anim", "face",
                               "teleport", "hide", "show", "script", "look", "sound", "play",
                               "stop", "reset"};
  // The kind is the index into the names. Kind 0 has a name as well, although the writer refuses
  // to store it.
  for (uint32_t k = 0; k < 14; ++k) EXPECT_STREQ(names[k], dialogCommandKindName(k)) << k;
  // 14 is the first value past the table. Kinds come unchecked from a file, so the largest
  // unsigned value has to give null too and not be taken as -1.
  for (uint32_t k : {14u, 15u, 0xffffffffu}) EXPECT_EQ(nullptr, dialogCommandKindName(k)) << k;
}

// The dump as the XML writer puts it down: a line break and two blanks per
// depth before each element, single-quoted attributes.
const char kDlgXmlBody[] =
    "\r\n  <root>"
    "\r\n    <package>"
    "\r\n      <label id='start'>"
    "\r\n        <phrase id='v\\a' delay='1.000000'>"
    "\r\n          <commands>"
    "\r\n            <cmd name='camera' delay='0.000000' object=''>[c]</cmd>"
    "\r\n            <cmd name='voice' delay='0.500000' object='npc'/>"
    "\r\n          </commands>"
    "\r\n          <skip>"
    "\r\n            <cmd name='script' delay='0.000000' object=''>s</cmd>"
    "\r\n          </skip>"
    "\r\n        </phrase>"
    "\r\n        <phrase id='#end' delay='0.000000'>"
    "\r\n          <commands>"
    "\r\n            <cmd name='script' delay='0.250000' object=''>x y</cmd>"
    "\r\n          </commands>"
    "\r\n          <skip/>"
    "\r\n        </phrase>"
    "\r\n      </label>"
    "\r\n    </package>"
    "\r\n  </root>";

TEST(DialogPackage, XmlDumpFileHoldsRootAndPackage) {
  TempDir dir;
  // The path names the compiled file; the dump goes beside it with the extension changed, so
  // "talk.dlg" gives "talk.xml".
  ASSERT_TRUE(writeDialogXml(dlgPackageInMemory(), dir.enginePath("talk.dlg")));
  // The first literal is made a std::string because two char arrays can't be joined with +.
  const std::string expected = std::string(
                                   "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
                                   "<?xml-stylesheet type='text/xsl' href=''?>\r\n") +
                               kDlgXmlBody;
  EXPECT_EQ(expected, dir.readFile("talk.xml"));
}

// The percent signs would be consumed or misread if an id, object or text were ever used as a
// printf format, so they have to come out unchanged.
TEST(DialogPackage, XmlDumpWritesIdsAsTheyAre) {
  DialogPackage package = dlgPackageInMemory();
  package.labels[0].id = "100%s%d";
  package.labels[0].phrases[0].id = "%n%%";
  package.labels[0].phrases[0].commands[0].object = "o%s";
  package.labels[0].phrases[0].commands[0].text = "50% & <b>";
  XmlNode holder("holder");
  package.writeXml(holder);
  MemoryStream stream;
  // Writes the node straight to a stream, without the two header lines that the dump file has; the
  // checks below therefore search for fragments.
  ASSERT_GT(holder.write(stream, 0), 0);
  const std::string xml = streamBytes(stream);
  EXPECT_NE(xml.find("<label id='100%s%d'>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<phrase id='%n%%' delay='1.000000'>"), std::string::npos) << xml;
  // Percent signs pass through, but the markup characters in the text are escaped: & becomes &amp;
  // and <b> becomes &lt;b&gt;, or the dump would not parse as XML.
  EXPECT_NE(xml.find("object='o%s'>50% &amp; &lt;b&gt;</cmd>"), std::string::npos) << xml;
}

}  // namespace
