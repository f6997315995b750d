// Texts and text streams split into lines.
#include "core/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "tests/support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// In these cases an empty line appears between two texts only where whole CR LF pairs follow each
// other: three pairs give two empty lines. LF LF, LF CR, CR CR and CR LF CR each close just one
// line.
TEST(TextLines, Split) {
  struct Case {
    std::string text;
    bool keepRaw;
    Lines lines;
  };
  const Case cases[] = {
      {"a\r\n\r\nb", true, {"a", "", "b"}},
      {"a\n\nb", true, {"a", "b"}},  // LF LF is one break
      {"a\n\rb", true, {"a", "b"}},
      {"a\r\n\rb", true, {"a", "b"}},
      {"a\r\rb", true, {"a", "b"}},
      {"a\r\n\r\n\r\nb", true, {"a", "", "", "b"}},
      {"a\rb\nc", true, {"a", "b", "c"}},
      {"last line", true, {"last line"}},
      {"ends with a break\r\n", true, {"ends with a break"}},
      {"", true, {""}},  // the appended break makes one empty line
      {"\r\n", true, {""}},
      {"  spaced  \r\n", true, {"  spaced  "}},
      {"  spaced  \r\n", false, {"spaced"}},
      {"a\r\n\r\n\r\nb", false, {"a", "b"}},  // empty lines dropped
      {"x\r\n   \r\ny", false, {"x", " ", "y"}},  // blanks only keep one blank
      {"", false, {}},
  };
  for (const auto& c : cases) {
    TextLines lines;
    lines.split(c.text, c.keepRaw);
    EXPECT_EQ(lines.lines(), c.lines) << ::testing::PrintToString(c.text) << " raw " << c.keepRaw;
    EXPECT_EQ(lines.count(), int32_t(c.lines.size()));
    // text() returns the input unchanged, even when keepRaw is false and lines were trimmed or
    // dropped.
    EXPECT_EQ(lines.text(), c.text);
  }
}

// A second split must start from an empty list; appending would leave four lines here instead of
// one.
TEST(TextLines, SplitReplacesEarlierLines) {
  TextLines lines;
  lines.split("a\nb\nc", true);
  lines.split("d", true);
  EXPECT_EQ(lines.lines(), (Lines{"d"}));
  EXPECT_EQ(lines.line(0), "d");
}

TEST(TextLines, ReadStopsAtAZeroByte) {
  // The explicit length keeps the bytes after the zero: 3 for "x=1", 1 for the zero and 9 for
  // "more data" make 13.
  const std::string data("x=1\0more data", 13);
  MemoryStream s(data.data(), int32_t(data.size()));
  TextLines lines;
  EXPECT_TRUE(lines.read(s, true));
  EXPECT_EQ(lines.lines(), (Lines{"x=1"}));
  EXPECT_EQ(lines.text(), "x=1");
  EXPECT_EQ(s.tell(), 4);  // just after the zero byte

  // The first read consumed the zero byte, so a second one continues at 4 and takes the next text.
  // Stopping on the zero instead would give this read an empty text.
  TextLines rest;
  EXPECT_TRUE(rest.read(s, true));
  EXPECT_EQ(rest.lines(), (Lines{"more data"}));
  EXPECT_EQ(s.tell(), 13);
}

TEST(TextLines, ReadFromThePosition) {
  const std::string data = "skip\r\nkey=value\r\n";
  MemoryStream s(data.data(), int32_t(data.size()));
  // Six bytes pass "skip" and its CR LF, so reading has to begin at the stream's position and not
  // at its start.
  ASSERT_TRUE(s.seekTo(6));
  TextLines lines;
  EXPECT_TRUE(lines.read(s, false));
  EXPECT_EQ(lines.lines(), (Lines{"key=value"}));
  EXPECT_EQ(s.tell(), int32_t(data.size()));

  // At the end there is nothing to read.
  TextLines none;
  // Having nothing left counts as success, so a caller must look at count() to notice the end.
  EXPECT_TRUE(none.read(s, false));
  EXPECT_EQ(none.count(), 0);
}

TEST(TextLines, ReadTakesAtMostAMegabyte) {
  std::string data(size_t(TextLines::kReadMax) + 100, 'a');
  // The break at index 10 makes a first line of 10 characters. With the break itself that takes 11
  // of the kReadMax bytes, leaving kReadMax - 11 for the second line.
  data[10] = '\n';
  MemoryStream s(data.data(), int32_t(data.size()));
  TextLines lines;
  EXPECT_TRUE(lines.read(s, true));
  EXPECT_EQ(lines.text().size(), size_t(TextLines::kReadMax));
  // The 100 bytes beyond the limit stay unread in the stream, and the cut is not reported as a
  // failure.
  EXPECT_EQ(s.tell(), TextLines::kReadMax);
  ASSERT_EQ(lines.count(), 2);
  EXPECT_EQ(lines.line(1).size(), size_t(TextLines::kReadMax) - 11);
}

TEST(TextLines, ReadATextFile) {
  TempDir dir;
  dir.writeFile("setup.ini", "[game]\r\ncompany=Maker\r\n\r\nlanguage=en\r\n");
  auto file = openTextFile(dir.enginePath("setup.ini"));
  ASSERT_NE(file, nullptr);
  TextLines lines;
  EXPECT_TRUE(lines.read(*file, true));
  EXPECT_EQ(lines.lines(), (Lines{"[game]", "company=Maker", "", "language=en"}));
  // A missing file gives a null pointer, so the result must be checked before it is dereferenced
  // for read().
  EXPECT_EQ(openTextFile(dir.enginePath("missing.ini")), nullptr);
}

}  // namespace
