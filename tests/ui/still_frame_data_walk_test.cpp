// The registry on a started render core and its software device: the walk
// over the order keys and passes as the batcher draws it, deletions from
// inside the walk, the batcher and blend state the walk leaves, the queue's
// batches at the batcher, and the unit quad's buffer and full-screen draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_resources.h"
#include "render/dx_texture_handler.h"
#include "render/render_state_cache.h"
#include "tests/support/test_support.h"
#include "tests/world/sky_renderer_fixture.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"

using namespace platform;
using namespace platform::test;

namespace {

// The application's services with an activity flag whose reading runs a
// test's action (second-pass items read it at every visit of the walk).
class WalkTestServices : public StillFrameUiServices {
 public:
  WalkTestServices() : m_saved(stillFrameUiServices()) { stillFrameUiServices() = this; }
  ~WalkTestServices() override { stillFrameUiServices() = m_saved; }
  uint32_t findObject(const char*) override { return 0; }
  void resetCursor() override {}
  bool activityFlag() override {
    if (onRead) onRead();
    return true;
  }
  int32_t cameraMode() override { return 6; }
  std::function<void()> onRead;

 private:
  StillFrameUiServices* m_saved;
};

class StillFrameWalkTest : public SkyRendererTest {
 protected:
  void SetUp() override {
    SkyRendererTest::SetUp();
    data = &items->data();
    data->setBatcher(&batcher);
    // Items queue their records here rather than in the recording stand-in.
    connectStillFrameDrawQueue(data);
  }
  void TearDown() override {
    connectStillFrameDrawQueue(items);
    data->clear();
    data->setBatcher(nullptr);
    SkyRendererTest::TearDown();
  }

  StillFrameScriptDataItem* drawable(const std::string& name, int32_t order, int32_t localOrder = 0,
                                     bool secondPass = false) {
    StillFrameScriptDataItem* item = addItem(name, order, secondPass);
    EXPECT_NE(item, nullptr) << name;
    if (item) item->link.localOrder = localOrder;
    return item;
  }

  // The names of the items whose textures the draws since the last clear
  // showed, in order; items not drawn yet have no texture to be seen.
  std::vector<std::string> drawnItems() const {
    std::map<int, std::string> bySerial;
    for (size_t i = 0; i < data->itemCount(); ++i) {
      StillFrameScriptDataItem* item = data->itemAt(i);
      DXTextureHandler* handler = item->image().source.texture.currentHandler();
      if (!handler || !handler->deviceTexture()) continue;
      bySerial[static_cast<SoftwareTexture9*>(handler->deviceTexture())->serial()] = item->name;
    }
    std::vector<std::string> names;
    for (const D3D9Draw& draw : draws()) {
      auto found = bySerial.find(draw.state->textures[0]);
      names.push_back(found == bySerial.end() ? "?" : found->second);
    }
    return names;
  }

  StillFrameData* data = nullptr;
};

TEST_F(StillFrameWalkTest, EachPassDrawsItsItemsInKeyOrder) {
  drawable("c", 30);
  drawable("a", 10);
  drawable("layer2", 25, 0, true);
  drawable("b", 10);
  drawable("layer1", -5, 0, true);
  drawable("hidden", 1)->flags &= ~StillFrameScriptDataItem::kVisible;
  drawable("local", 10, -3);
  ASSERT_TRUE(data->render(0));
  // Equal keys in stack order; local order goes below the order.
  EXPECT_EQ(drawnItems(), (std::vector<std::string>{"local", "a", "b", "c"}));
  clearD3D9Calls();
  ASSERT_TRUE(data->render(1));
  EXPECT_EQ(drawnItems(), (std::vector<std::string>{"layer1", "layer2"}));
  EXPECT_TRUE(data->drawQueue().empty());
}

TEST_F(StillFrameWalkTest, OnlyKeysInsideTheWalksRangeAndVisibleAlphasAreDrawn) {
  struct Case {
    const char* name;
    int32_t order, localOrder;
    float alpha;
    bool drawn;
  };
  const Case cases[] = {
      {"first", -100, 0, 1.0f, true},          // -51200
      {"below", -100, -1, 1.0f, false},        // -51201
      {"last", 99999999, 511, 1.0f, true},     // 51199999999
      {"end", 100000000, 0, 1.0f, false},      // 51200000000
      {"faint", 0, 0, 0.0005f, false},         // queued below the threshold
      {"just", 0, 0, 0.0011f, true},
  };
  for (const Case& c : cases) {
    StillFrameScriptDataItem* item = drawable(c.name, c.order, c.localOrder);
    ASSERT_NE(item, nullptr);
    item->colour[3] = c.alpha;
    clearD3D9Calls();
    ASSERT_TRUE(data->render(0));
    EXPECT_EQ(drawnItems(), c.drawn ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.name;
    EXPECT_TRUE(data->drawQueue().empty()) << c.name;
    data->clear();
  }
}

TEST_F(StillFrameWalkTest, TheWalkClearsTheBatcherFlagsAndLeavesTheDestinationBlendAtSix) {
  RenderStateCache& cache = *core.stateCache;
  const auto dirty = [&] {
    batcher.setFlag(StillFrameData::kWalkClearedFlags, true);
    cache.setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  };
  // An empty stack is not walked at all.
  dirty();
  ASSERT_TRUE(data->render(0));
  EXPECT_EQ(batcher.flags() & StillFrameData::kWalkClearedFlags, StillFrameData::kWalkClearedFlags);
  EXPECT_EQ(cache.renderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_ZERO));

  drawable("item", 0);
  for (int32_t pass : {0, 1}) {
    dirty();
    ASSERT_TRUE(data->render(pass));
    EXPECT_EQ(batcher.flags() & StillFrameData::kWalkClearedFlags, 0u) << pass;
    EXPECT_EQ(cache.renderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_INVSRCALPHA)) << pass;
    EXPECT_FALSE(batcher.hasPendingBatch());
  }
}

TEST_F(StillFrameWalkTest, ItemsDeletedFromInsideTheWalkAreSkippedAndFreedAfterIt) {
  WalkTestServices services;
  // The watcher reads the activity flag at every visit; the early item is
  // queued in the first round, so its record is still queued when it goes.
  StillFrameScriptDataItem* early = drawable("early", -1, 0, true);
  drawable("watcher", 5, 0, true);
  drawable("late", 9, 0, true);
  drawable("later", 12, 0, true);
  int reads = 0;
  services.onRead = [&] {
    ++reads;
    if (data->drawQueue().empty() || !data->findByName("late")) return;
    EXPECT_TRUE(data->deleteItem(early));
    EXPECT_TRUE(data->deleteByName("late"));
    EXPECT_EQ(data->findByName("late"), nullptr);
  };
  ASSERT_TRUE(data->render(1));
  EXPECT_GT(reads, 0);
  EXPECT_EQ(data->itemCount(), 2u);
  EXPECT_EQ(data->findByName("early"), nullptr);
  // The early item's record was still drawn from the queue (its texture
  // went with it); the late one never was.
  uint32_t primitives = 0;
  for (const D3D9Draw& draw : draws()) primitives += draw.primitiveCount;
  EXPECT_EQ(primitives, 3u * 2u);
  const std::vector<std::string> drawn = drawnItems();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "later"), drawn.end());

  // The next walk has only the survivors.
  clearD3D9Calls();
  ASSERT_TRUE(data->render(1));
  EXPECT_EQ(drawnItems(), (std::vector<std::string>{"watcher", "later"}));
}

TEST_F(StillFrameWalkTest, AFlushHandsEveryBatchToTheBatcherWithTheQueuesOwnCopies) {
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord particles = elementRecord(elements, 3);
  StillFrameDrawRecord added = plainRecord();
  added.state.blendMode = 8;
  ASSERT_TRUE(data->queueDrawOrFlush(particles));
  elements.clear();  // the queue keeps its own copy of the quads
  ASSERT_TRUE(data->queueDrawOrFlush(added));
  EXPECT_TRUE(draws().empty());
  data->flushDrawQueue();
  EXPECT_TRUE(data->drawQueue().empty());
  const std::vector<D3D9Draw> made = draws();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].primitiveCount, 6u);
  EXPECT_EQ(made[1].primitiveCount, 2u);
  EXPECT_FALSE(batcher.hasPendingBatch());
  EXPECT_EQ(batcher.currentRecord(), nullptr);
}

TEST_F(StillFrameWalkTest, ManyRecordsOfOneStateAreDrawnTogether) {
  StillFrameDrawRecord record = plainRecord();
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(data->queueDrawOrFlush(record));
  EXPECT_TRUE(draws().empty());
  data->flushDrawQueue();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].primitiveCount, 130u);
}

// A registry of its own: the fixture's is made and allocated at the start.
class StillFrameQuadTest : public SkyRendererTest {
 protected:
  StillFrameData quadData;
};

TEST_F(StillFrameQuadTest, TheQuadIsUploadedOnceAndReleasedWithTheDeviceResources) {
  const int before = liveD3D9ResourceCount();
  ASSERT_TRUE(quadData.createVertexBuffer());
  ASSERT_TRUE(quadData.createVertexBuffer());
  EXPECT_TRUE(quadData.vertexBufferReady());
  EXPECT_EQ(d3d9Calls("CreateVertexBuffer").size(), 1u);
  EXPECT_EQ(liveD3D9ResourceCount(), before + 1);

  // The buffer holds the quad's six vertices.
  IDirect3DVertexBuffer9* buffer = quadData.quad().deviceBuffer.buffer;
  ASSERT_NE(buffer, nullptr);
  void* bytes = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
  const float* v = static_cast<const float*>(bytes);
  const float expected[30] = {-0.5f, -0.5f, 0, 0, 0, -0.5f, 0.5f, 0, 0, 1, 0.5f, -0.5f, 0, 1, 0,
                              -0.5f, 0.5f,  0, 0, 1, 0.5f,  -0.5f, 0, 1, 0, 0.5f, 0.5f,  0, 1, 1};
  EXPECT_EQ(std::vector<float>(v, v + 30), std::vector<float>(expected, expected + 30));
  buffer->Unlock();

  EXPECT_TRUE(quadData.releaseAll());
  EXPECT_FALSE(quadData.vertexBufferReady());
  EXPECT_EQ(liveD3D9ResourceCount(), before);
  EXPECT_FALSE(quadData.releaseAll());
  // Made again after a release.
  ASSERT_TRUE(quadData.createVertexBuffer());
  EXPECT_EQ(d3d9Calls("CreateVertexBuffer").size(), 2u);
}

TEST_F(StillFrameQuadTest, TheScreenQuadIsDrawnAsTwoTrianglesOfItsStream) {
  ASSERT_TRUE(quadData.createVertexBuffer());
  ASSERT_TRUE(quadData.drawScreenQuad());
  ASSERT_TRUE(quadData.drawScreenQuad());
  const std::vector<D3D9Draw> made = draws();
  ASSERT_EQ(made.size(), 2u);
  for (const D3D9Draw& draw : made) {
    EXPECT_EQ(draw.method, "DrawPrimitive");
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.state->streams[0].stride, 20u);
    EXPECT_NE(draw.state->vertexDeclaration, 0);
  }
  quadData.releaseAll();
  EXPECT_FALSE(quadData.drawScreenQuad());
  EXPECT_EQ(draws().size(), 2u);
}

TEST_F(StillFrameQuadTest, NothingIsDrawnWithoutTheBufferADeviceOrAScene) {
  EXPECT_FALSE(quadData.drawScreenQuad());
  ASSERT_TRUE(quadData.createVertexBuffer());
  // The device refuses a draw outside its scene.
  g_video->device.d3dDevice->EndScene();
  EXPECT_FALSE(quadData.drawScreenQuad());
  ASSERT_TRUE(g_video->device.beginScene());

  IDirect3DDevice9* device = g_video->device.d3dDevice;
  g_video->device.d3dDevice = nullptr;
  EXPECT_FALSE(quadData.drawScreenQuad());
  StillFrameData other;
  LogCapture log;
  EXPECT_FALSE(other.createVertexBuffer());
  EXPECT_TRUE(log.messages().empty());
  g_video->device.d3dDevice = device;
  EXPECT_TRUE(d3d9Draws().empty());
}

TEST_F(StillFrameQuadTest, ARefusedBufferIsReported) {
  const int before = liveD3D9ResourceCount();
  LogCapture log;
  d3d9Script().failures["CreateVertexBuffer"] = D3D9Failure{};
  EXPECT_FALSE(quadData.createVertexBuffer());
  EXPECT_FALSE(quadData.vertexBufferReady());
  EXPECT_TRUE(log.has("Cannot create stillframe vertex buffer"));
  EXPECT_EQ(liveD3D9ResourceCount(), before);
  d3d9Script().failures.erase("CreateVertexBuffer");
  EXPECT_TRUE(quadData.createVertexBuffer());
}

TEST_F(StillFrameQuadTest, TheSystemRefusesASecondAllocationUntilItsDeviceResourcesGo) {
  StillFrameSystem system;
  EXPECT_TRUE(system.allocate());
  LogCapture log;
  EXPECT_FALSE(system.allocate());
  EXPECT_EQ(log.count("Can't allocate stillframe twice"), 1);
  EXPECT_TRUE(system.data().vertexBufferReady());
  EXPECT_TRUE(system.allocateItems());
  system.releaseDeviceResources();
  EXPECT_FALSE(system.allocated());
  EXPECT_FALSE(system.data().vertexBufferReady());
  EXPECT_TRUE(system.allocate());
}

}  // namespace
