// The render core: the order of its initialisation steps, its release and
// shutdown passes and its destruction, the procedural texture table, the
// debug core, the loaded flags and the draw commit.
#include "render/render_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/material_state_block.h"
#include "render/proc_texture_table.h"
#include "render/render_resources.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "tests/render/render_core_fixture.h"

using namespace platform;
using namespace platform::test;

namespace {

using Steps = std::vector<std::string>;

// The nine labels of one `releaseResources` pass, in order. The double release and the shutdown
// test both build their expected lists from it, so a change in the release order is made here
// once.
const Steps kReleaseSteps = {"release shaders",   "release models",
                             "release sprites",   "release particles",
                             "release vertex declarations", "release sky",
                             "release stillframe", "release textures",
                             "release movies"};

// The labels pile up in the fixture's `steps`, so the test clears them between calls and compares
// each phase with its own list. The sky has no label in the first phase and is checked through the
// trace instead.
TEST_F(RenderCoreTest, TheTwoInitialisationPhasesRunTheirStepsInOrder) {
  // The interface's start forgets a press left from before.
  items->data().pressTime[0] = 3.0;
  ASSERT_TRUE(core.initialize(1, 0));
  EXPECT_EQ(steps, (Steps{"init texture manager", "init render device", "reset render device",
                          "init stillframe core", "init misc objects"}));
  EXPECT_NE(video->device.d3dDevice, nullptr);
  EXPECT_EQ(items->data().pressTime[0], -1.0);
  EXPECT_TRUE(traced("sky.allocate"));

  steps.clear();
  ASSERT_TRUE(core.loadDeviceObjects());
  EXPECT_EQ(steps, (Steps{"load streams", "load stillframe data", "setup RT textures"}));
  EXPECT_TRUE(core.deviceObjectsLoaded);
  EXPECT_TRUE(items->allocated());
  EXPECT_TRUE(declarations->made);

  steps.clear();
  ASSERT_TRUE(core.initialize(1, 1));
  EXPECT_EQ(steps, (Steps{"init debug core", "init shader core", "init particles", "init lights",
                          "init default render data"}));
}

// The log shows that the device creation was tried, yet "init render device" is absent from the
// steps, so that label is reported only once its step has succeeded.
TEST_F(RenderCoreTest, OnlyTheDeviceCreationFailsTheInitialisation) {
  d3d9Script().failures["CreateDevice"] = D3D9Failure{};
  EXPECT_FALSE(core.initialize(1, 0));
  EXPECT_TRUE(log.has("Can't initialize video device"));
  // The labelled steps before it ran, those after it did not.
  EXPECT_EQ(steps, (Steps{"init texture manager"}));
}

TEST_F(RenderCoreTest, LoadingRunsItsLabelledStepsAndMarksTheSceneModels) {
  // Depth of field gives the core its HDR render targets.
  video->profile().ppDepth = 1;
  // The profile is changed before this call because `start` runs the device set-up that prepares
  // the render targets. It also empties `steps` and the trace, which leaves just the loading
  // labels for the comparison below.
  start();
  ASSERT_TRUE(core.loadResources(true));
  ASSERT_TRUE(core.loadTexturesAndMovies(true));
  EXPECT_EQ(steps, (Steps{"load RT textures", "load stillframe data", "load shaders",
                          "load misc render objects", "load models", "load sprites",
                          "load particles", "load textures", "load movies"}));
  EXPECT_TRUE(traced("sky.restore"));
  EXPECT_TRUE(traced("scene.modelsDirty"));
  // The render targets now have their device textures.
  DXTextureHandler* hdr1 = core.textureManager->findHandler("prochdr1");
  ASSERT_NE(hdr1, nullptr);
  // The handler alone proves little, as it can exist without a device texture. The texture pointer
  // shows that the loading really reached the device.
  EXPECT_NE(hdr1->texture, nullptr);
  EXPECT_TRUE(core.textureManager->allocated);
}

// The second pass is not skipped: it reports its nine labels again, so `steps` holds 18 entries.
// What must not happen is a further drop in the number of live resources or a message in the log.
TEST_F(RenderCoreTest, ReleasingTwiceInARowIsHarmless) {
  start();
  ASSERT_TRUE(core.loadResources(false));
  // Counted after loading, so that the first release has something to free and the comparison with
  // `afterFirst` means something.
  const int live = liveD3D9ResourceCount();
  ASSERT_GT(live, 0);
  log.clear();
  steps.clear();

  core.releaseResources();
  const int afterFirst = liveD3D9ResourceCount();
  EXPECT_LT(afterFirst, live);
  EXPECT_FALSE(core.deviceObjectsLoaded);
  EXPECT_FALSE(items->allocated());
  EXPECT_FALSE(declarations->made);
  // The lookup must still succeed after a release: device textures go, while the handlers stay
  // registered for the reload.
  EXPECT_EQ(core.textureManager->findHandler("prochdr1")->texture, nullptr);

  core.releaseResources();
  EXPECT_EQ(liveD3D9ResourceCount(), afterFirst);
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();
  Steps twice = kReleaseSteps;
  twice.insert(twice.end(), kReleaseSteps.begin(), kReleaseSteps.end());
  EXPECT_EQ(steps, twice);

  // The device objects come back whole after the release.
  ASSERT_TRUE(core.ensureDeviceObjects());
  EXPECT_TRUE(declarations->made);
  EXPECT_TRUE(items->allocated());
}

// The loss is noticed and repaired by ordinary frames, with no direct call to release or load, so
// this covers the path by which the video side drives the core.
TEST_F(RenderCoreTest, ALostDeviceReleasesAndReloadsThroughTheCoresPasses) {
  // Depth of field gives the core its HDR render targets.
  video->profile().ppDepth = 1;
  start();
  ASSERT_TRUE(core.loadResources(false));
  addItem("hud", 1);
  steps.clear();
  loseD3D9Devices(0);
  // Recovery takes several frames. The limit of four keeps a failed recovery from looping forever,
  // and the two frames after it give the reloaded core something to draw.
  for (int i = 0; i < 4 && video->state != DEVICE_READY; ++i) frame();
  for (int i = 0; i < 2; ++i) frame();
  ASSERT_EQ(video->state, DEVICE_READY);
  // The release came first, then the device objects, the resources and the
  // textures, each once.
  const auto at = [&](const std::string& label) {
    // Gives the position of the first match, or -1 when the label was not reported.
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] == label) return int(i);
    }
    return -1;
  };
  // "release shaders" opens a release pass and "release movies" closes it, so these checks
  // together place the release before the first reload step.
  ASSERT_GE(at("release shaders"), 0);
  EXPECT_LT(at("release movies"), at("load streams"));
  EXPECT_LT(at("load streams"), at("load RT textures"));
  EXPECT_LT(at("load RT textures"), at("load textures"));
  EXPECT_TRUE(core.deviceObjectsLoaded);
  EXPECT_TRUE(items->allocated());
  EXPECT_TRUE(declarations->made);
  EXPECT_NE(core.textureManager->findHandler("prochdr3")->texture, nullptr);
  // Each pass clears its list before drawing, so this shows the item in the latest frame. Its
  // texture came back without a second import.
  EXPECT_EQ(items->lastDrawn(0), (std::vector<std::string>{"hud"}));
}

TEST_F(RenderCoreTest, TheResourceLogSwitchAnnouncesTheRelease) {
  start();
  setDebugSwitches(DEBUG_RESOURCE_LOG);
  core.releaseResources();
  // The switches are global, so they are reset before the test ends and do not reach later tests.
  setDebugSwitches(0);
  EXPECT_EQ(log.count("Deallocate render core data"), 1);
}

// Shutdown begins with a full release pass of nine labels and goes on with 14 of its own, 23 in
// all. "release sky" occurs in both halves, so the comparison depends on position and not just on
// the set of labels.
TEST_F(RenderCoreTest, ShutdownReleasesThenDestroysInOrder) {
  start();
  addItem("some item", 3);
  core.shutdown();
  Steps expected = kReleaseSteps;
  const Steps rest = {"clear stillframe items", "clear debug overlays",      "unload shaders",
                      "destroy lights",         "destroy scenes",            "destroy models",
                      "destroy sprites",        "destroy movies",            "release particle database",
                      "release procedural textures", "release sky",          "destroy texture manager",
                      "destroy fonts",          "free render buckets"};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(items->itemCount(), 0u);
  EXPECT_EQ(core.textureManager->count(), 0);
  // The slots point at handlers owned by the texture manager, so they must let go of them.
  // "release procedural textures" therefore comes before "destroy texture manager" in the list
  // above.
  EXPECT_EQ(core.procTextures->slot(ProcTextureTable::kHdr1).mainHandler, nullptr);
  EXPECT_TRUE(traced("sky.release"));
  // Shutdown also empties the smoother, whose destructor otherwise logs that it was not released.
  EXPECT_EQ(core.debugCore.smoother.stageCount(), 0);
}

// The core is never initialised here, so the labels come from its destructor alone. As in
// shutdown, the procedural textures go before the texture manager whose handlers they refer to.
TEST(RenderCoreDestruction, MembersAreDeletedInTheirOrder) {
  Steps steps;
  // The callback holds `steps` by reference, so it is taken away again after the core's scope ends
  // and before the vector goes.
  RenderCore::setStepTrace([&](const char* label) { steps.push_back(label); });
  {
    RenderCore core;
  }
  RenderCore::setStepTrace(nullptr);
  EXPECT_EQ(steps, (Steps{"delete sky", "delete stillframe", "delete sprites", "delete models",
                          "delete movies", "delete particles", "delete scenes",
                          "delete procedural textures", "delete fonts", "delete texture manager",
                          "delete lights", "delete render lists", "delete shader manager",
                          "delete vertex declarations", "delete state cache",
                          "delete debug core"}));
}

// Constructing a core sets two globals and destroying it clears them, so the inner scope is needed
// to check both sides. Code that reads `g_renderLists` after the core has gone finds null, not a
// stale pointer.
TEST(RenderCoreConstruction, TheCoreServesTheListsAndMakesItsListsCurrent) {
  {
    RenderCore core;
    EXPECT_EQ(renderListServices().core, &core);
    EXPECT_EQ(g_renderLists, core.renderLists.get());
    EXPECT_EQ(core.postEffects, 0);
    EXPECT_EQ(core.frameCounter, 0);
    EXPECT_DOUBLE_EQ(core.lastModelTouch, -1.0);
    EXPECT_FALSE(core.deviceObjectsLoaded);
  }
  EXPECT_EQ(renderListServices().core, nullptr);
  EXPECT_EQ(g_renderLists, nullptr);
}

// The table lists 25 rows for indices 0 to 25, because slot 4 is left disabled and nameless and is
// checked separately. Other code looks textures up by these names and positions, so a changed row
// affects more than this table.
TEST(ProcTextureTableTest, TheTwentySixSlotsAreSetUpInTheirOrder) {
  struct Row {
    int index;
    const char* name;
    int32_t kind;
    int32_t address;
  };
  const Row rows[] = {
      {0, "startuploading", 0, 3},       {1, "loading", 0, 3},
      {2, "proc2dlightmask", 0, 3},      {3, "proclightattenuation", 0, 3},
      {5, "procnormalizercubemap", 1, 3}, {6, "procspecularmap", 0, 3},
      {7, "procghostmap", 0, 3},         {8, "procwhitemap", 0, 1},
      {9, "procclearnormalmap", 0, 1},   {10, "procclearcompressednormalmap", 0, 1},
      {11, "debug_bricks", 0, 1},        {12, "water20_wave", 0, 1},
      {13, "water20_normal", 0, 1},      {14, "procmirror", 0, 0},
      {15, "prochdr1", 0, 0},            {16, "prochdr2", 0, 0},
      {17, "prochdr3", 0, 0},            {18, "prochdr4", 0, 0},
      {19, "prochdr5", 0, 0},            {20, "procshadow1", 0, 1},
      {21, "procshadow2", 0, 1},         {22, "procdepth", 0, 0},
      {23, "procpoissondof", 0, 0},      {24, "procsavescreenshot", 0, 1},
      {25, "water_ls_x", 0, 1},
  };
  ProcTextureTable table;
  for (const Row& row : rows) {
    TextureSlot& slot = table.slot(row.index);
    EXPECT_TRUE(slot.enabled) << row.index;
    EXPECT_STREQ(slot.name, row.name);
    EXPECT_STREQ(slot.setupName, row.name);
    EXPECT_EQ(slot.kind, row.kind) << row.name;
    EXPECT_EQ(slot.addressU, row.address) << row.name;
    EXPECT_EQ(slot.addressV, row.address) << row.name;
    EXPECT_EQ(slot.flag, 0) << row.name;
  }
  EXPECT_FALSE(table.slot(4).enabled);
  EXPECT_STREQ(table.slot(4).name, "");
  // The lookup ignores case: "ProcHDR3" finds the slot that was set up as "prochdr3". An unknown
  // name gives null.
  EXPECT_EQ(table.find("ProcHDR3"), &table.slot(17));
  EXPECT_EQ(table.find("nothing"), nullptr);
}

TEST(RenderDebugCoreTest, StartsWithItsColourAndATwoStageSmoother) {
  // Declared outside the inner scope so that it is still capturing when the debug core's
  // destructor writes its message.
  LogCapture log;
  {
    RenderDebugCore debug;
    EXPECT_EQ(debug.clearColour, 0xFF406080u);
    ASSERT_EQ(debug.smoother.stageCount(), 2);
    EXPECT_FLOAT_EQ(debug.smoother.stage(0).delay, 1.0f);
    EXPECT_FLOAT_EQ(debug.smoother.stage(1).delay, 1.5f);
    for (int i = 0; i < RenderDebugCore::kOverlays; ++i) {
      EXPECT_EQ(debug.overlays[i], nullptr);
      EXPECT_EQ(debug.overlayValues[i], 0.0f);
    }
  }
  // Nothing releases the smoother before the destructor, which says so.
  EXPECT_EQ(log.count("Release float smooth before destructor"), 1);
}

// Clearing goes through the registry and removes just the items held as overlays: three items are
// created, two are overlays, and "kept" remains. The pointers must become null with it, since the
// items they named are gone.
TEST(RenderDebugCoreTest, ClearingTheOverlaysDeletesTheirItems) {
  // Declared before the debug core and so destroyed after it, because the debug core keeps a
  // pointer to this registry.
  StillFrameSystem registry;
  RenderDebugCore debug;
  debug.setItemRegistry(&registry);
  debug.overlays[0] = registry.createItem("overlay a");
  debug.overlays[32] = registry.createItem("overlay b");
  registry.createItem("kept");
  debug.watchedObject = 42;
  debug.buffer.resize(16);
  // The clearing is part of `init`, so a repeated start does not keep overlays from the previous
  // one.
  EXPECT_TRUE(debug.init());
  EXPECT_EQ(registry.data().itemCount(), 1u);
  EXPECT_NE(registry.findItem("kept"), nullptr);
  EXPECT_EQ(debug.overlays[0], nullptr);
  EXPECT_EQ(debug.overlays[32], nullptr);
  EXPECT_EQ(debug.watchedObject, 0u);
  EXPECT_EQ(debug.buffer.count(), 0);
  // Released by hand, since the destructor logs a message when the smoother still has its stages.
  debug.smoother.release();
}

TEST_F(RenderCoreTest, ResettingTheLoadedFlagsClearsEveryManagersFlag) {
  start();
  ASSERT_TRUE(core.loadResources(false));
  ASSERT_TRUE(core.loadTexturesAndMovies(false));
  // Checking that the flags are set beforehand makes the later checks show a real change and not
  // just a default value.
  ASSERT_TRUE(core.modelData().loaded);
  ASSERT_TRUE(core.textureManager->allocated);
  core.resetLoadedFlags();
  EXPECT_TRUE(traced("sky.resetRenderer"));
  EXPECT_FALSE(core.modelData().loaded);
  EXPECT_FALSE(core.spriteData().loaded);
  EXPECT_FALSE(core.movieData().loaded);
  // The cast selects the `loaded` flag of the manager's `Resources` base.
  EXPECT_FALSE(static_cast<ParticleDataManager::Resources&>(core.particleData()).loaded);
  EXPECT_FALSE(core.sceneData().loaded);
  EXPECT_FALSE(core.textureManager->allocated);
}

// Setting a texture on the block or a state on the cache only records it; the commit sends both to
// the device. The calls are cleared after allocation so that the one SetTexture found belongs to
// the commit.
TEST_F(RenderCoreTest, TheDrawCommitAppliesTheBlockAndFlushesTheCache) {
  // Depth of field gives the core its HDR render targets.
  video->profile().ppDepth = 1;
  start();
  DXTextureHandler* hdr = core.textureManager->findHandler("prochdr2");
  ASSERT_TRUE(core.textureManager->allocateAll(false, false));
  ASSERT_NE(hdr->texture, nullptr);
  clearD3D9Calls();
  MaterialStateBlock& block = core.shaderManager->materialState();
  block.setTexture(3, hdr->texture);
  core.stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 8);
  core.commitDrawState(false);
  const std::vector<D3D9Call> textures = d3d9Calls("SetTexture");
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].args[0], 3.0);
  EXPECT_NE(textures[0].args[1], 0.0);
  bool maskSent = false;
  // The first flush may send other render states too, so the test searches for the mask instead of
  // expecting a single call. Arguments are recorded as doubles, hence the casts.
  for (const D3D9Call& call : d3d9Calls("SetRenderState")) {
    if (call.args[0] == double(D3DRS_COLORWRITEENABLE) && call.args[1] == 8.0) maskSent = true;
  }
  EXPECT_TRUE(maskSent);

  // A second commit has nothing new to send.
  clearD3D9Calls();
  // The second commit passes the other flag value, and still nothing goes out because the block
  // and the cache remember what the device already has.
  core.commitDrawState(true);
  EXPECT_TRUE(d3d9Calls("SetTexture").empty());
  EXPECT_TRUE(d3d9Calls("SetRenderState").empty());
}

TEST_F(RenderCoreTest, ClearingTheStagesSendsNoTextureToEachStageOnce) {
  // Depth of field gives the core its HDR render targets.
  video->profile().ppDepth = 1;
  start();
  ASSERT_TRUE(core.textureManager->allocateAll(false, false));
  MaterialStateBlock& block = core.shaderManager->materialState();
  block.setTexture(0, core.textureManager->findHandler("prochdr1")->texture);
  // Applying the block puts the texture on stage 0 in the cache, so the clearing that follows has
  // a real binding to undo.
  block.apply(*core.stateCache);
  clearD3D9Calls();
  core.releaseUnusedResources();
  const std::vector<D3D9Call> textures = d3d9Calls("SetTexture");
  // Stage 0 changes from a texture to none; the other stages were never
  // written, so they are sent their first state as well.
  ASSERT_EQ(textures.size(), 16u);
  // The calls must come in stage order, one for each of the 16 stages, with a null texture
  // recorded as 0.0. Afterwards the block has no texture left waiting to be applied, so it agrees
  // with the device.
  for (uint32_t stage = 0; stage < 16; ++stage) {
    EXPECT_EQ(textures[stage].args[0], double(stage));
    EXPECT_EQ(textures[stage].args[1], 0.0);
    EXPECT_TRUE(block.textureApplied(stage));
    EXPECT_EQ(block.texture(stage), nullptr);
  }
}

}  // namespace
