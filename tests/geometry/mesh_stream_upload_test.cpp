// Mesh streams on the software device: the fixed-function upload cuts each
// vertex down to its fallback layout, the programmable one copies the array
// whole; drawing the buffer binds its layout's declaration; lost buffers
// are rebuilt from the vertices kept in memory; failures are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geometry/dx_index_buffer.h"
#include "geometry/sky_dome_mesh.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "tests/geometry/geometry_device_fixture.h"
#include "tests/support/golden_bytes.h"

namespace {

// Three skinned vertices whose every component differs.
void fillSkinned(ZelkMeshStream& stream) {
  // Vertex i gets values built from f = i + 1, so no two vertices match: vertex 1 has position (2,
  // 4, 6), uv (0.5, 0.25), indices 0x02040608 and a last weight of 2. The setters are called
  // whatever the layout; a stream without blend data is filled through here too.
  for (int i = 0; i < stream.vertexCount(); ++i) {
    const float f = float(i + 1);
    stream.setPosition(i, Vector3(f, 2 * f, 3 * f));
    stream.setNormal(i, Vector3(0.0f, f, 0.0f));
    stream.setUv(i, VertexUv{f / 4, f / 8});
    stream.setBlendIndices(i, 0x01020304u * uint32_t(i + 1));
    stream.setBlendWeights(i, VertexWeights{{0.5f, 0.25f, 0.125f, f}});
  }
}

// The offset uses the stream's own stride, and the length may span several vertices: (stream, 0, 3
// * 52) takes a whole array of three. Nothing is checked, so i * stride + bytes must stay inside
// the array.
std::string vertexBytes(ZelkMeshStream& stream, int i, int bytes) {
  return std::string(reinterpret_cast<const char*>(stream.vertexData() + i * stream.stride()), size_t(bytes));
}

std::string bufferBytes(const std::vector<uint8_t>& bytes, int from, int n) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + from), size_t(n));
}

}  // namespace

using MeshStreamUploadTest = GeometryDeviceTest;

TEST_F(MeshStreamUploadTest, FixedFunctionUploadsTheFallbackLayoutAndDrawsWithIt) {
  start(/*details=*/0);
  ASSERT_TRUE(video->device.isFixedFunction());
  ASSERT_TRUE(table->create());
  ZelkMeshStream_ZelkMS_W_D_N stream(3);
  fillSkinned(stream);
  // Copy of all 156 bytes before the upload; the comparison after it shows that cutting the
  // vertices leaves the array in main memory as it was.
  const std::string cpuBefore = vertexBytes(stream, 0, 3 * 52);

  ASSERT_TRUE(stream.uploadToDevice(device(), 0));
  EXPECT_TRUE(stream.uploaded);
  // Layout 4 is the fallback; the stream's own is 5, as the programmable test shows. Its 32 bytes
  // are 12 of position, 12 of normal and 8 of uv, so three vertices take 96 bytes.
  EXPECT_EQ(4, stream.deviceBuffer.layoutId);
  EXPECT_EQ(32, stream.deviceBuffer.stride);
  EXPECT_EQ(3, stream.deviceBuffer.vertexCount);
  const std::vector<uint8_t>& held = bytesOf(stream.deviceBuffer.buffer);
  ASSERT_EQ(96u, held.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Position, normal and uv; the blend data stay in main memory only.
    EXPECT_EQ(hexOf(vertexBytes(stream, i, 32)), hexOf(bufferBytes(held, 32 * i, 32)));
  }
  EXPECT_EQ(cpuBefore, vertexBytes(stream, 0, 3 * 52));

  DxIndexBuffer indices;
  const uint32_t triangle[] = {0, 1, 2};
  ASSERT_TRUE(indices.allocateIndices(device(), 3));
  ASSERT_TRUE(indices.fillIndices(triangle, 0));
  // Forgets the calls made by the upload and the index fill, so the argument lists below hold just
  // what binding and drawing did.
  platform::test::clearD3D9Calls();
  ASSERT_TRUE(stream.deviceBuffer.bindVertexStream());
  ASSERT_TRUE(indices.bind());
  // The flush must come after both binds and before the draw, because the recorded draw is
  // expected to see the vertex stream already set.
  core.stateCache->flush();
  ASSERT_EQ(platform::D3D_OK, device()->BeginScene());
  EXPECT_EQ(platform::D3D_OK, device()->DrawIndexedPrimitive(platform::D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1));
  device()->EndScene();

  // The serial number identifies the buffer in the recorded calls. One SetStreamSource is
  // expected, with stream 0, this buffer, offset 0 and stride 32; a second call would lengthen the
  // list and fail the comparison.
  const int buffer = serialOf(stream.deviceBuffer.buffer);
  EXPECT_EQ((std::vector<std::vector<double>>{{0, double(buffer), 0, 32}}), argsOf("SetStreamSource"));
  EXPECT_EQ((std::vector<std::vector<double>>{{double(serialOf(table->declaration(4)))}}),
            argsOf("SetVertexDeclaration"));
  // Each recorded draw carries the device state at that moment, which shows that the buffer was
  // bound in time and not merely at some point.
  const std::vector<platform::test::D3D9Draw> draws = platform::test::d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ("DrawIndexedPrimitive", draws[0].method);
  EXPECT_EQ(buffer, draws[0].state->streams[0].buffer);
  EXPECT_EQ(32u, draws[0].state->streams[0].stride);
  indices.release();
}

TEST_F(MeshStreamUploadTest, ProgrammableUploadCopiesTheWholeArrayOnce) {
  start(/*details=*/2);
  ASSERT_FALSE(video->device.isFixedFunction());
  ZelkMeshStream_ZelkMS_W_D_N stream(3);
  fillSkinned(stream);
  ASSERT_TRUE(stream.uploadToDevice(device(), 0));
  // The stream keeps its own layout: the 32 bytes of the fallback plus 4 of blend indices and 16
  // of weights give 52, or 156 for three vertices.
  EXPECT_EQ(5, stream.deviceBuffer.layoutId);
  EXPECT_EQ(52, stream.deviceBuffer.stride);
  // A single lock means the array went over in one pass, not vertex by vertex.
  EXPECT_EQ(1u, platform::test::d3d9Calls("VertexBuffer::Lock").size());
  const std::vector<uint8_t>& held = bytesOf(stream.deviceBuffer.buffer);
  ASSERT_EQ(156u, held.size());
  EXPECT_EQ(hexOf(vertexBytes(stream, 0, 156)), hexOf(bufferBytes(held, 0, 156)));
}

TEST_F(MeshStreamUploadTest, ALayoutWithoutAFallbackIsCopiedWholeInEitherMode) {
  for (int details : {0, 2}) {
    SCOPED_TRACE(details);
    start(details);
    ZelkMeshStream_ZelkMS_D stream(2);
    stream.setPosition(1, Vector3(1.0f, 2.0f, 3.0f));
    stream.setUv(1, VertexUv{0.5f, 0.5f});
    ASSERT_TRUE(stream.uploadToDevice(device(), 0));
    // Position and uv alone make 12 + 8 = 20 bytes, and the id stays 0 in both modes, so all 40
    // bytes of the two vertices must match.
    EXPECT_EQ(0, stream.deviceBuffer.layoutId);
    EXPECT_EQ(20, stream.deviceBuffer.stride);
    EXPECT_EQ(hexOf(vertexBytes(stream, 0, 40)), hexOf(bufferBytes(bytesOf(stream.deviceBuffer.buffer), 0, 40)));
    // The buffer belongs to this round's device, so it is released before the device goes; the
    // global is cleared so that the next start() finds nothing left over.
    stream.deviceBuffer.release();
    video.reset();
    g_video = nullptr;
  }
}

TEST_F(MeshStreamUploadTest, ReleasedBuffersAreRebuiltFromTheKeptVertices) {
  start(/*details=*/0);
  ZelkMeshStream_ZelkMS2_W_LMC_BUMP stream(4);
  // The low byte of the colour numbers the vertices, so a swapped or repeated vertex would show in
  // the byte comparison.
  for (int i = 0; i < 4; ++i) stream.setColor(i, 0xff000000u + uint32_t(i));
  ASSERT_TRUE(stream.uploadToDevice(device(), 0));
  EXPECT_EQ(42, stream.deviceBuffer.layoutId);
  EXPECT_EQ(52, stream.deviceBuffer.stride);

  // What the render core does on a lost device.
  EXPECT_TRUE(stream.deviceBuffer.release());
  EXPECT_EQ(4, stream.vertexCount());
  EXPECT_TRUE(stream.colorEquals(3, 0xff000003u));

  // With the log emptied, a message about an existing buffer could come only from the second
  // upload; it would mean that release() had left the buffer marked as allocated.
  log.clear();
  ASSERT_TRUE(stream.uploadToDevice(device(), 0));
  EXPECT_FALSE(log.contains("already allocated"));
  const std::vector<uint8_t>& held = bytesOf(stream.deviceBuffer.buffer);
  ASSERT_EQ(4u * 52, held.size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vertexBytes(stream, i, 52), bufferBytes(held, 52 * i, 52));
}

TEST_F(MeshStreamUploadTest, FailuresAreReportedAndKeepTheVertices) {
  // The device method made to fail, and the log text that must follow from it.
  struct Case {
    const char* name;
    const char* failing;
    const char* message;
  } cases[] = {
      {"no pool takes the buffer", "CreateVertexBuffer", "D3DSTREAM: Can't allocate mesh"},
      {"the buffer cannot be locked", "VertexBuffer::Lock", "D3DSTREAM: Can't update mesh data to GPU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(/*details=*/2);
    ZelkMeshStream_ZelkMS_W_D_N stream(2);
    fillSkinned(stream);
    // The script outlives the round. Unless it is cleared at the end, the creation failure would
    // still be set in the second round and the lock would never be reached.
    platform::test::d3d9Script().failures[c.failing] = platform::test::D3D9Failure{};
    EXPECT_FALSE(stream.uploadToDevice(device(), 0));
    EXPECT_FALSE(stream.uploaded);
    // In the lock case the buffer had already been created, so the upload has to give it up again
    // and not leave one without contents.
    EXPECT_FALSE(stream.deviceBuffer.allocated());
    EXPECT_TRUE(log.has(c.message));
    EXPECT_EQ(2, stream.vertexCount());
    EXPECT_TRUE(stream.positionEquals(1, Vector3(2.0f, 4.0f, 6.0f)));
    platform::test::d3d9Script().failures.clear();
    video.reset();
    g_video = nullptr;
  }
}

// A stream that changed size after its buffer was made fills no more than
// the buffer holds and reads no more than the stream holds.
TEST_F(MeshStreamUploadTest, AStreamThatChangedSizeStaysWithinBothArrays) {
  start(/*details=*/0);
  ZelkMeshStream_ZelkMS_W_D_N grown(2);
  fillSkinned(grown);
  // Creating and writing are separate calls here, so that the vertex count can change in between.
  // The buffer is sized for two fallback vertices, 2 * 32 = 64 bytes.
  ASSERT_TRUE(grown.createDeviceBuffer(grown.deviceBuffer, device(), 0));
  grown.appendVertex();
  grown.appendVertex();
  // The stream now has four vertices and the buffer room for two: the write succeeds, but stops
  // after the second.
  EXPECT_TRUE(grown.writeToDevice(0));
  const std::vector<uint8_t>& held = bytesOf(grown.deviceBuffer.buffer);
  ASSERT_EQ(64u, held.size());
  EXPECT_EQ(vertexBytes(grown, 1, 32), bufferBytes(held, 32, 32));

  ZelkMeshStream_ZelkMS_D_N shrunk(4);
  fillSkinned(shrunk);
  ASSERT_TRUE(shrunk.createDeviceBuffer(shrunk.deviceBuffer, device(), 0));
  shrunk.clear();
  shrunk.appendVertex();
  // The buffer has room for four vertices and the stream holds one. A uv of 7 is a value
  // fillSkinned never gives, so a match proves that the current vertex was written.
  shrunk.setUv(0, VertexUv{7.0f, 7.0f});
  EXPECT_TRUE(shrunk.writeToDevice(0));
  EXPECT_EQ(vertexBytes(shrunk, 0, 32), bufferBytes(bytesOf(shrunk.deviceBuffer.buffer), 0, 32));
}

TEST(MeshStreamCopy, VerticesAreCutToTheTargetsLeadingBytes) {
  ZelkMeshStream_ZelkMS_W_D_N source(3);
  fillSkinned(source);
  // One vertex more than the source: it stays as it was.
  ZelkMeshStream_ZelkMS_D_N target(4);
  target.setUv(3, VertexUv{9.0f, 9.0f});
  target.copyVerticesFrom(source);
  // Each side steps by its own stride, 52 for the source and 32 for the target, so vertex 2 is
  // read from byte 104 and written to byte 64.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vertexBytes(source, i, 32), vertexBytes(target, i, 32));
  EXPECT_TRUE(target.uvEquals(3, VertexUv{9.0f, 9.0f}));
  // The weights lie beyond the 32 copied bytes, and the source must still have them.
  EXPECT_TRUE(source.blendWeightsEquals(2, VertexWeights{{0.5f, 0.25f, 0.125f, 3.0f}}));
}

TEST(SkyDomeMesh, StartsEmptyAndUndrawn) {
  SkyDomeMesh sky;
  EXPECT_EQ(0, sky.stream.layoutId());
  EXPECT_EQ(0, sky.stream.vertexCount());
  EXPECT_FALSE(sky.stream.uploaded);
  EXPECT_FALSE(sky.indices.allocated());
  EXPECT_FALSE(sky.deviceReady);
  // A negative time stands for a dome not drawn yet, since 0.0 could be a real draw time.
  EXPECT_LT(sky.drawTime, 0.0);
}
