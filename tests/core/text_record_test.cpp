// Text records "name value" read line by line from a file stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/win_file_stream.h"
#include "tests/support/test_support.h"

namespace {

// Each test writes its text to the one file r.txt, opens it and reads through readField, which
// leaves its outcome in out, consumed and value. These members hold the latest call only, so check
// them before the next read.
class TextRecords : public ::testing::Test {
 protected:
  std::unique_ptr<WinFileStream> open(const std::string& text) {
    dir.writeFile("r.txt", text);
    return WinFileStream::openFileForRead(dir.enginePath("r.txt"));
  }
  // Reads `field` into `value`; returns the result.
  int32_t readField(WinFileStream& s, const char* field, const char* alternative = nullptr,
                    bool allowEmpty = false, int32_t capacity = 64) {
    // The fill makes untouched bytes visible: a test can tell a cleared or copied byte from one
    // the call never wrote.
    std::memset(out, 'x', sizeof out);
    // No expected count is negative, so -99 afterwards means the call did not store a count.
    consumed = -99;
    int32_t r = s.readValidData(field, alternative, &consumed, out, capacity, "poses", allowEmpty);
    // The scan is bounded because a call that writes nothing leaves no terminator in out; value is
    // then 64 times 'x'.
    value = std::string(out, strnlen(out, sizeof out));
    return r;
  }

  TempDir dir;
  LogCapture log;
  char out[64];
  int32_t consumed = 0;
  std::string value;
};

TEST_F(TextRecords, LineBreaksOfAllKinds) {
  // CR LF, a lone LF and a lone CR end a line alike; LF LF is one break.
  const char* texts[] = {"pos 1\r\nrot 2", "pos 1\nrot 2", "pos 1\rrot 2", "pos 1\n\nrot 2",
                         "pos 1\n\rrot 2"};
  for (const char* text : texts) {
    auto s = open(text);
    ASSERT_NE(s, nullptr);
    // The result is the length of the line without its break: "pos 1" is 5 whichever break
    // follows.
    EXPECT_EQ(readField(*s, "pos"), 5) << text;
    EXPECT_EQ(value, "1") << text;
    EXPECT_EQ(readField(*s, "rot"), 5) << text;
    EXPECT_EQ(value, "2") << text;
    EXPECT_EQ(s->line, 2) << text;
    EXPECT_EQ(readField(*s, "pos"), -2) << text;  // end of the file
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(TextRecords, LastLineKeepsASingleBreak) {
  auto s = open("name value\n");
  ASSERT_NE(s, nullptr);
  // 4 for the name, 1 for the blank, 5 for the value and 1 for the line feed that ends the file
  // make 11. The same line feed with more text after it is not counted, as the test above shows.
  EXPECT_EQ(readField(*s, "name"), 11);
  EXPECT_EQ(value, "value\n");
  EXPECT_EQ(consumed, 11);
}

TEST_F(TextRecords, BlanksBeforeTheValueAreSkipped) {
  auto s = open("count   42 and more\r\n");
  ASSERT_NE(s, nullptr);
  EXPECT_GT(readField(*s, "count"), 0);
  EXPECT_EQ(value, "42 and more");
  // The whole output buffer was cleared before the copy.
  for (size_t i = value.size(); i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(TextRecords, ValueIsCutToTheBuffer) {
  auto s = open("name abcdefgh\r\n");
  ASSERT_NE(s, nullptr);
  // The result still counts the whole line, 4 + 1 + 8 = 13, so it cannot be used as the length of
  // the copied value. A capacity of 4 holds three characters and the terminator.
  EXPECT_EQ(readField(*s, "name", nullptr, false, 4), 13);
  EXPECT_EQ(value, "abc");
  EXPECT_EQ(out[4], 'x');  // nothing written past the capacity
}

TEST_F(TextRecords, LinesWithoutANameAreSkipped) {
  auto s = open("comment\r\n  indented line\r\nsize 3\r\n");
  ASSERT_NE(s, nullptr);
  // Skipped lines add to the result, but their breaks do not: "comment" is 7, the indented line
  // with its two leading blanks 15 and "size 3" 6. A leading blank leaves the name empty, so that
  // line is skipped too.
  EXPECT_EQ(readField(*s, "size"), 7 + 15 + 6);
  EXPECT_EQ(value, "3");
  EXPECT_EQ(s->line, 3);
}

TEST_F(TextRecords, OnlySkippedLinesRestoreTheStart) {
  auto s = open("comment\r\nanother");
  ASSERT_NE(s, nullptr);
  // The end is reached with nothing but skipped lines behind it, so position and line count both
  // go back to where the call began.
  EXPECT_EQ(readField(*s, "size"), -2);
  EXPECT_EQ(consumed, -99);  // left unchanged
  EXPECT_EQ(s->tell(), 0);
  EXPECT_EQ(s->line, 0);
}

TEST_F(TextRecords, AnotherFieldIsAnError) {
  auto s = open("pos 1\r\nrot 2\r\n");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(readField(*s, "pos"), 5);
  const int32_t before = s->tell();
  EXPECT_EQ(readField(*s, "scale"), -3);
  EXPECT_TRUE(log.has("[poses] line 2: readValidData: Expected [scale] field, but found [rot]."))
      << ::testing::PrintToString(log.texts());
  // The count is stored even on this failure: 5 is the length of "rot 2", the line that was found
  // and then given back.
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(s->tell(), before);
  EXPECT_EQ(s->line, 1);
  // Since the position was restored, the refused line can be read again under its right name.
  EXPECT_EQ(readField(*s, "rot"), 5);
}

TEST_F(TextRecords, AlternativeFieldStepsBackOverItsLine) {
  auto s = open("comment\r\nend 0\r\n");
  ASSERT_NE(s, nullptr);
  // Finding the alternative is an expected outcome, so it has its own result and logs nothing. The
  // skipped comment stays consumed: 7 characters and CR LF put the position at 9, not at 0.
  EXPECT_EQ(readField(*s, "point", "end"), -4);
  EXPECT_EQ(consumed, -99);
  EXPECT_EQ(s->tell(), 9);  // before the line "end 0", after the comment
  EXPECT_EQ(s->line, 1);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(readField(*s, "end"), 5);

  // An empty alternative does not match anything.
  auto t = open("end 0\r\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(readField(*t, "point", ""), -3);
}

TEST_F(TextRecords, EmptyLines) {
  auto s = open("a 1\r\n\r\nb 2\r\n");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(readField(*s, "a"), 3);
  // The same -2 as at the end of the file. What differs is the logged message and the stored count
  // of 0, where the end leaves the count unchanged.
  EXPECT_EQ(readField(*s, "b"), -2);
  EXPECT_TRUE(
      log.has("[poses] line 2: readValidData: Unexpected empty line. Expected field [b]"));
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(s->tell(), 5);
  EXPECT_EQ(s->line, 1);

  EXPECT_EQ(readField(*s, "b", nullptr, true), 3);
  EXPECT_EQ(value, "2");
  EXPECT_EQ(s->line, 3);
}

TEST_F(TextRecords, EmptyFile) {
  auto s = open("");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(readField(*s, "a"), -2);
  EXPECT_EQ(s->line, 0);
}

TEST_F(TextRecords, OverlongLineIsCutAndItsRestPassedOver) {
  const std::string tail(3000, 'z');
  auto s = open("data " + tail + "\r\nnext 7\r\n");
  ASSERT_NE(s, nullptr);
  char big[4096];
  int32_t used = 0;
  // A local buffer is used because the fixture's 64 bytes would cut the value long before the line
  // limit does.
  int32_t r = s->readValidData("data", nullptr, &used, big, int32_t(sizeof big), "poses", false);
  EXPECT_EQ(r, 2047);
  // Of the 2047 characters kept, "data " takes 5, which leaves 2042 for the value.
  EXPECT_EQ(std::string(big), tail.substr(0, 2042));
  EXPECT_EQ(readField(*s, "next"), 6);
  EXPECT_EQ(value, "7");
  EXPECT_EQ(s->line, 2);
}

TEST_F(TextRecords, NullArgumentsAreSafe) {
  auto s = open("a 1\r\n");
  ASSERT_NE(s, nullptr);
  // With no output buffer the field is still matched and its line length returned; only the copy
  // drops out.
  EXPECT_EQ(s->readValidData("a", nullptr, nullptr, nullptr, 0, nullptr, false), 3);
  ASSERT_TRUE(s->seekTo(0));
  s->line = 0;
  // A null field name matches nothing here and prints as an empty name; the null source name
  // prints as empty brackets.
  EXPECT_EQ(s->readValidData(nullptr, nullptr, nullptr, nullptr, 0, nullptr, false), -3);
  EXPECT_TRUE(log.has("[] line 1: readValidData: Expected [] field, but found [a]."));
}

}  // namespace
