// The registry's draw queue without a batcher: the alpha threshold, the
// copies a queued record owns, the batching rule by state, clip and order
// key, the record an item starts from, and the queue the render core's
// callers reach.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "render/render_settings.h"
#include "render/still_frame_draw_record.h"
#include "render/still_frame_services.h"
#include "ui/still_frame_data.h"

namespace {

// The ids (drawWordA) of the records of each batch, in order.
std::vector<std::vector<uint32_t>> queueTestBatches(const StillFrameData& data) {
  // One inner list for each batch, so {{1, 2, 5}, {3, 4}} means two batches with record 5 placed
  // in the first.
  std::vector<std::vector<uint32_t>> batches;
  for (const StillFrameData::Batch& batch : data.drawQueue()) {
    batches.emplace_back();
    for (const StillFrameDrawRecord& record : batch.records) batches.back().push_back(record.drawWordA);
  }
  return batches;
}

// The threshold itself is dropped: 0.001 is refused and 0.0011 is taken. NaN compares false with
// everything, so the test has to be of the form "queue if greater" or it would slip through.
TEST(StillFrameDataQueueTest, RecordsAtOrBelowTheAlphaThresholdAreDropped) {
  StillFrameData data;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float alpha;
    bool queued;
  };
  const Case cases[] = {{0.0f, false},   {0.0005f, false}, {0.001f, false}, {-1.0f, false},
                        {nan, false},    {0.0011f, true},  {1.0f, true}};
  // Running total of accepted records. Comparing it with the records held after each call shows
  // that a refused record leaves the queue unchanged, not just that the call returned false.
  size_t queued = 0;
  for (const Case& c : cases) {
    StillFrameDrawRecord record;
    record.alpha = c.alpha;
    EXPECT_EQ(data.queueDrawOrFlush(record), c.queued) << c.alpha;
    if (c.queued) ++queued;
    size_t held = 0;
    for (const StillFrameData::Batch& batch : data.drawQueue()) held += batch.records.size();
    EXPECT_EQ(held, queued) << c.alpha;
  }
  data.flushDrawQueue();
  EXPECT_TRUE(data.drawQueue().empty());
}

TEST(StillFrameDataQueueTest, AQueuedRecordOwnsCopiesOfItsQuadsAndWaveTerms) {
  StillFrameData data;
  std::vector<ParticleQuad> quads(2, ParticleQuad{});
  // The marks sit in the last element of each list, so a copy of the first element alone would not
  // pass.
  quads[1].colour = 0xFF00FF00u;
  std::vector<StillFrameWaveTerm> waves(3);
  waves[2].amplitude = 4.0f;
  StillFrameDrawRecord record;
  record.quads = quads.data();
  record.quadCount = 2;
  record.effects = waves.data();
  record.effectCount = 3;
  record.drawWordA = 7;
  ASSERT_TRUE(data.queueDrawOrFlush(record));
  // A plain record queued after it carries no lists.
  StillFrameDrawRecord plain;
  plain.drawWordA = 8;
  ASSERT_TRUE(data.queueDrawOrFlush(plain));
  // The queue keeps what it was given.
  quads.assign(2, ParticleQuad{});
  // Overwrites the caller's lists in place. Had the queue kept the caller's pointers, the colour
  // and amplitude marks would be gone from the queued record.
  waves.assign(3, StillFrameWaveTerm{});

  // Both records have the default state, clip and key, so they share a batch although one of them
  // carries lists.
  ASSERT_EQ(data.drawQueue().size(), 1u);
  const StillFrameData::Batch& batch = data.drawQueue()[0];
  ASSERT_EQ(batch.records.size(), 2u);
  const StillFrameDrawRecord& copy = batch.records[0];
  EXPECT_EQ(copy.drawWordA, 7u);
  ASSERT_EQ(copy.quadCount, 2);
  ASSERT_EQ(copy.effectCount, 3);
  // The queued record no longer points at the caller's vectors but into the lists its batch holds.
  EXPECT_EQ(copy.quads, batch.quads[0].data());
  EXPECT_EQ(copy.effects, batch.waves[0].data());
  EXPECT_EQ(copy.quads[1].colour, 0xFF00FF00u);
  EXPECT_EQ(copy.effects[2].amplitude, 4.0f);
  EXPECT_EQ(batch.records[1].quads, nullptr);
  EXPECT_EQ(batch.records[1].effects, nullptr);

  // Growing the queue keeps the copies where the records point.
  for (uint32_t i = 0; i < 100; ++i) {
    // Keys run from 1 to 100 and neighbouring blend modes differ (0, 1, 2, 0 and so on), so from
    // the second record on each one opens a new batch. The list of batches has to grow many times,
    // and the first batch's lists must keep their addresses through it.
    StillFrameDrawRecord more = record;
    more.key = int64_t(i) + 1;
    more.state.blendMode = int32_t(i % 3);
    ASSERT_TRUE(data.queueDrawOrFlush(more));
  }
  const StillFrameDrawRecord& first = data.drawQueue()[0].records[0];
  EXPECT_EQ(first.quads, data.drawQueue()[0].quads[0].data());
  EXPECT_EQ(first.quads[1].colour, 0xFF00FF00u);
}

// A record may return to an earlier batch of equal state and near clip while the keys are equal;
// with a different key it can join just the last batch. In the key case, record 3 (key 6, blend 8)
// joins record 2's batch because that is the last one, but record 4 (key 6, blend 2) may not go
// back past it to record 1 and opens a third.
TEST(StillFrameDataQueueTest, RecordsJoinABatchOfTheirStateClipAndKey) {
  // Each record: id, key, blend mode, clip x offset.
  struct Record {
    uint32_t id;
    int64_t key;
    int32_t blend;
    float clipShift;
  };
  struct Case {
    const char* label;
    std::vector<Record> records;
    std::vector<std::vector<uint32_t>> batches;
  };
  // In the clip cases the limit is one unit, inclusive. With offsets 0, 1.5, 0 the third record is
  // 1.5 away from the second batch but 0 from the first, so it goes back there. With 0, 1, 2, 3
  // each record is one unit from the one before it, and all four share a batch although the ends
  // are three apart.
  const Case cases[] = {
      {"one state and key", {{1, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 2, 0}}, {{1, 2, 3}}},
      {"runs of state, equal keys: a record goes back to its state's batch",
       {{1, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 8, 0}, {4, 0, 8, 0}, {5, 0, 2, 0}},
       {{1, 2, 5}, {3, 4}}},
      {"another key joins only the last batch",
       {{1, 5, 2, 0}, {2, 5, 8, 0}, {3, 6, 8, 0}, {4, 6, 2, 0}}, {{1}, {2, 3}, {4}}},
      {"clips within one share a batch", {{1, 0, 2, 0}, {2, 0, 2, 1.0f}, {3, 0, 2, 0.5f}},
       {{1, 2, 3}}},
      {"clips more than one apart do not", {{1, 0, 2, 0}, {2, 0, 2, 1.5f}, {3, 0, 2, 0}},
       {{1, 3}, {2}}},
      {"the clip is compared with a batch's last record",
       {{1, 0, 2, 0}, {2, 0, 2, 1.0f}, {3, 0, 2, 2.0f}, {4, 0, 2, 3.0f}}, {{1, 2, 3, 4}}},
  };
  for (const Case& c : cases) {
    StillFrameData data;
    for (const Record& r : c.records) {
      StillFrameDrawRecord record;
      record.drawWordA = r.id;
      record.key = r.key;
      record.state.blendMode = r.blend;
      // Shifts the default clip instead of replacing it, so the other three values stay equal and
      // the offset alone decides.
      record.viewport[0] += r.clipShift;
      ASSERT_TRUE(data.queueDraw(record)) << c.label;
    }
    EXPECT_EQ(queueTestBatches(data), c.batches) << c.label;
  }
}

TEST(StillFrameDataQueueTest, EveryClipValueCounts) {
  for (int i = 0; i < 4; ++i) {
    StillFrameData data;
    StillFrameDrawRecord record;
    record.drawWordA = 1;
    ASSERT_TRUE(data.queueDraw(record));
    record.drawWordA = 2;
    // 1.25 is just over the one unit that still shares a batch. Moving one of the four values at a
    // time shows that a difference in a single value is enough to split.
    record.viewport[i] += 1.25f;
    ASSERT_TRUE(data.queueDraw(record));
    EXPECT_EQ(data.drawQueue().size(), 2u) << "value " << i;
  }
}

TEST(StillFrameDataQueueTest, TheQueueHasNoRecordLimit) {
  StillFrameData data;
  StillFrameDrawRecord record;
  // The same record is queued each time, so state, clip and key cannot split the batch and its
  // size is what is tested.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(data.queueDrawOrFlush(record));
  ASSERT_EQ(data.drawQueue().size(), 1u);
  EXPECT_EQ(data.drawQueue()[0].records.size(), 500u);
  // Without a batcher a flush only empties the queue.
  data.flushDrawQueue();
  EXPECT_TRUE(data.drawQueue().empty());
}

TEST(StillFrameDataQueueTest, AnItemsRecordStartsOverTheWholeVirtualScreen) {
  // The settings are global; the copy is put back right after initRecord has read them.
  const RenderSettings saved = renderSettings();
  renderSettings().sfVirtualWidth = 800;
  renderSettings().sfVirtualHeight = 600;
  StillFrameDrawRecord record;
  // Each field is given a value other than the one expected below, so a field that initRecord
  // leaves alone shows up.
  record.alpha = 0.7f;
  record.colour[1] = 0.3f;
  std::vector<StillFrameWaveTerm> waves(2);
  record.effects = waves.data();
  record.effectCount = 2;
  record.state.blendMode = 7;
  record.key = 99;
  StillFrameData::initRecord(record);
  renderSettings() = saved;

  EXPECT_EQ((std::vector<float>(record.viewport, record.viewport + 4)),
            (std::vector<float>{0.0f, 0.0f, 800.0f, 600.0f}));
  EXPECT_EQ(record.alpha, 0.0f);
  EXPECT_EQ((std::vector<float>(record.colour, record.colour + 3)), (std::vector<float>(3, 0.0f)));
  EXPECT_EQ(record.effects, nullptr);
  EXPECT_EQ(record.effectCount, 0);
  EXPECT_EQ(record.state.blendMode, StillFrameDrawState().blendMode);
  EXPECT_EQ(record.key, 0);
  // Until the item gives it an alpha it is not drawn.
  StillFrameData data;
  EXPECT_FALSE(data.queueDrawOrFlush(record));
}

TEST(StillFrameDataQueueTest, ConnectedQueueTakesTheRecords) {
  StillFrameData data;
  connectStillFrameDrawQueue(&data);
  // The cast gives the address of the base part of the registry, which is what the accessor
  // returns.
  EXPECT_EQ(stillFrameDrawQueue(), static_cast<StillFrameDrawQueue*>(&data));
  StillFrameDrawRecord record;
  ASSERT_TRUE(stillFrameDrawQueue()->queueDrawOrFlush(record));
  EXPECT_EQ(data.drawQueue().size(), 1u);
  stillFrameDrawQueue()->flushDrawQueue();
  EXPECT_TRUE(data.drawQueue().empty());
  // Disconnects before the local registry is destroyed; the global queue pointer would otherwise
  // outlive it.
  connectStillFrameDrawQueue(nullptr);
  EXPECT_NE(stillFrameDrawQueue(), static_cast<StillFrameDrawQueue*>(&data));
}

}  // namespace
