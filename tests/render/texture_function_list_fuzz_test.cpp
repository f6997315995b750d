// A deterministic mutation loop over texture names with function prefixes:
// every mutated name must parse or be refused with a log line, a parsed list
// must write a canonical text that reads back to the same list, and applying
// it to a small image must end in an image or a logged failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "files/image_buffer.h"
#include "render/texture_function_list.h"
#include "tests/support/test_support.h"

namespace {

const char* const kSeeds[] = {
    ">clamp;mono;>icon",
    ">border=2,1,0,0;>logo",
    ">atlas=0,0,0.5,0.5,1;>sheet",
    ">blurx=5;blury=3;>img",
    ">alphadilation=halo;clamp;>spot",
    ">atlas=0.25,0.5,0.75,1,0;mono;border=0,0,2,0;blury=4;>a",
    "plain_texture",
};

const char* const kPieces[] = {">", ";", "=", ",", "border=", "mono", "clamp", "atlas=",
                               "alphadilation=", "blurx=", "blury=", "-1", "0,5", "1e9",
                               "99999999999", "1", "0.5", "\xff"};

class NameMutator {
 public:
  explicit NameMutator(uint32_t seed) : m_random(seed) {}

  std::string mutate(std::string name) {
    const int steps = 1 + int(next(4));
    for (int i = 0; i < steps; ++i) {
      const size_t at = name.empty() ? 0 : next(uint32_t(name.size() + 1));
      switch (next(5)) {
        case 0:  // a lost stretch
          if (!name.empty()) name.erase(at, 1 + next(4));
          break;
        case 1:  // a piece of the language
          name.insert(at, kPieces[next(sizeof kPieces / sizeof *kPieces)]);
          break;
        case 2:  // a stray byte
          name.insert(name.begin() + long(std::min(at, name.size())), char(next(256)));
          break;
        case 3:  // a changed byte
          if (!name.empty()) name[std::min(at, name.size() - 1)] = char(next(256));
          break;
        default:  // a repeated stretch
          if (!name.empty()) {
            size_t from = next(uint32_t(name.size()));
            name.insert(std::min(at, name.size()), name.substr(from, 1 + next(8)));
          }
          break;
      }
    }
    return name;
  }

 private:
  uint32_t next(uint32_t bound) { return bound ? uint32_t(m_random() % bound) : 0; }
  std::mt19937 m_random;
};

TEST(TextureFunctionListFuzzTest, MutatedNamesParseOrFailCleanly) {
  ImageBuffer base;
  ASSERT_TRUE(base.allocate(6, 5, 4, 0));
  for (int i = 0; i < base.size(); ++i) base.pixels()[i] = uint8_t(i * 37);
  NameMutator mutator(20261216);
  for (int round = 0; round < 3000; ++round) {
    const std::string name = mutator.mutate(kSeeds[round % (sizeof kSeeds / sizeof *kSeeds)]);
    SCOPED_TRACE(testing::PrintToString(name));
    LogCapture log;
    TextureFunctionList list;
    if (!list.parse(name)) {
      ASSERT_TRUE(log.contains("Words sequence is broken"));
      ASSERT_TRUE(list.name().empty());
      ASSERT_EQ(list.flags(), 0u);
      continue;
    }
    ASSERT_LE(list.name().size(), 127u);
    ASSERT_LE(list.maskName().size(), 127u);
    ASSERT_EQ(list.any(), list.flags() != 0);
    const float* atlas = list.atlas();
    ASSERT_TRUE(atlas[0] >= 0.0f && atlas[0] <= atlas[2] && atlas[2] <= 1.0f);
    ASSERT_TRUE(atlas[1] >= 0.0f && atlas[1] <= atlas[3] && atlas[3] <= 1.0f);
    const std::string text = list.format();
    ASSERT_LE(text.size(), 255u);
    if (list.any() && text.size() < 255) {
      TextureFunctionList again;
      ASSERT_TRUE(again.parse(text)) << text;
      ASSERT_EQ(again.flags(), list.flags()) << text;
      ASSERT_EQ(again.name(), list.name()) << text;
      ASSERT_EQ(again.format(), text);
    }
    ImageBuffer out;
    const ImageBuffer* result = list.apply(base, out);
    if (!list.any()) {
      ASSERT_EQ(result, &base);
    } else if (result) {
      ASSERT_EQ(result, &out);
      ASSERT_EQ(out.size(), out.width() * out.height() * out.bytesPerPixel());
    } else {
      ASSERT_TRUE(log.contains("texture function: cast failed"));
    }
  }
}

}  // namespace
