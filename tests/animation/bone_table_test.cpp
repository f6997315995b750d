// The bone table: skeletons merged by name and counted, viseme sets and
// tracker records that move when a bone leaves, record fields from the
// skeleton, ordering (missing parents, cycles), rest matrices, mesh remaps
// and animation track maps through the bone-weight map.
#include "animation/bone_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/bone_map.h"
#include "objects/game_object_type.h"
#include "tests/animation/bone_map_fixture.h"
#include "tests/animation/bone_table_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"

namespace bone_table_tests {

using bone_map_fixture::amapBytes;
using bone_table_fixture::BoneSpec;
using bone_table_fixture::markedSet;
using bone_table_fixture::skeleton;

constexpr uint32_t kMotion = mesh_skeleton::kMotionBoneBit;
constexpr uint32_t kKey = mesh_skeleton::kKeyBoneBit;

// Gives the tests a table for the model "hero" and helpers that look bones up by name, since a
// bone's index shifts as names come and go. Tests add skeletons first and call reorder() before
// they read parents, matrices or remaps.
class BoneTableTest : public BoneMapTest {
 protected:
  void SetUp() override {
    BoneMapTest::SetUp();
    // The fifth weight decides on tracker records: "bip01 head", "eyel" and "eyer" get one. The
    // weights of "arm", "face" and "lid" differ so that the track map test can tell the layers
    // apart.
    setUpMaps({{"hero", amapBytes({{"arm", {1, 1, 0, 0, 0}},
                                   {"bip01 head", {1, 1, 0, 0, 1}},
                                   {"eyel", {1, 1, 0, 0, 1}},
                                   {"eyer", {1, 1, 0, 0, 0.5f}},
                                   {"face", {1, 0, 0, 0, 0}},
                                   {"lid", {1, 1, 0, 2, 0}},
                                   {"spine", {1, 1, 0, 0, 0}}})},
               {"default", amapBytes({{"root", {1, 0, 0, 0, 0}}})}});
  }

  // Names in table order, which is by name.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const BoneRecord& r : table.bones) out.push_back(r.name);
    return out;
  }
  // `ordered` holds indices into `bones`, so this gives the names in placing order, parents first.
  std::vector<std::string> orderedNames() const {
    std::vector<std::string> out;
    for (int32_t k : table.ordered) out.push_back(table.bones[size_t(k)].name);
    return out;
  }
  const BoneRecord& bone(const char* name) const {
    const int32_t k = table.find(name);
    EXPECT_GE(k, 0) << name;
    // A missing bone fails the test but falls back to record 0 instead of indexing with -1, so the
    // table must not be empty. Use the reference before the next add or release, which can move
    // the records.
    return table.bones[size_t(k < 0 ? 0 : k)];
  }
  void reorder() {
    table.order();
    table.flags &= ~BoneTable::kDirty;
  }

  // Declared before the table, which keeps its address, so the model is built first and destroyed
  // last.
  TestObject model{GameObjectType_MODEL, "hero", "hero_1"};
  BoneTable table{&model};
};

// An animation with tracks of these names (stored sorted, as files are).
ZelkAnimData animationWith(std::vector<std::string> tracks) {
  // Sorts the function's own copy. The tests ask findTrackIndex() for positions afterwards, so
  // they do not depend on the order in which they list the names.
  std::sort(tracks.begin(), tracks.end());
  ZelkAnimData data;
  for (const std::string& name : tracks) {
    AnimationTrack track;
    // strncpy adds no terminator when a name has kNameMax or more characters; the names used here
    // are far shorter.
    std::strncpy(track.boneName, name.c_str(), AnimationTrack::kNameMax);
    data.tracks.append(track);
  }
  return data;
}

TEST_F(BoneTableTest, SkeletonsSharingNamesShareRecordsCountedUntilTheLastLeaves) {
  auto body = skeleton({{"spine"}, {"arm", 0}});
  auto head = skeleton({{"spine"}, {"bip01 head", 0}});
  ASSERT_TRUE(table.addSkeleton(*body));
  ASSERT_TRUE(table.addSkeleton(*head));
  EXPECT_EQ((std::vector<std::string>{"arm", "bip01 head", "spine"}), names());
  // "spine" is in both skeletons and is counted twice, yet listed once.
  EXPECT_EQ(2, bone("spine").refCount);
  EXPECT_EQ(1, bone("arm").refCount);
  EXPECT_TRUE(table.dirty());

  // Wiped so that the dirty() check further down proves that releasing marks the table, not the
  // earlier adds.
  table.flags = 0;
  table.releaseSkeleton(*body);
  // "arm" drops from 1 to 0 and goes; "spine" drops from 2 to 1 and stays for the other skeleton.
  EXPECT_EQ((std::vector<std::string>{"bip01 head", "spine"}), names());
  EXPECT_EQ(1, bone("spine").refCount);
  EXPECT_TRUE(table.dirty());
  table.releaseSkeleton(*head);
  EXPECT_TRUE(table.bones.empty());
  EXPECT_TRUE(table.trackerRecords.empty());
  // A bone the table does not hold.
  EXPECT_EQ(-1, table.releaseBone(*head, 0));
  // Position 7 is past the skeleton's two bones and is answered with -1.
  EXPECT_EQ(-1, table.releaseBone(*head, 7));
}

TEST_F(BoneTableTest, ALeavingBonesVisemeSetIsReplacedByTheLastOne) {
  auto face = skeleton({{"jaw", -1, 0}, {"lipsL", -1, 1}, {"lipsR", -1, 2}},
                       {markedSet(10), markedSet(11), markedSet(12)});
  ASSERT_TRUE(table.addSkeleton(*face));
  ASSERT_EQ(3u, table.visemePoseSets.size());
  EXPECT_EQ(2, bone("lipsR").visemeSet);
  EXPECT_EQ(0, table.releaseBone(*face, 0));  // jaw, whose set is the first
  ASSERT_EQ(2u, table.visemePoseSets.size());
  // The sets were {10, 11, 12}. With slot 0 free, the last one moves there, giving {12, 11}, and
  // "lipsR" must change its index from 2 to 0 along with it. "lipsL" keeps 1.
  EXPECT_EQ(0, bone("lipsR").visemeSet);
  EXPECT_EQ(1, bone("lipsL").visemeSet);
  EXPECT_TRUE(table.visemePoseSets[0] == markedSet(12));
  EXPECT_TRUE(table.visemePoseSets[1] == markedSet(11));
}

TEST_F(BoneTableTest, ALeavingBonesTrackerRecordIsReplacedByTheLastOne) {
  auto head = skeleton({{"bip01 head"}, {"eyel"}, {"eyer"}});
  ASSERT_TRUE(table.addSkeleton(*head));
  ASSERT_EQ(3u, table.trackerRecords.size());
  EXPECT_EQ(2, bone("eyer").trackerRecord);
  // Slot 0 belongs to the head, whose smoother has three stages; the number tells it from the eye
  // record that takes its place.
  EXPECT_EQ(3, table.trackerRecords[0].smoother.stageCount());
  table.releaseBone(*head, 0);
  ASSERT_EQ(2u, table.trackerRecords.size());
  EXPECT_EQ(0, bone("eyer").trackerRecord);
  EXPECT_EQ(1, bone("eyel").trackerRecord);
  // eyer's record: weight 0.5 x 1, two smoother stages.
  EXPECT_FLOAT_EQ(0.5f, table.trackerRecords[0].weight);
  // The stage count shows that the smoother moved together with the weight.
  EXPECT_EQ(2, table.trackerRecords[0].smoother.stageCount());
}

TEST_F(BoneTableTest, RecordsTakeTheirFieldsFromTheSkeletonBone) {
  auto mesh = skeleton({{"root", -1, -1, kMotion | mesh_skeleton::kBit28, 1, 2.0f},
                        {"spine", 0, -1, kKey, 0, 1.0f},
                        {"eyel", 1},
                        {"JAW", 1, 0},
                        {"lipsU", 1, 5},  // a set position beyond the skeleton's sets
                        {"lipsD", 200}},  // a parent position beyond the skeleton
                       {markedSet(3)});
  // A shift in y, while the root bone's bind matrix shifts in x, so the product checked at the end
  // shows both parts: (2, 5, 0).
  mesh->transform.t = Vector3(0.0f, 5.0f, 0.0f);
  ASSERT_TRUE(table.addSkeleton(*mesh));
  // The first layer weight is 1 except for face bones without a viseme set; the fourth is 1 for
  // face bones. "JAW" has a set and gets both. Positions beyond the skeleton are dropped: "lipsD"
  // names parent 200 and has none, "lipsU" names set 5 and gets -1.
  const struct {
    const char* name;
    const char* parent;
    uint32_t flags;
    int16_t visemeSet;
    float weight0;
    float weight3;
  } cases[] = {
      {"root", "", BoneRecord::kMotionBone | BoneRecord::kSkeletonBit28 | BoneRecord::kHasBindMatrix,
       -1, 1, 0},
      {"spine", "root", BoneRecord::kKeyBone, -1, 1, 0},
      {"eyel", "spine", BoneRecord::kTracked, -1, 0, 1},  // tracked, and a face bone
      {"JAW", "spine", 0, 0, 1, 1},    // a face bone with its set
      {"lipsU", "spine", 0, -1, 0, 1},  // a face bone without one
      {"lipsD", "", 0, -1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BoneRecord& r = bone(c.name);
    EXPECT_STREQ(c.parent, r.parentName);
    EXPECT_EQ(c.flags, r.flags);
    EXPECT_EQ(c.visemeSet, r.visemeSet);
    EXPECT_EQ(c.weight0, r.layerWeights[0]);
    EXPECT_EQ(0.0f, r.layerWeights[1]);
    EXPECT_EQ(0.0f, r.layerWeights[2]);
    EXPECT_EQ(c.weight3, r.layerWeights[3]);
    EXPECT_EQ(0.0f, r.layerWeights[4]);
    EXPECT_EQ(1, r.refCount);
  }
  // The skeleton's one set is copied once, for "JAW"; the bad position of "lipsU" adds nothing.
  ASSERT_EQ(1u, table.visemePoseSets.size());
  // The bind matrix is the bone's, then the mesh's.
  EXPECT_FLOAT_EQ(2.0f, bone("root").bindMatrix.t.x);
  EXPECT_FLOAT_EQ(5.0f, bone("root").bindMatrix.t.y);
  EXPECT_FLOAT_EQ(2.0f, bone("root").rest.position[0]);
  // The current pose starts out as the rest pose.
  EXPECT_FLOAT_EQ(2.0f, bone("root").current.position[0]);
}

TEST_F(BoneTableTest, AModelWithoutItsOwnMapUsesDefaultAndWithoutEitherAddsNothing) {
  TestObject barrel(GameObjectType_MODEL, "barrel", "barrel_1");
  BoneTable fallback(&barrel);
  auto mesh = skeleton({{"root"}, {"bip01 head", 0}});
  LogCapture log;
  ASSERT_TRUE(fallback.addSkeleton(*mesh));
  EXPECT_EQ(2, fallback.boneCount());
  // "default" lists no head: no tracker record.
  EXPECT_TRUE(fallback.trackerRecords.empty());
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());

  // With no core connected, neither the model's own map nor "default" can be reached.
  g_animation = nullptr;
  BoneTable none(&barrel);
  EXPECT_FALSE(none.addSkeleton(*mesh));
  // The refusal comes before a bone is added, so the table is not left half filled.
  EXPECT_EQ(0, none.boneCount());
  EXPECT_EQ(1, log.count("Expected character tracker data for model [barrel]"));
  // The checks above are EXPECTs, so the core is connected again even when one of them fails.
  g_animation = &managers;
}

TEST_F(BoneTableTest, OrderingPutsParentsFirstAndAMissingParentMakesARoot) {
  auto body = skeleton({{"root"}, {"spine", 0, -1, kKey}, {"arm", 1}, {"lid", 0}});
  auto tail = skeleton({{"hip"}, {"tail", 0}});
  ASSERT_TRUE(table.addSkeleton(*body));
  ASSERT_TRUE(table.addSkeleton(*tail));
  // "root" leaves: "spine" and "lid" keep its name as their parent's.
  table.releaseBone(*body, 0);
  // The parent is kept by name, so it outlives the parent's own record.
  EXPECT_STREQ("root", bone("spine").parentName);
  reorder();
  // Passes in table order (arm, hip, lid, spine, tail): arm waits for spine.
  EXPECT_EQ((std::vector<std::string>{"hip", "lid", "spine", "tail", "arm"}), orderedNames());
  // A parent name that is not in the table gives index -1, and the bone is placed like a root.
  EXPECT_EQ(-1, bone("spine").parent);
  EXPECT_EQ(-1, bone("lid").parent);
  // `parent` is an index into `bones`, not a position in `ordered`: "spine" is bone 3 by name but
  // third in the order, at position 2.
  EXPECT_EQ(table.find("spine"), bone("arm").parent);
  EXPECT_EQ(table.find("hip"), bone("tail").parent);
  // Up to and including the key bone.
  EXPECT_EQ(3, table.keyBoneCount);
  for (const BoneRecord& r : table.bones) EXPECT_TRUE(r.flags & BoneRecord::kPlaced) << r.name;
}

TEST_F(BoneTableTest, AParentCycleEndsTheOrderingWithOneErrorAndRoots) {
  // a's parent is b, b's parent is a: no pass can place either.
  auto first = skeleton({{"a", 1}, {"b", 0}, {"c"}, {"d", 0}});
  // Adding accepts the cycle; it shows up when the table is ordered.
  ASSERT_TRUE(table.addSkeleton(*first));
  LogCapture log;
  reorder();
  EXPECT_EQ(4u, table.ordered.size());
  EXPECT_EQ(1u, log.messages().size());
  // "d" is not on the cycle but waits for "a", so it counts as well: a, b and d make 3. "c" is an
  // ordinary root.
  EXPECT_EQ(1, log.count("Bone parents of model [hero] form a cycle: 3 bones ordered as roots"));
  EXPECT_EQ(-1, bone("a").parent);
  EXPECT_EQ(-1, bone("b").parent);
  EXPECT_EQ(-1, bone("c").parent);
  // The bones left over lose their parent index, even "d", whose parent exists.
  EXPECT_EQ(-1, bone("d").parent);
}

TEST_F(BoneTableTest, RestMatricesChainFromTheParent) {
  auto mesh = skeleton({{"root", -1, -1, 0, 0, 1.0f}, {"spine", 0, -1, 0, 0, 2.0f}, {"arm", 1, -1, 0, 0, 4.0f}});
  ASSERT_TRUE(table.addSkeleton(*mesh));
  reorder();
  // The offsets add up along the chain: 1, then 1 + 2 = 3, then 3 + 4 = 7. A child's matrix needs
  // its parent's finished first, which the ordering provides.
  EXPECT_FLOAT_EQ(1.0f, bone("root").modelMatrix.t.x);
  EXPECT_FLOAT_EQ(3.0f, bone("spine").modelMatrix.t.x);
  EXPECT_FLOAT_EQ(7.0f, bone("arm").modelMatrix.t.x);
}

TEST_F(BoneTableTest, AMeshIsRemappedOnlyOntoAnOrderedTable) {
  auto mesh = skeleton({{"root"}, {"spine", 0}});
  ASSERT_TRUE(table.addSkeleton(*mesh));
  // A leftover value, to show that a successful remap replaces the list instead of appending to
  // it.
  std::vector<int32_t> indices = {9};
  LogCapture log;
  EXPECT_FALSE(table.remapMeshSkeleton(*mesh, indices, "body"));
  EXPECT_EQ(1, log.count("break mesh skeleton remap: re-order model skeleton first"));
  reorder();
  ASSERT_TRUE(table.remapMeshSkeleton(*mesh, indices, "body"));
  // Entry i is the table index of the mesh's bone i, so a mesh's own bone numbers lead to the
  // merged table.
  EXPECT_EQ((std::vector<int32_t>{table.find("root"), table.find("spine")}), indices);
  auto stranger = skeleton({{"spine"}, {"tail"}});
  EXPECT_FALSE(table.remapMeshSkeleton(*stranger, indices, "tail"));
  // An unknown bone makes the remap fail and gets index 0, while the known bones are still filled
  // in, so callers must look at the result and not just at the list.
  EXPECT_EQ((std::vector<int32_t>{table.find("spine"), 0}), indices);
}

TEST_F(BoneTableTest, TrackMapsFollowTheNamesAndTheBoneWeightMap) {
  // arm: both layers; face: layer 0 only; lid: weight 3 set; tail: not in
  // the map; spine: only a model-specific track; hip: no track at all.
  auto mesh = skeleton({{"arm"}, {"face"}, {"hip"}, {"lid"}, {"spine"}, {"tail"}});
  ASSERT_TRUE(table.addSkeleton(*mesh));
  IntList map;
  // A leftover entry, so that the empty map below shows it was cleared.
  map.append(5);
  // While the table is dirty the map is emptied and rebuilt later.
  ZelkAnimData animation =
      animationWith({"arm", "hero_1:arm", "face", "lid", "hero_1:spine", "other:hip", "tail"});
  // The result is true although the map is empty: a dirty table postpones the work and does not
  // count as a failure.
  EXPECT_TRUE(table.buildAnimationMap(animation, map, 0));
  EXPECT_EQ(0, map.count());
  reorder();
  // Gives a track's position after sorting, so the expected values follow the animation's real
  // order.
  auto track = [&](const char* name) { return animation.findTrackIndex(name); };
  // "arm" takes its plain track although "hero_1:arm" exists; "spine" has just the one prefixed
  // with this object's name and uses it. "other:hip" belongs to another object, so "hip" gets -1.
  // "tail" is not in the weight map and is let through on both layers.
  const struct {
    int32_t layer;
    std::vector<int32_t> expected;  // arm, face, hip, lid, spine, tail
  } cases[] = {
      {0, {track("arm"), track("face"), -1, -1, track("hero_1:spine"), track("tail")}},
      {1, {track("arm"), -1, -1, track("lid"), track("hero_1:spine"), track("tail")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_TRUE(table.buildAnimationMap(animation, map, c.layer));
    // One entry per bone in table order, not in placing order.
    EXPECT_EQ(c.expected, std::vector<int32_t>(map.begin(), map.end()));
  }
  // No track for any bone.
  ZelkAnimData stranger = animationWith({"wing"});
  // A map without any match reports false but is still filled, with -1 for each of the six bones.
  EXPECT_FALSE(table.buildAnimationMap(stranger, map, 0));
  EXPECT_EQ(std::vector<int32_t>(6, -1), std::vector<int32_t>(map.begin(), map.end()));
}

TEST_F(BoneTableTest, WithoutAnyBoneWeightMapNoTrackMapIsMade) {
  auto mesh = skeleton({{"arm"}});
  ASSERT_TRUE(table.addSkeleton(*mesh));
  // Needed to reach the check under test: a dirty table would return true before it.
  reorder();
  IntList map;
  g_animation = nullptr;
  LogCapture log;
  // The table is ordered and the track matches its bone, so the missing weight map is what makes
  // this fail.
  EXPECT_FALSE(table.buildAnimationMap(animationWith({"arm"}), map, 0));
  EXPECT_EQ(1, log.count("Expected character tracker data for model [hero] or [hero]"));
  g_animation = &managers;
}

TEST(FaceBones, TheThirteenNamesMatchInAnyCase) {
  // Case is ignored here, unlike in the bone-weight map and the tracked-bone lookup.
  for (const char* name : {"lipsL", "LIPSR", "lipsu", "lipsD", "Jaw", "cheekL", "cheekR",
                           "eyeLBlink", "eyeRBlink", "eyeLBrow", "eyeRBrow", "eyeL", "EYER"}) {
    EXPECT_TRUE(isFaceBone(name)) << name;
  }
  // The whole name must match: neither the beginning of a face bone's name nor one with a suffix
  // counts.
  for (const char* name : {"lips", "jaw1", "", "bip01 head"}) EXPECT_FALSE(isFaceBone(name)) << name;
  EXPECT_FALSE(isFaceBone(nullptr));
}

TEST(MeshSkeleton, TheBoneWordAndTheExtraWordsAsStored) {
  MeshBone bone;
  // Palette slot 1, parent position 2, viseme set position 3, bits 26, 29
  // and a bit that means nothing here (24).
  bone.paletteSlot = 0x25040301u;
  // Ten float words: rotation in 0 to 3, position in 4 to 6, scale in 7 to 9. 0x3f800000 is 1.0
  // and 0x40000000 is 2.0, so this is no turn, x = 2 and unit scale.
  const uint32_t extra[10] = {0, 0, 0, 0x3f800000u, 0x40000000u, 0, 0, 0x3f800000u, 0x3f800000u,
                              0x3f800000u};
  std::copy(std::begin(extra), std::end(extra), bone.extra);
  EXPECT_TRUE(mesh_skeleton::hasBindMatrix(bone));
  // Positions are stored plus one, so a zero byte means none: the second byte 03 is parent 2 and
  // the third byte 04 is viseme set 3.
  EXPECT_EQ(2, mesh_skeleton::parentPosition(bone));
  EXPECT_EQ(3, mesh_skeleton::visemePosition(bone));
  EXPECT_EQ(mesh_skeleton::kMotionBoneBit | mesh_skeleton::kKeyBoneBit, mesh_skeleton::flagBits(bone));
  const PoseTransform rest = mesh_skeleton::restPose(bone);
  EXPECT_EQ(1.0f, rest.rotation[3]);
  EXPECT_EQ(2.0f, rest.position[0]);
  EXPECT_EQ(1.0f, rest.scale[2]);
  // The rebuilt word equals the first except for bit 24, which flagBits() leaves out: the top byte
  // 0x25 becomes 0x24.
  EXPECT_EQ(0x24040301u, mesh_skeleton::boneWord(1, 2, 3, mesh_skeleton::flagBits(bone)));

  MeshBone root;  // all zero: a root without bind matrix or viseme set
  EXPECT_FALSE(mesh_skeleton::hasBindMatrix(root));
  EXPECT_EQ(-1, mesh_skeleton::parentPosition(root));
  EXPECT_EQ(-1, mesh_skeleton::visemePosition(root));
  MeshBone made;
  mesh_skeleton::setRestPose(made, rest);
  // Writing the pose back yields the same ten words, compared as integers, so nothing is lost on
  // the way through PoseTransform.
  EXPECT_TRUE(std::equal(std::begin(extra), std::end(extra), made.extra));
}

}  // namespace bone_table_tests
