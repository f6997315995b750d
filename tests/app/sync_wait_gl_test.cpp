// A frame whose wait for the GPU passes the bound, in a whole run on the
// OpenGL device: the device says so in one log line and counts as lost, the
// engine releases it and makes it again (the script's
// system_after_device_recreate runs once), and the game goes on drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/d3d9_gl/gl_query.h"
#include "platform/d3d9_gl/gl_timeline.h"
#include "tests/app/odd_content_builders.h"
#include "tests/app/odd_content_run.h"

namespace sync_wait_gl {

TEST(SyncWaitFrames, AFrameWhoseWaitPassesTheBoundLosesTheDeviceAndTheGameGoesOn) {
  odd_content::Files files;
  odd_content::addModel(files, "odd_box", odd_content::boxDescription());
  odd_content::addScene(files, odd_content::placed("b1", "odd_box", 0, -4));
  OddContent content = odd_content::content(files);
  content.frames = 45;
  // The GPU never reaches the events issued from the 15th frame's on: the
  // present that waits for the first of them gives up on it.
  content.onFrame = [](int frame) {
    if (frame == 15) platform::gl::test::neverReachNextEvents(1);
  };
  const OddContentRun run = runOddContent("a wait past the bound", content);
  platform::gl::test::neverReachNextEvents(0);
  ASSERT_TRUE(run.openGl);
  EXPECT_EQ(0, run.result);
  EXPECT_EQ(content.frames, run.frames);
  EXPECT_EQ(1, run.count("Success load scene [odd]"));
  EXPECT_EQ(1, run.count("OpenGL device: the GPU has not reached an event query in 10 s; the "
                         "device counts as lost"))
      << run.linesWith("OpenGL device");
  // The engine's own bound was not reached: the device answered first.
  EXPECT_EQ(0, run.count("Render: the GPU has not reached"));
  EXPECT_EQ(1, run.count("device made again")) << run.linesWith("device");
  // The new device drew the frames after the recovery.
  EXPECT_GE(run.presents, 20);
  EXPECT_GT(run.colours, 1u);
  EXPECT_EQ(0, run.inputs.badDraws) << run.inputs.first;
}

// A GPU that never finishes what it was given: the wait gives up at the
// bound with one line, no device can be made behind it, and the game ends
// on its failure result instead of going on waiting.
TEST(SyncWaitFrames, AGpuThatNeverComesBackEndsTheRunOnItsFailure) {
  odd_content::Files files;
  odd_content::addModel(files, "odd_box", odd_content::boxDescription());
  odd_content::addScene(files, odd_content::placed("b1", "odd_box", 0, -4));
  OddContent content = odd_content::content(files);
  content.frames = 45;
  platform::gl::test::setWaitBoundMs(1000);
  content.onFrame = [](int frame) {
    if (frame == 15) platform::gl::test::holdGpu(true);
  };
  const OddContentRun run = runOddContent("a GPU that never comes back", content);
  platform::gl::test::holdGpu(false);
  platform::gl::test::setWaitBoundMs(0);
  while (!platform::gl::gpuTimeline().cameBack()) {
  }
  ASSERT_TRUE(run.openGl);
  EXPECT_EQ(3, run.result);
  EXPECT_LT(run.frames, content.frames);
  EXPECT_EQ(1, run.count("the device counts as lost")) << run.linesWith("OpenGL device");
  EXPECT_EQ(1, run.count("Critical D3D error: Can't create D3D Device"))
      << run.linesWith("D3D");
  EXPECT_EQ(0, run.count("device made again"));
}

}  // namespace sync_wait_gl
