// The quad batcher's buffers and flush: the quad index list, the split of a
// batch at the end of the buffer, the restart with a discarding lock, the
// viewport and flag rules that close a batch, and the capacity bounds.
#include <gtest/gtest.h>

#include <vector>

#include "core/config_store.h"
#include "tests/world/sky_renderer_fixture.h"

using namespace platform;

namespace {

TEST_F(SkyRendererTest, FlushWithNothingPendingDrawsNothingAndAnswersTrue) {
  ASSERT_TRUE(batcher.restore(40));
  test::clearD3D9Calls();
  EXPECT_TRUE(batcher.applySettings());
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(lockFlags().empty());
  EXPECT_EQ(SKY_PRIMITIVE_NONE, batcher.currentKind());
}

TEST_F(SkyRendererTest, DefaultCapacityHoldsQuadsBelowSixteenBits) {
  ASSERT_TRUE(batcher.restore(SkyRenderer::configuredCapacity()));
  EXPECT_EQ(43688, batcher.capacity());
  EXPECT_EQ(65532, batcher.indexBuffer().indexCount);  // 10922 quads
  EXPECT_EQ(10922, batcher.indexBuffer().indexCount / 6);
}

TEST_F(SkyRendererTest, IndexListTakesFourVerticesPerQuad) {
  ASSERT_TRUE(batcher.restore(12));
  const DxIndexBuffer& indices = batcher.indexBuffer();
  ASSERT_EQ(18, indices.indexCount);
  void* data = nullptr;
  ASSERT_EQ(D3D_OK, indices.buffer->Lock(0, 0, &data, 0));
  const auto* at = static_cast<const uint16_t*>(data);
  const std::vector<uint16_t> read(at, at + 18);
  indices.buffer->Unlock();
  EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 2, 1, 3, 4, 6, 5, 6, 5, 7, 8, 10, 9, 10, 9, 11}), read);
}

TEST_F(SkyRendererTest, RestoreSetsTheScreenTransformsAndViewport) {
  ASSERT_TRUE(batcher.restore(40));
  const D3DMATRIX& projection = batcher.screenProjection();
  EXPECT_FLOAT_EQ(2.0f / 1024.0f, projection.m[0][0]);
  EXPECT_FLOAT_EQ(-2.0f / 768.0f, projection.m[1][1]);
  EXPECT_FLOAT_EQ(-1.0f, projection.m[3][0]);
  EXPECT_FLOAT_EQ(1.0f, projection.m[3][1]);
  EXPECT_FLOAT_EQ(-0.5f / 1024.0f, batcher.screenView().m[3][0]);
  EXPECT_FLOAT_EQ(0.5f / 768.0f, batcher.screenView().m[3][1]);
  const float* viewport = batcher.currentViewport();
  EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 1024.0f, 768.0f}),
            std::vector<float>(viewport, viewport + 4));
}

TEST_F(SkyRendererTest, CapacityIsKeptWhereTheFlushEndsAndIndicesFit) {
  struct Case {
    const char* line;
    int32_t capacity;
  };
  const Case cases[] = {
      {"dyn_vertex_buffer_size=3", 12},
      {"dyn_vertex_buffer_size=-5", 12},
      {"dyn_vertex_buffer_size=70000", 65532},
      {"dyn_vertex_buffer_size=400", 400},
  };
  for (const Case& c : cases) {
    g_config->parseText({"[render]", c.line}, true, true);
    readSkySettings();
    EXPECT_EQ(c.capacity, SkyRenderer::configuredCapacity()) << c.line;
  }
  EXPECT_EQ(12, clampSkyBatchCapacity(0));
  ASSERT_TRUE(batcher.restore(100000));
  EXPECT_EQ(65532, batcher.capacity());
}

TEST_F(SkyRendererTest, NoDeviceMeansNoBuffersAndNoElements) {
  VideoSystem* saved = g_video;
  g_video = nullptr;
  EXPECT_FALSE(batcher.restore(40));
  StillFrameDrawRecord record = plainRecord();
  EXPECT_FALSE(batcher.addDrawRecordElement(record, -1));
  EXPECT_FALSE(batcher.hasPendingBatch());
  g_video = saved;
}

TEST_F(SkyRendererTest, BatchLargerThanTheFreeSpaceSplitsAtAQuadAndRestartsAtZero) {
  ASSERT_TRUE(batcher.restore(40));
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord record = elementRecord(elements, 2);
  ASSERT_TRUE(batcher.addDrawRecord(record));
  ASSERT_TRUE(batcher.applySettings());
  EXPECT_EQ(8, batcher.writePosition());
  test::clearD3D9Calls();

  // Eight quads: 28 vertices fit behind the first 8 (40 - 8 - 4), the rest
  // goes to the front of the buffer.
  StillFrameDrawRecord larger = elementRecord(elements, 8);
  ASSERT_TRUE(batcher.addDrawRecord(larger));
  ASSERT_TRUE(batcher.applySettings());
  EXPECT_EQ((std::vector<uint32_t>{0, D3DLOCK_DISCARD}), lockFlags());
  const std::vector<test::D3D9Draw> made = draws();
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ(D3DPT_TRIANGLELIST, made[0].type);
  EXPECT_EQ(12u, made[0].start);  // vertex 8 is index 12
  EXPECT_EQ(14u, made[0].primitiveCount);
  EXPECT_EQ(40u, made[0].numVertices);
  EXPECT_EQ(0u, made[1].start);
  EXPECT_EQ(2u, made[1].primitiveCount);
  EXPECT_EQ(4, batcher.writePosition());
  EXPECT_EQ(4, batcher.drawPosition());
}

TEST_F(SkyRendererTest, OneQuadOfFreeSpaceCountsAsFull) {
  ASSERT_TRUE(batcher.restore(40));
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord nine = elementRecord(elements, 9);
  ASSERT_TRUE(batcher.addDrawRecord(nine));
  ASSERT_TRUE(batcher.applySettings());
  ASSERT_EQ(36, batcher.writePosition());
  test::clearD3D9Calls();
  std::vector<ParticleQuad> one;
  StillFrameDrawRecord record = elementRecord(one, 1);
  ASSERT_TRUE(batcher.addDrawRecord(record));
  ASSERT_TRUE(batcher.applySettings());
  EXPECT_EQ((std::vector<uint32_t>{D3DLOCK_DISCARD}), lockFlags());
  ASSERT_EQ(1u, draws().size());
  EXPECT_EQ(0u, draws()[0].start);
  EXPECT_EQ(4, batcher.writePosition());
}

TEST_F(SkyRendererTest, ViewportMovedByMoreThanOneUnitClosesTheBatch) {
  struct Case {
    float shift;
    size_t drawCalls;
  };
  for (const Case& c : {Case{0.5f, 1u}, Case{2.0f, 2u}}) {
    ASSERT_TRUE(batcher.restore(400));
    test::clearD3D9Calls();
    StillFrameDrawRecord a = plainRecord();
    StillFrameDrawRecord b = plainRecord();
    b.viewport[2] += c.shift;
    ASSERT_TRUE(batcher.addDrawRecordElement(a, -1));
    ASSERT_TRUE(batcher.addDrawRecordElement(b, -1));
    ASSERT_TRUE(batcher.applySettings());
    EXPECT_EQ(c.drawCalls, draws().size()) << c.shift;
    EXPECT_EQ(0u, batcher.flags() & SkyRenderer::kFlagViewportMoved);
  }
}

TEST_F(SkyRendererTest, PendingViewportSetsTheMovedFlagOnlyBeyondOneUnit) {
  ASSERT_TRUE(batcher.restore(40));
  const float near[4] = {0.5f, 0.0f, 1024.0f, 767.5f};
  batcher.setPendingViewport(near);
  EXPECT_EQ(0u, batcher.flags() & SkyRenderer::kFlagViewportMoved);
  const float far[4] = {0.0f, 2.0f, 1024.0f, 768.0f};
  batcher.setPendingViewport(far);
  EXPECT_NE(0u, batcher.flags() & SkyRenderer::kFlagViewportMoved);
}

TEST_F(SkyRendererTest, SettingASetFlagKeepsTheBatchAndChangingOneFlushesIt) {
  ASSERT_TRUE(batcher.restore(40));
  EXPECT_FALSE(batcher.setFlag(SkyRenderer::kFlagLit, true));
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  EXPECT_TRUE(batcher.setFlag(SkyRenderer::kFlagLit, true));
  EXPECT_TRUE(batcher.hasPendingBatch());
  EXPECT_TRUE(draws().empty());
  EXPECT_TRUE(batcher.setFlag(SkyRenderer::kFlagLit, false));  // the flush's result
  EXPECT_FALSE(batcher.hasPendingBatch());
  EXPECT_EQ(1u, draws().size());
  EXPECT_EQ(0u, batcher.flags() & SkyRenderer::kFlagLit);
}

TEST_F(SkyRendererTest, ResetDropsTheOpenBatchAndItsVertices) {
  ASSERT_TRUE(batcher.restore(40));
  std::vector<ParticleQuad> elements;
  batcher.setFlag(SkyRenderer::kFlagSolidFill, true);
  StillFrameDrawRecord three = elementRecord(elements, 3);
  ASSERT_TRUE(batcher.addDrawRecord(three));
  batcher.reset();
  EXPECT_EQ(0u, batcher.flags());
  EXPECT_TRUE(batcher.applySettings());
  EXPECT_TRUE(draws().empty());
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_TRUE(batcher.applySettings());
  ASSERT_EQ(1u, draws().size());
  EXPECT_EQ(2u, draws()[0].primitiveCount);  // only the new quad
}

TEST_F(SkyRendererTest, FailedLockFailsTheFlushAndStartsTheBufferAgain) {
  ASSERT_TRUE(batcher.restore(40));
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  test::d3d9Script().failures["VertexBuffer::Lock"] = test::D3D9Failure{E_FAIL, 0, 1};
  EXPECT_FALSE(batcher.applySettings());
  EXPECT_TRUE(draws().empty());
  EXPECT_EQ(0, batcher.writePosition());
  EXPECT_FALSE(batcher.hasPendingBatch());
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  EXPECT_TRUE(batcher.applySettings());
  EXPECT_EQ(1u, draws().size());
}

TEST_F(SkyRendererTest, RecordBatchDrawsWithTheScreenTransformsAndNoDepthTest) {
  ASSERT_TRUE(batcher.restore(40));
  StillFrameDrawRecord record = plainRecord();
  record.state.blendMode = 8;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_TRUE(batcher.applySettings());
  ASSERT_EQ(1u, draws().size());
  const platform::DeviceState& state = *draws()[0].state;
  EXPECT_FLOAT_EQ(2.0f / 1024.0f, state.transform(D3DTS_PROJECTION).m[0][0]);
  EXPECT_EQ(uint32_t(D3DCMP_ALWAYS), state.renderState(D3DRS_ZFUNC));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), state.renderState(D3DRS_SRCBLEND));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), state.renderState(D3DRS_DESTBLEND));
  EXPECT_EQ(3u, state.renderState(D3DRS_FILLMODE));
}

}  // namespace

namespace {

TEST_F(SkyRendererTest, LitBatchesDrawWithThreeDirectionalLightsAndAlphaZ) {
  ASSERT_TRUE(batcher.restore(40));
  batcher.setFlag(SkyRenderer::kFlagLit, true);
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_TRUE(batcher.applySettings());
  ASSERT_EQ(1u, draws().size());
  const platform::DeviceState& state = *draws()[0].state;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(state.lightEnabled(i)) << i;
  EXPECT_FALSE(state.lightEnabled(3));
  EXPECT_EQ(1u, state.renderState(D3DRS_LIGHTING));
  EXPECT_EQ(1u, state.renderState(D3DRS_ZWRITEENABLE));  // "alphaz"
  std::vector<double> levels;
  for (const test::D3D9Call& call : test::d3d9Calls("SetLight")) levels.push_back(call.args[2]);
  ASSERT_EQ(3u, levels.size());
  EXPECT_NEAR(0.1, levels[0], 1e-6);
  EXPECT_NEAR(0.25, levels[1], 1e-6);
  EXPECT_NEAR(0.1, levels[2], 1e-6);
}

}  // namespace
