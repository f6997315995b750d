// The observer camera's motion filter: equal times, the one-second input
// window, long frames, the pitch limit, the fine forward/back movement, the
// editor's level walking, the orbit distance and the snapshot restart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/camera_modes.h"
#include "input/pointer_motion_filter.h"
#include "tests/core/maths_expect.h"
#include "tests/input/test_input_services.h"

namespace {

using Filter = PointerMotionFilter;

// A frame whose unscaled real-time clock reads `seconds`. The game clock
// and the scaled real-time clock stand far from it, so a filter that reads
// the wrong clock shows.
TimeFrame realAt(double seconds) {
  TimeFrame f;
  f.game().total = seconds - 700.0;
  f.real().total = seconds - 300.0;
  f.system().total = seconds;
  return f;
}

// The filter placed 3 units behind the origin and settled at `t`: the first
// update starts it, the second commits, so later updates integrate from t.
// It then looks along world +z: rows (−1, 0, 0), (0, 1, 0), (0, 0, −1).
void startAt(Filter& f, double t) {
  f.placeAt(3.0f, 0.0f, realAt(t));
  f.update(realAt(t));
  f.update(realAt(t));
}

void expectSame(const Matrix34& a, const Matrix34& b) {
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(a.axes.row[r], b.axes.row[r]) << "row " << r;
  }
  EXPECT_EQ(a.t, b.t);
}

Vector3 difference(const Vector3& a, const Vector3& b) {
  return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

TEST(PointerMotionFilter, PlaceAtGivesThePoseAtOnceAndKeepsItThroughUpdates) {
  struct Case {
    float distance, height;
  };
  for (const Case& c : {Case{3.0f, 0.0f}, Case{10.0f, 1.5f}}) {
    SCOPED_TRACE(c.distance);
    Filter f;
    f.placeAt(c.distance, c.height, realAt(4.0));
    EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f), f.output().axes.row[2]);
    EXPECT_EQ(Vector3(0.0f, c.height, -c.distance), f.output().t);
    EXPECT_EQ(Filter::kFree, f.flags() & (Filter::kFree | Filter::kStarted));

    Matrix34 eye;
    f.filteredPose(eye, realAt(4.0));
    f.filteredPose(eye, realAt(4.5));
    EXPECT_TRUE(f.flags() & Filter::kStarted);
    expectNear(Vector3(0.0f, 0.0f, -1.0f), eye.axes.row[2]);
    expectNear(Vector3(-1.0f, 0.0f, 0.0f), eye.axes.row[0]);
    EXPECT_EQ(Vector3(0.0f, c.height, -c.distance), eye.t);
  }
}

TEST(PointerMotionFilter, TwoUpdatesAtTheSameRealTimeChangeNothing) {
  Filter f;
  startAt(f, 10.0);
  f.addMotion(30.0f, -20.0f, realAt(10.05));
  f.setMoveKey(Filter::kMoveForward, true, realAt(10.05));
  f.update(realAt(10.05));
  const Matrix34 output = f.output();
  const Matrix34 target = f.target();
  const double pitch = f.pitch();

  f.addMotion(12.0f, 7.0f, realAt(10.05));
  f.addZoom(1.0f, realAt(10.05));
  f.update(realAt(10.05));
  expectSame(output, f.output());
  expectSame(target, f.target());
  EXPECT_EQ(pitch, f.pitch());
  EXPECT_EQ(12.0f, f.pendingYaw());
  EXPECT_EQ(7.0f, f.pendingPitchMotion());
  EXPECT_FLOAT_EQ(0.8f, f.pendingZoom());

  // A later update takes the waiting motion.
  f.update(realAt(10.1));
  EXPECT_EQ(0.0f, f.pendingYaw());
  EXPECT_EQ(0.0f, f.pendingPitchMotion());
  EXPECT_EQ(0.0f, f.pendingZoom());
  EXPECT_NE(output.axes.row[2], f.output().axes.row[2]);
}

TEST(PointerMotionFilter, OneSecondAfterTheLastInputTheOutputIsTheTarget) {
  struct Case {
    double later;
    bool settled;
  };
  const Case cases[] = {{10.9, false}, {11.05, true}, {12.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    Filter f;
    startAt(f, 10.0);
    // A step forward, released at 10.05: the last input.
    f.setMoveKey(Filter::kMoveForward, true, realAt(10.0));
    f.update(realAt(10.05));
    f.setMoveKey(Filter::kMoveForward, false, realAt(10.05));
    f.addMotion(25.0f, 10.0f, realAt(10.05));
    f.update(realAt(10.1));
    ASSERT_GT(std::fabs(f.target().t.z - f.output().t.z), 0.1f) << "lags within the second";

    f.update(realAt(c.later));
    if (c.settled) {
      EXPECT_EQ(f.target().t, f.output().t);
      expectNear(f.target().axes, f.output().axes, 1e-6f);
    } else {
      EXPECT_GT(std::fabs(f.target().t.z - f.output().t.z), 0.01f);
    }
  }
}

TEST(PointerMotionFilter, ARepeatedKeyChangeIsNoInput) {
  struct Case {
    const char* what;
    uint32_t key;
    bool pressed;
  };
  const Case cases[] = {{"release forward again", Filter::kMoveForward, false},
                        {"press left again", Filter::kMoveLeft, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filter f;
    startAt(f, 10.0);
    f.setMoveKey(Filter::kMoveLeft, true, realAt(9.0));
    f.setMoveKey(Filter::kMoveForward, true, realAt(10.0));
    f.update(realAt(10.05));
    f.setMoveKey(Filter::kMoveForward, false, realAt(10.05));
    f.update(realAt(10.1));
    const uint32_t flags = f.flags();
    f.setMoveKey(c.key, c.pressed, realAt(10.9));
    EXPECT_EQ(flags, f.flags());
    // Had the repeat counted as input (0.15 s ago) the output would lag.
    const Vector3 targetBefore = f.target().t;
    f.update(realAt(11.05));
    EXPECT_EQ(targetBefore, f.output().t);
  }
}

TEST(PointerMotionFilter, ALongFrameIntegratesAsATenthOfASecond) {
  struct Case {
    double gap;
    double step;
  };
  const Case cases[] = {{0.7, double(0.1f)}, {3.0, double(0.1f)}, {0.5, 0.5}, {0.2, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Filter f;
    startAt(f, 10.0);
    f.setMoveKey(Filter::kMoveForward, true, realAt(10.0));
    f.update(realAt(10.0 + c.gap));
    // Forward at the normal speed 8 along world +z.
    EXPECT_NEAR(-3.0 + 8.0 * c.step, f.target().t.z, 1e-5);
    EXPECT_EQ(0.0f, f.target().t.x);
  }
}

TEST(PointerMotionFilter, PitchStopsShortOfTheVertical) {
  struct Case {
    std::vector<float> motions;
    double pitch;
  };
  const Case cases[] = {
      {{-100.0f}, 1.0},
      {{-1000.0f}, 1.56},
      {{1000.0f}, -1.56},
      {{-100.0f, -100.0f}, 1.56},
      // Stopped at the limit, not 10 radians up: coming back starts there.
      {{-1000.0f, 50.0f}, 1.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motions.front());
    Filter f;
    startAt(f, 10.0);
    double t = 10.0;
    for (float dy : c.motions) {
      f.addMotion(0.0f, dy, realAt(t));
      t += 0.05;
      f.update(realAt(t));
    }
    EXPECT_NEAR(c.pitch, f.pitch(), 1e-9);
    // The target looks along −Z = (0, −sin p, cos p): positive pitch looks down.
    EXPECT_NEAR(std::sin(c.pitch), f.target().axes.row[2].y, 1e-6);
    EXPECT_NEAR(-std::cos(c.pitch), f.target().axes.row[2].z, 1e-6);
  }
}

TEST(PointerMotionFilter, ForwardAndBackOverEachOtherMoveFinely) {
  struct Step {
    const char* what;
    uint32_t key;
    bool pressed;
    double forward;  // movement along the view, in units of speed × time
    double side;     // movement to the right
    bool fine;
  };
  const Step steps[] = {
      {"hold forward", Filter::kMoveForward, true, 1.0, 0.0, false},
      {"press back over it", Filter::kMoveBack, true, 0.2, 0.0, true},
      {"release forward", Filter::kMoveForward, false, -0.2, 0.0, true},
      {"release back", Filter::kMoveBack, false, 0.0, 0.0, true},
      {"press left: the next change clears fine", Filter::kMoveLeft, true, 0.0, -1.0, false},
      {"press right", Filter::kMoveRight, true, 0.0, 0.0, false},
      {"release left", Filter::kMoveLeft, false, 0.0, 1.0, false},
      {"back alone", Filter::kMoveBack, true, -1.0, 1.0, false},
      {"forward over back has no priority", Filter::kMoveForward, true, -0.2, 0.2, true},
      {"releasing back gives it", Filter::kMoveBack, false, 0.2, 0.2, true},
  };
  Filter f;
  startAt(f, 10.0);
  double t = 10.0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.setMoveKey(s.key, s.pressed, realAt(t));
    const Vector3 before = f.target().t;
    t += 0.05;
    f.update(realAt(t));
    EXPECT_EQ(s.fine, (f.flags() & Filter::kFine) != 0);
    // The view is world +z and the right is world −x (the X row).
    const double unit = 8.0 * 0.05;
    expectNear(Vector3(float(-s.side * unit), 0.0f, float(s.forward * unit)),
               difference(f.target().t, before));
  }
}

TEST(PointerMotionFilter, TheEditorModeWalksAtTheEyesHeight) {
  struct Case {
    int mode;
    bool level;
  };
  const Case cases[] = {{CAMERA_MODE_EDITOR, true},
                        {CAMERA_MODE_EDITOR_FLY, false},
                        {CAMERA_MODE_OBSERVER, false},
                        {CAMERA_MODE_PLAYER, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TestInputServices services;
    services.cameraMode = c.mode;
    Filter f;
    startAt(f, 10.0);
    f.addMotion(0.0f, -50.0f, realAt(10.0));  // pitch 0.5: looking down
    f.update(realAt(10.05));
    f.setMoveKey(Filter::kMoveForward, true, realAt(10.05));
    for (double t : {10.1, 10.15, 10.2}) f.update(realAt(t));
    const Vector3 moved = difference(f.target().t, Vector3(0.0f, 0.0f, -3.0f));
    if (c.level) {
      EXPECT_EQ(0.0f, f.target().t.y);
      EXPECT_NEAR(3 * 8.0 * 0.05, std::hypot(moved.x, moved.z), 1e-5);
    } else {
      EXPECT_LT(f.target().t.y, -0.3f);
    }
  }
}

TEST(PointerMotionFilter, InOrbitModeTheWheelAndForwardChangeTheDistance) {
  const Vector3 pivot(1.0f, 2.0f, 3.0f);
  // An eye 5 units out along −z from the pivot; the Z row points from the
  // pivot to the eye.
  Matrix34 pose(1.0f);
  pose.axes.row[0] = Vector3(-1.0f, 0.0f, 0.0f);
  pose.axes.row[2] = Vector3(0.0f, 0.0f, -1.0f);
  pose.t = Vector3(1.0f, 2.0f, -2.0f);
  Filter f;
  f.setTarget(pose, pivot, false, false, realAt(10.0));
  EXPECT_EQ(0u, f.flags() & (Filter::kFree | Filter::kStarted));
  EXPECT_DOUBLE_EQ(5.0, f.outputDistance());

  Matrix34 eye;
  f.filteredPose(eye, realAt(10.0));
  f.filteredPose(eye, realAt(10.0));
  expectNear(pose.t, eye.t);

  f.addZoom(2.0f, realAt(10.0));  // pending 8 × 2 × 0.1 = 1.6
  f.filteredPose(eye, realAt(10.05));
  const double wD = 1.0 - std::exp(-10.0 * 0.05);
  EXPECT_NEAR(5.0 + 0.016, f.targetDistance(), 1e-6);
  EXPECT_NEAR(5.0 + 0.016 * wD, f.outputDistance(), 1e-6);
  EXPECT_EQ(pivot, f.output().t);
  expectNear(Vector3(1.0f, 2.0f, float(3.0 - f.outputDistance())), eye.t);

  // A second after the wheel the output distance is the target's.
  f.filteredPose(eye, realAt(11.2));
  EXPECT_DOUBLE_EQ(f.targetDistance(), f.outputDistance());
  expectNear(Vector3(1.0f, 2.0f, float(3.0 - 5.016)), eye.t);

  // Forward shortens the distance; the side keys do nothing in orbit.
  f.setMoveKey(Filter::kMoveForward, true, realAt(20.0));
  f.setMoveKey(Filter::kMoveLeft, true, realAt(20.0));
  f.update(realAt(21.0));
  f.update(realAt(21.05));
  EXPECT_NEAR(5.016 - 8.0 * (double(0.1f) + 0.05), f.targetDistance(), 1e-5);
  EXPECT_EQ(pivot, f.output().t);
}

TEST(PointerMotionFilter, ASnapshotRestartsTheFilterAFifthOfASecondLater) {
  for (bool viaStartPose : {false, true}) {
    SCOPED_TRACE(viaStartPose);
    Filter f;
    startAt(f, 10.0);
    Matrix34 snapshot;
    f.filteredPose(snapshot, realAt(10.0));

    Matrix34 elsewhere(1.0f);
    elsewhere.t = Vector3(5.0f, 1.0f, 5.0f);
    if (viaStartPose) {
      f.setStartPose(elsewhere, true, realAt(10.0));
    } else {
      f.takeSnapshot(realAt(10.0));
      f.setStartPose(elsewhere, false, realAt(10.0));
    }
    EXPECT_TRUE(f.snapshotPending());

    f.update(realAt(10.1));
    EXPECT_EQ(elsewhere.t, f.output().t);
    f.update(realAt(10.15));
    EXPECT_TRUE(f.snapshotPending());
    f.update(realAt(10.25));  // due: restarts from the snapshot next time
    EXPECT_FALSE(f.snapshotPending());
    f.update(realAt(10.3));
    EXPECT_EQ(snapshot.t, f.output().t);
    expectNear(snapshot.axes, f.output().axes, 1e-6f);
  }
}
