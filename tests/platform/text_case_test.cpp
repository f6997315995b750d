// Case folding of the program's texts and the in-place comparison against a
// lowered text.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

using namespace platform;

TEST(PlatformTextCase, EqualsLoweredFoldsAsciiAndCyrillicOnTheGivenLength) {
  struct Case {
    const char* text;
    std::string lower;
    size_t maxChars;
    bool equal;
  } cases[] = {
      {"Data", "data", size_t(-1), true},
      {"DATA", "data", size_t(-1), true},
      {"data", "Data", size_t(-1), false},  // the second text must be lowered
      {"Dat", "data", size_t(-1), false},
      {"Datas", "data", size_t(-1), false},
      {"", "", size_t(-1), true},
      {"", "a", size_t(-1), false},
      {"\xC4\xCE\xCC", "\xE4\xEE\xEC", size_t(-1), true},  // Cyrillic capitals
      {"\xE4\xEE\xEC", "\xE4\xEE\xEC", size_t(-1), true},
      {"Data-Tail", "data", 4, true},  // cut before the comparison
      {"Data", "data", 3, false},      // a cut text is shorter than the lowered one
      {"Data", "dat", 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, equalsLowered(c.text, c.lower, c.maxChars)) << c.text << " " << c.maxChars;
    // Without a cut it agrees with lowering a copy.
    if (c.maxChars == size_t(-1)) {
      EXPECT_EQ(lowerAnsi(c.text) == c.lower, equalsLowered(c.text, c.lower)) << c.text;
    }
  }
}
