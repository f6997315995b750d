// The element adder: a record or its elements become staged quads with the
// colour, rectangle, texture coordinates, crop, tiling, deformation grid,
// effects and transforms of the record; equal states share one draw call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/game_time.h"
#include "render/texture_slot.h"
#include "tests/world/sky_renderer_fixture.h"

namespace {

// Feeds draw records to the batcher and reads the vertices it stages. A test fills a record,
// passes it to addDrawRecord() or, for one element, addDrawRecordElement(), and checks staged():
// four vertices per quad, in the order top left, top right, bottom left, bottom right, with y
// growing downwards. Nothing reaches the device until applySettings() flushes, so draw calls are
// counted after it. Loops over cases empty the staging array and reset the batcher first, or
// staged(0) would still show the previous case. floatBits() serves the element rectangles, which
// keep floats as raw 32-bit words.
uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Index -1 stands for the record as a whole. Its rectangle is a unit square centred on the origin,
// and both coordinate sets run from 0 to 1 over it. The pending count is in vertices, not quads.
TEST_F(SkyRendererTest, WholeRecordWithoutBlocksIsOneUnitQuad) {
  StillFrameDrawRecord record = plainRecord();
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_EQ(4, skyStagingVertices().count);
  EXPECT_EQ(4, batcher.pendingCount());
  const float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
  const float ys[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  const float us[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    const SkyVertex& v = staged(i);
    EXPECT_FLOAT_EQ(xs[i], v.x) << i;
    EXPECT_FLOAT_EQ(ys[i], v.y) << i;
    EXPECT_FLOAT_EQ(0.0f, v.z) << i;
    EXPECT_FLOAT_EQ(us[i], v.u0) << i;
    EXPECT_FLOAT_EQ(vs[i], v.v0) << i;
    EXPECT_FLOAT_EQ(us[i], v.u1) << i;
    EXPECT_FLOAT_EQ(vs[i], v.v1) << i;
    EXPECT_EQ(0xFFFFFFFFu, v.colour) << i;
  }
}

TEST_F(SkyRendererTest, ColourIsPackedWithItsAlphaCapped) {
  struct Case {
    float r, g, b, a;
    uint32_t element;  // 0: the whole record
    uint32_t packed;
  };
  // The packed order is alpha, red, green, blue. A channel is clamped to 0..1 and its fraction
  // dropped, so alpha 0.5 gives 127.5 and then 0x7F. The record's colour scales the element's:
  // white leaves the green element as it is, and a record without red takes the red out of a white
  // one.
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, 1.5f, 0, 0xFFFFFFFFu},
      {1.0f, 0.0f, 0.0f, 0.5f, 0, 0x7FFF0000u},
      {2.0f, -1.0f, 0.0f, 1.0f, 0, 0xFFFF0000u},
      {1.0f, 1.0f, 1.0f, 1.0f, 0xFF00FF00u, 0xFF00FF00u},
      {0.0f, 1.0f, 1.0f, 2.0f, 0xFFFFFFFFu, 0xFF00FFFFu},
  };
  for (const Case& c : cases) {
    skyStagingVertices().count = 0;
    batcher.reset();
    std::vector<ParticleQuad> elements;
    StillFrameDrawRecord record = elementRecord(elements, c.element ? 1 : 0);
    // The record points into the vector, so the element can still be changed here, but the vector
    // must not be resized.
    if (c.element) elements[0].colour = c.element;
    record.colour[0] = c.r, record.colour[1] = c.g, record.colour[2] = c.b;
    record.alpha = c.a;
    ASSERT_TRUE(batcher.addDrawRecord(record));
    EXPECT_EQ(c.packed, staged(0).colour) << c.r << " " << c.a;
  }
}

// A positive crop moves the left or top edge, a negative one the right or bottom edge. The texture
// bound moves by the same share: 0.25 of the u range 0.2..0.6 is 0.1, so u0 becomes 0.3, or u1
// becomes 0.5 with -0.25.
TEST_F(SkyRendererTest, CropMovesTheEdgeAndTheMatchingTextureBound) {
  struct Case {
    float cropX, cropY;
    float x0, x1, y0, y1;
    float u0, u1, v0, v1;
  };
  // The first block runs u 0.2..0.6 and v 0..1.
  const Case cases[] = {
      {0.25f, 0.0f, -0.25f, 0.5f, -0.5f, 0.5f, 0.3f, 0.6f, 0.0f, 1.0f},
      {-0.25f, 0.0f, -0.5f, 0.25f, -0.5f, 0.5f, 0.2f, 0.5f, 0.0f, 1.0f},
      {0.0f, 0.5f, -0.5f, 0.5f, 0.0f, 0.5f, 0.2f, 0.6f, 0.5f, 1.0f},
      {0.0f, -0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.2f, 0.6f, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    skyStagingVertices().count = 0;
    batcher.reset();
    StillFrameDrawRecord record = plainRecord();
    record.state.firstCoords = StillFrameTexCoords{StillFrameTexCoords::kUsed, 0.2f, 0.0f, 0.6f, 1.0f};
    record.cropX = c.cropX, record.cropY = c.cropY;
    ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
    // Vertices 0 and 3 are opposite corners, so these two hold all four edges.
    EXPECT_FLOAT_EQ(c.x0, staged(0).x);
    EXPECT_FLOAT_EQ(c.x1, staged(3).x);
    EXPECT_FLOAT_EQ(c.y0, staged(0).y);
    EXPECT_FLOAT_EQ(c.y1, staged(3).y);
    EXPECT_FLOAT_EQ(c.u0, staged(0).u0);
    EXPECT_FLOAT_EQ(c.u1, staged(3).u0);
    EXPECT_FLOAT_EQ(c.v0, staged(0).v0);
    EXPECT_FLOAT_EQ(c.v1, staged(3).v0);
  }
}

// Transposing lets u run down the quad and v across it. Together with kSwapU it does not mirror u
// but exchanges the first corner's pair, so 0.2, 0.1 becomes 0.1, 0.2. kIgnored wins over kUsed
// and gives the whole texture.
TEST_F(SkyRendererTest, SwapAndTransposeFlagsChooseTheCorners) {
  struct Case {
    uint32_t flags;
    float u[4];
    float v[4];
  };
  const uint32_t used = StillFrameTexCoords::kUsed;
  const Case cases[] = {
      {used, {0.2f, 0.8f, 0.2f, 0.8f}, {0.1f, 0.1f, 0.9f, 0.9f}},
      {used | StillFrameTexCoords::kSwapU, {0.8f, 0.2f, 0.8f, 0.2f}, {0.1f, 0.1f, 0.9f, 0.9f}},
      {used | StillFrameTexCoords::kSwapV, {0.2f, 0.8f, 0.2f, 0.8f}, {0.9f, 0.9f, 0.1f, 0.1f}},
      {used | StillFrameTexCoords::kTransposed, {0.2f, 0.2f, 0.8f, 0.8f}, {0.1f, 0.9f, 0.1f, 0.9f}},
      {used | StillFrameTexCoords::kTransposed | StillFrameTexCoords::kSwapU,
       {0.1f, 0.1f, 0.8f, 0.8f}, {0.2f, 0.9f, 0.2f, 0.9f}},
      {used | StillFrameTexCoords::kIgnored, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    skyStagingVertices().count = 0;
    batcher.reset();
    StillFrameDrawRecord record = plainRecord();
    record.state.firstCoords = StillFrameTexCoords{c.flags, 0.2f, 0.1f, 0.8f, 0.9f};
    ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(c.u[i], staged(i).u0) << c.flags << " vertex " << i;
      EXPECT_FLOAT_EQ(c.v[i], staged(i).v0) << c.flags << " vertex " << i;
    }
  }
}

// An element brings its own position, 0..1 here instead of the centred unit square, and its own
// texture block, stored as left, top, right, bottom.
TEST_F(SkyRendererTest, ElementBlocksComeFromTheElementItself) {
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord record = elementRecord(elements, 1);
  elements[0].frameFlags = StillFrameTexCoords::kUsed | ParticleQuad::kFlipHorizontal;
  const float rect[4] = {0.2f, 0.0f, 0.8f, 0.5f};
  for (int i = 0; i < 4; ++i) elements[0].frameRect[i] = floatBits(rect[i]);
  ASSERT_TRUE(batcher.addDrawRecord(record));
  EXPECT_FLOAT_EQ(0.8f, staged(0).u0);  // bit 3: 0.8 on the left
  EXPECT_FLOAT_EQ(0.2f, staged(1).u0);
  EXPECT_FLOAT_EQ(0.5f, staged(2).v0);
  EXPECT_FLOAT_EQ(0.0f, staged(0).x);
  EXPECT_FLOAT_EQ(1.0f, staged(3).x);
}

// The field named reserved holds the first index and endElement the one after the last: 2 to 5
// adds elements 2, 3 and 4. An end past the count is cut to it, so 4 to 9 of six elements gives
// two quads. A reversed range adds nothing and still succeeds, whereas asking for a single element
// past the end fails.
TEST_F(SkyRendererTest, ElementRangeAddsTheElementsBetweenItsIndices) {
  struct Case {
    uint16_t first, end;
    int32_t quads;
  };
  for (const Case& c : {Case{2, 5, 3}, Case{0, 0xFFFF, 6}, Case{4, 9, 2}, Case{5, 3, 0}}) {
    skyStagingVertices().count = 0;
    batcher.reset();
    std::vector<ParticleQuad> elements;
    StillFrameDrawRecord record = elementRecord(elements, 6);
    record.reserved = c.first;
    record.endElement = c.end;
    EXPECT_TRUE(batcher.addDrawRecord(record));
    EXPECT_EQ(c.quads * 4, skyStagingVertices().count) << c.first << ".." << c.end;
  }
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord record = elementRecord(elements, 2);
  EXPECT_FALSE(batcher.addDrawRecordElement(record, 2));
}

TEST_F(SkyRendererTest, EqualStatesShareOneDrawCallAndABlendChangeMakesTwo) {
  struct Case {
    int32_t secondBlend;
    size_t drawCalls;
  };
  // Blend 2 leaves the two states equal, so both quads go out in one call although they come from
  // separate layers.
  for (const Case& c : {Case{2, 1u}, Case{8, 2u}}) {
    platform::test::clearD3D9Calls();
    StillFrameDrawRecord a = plainRecord();
    StillFrameDrawRecord b = plainRecord();
    b.state.blendMode = c.secondBlend;
    ASSERT_TRUE(batcher.applyLayers({{&a}, {&b}}));
    ASSERT_TRUE(batcher.applySettings());
    EXPECT_EQ(c.drawCalls, draws().size()) << c.secondBlend;
  }
}

TEST_F(SkyRendererTest, CompareLayersLooksAtShaderBlendAndAlphaTest) {
  StillFrameDrawRecord a = plainRecord();
  StillFrameDrawRecord b = plainRecord();
  EXPECT_TRUE(SkyRenderer::compareLayers(a, b));
  b.state.shaderParameter = 0.5f;
  EXPECT_FALSE(SkyRenderer::compareLayers(a, b));
  // Starting again from a plain record makes each comparison depend on a single changed field.
  b = plainRecord();
  b.state.alphaTestMode = 1;
  EXPECT_FALSE(SkyRenderer::compareLayers(a, b));
  b = plainRecord();
  b.state.shaderMode = 1;
  EXPECT_FALSE(SkyRenderer::compareLayers(a, b));
  b = plainRecord();
  b.cropX = 0.3f;  // not part of the state
  EXPECT_TRUE(SkyRenderer::compareLayers(a, b));
}

// The matrix scales 2 and 2.5 ask for 2 columns and, rounded up, 3 rows of equal height. Setting
// kRepeatU alone is enough to tile both axes. Quads are staged row by row.
TEST_F(SkyRendererTest, RepeatingTextureTilesTheRectangle) {
  StillFrameDrawRecord record = plainRecord();
  record.state.firstCoords = StillFrameTexCoords{StillFrameTexCoords::kUsed, 0.0f, 0.0f, 1.0f, 1.0f};
  record.state.firstSlotFlags = StillFrameDrawState::kRepeatU;
  record.firstTextureMatrix.axes.row[0].x = 2.0f;
  record.firstTextureMatrix.axes.row[1].y = 2.5f;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_EQ(2 * 3 * 4, skyStagingVertices().count);
  // Quad 3 is column 1 of row 1: x 0..0.5, y from -0.5 + 1/3.
  const SkyVertex& corner = staged(3 * 4);
  EXPECT_FLOAT_EQ(0.0f, corner.x);
  EXPECT_FLOAT_EQ(-0.5f + 1.0f / 3.0f, corner.y);
  EXPECT_FLOAT_EQ(0.0f, corner.u0);  // every tile shows the whole texture
  EXPECT_FLOAT_EQ(1.0f, staged(3 * 4 + 3).u0);
  EXPECT_FLOAT_EQ(0.5f, corner.u1);  // the second set spans the rectangle
}

TEST_F(SkyRendererTest, TilingAskingForMoreThanOneBufferIsCut) {
  StillFrameDrawRecord record = plainRecord();
  record.state.firstCoords.flags = StillFrameTexCoords::kUsed;
  record.state.firstSlotFlags = StillFrameDrawState::kRepeatU | StillFrameDrawState::kRepeatV;
  record.firstTextureMatrix.axes.row[0].x = 1000.0f;
  record.firstTextureMatrix.axes.row[1].y = 1e30f;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  // The 1000 columns are kept and the rows cut to 10922 / 1000 = 10 in whole numbers, which makes
  // 10000 quads and 40000 vertices. The 1e30 rows asked for must be bounded before they are used
  // as a count.
  EXPECT_EQ(1000 * (10922 / 1000) * 4, skyStagingVertices().count);
  EXPECT_TRUE(batcher.applySettings());
}

// Term kind 7 shifts grid vertices along y, by its value 1 times the grid amount 0.5. The 4 by 2
// grid has cells 0.25 wide and 0.5 high.
TEST_F(SkyRendererTest, DeformationGridFadesItsWaveAtTheMarkedSides) {
  const StillFrameWaveTerm wave{0.0f, 7, 0.0f, 1.0f};  // y offset cos(0) = 1
  StillFrameDrawRecord record = plainRecord();
  record.effects = &wave;
  record.effectCount = 1;
  record.gridColumns = 4;
  record.gridRows = 2;
  record.gridAmount = 0.5f;
  record.fadeFlags = StillFrameDrawRecord::kFadeLeft;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  ASSERT_EQ(4 * 2 * 4, skyStagingVertices().count);
  // Quad 0's left vertices lie on the faded side, its right ones 1/0.6 of
  // the band away (weight 1).
  EXPECT_FLOAT_EQ(-0.5f, staged(0).x);
  EXPECT_FLOAT_EQ(-0.5f, staged(0).y);
  EXPECT_FLOAT_EQ(-0.25f, staged(1).x);
  EXPECT_FLOAT_EQ(-0.5f + 0.5f, staged(1).y);
  // Quad 5 (row 1, column 1): its bottom-right corner at (0, 0.5) + 0.5.
  EXPECT_FLOAT_EQ(0.0f, staged(5 * 4 + 3).x);
  EXPECT_FLOAT_EQ(1.0f, staged(5 * 4 + 3).y);
  // The coordinates follow the undeformed grid: column edge 2 of 4 gives u = 0.5 even though the
  // vertex has moved.
  EXPECT_FLOAT_EQ(0.5f, staged(5 * 4 + 3).u0);
  EXPECT_FLOAT_EQ(1.0f, staged(5 * 4 + 3).v0);
}

// Kind 3 moves whole elements, not grid vertices. With no grid term in the list the 4 by 2 grid is
// not built, although its amount is not zero.
TEST_F(SkyRendererTest, GridWithoutItsEffectOrAmountIsOneQuad) {
  const StillFrameWaveTerm elementWave{0.0f, 3, 0.0f, 1.0f};
  StillFrameDrawRecord record = plainRecord();
  record.effects = &elementWave;
  record.effectCount = 1;
  record.gridColumns = 4;
  record.gridRows = 2;
  record.gridAmount = 0.5f;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  EXPECT_EQ(4, skyStagingVertices().count);
}

TEST_F(SkyRendererTest, ElementEffectsAndRotationMoveTheElement) {
  GameTime clock;
  clock.total = 0.0;
  GameTime* saved = g_gameTime;
  g_gameTime = &clock;
  // The first term moves the element along x by 2 * strength 0.5 * sin = 1; the second has size 0
  // and so adds nothing along y.
  const StillFrameWaveTerm waves[2] = {{0.0f, 3, 0.0f, 2.0f}, {0.0f, 4, 0.0f, 0.0f}};
  std::vector<ParticleQuad> elements;
  StillFrameDrawRecord record = elementRecord(elements, 1);
  record.effects = waves;
  record.effectCount = 2;
  record.elementPhase = 0.25f;  // sin(pi/2) = 1
  record.elementStrength = 0.5f;
  record.flags = StillFrameDrawRecord::kFlagKeepRotation;
  elements[0].angle = 3.14159265f / 2.0f;
  ASSERT_TRUE(batcher.addDrawRecord(record));
  g_gameTime = saved;
  // Rotated a quarter turn about (0.5, 0.5), then moved 1 along x.
  EXPECT_NEAR(2.0f, staged(0).x, 1e-5f);
  EXPECT_NEAR(0.0f, staged(0).y, 1e-5f);
}

// The field named inverseTransform is applied as it stands, before transform: -0.5 * 100 + 10 =
// -40. The other order would give (-0.5 + 10) * 100 = 950.
TEST_F(SkyRendererTest, LocalThenFinalTransformPlaceTheVertices) {
  StillFrameDrawRecord record = plainRecord();
  record.inverseTransform.axes.row[0].x = 100.0f;
  record.inverseTransform.axes.row[1].y = 50.0f;
  record.transform.t = Vector3(10.0f, 20.0f, 0.0f);
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  EXPECT_FLOAT_EQ(-40.0f, staged(0).x);
  EXPECT_FLOAT_EQ(-5.0f, staged(0).y);
  EXPECT_FLOAT_EQ(60.0f, staged(3).x);
  EXPECT_FLOAT_EQ(45.0f, staged(3).y);
}

TEST_F(SkyRendererTest, EnabledSecondSlotGeneratesTheSecondCoordinates) {
  TextureSlot second;
  second.enabled = true;
  struct Case {
    uint32_t flags;
    float u1;
  };
  // The generated u is the vertex position through the second matrix, -0.5 * 0.25 = -0.125. With
  // the flag set, the corner keeps its plain 0.
  for (const Case& c : {Case{0, -0.5f * 0.25f}, Case{StillFrameDrawRecord::kFlagNoSecondCoords, 0.0f}}) {
    skyStagingVertices().count = 0;
    batcher.reset();
    StillFrameDrawRecord record = plainRecord();
    record.flags = c.flags;
    record.state.secondTexture = &second;
    record.secondTextureMatrix.axes.row[0].x = 0.25f;
    ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
    EXPECT_FLOAT_EQ(c.u1, staged(0).u1) << c.flags;
  }
}

}  // namespace
