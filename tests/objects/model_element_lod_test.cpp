// Model elements: the level-of-detail choice by squared camera distance,
// the push and pop of levels, validation and the fixed-function rule for
// CPU-skinned meshes.
#include <gtest/gtest.h>

#include "geometry/mesh_anim_instance.h"
#include "geometry/mesh_instance.h"
#include "render/video_system.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/render/video_fixture.h"
#include "tests/support/test_support.h"

namespace {

// An element with a part at every level, and one without a LOD 2 mesh.
std::vector<ElementRecipe> twoElements() {
  ElementRecipe full;
  full.name = "hull";
  for (LodRecipe& lod : full.lods) lod.partTypes = {3};
  ElementRecipe noLod2;
  noLod2.name = "mast";
  noLod2.lods[0].partTypes = {3};
  noLod2.lods[1].partTypes = {3};
  return {full, noLod2};
}

constexpr uint32_t kBeyondHide = ModelElement::kBeyondHide;

}  // namespace

TEST(ModelElementLod, TheLevelFollowsTheSquaredRangesWithTiesBeyond) {
  struct Case {
    float distance;
    float ranges[6];
    int32_t hullLod;
    int32_t mastLod;
    bool beyondHide;
  };
  const Case cases[] = {
      {5.0f, {100, 400, 900, -1, -1, -1}, 0, 0, false},
      {10.0f, {100, 400, 900, -1, -1, -1}, 1, 1, false},
      {15.0f, {100, 400, 900, -1, -1, -1}, 1, 1, false},
      {20.0f, {100, 400, 900, -1, -1, -1}, 2, 1, false},
      {25.0f, {100, 400, 900, -1, -1, -1}, 2, 1, false},
      {30.0f, {100, 400, 900, -1, -1, -1}, 2, 1, true},
      {99.0f, {100, 400, 900, -1, -1, -1}, 2, 1, true},
      {99.0f, {0, 0, 0, 0, 0, 0}, 0, 0, false},
      // Without lod ranges the hide distance alone picks the coarsest mesh.
      {31.0f, {-1, -1, 900, -1, -1, -1}, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ModelKit kit(twoElements());
    for (auto& element : kit.model->elements) ASSERT_TRUE(element->push());
    for (auto& element : kit.model->elements) element->chooseLod(c.distance * c.distance, c.ranges);
    EXPECT_EQ(c.hullLod, kit.element(0).currentLod);
    EXPECT_EQ(c.mastLod, kit.element(1).currentLod);
    EXPECT_EQ(c.beyondHide, (kit.element(0).flags & kBeyondHide) != 0);
    EXPECT_EQ(c.beyondHide, (kit.element(1).flags & kBeyondHide) != 0);
  }
}

TEST(ModelElementLod, AChangeMarksTheElementAndTheModel) {
  ModelKit kit(twoElements());
  ModelElement& hull = kit.element(0);
  ASSERT_TRUE(hull.push());
  const float ranges[6] = {100, 400, 900, -1, -1, -1};
  const uint64_t due = Model::kAreaDue | Model::kBoundsChanged | Model::kSkinningDue |
                       Model::kMaterialsDue;
  hull.chooseLod(25.0f, ranges);
  hull.flags &= ~ModelElement::kLodChanged;
  kit.model->flags &= ~due;

  // The same level again changes nothing.
  hull.chooseLod(36.0f, ranges);
  EXPECT_EQ(0u, hull.flags & ModelElement::kLodChanged);
  EXPECT_EQ(0u, kit.model->flags & due);

  hull.chooseLod(144.0f, ranges);
  EXPECT_EQ(1, hull.currentLod);
  EXPECT_NE(0u, hull.flags & ModelElement::kLodChanged);
  EXPECT_EQ(due, kit.model->flags & due);
}

TEST(ModelElementLod, TheTextureDistanceNeedsAStrictlyLargerDistance) {
  ModelKit kit(twoElements());
  ModelElement& hull = kit.element(0);
  struct Case {
    float textureLod;
    float distanceSquared;
    bool instanced;
    bool beyond;
  };
  const Case cases[] = {
      {100.0f, 100.0f, false, false}, {100.0f, 101.0f, false, true},
      {0.0f, 1.0f, false, true},      {-1.0f, 1000.0f, false, false},
      {100.0f, 101.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distanceSquared);
    const float ranges[6] = {-1, -1, -1, -1, -1, c.textureLod};
    hull.setElementFlag(0, ModelElement::kInstanced, c.instanced);
    hull.chooseLod(c.distanceSquared, ranges);
    EXPECT_EQ(c.beyond, (hull.flags & ModelElement::kBeyondTextureLod) != 0);
  }
  hull.setElementFlag(0, ModelElement::kInstanced, false);
}

TEST(ModelElementLod, PushingTwiceAndPoppingUnpushedAreRefused) {
  ModelKit kit(twoElements());
  ModelElement& hull = kit.element(0);
  LogCapture log;
  ModelElementLod& lod = hull.lods[0];
  ASSERT_TRUE(lod.push(hull, *kit.data, 0, 0, 0));
  EXPECT_TRUE(lod.pushed());
  EXPECT_EQ(1, lod.partCount());
  EXPECT_FALSE(log.contains("POP first"));

  EXPECT_FALSE(lod.push(hull, *kit.data, 0, 0, 0));
  EXPECT_TRUE(log.contains("Can't PUSH model element lod: POP first"));
  EXPECT_EQ(1, lod.partCount());

  EXPECT_FALSE(hull.lods[1].pop(hull, kit.data, 0, 1, true));
  EXPECT_TRUE(log.contains("Can't pop model LOD element: push first"));

  EXPECT_TRUE(lod.pop(hull, kit.data, 0, 0, true));
  EXPECT_FALSE(lod.pushed());
  EXPECT_EQ(0, lod.partCount());
}

TEST(ModelElementLod, AnElementPushAndPopCoverEveryLevel) {
  ModelKit kit(twoElements());
  ModelElement& mast = kit.element(1);
  ASSERT_TRUE(mast.push());
  EXPECT_TRUE(mast.pushed());
  for (const ModelElementLod& lod : mast.lods) EXPECT_TRUE(lod.pushed());
  EXPECT_EQ(1, mast.lods[1].partCount());
  EXPECT_EQ(0, mast.lods[2].partCount());
  ASSERT_TRUE(mast.pop(false));
  EXPECT_FALSE(mast.pushed());
  for (const ModelElementLod& lod : mast.lods) EXPECT_FALSE(lod.pushed());
}

TEST(ModelElementLod, OnlyLevelsZeroToTwoValidate) {
  ModelKit kit(twoElements());
  ModelElement& hull = kit.element(0);
  LogCapture log;
  for (int32_t lod : {0, 1, 2}) {
    hull.currentLod = lod;
    EXPECT_TRUE(hull.validate()) << lod;
  }
  EXPECT_FALSE(log.contains("lod index is invalid"));
  for (int32_t lod : {3, -1}) {
    hull.currentLod = lod;
    EXPECT_FALSE(hull.validate()) << lod;
  }
  EXPECT_TRUE(log.contains("Object element lod index is invalid"));
  hull.currentLod = 0;
}

TEST(ModelElementLod, ElementsFindAndShowByName) {
  ModelKit kit(twoElements());
  EXPECT_EQ(1, findModelElement(*kit.model, "MAST"));
  EXPECT_EQ(-1, findModelElement(*kit.model, "keel"));
  EXPECT_FALSE(setModelElementShown(*kit.model, 2, false));
  EXPECT_FALSE(setModelElementShown(*kit.model, 0, true));  // already shown
  LogCapture log;
  kit.model->flags &= ~(Model::kLightsDue | Model::kLightSetDue);
  EXPECT_TRUE(setModelElementShown(*kit.model, 0, false));
  EXPECT_FALSE(kit.element(0).shown());
  EXPECT_TRUE(log.contains("Hide object element [crate_1.hull] (crate)"));
  EXPECT_TRUE(setModelElementShown(*kit.model, 0, true));
  EXPECT_TRUE(log.contains("Show object element [crate_1.hull] (crate)"));
  EXPECT_EQ(Model::kLightsDue | Model::kLightSetDue,
            kit.model->flags & (Model::kLightsDue | Model::kLightSetDue));
}

TEST(ModelElementLod, AnElementMarkedHiddenStartsHidden) {
  ElementRecipe lid;
  lid.name = "lid";
  lid.flags = ModelElementData::kHidden | ModelElementData::kNoRootBone;
  lid.lods[0].partTypes = {3};
  ModelKit kit({lid});
  EXPECT_FALSE(kit.element(0).shown());
  EXPECT_NE(0u, kit.model->flags & Model::kNoRootBone);
  EXPECT_STREQ("lid", kit.element(0).name());
}

class ModelElementFfpTest : public VideoTest {};

TEST_F(ModelElementFfpTest, BackgroundElementsStayUnanimatedAtMinimumDetails) {
  makeVideo();
  video->profile().details = kDetailsMinimum;
  ElementRecipe wall;
  wall.name = "bg_wall";
  wall.lods[0].partTypes = {3};
  wall.lods[0].bones = 2;
  ElementRecipe door = wall;
  door.name = "door";
  ModelKit kit({wall, door});
  kit.data->allocated = true;
  LogCapture capture;

  ASSERT_TRUE(kit.element(0).push());
  ASSERT_TRUE(kit.element(1).push());
  EXPECT_TRUE(capture.contains("FFP optimization: Disable animations on object [crate_1](0)"));
  EXPECT_EQ(nullptr, kit.element(0).lods[0].animInstance);
  EXPECT_TRUE(kit.data->elements[0]->meshes[0].animInstances.empty());
  ASSERT_NE(nullptr, kit.element(1).lods[0].animInstance);
  EXPECT_EQ(1u, kit.data->elements[1]->meshes[0].animInstances.size());
  // A LOD without bones has nothing to skin.
  EXPECT_EQ(nullptr, kit.element(1).lods[1].animInstance);
  EXPECT_FALSE(capture.contains("Can't create element lod mesh instance"));

  ASSERT_TRUE(kit.element(1).pop(true));
  EXPECT_TRUE(kit.data->elements[1]->meshes[0].animInstances.empty());
  kit.data->allocated = false;
}

TEST_F(ModelElementFfpTest, ShaderDetailsSkinNothingOnTheProcessor) {
  makeVideo();
  video->profile().details = 1;
  ElementRecipe door;
  door.name = "door";
  door.lods[0].partTypes = {3};
  door.lods[0].bones = 2;
  ModelKit kit({door});
  kit.data->allocated = true;
  LogCapture capture;
  ASSERT_TRUE(kit.element(0).push());
  EXPECT_EQ(nullptr, kit.element(0).lods[0].animInstance);
  EXPECT_FALSE(capture.contains("FFP optimization"));
  EXPECT_EQ(2u, kit.element(0).lods[0].boneMatrices.size());
  // The bone matrices still follow a refresh: the shaders skin with them.
  kit.data->elements[0]->meshes[0].bones[1].offset.t = Vector3(0.0f, 5.0f, 0.0f);
  kit.element(0).updateBones(true);
  EXPECT_FLOAT_EQ(5.0f, kit.element(0).lods[0].boneMatrices[1].t.y);
  kit.data->allocated = false;
}

TEST(ModelElementLod, StaticPropsShareAnInstanceGroup) {
  ElementRecipe plank;
  plank.name = "plank";
  plank.lods[0].partTypes = {3};
  ModelKit kit({plank});
  Model& second = kit.addModel("crate_2");
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];

  ASSERT_TRUE(kit.element(0).push());
  // The first waits for a partner of its key.
  EXPECT_EQ(1u, mesh.pendingInstances.size());
  EXPECT_EQ(0u, kit.element(0).flags & ModelElement::kInstanced);
  ASSERT_TRUE(second.elements[0]->push());
  ASSERT_EQ(1u, mesh.instanceGroups.size());
  EXPECT_EQ(2, mesh.instanceGroups[0]->memberCount());
  EXPECT_NE(0u, kit.element(0).flags & ModelElement::kInstanced);
  EXPECT_NE(0u, second.elements[0]->flags & ModelElement::kInstanced);
  EXPECT_EQ("UNDEFINED", mesh.instanceGroups[0]->key.name);
  EXPECT_EQ(0xFFFFFFFFu, mesh.instanceGroups[0]->key.light);

  LogCapture log;
  ASSERT_TRUE(kit.element(0).pop(true));
  EXPECT_EQ(0u, kit.element(0).flags & ModelElement::kInstanced);
  ASSERT_TRUE(second.elements[0]->pop(true));
  EXPECT_TRUE(mesh.instanceGroups.empty());
  EXPECT_TRUE(mesh.pendingInstances.empty());
  EXPECT_FALSE(log.contains("Failed POP from instancing list"));

  // A model with a skeleton keeps out of groups.
  second.flags |= Model::kHasSkeleton;
  ASSERT_TRUE(second.elements[0]->push());
  EXPECT_TRUE(mesh.pendingInstances.empty());
  ASSERT_TRUE(second.elements[0]->pop(true));
}
