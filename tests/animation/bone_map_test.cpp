// Bone-weight maps: the ".amap" form against bytes written from its field
// table, counts and names of broken files, the load messages of the map
// items, the "default" fallback, the tracked-bone table and the making of a
// tracker record from a map.
#include "animation/bone_map.h"

#include <gtest/gtest.h>

#include <string>

#include "animation/tracker_bone.h"
#include "tests/animation/bone_map_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace bone_map_tests {

using bone_map_fixture::amapBytes;

// Reads a map from well-formed bytes. read() returns the number of bytes it consumed, so the check
// also fails when a reader stops early. The check is an EXPECT, so a map comes back even then and
// the caller's own checks still run.
AnimationMapData mapOf(const std::string& bytes) {
  AnimationMapData map;
  MemoryStream in;
  fillStream(in, bytes);
  EXPECT_EQ(int32_t(bytes.size()), map.read(in));
  return map;
}

TEST(AnimationMapData, WritesTheCountAndOneNamedRecordOfFiveWeightsPerBone) {
  AnimationMapData map;
  // The weights left unset here are expected as zero bytes below, so the test also relies on a new
  // BoneMapEntry starting zeroed.
  BoneMapEntry a;
  std::strcpy(a.name, "jaw");
  a.weights[0] = 1.0f;
  a.weights[4] = 0.5f;
  BoneMapEntry b;
  std::strcpy(b.name, "root");
  b.weights[3] = 2.0f;
  map.entries = {a, b};
  MemoryStream out;
  // A record is 128 name bytes plus 5 * 4 weight bytes = 148, so two bones with the count take 4 +
  // 296 = 300 bytes.
  ASSERT_EQ(4 + 2 * 148, map.write(out));
  const std::string zeros = hex("00 00 00 00");
  // Spelled out byte by byte instead of through amapBytes(), so the writer is held to the layout
  // itself. Numbers are little-endian: 1.0f is 00 00 80 3f. "jaw" needs 125 zeros to fill its 128
  // bytes and "root" needs 124; a wrong pad would shift every weight after it.
  const std::string expected =
      hex("02 00 00 00") + "jaw" + std::string(125, '\0') + hex("00 00 80 3f") + zeros + zeros +
      zeros + hex("00 00 00 3f") + "root" + std::string(124, '\0') + zeros + zeros + zeros +
      hex("00 00 00 40") + zeros;
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));
  const AnimationMapData back = mapOf(expected);
  ASSERT_EQ(2u, back.entries.size());
  ASSERT_NE(nullptr, back.find("root"));
  EXPECT_EQ(2.0f, back.find("root")->weights[3]);
  EXPECT_EQ(0.5f, back.find("jaw")->weights[4]);
  // Lookup is case-sensitive, and a null name is answered with null.
  EXPECT_EQ(nullptr, back.find("Jaw"));
  EXPECT_EQ(nullptr, back.find(nullptr));
}

TEST(AnimationMapData, ANameFillingItsFieldIsCutAt127) {
  // 128 characters leave no room for a terminator in the stored field, so the reader has to give
  // up the last one to keep the name a valid C string. mapOf() still expects all 152 bytes to be
  // consumed: the cut shortens the name, not the record.
  const std::string full(128, 'n');
  const AnimationMapData map = mapOf(amapBytes({{full, {1, 1, 0, 0, 0}}}));
  ASSERT_EQ(1u, map.entries.size());
  EXPECT_EQ(std::string(127, 'n'), map.entries[0].name);
}

TEST(AnimationMapData, AnUnsortedFileIsPutInOrderSoEveryBoneIsFound) {
  const AnimationMapData map =
      mapOf(amapBytes({{"spine", {1, 0, 0, 0, 0}}, {"arm", {2, 0, 0, 0, 0}}, {"neck", {3, 0, 0, 0, 0}}}));
  for (const char* bone : {"arm", "neck", "spine"}) EXPECT_NE(nullptr, map.find(bone)) << bone;
  // "arm" is second in the file but first in memory, so the order comes from read() and not from
  // the file.
  EXPECT_STREQ("arm", map.entries[0].name);
}

TEST(AnimationMapData, CountsAreCheckedAgainstTheBytesLeft) {
  // One valid file of 4 + 148 = 152 bytes. The cases swap its count through substr(4) or cut it
  // short: a count of 2 would need 300 bytes, and 0x7fffffff records of 148 bytes overflow a
  // 32-bit size, so the count has to be checked without such a product. The 100-byte cut leaves 96
  // bytes for a 148-byte record.
  const std::string one = amapBytes({{"a", {1, 1, 1, 1, 1}}});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"negative count", hex("ff ff ff ff") + one.substr(4)},
      {"count beyond the bytes", hex("02 00 00 00") + one.substr(4)},
      {"huge count", hex("ff ff ff 7f") + one.substr(4)},
      {"record cut short", one.substr(0, 100)},
      {"no count", hex("01 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationMapData map;
    // Entries left from earlier use: a failed read has to clear them, which a map that starts out
    // empty could not show.
    map.entries.resize(3);
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_LT(map.read(in), 0);
    EXPECT_TRUE(map.entries.empty());
  }
}

TEST(AnimationMapData, MutatedFilesNeverReadPastTheirBytes) {
  const std::string valid =
      amapBytes({{"bip01 head", {1, 1, 0, 0, 1}}, {"eyel", {0, 1, 0, 1, 1}}, {"jaw", {1, 0, 0, 0, 0}}});
  // The fixed seed repeats the same mutations on every run, so a failing round can be reproduced.
  StreamMutator mutator(4242);
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = mutator.mutate(valid, 0);
    AnimationMapData map;
    MemoryStream in;
    fillStream(in, bytes);
    const int32_t result = map.read(in);
    if (result < 0) {
      EXPECT_TRUE(map.entries.empty());
      ++refused;
      continue;
    }
    ++read;
    // An accepted file accounts for exactly its count and its records. The result may be smaller
    // than the file, so bytes after the last record are tolerated.
    EXPECT_EQ(int32_t(4 + 148 * map.entries.size()), result);
    EXPECT_LE(result, int32_t(bytes.size()));
    for (const BoneMapEntry& entry : map.entries) {
      EXPECT_LE(std::strlen(entry.name), 127u);
      // Holds even when a mutation changed the order or made two names equal, since it asks for
      // some entry of that name and not for this very one.
      EXPECT_NE(nullptr, map.find(entry.name));
    }
  }
  // Both outcomes must occur, or the loop would have exercised just one of its two branches.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

class AnimationMapManagerTest : public BoneMapTest {
 protected:
  void SetUp() override {
    BoneMapTest::SetUp();
    // "broken" promises five records and holds a single byte after the count, so it is found in
    // the package but fails in read().
    setUpMaps({{"hero", amapBytes({{"bip01 head", {1, 1, 0, 0, 1}}})},
               {"default", amapBytes({{"root", {1, 0, 0, 0, 0}}})},
               {"broken", hex("05 00 00 00 01")}});
  }
};

TEST_F(AnimationMapManagerTest, AMapLoadsOnceUnderItsModelsName) {
  LogCapture log;
  const char* used = nullptr;
  AnimationMapData* hero = maps().mapForModel("hero", &used);
  ASSERT_NE(nullptr, hero);
  EXPECT_STREQ("hero", used);
  EXPECT_NE(nullptr, hero->find("bip01 head"));
  // The second request returns the same object and adds no item, so callers share one map per
  // name.
  EXPECT_EQ(hero, maps().mapForModel("hero"));
  EXPECT_EQ(1, maps().maps.count());
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  AnimationMapResource* item = maps().findOrCreate("hero");
  ASSERT_NE(nullptr, item);
  // Loading an item that is already loaded is refused with a message and leaves its data in place,
  // at the same address.
  EXPECT_FALSE(item->holder.loadHeader());
  EXPECT_EQ(1, log.count("Can't twice load anim map data [hero] header resource: Already in RAM"));
  EXPECT_EQ(hero, item->data());
}

TEST_F(AnimationMapManagerTest, AModelWithoutAMapUsesDefaultWithoutAMessage) {
  LogCapture log;
  const char* used = nullptr;
  AnimationMapData* map = maps().mapForModel("barrel", &used);
  ASSERT_NE(nullptr, map);
  EXPECT_STREQ("default", used);
  EXPECT_NE(nullptr, map->find("root"));
  // The fallback leaves no item under the model's own name.
  EXPECT_EQ(nullptr, maps().maps.find("barrel"));
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(AnimationMapManagerTest, MissingAndBrokenMapsAreReportedOnceAndNeverTriedAgain) {
  LogCapture log;
  // The two failures differ: a missing file gives one message, a file that cannot be read gives
  // two.
  EXPECT_EQ(nullptr, maps().loadedMap("nowhere"));
  EXPECT_EQ(1, log.count("Fail while create anim map data [nowhere]: Resource file [nowhere.amap] "
                         "not found"));
  EXPECT_EQ(nullptr, maps().loadedMap("broken"));
  EXPECT_EQ(1, log.count("Failed read animation map [broken] data"));
  EXPECT_EQ(1, log.count("Fail read anim map data [broken] header"));
  // Cleared so that the silence checked below belongs to the second requests alone: a failed name
  // is remembered, not loaded again.
  log.clear();
  EXPECT_EQ(nullptr, maps().loadedMap("broken"));
  EXPECT_EQ(nullptr, maps().loadedMap("nowhere"));
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  // A broken map of the model's own name is not replaced by "default".
  const char* used = nullptr;
  EXPECT_EQ(nullptr, maps().mapForModel("broken", &used));
  EXPECT_STREQ("broken", used);
}

TEST_F(AnimationMapManagerTest, ReleasingLogsEachLoadedMapAndEmptiesTheManager) {
  // Loaded before the capture starts, so the log holds what the release writes.
  ASSERT_NE(nullptr, maps().loadedMap("hero"));
  LogCapture log;
  maps().releaseAll();
  EXPECT_EQ(1, log.count("Release anim map data [hero]"));
  EXPECT_EQ(0, maps().maps.count());
}

TEST_F(AnimationMapManagerTest, MapsAreNotCompiledInTheGame) {
  LogCapture log;
  MemoryStream out;
  EXPECT_FALSE(maps().compileSource("hero.xls", out, "hero"));
  // Compared as a whole list, so the order of the messages counts and an extra one fails the test.
  EXPECT_EQ((std::vector<std::string>{"Animation map compiler not work in game mode",
                                      "Can't compile animation map file [hero.xls]"}),
            log.texts());
}

TEST(TrackerBoneKinds, OnlyTheSixTrackedBonesAreFoundByTheirExactName) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"bip01 spine", 0}, {"bip01 spine1", 1}, {"bip01 spine2", 2}, {"bip01 head", 3},
               {"eyel", 4},        {"eyer", 5},         {"EyeL", -1},        {"bip01 spine3", -1},
               {"", -1},           {nullptr, -1}};
  // Kinds are numbered 0 to 5 and -1 means untracked. A null name cannot be streamed as text, so
  // the failure message prints a word for it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind, findTrackerBoneKind(c.name)) << (c.name ? c.name : "null");
  }
  EXPECT_EQ(6, trackerBoneKind(0).stages);
  EXPECT_FLOAT_EQ(0.7f, trackerBoneKind(3).rangeFactor);
  EXPECT_EQ(0, trackerBoneKind(5).mode);
}

TEST(TrackerBoneRecord, TakesItsKindAndTheMapsWeightTimesTheKindsFactor) {
  // The fifth weight is the tracker weight. The head keeps 0.5 * 1 = 0.5, while "bip01 spine1"
  // gets 2 * 0.2 = 0.4 from its kind's factor.
  const AnimationMapData map = mapOf(amapBytes({{"bip01 head", {1, 1, 0, 0, 0.5f}},
                                                {"bip01 spine1", {1, 1, 0, 0, 2}},
                                                {"eyel", {1, 1, 0, 0, 0}}}));
  const struct {
    const char* bone;
    bool made;
    float weight;
    int32_t mode;
    int32_t stages;
  } cases[] = {
      {"bip01 head", true, 0.5f, 1, 3},
      {"bip01 spine1", true, 0.4f, 2, 6},
      {"eyel", false, 0, 0, 0},  // a zero tracker weight
      {"eyer", false, 0, 0, 0},  // not in the map
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bone);
    TrackerBoneRecord record;
    EXPECT_EQ(c.made, record.init(map, findTrackerBoneKind(c.bone), c.bone));
    // After a refused init() the record's fields are not looked at; the result alone counts.
    if (!c.made) continue;
    EXPECT_FLOAT_EQ(c.weight, record.weight);
    EXPECT_EQ(c.mode, record.mode);
    EXPECT_EQ(c.stages, record.stages);
    const TrackerBoneKind& kind = trackerBoneKind(findTrackerBoneKind(c.bone));
    EXPECT_EQ(kind.firstDelay, record.firstDelay);
    EXPECT_EQ(kind.delayStep, record.delayStep);
    EXPECT_EQ(kind.spare, record.spare);
    EXPECT_EQ(kind.rangeFactor, record.rangeFactor);
  }
  TrackerBoneRecord outside;
  // Kinds outside 0 to 5 are refused although the map lists the bone, so the -1 of
  // findTrackerBoneKind() can be passed straight in.
  EXPECT_FALSE(outside.init(map, 6, "bip01 head"));
  EXPECT_FALSE(outside.init(map, -1, "bip01 head"));
}

}  // namespace bone_map_tests
