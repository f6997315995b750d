// The render device's loss and recovery on the OpenGL Direct3D device: the
// loss is found by TestCooperativeLevel, the old device goes with every
// resource it made (its pacing queries among them) and a new one draws.
#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9_gl/gl_device.h"
#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

class VideoGlTest : public VideoTest {
 protected:
  VideoGlTest() { setDefaultD3D9Backend(D3D9Backend::kOpenGL); }
  ~VideoGlTest() override { setDefaultD3D9Backend(D3D9Backend::kSoftware); }
};

}  // namespace

TEST_F(VideoGlTest, ALossOnTheOpenGLDeviceIsRecoveredWithNothingLeftOfTheOldDevice) {
  makeVideo();
  ASSERT_EQ(D3D9Backend::kOpenGL, madeD3D9Backend());
  ASSERT_TRUE(video->device.recreate());
  gl::Device9* first = gl::test::currentDevice();
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(first, video->device.d3dDevice);
  frame();
  EXPECT_EQ(1, first->presentCount());
  const int resources = gl::test::liveResourceCount();
  gl::test::loseDevices();
  // The frame that finds the loss draws nothing; the next steps release the
  // device and make it again.
  video->renderFrame();
  video->presentFrame();
  EXPECT_EQ(DEVICE_READY, video->state);
  gl::Device9* second = gl::test::currentDevice();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, video->device.d3dDevice);
  EXPECT_FALSE(second->isLost());
  EXPECT_EQ((std::vector<std::string>{"system_after_device_recreate"}), application.functions);
  EXPECT_EQ(resources, gl::test::liveResourceCount());
  frame();
  EXPECT_EQ(1, second->presentCount());
  video->releaseDevice();
  EXPECT_EQ(nullptr, gl::test::currentDevice());
  EXPECT_EQ(0, gl::test::liveResourceCount());
}
