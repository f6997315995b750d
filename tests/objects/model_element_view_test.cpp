// Model elements between frames: their boxes under the model's transform,
// the visibility of elements and parts, the baked bone animation and the
// period counter of thinned skinning.
#include <gtest/gtest.h>

#include <cmath>

#include "core/game_time.h"
#include "objects/model_settings.h"
#include "render/video_system.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/render/video_fixture.h"

namespace {

std::vector<ElementRecipe> oneDeck() {
  ElementRecipe deck;
  deck.name = "deck";
  for (LodRecipe& lod : deck.lods) lod.partTypes = {3, 3};
  return {deck};
}

void expectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(x, v.x, 1e-5f);
  EXPECT_NEAR(y, v.y, 1e-5f);
  EXPECT_NEAR(z, v.z, 1e-5f);
}

constexpr uint32_t kSeen = ModelElement::kInView | ModelElement::kVisible;

}  // namespace

TEST(ModelElementBoxes, BoxesFollowTheModelScaleAndWidening) {
  ModelKit kit(oneDeck());
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  kit.model->setWorldTransform(placement);
  kit.model->setScale(Vector3(2.0f, 1.0f, 1.0f));
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());

  deck.updateBoxes();
  expectVector(deck.current().box.centre(), 1.0f, 2.0f, 3.0f);
  expectVector(deck.current().box.halfSizes(), 2.0f, 2.0f, 3.0f);
  expectVector(deck.current().materials[1]->box.halfSizes(), 2.0f, 2.0f, 3.0f);

  kit.model->flags |= Model::kWidenBoxes;
  deck.updateBoxes();
  expectVector(deck.current().box.halfSizes(), 2.5f, 2.5f, 3.5f);

  kit.model->flags |= Model::kGridDebug;
  deck.updateBoxes();
  expectVector(deck.current().box.centre(), 0.0f, 0.0f, 0.0f);
  expectVector(deck.current().box.halfSizes(), 1000.0f, 1000.0f, 1000.0f);
}

TEST(ModelElementBoxes, ANewLevelRefreshesTheModelOnce) {
  ModelKit kit(oneDeck());
  ModelElement& deck = kit.element(0);
  const uint64_t refresh =
      Model::kAreaDue | Model::kLightSetDue | Model::kBoundsChanged | Model::kLightsDue;
  kit.model->flags &= ~refresh;
  deck.flags &= ~(ModelElement::kLodChanged | ModelElement::kBoxesRecomputed);
  deck.updateBoxes();
  EXPECT_EQ(0u, kit.model->flags & refresh);

  deck.flags |= ModelElement::kLodChanged;
  deck.updateBoxes();
  EXPECT_EQ(refresh, kit.model->flags & refresh);
  EXPECT_EQ(0u, deck.flags & (ModelElement::kLodChanged | ModelElement::kBoxesRecomputed));
}

TEST(ModelElementBoxes, OnAScreenNearerBoxesSortFirst) {
  ModelKit kit(oneDeck());
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  kit.model->setWorldTransform(placement);
  ModelElement& deck = kit.element(0);
  deck.updateBoxes();
  EXPECT_EQ(0, deck.sortKey);
  kit.scene.ownCamera.onScreen = true;
  deck.updateBoxes();
  EXPECT_EQ(int32_t(100000000.0 - 10000.0 * std::sqrt(14.0)), deck.sortKey);
}

TEST(ModelElementVisibility, TheViewTestsDecideElementAndParts) {
  struct Case {
    const char* what;
    bool onScreen;
    bool frustum;
    bool area;        // the area registry lists the element
    bool partArea;    // the camera's area test accepts the parts
    bool beyondHide;
    uint32_t expected;
    bool partsMarked;
  };
  const Case cases[] = {
      {"screen, accepted", true, true, false, true, false, kSeen, true},
      {"screen, rejected", true, false, true, true, false, 0, false},
      {"area lists it", false, true, true, true, false, kSeen, true},
      {"area leaves it out", false, true, false, true, false, 0, false},
      {"parts outside the camera area", false, true, true, false, false,
       ModelElement::kInView, false},
      {"parts outside the frustum", false, false, true, true, false, ModelElement::kInView,
       false},
      {"beyond the hide distance", false, true, true, true, true, ModelElement::kInView, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelKit kit(oneDeck());
    kit.model->areaIndex = 0;
    kit.scene.areaElements = {c.area};
    kit.scene.ownCamera.onScreen = c.onScreen;
    kit.scene.ownCamera.volume.accept = c.frustum;
    kit.scene.ownCamera.areaAccept = c.partArea;
    ModelElement& deck = kit.element(0);
    ASSERT_TRUE(deck.push());
    if (c.beyondHide) deck.flags |= ModelElement::kBeyondHide;
    deck.updateVisibility();
    EXPECT_EQ(c.expected, deck.flags & kSeen);
    for (auto& part : deck.current().materials) {
      EXPECT_EQ(c.partsMarked, (part->flags & ModelElementPart::kMarked) != 0);
    }
  }
}

TEST(ModelElementVisibility, ReceiversAndGridsFollowTheSceneSwitches) {
  ModelKit kit(oneDeck());
  ModelElement& deck = kit.element(0);
  kit.model->flags |= Model::kGridDebug;
  deck.updateVisibility();
  EXPECT_EQ(0u, deck.flags & kSeen);

  // Without a camera nothing is decided.
  kit.scene.camera = nullptr;
  deck.flags |= kSeen;
  deck.updateVisibility();
  EXPECT_EQ(kSeen, deck.flags & kSeen);
}

TEST(ModelElementSkinning, ABakedAnimationPlaysFromTheGameClock) {
  GameTime clock;
  GameTime* saved = g_gameTime;
  g_gameTime = &clock;
  ElementRecipe flag;
  flag.name = "flag";
  flag.lods[0].partTypes = {3};
  flag.lods[0].bones = 1;
  ModelKit kit({flag});
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];
  mesh.flags |= ZelkMesh::kBakedAnimation;
  mesh.baked.rate = 1.0f;
  mesh.baked.frames = 2;
  mesh.baked.matrices.assign(2, Matrix34(1.0f));
  mesh.baked.matrices[1].t = Vector3(10.0f, 0.0f, 0.0f);
  ModelElement& element = kit.element(0);
  ASSERT_TRUE(element.push());
  element.lods[0].randomPhase = 0.5f;
  element.flags &= ~(ModelElement::kLodChanged | ModelElement::kBoxesRecomputed);

  // (1 x 0.25 + 0.5) mod 1 of the way from the first frame to the second.
  clock.total = 0.25;
  element.updateBones(false);
  EXPECT_NEAR(7.5f, element.lods[0].boneMatrices[0].t.x, 1e-4f);
  EXPECT_NE(0u, element.flags & ModelElement::kLodChanged);
  clock.total = 0.5;
  element.updateBones(false);
  EXPECT_NEAR(0.0f, element.lods[0].boneMatrices[0].t.x, 1e-4f);
  g_gameTime = saved;
}

class ModelElementThinningTest : public VideoTest {};

TEST_F(ModelElementThinningTest, AFreshCounterDrawsItsStartThenCountsToItsWrap) {
  makeVideo();
  video->profile().details = kDetailsMinimum;
  modelSettings().enableFfpAnimationLodUpdate = true;
  ElementRecipe door;
  door.name = "door";
  door.lods[0].partTypes = {3};
  door.lods[0].bones = 2;
  ModelKit kit({door});
  kit.data->allocated = true;
  ModelElement& element = kit.element(0);
  ASSERT_TRUE(element.push());
  ModelElementLod& lod = element.lods[0];
  ASSERT_NE(nullptr, lod.animInstance);
  EXPECT_EQ(1u, lod.counter());
  element.flags |= ModelElement::kVisible;
  kit.model->flags |= Model::kVisible;
  const uint32_t others = lod.flags & ~ModelElementLod::kCounterMask;

  int wraps = 0;
  for (int i = 0; i < 400; ++i) {
    const uint32_t before = lod.counter();
    element.updateBones(false);
    const uint32_t now = lod.counter();
    if (before == 1) {
      // A counter at 1 draws a new start.
      EXPECT_LT(now, 200u);
    } else if (before + 1 >= 200) {
      EXPECT_EQ(1u, now);
      ++wraps;
    } else {
      EXPECT_EQ(before + 1, now);
    }
  }
  EXPECT_GE(wraps, 1);
  EXPECT_EQ(others, lod.flags & ~ModelElementLod::kCounterMask);
  modelSettings() = ModelSettings();
  kit.data->allocated = false;
}
