// The interface's full-screen quad: made once per device, drawn as two
// triangles of its own four-corner stream, released with the device data.
#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_test.h"
#include "tests/platform/d3d9_fixture.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_screen_quad.h"

using namespace platform;
using namespace platform::test;

namespace {

class StillFrameScreenQuadTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(windowed(64, 64));
    ASSERT_NE(device, nullptr);
    // Forget the calls made while creating the device, so that the tests count only what the quad
    // itself does.
    clearD3D9Calls();
  }
  void TearDown() override {
    // The quad lets go of its device objects before the device's own reference is dropped.
    quad.release();
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  StillFrameScreenQuad quad;
  IDirect3DDevice9* device = nullptr;
};

TEST_F(StillFrameScreenQuadTest, DrawsTwoTrianglesOfItsOwnStream) {
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // No allocate comes first: the first draw makes what it needs and the second uses it again.
  ASSERT_TRUE(quad.draw(device));
  ASSERT_TRUE(quad.draw(device));
  device->EndScene();
  // The stream and its declaration are made once.
  EXPECT_EQ(d3d9Calls("CreateVertexBuffer").size(), 1u);
  EXPECT_EQ(d3d9Calls("CreateVertexDeclaration").size(), 1u);
  const std::vector<D3D9Draw> draws = d3d9Draws();
  ASSERT_EQ(draws.size(), 2u);
  for (const D3D9Draw& draw : draws) {
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    // In a triangle strip each vertex after the second adds a triangle, so four corners give 4 - 2
    // = 2.
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.state->streams[0].stride, StillFrameScreenQuad::kStride);
    EXPECT_NE(draw.state->vertexDeclaration, 0);
  }
}

TEST_F(StillFrameScreenQuadTest, WithoutADeviceOrOutsideASceneNothingIsDrawn) {
  EXPECT_FALSE(quad.draw(nullptr));
  // The device refuses a draw outside its scene.
  EXPECT_FALSE(quad.draw(device));
  EXPECT_TRUE(d3d9Draws().empty());
}

TEST_F(StillFrameScreenQuadTest, ReleaseFreesTheStreamAndARefusedBufferIsReported) {
  const int before = liveD3D9ResourceCount();
  ASSERT_TRUE(quad.allocate(device));
  // The two resources are the vertex buffer and the vertex declaration.
  EXPECT_EQ(liveD3D9ResourceCount(), before + 2);
  quad.release();
  EXPECT_EQ(liveD3D9ResourceCount(), before);

  LogCapture log;
  // Make the next buffer creation fail. The count checked afterwards must be back at its start, so
  // a failed allocate may not leave a declaration behind either.
  d3d9Script().failures["CreateVertexBuffer"] = D3D9Failure{};
  EXPECT_FALSE(quad.allocate(device));
  EXPECT_EQ(liveD3D9ResourceCount(), before);
  EXPECT_TRUE(log.has("Can't create stillframe screen quad"));
}

}  // namespace
