// Drawing from the wrappers' buffers on the software device: bound through
// the state cache with the declaration of the buffer's layout, a draw is
// recorded with its stream, stride and declaration, and the device refuses
// draws whose declaration does not fit the stride or whose indices leave
// the bound buffers.
#include <cstring>
#include <vector>

#include "geometry/dx_index_buffer.h"
#include "geometry/dx_stream_buffer.h"
#include "tests/geometry/geometry_device_fixture.h"

namespace dx_buffer_draw_tests {

using namespace platform;
using namespace platform::test;

class DxBufferDrawTest : public GeometryDeviceTest {
 protected:
  ~DxBufferDrawTest() override {
    vertices.release();
    indices.release();
  }

  // Four vertices of `stride` bytes recorded as `layout`, the quad's six
  // indices, both bound and flushed, inside a scene.
  void bindQuad(int layout, int stride) {
    ASSERT_TRUE(table->create());
    ASSERT_TRUE(vertices.allocateVertices(device(), 4, stride, layout, 0));
    std::vector<uint8_t> bytes(size_t(4 * stride), 0);
    ASSERT_TRUE(vertices.writeAll(bytes.data(), 0));
    ASSERT_TRUE(indices.allocateIndices(device(), 6));
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(indices.fillIndices(quad, 0));
    ASSERT_TRUE(vertices.bindVertexStream());
    ASSERT_TRUE(indices.bind());
    core.stateCache->flush();
    ASSERT_EQ(D3D_OK, device()->BeginScene());
    clearD3D9Calls();
  }

  HRESULT drawQuad(uint32_t vertexCount = 4) {
    return device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, 2);
  }

  DxStreamBuffer vertices;
  DxIndexBuffer indices;
};

TEST_F(DxBufferDrawTest, AFallbackBufferDrawsWithItsOwnDeclarationInFixedFunction) {
  start(0);
  clearD3D9Calls();
  bindQuad(4, 32);
  ASSERT_EQ(D3D_OK, drawQuad());
  const std::vector<D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_EQ(serialOf(vertices.buffer), draws[0].state->streams[0].buffer);
  EXPECT_EQ(0u, draws[0].state->streams[0].offset);
  EXPECT_EQ(32u, draws[0].state->streams[0].stride);
  EXPECT_EQ(serialOf(table->declaration(4)), draws[0].state->vertexDeclaration);
  EXPECT_EQ(serialOf(indices.buffer), draws[0].state->indices);
  EXPECT_EQ(4u, draws[0].numVertices);
  EXPECT_EQ(2u, draws[0].primitiveCount);
}

TEST_F(DxBufferDrawTest, TheBindingIsSentOnceWithTheBuffersStride) {
  start(0);
  ASSERT_TRUE(table->create());
  ASSERT_TRUE(vertices.allocateVertices(device(), 4, 32, 4, 0));
  ASSERT_TRUE(indices.allocateIndices(device(), 6));
  clearD3D9Calls();
  ASSERT_TRUE(vertices.bindVertexStream());
  ASSERT_TRUE(indices.bind());
  core.stateCache->flush();
  EXPECT_EQ((std::vector<std::vector<double>>{{0, double(serialOf(vertices.buffer)), 0, 32}}),
            argsOf("SetStreamSource"));
  EXPECT_EQ((std::vector<std::vector<double>>{{double(serialOf(table->declaration(4)))}}),
            argsOf("SetVertexDeclaration"));
  EXPECT_EQ((std::vector<std::vector<double>>{{double(serialOf(indices.buffer))}}),
            argsOf("SetIndices"));
}

TEST_F(DxBufferDrawTest, ADeclarationWiderThanTheStrideIsRefused) {
  // A buffer that records the skinned layout but holds 32-byte vertices:
  // the programmable declaration of layout 5 reads 52 bytes a vertex.
  start(2);
  bindQuad(5, 32);
  EXPECT_EQ(D3DERR_INVALIDCALL, drawQuad());
  EXPECT_TRUE(d3d9Draws().empty());
}

TEST_F(DxBufferDrawTest, TheSameBufferDrawsWhenItsStrideFits) {
  start(2);
  bindQuad(5, 52);
  EXPECT_EQ(D3D_OK, drawQuad());
  ASSERT_EQ(1u, d3d9Draws().size());
  EXPECT_EQ(serialOf(table->declaration(5)), d3d9Draws()[0].state->vertexDeclaration);
}

TEST_F(DxBufferDrawTest, IndicesOutsideTheBoundRangeAreRefused) {
  start(2);
  bindQuad(4, 32);
  // Index 3 lies outside a range of three vertices.
  EXPECT_EQ(D3DERR_INVALIDCALL, drawQuad(3));
  // A range past the four vertices of the buffer.
  EXPECT_EQ(D3DERR_INVALIDCALL, device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2));
  // Indices past the six of the index buffer.
  EXPECT_EQ(D3DERR_INVALIDCALL, device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2));
  EXPECT_TRUE(d3d9Draws().empty());
  EXPECT_EQ(3u, d3d9Calls("DrawIndexedPrimitive").size());
}

}  // namespace dx_buffer_draw_tests
