// The bounded text fields of binary records: a u8 or u16 length, then the
// bytes; kept to the field's characters while the stored bytes are all
// consumed, so the record's next field still lines up.
#include "core/text_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

struct ReadCase {
  const char* name;
  int prefixBytes;
  std::string stored;  // the field, then one u8 marker 0x5a
  size_t keep;
  bool ok;
  std::string text;
  uint8_t marker;  // what the u8 after the field reads (0 when it fails)
};

}  // namespace

TEST(TextFields, ReadCutTextKeepsTheFieldAndSkipsTheSurplus) {
  const std::string max127(127, 'n');
  const std::string long130(130, 'n');
  const ReadCase cases[] = {
      {"u8 length", 1, hex("03") + "abc" + hex("5a"), 127, true, "abc", 0x5a},
      {"u16 length", 2, hex("03 00") + "abc" + hex("5a"), 127, true, "abc", 0x5a},
      {"empty", 1, hex("00 5a"), 127, true, "", 0x5a},
      {"u16 length of 260", 2, hex("04 01") + std::string(260, 'x') + hex("5a"), 127, true,
       std::string(127, 'x'), 0x5a},
      {"the field's 127 characters", 1, hex("7f") + max127 + hex("5a"), 127, true, max127, 0x5a},
      {"130 stored, 127 kept", 1, hex("82") + long130 + hex("5a"), 127, true, max127, 0x5a},
      {"a narrower field", 2, hex("05 00") + "abcde" + hex("5a"), 2, true, "ab", 0x5a},
      {"a zero byte ends the text", 1, hex("05") + std::string("ab\0cd", 5) + hex("5a"), 127,
       true, "ab", 0x5a},
      {"length past the end", 1, hex("09") + "abc", 127, false, "before", 0},
      {"u16 length past the end", 2, hex("00 01") + "abc", 127, false, "before", 0},
      {"no length at all", 2, hex("03"), 127, false, "before", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream s;
    fillStream(s, c.stored);
    FieldReader r(s);
    std::string text = "before";
    uint8_t marker = 0;
    readCutText(r, c.prefixBytes, text, c.keep).u8(marker);
    EXPECT_EQ(c.ok, bool(r));
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.marker, marker);
    // A failed field reads nothing: the stream stays before its bytes.
    if (!c.ok) {
      EXPECT_LE(s.tell(), c.prefixBytes);
    }
  }
}

TEST(TextFields, WriteCutTextStoresTheLengthAndTheKeptBytes) {
  struct Case {
    const char* name;
    int prefixBytes;
    std::string text;
    size_t keep;
    std::string bytes;
  };
  const Case cases[] = {
      {"u8 length", 1, "abc", 127, hex("03") + "abc"},
      {"u16 length", 2, "abc", 127, hex("03 00") + "abc"},
      {"empty", 2, "", 127, hex("00 00")},
      {"cut to the field", 1, std::string(200, 'q'), 127, hex("7f") + std::string(127, 'q')},
      {"cut at a zero byte", 1, std::string("ab\0cd", 5), 127, hex("02") + "ab"},
      {"a narrower field", 2, "abcdef", 4, hex("04 00") + "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream s;
    FieldWriter w(s);
    writeCutText(w, c.prefixBytes, c.text, c.keep);
    ASSERT_TRUE(w);
    EXPECT_EQ(hexOf(c.bytes), hexOf(streamBytes(s)));
  }
}
