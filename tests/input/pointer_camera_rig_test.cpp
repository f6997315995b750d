// The pointer camera rigs: the eye-height blend on the game clock, the eye
// at the main character, the fixed rig's eye around its pivot, the update
// without a scene, releasing and re-sizing the stages, and a saved and
// reloaded character rig.
#include <gtest/gtest.h>

#include <cmath>

#include "core/memory_stream.h"
#include "input/pointer_camera_rig.h"
#include "tests/core/maths_expect.h"
#include "tests/input/test_input_services.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A view turned away from the axes, so that the Z row has all three parts.
Matrix34 turnedPose(const Vector3& at) {
  Matrix34 pose;
  // Angles are in radians: 0.7 about Y combined with 0.3 about Z. The result stays a pure
  // rotation, so its rows keep unit length.
  pose.axes = Matrix33::fromAxisAngle(0.7f, 0.0f, 1.0f, 0.0f)
                  .multiply(Matrix33::fromAxisAngle(0.3f, 0.0f, 0.0f, 1.0f));
  pose.t = at;
  return pose;
}

}  // namespace

TEST(PointerCameraRig, StartsWithItsStageSet) {
  PointerCameraRig rig;
  ASSERT_EQ(3, rig.orientation().stageCount());
  const float delays[] = {0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(delays[i], rig.orientation().stage(i).delay);
  EXPECT_EQ(0.0f, rig.distance());
  EXPECT_EQ(Vector3(), rig.offset());
  EXPECT_FLOAT_EQ(0.2f, rig.blendDuration());
  // Stages have to be released before the destructor runs; a rig destroyed while it still holds
  // them logs a complaint, which the LogCapture test below checks.
  rig.release();

  FixedCameraRig fixed;
  ASSERT_EQ(4, fixed.orientation().stageCount());
  const float fixedDelays[] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(fixedDelays[i], fixed.orientation().stage(i).delay);
  fixed.release();
}

TEST(PointerCameraRig, ANewEyeHeightDescendsOverAFifthOfASecondFromTheNextFrame) {
  TestInputServices services;
  services.controller.height = 1.6f;
  services.controller.position = Vector3(4.0f, 10.0f, -2.0f);
  PointerCameraRig rig;
  // Aligning takes the controller's height at once, without a blend, so the fall to 1.0 below is
  // the first blend here.
  rig.alignTo(Matrix34(1.0f), frameAt(10.0));
  EXPECT_EQ(1.6f, rig.eyeHeight());

  Matrix34 eye;
  rig.evaluate(eye, frameAt(10.0));
  services.controller.height = 1.0f;
  // The frame that sees the change still shows the old height.
  rig.evaluate(eye, frameAt(10.05));
  // 11.6 is the controller's y of 10 plus the old height 1.6. The target is already 1.0 at this
  // point, so target and shown height differ for a frame.
  EXPECT_FLOAT_EQ(11.6f, eye.t.y);
  EXPECT_EQ(1.0f, rig.eyeHeightTarget());

  struct Step {
    double time;
    float height;
  };
  // The drop of 0.6 takes 0.2 s from the frame at 10.05, which is 0.15 per 0.05 s. At 10.1 that
  // gives 1.6 - 0.15 = 1.45, and 10.25 reaches 1.0. The step at 10.4 shows that the height stays
  // there and does not overshoot.
  const Step steps[] = {{10.1, 1.45f}, {10.15, 1.3f}, {10.2, 1.15f}, {10.25, 1.0f}, {10.4, 1.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    rig.evaluate(eye, frameAt(s.time));
    EXPECT_NEAR(s.height, rig.eyeHeight(), 1e-5);
    EXPECT_NEAR(10.0f + s.height, eye.t.y, 1e-5);
  }
  EXPECT_EQ(0.0f, rig.blendStartTime()) << "the blend has ended";
  EXPECT_EQ(0, services.controller.recomputeCalls);
  rig.release();
}

TEST(PointerCameraRig, AChangeSeenAtGameTimeZeroStillBlends) {
  PointerCameraRig rig;
  rig.setEyeHeightNow(2.0f);
  rig.setEyeHeightTarget(1.0f, frameAt(0.0));
  // A blend start time of 0 means that no blend is running, so a change seen when the clock reads
  // 0 has to be stored as some other value or the blend would be lost.
  EXPECT_NE(0.0f, rig.blendStartTime());
  rig.advance(frameAt(0.1));
  // Halfway through the 0.2 s blend from 2.0 to 1.0. The tolerance also absorbs a start time that
  // is not exactly 0.
  EXPECT_NEAR(1.5f, rig.eyeHeight(), 1e-5);
  rig.advance(frameAt(0.2));
  // Exact equality: the finished blend must land on the target itself, not on a rounded
  // interpolation.
  EXPECT_EQ(1.0f, rig.eyeHeight());
  rig.release();
}

TEST(PointerCameraRig, TheEyeSitsAtTheModelPlusOffsetAndEyeHeight) {
  struct Case {
    float distance;
  };
  for (const Case& c : {Case{0.0f}, Case{2.5f}, Case{-1.0f}}) {
    SCOPED_TRACE(c.distance);
    TestInputServices services;
    services.controller.height = 1.6f;
    services.controller.position = Vector3(5.0f, 2.0f, -3.0f);
    PointerCameraRig rig;
    rig.setOffset(Vector3(0.25f, 0.5f, -0.75f));
    rig.setDistance(c.distance);
    // The translation of 100 is a decoy. The rig takes the axes from this pose, while the eye's
    // position comes from the controller, the offset and the distance.
    rig.alignTo(turnedPose(Vector3(100.0f, 100.0f, 100.0f)), frameAt(3.0));
    Matrix34 eye;
    rig.evaluate(eye, frameAt(3.1));
    // Offset plus model position, with the eye height added on y: (5.25, 4.1, -3.75).
    const Vector3 base(0.25f + 5.0f, 0.5f + 1.6f + 2.0f, -0.75f - 3.0f);
    expectNear(turnedPose(Vector3()).axes, eye.axes);
    if (c.distance == 0.0f) {
      EXPECT_FLOAT_EQ(base.x, eye.t.x);
      EXPECT_FLOAT_EQ(base.y, eye.t.y);
      EXPECT_FLOAT_EQ(base.z, eye.t.z);
    } else {
      Vector3 expected = eye.axes.row[2];
      // Both calls change expected in place, giving Z row * distance + base. A negative distance
      // puts the eye on the other side of base.
      expected.scaleVector3(c.distance).addVector3(base);
      expectNear(expected, eye.t);
    }
    rig.release();
  }
}

TEST(PointerCameraRig, UpdateTakesTheEyeHeightOnlyWithAScene) {
  struct Case {
    const char* what;
    bool connected, scene, controller;
    float height;
  };
  // Without a scene the height set by hand, 1.3, must survive. With a scene the controller's 1.8
  // replaces it, and a scene that has no controller gives 0 rather than keeping the old height.
  const Case cases[] = {
      {"no world connected", false, false, false, 1.3f},
      {"no scene", true, false, true, 1.3f},
      {"a scene and a controller", true, true, true, 1.8f},
      {"a scene without a controller", true, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerCameraRig rig;
    rig.setEyeHeightNow(1.3f);
    if (c.connected) {
      // The rig is not handed these services; constructing them is what connects the world, so
      // update has to run inside this block while they exist.
      TestInputServices services;
      services.scene = c.scene;
      services.withController = c.controller;
      services.controller.height = 1.8f;
      rig.update(frameAt(2.0));
    } else {
      rig.update(frameAt(2.0));
    }
    EXPECT_EQ(c.height, rig.eyeHeight());
    EXPECT_EQ(c.height, rig.eyeHeightTarget());
    EXPECT_EQ(-1.0, rig.orientation().startTime()) << "the chain restarts at the next follow";
    rig.release();
  }
}

TEST(PointerCameraRig, ThePointerTurnsTheViewThroughTheStages) {
  PointerCameraRig rig;
  rig.alignTo(Matrix34(1.0f), frameAt(1.0));
  // The pointer turns the view by 0.01 radian per unit, and a turn to the right is a negative
  // angle about Y.
  rig.turn(100.0f, 0.0f, frameAt(1.05));  // one radian to the right
  expectNear(Matrix33::fromAxisAngle(-1.0f, 0.0f, 1.0f, 0.0f), rig.orientation().target());
  // The view follows part of the way at each frame, never past the target.
  double previous = 0.0;
  Matrix34 eye;
  for (double t : {1.1, 1.15, 1.2}) {
    SCOPED_TRACE(t);
    rig.evaluate(eye, frameAt(t));
    EXPECT_LT(eye.axes.row[2].x, 0.0f);
    // The view started with its Z row on +Z, so the row's z part is the cosine of the angle turned
    // so far. The fmin keeps a value rounded just above 1 from making acos return NaN.
    const double angle = std::acos(std::fmin(1.0, double(eye.axes.row[2].z)));
    EXPECT_GT(angle, previous);
    EXPECT_LT(angle, 1.0);
    previous = angle;
  }
  rig.release();
}

TEST(FixedCameraRig, TheEyeIsTheDistanceFromThePivotAlongTheZRow) {
  for (float distance : {0.0f, 2.0f, -1.5f}) {
    SCOPED_TRACE(distance);
    const Vector3 pivot(1.0f, 2.0f, 3.0f);
    Matrix34 pose(1.0f);
    pose.axes.row[2] = Vector3(0.0f, 0.0f, -1.0f);
    pose.t = pivot;
    FixedCameraRig rig;
    rig.setPose(pose, frameAt(6.0));
    rig.setDistance(distance);
    // The turn keeps the view moving between the samples. The checks below use the eye's own Z
    // row, so they hold at whatever angle the smoothing has reached.
    rig.turn(40.0f, 15.0f, frameAt(6.02));
    Matrix34 eye;
    for (double t : {6.05, 6.1, 6.3}) {
      rig.evaluate(eye, frameAt(t));
      if (distance == 0.0f) {
        // With no distance the eye must equal the pivot exactly, without rounding from the Z row.
        EXPECT_EQ(pivot, eye.t);
        continue;
      }
      const Vector3 z = eye.axes.row[2];
      EXPECT_NEAR(1.0f, z.length(), 1e-5);
      Vector3 expected = z;
      expected.scaleVector3(distance).addVector3(pivot);
      expectNear(expected, eye.t);
      // subtract changes the vector it is called on, so it works on a copy and eye.t stays intact.
      Vector3 away = eye.t;
      EXPECT_NEAR(std::fabs(distance), away.subtract(pivot).length(), 1e-5);
    }
    EXPECT_EQ(pivot, rig.pivot());
    rig.release();
  }
}

TEST(CameraRigs, ReleasedStagesAreSafeAndCanBeSizedAgain) {
  PointerCameraRig rig;
  FixedCameraRig fixed;
  rig.alignTo(turnedPose(Vector3()), frameAt(1.0));
  fixed.setPose(turnedPose(Vector3(1.0f, 1.0f, 1.0f)), frameAt(1.0));
  // Taken before the release, because the chain has to hold this output while it has no stages.
  const Quaternion output = rig.orientation().output();
  rig.release();
  fixed.release();
  ASSERT_EQ(0, rig.orientation().stageCount());

  // A stopped input still passes the pointer on and evaluates.
  Matrix34 eye;
  rig.turn(30.0f, 10.0f, frameAt(1.5));
  fixed.turn(30.0f, 10.0f, frameAt(1.5));
  rig.evaluate(eye, frameAt(1.5));
  fixed.evaluate(eye, frameAt(1.5));
  EXPECT_EQ(output, rig.orientation().output());

  rig.resizeStages();
  fixed.resizeStages();
  ASSERT_EQ(3, rig.orientation().stageCount());
  ASSERT_EQ(4, fixed.orientation().stageCount());
  EXPECT_FLOAT_EQ(0.4f, rig.orientation().stage(2).delay);
  // The new stages start from the held output instead of a default rotation; otherwise the view
  // would jump at the next evaluate.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(output, rig.orientation().stage(i).value);
  rig.evaluate(eye, frameAt(2.0));
  EXPECT_EQ(output, rig.orientation().output()) << "resumes where it was";
  rig.release();
  fixed.release();
}

TEST(CameraRigs, ARigDestroyedWithItsStagesSaysSo) {
  // The capture has to exist before the rig's block closes, since the message comes from the
  // destructor.
  LogCapture log;
  { PointerCameraRig rig; }
  EXPECT_TRUE(log.has("Release quad smooth before destructor call"));
  log.clear();
  {
    FixedCameraRig rig;
    rig.release();
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST(PointerCameraRig, ASavedAndReloadedRigKeepsItsState) {
  PointerCameraRig saved;
  saved.setOffset(Vector3(0.1f, -0.2f, 0.3f));
  saved.setDistance(1.75f);
  saved.setEyeHeightNow(1.6f);
  saved.alignTo(turnedPose(Vector3()), frameAt(20.0));
  saved.turn(-35.0f, 12.0f, frameAt(20.02));
  Matrix34 eye;
  saved.evaluate(eye, frameAt(20.05));
  saved.setEyeHeightTarget(1.1f, frameAt(20.05));
  // The blend began at 20.05 and lasts 0.2 s. Saving in the middle of it makes the start height
  // and start time matter to the reloaded rig.
  saved.evaluate(eye, frameAt(20.1));  // a quarter into the blend
  const Quaternion view = saved.orientation().output();
  MemoryStream stream;
  const int32_t written = saved.write(stream);
  // 196 in total. A change to what the rig saves shows up here first.
  ASSERT_EQ(64 + 3 * 32 + 36, written);

  // Writing left the position at the end of the stream, so reading has to go back to the start.
  stream.seekTo(0);
  PointerCameraRig loaded;
  ASSERT_EQ(written, loaded.read(stream));
  EXPECT_EQ(saved.offset(), loaded.offset());
  EXPECT_EQ(saved.distance(), loaded.distance());
  EXPECT_EQ(saved.eyeHeight(), loaded.eyeHeight());
  EXPECT_EQ(saved.eyeHeightStart(), loaded.eyeHeightStart());
  EXPECT_EQ(saved.eyeHeightTarget(), loaded.eyeHeightTarget());
  EXPECT_EQ(saved.blendStartTime(), loaded.blendStartTime());
  EXPECT_EQ(saved.blendDuration(), loaded.blendDuration());
  EXPECT_EQ(saved.orientation().output(), loaded.orientation().output());

  // The reloaded rig shows the saved view and goes on with the blend.
  Matrix34 reloadedEye;
  // The first evaluate after loading shows the view as it was at 20.1, although the clock has
  // moved on to 20.15. The height does move on, to halfway through its blend.
  loaded.evaluate(reloadedEye, frameAt(20.15));
  // Advancing moves the saved rig's height to the same time, so the two heights can be compared
  // exactly.
  saved.advance(frameAt(20.15));
  EXPECT_EQ(saved.eyeHeight(), loaded.eyeHeight());
  expectNear(quaternionToMatrix3(view), reloadedEye.axes, 1e-6f);
  saved.release();
  loaded.release();
}
