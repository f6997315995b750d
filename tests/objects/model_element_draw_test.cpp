// Drawing model elements on the software device: a pushed element's part
// goes through the element pass of its material with its textures bound and
// its model's transform, the plain material only on the shader path, and a
// part of unallocated data is refused.
#include <gtest/gtest.h>

#include <functional>

#include "objects/model_settings.h"
#include "render/material_state_block.h"
#include "tests/objects/model_draw_fixture.h"
#include "tests/objects/model_element_fixture.h"
#include "tests/objects/test_element_light.h"

using namespace platform;
using namespace pass_registers;
using Dynamic = MultyShaderDynamic20::Setup;
using platform::test::d3d9Draws;

namespace {

// Each test passes the variants it expects to addDynamic before installBodies, then compares a
// draw's shaders with dynamicShaders of the same setup. These helpers keep the registered and the
// expected setup identical.
Dynamic ambientOnly() {
  Dynamic s;
  s.AMBIENT = 1;
  return s;
}

// Only level 0 gets a part, the other levels stay empty. Being drawable, the part has three
// vertices and three indices, so one draw of it counts one primitive.
ElementRecipe drawableElement(const char* name, uint32_t type) {
  ElementRecipe recipe;
  recipe.name = name;
  recipe.lods[0].partTypes = {type};
  recipe.lods[0].drawable = true;
  return recipe;
}

// The first lit pass carries the ambient term together with its light, so a lit part needs no
// separate ambient draw.
Dynamic firstLight() {
  Dynamic s;
  s.AMBIENT = 1;
  s.LIGHT = 2;
  return s;
}

// A further light's pass leaves AMBIENT unset, since the first pass has already laid the ambient
// down and a second share would brighten the part.
Dynamic addedLight() {
  Dynamic s;
  s.LIGHT = 2;
  return s;
}

}  // namespace

class ModelElementDrawTest : public ModelDrawTest {
 protected:
  // The material's diffuse slot shows `diffuse` until the test ends.
  void giveDiffuse(ModelElement& element) {
    // Made once and then reused, because a test may call this for several kits in a loop while
    // TearDown releases a single texture.
    if (!diffuse.texture) diffuse = makeTexture(4, 4);
    // The tests call this after push and before the draw; at(0) throws if level 0 holds no
    // material.
    MaterialInstance& m = element.lods[0].materials.at(0)->material;
    m.slots[MaterialInstance::kDiffuse].set(0, "planks", 1, 1, 0);
    m.slots[MaterialInstance::kDiffuse].mainHandler = &diffuse;
    slot = &m.slots[MaterialInstance::kDiffuse];
  }
  // Call this while the kit is still alive: the slot lies in the element's material, and its
  // handler points at a member of this fixture. A second call does nothing, as the slot is null by
  // then.
  void letGo() {
    if (slot) slot->mainHandler = nullptr;
    slot = nullptr;
  }
  void TearDown() override {
    // The texture goes before the base fixture is torn down.
    if (diffuse.texture) diffuse.texture->Release();
    ModelDrawTest::TearDown();
  }

  DeviceTextureHandler diffuse;
  // Borrowed from the current kit's element, and null while no kit has been given the texture.
  TextureSlot* slot = nullptr;
};

TEST_F(ModelElementDrawTest, APushedPartDrawsWithItsTextureAndTheModelTransform) {
  video->profile().details = 1;
  addDynamic(ambientOnly());
  installBodies();
  ModelKit kit({drawableElement("deck", 3)});
  // The kit builds its data in memory and leaves this flag false, so the test sets it by hand;
  // renderPart would refuse the part otherwise. It is cleared again before the kit's destructor
  // calls deallocate.
  kit.data->allocated = true;
  Matrix34 placement(1.0f);
  placement.t = Vector3(1.0f, 2.0f, 3.0f);
  kit.model->setWorldTransform(placement);
  // Scaling a single axis and using three different offsets makes a swapped axis or a scaled
  // translation show up in the constants below.
  kit.model->setScale(Vector3(2.0f, 1.0f, 1.0f));
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());
  giveDiffuse(deck);
  // Forgets the calls recorded so far, so that only draws made by renderPart are counted.
  test::clearD3D9Calls();

  EXPECT_TRUE(deck.renderPart(0.0f, nullptr, 0, 0));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ("DrawIndexedPrimitive", draws[0].method);
  EXPECT_EQ(1u, draws[0].primitiveCount);
  EXPECT_EQ(dynamicShaders(ambientOnly()), drawnShaders(draws[0]));
  EXPECT_EQ(diffuse.serial(), draws[0].state->textures[kDiffuseSampler]);
  // mWorld holds the model's transform with its scale on the axes.
  const float* world = draws[0].state->vertexConstant(kWorld);
  EXPECT_FLOAT_EQ(2.0f, world[0]);
  // The translation sits in the fourth register of mWorld and stays unscaled: x is 1, not 1 x 2.
  const float* translation = draws[0].state->vertexConstant(kWorld + 3);
  EXPECT_FLOAT_EQ(1.0f, translation[0]);
  EXPECT_FLOAT_EQ(2.0f, translation[1]);
  EXPECT_FLOAT_EQ(3.0f, translation[2]);
  letGo();
  kit.data->allocated = false;
}

TEST_F(ModelElementDrawTest, ThePlainMaterialDrawsOnlyOnTheShaderPath) {
  addDynamic(ambientOnly());
  installBodies();
  for (int details : {1, 0}) {
    SCOPED_TRACE(details);
    video->profile().details = details;
    ModelKit kit({drawableElement("sail", MaterialInstance::kPlainType)});
    kit.data->allocated = true;
    ModelElement& sail = kit.element(0);
    ASSERT_TRUE(sail.push());
    giveDiffuse(sail);
    test::clearD3D9Calls();

    // The result tells whether anything was drawn: true with one draw at details 1, false with
    // none at details 0.
    EXPECT_EQ(details == 1, sail.renderPart(0.0f, nullptr, 0, 0));

    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(details == 1 ? 1u : 0u, draws.size());
    if (details == 1) {
      EXPECT_EQ(dynamicShaders(ambientOnly()), drawnShaders(draws[0]));
      EXPECT_EQ(0u, draws[0].state->renderState(D3DRS_ALPHABLENDENABLE));
    }
    letGo();
    kit.data->allocated = false;
  }
}

TEST_F(ModelElementDrawTest, APartOfUnallocatedDataIsRefused) {
  video->profile().details = 1;
  addDynamic(ambientOnly());
  installBodies();
  ModelKit kit({drawableElement("deck", 3)});
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());
  // Raised by hand so that the last check proves the refusal clears them, rather than finding them
  // never set.
  deck.flags |= ModelElement::kInView | ModelElement::kVisible;
  LogCapture capture;
  test::clearD3D9Calls();

  EXPECT_FALSE(deck.renderPart(0.0f, nullptr, 0, 0));

  // "crate_1" is the kit's default model name; the message names both the model and the element.
  EXPECT_TRUE(capture.has("Can't render model [crate_1] element [deck]. Allocate data first"));
  EXPECT_TRUE(d3d9Draws().empty());
  EXPECT_EQ(0u, deck.flags & (ModelElement::kInView | ModelElement::kVisible |
                              ModelElement::kShown));
}

TEST_F(ModelElementDrawTest, WholeModelShadowReceiversAndGridsDrawNothing) {
  video->profile().details = 1;
  addDynamic(ambientOnly());
  installBodies();
  ModelKit kit({drawableElement("deck", 3)});
  kit.data->allocated = true;
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());
  test::clearD3D9Calls();
  // One flag at a time, cleared again after its draw, so each has to stop the drawing by itself.
  for (uint64_t bit : {Model::kShadowReceiver, Model::kGridDebug}) {
    kit.model->flags |= bit;
    EXPECT_FALSE(deck.renderPart(0.0f, nullptr, 0, 0));
    kit.model->flags &= ~bit;
  }
  EXPECT_TRUE(d3d9Draws().empty());
  kit.data->allocated = false;
}

TEST_F(ModelElementDrawTest, FixedFunctionDrawsEnableAtMostTheModelLightLimit) {
  video->profile().details = kDetailsMinimum;
  installBodies();
  // Kind 6 takes the default fixed-function pass, which lights.
  ModelKit kit({drawableElement("deck", 6)});
  kit.data->allocated = true;
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());
  std::vector<std::unique_ptr<TestLight>> lights;
  // Six lights exceed both limits tried below, so the limit decides how many are enabled, not the
  // supply.
  for (int i = 0; i < 6; ++i) {
    lights.push_back(std::make_unique<TestLight>("lamp" + std::to_string(i)));
    deck.lightHandles.push_back(ObjectHandle(lights.back().get()));
  }
  // The larger limit comes first: lights 2 and 3, enabled by the draw at 4, must be off again in
  // the draw at 2.
  for (int32_t most : {4, 2}) {
    SCOPED_TRACE(most);
    modelSettings().maxFfpModelLights = most;
    test::clearD3D9Calls();
    EXPECT_TRUE(deck.renderPart(0.0f, nullptr, 0, 0));
    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    // Looks past the six lamps too: with a limit of 4, indices 0 to 3 are on and 4 to 7 are off.
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(int32_t(i) < most, draws[0].state->lightEnabled(i)) << i;
    }
  }
  // The settings outlive this test, so the defaults are put back for the tests that follow.
  modelSettings() = ModelSettings();
  // The lamps are declared after the kit and destroyed before it, so the element drops its handles
  // while they still exist.
  deck.lightHandles.clear();
  kit.data->allocated = false;
}

TEST_F(ModelElementDrawTest, LitPartsDrawAPassPerLightWithinTheRangesAndTheLimit) {
  video->profile().details = 1;
  addDynamic(ambientOnly());
  addDynamic(firstLight());
  addDynamic(addedLight());
  installBodies();
  // A range of -1 switches that limit off. Contributions are summed over both lights and count
  // those that were handed over without a pass of their own.
  struct Case {
    const char* what;
    float distanceSquared;
    float noLight;
    float fillLight;
    uint32_t passLimit;
    std::vector<Dynamic> variants;  // one per draw
    int contributions;
  };
  // Ranges are compared with the squared distance, and the bound itself is included: at 400
  // against 400 both lights lose their passes and contribute instead, at 399 both still draw. A
  // pass limit of 0 still leaves the first lit pass; the second light is dropped without
  // contributing.
  const Case cases[] = {
      {"both lights", 100.0f, -1.0f, -1.0f, 8, {firstLight(), addedLight()}, 0},
      {"at the no_light distance", 400.0f, 400.0f, -1.0f, 8, {ambientOnly()}, 2},
      {"inside the no_light distance", 399.0f, 400.0f, -1.0f, 8, {firstLight(), addedLight()}, 0},
      {"the fill light beyond its distance", 400.0f, -1.0f, 100.0f, 8, {firstLight()}, 1},
      {"a limit of no pass", 100.0f, -1.0f, -1.0f, 0, {firstLight()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelKit kit({drawableElement("deck", 3)});
    kit.data->allocated = true;
    kit.resource.ranges[ModelResource::kNoLight] = c.noLight;
    kit.resource.ranges[ModelResource::kFillLight] = c.fillLight;
    kit.scene.passLimit = c.passLimit;
    ModelElement& deck = kit.element(0);
    ASSERT_TRUE(deck.push());
    // The second argument makes this the fill light, the one that the fill range can take out.
    TestLight lamp("lamp"), fill("fill", true);
    deck.lightHandles = {ObjectHandle(&lamp), ObjectHandle(&fill)};
    test::clearD3D9Calls();

    EXPECT_TRUE(deck.renderPart(c.distanceSquared, nullptr, 0, 0));

    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(c.variants.size(), draws.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(dynamicShaders(c.variants[i]), drawnShaders(draws[i])) << i;
    }
    EXPECT_EQ(c.contributions, lamp.contributions + fill.contributions);
    deck.lightHandles.clear();
    kit.data->allocated = false;
  }
}

// A light that lights only the interior material lights parts of colour set
// 1 and leaves exterior parts to the unlit pass.
TEST_F(ModelElementDrawTest, LightsAreAskedAboutThePartsOwnMaterial) {
  video->profile().details = 1;
  addDynamic(ambientOnly());
  addDynamic(firstLight());
  installBodies();
  for (uint32_t colourSet : {0u, 1u}) {
    SCOPED_TRACE(colourSet);
    ModelKit kit({drawableElement("deck", 3)});
    kit.data->allocated = true;
    ModelElement& deck = kit.element(0);
    ASSERT_TRUE(deck.push());
    // Set after push on the element's own material, before the draw that asks the lamp about it.
    deck.current().materials[0]->material.header.colourSet = colourSet;
    TestLight lamp("lamp");
    lamp.onlyMaterial = 1;
    deck.lightHandles = {ObjectHandle(&lamp)};
    test::clearD3D9Calls();

    EXPECT_TRUE(deck.renderPart(100.0f, nullptr, 0, 0));

    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    // The lamp turns colour set 0 down, yet the part still gets its one ambient draw instead of
    // vanishing.
    EXPECT_EQ(dynamicShaders(colourSet == 1 ? firstLight() : ambientOnly()),
              drawnShaders(draws[0]));
    deck.lightHandles.clear();
    kit.data->allocated = false;
  }
}

TEST_F(ModelElementDrawTest, DepthAndShadowDrawsCoverEveryPart) {
  video->profile().details = 1;
  Dynamic depth;
  depth.DEPTH = 1;
  addDynamic(depth);
  addDynamic(ambientOnly());
  installBodies();
  giveProcTexture("ProcSHADOW1", 8, 8);
  giveProcTexture("procWhiteMap", 2, 2);
  ElementRecipe deck = drawableElement("deck", 3);
  // Two parts, so that a count of 2 from a single call shows that none was skipped.
  deck.lods[0].partTypes = {3, 3};
  ModelKit kit({deck});
  kit.data->allocated = true;
  ModelElement& element = kit.element(0);
  ASSERT_TRUE(element.push());
  const SceneShadowRecord shadow;
  const D3DMATRIX target = identityMatrix();

  struct Case {
    const char* what;
    std::function<bool()> draw;
    size_t draws;
  };
  // The order matters, as the cases share one element and do not undo their changes: the receiver
  // flag must still be unset for the third case, and clearing kShown has to come last because it
  // stops the caster. The lambdas run in the loop, not when the table is built.
  const Case cases[] = {
      {"depth", [&] { return element.renderDepth(nullptr); }, 2},
      {"caster", [&] { return element.renderShadowCaster(nullptr, target); }, 2},
      {"not a receiver", [&] { return element.renderShadowReceiver(nullptr, shadow); }, 0},
      {"receiver",
       [&] {
         element.flags |= ModelElement::kReceivesShadows;
         return element.renderShadowReceiver(nullptr, shadow);
       },
       2},
      {"hidden caster",
       [&] {
         element.flags &= ~ModelElement::kShown;
         return element.renderShadowCaster(nullptr, target);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearD3D9Calls();
    // Each call must return true exactly when it draws something.
    EXPECT_EQ(c.draws > 0, c.draw());
    EXPECT_EQ(c.draws, d3d9Draws().size());
  }
  kit.data->allocated = false;
}

TEST_F(ModelElementDrawTest, AWholeDrawAddsTheExtraPassesOnlyOnTheFixedFunctionPath) {
  addDynamic(ambientOnly());
  installBodies();
  for (int details : {0, 1}) {
    SCOPED_TRACE(details);
    video->profile().details = details;
    ElementRecipe deck = drawableElement("deck", 6);
    // With two parts the counts differ clearly: 1 + 2 = 3 draws at details 0, and 1 at details 1.
    deck.lods[0].partTypes = {6, 6};
    ModelKit kit({deck});
    kit.data->allocated = true;
    ModelElement& element = kit.element(0);
    ASSERT_TRUE(element.push());
    test::clearD3D9Calls();
    EXPECT_TRUE(element.renderWhole(0.0f, nullptr, 0));
    // The first part, then on the fixed-function path one extra draw per part.
    EXPECT_EQ(details == 0 ? 3u : 1u, d3d9Draws().size());
    kit.data->allocated = false;
  }
}

// A fixed-function part draws with its material's cull choice (the other
// row of the state table for a mirrored placement), its own blend and the
// depth test of a model draw, not with what the draw before it left in
// the material state (an additive blend, no depth test, no culling).
TEST_F(ModelElementDrawTest, AFixedFunctionPartDrawsWithItsMaterialsCullBlendAndDepthTest) {
  video->profile().details = kDetailsMinimum;
  installBodies();
  ModelKit kit({drawableElement("deck", 3)});
  kit.data->allocated = true;
  ModelElement& deck = kit.element(0);
  ASSERT_TRUE(deck.push());
  // State column 2: counter-clockwise in the plain row, clockwise in the
  // mirrored one.
  deck.lods[0].materials.at(0)->material.header.stateColumn = 2;
  // A negative scale on one axis mirrors the model and reverses the winding of its triangles, so
  // the culled side must swap for the same faces to stay visible.
  const struct {
    Vector3 scale;
    uint32_t cull;
  } placements[] = {{Vector3(1.0f, 1.0f, 1.0f), D3DCULL_CCW},
                    {Vector3(-1.0f, 1.0f, 1.0f), D3DCULL_CW}};
  for (const auto& p : placements) {
    SCOPED_TRACE(p.cull);
    kit.model->setScale(p.scale);
    // The stale state is set anew in each round, since the previous draw has replaced it.
    MaterialStateBlock& block = core.shaderManager->materialState();
    block.setBlend(7);
    block.setDepthFunction(1);
    block.setCull(MaterialStateBlock::kCullNone);
    test::clearD3D9Calls();
    EXPECT_TRUE(deck.renderPart(0.0f, nullptr, 0, 0));
    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(p.cull, draws[0].state->renderState(D3DRS_CULLMODE));
    EXPECT_EQ(0u, draws[0].state->renderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(1u, draws[0].state->renderState(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), draws[0].state->renderState(D3DRS_ZFUNC));
  }
  kit.data->allocated = false;
}
