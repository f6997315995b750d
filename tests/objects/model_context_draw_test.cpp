// The model render context drawing on the software device: an instancing
// group's entry draws all its members in one call, and the depth pass
// leaves reflective elements out.
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/mesh_instance.h"
#include "geometry/model_render_settings.h"
#include "objects/model_context.h"
#include "render/render_lists.h"
#include "geometry/light_set.h"
#include "tests/objects/model_draw_fixture.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/objects/test_element_light.h"

using namespace platform;
using Dynamic = MultyShaderDynamic20::Setup;
using platform::test::d3d9Draws;

namespace {

// Only level 0 gets a part, so each drawn element or group gives exactly one entry, and the other
// levels stay empty, which the area pass test relies on.
ElementRecipe deckRecipe() {
  ElementRecipe recipe;
  recipe.name = "deck";
  recipe.lods[0].partTypes = {3};
  recipe.lods[0].drawable = true;
  return recipe;
}

}  // namespace

class ModelContextDrawTest : public ModelDrawTest {
 protected:
  // The variants are registered before installBodies(), and a test that adds another variant calls
  // it again. The group minimum is saved here because modelRenderSettings() outlives the test and
  // every test below overwrites it.
  void SetUp() override {
    ModelDrawTest::SetUp();
    savedMinimum = modelRenderSettings().minInstancesPerGroup;
    video->profile().details = 1;
    Dynamic ambient;
    ambient.AMBIENT = 1;
    addDynamic(ambient);
    Dynamic depth;
    depth.DEPTH = 1;
    addDynamic(depth);
    installBodies();
  }
  void TearDown() override {
    modelRenderSettings().minInstancesPerGroup = savedMinimum;
    ModelDrawTest::TearDown();
  }

  // The kit's models in a context of the kit's resource, drawn this frame.
  ModelContext& contextOf(ModelKit& kit, const std::vector<Model*>& models) {
    // Both the data and its holder are marked allocated before the context is attached and the
    // elements are pushed; letGo() takes both marks back.
    kit.data->allocated = true;
    kit.resource.holder.flags |= ResourceHolderBase::kAllocated;
    kit.resource.link.setName("crate");
    auto* context = new ModelContext(&kit.resource.link, kit.resource);
    EXPECT_TRUE(kit.resource.link.attach(context));
    // The pushes in this loop come after the caller has chosen minInstancesPerGroup and the light
    // sets. Changing either afterwards would be too late for the group checks that follow the
    // call.
    for (Model* m : models) {
      m->flags |= Model::kShown | Model::kPresent | Model::kForceVisible;
      for (auto& e : m->elements) EXPECT_TRUE(e->push());
      context->instances.append(m);
    }
    return *context;
  }
  // Undoes contextOf() in reverse: the instance list is emptied while the context is still
  // attached, then the link is detached and the allocated marks go. Each test calls it before its
  // kit leaves scope, and the context reference must not be used after it.
  void letGo(ModelKit& kit) {
    if (auto* context = static_cast<ModelContext*>(kit.resource.link.context())) {
      context->instances.release();
    }
    kit.resource.link.detach();
    kit.resource.holder.flags &= ~ResourceHolderBase::kAllocated;
    kit.data->allocated = false;
  }

  int savedMinimum = 2;
};

TEST_F(ModelContextDrawTest, TwoGroupedMembersDrawInOneCall) {
  modelRenderSettings().minInstancesPerGroup = 2;
  ModelKit kit({deckRecipe()});
  Model& second = kit.addModel("crate_2");
  ModelContext& context = contextOf(kit, {kit.model.get(), &second});
  // Both models share this mesh, since it belongs to the resource's data and not to a model; that
  // is why their elements can meet in one group.
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];
  ASSERT_EQ(1u, mesh.instanceGroups.size());
  ASSERT_EQ(2, mesh.instanceGroups[0]->memberCount());

  g_renderLists->prepare();
  int32_t entries = 0;
  // The sum runs over all buckets of row 1, so a stray entry under another key would be noticed
  // too.
  for (const RenderDrawBucket& b : g_renderLists->rows[1]) entries += b.count;
  ASSERT_EQ(1, entries);
  // A group is filed as the complement of its index, so group 0 is ~0, that is -1, while plain
  // instances use 0 and up.
  EXPECT_EQ(~0, g_renderLists->rows[1][0].entries[0].instance);
  test::clearD3D9Calls();
  g_renderLists->draw(1, false);

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  // This count tells the grouped draw from the plain one: drawn singly, the two members would
  // leave two records.
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ("DrawIndexedPrimitive", draws[0].method);
  EXPECT_EQ(2u, draws[0].primitiveCount);
  (void)context;
  letGo(kit);
}

// A group's entry carries the group's index; the draw still asks the lights
// about the render pass, so the second group of a mesh is lit like the
// first.
TEST_F(ModelContextDrawTest, EachGroupDrawsThroughItsOwnIndexLitByTheRenderPass) {
  modelRenderSettings().minInstancesPerGroup = 2;
  Dynamic lit;
  lit.AMBIENT = 1;
  lit.LIGHT = 2;
  addDynamic(lit);
  installBodies();
  ModelKit kit({deckRecipe()});
  Model& second = kit.addModel("crate_2");
  Model& third = kit.addModel("crate_3");
  Model& fourth = kit.addModel("crate_4");
  // Elements group only under the same light set: two groups of two.
  LightSet day("day"), night("night");
  kit.model->elements[0]->lightSet = &day;
  second.elements[0]->lightSet = &day;
  third.elements[0]->lightSet = &night;
  fourth.elements[0]->lightSet = &night;
  ModelContext& context = contextOf(kit, {kit.model.get(), &second, &third, &fourth});
  ZelkMesh& mesh = kit.data->elements[0]->meshes[0];
  ASSERT_EQ(2u, mesh.instanceGroups.size());
  // The group's first member draws the group.
  auto* lead = dynamic_cast<ModelElement*>(mesh.instanceGroups[1]->members.front());
  ASSERT_NE(nullptr, lead);
  TestLight lamp("lamp");
  // The lamp answers for material 0 only. The lead's group has index 1, so handing that index to
  // the light in place of the pass would leave the draw unlit.
  lamp.onlyMaterial = 0;
  lead->lightHandles = {ObjectHandle(&lamp)};

  g_renderLists->prepare();
  std::vector<int32_t> filed;
  for (const RenderDrawBucket& b : g_renderLists->rows[1]) {
    for (int32_t i = 0; i < b.count; ++i) filed.push_back(b.entries[i].instance);
  }
  ASSERT_EQ(2u, filed.size());
  // ~1 is -2, the second group. The count of two alone would also hold if the first group were
  // filed twice.
  EXPECT_NE(filed.end(), std::find(filed.begin(), filed.end(), ~1));
  test::clearD3D9Calls();
  g_renderLists->draw(1, false);

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(2u, draws.size());
  int litDraws = 0;
  // The order of the two draws is left open; only the number of lit ones is counted, and the group
  // without the lamp must use the ambient variant.
  for (const test::D3D9Draw& draw : draws) {
    EXPECT_EQ(2u, draw.primitiveCount);
    if (drawnShaders(draw) == dynamicShaders(lit)) ++litDraws;
  }
  EXPECT_EQ(1, litDraws);
  // The constants are set once for the whole group, not once for each of its two members.
  EXPECT_EQ(1, lamp.constantSets);
  // The lamp is declared after the kit and so is destroyed first; the handle to it is dropped
  // while both still exist.
  lead->lightHandles.clear();
  (void)context;
  letGo(kit);
}

TEST_F(ModelContextDrawTest, TheDepthPassLeavesReflectiveElementsOut) {
  modelRenderSettings().minInstancesPerGroup = -1;
  // Each round builds its own kit, so the reflective bit cannot carry over.
  for (bool reflective : {false, true}) {
    SCOPED_TRACE(reflective ? "reflective" : "plain");
    ModelKit kit({deckRecipe()});
    ModelContext& context = contextOf(kit, {kit.model.get()});
    ModelElement& deck = kit.element(0);
    // No prepare() runs before the depth pass here, so the visible bits of the model and the
    // element are set by hand.
    kit.model->flags |= Model::kVisible;
    deck.flags |= ModelElement::kVisible;
    if (reflective) deck.flags |= ModelElement::kReflective;
    test::clearD3D9Calls();

    EXPECT_TRUE(context.renderDepthPass());

    // An element left out is not a failure: the pass returns true in both rounds, and only the
    // recorded draws differ.
    EXPECT_EQ(reflective ? 0u : 1u, d3d9Draws().size());
    letGo(kit);
  }
}

TEST_F(ModelContextDrawTest, TheAreaPassDrawsShownElementsAtTheirLevel) {
  modelRenderSettings().minInstancesPerGroup = -1;
  struct Case {
    const char* what;
    bool shown;
    int32_t lod;
    size_t draws;
  };
  const Case cases[] = {
      {"shown", true, 0, 1},
      {"hidden", false, 0, 0},
      // Its level 1 holds no parts: nothing to draw there.
      {"at an empty level", true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelKit kit({deckRecipe()});
    ModelContext& context = contextOf(kit, {kit.model.get()});
    ModelElement& deck = kit.element(0);
    deck.setShown(c.shown);
    // The level is written after contextOf() has pushed the element. Level 1 of the recipe has no
    // part, so the last case is shown and still draws nothing.
    deck.currentLod = c.lod;
    test::clearD3D9Calls();

    EXPECT_TRUE(context.renderShadowPass(0.0f, 0.0f, 0.0f));

    EXPECT_EQ(c.draws, d3d9Draws().size());
    deck.currentLod = 0;
    letGo(kit);
  }
}
