// The heap text buffer, bounded formatting and the name and path copies.
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An empty buffer has a null data() but a readable text(), so the text can be used without a null
// check. Moving hands the block over and leaves the source with none.
TEST(SimpleBuffer, AllocateAndFree) {
  SimpleBuffer b;
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_STREQ(b.text(), "");
  ASSERT_TRUE(b.allocate(16));
  EXPECT_EQ(b.size(), 16u);
  for (size_t i = 0; i < 16; ++i) ASSERT_EQ(b.data()[i], 0);
  b.free();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data(), nullptr);

  ASSERT_TRUE(b.allocate(4));
  SimpleBuffer moved(std::move(b));
  EXPECT_EQ(moved.size(), 4u);
  EXPECT_EQ(b.data(), nullptr);
}

// The needed size is the larger of 2048 and the format's length, plus 512: 2047 gives 2560 and
// 3000 gives 3512. A block of 4000 already covers 2560 and stays, while one of 3000 is short of
// 3512.
TEST(FormatToBuffer, SizesTheBlock) {
  struct Case {
    size_t formatLength;
    size_t initialSize;
    size_t wantSize;
  };
  const Case cases[] = {
      {5, 0, 2560},       // a short format
      {2047, 0, 2560},
      {2048, 0, 2560},    // 2048 + 512
      {3000, 0, 3512},
      {5, 4000, 4000},    // a large enough block is kept
      {3000, 3000, 3512}, // a smaller one is replaced
  };
  for (const auto& c : cases) {
    SimpleBuffer b;
    if (c.initialSize) {
      ASSERT_TRUE(b.allocate(c.initialSize));
    }
    // The format has no percent sign, so the output equals it and the returned length is the
    // format's own.
    std::string format(c.formatLength, 'f');
    EXPECT_EQ(formatToBuffer(b, format.c_str()), c.formatLength);
    EXPECT_EQ(b.size(), c.wantSize) << c.formatLength;
    EXPECT_EQ(std::string(b.text()), format);
  }
}

TEST(FormatToBuffer, FormatsCutsAndClears) {
  SimpleBuffer b;
  EXPECT_EQ(formatToBuffer(b, "%s=%d", "speed", 12), 8u);
  EXPECT_STREQ(b.text(), "speed=12");
  EXPECT_EQ(b.size(), 2560u);

  // The whole block is cleared before each format.
  EXPECT_EQ(formatToBuffer(b, "x"), 1u);
  // Starts at 1 because index 0 holds the 'x'. Without the clearing, "peed=12" from the earlier
  // call would still be there.
  for (size_t i = 1; i < b.size(); ++i) ASSERT_EQ(b.data()[i], 0) << i;

  // A result longer than the needed size is cut to it.
  std::string longText(5000, 'q');
  // The size follows the format, not the result: "%s" is short, so the block stays at 2560 bytes,
  // and one of them goes to the terminator.
  EXPECT_EQ(formatToBuffer(b, "%s", longText.c_str()), 2559u);
  EXPECT_EQ(std::string(b.text()), longText.substr(0, 2559));

  // A null format changes nothing.
  SimpleBuffer untouched;
  EXPECT_EQ(formatToBuffer(untouched, nullptr), 0u);
  EXPECT_EQ(untouched.data(), nullptr);
}

TEST(FormatText127, CutsAt126Characters) {
  char target[128];
  // The fill means the terminator must come from the call itself, and it marks bytes the call
  // leaves alone.
  std::memset(target, 'x', sizeof target);
  formatText127(target, "%s %d", "level", 3);
  EXPECT_STREQ(target, "level 3");

  std::memset(target, 'x', sizeof target);
  std::string longText(300, 'a');
  formatText127(target, "%s", longText.c_str());
  EXPECT_EQ(std::strlen(target), 126u);
  EXPECT_EQ(target[127], 'x');  // the 128th byte is never touched
}

TEST(FreeAndNull, FreesAndClears) {
  char* p = static_cast<char*>(std::malloc(8));
  freeAndNull(p);
  EXPECT_EQ(p, nullptr);
  freeAndNull(p);  // a null pointer is fine
  EXPECT_EQ(p, nullptr);
}

// The zeros must reach the end of the field, not just one terminator, so nothing of the previous
// content stays behind the text.
TEST(FixedFields, CopiesAreBoundedAndZeroFilled) {
  struct Case {
    size_t textLength;
    bool path;
  };
  const Case cases[] = {{0, false}, {5, false}, {127, false}, {200, false},
                        {0, true},  {5, true},  {1023, true}, {2000, true}};
  for (const auto& c : cases) {
    const size_t field = c.path ? 1024 : 128;
    // The eight extra bytes keep target[field] inside the array for the 1024-byte field too, so an
    // overrun by one can be seen.
    char target[1024 + 8];
    std::memset(target, 'x', sizeof target);
    std::string text(c.textLength, 't');
    char* r = c.path ? copyPath1024(target, text.c_str()) : copyToNameBuffer(target, text.c_str());
    EXPECT_EQ(r, target);
    // One byte is reserved for the terminator: 200 characters are cut to 127 in a name and 2000 to
    // 1023 in a path, while 5 stay 5.
    const size_t kept = std::min(c.textLength, field - 1);
    EXPECT_EQ(std::string(target), text.substr(0, kept)) << c.textLength;
    for (size_t i = kept; i < field; ++i) ASSERT_EQ(target[i], 0) << c.textLength << " at " << i;
    EXPECT_EQ(target[field], 'x') << "wrote past the field";
  }
  char name[128];
  // `name` is uninitialised here, so reading "" proves that a null source still writes a
  // terminator.
  copyToNameBuffer(name, nullptr);
  EXPECT_STREQ(name, "");
}

}  // namespace
