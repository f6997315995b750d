// The savers' list of unsigned values: count, then the values, 4 bytes each.
#include <gtest/gtest.h>

#include "core/grow_array.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

TEST(U32ArrayTest, WritesTheCountThenTheValues) {
  struct Case {
    std::vector<uint32_t> values;
    const char* bytes;
  };
  const Case cases[] = {
      {{}, "00 00 00 00"},
      {{0x11223344u}, "01 00 00 00  44 33 22 11"},
      {{1u, 0xFFFFFFFFu, 0x100u}, "03 00 00 00  01 00 00 00  ff ff ff ff  00 01 00 00"},
  };
  for (const Case& c : cases) {
    U32Array list;
    for (uint32_t v : c.values) list.append(v);
    MemoryStream out;
    const std::string expected = hex(c.bytes);
    EXPECT_EQ(int32_t(expected.size()), list.write(out));
    EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));
  }
}

TEST(U32ArrayTest, AFailedWriteGivesItsError) {
  U32Array list;
  list.append(7);
  list.append(8);
  // Room for the count and one value only: the values' write comes up short.
  char room[8] = {};
  MemoryStream borrowed(room, int32_t(sizeof room));
  EXPECT_LT(list.write(borrowed), 0);
  // No room at all: the count's write fails.
  MemoryStream none(room, 0);
  EXPECT_LT(list.write(none), 0);
}
