// A mesh stream's vertex array: comparing components, growing by appends,
// and the payload of its record (count and vertices), including payloads
// that lie about their count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

TEST(MeshStream, VectorsMatchWithinAboutThreeThousandths) {
  // This layout has position, normal and binormal, so one probe can test all three comparisons; an
  // absent component would answer false whatever the probe.
  ZelkMeshStream_ZelkMS_D_BUMP stream(1);
  const Vector3 stored(10.0f, -4.0f, 2.5f);
  stream.setPosition(0, stored);
  stream.setNormal(0, stored);
  stream.setBinormal(0, stored);
  // The cases bracket the tolerance: 0.003 on one axis matches and 0.0032 does not. The two-axis
  // case would fail if the differences were simply added, as they come to 0.004.
  struct Case {
    Vector3 probe;
    bool equal;
  } cases[] = {
      {Vector3(10.003f, -4.0f, 2.5f), true},
      {Vector3(10.0032f, -4.0f, 2.5f), false},
      {Vector3(10.0f, -4.0f, 2.5032f), false},
      // 0.002 on each of two axes: 0.0028 apart.
      {Vector3(10.002f, -4.002f, 2.5f), true},
      {Vector3(10.0f, -4.0f, 2.5f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.probe.x << " " << c.probe.y << " " << c.probe.z);
    EXPECT_EQ(c.equal, stream.positionEquals(0, c.probe));
    EXPECT_EQ(c.equal, stream.normalEquals(0, c.probe));
    EXPECT_EQ(c.equal, stream.binormalEquals(0, c.probe));
  }
}

// Uses the layout that has every component, since comparing an absent one is false whatever its
// value.
TEST(MeshStream, CoordinatesWeightsAndWordsMatchBitForBit) {
  ZelkMeshStream_ZelkMS2_W_LMC_BUMP stream(1);
  stream.setUv(0, VertexUv{0.0f, 1.0f});
  EXPECT_TRUE(stream.uvEquals(0, VertexUv{0.0f, 1.0f}));
  EXPECT_FALSE(stream.uvEquals(0, VertexUv{-0.0f, 1.0f})) << "+0.0 and -0.0 differ";
  // The literal rounds to the next float above 1.0, so a difference of a single bit must be
  // noticed.
  EXPECT_FALSE(stream.uvEquals(0, VertexUv{0.0f, 1.0000001f}));

  // NaN never equals itself under floating-point ==, so the match below holds only if the bits are
  // compared.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  stream.setUv2(0, VertexUv{nan, 0.5f});
  EXPECT_TRUE(stream.uv2Equals(0, VertexUv{nan, 0.5f})) << "the same NaN bits match";
  stream.setLightmapUv(0, VertexUv{0.25f, 0.75f});
  EXPECT_TRUE(stream.lightmapUvEquals(0, VertexUv{0.25f, 0.75f}));
  EXPECT_FALSE(stream.lightmapUvEquals(0, VertexUv{0.25f, -0.75f}));

  stream.setBlendWeights(0, VertexWeights{{0.5f, 0.5f, 0.0f, 0.0f}});
  EXPECT_TRUE(stream.blendWeightsEquals(0, VertexWeights{{0.5f, 0.5f, 0.0f, 0.0f}}));
  EXPECT_FALSE(stream.blendWeightsEquals(0, VertexWeights{{0.5f, 0.5f, 0.0f, -0.0f}}));
  stream.setBlendIndices(0, 0x01020304u);
  EXPECT_TRUE(stream.blendIndicesEquals(0, 0x01020304u));
  EXPECT_FALSE(stream.blendIndicesEquals(0, 0x01020305u));
  stream.setColor(0, 0xff00ff00u);
  EXPECT_TRUE(stream.colorEquals(0, 0xff00ff00u));
  EXPECT_FALSE(stream.colorEquals(0, 0xfe00ff00u));
}

// This layout has only position and uv. The starting values of the output arguments must survive
// the getters, so callers can preset a default.
TEST(MeshStream, AbsentComponentsAnswerAsAbsent) {
  ZelkMeshStream_ZelkMS_D plain(1);
  Vector3 kept(7.0f, 8.0f, 9.0f);
  plain.getNormal(0, kept);
  EXPECT_EQ(7.0f, kept.x);
  EXPECT_EQ(9.0f, kept.z);
  EXPECT_FALSE(plain.normalEquals(0, Vector3()));
  EXPECT_EQ(nullptr, plain.normalPtr(0));
  uint32_t colour = 0x12345678u;
  plain.getColor(0, colour);
  EXPECT_EQ(0x12345678u, colour);
  EXPECT_FALSE(plain.colorEquals(0, 0u)) << "even against the zero the vertex holds";
}

// A stream built without a count owns no array, so its data pointer is null until the first
// append.
TEST(MeshStream, AppendsGrowTheCapacityByDoubling) {
  ZelkMeshStream_ZelkMS_DC stream;
  EXPECT_EQ(0, stream.vertexCount());
  EXPECT_EQ(nullptr, stream.vertexData());
  // The array grows only when it is full: the ninth append finds 8 of 8 used and doubles to 16,
  // while the fourth still fits in 4.
  const int32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(i, stream.appendVertex());
    EXPECT_EQ(capacities[i], stream.capacity()) << "after append " << i;
    EXPECT_EQ(i + 1, stream.vertexCount());
    // Stores the index in the low byte, so a vertex lost or moved during a later growth is
    // recognised.
    stream.setColor(i, 0xff000000u | uint32_t(i));
  }
  // Earlier vertices survive every move to a larger array.
  for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(stream.colorEquals(i, 0xff000000u | uint32_t(i)));
  // Counts the vertices in use, 216 bytes, not the 16 * 24 = 384 allocated.
  EXPECT_EQ(9 * 24, stream.byteSize());
}

TEST(MeshStream, AnAppendedVertexIsZeroEvenWhereSpareRoomWasWritten) {
  ZelkMeshStream_ZelkMS_DC stream;
  stream.appendVertex();
  stream.appendVertex();
  stream.appendVertex();  // capacity 4: vertex 3 is spare room
  // Writes bytes 72 to 95, past the vertex count but inside the capacity of 4 * 24 = 96.
  std::memset(stream.vertexData() + 3 * 24, 0xee, 24);
  // No growth happens here, so the zeros must come from the append itself and not from a fresh
  // array.
  ASSERT_EQ(3, stream.appendVertex());
  // Starts non-zero, so a getter that wrote nothing could not pass.
  uint32_t colour = 1;
  stream.getColor(3, colour);
  EXPECT_EQ(0u, colour);
}

// A stream built with a count allocates exactly that many. After clear it behaves like an empty
// one, and appending starts again at index 0.
TEST(MeshStream, ClearFreesTheVertices) {
  ZelkMeshStream_ZelkMS_D_N stream(5);
  EXPECT_EQ(5, stream.capacity());
  stream.clear();
  EXPECT_EQ(0, stream.vertexCount());
  EXPECT_EQ(0, stream.capacity());
  EXPECT_EQ(nullptr, stream.vertexData());
  EXPECT_EQ(0, stream.appendVertex());
}

TEST(MeshStream, AnEmptyPayloadIsItsFourByteCount) {
  // Starts with three vertices, so the empty payload must also drop the old ones.
  ZelkMeshStream_ZelkMS_D stream(3);
  MemoryStream in;
  fillStream(in, hex("00 00 00 00"));
  EXPECT_EQ(4, stream.readVertices(in));
  EXPECT_EQ(0, stream.vertexCount());
  EXPECT_EQ(nullptr, stream.vertexData());

  MemoryStream out;
  EXPECT_EQ(4, stream.writeVertices(out));
  EXPECT_EQ(hex("00 00 00 00"), streamBytes(out));
}

TEST(MeshStream, APayloadReplacesTheVertices) {
  ZelkMeshStream_ZelkMS_D stream(1);
  // A value found nowhere in the payload, so a leftover of the old vertex would be seen.
  stream.setUv(0, VertexUv{9.0f, 9.0f});
  MemoryStream in;
  // Two vertices of 20 bytes: position (1, 0, 0) uv (0.5, 0), then zeros.
  fillStream(in, hex("02 00 00 00"
                     "00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 3f 00 00 00 00"
                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  // The result counts the bytes consumed: 4 for the count and 2 * 20 for the vertices.
  EXPECT_EQ(44, stream.readVertices(in));
  ASSERT_EQ(2, stream.vertexCount());
  EXPECT_TRUE(stream.positionEquals(0, Vector3(1.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(stream.uvEquals(0, VertexUv{0.5f, 0.0f}));
  EXPECT_TRUE(stream.uvEquals(1, VertexUv{0.0f, 0.0f}));
}

// A count that the bytes after it cannot hold is refused before anything
// is allocated; a short read leaves no half-filled stream behind.
TEST(MeshStream, PayloadsThatLieAboutTheirCountAreRefused) {
  // Two vertices need 40 bytes and the second case supplies 39. The huge count times 20 does not
  // fit in 32 bits and would wrap to -20, so a size check done in that width could let it through.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no count", hex("02 00")},
      {"one vertex short", hex("02 00 00 00") + std::string(20 + 19, '\0')},
      {"a huge count", hex("ff ff ff 7f") + std::string(40, '\0')},
      {"a count read as negative", hex("ff ff ff ff") + std::string(40, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Begins with two vertices, so the checks below show that a refused payload empties the stream
    // instead of keeping the old contents.
    ZelkMeshStream_ZelkMS_D stream(2);
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_LT(stream.readVertices(in), 0);
    EXPECT_EQ(0, stream.vertexCount());
    EXPECT_EQ(nullptr, stream.vertexData());
  }
}

TEST(MeshStream, AFailingWriteReturnsItsError) {
  ZelkMeshStream_ZelkMS_D stream(2);
  // The payload needs 4 + 2 * 20 = 44 bytes. A room of 2 fails within the count; a room of 10
  // holds the count and leaves 6 bytes for 40.
  uint8_t room[10];
  struct Case {
    const char* name;
    int32_t size;
  } cases[] = {{"no room for the count", 2}, {"no room for the vertices", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream out(room, c.size);
    EXPECT_LT(stream.writeVertices(out), 0);
    // The full record puts 8 bytes before the count, so a room of 10 runs out inside the count
    // here, and a room of 2 inside the first word.
    MemoryStream record(room, c.size);
    EXPECT_LT(stream.write(record), 0);
  }
}
