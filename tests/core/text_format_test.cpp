// Bounded formatting: into a text, into a caller's buffer and onto a
// stream; each keeps to its limit and treats a null format as empty.
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "core/memory_stream.h"

namespace {

std::string bounded(size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatBounded(limit, format, args);
  va_end(args);
  return s;
}

// The text formatIntoBuffer leaves in a buffer of `limit` + 1 bytes, and
// whether it stayed inside them (a guard byte follows).
std::string intoBuffer(size_t limit, const char* format, ...) {
  std::string buffer(limit + 2, '#');
  va_list args;
  va_start(args, format);
  const size_t n = formatIntoBuffer(&buffer[0], limit, format, args);
  va_end(args);
  EXPECT_EQ('#', buffer[limit + 1]) << "written past the buffer";
  EXPECT_EQ('\0', buffer[n]);
  return buffer.substr(0, n);
}

}  // namespace

TEST(TextFormat, FormatsWithinTheLimit) {
  const std::string wide(3000, 'w');
  struct Case {
    const char* name;
    size_t limit;
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {"short", 63, formatText(63, "%s = %d", "key", 12), "key = 12"},
      {"cut", 5, formatText(5, "%s", "abcdefgh"), "abcde"},
      {"empty", 10, formatText(10, "%s", ""), ""},
      // Longer than the stack buffer a text is first formatted into.
      {"long", 4000, formatText(4000, "%s!", wide.c_str()), wide + "!"},
      {"long and cut", 2000, formatText(2000, "%s", wide.c_str()), wide.substr(0, 2000)},
      {"null format", 10, bounded(10, nullptr), ""},
      {"va_list form", 3, bounded(3, "%d", 123456), "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.got);
    EXPECT_LE(c.got.size(), c.limit);
  }
}

TEST(TextFormat, FormatsIntoABufferWithoutPassingIt) {
  EXPECT_EQ("key = 12", intoBuffer(63, "%s = %d", "key", 12));
  EXPECT_EQ("abc", intoBuffer(3, "%s", "abcdef"));
  EXPECT_EQ("", intoBuffer(0, "%s", "abc"));
  EXPECT_EQ("", intoBuffer(8, nullptr));
}

TEST(StreamPrintf, WritesTheFormattedTextWithoutTerminator) {
  MemoryStream s;
  EXPECT_EQ(streamPrintf(s, "%s = %d\r\n", "key", 12), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size())), "key = 12\r\n");
  MemoryStream big;
  EXPECT_EQ(streamPrintf(big, "%s", std::string(5000, 'q').c_str()), 2047);
}
