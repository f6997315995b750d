// The programmable element passes, driven through a recording element and
// read back from the software device's draw record: the variants each draw
// used, its states, its constants and its stage textures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/element_passes.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "tests/render/element_pass_fixture.h"
#include "tests/render/texture_manager_fixture.h"

using namespace platform;
using platform::test::d3d9Draws;

namespace programmable_pass_tests {

using namespace pass_registers;
using Dynamic = MultyShaderDynamic20::Setup;

namespace {

// Starts from a default-constructed setup and lets the caller change just the selectors it cares
// about, so a test names those that differ and the rest keep their defaults. The same value is
// then used twice: addDynamic() registers the variant, and dynamicShaders() gives the shaders a
// draw is expected to have used.
Dynamic dynamicSetup(std::function<void(Dynamic&)> change) {
  Dynamic s;
  change(s);
  return s;
}

// Reads four consecutive floats, so the pointer must be to a whole register. The comparison allows
// the few units of rounding that EXPECT_FLOAT_EQ does, which computed values such as 1/20 need. A
// mismatch is reported under the label and the test goes on.
void expectVector(const float* actual, float x, float y, float z, float w, const char* what) {
  EXPECT_FLOAT_EQ(x, actual[0]) << what;
  EXPECT_FLOAT_EQ(y, actual[1]) << what;
  EXPECT_FLOAT_EQ(z, actual[2]) << what;
  EXPECT_FLOAT_EQ(w, actual[3]) << what;
}

// Reads the state kept with that draw, not the device's present one, so an early draw can still be
// checked after later passes have changed the blend. The value is unsigned, which is why the tests
// cast the Direct3D enumerators to uint32_t.
uint32_t state(const test::D3D9Draw& draw, D3DRENDERSTATETYPE type) {
  return draw.state->renderState(type);
}

}  // namespace

// Two calls give three draws. The first call, with light pass 0, draws the lit variant with the
// ambient term and then the environment alone. The second, with light pass 1, draws the light
// without AMBIENT, so the ambient term is not added twice. Light flags of 0 leave bit 15 clear,
// which selects LIGHT 2.
TEST_F(ElementPassTest, TwoLightsWithAnEnvironmentDrawThreeTimesTheLastTwoAdding) {
  const Dynamic firstLight = dynamicSetup([](Dynamic& s) {
    s.LIGHT = 2;
    s.AMBIENT = 1;
  });
  const Dynamic environmentAlone = dynamicSetup([](Dynamic& s) { s.ENVMAP = 1; });
  const Dynamic secondLight = dynamicSetup([](Dynamic& s) { s.LIGHT = 2; });
  // All three variants are registered before installBodies(), the order the other tests keep too.
  for (const Dynamic& s : {firstLight, environmentAlone, secondLight}) addDynamic(s);
  installBodies();
  material.header.type = 3;
  material.ambientMode = 1;
  material.environmentMode = 1;
  material.blendMode = 2;
  element.lights = {0, 0};
  // The element draws with its material's blend until a pass changes it.
  core.shaderManager->materialState().setBlend(material.blendMode);

  ElementPassArgs first = args;
  first.light = 0;
  first.lightPass = 0;
  EXPECT_TRUE(element.renderPasses(first));
  ElementPassArgs second = args;
  second.light = 1;
  second.lightPass = 1;
  EXPECT_TRUE(element.renderPasses(second));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(3u, draws.size());
  EXPECT_EQ(dynamicShaders(firstLight), drawnShaders(draws[0]));
  EXPECT_EQ(dynamicShaders(environmentAlone), drawnShaders(draws[1]));
  EXPECT_EQ(dynamicShaders(secondLight), drawnShaders(draws[2]));
  // A serial of 0 stands for nothing bound. Without this check the comparisons above could also
  // hold with both sides empty.
  EXPECT_NE(0, draws[0].state->vertexShader);
  EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), state(draws[0], D3DRS_DESTBLEND));
  // Both later draws must have replaced the material's blend 2, whose destination factor
  // INVSRCALPHA was seen on the first draw. With SRCALPHA and ONE they add to what is already
  // there instead of covering it.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(1u, state(draws[i], D3DRS_ALPHABLENDENABLE)) << i;
    EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), state(draws[i], D3DRS_SRCBLEND)) << i;
    EXPECT_EQ(uint32_t(D3DBLEND_ONE), state(draws[i], D3DRS_DESTBLEND)) << i;
  }
  for (const test::D3D9Draw& draw : draws) {
    EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), state(draw, D3DRS_ZFUNC));
    EXPECT_EQ(uint32_t(D3DFILL_SOLID), state(draw, D3DRS_FILLMODE));
    expectVector(draw.state->vertexConstant(kVertexTT0), 1, 1, 0, 0, "vTT0");
  }
  // Each draw was prepared with the light of its pass.
  std::vector<int32_t> preparedLights;
  // The environment draw belongs to the first call and is prepared again with light 0, hence two
  // zeros before the 1. Calls other than "render" are skipped, as the element records those in the
  // same list.
  for (const ElementCall& call : element.calls) {
    if (call.what == "render") preparedLights.push_back(call.light);
  }
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), preparedLights);
}

// The directions are two packed groups of three floats, and the chosen indices prove the split.
// Index 0 and index 2 arrive as x and z of the first vector. Index 4 arrives as y of the second,
// so that one starts at index 3; a stride of four would have put it in x.
TEST_F(ElementPassTest, TheLitDrawHandsOverTheMaterialLightVectors) {
  const Dynamic lit = dynamicSetup([](Dynamic& s) {
    s.LIGHT = 1;
    s.LMODE = 1;
    s.AMBIENT = 1;
  });
  addDynamic(lit);
  installBodies();
  material.directions[0] = 0.5f;
  material.directions[2] = 2.0f;
  material.directions[4] = -1.0f;
  // Bit 15 gives LIGHT 1; bit 8 without bit 9 gives LMODE 1.
  element.lights = {(1u << 15) | (1u << 8)};
  // Blend 0 is set beforehand so that the check at the end means something: blending still being
  // off shows that a first light pass left the state alone.
  core.shaderManager->materialState().setBlend(0);
  ElementPassArgs pass = args;
  pass.light = 0;
  pass.lightPass = 0;
  EXPECT_TRUE(renderElementDynamic20(pass));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(dynamicShaders(lit), drawnShaders(draws[0]));
  expectVector(draws[0].state->pixelConstant(kLightV1), 0.5f, 0, 2, 0, "vLightV1");
  expectVector(draws[0].state->pixelConstant(kLightV2), 0, -1, 0, 0, "vLightV2");
  // A first pass keeps the material's own blend.
  EXPECT_EQ(0u, state(draws[0], D3DRS_ALPHABLENDENABLE));
}

// Calls the pass function directly, with the light and light pass unchanged and the sub-pass as
// the sole difference. The second variant thus shows what the sub-pass alone decides: the mask and
// the ambient term go, LMODE falls from 2 to 1, and the draw adds.
TEST_F(ElementPassTest, LightBitsNineAndTenCountOnlyInTheFirstSubPass) {
  // Light 0 has bits 8, 9 and 10: in sub-pass 0 that is LMODE 2 with LMASK
  // 1; in sub-pass 1 the later pass adds LMODE 1 without mask.
  const Dynamic masked = dynamicSetup([](Dynamic& s) {
    s.LIGHT = 2;
    s.LMODE = 2;
    s.LMASK = 1;
    s.AMBIENT = 1;
  });
  const Dynamic later = dynamicSetup([](Dynamic& s) {
    s.LIGHT = 2;
    s.LMODE = 1;
  });
  addDynamic(masked);
  addDynamic(later);
  installBodies();
  // Bit 15 is clear, so both variants have LIGHT 2. Bit 8 is what remains in effect in sub-pass 1,
  // and by itself it means LMODE 1.
  element.lights = {(1u << 8) | (1u << 9) | (1u << 10)};
  ElementPassArgs pass = args;
  pass.light = 0;
  pass.lightPass = 0;
  EXPECT_TRUE(renderElementDynamic20(pass));
  pass.subPass = 1;
  EXPECT_TRUE(renderElementDynamic20(pass));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(2u, draws.size());
  EXPECT_EQ(dynamicShaders(masked), drawnShaders(draws[0]));
  EXPECT_EQ(dynamicShaders(later), drawnShaders(draws[1]));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), state(draws[1], D3DRS_DESTBLEND));
}

// Failing a material rewrites it in place: it becomes the plain type with ambient mode 1, its
// specular and normal map modes go to 0 and its opacity goes to 0. The logged text still has
// AMBIENT=2, SPEC=1 and NMAP=1, so the message has to be built before the modes are reset.
TEST_F(ElementPassTest, AReliefHeightMapFailsTheMaterialWhichThenDrawsNothing) {
  installBodies();
  DeviceTextureHandler heightMap;
  material.slots[MaterialInstance::kHeightMap].set(0, "rock_height", 1, 1, 0);
  material.slots[MaterialInstance::kHeightMap].mainHandler = &heightMap;
  material.header.type = 7;
  material.ambientMode = 2;
  material.specularMode = 1;
  material.normalMapMode = 1;
  material.flags = MaterialInstance::kReliefFlag | 0x8f | 0x100;
  element.lights = {0};
  ElementPassArgs pass = args;
  pass.light = 0;
  pass.lightPass = 0;

  // The capture has to exist before the first call, since the failure is logged during it. It
  // stays open through the later calls to show that no second failure follows.
  LogCapture failures;
  EXPECT_FALSE(element.renderPasses(pass));
  EXPECT_TRUE(
      failures.has("Failed material [7]: [AMBIENT=2][ENVMAP=0][SPEC=1][TERRAIN=0][NMAP=1]"));
  EXPECT_EQ(MaterialInstance::kPlainType, material.type());
  EXPECT_EQ(1, material.ambientMode);
  EXPECT_EQ(0, material.specularMode);
  EXPECT_EQ(0, material.normalMapMode);
  // Of the flags set above, the 0x8f group is cleared, while the relief flag and 0x100 survive the
  // failure.
  EXPECT_EQ(MaterialInstance::kReliefFlag | 0x100u, material.flags);
  EXPECT_FLOAT_EQ(0.0f, material.opacity);

  // A failed material has no opacity left: the plain pass it now goes to
  // draws nothing and does not fail it again.
  EXPECT_FALSE(element.renderPasses(pass));
  EXPECT_FALSE(element.renderPasses(pass));
  EXPECT_FALSE(failures.contains("Failed material [62]"));
  EXPECT_TRUE(d3d9Draws().empty());
  EXPECT_EQ(0, element.count("draw"));
  // The handler is a local of this test while the material belongs to the fixture. Taking the
  // pointer out keeps the material from pointing to a destroyed object during teardown.
  material.slots[MaterialInstance::kHeightMap].mainHandler = nullptr;
}

// Runs nine pass functions directly, first with an opacity of 0 and then without an element. Both
// conditions must be tested before a pass prepares the element or looks for a variant: no call may
// reach the element, and no material may be reported as failed, although few variants are
// registered here.
TEST_F(ElementPassTest, OpacityZeroDrawsNothingInAnyPass) {
  giveProcTexture("ProcSHADOW1", 8, 8);
  addDynamic(dynamicSetup([](Dynamic& s) { s.AMBIENT = 1; }));
  installBodies();
  material.opacity = 0.0f;
  element.lights = {0};
  args.light = 0;
  args.lightPass = 0;
  const SceneShadowRecord shadow;
  const D3DMATRIX target = identityMatrix();
  // The lambdas capture by reference, so one table serves both loops. The later changes to the
  // opacity and to args.element are seen when the lambdas run. Capturing by value would repeat the
  // first situation with the old arguments.
  const std::vector<std::pair<const char*, std::function<bool()>>> passes = {
      {"dynamic", [&] { return renderElementDynamic20(args); }},
      {"unlit", [&] { return renderElementUnlit20(args); }},
      {"material62", [&] { return renderElementMaterial62(args); }},
      {"water20", [&] { return renderElementWater20(args); }},
      {"waterNormal20", [&] { return renderElementWaterNormal20(args); }},
      {"depth", [&] { return renderElementDepth(args); }},
      {"shadowReceive", [&] { return renderElementShadowReceive(args, shadow); }},
      {"shadowMap", [&] { return renderElementShadowMap(args, target); }},
      {"contextPass", [&] { return renderElementContextPass(args); }},
  };
  LogCapture log;
  for (const auto& pass : passes) {
    EXPECT_FALSE(pass.second()) << pass.first;
  }
  // Nor without an element to draw.
  material.opacity = 1.0f;
  // The opacity is put back first, so the missing element is now the reason left for a pass to
  // refuse.
  args.element = nullptr;
  for (const auto& pass : passes) {
    EXPECT_FALSE(pass.second()) << pass.first;
  }
  // Checked once at the end, so it covers both loops: a single prepare or draw call in either of
  // them would show up here.
  EXPECT_TRUE(element.calls.empty());
  EXPECT_TRUE(d3d9Draws().empty());
  EXPECT_FALSE(log.contains("Failed material"));
}

namespace {

// One water quality level and the shader family it should lead to. Level 2 takes Water20, while
// levels 1 and 0 both take WaterNorm20, so a flag is enough.
struct WaterCase {
  const char* name;
  int32_t water;
  bool water20;  // else WaterNorm20
};

}  // namespace

// Each round registers the ambient and the light variant in both families. A wrong choice of
// family would therefore still find shaders and draw, and only the comparison of serials tells the
// two apart. Type 28 gives WATER 2, and bit 15 in the light's flags gives LIGHT 1.
TEST_F(ElementPassTest, WaterQualityPicksTheFamily) {
  const WaterCase cases[] = {{"high", 2, true}, {"normal", 1, false}, {"low", 0, false}};
  for (const WaterCase& c : cases) {
    SCOPED_TRACE(c.name);
    video->profile().water = c.water;
    // Reflection is asked for at all three levels. At "low" the ambient pass must still use
    // AMBIENT 4, so the quality level overrules the setting.
    video->profile().waterReflection = 1;
    // Reflection needs water above "low"; the ambient pass shows it.
    const int32_t ambient = c.water > 0 ? 1 : 4;
    MultyShaderWater20::Setup highAmbient, highLight;
    MultyShaderWaterNorm20::Setup normalAmbient, normalLight;
    // The setups are of different types that share the base WaterSetup. The vector's element type
    // is spelled out because a plain braced list of unlike pointers has no common type to deduce.
    for (WaterSetup* s : std::vector<WaterSetup*>{&highAmbient, &normalAmbient}) {
      s->AMBIENT = ambient;
      s->WATER = 2;
    }
    for (WaterSetup* s : std::vector<WaterSetup*>{&highLight, &normalLight}) {
      s->LIGHT = 1;
      s->WATER = 2;
    }
    // Water20's light pass is always specular; WaterNorm20 takes the
    // material's choice (here none).
    highLight.SPECULAR = 1;
    // Replaces the set of program bodies, so the variants of the previous round do not pile up.
    // The fixed programs then have to be added again before installing.
    bodies = fixedProgramBodies();
    addFixedVertex(2);
    addFixedVertex(17);
    addFixedPixel(2);
    addFixedPixel(16);
    addWater(core.shaderManager->water20(), highAmbient);
    addWater(core.shaderManager->water20(), highLight);
    addWater(core.shaderManager->waterNorm20(), normalAmbient);
    addWater(core.shaderManager->waterNorm20(), normalLight);
    installBodies();
    element.calls.clear();
    material.header.type = 28;
    element.lights = {1u << 15};
    ElementPassArgs pass = args;
    pass.light = 0;
    pass.lightPass = 0;
    // True because a light pass drew. The tests with a light pass of -1 get false from the same
    // function even though their ambient draw takes place.
    EXPECT_TRUE(element.renderPasses(pass));

    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(2u, draws.size());
    if (c.water20) {
      EXPECT_EQ(waterShaders(core.shaderManager->water20(), highAmbient), drawnShaders(draws[0]));
      EXPECT_EQ(waterShaders(core.shaderManager->water20(), highLight), drawnShaders(draws[1]));
    } else {
      EXPECT_EQ(waterShaders(core.shaderManager->waterNorm20(), normalAmbient),
                drawnShaders(draws[0]));
      EXPECT_EQ(waterShaders(core.shaderManager->waterNorm20(), normalLight),
                drawnShaders(draws[1]));
    }
    EXPECT_NE(0, draws[0].state->pixelShader);
    // The light pass adds.
    EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), state(draws[1], D3DRS_SRCBLEND));
    EXPECT_EQ(uint32_t(D3DBLEND_ONE), state(draws[1], D3DRS_DESTBLEND));
    // The light pass leaves its adding blend in the shared material state. Setting blend 0 gives
    // the next round the same start as the first.
    core.shaderManager->materialState().setBlend(0);
  }
}

// Type 26 gives WATER 1, and with reflection off the ambient variant is AMBIENT 4. A mirror
// texture is supplied all the same, so the environment on the samplers is due to the setting and
// not to a missing mirror.
TEST_F(ElementPassTest, WaterWithoutReflectionShowsTheSceneEnvironment) {
  MultyShaderWater20::Setup ambientOnly;
  ambientOnly.AMBIENT = 4;
  ambientOnly.WATER = 1;
  addWater(core.shaderManager->water20(), ambientOnly);
  installBodies();
  DeviceTextureHandler& wave = giveProcTexture("water20_wave", 16, 16);
  DeviceTextureHandler& normal = giveProcTexture("water20_normal", 16, 16);
  giveProcTexture("ProcMirror", 64, 32);
  video->profile().water = 2;
  video->profile().waterReflection = 0;
  material.header.type = 26;
  ElementPassArgs pass = args;
  pass.lightPass = -1;
  // Without light passes only the ambient pass draws, and that is no light
  // pass to report.
  EXPECT_FALSE(element.renderPasses(pass));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(waterShaders(core.shaderManager->water20(), ambientOnly), drawnShaders(draws[0]));
  const int* textures = draws[0].state->textures;
  EXPECT_EQ(wave.serial(), textures[kLightSampler]);
  EXPECT_EQ(normal.serial(), textures[kNormalSampler]);
  // The one environment texture goes to both the specular and the cube sampler. Its serial is
  // checked against 0 below, since two empty samplers would otherwise match an unloaded texture.
  EXPECT_EQ(environmentTexture.serial(), textures[kSpecularSampler]);
  EXPECT_EQ(environmentTexture.serial(), textures[kCubeSampler]);
  EXPECT_NE(0, environmentTexture.serial());
  // The mirror's size is only handed over with reflection.
  expectVector(draws[0].state->vertexConstant(kVertexTT1), 0, 0, 0, 0, "vTT1");
}

// The counterpart of the test above. Type 27 gives WATER 0 and reflection gives AMBIENT 1. The
// mirror takes the specular sampler, the cube sampler stays empty, and the mirror's 64 by 32 size
// reaches the vertex constant. The unequal sides would reveal swapped width and height.
TEST_F(ElementPassTest, WaterWithReflectionShowsTheMirror) {
  MultyShaderWater20::Setup reflected;
  reflected.AMBIENT = 1;
  reflected.WATER = 0;
  addWater(core.shaderManager->water20(), reflected);
  installBodies();
  DeviceTextureHandler& mirror = giveProcTexture("ProcMirror", 64, 32);
  video->profile().water = 2;
  video->profile().waterReflection = 1;
  material.header.type = 27;
  ElementPassArgs pass = args;
  pass.lightPass = -1;
  EXPECT_FALSE(element.renderPasses(pass));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(waterShaders(core.shaderManager->water20(), reflected), drawnShaders(draws[0]));
  EXPECT_EQ(mirror.serial(), draws[0].state->textures[kSpecularSampler]);
  EXPECT_EQ(0, draws[0].state->textures[kCubeSampler]);
  expectVector(draws[0].state->vertexConstant(kVertexTT1), 64, 32, 0, 0, "vTT1");
}

// The empty call list shows that the element is not even prepared, so the refusal comes before any
// drawing work.
TEST_F(ElementPassTest, WaterIsLeftOutOfASecondaryView) {
  installBodies();
  material.header.type = 26;
  core.secondaryRender = true;
  EXPECT_FALSE(element.renderPasses(args));
  core.secondaryRender = false;
  EXPECT_TRUE(element.calls.empty());
}

// A false result does not mean that nothing was drawn: callers cannot use this pass's answer to
// tell whether depth was written.
TEST_F(ElementPassTest, TheDepthPassDrawsYetAnswersFalse) {
  const Dynamic depth = dynamicSetup([](Dynamic& s) {
    s.DEPTH = 1;
    s.AMBIENT = 1;
  });
  addDynamic(depth);
  installBodies();
  camera.dof[0] = 2.0f;
  camera.dof[1] = 10.0f;
  camera.dof[2] = 30.0f;
  camera.dof[3] = 0.5f;
  scene.camera = &camera;
  // An alpha-tested material keeps its texture's alpha in the depth.
  material.alphaTestMode = 1;

  EXPECT_FALSE(renderElementDepth(args));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  const test::D3D9Draw& draw = draws[0];
  EXPECT_EQ(dynamicShaders(depth), drawnShaders(draw));
  // The four camera values 2, 10, 30 and 0.5 are turned into ranges. The near one is 1 / (10 - 2)
  // = 1/8, the middle value 10 passes through, the far one is 1 / (30 - 10) = 1/20, and 0.5 is
  // handed over as it is.
  expectVector(draw.state->pixelConstant(kPixelTT0), 1.0f / 8.0f, 10.0f, 1.0f / 20.0f, 0.5f,
               "vTT0");
  expectVector(draw.state->pixelConstant(kPixelTT1), 127.0f / 255.0f, 0, 0, 0, "vTT1");
  EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), state(draw, D3DRS_ZFUNC));
  EXPECT_EQ(0u, state(draw, D3DRS_FOGENABLE));
  // Blend 14: depth writes, blending ONE, ZERO.
  EXPECT_EQ(1u, state(draw, D3DRS_ZWRITEENABLE));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), state(draw, D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DBLEND_ZERO), state(draw, D3DRS_DESTBLEND));
  // Alpha test 3 (mask).
  EXPECT_EQ(1u, state(draw, D3DRS_ALPHATESTENABLE));
  // The test passes where alpha is at most 254, so a pixel with full alpha of 255 is the one
  // rejected.
  EXPECT_EQ(254u, state(draw, D3DRS_ALPHAREF));
  EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), state(draw, D3DRS_ALPHAFUNC));
}

TEST_F(ElementPassTest, TheShadowCasterDrawsWithTheDepthTestAlways) {
  const Dynamic caster = dynamicSetup([](Dynamic& s) {
    s.AMBIENT = 1;
    s.BONES = 2;
  });
  addDynamic(caster);
  installBodies();
  DeviceTextureHandler& white = giveProcTexture("procWhiteMap", 2, 2);
  // The first entry is the bone count that selects BONES 2 in the expected variant.
  element.bones = {2, 0, 0};
  element.attachment.t = Vector3(1.0f, 2.0f, 3.0f);
  D3DMATRIX target = identityMatrix();
  target.m[0][0] = 2.0f;
  target.m[3][2] = 5.0f;
  // Blending and culling are switched on beforehand. The later checks for no blending and
  // D3DCULL_NONE then prove that the pass sets these states itself instead of finding them already
  // off.
  core.shaderManager->materialState().setBlend(2);
  core.shaderManager->materialState().setCull(MaterialStateBlock::kCullClockwise);

  EXPECT_FALSE(renderElementShadowMap(args, target));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  const test::D3D9Draw& draw = draws[0];
  EXPECT_EQ(dynamicShaders(caster), drawnShaders(draw));
  EXPECT_EQ(uint32_t(D3DCMP_ALWAYS), state(draw, D3DRS_ZFUNC));
  EXPECT_EQ(0u, state(draw, D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(uint32_t(D3DCULL_NONE), state(draw, D3DRS_CULLMODE));
  EXPECT_EQ(0u, state(draw, D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(white.serial(), draw.state->textures[kDiffuseSampler]);
  expectVector(draw.state->pixelConstant(kColorAmbient), 2, 2, 2, 2, "vColorAmbient");
  // The world is the attachment; seen through the shadow target, the
  // translation (1, 2, 3) becomes (2, 2, 8).
  expectVector(draw.state->vertexConstant(kWorld + 3), 1, 2, 3, 1, "mWorld T");
  expectVector(draw.state->vertexConstant(kWorldViewProjection + 0), 2, 0, 0, 0, "WVP X");
  expectVector(draw.state->vertexConstant(kWorldViewProjection + 3), 2, 2, 8, 1, "WVP T");
  // The element drew every part.
  ASSERT_EQ(1, element.count("draw"));
  // Part -1 asks for the whole element. Reading the last entry relies on the draw being the final
  // call the element records.
  EXPECT_EQ(-1, element.calls.back().part);
}

namespace {

// A record of simple fractions and powers of two, so that the expected constants can be worked out
// by hand. The projection doubles x and y and leaves z as it is.
SceneShadowRecord shadowRecord() {
  SceneShadowRecord r;
  r.lightDirection = Vector3(0.0f, -1.0f, 0.0f);
  r.objectLightPosition = Vector3(3.0f, 4.0f, 5.0f);
  r.projection = identityMatrix();
  r.projection.m[0][0] = 2.0f;
  r.projection.m[1][1] = 2.0f;
  r.e = 0.0f;
  r.o = 0.25f;
  r.h0 = 0.5f;
  r.w = 2.0f;
  r.h1 = 4.0f;
  r.s = 0.5f;
  return r;
}

}  // namespace

// Runs the receiver twice, without and with an anchor light. The pass uses fixed vertex program 17
// and pixel program 16, so no variant is registered. The anchor's values are filled in for both
// rounds; in the first they must be ignored, which gives 1 and 16 in place of 0.75 and 2 and a
// black colour.
TEST_F(ElementPassTest, TheShadowReceiverProjectsTheShadowRecord) {
  installBodies();
  DeviceTextureHandler& shadowTexture = giveProcTexture("ProcSHADOW1", 8, 8);
  SceneShadowRecord record = shadowRecord();
  ShaderSharedValues& shared = *core.shaderManager->sharedValues();
  shared.time = 42.5f;
  shared.viewProjection = identityMatrix();
  shared.viewProjection.m[3][1] = 7.0f;
  shared.viewInverse = identityMatrix();
  shared.viewInverse.m[0][0] = -1.0f;

  struct Case {
    const char* name;
    bool anchored;
    float e;
    float tt1[3];  // s·a·2, n, 1/k
    float colour[3];
  };
  const Case cases[] = {
      // a 1, n 16, g 2: k = 2^16.
      {"no light", false, 0.0f, {1.0f, 16.0f, 1.0f / 65536.0f}, {0.0f, 0.0f, 0.0f}},
      // a 0.75, n 2, g 1 with e 1: k = 4.
      {"anchor light", true, 1.0f, {0.75f, 2.0f, 0.25f}, {0.2f, 0.4f, 0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the draws of the previous round, as each round expects exactly one.
    platform::test::clearD3D9Calls();
    elementScene.anchored = c.anchored;
    elementScene.anchor.a = 0.75f;
    elementScene.anchor.n = 2.0f;
    elementScene.anchor.g = 1.0f;
    elementScene.anchor.colour = ARGBColor(0.2f, 0.4f, 0.6f, 0.8f);
    record.e = c.e;
    EXPECT_FALSE(renderElementShadowReceive(args, record));

    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    const test::D3D9Draw& draw = draws[0];
    EXPECT_EQ(serialsOf(&core.shaderManager->vertexProgram(17),
                        &core.shaderManager->pixelProgram(16)),
              drawnShaders(draw));
    // projection · texture flip · offset (-o, h0 - 1 + h1) · scale (1/w, 1/h1).
    const float* shadow = draw.state->vertexConstant(kShadow);
    // The flip halves each axis, negates y and adds 0.5. Row 0 is 2 · 0.5 / 2 = 0.5 and row 1 is 2
    // · -0.5 / 4 = -0.25. In row 3, x is (0.5 - 0.25) / 2 = 0.125 and y is (0.5 + 0.5 - 1 + 4) / 4
    // = 1. Depth gets the halving and the 0.5 but no scale.
    expectVector(shadow, 0.5f, 0, 0, 0, "mShadow row 0");
    expectVector(shadow + 4, 0, -0.25f, 0, 0, "mShadow row 1");
    expectVector(shadow + 8, 0, 0, 0.5f, 0, "mShadow row 2");
    expectVector(shadow + 12, 0.125f, 1.0f, 0.5f, 1.0f, "mShadow row 3");
    EXPECT_FLOAT_EQ(42.5f, draw.state->vertexConstant(kVertexTime)[0]);
    EXPECT_FLOAT_EQ(42.5f, draw.state->pixelConstant(kPixelTime)[0]);
    expectVector(draw.state->vertexConstant(kViewProjection + 3), 0, 7, 0, 1, "mViewProjection");
    expectVector(draw.state->vertexConstant(kViewInverse), -1, 0, 0, 0, "mViewInverse");
    expectVector(draw.state->vertexConstant(kVertexTT0), 1, 1, 0, 0, "vertex vTT0");
    expectVector(draw.state->vertexConstant(kVertexTT1), 0.007f, 0, 0, 0, "vertex vTT1");
    expectVector(draw.state->pixelConstant(kLightDirection), 0, -1, 0, 1, "vLightDirection");
    expectVector(draw.state->pixelConstant(kObjectLightPos), 3, 4, 5, 1, "vObjectSpaceLightPos");
    expectVector(draw.state->pixelConstant(kPixelTT1), c.tt1[0], c.tt1[1], c.tt1[2], 0, "vTT1");
    // The same scale and offset in undivided form: 2 and 4 are the divisors used in the matrix,
    // 0.25 is the x offset with its sign turned, and -3.5 is -(0.5 - 1 + 4).
    expectVector(draw.state->pixelConstant(kPixelTT0), 2.0f, 4.0f, 0.25f, -3.5f, "vTT0");
    const float* colour = draw.state->pixelConstant(kColorAmbient);
    // Compares red, green and blue and leaves the fourth component unchecked.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.colour[i], colour[i]) << i;
    EXPECT_EQ(shadowTexture.serial(), draw.state->textures[kDiffuseSampler]);
    EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), state(draw, D3DRS_SRCBLEND));
    EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), state(draw, D3DRS_DESTBLEND));
    EXPECT_EQ(uint32_t(D3DCULL_NONE), state(draw, D3DRS_CULLMODE));
    EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), state(draw, D3DRS_ZFUNC));
  }
}

TEST_F(ElementPassTest, TheShadowReceiverTellsItsProgramHowManyWeightsToSkinWith) {
  installBodies();
  giveProcTexture("ProcSHADOW1", 8, 8);
  const SceneShadowRecord record = shadowRecord();
  // The element's bone count at its level of detail, at most four.
  const std::pair<int32_t, float> cases[] = {{0, 0.0f}, {2, 2.0f}, {6, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    platform::test::clearD3D9Calls();
    // The other two levels are given 0 bones, so reading the count of the wrong level would show
    // as 0. The third case has 6 bones and must come out as 4.
    element.bones = {c.first, 0, 0};
    EXPECT_FALSE(renderElementShadowReceive(args, record));
    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    expectVector(draws[0].state->vertexConstant(kVertexTT2), c.second, 0, 0, 0, "vTT2");
  }
}

// Each case takes away one requirement and keeps the other two, so a refusal can be put down to
// the one named. The element must not be prepared in any of them.
TEST_F(ElementPassTest, TheShadowReceiverNeedsDetailsASceneAndTheShadowTexture) {
  installBodies();
  const SceneShadowRecord record = shadowRecord();
  struct Case {
    const char* name;
    int32_t details;
    bool scene;
    bool texture;
  };
  const Case cases[] = {{"minimum details", 0, true, true},
                        {"no scene", 2, false, true},
                        {"no shadow texture", 2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video->profile().details = c.details;
    elementScene.scene = c.scene;
    // The texture is created once and kept for the following case. The last case removes just the
    // handler and leaves the slot in the table, so the pass has to check the handler as well as
    // the slot.
    if (c.texture && core.procTextures->find("ProcSHADOW1")->mainHandler == nullptr) {
      giveProcTexture("ProcSHADOW1", 8, 8);
    }
    if (!c.texture) core.procTextures->find("ProcSHADOW1")->mainHandler = nullptr;
    EXPECT_FALSE(renderElementShadowReceive(args, record));
    EXPECT_TRUE(element.calls.empty());
    EXPECT_TRUE(d3d9Draws().empty());
  }
}

// Draws the same element through three passes: type 16 as unlit, type 62 as plain, and then the
// context pass called directly. The unlit variant has no LIGHT although the light's flags of 0
// select LIGHT 2 in the lit passes.
TEST_F(ElementPassTest, UnlitPlainAndRainPassesTakeTheirPrograms) {
  material.ambientMode = 3;
  material.normalMapMode = 1;
  const Dynamic unlit = dynamicSetup([](Dynamic& s) {
    s.AMBIENT = 3;
    s.NORMALMAP = 1;
  });
  const Dynamic plain = dynamicSetup([](Dynamic& s) { s.AMBIENT = 1; });
  addDynamic(unlit);
  addDynamic(plain);
  installBodies();
  element.lights = {0};
  ElementPassArgs pass = args;
  pass.light = 0;
  pass.lightPass = 0;
  // Blend and alpha test are on before the first draw. The unlit draw keeps the blend, while the
  // plain draw must switch both off by itself.
  core.shaderManager->materialState().setBlend(2);
  core.shaderManager->materialState().setAlphaTest(MaterialStateBlock::kAlphaSharp);

  material.header.type = 16;
  EXPECT_TRUE(element.renderPasses(pass));
  material.header.type = 62;
  EXPECT_TRUE(element.renderPasses(pass));
  EXPECT_TRUE(renderElementContextPass(pass));

  const std::vector<test::D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(3u, draws.size());
  // Unlit ignores the element's light.
  EXPECT_EQ(dynamicShaders(unlit), drawnShaders(draws[0]));
  EXPECT_EQ(1u, state(draws[0], D3DRS_ALPHABLENDENABLE));
  // The plain pass draws opaque, untested and uncut, in full ambient.
  EXPECT_EQ(dynamicShaders(plain), drawnShaders(draws[1]));
  expectVector(draws[1].state->pixelConstant(kColorAmbient), 1, 1, 1, 1, "vColorAmbient");
  EXPECT_EQ(0u, state(draws[1], D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(0u, state(draws[1], D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(uint32_t(D3DCULL_NONE), state(draws[1], D3DRS_CULLMODE));
  EXPECT_EQ(0u, state(draws[1], D3DRS_FOGENABLE));
  // The rain map uses the fixed rain programs.
  EXPECT_EQ(serialsOf(&core.shaderManager->vertexProgram(2), &core.shaderManager->pixelProgram(2)),
            drawnShaders(draws[2]));
  expectVector(draws[2].state->pixelConstant(kColorAmbient), 1, 1, 1, 1, "rain vColorAmbient");

  // The plain pass belongs to the shader path only.
  video->profile().details = kDetailsMinimum;
  EXPECT_FALSE(renderElementMaterial62(pass));
}

// The result of renderPasses() is not looked at; the number of recorded draws tells whether a type
// has a pass. The last check shows that no vertex program was made current in any round, so the
// one draw went through the fixed-function pipeline.
TEST_F(ElementPassTest, MinimumDetailsTakeTheFixedFunctionPasses) {
  installBodies();
  video->profile().details = kDetailsMinimum;
  LogCapture log;
  struct Case {
    int32_t type;
    size_t draws;
  };
  // A diffuse type draws once without any variant; the plain type and
  // types above 32 have no fixed-function pass.
  for (const Case& c : {Case{3, 1}, Case{62, 0}, Case{40, 0}}) {
    SCOPED_TRACE(c.type);
    platform::test::clearD3D9Calls();
    material.header.type = c.type;
    element.renderPasses(args);
    EXPECT_EQ(c.draws, d3d9Draws().size());
  }
  EXPECT_FALSE(log.contains("Failed material"));
  EXPECT_EQ(nullptr, core.shaderManager->currentVertexProgram());
}

// A value outside the family's range, too high or negative, must end in a logged failure and a
// plain material, not in a draw with some neighbouring variant.
TEST_F(ElementPassTest, ModesOutsideTheFamilyFailTheMaterialCleanly) {
  const Dynamic plain = dynamicSetup([](Dynamic& s) { s.AMBIENT = 1; });
  addDynamic(plain);
  installBodies();
  // Material modes come from content; one the family has no value for
  // selects nothing.
  const std::vector<std::pair<const char*, std::function<void(MaterialInstance&)>>> cases = {
      {"ambient", [](MaterialInstance& m) { m.ambientMode = 99; }},
      {"environment", [](MaterialInstance& m) { m.environmentMode = -3; }},
      // Unlit and without environment the normal map would be dropped.
      {"normal map", [](MaterialInstance& m) {
         m.ambientMode = 3;
         m.normalMapMode = 7;
       }},
      {"terrain", [](MaterialInstance& m) { m.terrainMode = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    platform::test::clearD3D9Calls();
    // A capture per round, so a message from an earlier case cannot satisfy the check. The type
    // and ambient mode are set again because the previous failure turned the material plain.
    LogCapture log;
    material.header.type = 5;
    material.ambientMode = 1;
    c.second(material);
    EXPECT_FALSE(element.renderPasses(args));
    EXPECT_TRUE(log.contains("Failed material [5]"));
    EXPECT_EQ(MaterialInstance::kPlainType, material.type());
    EXPECT_TRUE(d3d9Draws().empty());
    // As a plain material given its opacity back it draws again.
    material.opacity = 1.0f;
    // The restored opacity matters twice: this draw needs it, and so does the next round, where a
    // material with opacity 0 would be skipped without any failure being logged.
    EXPECT_TRUE(element.renderPasses(args));
    ASSERT_EQ(1u, d3d9Draws().size());
    EXPECT_EQ(dynamicShaders(plain), drawnShaders(d3d9Draws()[0]));
  }
}


// The water's wave and normal maps are package textures behind the
// procedural table's slots: the first water draw loads them, where an
// unloaded map would leave its sampler reading black (every normal tilted
// down). A map the packages lack is given up on, not looked for at every
// draw.
class WaterMapLoadingTest : public ElementPassTest {
 protected:
  // The manager holds the wave map alone, under its file name with the extension, while the slots
  // use the bare name. Its files are filled in before it is moved into the core, and it is in
  // place when the base SetUp() runs.
  void SetUp() override {
    auto textures = std::make_unique<MapTextureManager>();
    textures->files["water20_wave.dds"] = ddsFile(DdsKind::Argb, 8, 8);
    core.textureManager = std::move(textures);
    ElementPassTest::SetUp();
  }
};

// Draws twice with no textures handed over. The first draw must load the wave map by itself, and
// the second must find it still bound to the slot. The normal map is absent from the packages, and
// its slot must be disabled after the first draw already.
TEST_F(WaterMapLoadingTest, TheFirstWaterDrawLoadsTheMapsThePackagesHold) {
  MultyShaderWater20::Setup ambientOnly;
  ambientOnly.AMBIENT = 4;
  ambientOnly.WATER = 1;
  addWater(core.shaderManager->water20(), ambientOnly);
  installBodies();
  video->profile().water = 2;
  video->profile().waterReflection = 0;
  material.header.type = 26;
  ElementPassArgs pass = args;
  pass.lightPass = -1;
  TextureSlot* wave = core.procTextures->find("water20_wave");
  TextureSlot* normal = core.procTextures->find("water20_normal");
  // Stops the test if a slot is missing, since both pointers are dereferenced from here on. The
  // next check makes sure the wave map was not loaded before the draw.
  ASSERT_TRUE(wave && normal);
  ASSERT_EQ(nullptr, wave->mainHandler);
  for (int draw = 0; draw < 2; ++draw) {
    SCOPED_TRACE(draw);
    test::clearD3D9Calls();
    element.renderPasses(pass);
    const std::vector<test::D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    ASSERT_NE(nullptr, wave->mainHandler) << "the wave map is loaded";
    EXPECT_EQ("water20_wave", wave->mainHandler->name);
    // No "water20_normal" in the packages: nothing bound, and the slot gives
    // up after the first draw.
    EXPECT_EQ(nullptr, normal->mainHandler);
    EXPECT_EQ(0, draws[0].state->textures[kNormalSampler]);
    EXPECT_FALSE(normal->enabled);
  }
}

}  // namespace programmable_pass_tests
