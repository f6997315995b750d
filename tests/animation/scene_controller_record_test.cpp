// The scene controller record's stream form: the field table's bytes, the
// round trip of entries, cut names, refused counts and mutated records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "animation/scene_controller_record.h"
#include "core/memory_stream.h"
#include "tests/support/test_streams.h"

namespace {

// Builds the bytes lowest first by shifting, so the result does not depend on the machine's byte
// order: 0x00100203 becomes 03 02 10 00.
std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}

// The envelope's bytes come from its own writer, so these tests fix only its size of 81 and its
// place within an entry.
std::string envelopeBytes(const BlenderHeader& envelope) {
  MemoryStream out;
  EXPECT_EQ(81, envelope.write(out));
  return streamBytes(out);
}

// The returned count must equal what the stream holds, which checks the return value of each save
// made through this helper.
std::string saved(const SceneControllerRecord& record) {
  MemoryStream out;
  const int32_t written = record.save(out);
  EXPECT_EQ(out.size(), written);
  return streamBytes(out);
}

int32_t loaded(SceneControllerRecord& record, const std::string& bytes) {
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  return record.load(in);
}

// Three 32-bit fields make up the fixed part: flags, object handle and entry count.
TEST(SceneControllerRecordTest, ARecordWithoutEntriesIsTwelveBytes) {
  SceneControllerRecord record;
  record.flags = SceneControllerRecord::kFinished;
  record.object = ObjectHandle(0x00100203u);
  EXPECT_EQ(le32(1) + le32(0x00100203u) + le32(0), saved(record));
}

// An entry is its value, the 81 envelope bytes, a 16-bit name length and the name without a
// terminator. Here that gives 12 + 4 + 81 + 2 + 4 = 103 bytes.
TEST(SceneControllerRecordTest, EntriesFollowInTheirStreamForm) {
  SceneControllerRecord record;
  record.object = ObjectHandle(7u);
  SceneControllerEntry entry;
  entry.value = -3;
  entry.name = "wave";
  entry.envelope.setHigh(0.25f);
  record.entries.push_back(entry);
  const std::string expected =
      le32(0) + le32(7) + le32(1) + le32(uint32_t(-3)) + envelopeBytes(entry.envelope) +
      std::string("\x04\x00", 2) + "wave";
  EXPECT_EQ(expected, saved(record));

  SceneControllerRecord back;
  ASSERT_EQ(int32_t(expected.size()), loaded(back, expected));
  EXPECT_EQ(7u, back.object.value());
  ASSERT_EQ(1u, back.entries.size());
  EXPECT_EQ(-3, back.entries[0].value);
  EXPECT_EQ("wave", back.entries[0].name);
  EXPECT_FLOAT_EQ(0.25f, back.entries[0].envelope.high);
  EXPECT_FALSE(back.finished());
}

// The length 2C 01 is 0x012C = 300. The name keeps 127 characters, yet all 300 must be consumed,
// or the second entry would be read from the middle of the first name.
TEST(SceneControllerRecordTest, ALongNameIsCutAndTheRecordStillLinesUp) {
  SceneControllerEntry entry;
  const std::string name(300, 'n');
  const std::string bytes = le32(0) + le32(9) + le32(2) + le32(1) +
                            envelopeBytes(entry.envelope) + std::string("\x2C\x01", 2) + name +
                            le32(2) + envelopeBytes(entry.envelope) + std::string("\x01\x00", 2) +
                            "x";
  SceneControllerRecord record;
  ASSERT_EQ(int32_t(bytes.size()), loaded(record, bytes));
  ASSERT_EQ(2u, record.entries.size());
  EXPECT_EQ(std::string(127, 'n'), record.entries[0].name);
  EXPECT_EQ(2, record.entries[1].value);
  EXPECT_EQ("x", record.entries[1].name);
}

TEST(SceneControllerRecordTest, ABadCountFailsAndKeepsTheRecord) {
  SceneControllerRecord record;
  record.object = ObjectHandle(5u);
  record.entries.resize(1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The streams carry object handle 1 while the record holds 5 and one entry, so a load that
  // stored fields before it had succeeded would show. The cut entry has its value and envelope but
  // no name length.
  const Case cases[] = {
      {"negative count", le32(0) + le32(1) + le32(uint32_t(-1))},
      {"count beyond the bytes", le32(0) + le32(1) + le32(1000) + std::string(200, '\0')},
      {"cut header", le32(0) + le32(1)},
      {"cut entry", le32(0) + le32(1) + le32(1) + le32(4) + std::string(81, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_LT(loaded(record, c.bytes), 0) << c.what;
    EXPECT_EQ(5u, record.object.value()) << c.what;
    EXPECT_EQ(1u, record.entries.size()) << c.what;
  }
}

// After a clear the record saves as the 12 fixed bytes again.
TEST(SceneControllerRecordTest, ClearDropsTheEntriesAndTheObject) {
  SceneControllerRecord record;
  record.object = ObjectHandle(5u);
  record.entries.resize(3);
  record.clear();
  EXPECT_TRUE(record.entries.empty());
  EXPECT_TRUE(record.object.isNull());
  EXPECT_EQ(12u, saved(record).size());
}

TEST(SceneControllerRecordTest, MutatedRecordsFailOrLoadCleanly) {
  SceneControllerRecord source;
  source.object = ObjectHandle(11u);
  for (const char* name : {"a", "bb", "ccc"}) {
    SceneControllerEntry entry;
    entry.name = name;
    source.entries.push_back(entry);
  }
  const std::string bytes = saved(source);
  // A fixed seed gives the same mutations on each run, so a failing round can be repeated.
  std::mt19937 random(9125);
  for (int round = 0; round < 500; ++round) {
    std::string mutated = bytes;
    for (int i = 0; i < 3; ++i) mutated[random() % mutated.size()] = char(random() & 0xFF);
    // The remainder is below the current size, so every fifth record really loses bytes and may
    // end up empty.
    if (round % 5 == 0) mutated.resize(random() % mutated.size());
    SceneControllerRecord record;
    const int32_t result = loaded(record, mutated);
    EXPECT_LE(result, int32_t(mutated.size())) << round;
    // The entries are checked after failed loads too; whatever was mutated, a name stays within
    // the 127 characters that a load keeps.
    for (const SceneControllerEntry& entry : record.entries) EXPECT_LE(entry.name.size(), 127u);
  }
}

}  // namespace
