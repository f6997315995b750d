// The material state block against the software device, read from the
// device's state record after a draw commit: the blend, depth, cull and
// alpha test tables, fog with its black colour for additive blends, the
// smooth alpha test's forced blend, the reset's rewrite, and stage numbers
// out of range.
#include <cstring>
#include <string>
#include <vector>

#include "render/material_state_block.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "tests/render/render_test_values.h"
#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// Sets choices on the material state block, commits a draw and compares the render states that
// reached the software device. Most table tests first poison the device, then reset the block so
// that it writes its choices again; a state still holding its poison afterwards was left alone.
// start() has to run before the block, cache or device is used, and after any configuration keys
// are set. The alpha references live in settings shared between tests, so the destructor puts the
// defaults back.
class MaterialStateTest : public VideoTest {
 protected:
  ~MaterialStateTest() override { alphaSettings() = AlphaSettings(); }

  void start() {
    makeVideo();
    ASSERT_TRUE(core.initialize(1, 0));
    ASSERT_NE(nullptr, softDevice());
    // Drops the calls recorded while the core was starting up.
    test::clearD3D9Calls();
  }

  MaterialStateBlock& block() { return core.shaderManager->materialState(); }
  RenderStateCache& cache() { return *core.stateCache; }
  void draw() { core.commitDrawState(false); }
  // Reads what the device has received, so a value still waiting in the cache does not show here.
  uint32_t rs(D3DRENDERSTATETYPE state) const { return softDevice()->state().renderStates[state]; }

  // Puts values on the device that no row of the tables writes, so that a
  // state the block leaves alone is seen to keep them.
  void poisonStates() {
    const std::vector<std::pair<D3DRENDERSTATETYPE, uint32_t>> poison = {
        {D3DRS_ZWRITEENABLE, 7},
        {D3DRS_ALPHABLENDENABLE, 7},
        {D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR},
        {D3DRS_DESTBLEND, D3DBLEND_BLENDFACTOR},
        {D3DRS_BLENDOP, D3DBLENDOP_MAX},
        {D3DRS_SEPARATEALPHABLENDENABLE, 7},
        {D3DRS_ZFUNC, D3DCMP_NEVER},
        {D3DRS_CULLMODE, 7},
        {D3DRS_ALPHATESTENABLE, 7},
        {D3DRS_ALPHAREF, 77},
        {D3DRS_ALPHAFUNC, D3DCMP_NEVER},
    };
    for (const auto& state : poison) cache().setRenderState(state.first, state.second);
    // Sends the poison to the device now, ahead of whatever the next draw writes.
    cache().flush();
  }
};

TEST_F(MaterialStateTest, EveryBlendModeWritesItsRowAndModeSixOrAbove14WritesNothing) {
  start();
  struct Row {
    int mode;
    uint32_t zwrite, enable, source, destination;
  };
  // Modes 2 and 3 differ only in depth writing, as do 11 and 12, and 13 and 14. Modes 13 and 14
  // use the same factors as the opaque modes 0 and 1 but with blending enabled. Mode 6 has no row
  // and is checked further down.
  const Row rows[] = {
      {0, 1, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
      {1, 0, 0, D3DBLEND_ONE, D3DBLEND_ZERO},
      {2, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {3, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {4, 0, 1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},
      {5, 0, 1, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
      {7, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
      {8, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE},
      {9, 0, 1, D3DBLEND_ZERO, D3DBLEND_ONE},
      {10, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVDESTCOLOR},
      {11, 0, 1, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
      {12, 1, 1, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
      {13, 0, 1, D3DBLEND_ONE, D3DBLEND_ZERO},
      {14, 1, 1, D3DBLEND_ONE, D3DBLEND_ZERO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("blend " + std::to_string(row.mode));
    poisonStates();
    // Without the reset, a choice equal to the one already in force would not be written over the
    // poison.
    block().reset();
    block().setBlend(row.mode);
    draw();
    EXPECT_EQ(row.zwrite, rs(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(row.enable, rs(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(row.source, rs(D3DRS_SRCBLEND));
    EXPECT_EQ(row.destination, rs(D3DRS_DESTBLEND));
    // The operation and the separate alpha switch are the same for every row, so they are not
    // columns of the table.
    EXPECT_EQ(uint32_t(D3DBLENDOP_ADD), rs(D3DRS_BLENDOP));
    EXPECT_EQ(0u, rs(D3DRS_SEPARATEALPHABLENDENABLE));
  }
  // 6 is a gap inside the range, 15 is the first number past the end, and -1 lies below it. In
  // each case all six blend states must keep their poison.
  for (int mode : {6, 15, 40, -1}) {
    SCOPED_TRACE("blend " + std::to_string(mode));
    poisonStates();
    block().reset();
    block().setBlend(mode);
    draw();
    EXPECT_EQ(7u, rs(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(7u, rs(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(uint32_t(D3DBLEND_BLENDFACTOR), rs(D3DRS_SRCBLEND));
    EXPECT_EQ(uint32_t(D3DBLEND_BLENDFACTOR), rs(D3DRS_DESTBLEND));
    EXPECT_EQ(uint32_t(D3DBLENDOP_MAX), rs(D3DRS_BLENDOP));
    EXPECT_EQ(7u, rs(D3DRS_SEPARATEALPHABLENDENABLE));
  }
}

TEST_F(MaterialStateTest, DepthFunctionsAndCullModesFollowTheirTables) {
  start();
  // Functions 1 to 7 have their own comparison. For 0, 8 and -3 the state ends as D3DCMP_NEVER,
  // which is also the value poisonStates puts there.
  const std::pair<int, uint32_t> depth[] = {
      {1, D3DCMP_ALWAYS},   {2, D3DCMP_LESS},      {3, D3DCMP_GREATER},
      {4, D3DCMP_EQUAL},    {5, D3DCMP_NOTEQUAL},  {6, D3DCMP_LESSEQUAL},
      {7, D3DCMP_GREATEREQUAL}, {0, D3DCMP_NEVER}, {8, D3DCMP_NEVER},
      {-3, D3DCMP_NEVER},
  };
  for (const auto& c : depth) {
    SCOPED_TRACE("depth function " + std::to_string(c.first));
    poisonStates();
    block().reset();
    block().setDepthFunction(c.first);
    draw();
    EXPECT_EQ(c.second, rs(D3DRS_ZFUNC));
  }
  // Modes 3 and -1 are outside the table, so the poisoned 7 stays.
  const std::pair<int, uint32_t> cull[] = {
      {0, D3DCULL_NONE}, {1, D3DCULL_CW}, {2, D3DCULL_CCW}, {3, 7}, {-1, 7}};
  for (const auto& c : cull) {
    SCOPED_TRACE("cull " + std::to_string(c.first));
    poisonStates();
    block().reset();
    block().setCull(c.first);
    draw();
    EXPECT_EQ(c.second, rs(D3DRS_CULLMODE));
  }
}

TEST_F(MaterialStateTest, AlphaTestModesUseTheConfiguredReferencesRounded) {
  // The keys are set before start() so that the block works with them. The fractions show rounding
  // to nearest: 100.4 becomes 100 and 2.6 becomes 3, where cutting off would give 2.
  setKey("render", "alpha_sharp", "100.4");
  setKey("render", "alpha_smooth", "2.6");
  setKey("render", "alpha_mask", "200");
  start();
  struct Case {
    int mode;
    uint32_t enable, reference, function;
  };
  // Mode 0 switches the test off and leaves the reference and function as they were, hence 77 and
  // D3DCMP_NEVER. Mode 3 compares the other way round from 1 and 2. Mode 4 is out of range and
  // writes nothing, not even the enable state.
  const Case cases[] = {
      {0, 0, 77, D3DCMP_NEVER},
      {1, 1, 100, D3DCMP_GREATEREQUAL},
      {2, 1, 3, D3DCMP_GREATEREQUAL},
      {3, 1, 200, D3DCMP_LESSEQUAL},
      {4, 7, 77, D3DCMP_NEVER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("alpha test " + std::to_string(c.mode));
    poisonStates();
    block().reset();
    block().setAlphaTest(c.mode);
    draw();
    EXPECT_EQ(c.enable, rs(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(c.reference, rs(D3DRS_ALPHAREF));
    EXPECT_EQ(c.function, rs(D3DRS_ALPHAFUNC));
  }
}

TEST_F(MaterialStateTest, SmoothAlphaTestWithoutBlendDrawsBlendedAtEveryApply) {
  start();
  // The smooth alpha test needs blending, so mode 0 is drawn with the factors of mode 3 and depth
  // writing stays on.
  block().setAlphaTest(MaterialStateBlock::kAlphaSmooth);
  block().setBlend(0);
  // The second draw follows no new choice, and the blended states must hold there too.
  // blendApplied() stays false because what the device has is not the row of the chosen mode 0.
  for (int drawNumber = 0; drawNumber < 2; ++drawNumber) {
    SCOPED_TRACE("draw " + std::to_string(drawNumber));
    draw();
    EXPECT_EQ(1u, rs(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), rs(D3DRS_SRCBLEND));
    EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), rs(D3DRS_DESTBLEND));
    EXPECT_EQ(uint32_t(D3DBLENDOP_ADD), rs(D3DRS_BLENDOP));
    EXPECT_EQ(0u, rs(D3DRS_SEPARATEALPHABLENDENABLE));
    EXPECT_EQ(1u, rs(D3DRS_ZWRITEENABLE));
    EXPECT_FALSE(block().blendApplied());
  }
  // Once the alpha test is off, blend mode 0 is evaluated again even though
  // it did not change, and the draw is opaque.
  block().setAlphaTest(MaterialStateBlock::kAlphaOff);
  draw();
  EXPECT_EQ(0u, rs(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), rs(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DBLEND_ZERO), rs(D3DRS_DESTBLEND));
  EXPECT_TRUE(block().blendApplied());
}

TEST_F(MaterialStateTest, FogWritesItsModeAndAdditiveBlendsFadeToBlack) {
  start();
  struct Case {
    int blend, fogMode;
    uint32_t tableMode, colour;
  };
  // The fog colour (1, 0, 1) packs to 0xFF00FF. Blends 0 and 3 keep it, while 4, 7 and 8, whose
  // destination factors add onto the picture or keep part of it under a source taken at full
  // strength or by alpha, get 0.
  const Case cases[] = {
      {0, MaterialStateBlock::kFogLinear, D3DFOG_LINEAR, 0xFF00FFu},
      {8, MaterialStateBlock::kFogLinear, D3DFOG_LINEAR, 0u},
      {4, MaterialStateBlock::kFogExponential, D3DFOG_EXP, 0u},
      {7, MaterialStateBlock::kFogExponentialSquared, D3DFOG_EXP2, 0u},
      {3, MaterialStateBlock::kFogExponentialSquared, D3DFOG_EXP2, 0xFF00FFu},
  };
  block().setFogColor(1.0f, 0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE("blend " + std::to_string(c.blend) + " fog " + std::to_string(c.fogMode));
    // Range fog is switched on beforehand so that the 0 expected for linear fog has to come from
    // the block.
    cache().setRenderState(D3DRS_RANGEFOGENABLE, 1);
    block().setBlend(c.blend);
    // The second argument is the start distance for linear fog and the density for both
    // exponential kinds; the third is the end distance and is checked for linear fog only.
    block().setFog(c.fogMode, 0.25f, 80.0f);
    draw();
    EXPECT_EQ(1u, rs(D3DRS_FOGENABLE));
    EXPECT_EQ(c.tableMode, rs(D3DRS_FOGTABLEMODE));
    EXPECT_EQ(uint32_t(D3DFOG_NONE), rs(D3DRS_FOGVERTEXMODE));
    EXPECT_EQ(c.colour, rs(D3DRS_FOGCOLOR));
    if (c.fogMode == MaterialStateBlock::kFogLinear) {
      EXPECT_EQ(0u, rs(D3DRS_RANGEFOGENABLE));
      // Render states are 32-bit integers, so a float travels as its bit pattern: 0.25f is
      // 0x3E800000, not 0.
      EXPECT_EQ(bitsOf(0.25f), rs(D3DRS_FOGSTART));
      EXPECT_EQ(bitsOf(80.0f), rs(D3DRS_FOGEND));
    } else {
      EXPECT_EQ(bitsOf(0.25f), rs(D3DRS_FOGDENSITY));
    }
  }
  block().setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f);
  draw();
  EXPECT_EQ(0u, rs(D3DRS_FOGENABLE));
}

TEST_F(MaterialStateTest, FogIsWrittenAtEveryApplyOverOtherWriters) {
  start();
  block().setFog(MaterialStateBlock::kFogLinear, 1.0f, 2.0f);
  draw();
  // Another writer turns fog off and setFog is not called again. Unlike cull or depth, which need
  // a reset, fog must come back with the next draw alone.
  cache().setRenderState(D3DRS_FOGENABLE, 0);
  cache().flush();
  draw();
  EXPECT_EQ(1u, rs(D3DRS_FOGENABLE));
}

TEST_F(MaterialStateTest, BlendModeSixLeavesThePreviousBlendInForce) {
  start();
  block().setBlend(3);
  draw();
  block().setBlend(6);
  draw();
  // The reset makes the block write its current choice again, and that choice is 6, which has no
  // row. The states of mode 3 are therefore simply still on the device, not written a second time.
  block().reset();
  draw();
  EXPECT_EQ(1u, rs(D3DRS_ZWRITEENABLE));
  EXPECT_EQ(1u, rs(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), rs(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), rs(D3DRS_DESTBLEND));
}

TEST_F(MaterialStateTest, OnlyAResetMakesADrawRewriteUnchangedChoices) {
  start();
  block().setCull(MaterialStateBlock::kCullNone);
  block().setAlphaTest(MaterialStateBlock::kAlphaSharp);
  block().setBlend(8);
  block().setDepthFunction(2);
  draw();

  // Other code changed the states behind the block's back; without a
  // reset the block believes its choices are in force.
  poisonStates();
  draw();
  EXPECT_EQ(7u, rs(D3DRS_CULLMODE));
  EXPECT_EQ(7u, rs(D3DRS_ALPHATESTENABLE));
  EXPECT_EQ(uint32_t(D3DBLEND_BLENDFACTOR), rs(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DCMP_NEVER), rs(D3DRS_ZFUNC));

  // The reset forgets what was applied but keeps the choices, so the next draw restores all of
  // them without any set call.
  block().reset();
  draw();
  EXPECT_EQ(uint32_t(D3DCULL_NONE), rs(D3DRS_CULLMODE));
  EXPECT_EQ(1u, rs(D3DRS_ALPHATESTENABLE));
  // This test sets no alpha key, so 127 is the default sharp reference. It depends on the
  // fixture's destructor having undone references configured by another test.
  EXPECT_EQ(127u, rs(D3DRS_ALPHAREF));
  EXPECT_EQ(uint32_t(D3DCMP_GREATEREQUAL), rs(D3DRS_ALPHAFUNC));
  EXPECT_EQ(1u, rs(D3DRS_ALPHABLENDENABLE));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), rs(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), rs(D3DRS_DESTBLEND));
  EXPECT_EQ(uint32_t(D3DCMP_LESS), rs(D3DRS_ZFUNC));
}

TEST_F(MaterialStateTest, StagesOutsideTheBlockAreIgnored) {
  start();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, softDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
  // This draw sends what was pending from the start, so the list cleared next will hold only
  // texture calls caused by the stages below.
  draw();
  test::clearD3D9Calls();
  // 16 is the first stage out of range. 0x7FFFFFFF is the largest signed value and 0xFFFFFFFF
  // becomes -1 as a signed number, so a check made on a signed stage would let the last one
  // through.
  for (uint32_t stage : {16u, 20u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    block().setTexture(stage, texture);
    EXPECT_FALSE(block().textureSet(stage));
    EXPECT_EQ(nullptr, block().texture(stage));
  }
  draw();
  EXPECT_TRUE(test::d3d9Calls("SetTexture").empty());
  // Shows that no bad stage was wrapped onto a valid one, as 16 would be onto 0.
  for (uint32_t stage = 0; stage < uint32_t(MaterialStateBlock::kStages); ++stage) {
    EXPECT_FALSE(block().textureSet(stage));
  }

  // The last stage in range still works.
  block().setTexture(15, texture);
  draw();
  const std::vector<test::D3D9Call> sent = test::d3d9Calls("SetTexture");
  ASSERT_EQ(1u, sent.size());
  // Recorded arguments are doubles, and the first argument of SetTexture is the stage.
  EXPECT_EQ(15.0, sent[0].args[0]);
  EXPECT_TRUE(block().textureApplied(15));
  // The stage is emptied and the change drawn before the test gives up its own reference to the
  // texture.
  block().setTexture(15, nullptr);
  draw();
  texture->Release();
}

}  // namespace
