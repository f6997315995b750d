// The shared helpers of every stream: exact reads and writes of values,
// bounded strings, the bytes left and the running byte count.
#include "core/data_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"

namespace {

TEST(DataStream, ExactValuesRoundTrip) {
  MemoryStream s;
  EXPECT_EQ(s.writeValue(uint32_t(0xA1B2C3D4)), 4);
  EXPECT_EQ(s.writeValue(int16_t(-2)), 2);
  EXPECT_EQ(s.writeValue(1.5f), 4);
  EXPECT_EQ(s.size(), 10);
  // Values are stored little-endian, byte for byte.
  EXPECT_EQ(s.buffer()[0], 0xD4);
  EXPECT_EQ(s.buffer()[3], 0xA1);

  ASSERT_TRUE(s.seekTo(0));
  EXPECT_EQ(s.remaining(), 10);
  uint32_t a = 0;
  int16_t b = 0;
  float c = 0;
  EXPECT_EQ(s.readValue(a), 4);
  EXPECT_EQ(s.readValue(b), 2);
  EXPECT_EQ(s.readValue(c), 4);
  EXPECT_EQ(a, 0xA1B2C3D4u);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 1.5f);
  EXPECT_EQ(s.remaining(), 0);
}

TEST(DataStream, ShortReadsAreErrors) {
  const uint8_t bytes[] = {1, 2, 3};
  MemoryStream s(bytes, 3);
  uint32_t v = 0;
  EXPECT_EQ(s.readValue(v), -1);  // three bytes are not a u32

  MemoryStream t(bytes, 3);
  uint8_t out[4] = {};
  EXPECT_EQ(t.readExact(out, 0), 0);
  EXPECT_EQ(t.readExact(out, -1), -1);
  EXPECT_EQ(t.readExact(out, 2), 2);
  EXPECT_EQ(t.readExact(out, 2), -1);
  EXPECT_EQ(t.readExact(out, 1), -1);  // at the end

  // A borrowed buffer that cannot take the whole value reports failure.
  uint8_t target[2] = {};
  MemoryStream w(target, 2);
  EXPECT_EQ(w.writeValue(uint32_t(7)), -1);
  EXPECT_EQ(w.writeExact(out, -1), -1);
}

TEST(DataStream, BoundedStrings) {
  MemoryStream s;
  EXPECT_EQ(s.writeString8("name"), 5);
  EXPECT_EQ(s.writeString16("a longer text"), 15);
  EXPECT_EQ(s.writeString8(""), 1);
  EXPECT_EQ(s.writeString8(std::string(256, 'x')), -1);
  EXPECT_EQ(s.writeString16(std::string(65536, 'x')), -1);
  ASSERT_TRUE(s.seekTo(0));
  std::string a, b, c;
  EXPECT_EQ(s.readString8(a), 5);
  EXPECT_EQ(s.readString16(b), 15);
  EXPECT_EQ(s.readString8(c), 1);
  EXPECT_EQ(a, "name");
  EXPECT_EQ(b, "a longer text");
  EXPECT_EQ(c, "");
}

TEST(DataStream, BoundedStringRefusals) {
  struct Case {
    std::string bytes;
    size_t maxLength;
    bool wide;
  };
  const Case cases[] = {
      {std::string("\x05" "abc", 4), 255, false},        // length past the end
      {std::string("\x05" "abcde", 6), 4, false},        // longer than allowed
      {std::string(""), 255, false},                      // no length at all
      {std::string("\x04\x00" "abc", 5), 65535, true},   // length past the end
      {std::string("\x03\x00" "abc", 5), 2, true},       // longer than allowed
      {std::string("\x03", 1), 65535, true},              // half a length
  };
  for (const auto& c : cases) {
    MemoryStream s(c.bytes.data(), int32_t(c.bytes.size()));
    std::string out = "kept";
    int32_t r = c.wide ? s.readString16(out, c.maxLength) : s.readString8(out, c.maxLength);
    EXPECT_EQ(r, -1) << "case of " << c.bytes.size() << " bytes";
  }
}

TEST(DataStream, AddCount) {
  int32_t total = 0;
  EXPECT_TRUE(addCount(total, 4));
  EXPECT_TRUE(addCount(total, 0));
  EXPECT_EQ(total, 4);
  EXPECT_FALSE(addCount(total, -3));
  EXPECT_EQ(total, -3);
}

}  // namespace
