// The frame's post effects: the depth pass and its masks, the chain of
// procedural targets with the two interface layers (read from what the
// device drew into each target), the switches that skip parts of it, and a
// failing chain that turns the effects off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/texture_slot.h"
#include "tests/render/proc_hdr_fixture.h"
#include "tests/support/frame_pass_trace.h"

using namespace platform;
using namespace platform::test;

namespace {

using Lines = std::vector<std::string>;

const char kBloom[] = "hdr_effect_bloom";
const char kDof[] = "hdr_effect_depth_of_field";

// An interface that notes the colour-write mask whenever an item is deleted.
class MaskNotingRegistry : public RecordingStillFrame {
 public:
  explicit MaskNotingRegistry(RenderCore* core) : core(core) {}
  void deleteItemByName(const char* name) override {
    deletions.push_back(std::string(name) + " mask=" +
                        std::to_string(core->stateCache->renderState(D3DRS_COLORWRITEENABLE)));
    RecordingStillFrame::deleteItemByName(name);
  }
  RenderCore* core;
  Lines deletions;
};

class PostEffectsTest : public ProcHdrCoreTest {
 protected:
  void SetUp() override {
    auto registry = std::make_unique<MaskNotingRegistry>(&core);
    noting = registry.get();
    items = registry.get();
    core.setStillFrame(std::move(registry));
    ASSERT_NO_FATAL_FAILURE(startWith(1024, 768));
    scene.camera = &camera;
    video->postProcessing = true;
  }

  // The profile's effects with their targets set up and made.
  void effects(int depth, int bloom) {
    video->profile().ppDepth = depth;
    video->profile().ppBloom = bloom;
    setupTargets();
    clearD3D9Calls();
  }

  // Drops the texture of a target of the table, so that passes into it or
  // from it fail.
  void dropTexture(int index) {
    DXTextureHandler* target = handler(index);
    ASSERT_NE(target, nullptr);
    target->releaseTexture();
  }

  bool frame() {
    const bool drawn = video->renderFrame();
    video->presentFrame();
    return drawn;
  }

  std::vector<D3D9Call> depthClears() const {
    std::vector<D3D9Call> out;
    for (const D3D9Call& call : d3d9Calls("Clear")) {
      if (call.args[1] == double(D3DCLEAR_ZBUFFER)) out.push_back(call);
    }
    return out;
  }

  MaskNotingRegistry* noting = nullptr;
};

TEST_F(PostEffectsTest, DepthOfFieldAloneShowsItsLayerAndDeletesTheBloomLayer) {
  effects(1, 0);
  items->data().create(kBloom)->link.setOrder(-1);
  ASSERT_TRUE(frame());

  EXPECT_EQ(targetWork(), (Lines{"copy prochdr3", "draw prochdr2 prochdr3", "draw prochdr1 prochdr2",
                                 "draw procpoissondof prochdr3"}));
  EXPECT_EQ(items->findByName(kBloom), nullptr);
  EXPECT_EQ(noting->deletions, (Lines{"hdr_effect_bloom mask=15"}));
  StillFrameScriptDataItem* layer = items->findByName(kDof);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->link.order, -2);
  EXPECT_STREQ(layer->image().source.texture.setupName, "procpoissondof");
  EXPECT_EQ(layer->image().source.flags & 0x1000u, 0x1000u);
  EXPECT_EQ(layer->image().source.flags & 0x400u, 0u);
  EXPECT_EQ(layer->image().source.flags & 0xCu, 0u);
  EXPECT_FLOAT_EQ(layer->colour[0], 0.5f);
  EXPECT_FLOAT_EQ(layer->colour[3], 1.0f);
  EXPECT_FLOAT_EQ(layer->transform.width, float(renderSettings().sfVirtualWidth));
  EXPECT_FLOAT_EQ(layer->transform.height, float(renderSettings().sfVirtualHeight));
  // The layer lies under the interface.
  EXPECT_EQ(items->lastDrawn(1), (Lines{"procpoissondof"}));

  // The depth pass ran with the alpha-only mask after a depth clear, and the
  // scene was restarted around the chain.
  EXPECT_TRUE(traced("camera.depth mask=8"));
  const std::vector<D3D9Call> clears = depthClears();
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].args[3], 1.0);
  // The frame's own two scenes, and one for each pass into a target.
  EXPECT_EQ(d3d9Calls("BeginScene").size(), 2u + 3u);
  EXPECT_EQ(d3d9Calls("EndScene").size(), 2u + 3u);
  EXPECT_EQ(camera.mask(), 7u);
}

TEST_F(PostEffectsTest, BloomRunsItsBlursAroundTheBrightPass) {
  effects(0, 1);
  items->data().create(kDof)->link.setOrder(-2);
  ASSERT_TRUE(frame());
  EXPECT_EQ(targetWork(),
            (Lines{"copy prochdr3", "draw prochdr5 prochdr3", "draw prochdr4 prochdr5",
                   "draw prochdr5 prochdr4", "draw prochdr4 prochdr5", "draw prochdr5 prochdr4"}));
  EXPECT_EQ(items->findByName(kDof), nullptr);
  StillFrameScriptDataItem* layer = items->findByName(kBloom);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->link.order, -1);
  EXPECT_STREQ(layer->image().source.texture.setupName, "prochdr5");
  EXPECT_EQ(layer->image().source.flags & 0x1400u, 0x1400u);
  // No depth pass without depth of field.
  EXPECT_TRUE(depthClears().empty());
  EXPECT_FALSE(traced("camera.depth mask=8"));
}

// Each pass of the chain is heard around the target work it does, counted
// by the copies and draws into targets made before its begin and its end:
// the depth pass draws into no target, the copy makes one, the depth of
// field three draws and the bloom five.
TEST_F(PostEffectsTest, TheChainsPassesAreHeardAroundTheirTargetWork) {
  effects(1, 1);
  Lines heard;
  {
    FramePassTrace passes([&](const std::string& line) {
      if (line.find("scene") != std::string::npos) return;
      heard.push_back(line + " @" + std::to_string(targetWork().size()));
    });
    ASSERT_TRUE(frame());
  }
  EXPECT_EQ(heard, (Lines{"begin shadow atlas @0", "end shadow atlas @0", "begin depth pass @0",
                          "end depth pass @0", "begin HDR copy @0", "end HDR copy @1",
                          "begin depth of field @1", "end depth of field @4", "begin bloom @4",
                          "end bloom @9", "begin interface @9", "end interface @9"}));
}

TEST_F(PostEffectsTest, BothOffAboveMinimumDeletesBothLayersWithoutDownScaling) {
  effects(0, 0);
  items->data().create(kBloom)->link.setOrder(-1);
  items->data().create(kDof)->link.setOrder(-2);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(targetWork().empty());
  EXPECT_EQ(noting->deletions, (Lines{"hdr_effect_bloom mask=15", "hdr_effect_depth_of_field mask=15"}));
  EXPECT_EQ(camera.mask(), 7u);
  EXPECT_EQ(items->itemCount(), 0u);
}

TEST_F(PostEffectsTest, TheDebugSwitchesSkipTheBlurs) {
  struct Case {
    const char* key;
    int depth, bloom;
    Lines calls;
  } cases[] = {
      {"HDR_debug_downscale", 1, 1,
       {"copy prochdr3", "draw procpoissondof prochdr3", "draw prochdr5 prochdr4"}},
      {"HDR_disable_depth_blur", 1, 0, {"copy prochdr3", "draw procpoissondof prochdr3"}},
      {"HDR_disable_bloom_blur", 0, 1, {"copy prochdr3", "draw prochdr5 prochdr4"}},
  };
  for (const Case& c : cases) {
    setKey("render", c.key, "yes");
    effects(c.depth, c.bloom);
    ASSERT_TRUE(frame());
    EXPECT_EQ(targetWork(), c.calls) << c.key;
    setKey("render", c.key, "no");
  }
}

TEST_F(PostEffectsTest, AFailingBlurTurnsBothEffectsOffFromTheNextFrameOn) {
  effects(1, 1);
  ASSERT_TRUE(frame());
  ASSERT_NE(items->findByName(kDof), nullptr);
  ASSERT_NE(items->findByName(kBloom), nullptr);

  // A blur target without its texture refuses to draw.
  dropTexture(ProcTextureTable::kHdr2);
  log.clear();
  ASSERT_TRUE(frame());
  EXPECT_EQ(log.count("Can't render blur X in Bloom scene"), 1);
  EXPECT_EQ(log.count("Failed Post-processing effects disabled"), 1);
  EXPECT_EQ(video->profile().ppDepth, 0);
  EXPECT_EQ(video->profile().ppBloom, 0);

  setupTargets();
  clearD3D9Calls();
  log.clear();
  ASSERT_TRUE(frame());
  EXPECT_TRUE(targetWork().empty());
  EXPECT_EQ(items->findByName(kDof), nullptr);
  EXPECT_EQ(items->findByName(kBloom), nullptr);
  EXPECT_FALSE(log.contains("Post-processing"));
}

TEST_F(PostEffectsTest, TheChainsMessagesNameTheirStep) {
  // Each step fails by a texture it needs being gone; the bright pass runs
  // without the blurs so that its own source is the missing one.
  struct Case {
    const char* failing;
    int depth, bloom;
    int dropped;
    const char* message;
  } cases[] = {
      {"bright", 0, 1, ProcTextureTable::kHdr4, "Can't render bright in Bloom scene"},
      {"poisson", 1, 0, ProcTextureTable::kPoissonDof, nullptr},
      {"downscale", 1, 1, ProcTextureTable::kHdr3, nullptr},
  };
  for (const Case& c : cases) {
    setKey("render", "HDR_disable_bloom_blur", c.dropped == ProcTextureTable::kHdr4 ? "yes" : "no");
    effects(c.depth, c.bloom);
    dropTexture(c.dropped);
    log.clear();
    ASSERT_TRUE(frame());
    if (c.message) {
      EXPECT_EQ(log.count(c.message), 1) << c.failing;
    }
    EXPECT_EQ(log.count("Failed Post-processing effects disabled"), 1) << c.failing;
    EXPECT_EQ(video->profile().ppDepth + video->profile().ppBloom, 0) << c.failing;
  }
}

TEST_F(PostEffectsTest, EffectsOffOrNotAllowedHideTheLayersWithoutTheChain) {
  struct Case {
    bool postProcessing;
    bool allowed;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    effects(1, 1);
    items->data().create(kBloom)->link.setOrder(-1);
    items->data().create(kDof)->link.setOrder(-2);
    application.allowsPostEffects = c.allowed;
    video->postProcessing = c.postProcessing;
    clearD3D9Calls();
    ASSERT_TRUE(frame());
    EXPECT_TRUE(targetWork().empty());
    EXPECT_EQ(items->itemCount(), 0u);
    EXPECT_TRUE(depthClears().empty());
    EXPECT_EQ(d3d9Calls("BeginScene").size(), 1u);
  }
}

TEST_F(PostEffectsTest, MinimumDetailsSkipEveryPostEffectStep) {
  effects(1, 1);
  video->profile().details = 0;
  items->data().create(kBloom)->link.setOrder(-1);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(targetWork().empty());
  // Not even the layers are touched at minimum.
  EXPECT_NE(items->findByName(kBloom), nullptr);
}

TEST_F(PostEffectsTest, WithoutTheTargetTexturesTheChainFailsQuietly) {
  effects(1, 1);
  slot(ProcTextureTable::kHdr3).release(1);
  ASSERT_TRUE(frame());
  EXPECT_TRUE(targetWork().empty());
  EXPECT_EQ(log.count("Failed Post-processing effects disabled"), 1);
}

}  // namespace
