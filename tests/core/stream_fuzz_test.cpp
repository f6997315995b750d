// Deterministic mutation loops over the readers of outside data that sit on
// the byte streams: text records, text lines and stored integer lists. Each
// mutated input must be handled without a crash, an out-of-bounds access or
// a hang, and leave the stream inside its data. Run under AddressSanitizer
// with -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/grow_array.h"
#include "core/memory_stream.h"
#include "core/text_lines.h"
#include "core/win_file_stream.h"
#include "tests/support/test_support.h"

namespace {

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : m_random(seed) {}

  std::string mutate(std::string data) {
    int steps = 1 + int(next(4));
    for (int i = 0; i < steps; ++i) {
      size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(7)) {
        case 0:  // flip a byte
          if (!data.empty()) data[at] = char(next(256));
          break;
        case 1: {  // insert a byte that matters to the readers
          static const char special[] = {'\r', '\n', ' ', '\0', '-', ','};
          data.insert(at, 1, special[next(sizeof special)]);
          break;
        }
        case 2:  // truncate
          data.resize(at);
          break;
        case 3:  // duplicate a chunk
          if (!data.empty()) data.insert(at, data.substr(next(uint32_t(data.size())), next(64)));
          break;
        case 4:  // erase a chunk
          if (!data.empty()) data.erase(at, next(16));
          break;
        case 5:  // a long run without a line break
          data.insert(at, std::string(1 + next(3000), char('a' + next(26))));
          break;
        default:  // random bytes
          for (uint32_t n = next(8); n > 0; --n) data.insert(at, 1, char(next(256)));
          break;
      }
    }
    return data;
  }

  uint32_t next(uint32_t bound) { return bound ? m_random() % bound : 0; }

 private:
  std::mt19937 m_random;
};

const char* const kRecordSeeds[] = {
    "pos 1 2 3\r\nrot 0 0 0 1\r\nscale 1\r\n",
    "comment\n  indented\npos 4\n\nend 0\n",
    "pos   spaced value\rrot x\n\rend 1",
};

TEST(StreamFuzz, TextRecords) {
  LogCapture quiet;  // the error lines are expected; keep them off stderr
  TempDir dir;
  Mutator mutator(20240601);
  const char* fields[] = {"pos", "rot", "scale", "end"};
  for (int round = 0; round < 300; ++round) {
    std::string data = mutator.mutate(kRecordSeeds[round % 3]);
    dir.writeFile("f.txt", data);
    auto s = WinFileStream::openFileForRead(dir.enginePath("f.txt"));
    ASSERT_NE(s, nullptr);
    // Every successful read consumes a line, so this ends; the bound only
    // turns a hang into a failure.
    for (int reads = 0; reads < 10000; ++reads) {
      ASSERT_LT(reads, 9999) << "no progress in round " << round;
      char out[16];
      std::memset(out, 0x55, sizeof out);
      int32_t used = 0;
      const char* field = fields[mutator.next(4)];
      const char* alternative = mutator.next(2) ? "end" : nullptr;
      const int32_t before = s->tell();
      int32_t r = s->readValidData(field, alternative, &used, out, 12, "fuzz", mutator.next(2));
      ASSERT_GE(s->tell(), 0);
      ASSERT_LE(s->tell(), s->size());
      ASSERT_EQ(out[12], 0x55) << "wrote past the output buffer in round " << round;
      if (r < 0) {
        ASSERT_TRUE(r == -2 || r == -3 || r == -4) << r;
        // -4 stops before the alternative's line, the others where they began.
        if (r == -4) {
          ASSERT_GE(s->tell(), before);
        } else {
          ASSERT_EQ(s->tell(), before) << "a failed read moved in round " << round;
        }
        break;
      }
      ASSERT_GT(s->tell(), before);
      ASSERT_LE(std::strlen(out), 11u);
    }
  }
}

TEST(StreamFuzz, TextLines) {
  Mutator mutator(777);
  const std::string seed = "[game]\r\ncompany=Maker\r\n\r\n  spaced = 1 \nlast";
  for (int round = 0; round < 500; ++round) {
    std::string data = mutator.mutate(seed);
    MemoryStream s(data.data(), int32_t(data.size()));
    const bool keepRaw = round % 2 == 0;
    TextLines lines;
    ASSERT_TRUE(lines.read(s, keepRaw));
    const size_t zero = data.find('\0');
    EXPECT_EQ(lines.text(), data.substr(0, zero));
    EXPECT_EQ(s.tell(), zero == std::string::npos ? s.size() : int32_t(zero) + 1);
    size_t total = 0;
    for (const auto& line : lines.lines()) {
      ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
      if (!keepRaw) {
        ASSERT_FALSE(line.empty());
      }
      total += line.size();
    }
    ASSERT_LE(total, lines.text().size());
  }
}

TEST(StreamFuzz, IntListLoad) {
  LogCapture quiet;
  Mutator mutator(4357);
  MemoryStream seedStream;
  IntList seed;
  for (int32_t v : {5, -1, 70000, 0}) seed.append(v);
  ASSERT_GT(seed.save(seedStream), 0);
  const std::string stored(reinterpret_cast<const char*>(seedStream.buffer()),
                           size_t(seedStream.size()));
  for (int round = 0; round < 500; ++round) {
    std::string data = mutator.mutate(stored);
    MemoryStream s(data.data(), int32_t(data.size()));
    IntList list;
    int32_t r = list.load(s);
    if (r < 0) {
      EXPECT_EQ(list.count(), 0);
    } else {
      EXPECT_EQ(r, 4 + 4 * list.count());
      EXPECT_LE(r, int32_t(data.size()));
      EXPECT_EQ(s.tell(), r);
    }
  }
}

}  // namespace
