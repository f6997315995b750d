// The interface registry's draw queue: records above the alpha threshold are
// queued with a copy of their quads, a full queue is flushed first, and a
// pass draws (flushes) what was queued.
#include <gtest/gtest.h>

#include "render/still_frame_draw_record.h"
#include "ui/still_frame_registry.h"

namespace {

TEST(StillFrameDrawQueueTest, QueuesRecordsWithTheirQuads) {
  StillFrameRegistry registry;
  ParticleQuad quads[2] = {};
  quads[1].colour = 0xFF00FF00u;
  StillFrameDrawRecord record;
  record.quads = quads;
  record.quadCount = 2;
  record.drawWordA = 7;
  EXPECT_TRUE(registry.queueDrawOrFlush(record));
  quads[1].colour = 0;  // the queue keeps what it was given
  ASSERT_EQ(1u, registry.queuedDraws().size());
  const StillFrameRegistry::QueuedDraw& queued = registry.queuedDraws()[0];
  EXPECT_EQ(7u, queued.record.drawWordA);
  ASSERT_EQ(2u, queued.quads.size());
  EXPECT_EQ(0xFF00FF00u, queued.quads[1].colour);
}

TEST(StillFrameDrawQueueTest, AlphaAtTheThresholdIsNotQueued) {
  StillFrameRegistry registry;
  StillFrameDrawRecord record;
  for (float alpha : {0.0f, 0.001f, -1.0f}) {
    record.alpha = alpha;
    EXPECT_FALSE(registry.queueDrawOrFlush(record));
  }
  record.alpha = 0.0011f;
  EXPECT_TRUE(registry.queueDrawOrFlush(record));
  EXPECT_EQ(1u, registry.queuedDraws().size());
}

TEST(StillFrameDrawQueueTest, FullQueueIsFlushedFirstAndPassesDrawTheQueue) {
  StillFrameRegistry registry;
  StillFrameDrawRecord record;
  for (size_t i = 0; i < StillFrameRegistry::kDrawQueueSize; ++i) {
    ASSERT_TRUE(registry.queueDrawOrFlush(record));
  }
  EXPECT_EQ(0, registry.drawFlushes());
  record.drawWordB = 9;
  EXPECT_TRUE(registry.queueDrawOrFlush(record));
  EXPECT_EQ(1, registry.drawFlushes());
  ASSERT_EQ(1u, registry.queuedDraws().size());
  EXPECT_EQ(9u, registry.queuedDraws()[0].record.drawWordB);
  registry.render(0);
  EXPECT_TRUE(registry.queuedDraws().empty());
  EXPECT_EQ(2, registry.drawFlushes());
  registry.render(1);
  EXPECT_EQ(2, registry.drawFlushes());  // nothing was queued
}

TEST(StillFrameDrawQueueTest, ConnectedQueueTakesTheRecords) {
  StillFrameRegistry registry;
  connectStillFrameDrawQueue(&registry);
  EXPECT_EQ(static_cast<StillFrameData*>(&registry), stillFrameDrawQueue());
  connectStillFrameDrawQueue(nullptr);
  EXPECT_NE(static_cast<StillFrameData*>(&registry), stillFrameDrawQueue());
}

}  // namespace
