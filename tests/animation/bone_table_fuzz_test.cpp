// A deterministic mutation loop over the bone table: skeletons with random
// bone words (parent and viseme positions anywhere, flag bits, parent
// cycles) and names from a small pool are added and released in random
// order; ordering always ends, and every index the table holds stays
// inside its array.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "animation/bone_table.h"
#include "objects/game_object_type.h"
#include "tests/animation/bone_map_fixture.h"
#include "tests/animation/bone_table_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

namespace bone_table_fuzz_tests {

using bone_map_fixture::amapBytes;

// Pairs random table changes with a check of the whole table. The test adds or releases a
// skeleton, orders the table and calls checkTable(), which relies on that ordering having just
// been done.
class BoneTableFuzzTest : public BoneMapTest {
 protected:
  void SetUp() override {
    BoneMapTest::SetUp();
    // The model has no map of its own, so this one applies. It lists the pool's two tracked names
    // with a tracker weight of 1, so tracker records come and go during the loop.
    setUpMaps({{"default", amapBytes({{"bip01 head", {1, 1, 0, 0, 1}}, {"eyel", {1, 1, 0, 0, 1}}})}});
  }

  void checkTable(const BoneTable& table) {
    const int32_t n = table.boneCount();
    ASSERT_EQ(size_t(n), table.ordered.size());
    std::set<int32_t> seen;
    std::vector<int32_t> place(size_t(n), -1);
    // Proves that `ordered` is a permutation of the bone indices: right length, in range, no
    // repeats. `place` is its inverse: for {2, 0, 1}, place[2] is 0 and place[0] is 1.
    for (size_t i = 0; i < table.ordered.size(); ++i) {
      const int32_t k = table.ordered[i];
      ASSERT_GE(k, 0);
      ASSERT_LT(k, n);
      ASSERT_TRUE(seen.insert(k).second);
      place[size_t(k)] = int32_t(i);
    }
    EXPECT_GE(table.keyBoneCount, 0);
    EXPECT_LE(table.keyBoneCount, n);
    for (int32_t k = 0; k < n; ++k) {
      const BoneRecord& r = table.bones[size_t(k)];
      EXPECT_GT(r.refCount, 0);
      if (k > 0) {
        // Strictly increasing names mean the table is sorted and holds no name twice, although a
        // skeleton may repeat one.
        EXPECT_LT(std::string(table.bones[size_t(k - 1)].name), std::string(r.name));
      }
      if (r.parent >= 0) {
        ASSERT_LT(r.parent, n);
        // Parents come before their children, so one walk through `ordered` finds a parent
        // finished before its child needs it.
        EXPECT_LT(place[size_t(r.parent)], place[size_t(k)]) << r.name;
      }
      // The size is cast to a signed type because -1 stands for "none"; against an unsigned size
      // it would turn into a huge number and fail.
      EXPECT_LT(r.visemeSet, int16_t(table.visemePoseSets.size()));
      EXPECT_LT(r.trackerRecord, int16_t(table.trackerRecords.size()));
    }
  }
};

TEST_F(BoneTableFuzzTest, RandomSkeletonsNeverBreakTheTable) {
  const char* const pool[] = {"root", "spine", "bip01 head", "eyel", "jaw", "lipsL", "arm", "hinge",
                              ""};
  // The standard fixes the output of mt19937 for a given seed, so the same skeletons appear on
  // every platform.
  std::mt19937 random(977);
  auto next = [&random](uint32_t bound) { return uint32_t(random() % bound); };
  TestObject model(GameObjectType_MODEL, "hero", "hero_1");
  // Random parents can form cycles, which ordering reports as errors; they are expected here and
  // captured.
  LogCapture quiet;
  for (int round = 0; round < 200; ++round) {
    BoneTable table(&model);
    std::vector<std::unique_ptr<ZelkMesh>> meshes;
    for (int step = 0; step < 12; ++step) {
      if (!meshes.empty() && next(3) == 0) {
        const size_t which = next(uint32_t(meshes.size()));
        // Released while the mesh still exists, since the table reads the bone names from it;
        // erasing first would leave a dangling reference.
        table.releaseSkeleton(*meshes[which]);
        meshes.erase(meshes.begin() + long(which));
      } else {
        auto mesh = std::make_unique<ZelkMesh>();
        // From 0 to 6 bones, so empty skeletons are added too.
        const uint32_t bones = next(7);
        for (uint32_t b = 0; b < bones; ++b) {
          MeshBone bone;
          bone.name = pool[next(sizeof pool / sizeof pool[0])];
          // The whole word is random: a parent may be the bone itself or lie past the skeleton,
          // and a viseme position may exceed the 0 to 2 sets made below.
          bone.paletteSlot = uint32_t(random());
          for (uint32_t& word : bone.extra) word = uint32_t(random());
          mesh->bones.push_back(bone);
        }
        auto sets = std::make_unique<MorphChannelArray>();
        sets->records.resize(next(3));
        mesh->morphChannels = std::move(sets);
        ASSERT_TRUE(table.addSkeleton(*mesh));
        meshes.push_back(std::move(mesh));
      }
      table.order();
      // Cleared by hand after ordering, as the remap below refuses a table still marked for it.
      table.flags &= ~BoneTable::kDirty;
      checkTable(table);
      // An ASSERT inside checkTable() leaves just that function, so the loop has to stop itself.
      if (HasFatalFailure()) return;
      for (const auto& mesh : meshes) {
        std::vector<int32_t> indices;
        EXPECT_TRUE(table.remapMeshSkeleton(*mesh, indices, "element"));
        for (int32_t index : indices) EXPECT_LT(index, table.boneCount());
      }
    }
    // Every add is now matched by a release, so a reference count that drifted would leave a bone,
    // set or record behind.
    for (const auto& mesh : meshes) table.releaseSkeleton(*mesh);
    EXPECT_EQ(0, table.boneCount());
    EXPECT_TRUE(table.visemePoseSets.empty());
    EXPECT_TRUE(table.trackerRecords.empty());
  }
}

}  // namespace bone_table_fuzz_tests
