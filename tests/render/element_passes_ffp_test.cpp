// The fixed-function element passes on a minimum-details device, read from
// the software device's draw records: each pass's texture stage set-ups,
// textures, texture factor and render states; the choice of pass by
// material type; the water's ambient and light passes, its wave transforms,
// blend factor and animated texture frames; and the passes that skip
// overlay and transparent materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "render/element_passes.h"
#include "render/ffp_settings.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/proc_texture_table.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_settings.h"
#include "tests/render/element_pass_fixture.h"
#include "tests/render/video_fixture.h"

using namespace platform;
using platform::test::D3D9Draw;
using platform::test::d3d9Draws;

namespace {

// A stage state the pass must leave alone keeps this value.
constexpr uint32_t kPoison = 77;
constexpr uint32_t K = kPoison;
constexpr int kStages = 8;

// One stage set-up as the pass should leave it: colour operation and
// arguments, alpha operation and arguments, coordinate set, result. K
// marks a value the pass does not write.
struct StageRow {
  uint32_t stage;
  uint32_t colorOp, colorArg1, colorArg2;
  uint32_t alphaOp, alphaArg1, alphaArg2;
  uint32_t texCoordIndex, result;
};

StageRow off(uint32_t stage) {
  return {stage, D3DTOP_DISABLE, K, K, D3DTOP_DISABLE, K, K, 0, D3DTA_CURRENT};
}

class FfpPassTest : public VideoTest {
 protected:
  void SetUp() override {
    makeVideo(false);
    video->profile().details = kDetailsMinimum;
    ASSERT_TRUE(video->detectDesktop());
    ASSERT_TRUE(core.initialize(1, 0));
    IDirect3DDevice9* device = video->device.d3dDevice;
    ASSERT_NE(nullptr, device);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END()};
    ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &element.declaration));
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(36, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                 &element.vertices, nullptr));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    for (DeviceTextureHandler* h : {&first, &second, &extra, &linked, &wave0, &wave1, &wave3}) {
      ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              &h->texture, nullptr));
    }
    material.slots[MaterialInstance::kDiffuse].set(0, "rock", 1, 1, 1);
    material.slots[MaterialInstance::kDiffuse].mainHandler = &first;
    material.slots[MaterialInstance::kLightmap].set(0, "rock_lm", 0, 0, 1);
    material.slots[MaterialInstance::kLightmap].mainHandler = &second;
    material.slots[MaterialInstance::kLightMask].set(0, "rock_extra", 1, 1, 1);
    material.slots[MaterialInstance::kLightMask].mainHandler = &extra;
    linkedSlot.set(0, "rock_linked", 1, 1, 1);
    linkedSlot.mainHandler = &linked;
    material.linkedSlot = &linkedSlot;
    material.opacity = 0.5f;
    material.ambientColor = ARGBColor(0.5f, 0.25f, 1.0f, 1.0f);
    material.mainColor = ARGBColor(0.2f, 0.4f, 0.6f, 1.0f);
    material.globalColor = ARGBColor(0.6f, 0.4f, 0.2f, 1.0f);
    material.environmentColor = ARGBColor(0.5f, 1.0f, 0.25f, 1.0f);
    // Without its animated texture the water uses the material's own.
    water = core.procTextures->find("water_ls_x");
    ASSERT_NE(nullptr, water);
    water->enabled = false;
    g_gameTime = &clock;
    args.material = &material;
    args.element = &element;
  }

  void TearDown() override {
    for (TextureSlot* slot : {&material.slots[MaterialInstance::kDiffuse], &material.slots[MaterialInstance::kLightmap], &material.slots[MaterialInstance::kLightMask],
                              &linkedSlot, water}) {
      if (!slot) continue;
      slot->mainHandler = nullptr;
      slot->frameHandlers.release();
    }
    g_gameTime = nullptr;
    ffpSettings() = FfpSettings();
    video->device.d3dDevice->EndScene();
    for (DeviceTextureHandler* h : {&first, &second, &extra, &linked, &wave0, &wave1, &wave3}) {
      if (h->texture) h->texture->Release();
    }
    element.declaration->Release();
    element.vertices->Release();
  }

  TextureSlot& waterSlot() { return *water; }
  MaterialStateBlock& block() { return core.shaderManager->materialState(); }

  // No textures on the stages, every stage state of stages 0..7 poisoned,
  // empty records: what a pass writes stands out from what it leaves.
  void clean() {
    core.clearTextureStages(block());
    RenderStateCache& cache = *core.stateCache;
    for (uint32_t stage = 0; stage < kStages; ++stage) {
      for (D3DTEXTURESTAGESTATETYPE type :
           {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
            D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_RESULTARG,
            D3DTSS_TEXTURETRANSFORMFLAGS}) {
        cache.setStageState(stage, type, kPoison);
      }
    }
    cache.flush();
    platform::test::clearD3D9Calls();
    element.calls.clear();
  }

  std::vector<bool> lightSetups() const {
    std::vector<bool> out;
    for (const ElementCall& c : element.calls) {
      if (c.what == "ffpLights") out.push_back(c.noLighting);
    }
    return out;
  }

  static uint32_t stageState(const D3D9Draw& draw, uint32_t stage, D3DTEXTURESTAGESTATETYPE t) {
    return draw.state->stageState(stage, t);
  }

  void expectStages(const D3D9Draw& draw, const std::vector<StageRow>& rows) {
    std::set<uint32_t> listed;
    for (const StageRow& r : rows) {
      SCOPED_TRACE("stage " + std::to_string(r.stage));
      listed.insert(r.stage);
      EXPECT_EQ(r.colorOp, stageState(draw, r.stage, D3DTSS_COLOROP));
      EXPECT_EQ(r.colorArg1, stageState(draw, r.stage, D3DTSS_COLORARG1));
      EXPECT_EQ(r.colorArg2, stageState(draw, r.stage, D3DTSS_COLORARG2));
      EXPECT_EQ(r.alphaOp, stageState(draw, r.stage, D3DTSS_ALPHAOP));
      EXPECT_EQ(r.alphaArg1, stageState(draw, r.stage, D3DTSS_ALPHAARG1));
      EXPECT_EQ(r.alphaArg2, stageState(draw, r.stage, D3DTSS_ALPHAARG2));
      EXPECT_EQ(r.texCoordIndex, stageState(draw, r.stage, D3DTSS_TEXCOORDINDEX));
      EXPECT_EQ(r.result, stageState(draw, r.stage, D3DTSS_RESULTARG));
    }
    for (uint32_t stage = 0; stage < kStages; ++stage) {
      if (listed.count(stage)) continue;
      SCOPED_TRACE("unlisted stage " + std::to_string(stage));
      EXPECT_EQ(kPoison, stageState(draw, stage, D3DTSS_COLOROP));
      EXPECT_EQ(kPoison, stageState(draw, stage, D3DTSS_RESULTARG));
    }
  }

  // The texture serial of every stage 0..7: the given ones, none elsewhere.
  static void expectTextures(const D3D9Draw& draw,
                             const std::map<uint32_t, const DeviceTextureHandler*>& bound) {
    for (uint32_t stage = 0; stage < kStages; ++stage) {
      auto it = bound.find(stage);
      EXPECT_EQ(it == bound.end() ? 0 : it->second->serial(), draw.state->textures[stage])
          << "stage " << stage;
    }
  }

  RecordingElement element;
  MaterialInstance material;
  TextureSlot linkedSlot;
  DeviceTextureHandler first, second, extra, linked, wave0, wave1, wave3;
  GameTime clock;
  ElementPassArgs args;
  TextureSlot* water = nullptr;
};

// Each pass with its stage set-ups, textures, light set-up and states.
TEST_F(FfpPassTest, EachPassSetsItsStagesTexturesAndStates) {
  struct Case {
    const char* name;
    std::function<bool(const ElementPassArgs&)> pass;
    int32_t lightPass;
    bool result;
    std::vector<StageRow> stages;
    std::map<uint32_t, const DeviceTextureHandler*> textures;
    bool noLighting;
    std::map<D3DRENDERSTATETYPE, uint32_t> states;
    std::vector<uint32_t> transformOff;  // stages whose transform flags are disabled
  };
  const auto extraPass = [this](const ElementPassArgs& a) {
    renderElementExtraPass(a);
    return element.drawPart(a.context, *a.material, a.lod, a.part, 0);
  };
  // Half the ambient colour (0.25, 0.125, 0.5) and the mean of the main and
  // global colours (0.4 each), each with the opacity 0.5 as alpha.
  const uint32_t halfAmbient = 0x7F3F1F7F;
  const uint32_t meanColour = 0x7F666666;
  const Case cases[] = {
      {"diffuse", renderElementFfpDiffuse, 0, true,
       {{0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_TFACTOR, 0, D3DTA_CURRENT},
        off(1)},
       {{0, &first}},
       true,
       {{D3DRS_COLORVERTEX, 0}, {D3DRS_TEXTUREFACTOR, halfAmbient}, {D3DRS_AMBIENT, 0},
        {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {0}},
      {"diffuse lightmap", renderElementFfpDiffuseLightmap, 0, true,
       {{0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_TFACTOR, 0, D3DTA_CURRENT},
        {1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, K,
         1, D3DTA_CURRENT},
        off(2)},
       {{0, &first}, {1, &second}},
       true,
       {{D3DRS_COLORVERTEX, 0}, {D3DRS_TEXTUREFACTOR, meanColour}, {D3DRS_AMBIENT, 0},
        {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {0, 1}},
      {"linked diffuse", renderElementFfpLinkedDiffuse, 0, true,
       {{0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_TFACTOR, 0, D3DTA_TEMP},
        {1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEMP, K, 1,
         D3DTA_CURRENT},
        {2, D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_DISABLE, K, K, 0, D3DTA_CURRENT},
        off(3)},
       {{0, &linked}, {1, &second}},
       false,
       {{D3DRS_TEXTUREFACTOR, meanColour}, {D3DRS_AMBIENT, 0}, {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {0, 1}},
      {"default", renderElementFfpDefault, 0, true,
       {{0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, 0, D3DTA_CURRENT},
        off(1)},
       {{0, &linked}},
       false,
       {{D3DRS_COLORVERTEX, 0}, {D3DRS_AMBIENT, 0xFFFFFFFF}, {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {0}},
      {"extra pass", extraPass, 0, true,
       {{0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_TFACTOR, 1, D3DTA_TEMP},
        {1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEMP, K, 1,
         D3DTA_CURRENT},
        {2, D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_DISABLE, K, K, 0, D3DTA_CURRENT},
        off(3)},
       {{0, &extra}, {1, &second}},
       false,
       // The extra pass's factor is opaque whatever the opacity.
       {{D3DRS_COLORVERTEX, 0}, {D3DRS_TEXTUREFACTOR, 0xFF666666}, {D3DRS_AMBIENT, 0},
        {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {0, 1}},
      // The water's ambient pass at world time 0: the blend factor is its
      // base 0.5; environment times ambient colour is 0.25 in each channel.
      {"water", renderElementFfpWater, 0, false,
       {{0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, K, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0, D3DTA_CURRENT},
        {1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_CURRENT, K, 0, D3DTA_CURRENT},
        {2, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
         D3DTA_CURRENT, K, 0, D3DTA_CURRENT},
        {3, D3DTOP_MODULATE2X, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, K,
         0, D3DTA_CURRENT},
        off(4)},
       {{0, &first}, {1, &first}, {2, &first}},
       true,
       {{D3DRS_COLORVERTEX, 1}, {D3DRS_TEXTUREFACTOR, 0x7F3F3F3F}, {D3DRS_AMBIENT, 0x7F7F3FFF},
        {D3DRS_FILLMODE, D3DFILL_SOLID}},
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clean();
    ElementPassArgs a = args;
    a.lightPass = c.lightPass;
    EXPECT_EQ(c.result, c.pass(a));
    const std::vector<D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    const D3D9Draw& draw = draws[0];
    expectStages(draw, c.stages);
    expectTextures(draw, c.textures);
    EXPECT_EQ(std::vector<bool>{c.noLighting}, lightSetups());
    for (const auto& state : c.states) {
      EXPECT_EQ(state.second, draw.state->renderState(state.first)) << "render state "
                                                                    << state.first;
    }
    for (uint32_t stage : c.transformOff) {
      EXPECT_EQ(D3DTTFF_DISABLE, stageState(draw, stage, D3DTSS_TEXTURETRANSFORMFLAGS))
          << "transform flags of stage " << stage;
    }
    // Nothing programmable stays bound on this path.
    EXPECT_EQ(0, draw.state->vertexShader);
    EXPECT_EQ(0, draw.state->pixelShader);
  }
}

// Which pass draws each material type, told apart by its stage set-up.
TEST_F(FfpPassTest, TheMaterialTypeChoosesThePass) {
  const auto kind = [&](const D3D9Draw& d) -> std::string {
    if (stageState(d, 3, D3DTSS_COLORARG1) == D3DTA_TFACTOR) return "water";
    if (stageState(d, 0, D3DTSS_RESULTARG) == D3DTA_TEMP) return "linked";
    if (stageState(d, 1, D3DTSS_COLOROP) == D3DTOP_MODULATE2X) return "lightmap";
    if (stageState(d, 0, D3DTSS_COLORARG2) == D3DTA_TFACTOR) return "diffuse";
    if (stageState(d, 0, D3DTSS_COLORARG2) == D3DTA_DIFFUSE) return "default";
    return "?";
  };
  std::map<int32_t, std::string> expected;
  for (int32_t t : {0, 1, 2, 19, 21}) expected[t] = "lightmap";
  for (int32_t t : {3, 4, 5, 18, 20}) expected[t] = "diffuse";
  for (int32_t t : {9, 10, 11, 14, 15, 23, 25, 31, 32}) expected[t] = "linked";
  for (int32_t t : {26, 27, 28}) expected[t] = "water";
  for (int32_t t : {6, 7, 8, 12, 13, 22, 24, 29, 30}) expected[t] = "default";
  for (int32_t t : {16, 17, 33, 62, 100}) expected[t] = "";
  for (const auto& e : expected) {
    SCOPED_TRACE("type " + std::to_string(e.first));
    clean();
    material.header.type = e.first;
    ElementPassArgs a = args;
    a.lightPass = 0;
    const bool drew = renderElementFfpForType(a);
    const std::vector<D3D9Draw> draws = d3d9Draws();
    if (e.second.empty()) {
      EXPECT_FALSE(drew);
      EXPECT_TRUE(draws.empty());
      EXPECT_TRUE(element.calls.empty());
      continue;
    }
    // The water answers false although it drew.
    EXPECT_EQ(e.second != "water", drew);
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(e.second, kind(draws[0]));
  }
}

// The element's renderer takes these passes on the fixed-function device.
TEST_F(FfpPassTest, TheElementRendererUsesThemOnTheFixedFunctionDevice) {
  ASSERT_TRUE(video->device.isFixedFunction());
  for (int32_t type : {3, 62, 40}) {
    SCOPED_TRACE("type " + std::to_string(type));
    clean();
    material.header.type = type;
    const bool drew = element.renderPasses(args);
    EXPECT_EQ(type == 3, drew);
    EXPECT_EQ(type == 3 ? 1u : 0u, d3d9Draws().size());
  }
}

// Without light the linked pass draws as the light-mapped one and the
// default pass as the diffuse one.
TEST_F(FfpPassTest, PassesWithoutLightFallBackToTheUnlitOnes) {
  const auto run = [&](bool (*pass)(const ElementPassArgs&), int32_t lightPass) {
    clean();
    ElementPassArgs a = args;
    a.lightPass = lightPass;
    EXPECT_TRUE(pass(a));
    const std::vector<D3D9Draw> draws = d3d9Draws();
    EXPECT_EQ(1u, draws.size());
    return draws.empty() ? D3D9Draw() : draws[0];
  };
  const struct {
    bool (*pass)(const ElementPassArgs&);
    bool (*unlit)(const ElementPassArgs&);
  } pairs[] = {{renderElementFfpDefault, renderElementFfpDiffuse},
               {renderElementFfpLinkedDiffuse, renderElementFfpDiffuseLightmap}};
  for (const auto& p : pairs) {
    const D3D9Draw unlit = run(p.unlit, -1);
    const std::vector<bool> unlitLights = lightSetups();
    // A lit draw first, so that the fall-back has states to overwrite.
    run(p.pass, 0);
    const D3D9Draw fallBack = run(p.pass, -1);
    ASSERT_TRUE(unlit.state && fallBack.state);
    EXPECT_EQ(unlitLights, lightSetups());
    EXPECT_EQ(std::vector<bool>{true}, lightSetups());
    for (uint32_t stage = 0; stage < kStages; ++stage) {
      EXPECT_EQ(0, std::memcmp(unlit.state->stageStates[stage], fallBack.state->stageStates[stage],
                               sizeof unlit.state->stageStates[stage]))
          << "stage " << stage;
      EXPECT_EQ(unlit.state->textures[stage], fallBack.state->textures[stage]) << "stage " << stage;
    }
    for (D3DRENDERSTATETYPE s : {D3DRS_TEXTUREFACTOR, D3DRS_AMBIENT, D3DRS_COLORVERTEX}) {
      EXPECT_EQ(unlit.state->renderState(s), fallBack.state->renderState(s)) << "state " << s;
    }
  }
}

// With the defaults only the ambient pass draws; switching the light pass on
// adds an additive draw with the environment-coloured material, and only
// for a draw with light passes.
TEST_F(FfpPassTest, WaterDrawsItsAmbientPassAndOnRequestAnAdditiveLightPass) {
  clock.real1.total = 2.0;
  struct Case {
    const char* settings;
    int32_t lightPass;
    size_t draws;
  };
  const Case cases[] = {
      {"defaults", 0, 1},
      {"light pass", 0, 2},
      {"light pass", -1, 1},
      {"light pass without ambient", 0, 1},
      {"neither", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " light pass " + std::to_string(c.lightPass));
    const std::string name = c.settings;
    const bool lightOn = name != "defaults" && name != "neither";
    const bool ambientOff = name == "light pass without ambient" || name == "neither";
    setKey("render_ffp", "ffp_disable_water_lightpass", lightOn ? "false" : "true");
    setKey("render_ffp", "ffp_disable_water_ambient", ambientOff ? "true" : "false");
    clean();
    ElementPassArgs a = args;
    a.lightPass = c.lightPass;
    EXPECT_FALSE(renderElementFfpWater(a));
    const std::vector<D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(c.draws, draws.size());
    size_t next = 0;
    if (!ambientOff) {
      const D3D9Draw& ambient = draws[next++];
      EXPECT_EQ(1u, ambient.state->renderState(D3DRS_ALPHABLENDENABLE));
      EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), ambient.state->renderState(D3DRS_SRCBLEND));
      EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), ambient.state->renderState(D3DRS_DESTBLEND));
      EXPECT_EQ(0u, ambient.state->renderState(D3DRS_ALPHATESTENABLE));
      const float zero[17] = {};
      EXPECT_EQ(0, std::memcmp(zero, &ambient.state->material, sizeof zero));
      // Scale and scroll by world time 2 of each wave layer.
      const float waves[3][3] = {{1.0f, 0.2f, -0.1f}, {0.75f, -0.2f, 0.2f}, {0.5f, 0.03f, -0.01f}};
      for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("wave stage " + std::to_string(i));
        const D3DMATRIX& m = ambient.state->transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i));
        EXPECT_FLOAT_EQ(waves[i][0], m.m[0][0]);
        EXPECT_FLOAT_EQ(waves[i][0], m.m[1][1]);
        EXPECT_FLOAT_EQ(waves[i][1], m.m[2][0]);
        EXPECT_FLOAT_EQ(waves[i][2], m.m[2][1]);
        EXPECT_FLOAT_EQ(1.0f, m.m[2][2]);
        EXPECT_FLOAT_EQ(1.0f, m.m[3][3]);
        EXPECT_FLOAT_EQ(0.0f, m.m[0][1]);
        EXPECT_FLOAT_EQ(0.0f, m.m[3][0]);
        EXPECT_EQ(D3DTTFF_COUNT2, stageState(ambient, i, D3DTSS_TEXTURETRANSFORMFLAGS));
      }
      EXPECT_EQ(D3DTTFF_DISABLE, stageState(ambient, 3, D3DTSS_TEXTURETRANSFORMFLAGS));
    }
    if (next < draws.size()) {
      const D3D9Draw& light = draws[next];
      EXPECT_EQ(1u, light.state->renderState(D3DRS_ALPHABLENDENABLE));
      EXPECT_EQ(uint32_t(D3DBLEND_ONE), light.state->renderState(D3DRS_SRCBLEND));
      EXPECT_EQ(uint32_t(D3DBLEND_ONE), light.state->renderState(D3DRS_DESTBLEND));
      EXPECT_EQ(0u, light.state->renderState(D3DRS_AMBIENT));
      EXPECT_EQ(1u, light.state->renderState(D3DRS_COLORVERTEX));
      expectStages(light,
                   {{0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, K, D3DTOP_MODULATE, D3DTA_TEXTURE,
                     D3DTA_DIFFUSE, 0, D3DTA_CURRENT},
                    // Disabled; its arguments stay those of the wave layer.
                    {1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE,
                     D3DTA_CURRENT, K, 0, D3DTA_CURRENT},
                    {2, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT,
                     D3DTOP_SELECTARG1, D3DTA_CURRENT, K, 0, D3DTA_CURRENT},
                    {3, D3DTOP_MODULATE2X, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1,
                     D3DTA_CURRENT, K, 0, D3DTA_CURRENT},
                    off(4)});
      // Diffuse: the environment colour with the opacity; ambient: black
      // with the opacity.
      const D3DMATERIAL9& m = light.state->material;
      EXPECT_FLOAT_EQ(0.5f, m.Diffuse.r);
      EXPECT_FLOAT_EQ(1.0f, m.Diffuse.g);
      EXPECT_FLOAT_EQ(0.25f, m.Diffuse.b);
      EXPECT_FLOAT_EQ(0.5f, m.Diffuse.a);
      EXPECT_FLOAT_EQ(0.0f, m.Ambient.r);
      EXPECT_FLOAT_EQ(0.0f, m.Ambient.g);
      EXPECT_FLOAT_EQ(0.0f, m.Ambient.b);
      EXPECT_FLOAT_EQ(0.5f, m.Ambient.a);
    }
    std::vector<bool> lights;
    if (!ambientOff) lights.push_back(true);
    if (c.draws > lights.size()) lights.push_back(false);
    EXPECT_EQ(lights, lightSetups());
  }
}

// The blend factor's alpha swings around its base within the amplitude.
TEST_F(FfpPassTest, WaterBlendAlphaStaysWithinPointFourToPointSixOf255) {
  std::set<uint32_t> seen;
  for (double t : {0.0, 0.2, 0.39, 0.7, 1.0, 2.5, 7.77, 100.3, 1234.5}) {
    SCOPED_TRACE("world time " + std::to_string(t));
    clock.real1.total = t;
    clean();
    renderElementFfpWater(args);
    const std::vector<D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    const uint32_t alpha = draws[0].state->renderState(D3DRS_TEXTUREFACTOR) >> 24;
    EXPECT_GE(alpha, uint32_t(0.4 * 255));
    EXPECT_LE(alpha, uint32_t(0.6 * 255));
    seen.insert(alpha);
  }
  EXPECT_GT(seen.size(), 3u);
}

// The animated water texture's frame follows the real clock, with a phase
// per stage; a frame without texture between held ones shows the main
// texture, so the stage never keeps the texture of the draw before.
TEST_F(FfpPassTest, WaterFrameStagePicksTheAnimatedFrameByRealTime) {
  TextureSlot& slot = waterSlot();
  slot.enabled = true;
  slot.mainHandler = &wave0;
  slot.frameHandlers.append(&wave1);
  slot.frameHandlers.append(nullptr);
  slot.frameHandlers.append(&wave3);
  const DeviceTextureHandler* frames[4] = {&wave0, &wave1, nullptr, &wave3};
  // Four frames, half of them 2: frame = int(stage * 0.6 + 2 T) mod 4.
  struct Case {
    double realTime;
    int stageFrames[3];
  };
  const Case cases[] = {
      {0.0, {0, 0, 1}},
      {1.3, {2, 3, 3}},
      {10.0, {0, 0, 1}},
      {0.75, {1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("real time " + std::to_string(c.realTime));
    clock.real3.total = c.realTime;
    clean();
    // Frame 2 has no texture: the main one (frame 0) stands in for it.
    auto shown = [&](int frame) { return frames[frame] ? frame : 0; };
    for (int32_t stage = 0; stage < 3; ++stage) {
      EXPECT_TRUE(waterFrameStage(stage));
      EXPECT_EQ(shown(c.stageFrames[stage]), slot.currentFrame) << "stage " << stage;
    }
    // The water pass binds the same frames.
    clean();
    renderElementFfpWater(args);
    const std::vector<D3D9Draw> draws = d3d9Draws();
    ASSERT_EQ(1u, draws.size());
    for (uint32_t stage = 0; stage < 3; ++stage) {
      const DeviceTextureHandler* h = frames[shown(c.stageFrames[stage])];
      EXPECT_EQ(h->serial(), draws[0].state->textures[stage]) << "stage " << stage;
    }
  }
  // The frame list grows by doubling: its empty tail holds no frames. With
  // the main texture and frames 1 and 2 in a list of four, three frames take
  // turns (half of them 1): frame = int(stage * 0.3 + T) mod 3.
  slot.frameHandlers.release();
  slot.frameHandlers.append(&wave1);
  slot.frameHandlers.append(&wave3);
  slot.frameHandlers.append(nullptr);
  slot.frameHandlers.append(nullptr);
  for (const double t : {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}) {
    SCOPED_TRACE("real time " + std::to_string(t));
    clock.real3.total = t;
    EXPECT_TRUE(waterFrameStage(0));
    EXPECT_EQ(int(t) % 3, slot.currentFrame);
  }
  // A disabled slot leaves the stage to the material's own texture.
  slot.enabled = false;
  EXPECT_FALSE(waterFrameStage(0));
}

// Overlay materials (with "ffp_disable_overlay_render") and transparent
// ones are skipped by every pass; an overlay draws while the switch is off.
TEST_F(FfpPassTest, OverlayAndTransparentMaterialsAreSkippedByEveryPass) {
  setKey("render_ffp", "ffp_disable_water_lightpass", "false");
  const struct {
    const char* name;
    bool (*pass)(const ElementPassArgs&);
  } passes[] = {
      {"diffuse", renderElementFfpDiffuse},
      {"diffuse lightmap", renderElementFfpDiffuseLightmap},
      {"linked diffuse", renderElementFfpLinkedDiffuse},
      {"default", renderElementFfpDefault},
      {"water", renderElementFfpWater},
  };
  const struct {
    const char* name;
    bool switchOn;
    bool overlay;
    float opacity;
    bool skipped;
  } materials[] = {
      {"overlay, switch on", true, true, 0.5f, true},
      {"overlay, switch off", false, true, 0.5f, false},
      {"no overlay, switch on", true, false, 0.5f, false},
      {"transparent", false, false, 0.0f, true},
  };
  for (const auto& m : materials) {
    setKey("render_ffp", "ffp_disable_overlay_render", m.switchOn ? "true" : "false");
    material.overlay = m.overlay;
    material.opacity = m.opacity;
    for (const auto& p : passes) {
      for (int32_t lightPass : {-1, 0}) {
        SCOPED_TRACE(std::string(m.name) + ", " + p.name + ", light pass " +
                     std::to_string(lightPass));
        clean();
        ElementPassArgs a = args;
        a.lightPass = lightPass;
        const bool drew = p.pass(a);
        if (m.skipped) {
          EXPECT_FALSE(drew);
          EXPECT_TRUE(d3d9Draws().empty());
          EXPECT_TRUE(element.calls.empty());
        } else {
          EXPECT_FALSE(d3d9Draws().empty());
        }
      }
    }
  }
}

// Every pass draws with its material's own alpha test and blend and with
// the depth test of a model draw, whatever the draw before it left in the
// material state (here what the interface's movies leave: an additive
// blend without depth writes, no depth test, the mask alpha test). The
// water's own blend and alpha test take the place of the material's.
TEST_F(FfpPassTest, EveryPassDrawsWithItsMaterialsBlendAndTheDepthTestNotThoseLeftBefore) {
  const auto extraPass = [this](const ElementPassArgs& a) {
    renderElementExtraPass(a);
    return element.drawPart(a.context, *a.material, a.lod, a.part, 0);
  };
  const struct {
    const char* name;
    std::function<bool(const ElementPassArgs&)> pass;
    bool water;
  } passes[] = {
      {"diffuse", renderElementFfpDiffuse, false},
      {"diffuse lightmap", renderElementFfpDiffuseLightmap, false},
      {"linked diffuse", renderElementFfpLinkedDiffuse, false},
      {"default", renderElementFfpDefault, false},
      {"extra pass", extraPass, false},
      {"water", renderElementFfpWater, true},
  };
  // Blend and alpha test modes of the material, and the states they give.
  const struct {
    int32_t blend, alphaTest;
    uint32_t blendEnable, source, destination, depthWrite, alphaTestEnable;
  } materials[] = {
      {0, MaterialStateBlock::kAlphaOff, 0, D3DBLEND_ONE, D3DBLEND_ZERO, 1, 0},
      {2, MaterialStateBlock::kAlphaSharp, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1},
      {3, MaterialStateBlock::kAlphaOff, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 0},
  };
  for (const auto& m : materials) {
    for (const auto& p : passes) {
      SCOPED_TRACE(std::string(p.name) + ", blend " + std::to_string(m.blend));
      block().setBlend(7);
      block().setDepthFunction(1);
      block().setAlphaTest(MaterialStateBlock::kAlphaMask);
      block().apply(*core.stateCache);
      clean();
      material.blendMode = m.blend;
      material.alphaTestMode = m.alphaTest;
      ElementPassArgs a = args;
      a.lightPass = 0;
      p.pass(a);
      const std::vector<D3D9Draw> draws = d3d9Draws();
      ASSERT_EQ(1u, draws.size());
      const D3D9Draw& draw = draws[0];
      EXPECT_EQ(uint32_t(D3DCMP_LESSEQUAL), draw.state->renderState(D3DRS_ZFUNC));
      if (p.water) {
        // Blend mode 2 and no alpha test.
        EXPECT_EQ(1u, draw.state->renderState(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(uint32_t(D3DBLEND_SRCALPHA), draw.state->renderState(D3DRS_SRCBLEND));
        EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), draw.state->renderState(D3DRS_DESTBLEND));
        EXPECT_EQ(0u, draw.state->renderState(D3DRS_ZWRITEENABLE));
        EXPECT_EQ(0u, draw.state->renderState(D3DRS_ALPHATESTENABLE));
        continue;
      }
      EXPECT_EQ(m.blendEnable, draw.state->renderState(D3DRS_ALPHABLENDENABLE));
      EXPECT_EQ(m.source, draw.state->renderState(D3DRS_SRCBLEND));
      EXPECT_EQ(m.destination, draw.state->renderState(D3DRS_DESTBLEND));
      EXPECT_EQ(m.depthWrite, draw.state->renderState(D3DRS_ZWRITEENABLE));
      EXPECT_EQ(m.alphaTestEnable, draw.state->renderState(D3DRS_ALPHATESTENABLE));
      if (m.alphaTestEnable) {
        EXPECT_EQ(uint32_t(D3DCMP_GREATEREQUAL), draw.state->renderState(D3DRS_ALPHAFUNC));
        EXPECT_EQ(127u, draw.state->renderState(D3DRS_ALPHAREF));
      }
    }
  }
}

}  // namespace
