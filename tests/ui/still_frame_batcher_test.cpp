// The interface registry's draw queue through the quad batcher: records are
// grouped by draw state as they are queued, a pass hands the batches to the
// batcher and flushes it with the depth test off, and the render core's
// interface draw reaches the batcher of the sky system.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/world/sky_renderer_fixture.h"
#include "ui/still_frame_registry.h"
#include "world/sky_system.h"

namespace {

class StillFrameBatcherTest : public SkyRendererTest {
 protected:
  void SetUp() override {
    SkyRendererTest::SetUp();
    registry.setBatcher(&batcher);
  }
  StillFrameRegistry registry;
};

TEST_F(StillFrameBatcherTest, QueuedRecordsAreGroupedByDrawState) {
  StillFrameDrawRecord plain = plainRecord();
  StillFrameDrawRecord added = plainRecord();
  added.state.blendMode = 8;
  for (StillFrameDrawRecord* record : {&plain, &plain, &added, &added, &plain}) {
    ASSERT_TRUE(registry.queueDrawOrFlush(*record));
  }
  std::vector<int32_t> batches;
  for (const StillFrameRegistry::QueuedDraw& draw : registry.queuedDraws()) {
    batches.push_back(draw.batch);
  }
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1, 2}), batches);
}

TEST_F(StillFrameBatcherTest, PassDrawsTheQueueWithOneCallPerStateAndNoDepthTest) {
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord particles = elementRecord(elements, 3);
  StillFrameDrawRecord added = plainRecord();
  added.state.blendMode = 8;
  ASSERT_TRUE(registry.queueDrawOrFlush(particles));
  elements.clear();  // the queue keeps its own copy of the quads
  ASSERT_TRUE(registry.queueDrawOrFlush(added));
  registry.render(0);
  EXPECT_TRUE(registry.queuedDraws().empty());
  const std::vector<platform::test::D3D9Draw> made = draws();
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ(6u, made[0].primitiveCount);
  EXPECT_EQ(2u, made[1].primitiveCount);
  EXPECT_EQ(0u, batcher.flags() & SkyRenderer::kFlagNoDepthTest);
  EXPECT_FALSE(batcher.hasPendingBatch());
}

TEST_F(StillFrameBatcherTest, FullQueueIsDrawnBeforeTheNextRecord) {
  StillFrameDrawRecord record = plainRecord();
  for (size_t i = 0; i < StillFrameRegistry::kDrawQueueSize; ++i) {
    ASSERT_TRUE(registry.queueDrawOrFlush(record));
  }
  EXPECT_TRUE(draws().empty());
  ASSERT_TRUE(registry.queueDrawOrFlush(record));
  ASSERT_EQ(1u, draws().size());
  EXPECT_EQ(uint32_t(2 * StillFrameRegistry::kDrawQueueSize), draws()[0].primitiveCount);
  EXPECT_EQ(1u, registry.queuedDraws().size());
}

TEST_F(StillFrameBatcherTest, RenderCoreInterfaceDrawReachesTheSkySystemsBatcher) {
  auto sky = std::make_unique<WorldSkySystem>();
  SkyRenderer& renderer = sky->renderer();
  items->setBatcher(&renderer);
  core.setSky(std::move(sky));
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(items->queueDrawOrFlush(record));
  ASSERT_TRUE(core.drawStillFrame());
  EXPECT_EQ(1u, draws().size());
  EXPECT_FALSE(core.sky->hasPendingBatch());
  // A batch left open is drawn by the sky system's flush.
  ASSERT_TRUE(renderer.addDrawRecordElement(record, -1));
  EXPECT_TRUE(core.sky->hasPendingBatch());
  core.sky->drawPendingBatch();
  EXPECT_EQ(2u, draws().size());
  items->setBatcher(nullptr);
  renderer.release();
}

}  // namespace
