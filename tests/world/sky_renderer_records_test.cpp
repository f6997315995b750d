// A record's elements added in one go stage the same vertices, leave the
// batcher in the same state and draw the same calls as the same elements
// added one at a time, whatever the record asks of each element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tests/world/sky_renderer_fixture.h"

namespace {

struct Outcome {
  bool ok = false;
  std::vector<SkyVertex> staged;
  int32_t pendingCount = 0;
  uint32_t flags = 0;
  int32_t writePosition = 0;
  const StillFrameDrawRecord* record = nullptr;
  float viewport[4] = {};
  size_t drawsBeforeFlush = 0;
  size_t drawsAfterFlush = 0;
  std::vector<uint32_t> locks;
};

// Elements of varied sizes, angles, colours and coordinate blocks.
std::vector<ParticleQuad> variedElements(int count) {
  std::vector<ParticleQuad> elements(size_t(count), ParticleQuad{});
  const uint32_t colours[3] = {0xFFFFFFFFu, 0x80FF4020u, 0x10203040u};
  for (int i = 0; i < count; ++i) {
    ParticleQuad& q = elements[size_t(i)];
    q.left = float(i % 7) * 12.5f - 3.0f;
    q.firstY = float(i / 7) * 9.25f + 0.5f;
    q.right = q.left + 8.0f + float(i % 3);
    q.secondY = q.firstY + 6.0f;
    q.angle = i % 4 == 1 ? 0.3f * float(i) : 0.0f;
    q.frameFlags = (i % 5 == 2) ? StillFrameTexCoords::kUsed | StillFrameTexCoords::kSwapU
                   : (i % 5 == 3) ? StillFrameTexCoords::kUsed | StillFrameTexCoords::kTransposed |
                                        StillFrameTexCoords::kSwapV
                   : (i % 5 == 4) ? StillFrameTexCoords::kUsed | StillFrameTexCoords::kIgnored
                                  : 0u;
    const float rect[4] = {0.125f * float(i % 4), 0.25f, 0.5f + 0.0625f * float(i % 3), 0.75f};
    std::memcpy(q.frameRect, rect, sizeof rect);
    q.colour = colours[i % 3];
  }
  return elements;
}

TEST_F(SkyRendererTest, RecordElementsAddedTogetherMatchThemAddedOneByOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(StillFrameDrawRecord&)> shape;
    // A record of another viewport and blend left open before.
    bool openBatchBefore;
    // The view flag set before.
    bool keepView;
  };
  const Case cases[] = {
      {"plain, turning", [](StillFrameDrawRecord& r) { r.flags = StillFrameDrawRecord::kFlagKeepRotation; },
       false, false},
      {"local and final transform, crops",
       [](StillFrameDrawRecord& r) {
         r.flags = 0;
         r.cropX = 0.25f, r.cropY = -0.125f;
         r.inverseTransform.t = Vector3(3.0f, -2.0f, 1.0f);
         r.inverseTransform.axes.at(0, 1) = 0.5f;
         r.transform.t = Vector3(100.0f, 50.0f, 0.0f);
         r.transform.axes.at(1, 0) = -0.25f;
         r.firstTextureMatrix.axes.at(0, 0) = 0.5f;
         r.firstTextureMatrix.t = Vector3(0.25f, 0.0f, 0.0f);
         r.alpha = 0.5f, r.colour[1] = 0.25f;
       },
       false, false},
      {"repeating slot tiles the used blocks",
       [](StillFrameDrawRecord& r) {
         r.flags = StillFrameDrawRecord::kFlagKeepRotation;
         r.state.firstSlotFlags = StillFrameDrawState::kRepeatU;
         r.firstTextureMatrix.axes.at(0, 0) = 2.0f;
         r.firstTextureMatrix.axes.at(1, 1) = 1.5f;
       },
       false, false},
      {"element range", [](StillFrameDrawRecord& r) { r.reserved = 3, r.endElement = 17; }, false,
       false},
      {"viewport not a number", [nan](StillFrameDrawRecord& r) { r.viewport[2] = nan; }, false,
       false},
      {"viewport moved from the open batch",
       [](StillFrameDrawRecord& r) { r.viewport[0] = 40.0f; }, true, false},
      {"viewport within a unit of the open batch",
       [](StillFrameDrawRecord& r) { r.viewport[0] = 0.5f, r.state.blendMode = 8; }, true, false},
      {"view flag set before", [](StillFrameDrawRecord& r) { r.flags = 0; }, false, true},
      {"wave effect on the elements",
       [](StillFrameDrawRecord& r) {
         static StillFrameWaveTerm wave{0.01f, 3, 0.5f, 2.0f};
         r.effects = &wave, r.effectCount = 1, r.elementStrength = 1.0f;
       },
       false, false},
  };
  for (const Case& c : cases) {
    std::vector<ParticleQuad> elements = variedElements(23);
    StillFrameDrawRecord record = plainRecord();
    record.quads = elements.data();
    record.quadCount = uint16_t(elements.size());
    c.shape(record);
    StillFrameDrawRecord before = plainRecord();
    before.state.blendMode = 8;
    Outcome outcomes[2];
    for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
      batcher.release();
      skyStagingVertices().count = 0;
      platform::test::clearD3D9Calls();
      if (c.openBatchBefore) {
        ASSERT_TRUE(batcher.addDrawRecord(before));
      }
      if (c.keepView) batcher.setFlag(SkyRenderer::kFlagKeepView, true);
      Outcome& out = outcomes[oneByOne];
      if (oneByOne) {
        out.ok = true;
        const int32_t end = std::min<int32_t>(record.endElement, record.quadCount);
        for (int32_t i = record.reserved; i < end; ++i) {
          if (!batcher.addDrawRecordElement(record, i)) out.ok = false;
        }
      } else {
        out.ok = batcher.addDrawRecord(record);
      }
      const SkyStagingVertices& staging = skyStagingVertices();
      out.staged.assign(staging.storage.begin(), staging.storage.begin() + staging.count);
      out.pendingCount = batcher.pendingCount();
      out.flags = batcher.flags();
      out.writePosition = batcher.writePosition();
      out.record = batcher.currentRecord();
      std::memcpy(out.viewport, batcher.currentViewport(), sizeof out.viewport);
      out.drawsBeforeFlush = draws().size();
      EXPECT_TRUE(batcher.applySettings()) << c.name;
      out.drawsAfterFlush = draws().size();
      out.locks = lockFlags();
    }
    const Outcome& together = outcomes[0];
    const Outcome& single = outcomes[1];
    EXPECT_TRUE(together.ok) << c.name;
    EXPECT_EQ(single.ok, together.ok) << c.name;
    ASSERT_EQ(single.staged.size(), together.staged.size()) << c.name;
    EXPECT_GT(together.staged.size(), 0u) << c.name;
    EXPECT_EQ(0, std::memcmp(single.staged.data(), together.staged.data(),
                             together.staged.size() * sizeof(SkyVertex)))
        << c.name;
    EXPECT_EQ(single.pendingCount, together.pendingCount) << c.name;
    EXPECT_EQ(single.flags, together.flags) << c.name;
    EXPECT_EQ(single.writePosition, together.writePosition) << c.name;
    EXPECT_EQ(single.record, together.record) << c.name;
    EXPECT_EQ(0, std::memcmp(single.viewport, together.viewport, sizeof together.viewport)) << c.name;
    EXPECT_EQ(single.drawsBeforeFlush, together.drawsBeforeFlush) << c.name;
    EXPECT_EQ(single.drawsAfterFlush, together.drawsAfterFlush) << c.name;
    EXPECT_EQ(single.locks, together.locks) << c.name;
  }
}

// The cases above that must split: a record whose viewport is not a number
// is drawn element by element; one that moved closes the open batch once.
TEST_F(SkyRendererTest, RecordViewportDecidesItsDrawCalls) {
  struct Case {
    float viewportX;
    size_t draws;
  };
  const Case cases[] = {
      {0.0f, 1},
      {std::numeric_limits<float>::quiet_NaN(), 6},
  };
  for (const Case& c : cases) {
    batcher.release();
    skyStagingVertices().count = 0;
    platform::test::clearD3D9Calls();
    std::vector<ParticleQuad> elements;
    StillFrameDrawRecord record = elementRecord(elements, 6);
    record.viewport[0] = c.viewportX;
    EXPECT_TRUE(batcher.addDrawRecord(record));
    EXPECT_TRUE(batcher.applySettings());
    EXPECT_EQ(c.draws, draws().size()) << c.viewportX;
  }
}

}  // namespace
