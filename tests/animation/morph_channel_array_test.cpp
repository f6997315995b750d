// The viseme pose sets of a skeleton: golden bytes of the stored form, counts that are
// negative, too large or not all there refused with the list left empty,
// a mutation loop, and the factory through which meshes get a list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "animation/morph_channel_array.h"
#include "core/memory_stream.h"
#include "geometry/zelk_mesh.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

// A set whose 80 floats, in stored order (per pose rotation x, y, z, w,
// position, scale), take their bits from 320 bytes.
VisemePoseSet setOfBytes(const std::string& bytes) {
  VisemePoseSet set;
  const char* at = bytes.data();
  for (PoseTransform& pose : set.poses) {
    // Each pose takes its floats as rotation, position, scale, the same order as the stored form:
    // 4 + 3 + 3 floats of 4 bytes are 40 bytes, and eight poses use up 320.
    for (float* field : {pose.rotation, pose.position, pose.scale}) {
      const int n = field == pose.rotation ? 4 : 3;
      // Copying bits instead of assigning numbers lets a test choose arbitrary bytes for a float.
      // Nothing checks the length here, so the string must hold at least 320 bytes.
      for (int k = 0; k < n; ++k, at += 4) std::memcpy(&field[k], at, 4);
    }
  }
  return set;
}

// One byte 11, 318 fill bytes and one byte 99 make exactly 320. The distinct ends make a record
// shifted by even one byte compare unequal.
VisemePoseSet recordOf(char fill) { return setOfBytes(hex("11") + std::string(318, fill) + hex("99")); }

// The stored form of records filled with these bytes, written by hand.
std::string stored(const char* count, const std::string& fills) {
  // The count is passed as hex text, separately from the fills, so that a caller can make it
  // disagree with the records that follow.
  std::string out = hex(count);
  for (char f : fills) out += hex("11") + std::string(318, f) + hex("99");
  return out;
}

}  // namespace

TEST(MorphChannelArray, WritesTheCountAndTheRawRecords) {
  MorphChannelArray list;
  list.records = {recordOf('a'), recordOf('b')};
  MemoryStream out;
  EXPECT_EQ(4 + 640, list.write(out));
  EXPECT_EQ(hexOf(stored("02 00 00 00", "ab")), hexOf(streamBytes(out)));

  // An empty list still writes its count, so a reader finds four bytes and not nothing.
  MorphChannelArray none;
  MemoryStream empty;
  EXPECT_EQ(4, none.write(empty));
  EXPECT_EQ("00 00 00 00", hexOf(streamBytes(empty)));
}

// Two fields far apart are changed, position y of the first pose and scale z of the last, so that
// a wrong field order or pose order shows up at a known offset.
TEST(MorphChannelArray, ASetIsEightPosesOfTenFloatsInFieldOrder) {
  MorphChannelArray list;
  VisemePoseSet set;
  set.poses[0].position[1] = 2.0f;
  set.poses[7].scale[2] = -1.0f;
  list.records = {set};
  MemoryStream out;
  ASSERT_EQ(4 + 320, list.write(out));
  // Rotation (0, 0, 0, 1), position, scale of each pose.
  const std::string identity = hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f");
  const std::string unit = hex("00 00 80 3f 00 00 80 3f 00 00 80 3f");
  const std::string zero = hex("00 00 00 00 00 00 00 00 00 00 00 00");
  std::string expected = hex("01 00 00 00") + identity +
                         hex("00 00 00 00 00 00 00 40 00 00 00 00") + unit;
  // Poses 1 to 6 keep their initial values: no rotation, zero position, unit scale.
  for (int v = 1; v < 7; ++v) expected += identity + zero + unit;
  expected += identity + zero + hex("00 00 80 3f 00 00 80 3f 00 00 80 bf");
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  MorphChannelArray back;
  MemoryStream in;
  fillStream(in, expected);
  ASSERT_EQ(324, back.read(in));
  ASSERT_EQ(1, back.count());
  EXPECT_TRUE(back.records[0] == set);
}

TEST(MorphChannelArray, ReadsWhatWasStored) {
  MorphChannelArray list;
  MemoryStream in;
  // The four extra bytes check that the read stops after 4 + 3 * 320 = 964 bytes and leaves the
  // rest to the next reader.
  fillStream(in, stored("03 00 00 00", "xyz") + "tail");
  EXPECT_EQ(4 + 960, list.read(in));
  ASSERT_EQ(3, list.count());
  EXPECT_TRUE(recordOf('y') == list.records[1]);
  EXPECT_EQ(4, in.remaining());
}

// The count is little-endian, so "01 10 00 00" is 4097. The record cut short keeps 196 of its 320
// bytes after the count.
TEST(MorphChannelArray, BrokenCountsLeaveTheListEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"negative", stored("ff ff ff ff", "a")},
      {"huge", stored("ff ff ff 7f", "a")},
      {"past the limit", stored("01 10 00 00", "")},
      {"fewer records than counted", stored("02 00 00 00", "a")},
      {"a record cut short", stored("01 00 00 00", "a").substr(0, 200)},
      {"no count", hex("01 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorphChannelArray list;
    // The list starts with a record, so a count of 0 afterwards shows that the failed read emptied
    // it.
    list.records = {recordOf('q')};
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_LT(list.read(in), 0);
    EXPECT_EQ(0, list.count());
  }
}

TEST(MorphChannelArray, MutatedListsNeverReadPastTheirBytes) {
  const std::string valid = stored("02 00 00 00", "mn");
  uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = valid;
    switch (round % 3) {
      case 0:  // cut anywhere
        // The added 1 lets the cut also land on the full length, which leaves the bytes valid.
        bytes.resize(random() % (bytes.size() + 1));
        break;
      case 1: {  // a random count
        // Odd rounds give counts 0 to 3, close to the two records present; even rounds may give
        // any 32-bit value.
        const uint32_t v = round % 2 ? random() % 4 : random();
        std::memcpy(&bytes[0], &v, 4);
        break;
      }
      default:  // flipped bytes
        for (int n = 0; n < 8; ++n) bytes[random() % bytes.size()] = char(random());
        break;
    }
    MorphChannelArray list;
    MemoryStream in;
    fillStream(in, bytes);
    const int32_t result = list.read(in);
    if (result < 0) {
      EXPECT_EQ(0, list.count());
      ++refused;
    } else {
      EXPECT_EQ(4 + 320 * list.count(), result);
      EXPECT_LE(result, int32_t(bytes.size()));
      ++read;
    }
  }
  // Both outcomes must occur, or the loop would have tested only one side of the reader.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

TEST(MorphChannelArray, MeshesGetTheirListFromTheConnectedFactory) {
  {
    // A mesh made while no factory is set gets no list.
    ZelkMesh unconnected;
    EXPECT_EQ(nullptr, unconnected.morphChannels);
  }
  setMeshMorphChannelsFactory(&createMorphChannelArray);
  {
    ZelkMesh mesh;
    ASSERT_NE(nullptr, mesh.morphChannels);
    MemoryStream in;
    fillStream(in, stored("01 00 00 00", "c"));
    EXPECT_EQ(324, mesh.morphChannels->read(in));
    EXPECT_EQ(1, mesh.morphChannels->count());
    // Freeing the mesh frees its channels.
    mesh.release(3);
    EXPECT_EQ(0, mesh.morphChannels->count());
  }
  // The factory is shared state that outlives this test, so it is taken out again; after that the
  // creation function yields null.
  setMeshMorphChannelsFactory(nullptr);
  EXPECT_EQ(nullptr, createMeshMorphChannels());
}
