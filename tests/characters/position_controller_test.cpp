// The position controller: held move keys slide the model along its base
// pose's own axes within the limits, smoothed; the fixed camera pose; the
// key flags and their reset; and the record, byte for byte, with damaged
// and mutated records refused without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "characters/position_controller.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "tests/characters/saved_bytes.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

// Drives a PositionController with made-up frames and checks the two places where its result
// shows: the offset smoother, whose first stage holds the target, and the world transform of the
// model. The fixture captures one start frame and one crate at (1, 2, 3), and frameAfter and run
// build their times from that frame, so no test waits for a real clock. Each test makes its own
// controller on the shared crate, sets keys or limits, runs it and then compares. The record tests
// save such a controller into a memory stream, rebuild the expected bytes with recordBytes, and
// load whole, cut or altered copies into other controllers.
class PositionControllerTest : public SeamWorldTest {
 protected:
  // The clocks are captured only when a global game time exists; otherwise start keeps its default
  // state. The model pointer is not checked here, because a fatal assertion belongs in the test
  // body, so each test asserts it before making a controller.
  PositionControllerTest() {
    if (g_gameTime) start.capture(*g_gameTime);
    Matrix34 placement = scene_world::at(1.0f, 2.0f, 3.0f);
    model = scene.createModel("crate", "crate_1", placement, 0);
  }
  // The body of this destructor runs before the base fixture is torn down, so the scene is
  // released while the world it was made in still stands.
  ~PositionControllerTest() override { scene.release(); }

  // The frame `seconds` after the controller was made, stepping by dt.
  TimeFrame frameAfter(double seconds, double dt) const {
    TimeFrame frame = start;
    // Every clock gets the same total, counted from the captured game clock, so the frame reads
    // alike whichever clock is used. The delta is taken as given and not derived from the totals;
    // a caller that steps by 0.1 must pass 0.1 itself.
    for (TimeFrameClock& clock : frame.clocks) {
      clock.total = start.game().total + seconds;
      clock.delta = dt;
    }
    return frame;
  }
  // Runs the controller's update for `seconds` in steps of 0.1 s from
  // `from`; the time reached.
  double run(PositionController& controller, double from, double seconds) {
    // Rounded, not truncated: 0.3 / 0.1 is slightly below 3 in doubles, and a plain cast would run
    // two steps instead of three.
    const int steps = int(std::lround(seconds / 0.1));
    double t = from;
    for (int i = 0; i < steps; ++i) {
      // Time advances before the update, so the first frame lies at from + 0.1. Passing the
      // returned time to the next call continues without a repeated or skipped frame.
      t += 0.1;
      EXPECT_TRUE(controller.update(frameAfter(t, 0.1)));
    }
    return t;
  }

  TimeFrame start;
  Scene scene{"game"};
  Model* model = nullptr;
};

TEST_F(PositionControllerTest, StartsAtTheModelsPoseWithTheDefaults) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  EXPECT_EQ(ModelControllerType_POSITION, controller.getType());
  EXPECT_FLOAT_EQ(1.0f, controller.basePose().t.x);
  EXPECT_FLOAT_EQ(3.0f, controller.basePose().t.z);
  EXPECT_FLOAT_EQ(3.0f, controller.limits().x);
  EXPECT_FLOAT_EQ(2.0f, controller.limits().y);
  EXPECT_FLOAT_EQ(0.0f, controller.limits().z);
  // Three smoothing stages with growing delays stand between the target and the model, which is
  // why later tests let the controller run on before they compare the model's position.
  ASSERT_EQ(3, controller.offset().stageCount());
  EXPECT_FLOAT_EQ(0.3f, controller.offset().stage(0).delay);
  EXPECT_FLOAT_EQ(0.4f, controller.offset().stage(1).delay);
  EXPECT_FLOAT_EQ(0.5f, controller.offset().stage(2).delay);
  EXPECT_FALSE(controller.hasTarget());
  EXPECT_FALSE(controller.isCrouch());
  EXPECT_FALSE(controller.isRun());

  // The matrix goes in with a foreign position and a bent x axis, so the values read back must
  // have been written by getCameraPose. The expected position (0, -1, 6) depends neither on this
  // input nor on the crate at (1, 2, 3).
  Matrix34 camera = scene_world::at(9.0f, 9.0f, 9.0f);
  camera.axes.row[0] = Vector3(0.0f, 1.0f, 0.0f);
  controller.getCameraPose(camera);
  EXPECT_FLOAT_EQ(1.0f, camera.axes.row[0].x);
  EXPECT_FLOAT_EQ(0.0f, camera.axes.row[0].y);
  EXPECT_FLOAT_EQ(1.0f, camera.axes.row[2].z);
  EXPECT_FLOAT_EQ(0.0f, camera.t.x);
  EXPECT_FLOAT_EQ(-1.0f, camera.t.y);
  EXPECT_FLOAT_EQ(6.0f, camera.t.z);
  EXPECT_FLOAT_EQ(0.0f, controller.getEyeHeight(true));
}

TEST_F(PositionControllerTest, HeldKeysMoveTheTargetAtThreeQuartersOfAUnitASecond) {
  ASSERT_NE(nullptr, model);
  struct Case {
    const char* what;
    bool forward, back, left, right;
    float x, y;
  };
  const Case cases[] = {
      {"nothing held", false, false, false, false, 0.0f, 0.0f},
      {"right", false, false, false, true, 0.75f, 0.0f},
      {"left", false, false, true, false, -0.75f, 0.0f},
      {"right and left: right", false, false, true, true, 0.75f, 0.0f},
      {"forward", true, false, false, false, 0.0f, 0.75f},
      {"back", false, true, false, false, 0.0f, -0.75f},
      {"forward and back: back", true, true, false, false, 0.0f, -0.75f},
      {"all four", true, true, true, true, 0.75f, -0.75f},
  };
  for (const Case& c : cases) {
    // A new controller starts each case from a zero offset. The crate is shared and may have been
    // moved by the case before, which does not matter because only the offset is compared, not the
    // world position.
    PositionController controller(*model);
    controller.setMoveForward(c.forward);
    controller.setMoveBack(c.back);
    controller.setMoveLeft(c.left);
    controller.setMoveRight(c.right);
    // Ten updates of 0.1 s at 0.75 units a second add 0.075 each, 0.75 in all, which is below the
    // default limits of 3 and 2, so no clamping hides a wrong speed.
    run(controller, 0.0, 1.0);
    // Stage 0 is read because it holds the target without lag; the model itself would still be
    // short of 0.75 after one second.
    const Vector3& target = controller.offset().stage(0).value;
    EXPECT_NEAR(c.x, target.x, 1e-4f) << c.what;
    EXPECT_NEAR(c.y, target.y, 1e-4f) << c.what;
    EXPECT_FLOAT_EQ(0.0f, target.z) << c.what;
  }
}

TEST_F(PositionControllerTest, RightHeldTenSecondsStopsAtTheLimit) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  controller.setMoveRight(true);
  double t = 0.0;
  float farthest = 0.0f;
  // Unclamped, ten seconds would give 7.5 units; the limit of 3 is reached after four, so the
  // remaining updates push against it. Single steps let the largest displacement be recorded after
  // each update, measured from the base x of 1.
  for (int i = 0; i < 100; ++i) {
    t = run(controller, t, 0.1);
    farthest = std::max(farthest, model->worldTransform().t.x - 1.0f);
  }
  EXPECT_FLOAT_EQ(3.0f, controller.offset().stage(0).value.x);
  // The smoothed model lags behind, then settles at the limit.
  controller.setMoveRight(false);
  // Another ten seconds without a key let the delayed stages catch up with the target. The model
  // should end at 1 + 3 = 4, and the recorded maximum shows that it did not swing past the limit
  // on the way.
  for (int i = 0; i < 100; ++i) {
    t = run(controller, t, 0.1);
    farthest = std::max(farthest, model->worldTransform().t.x - 1.0f);
  }
  EXPECT_LE(farthest, 3.0f + 1e-4f);
  EXPECT_NEAR(4.0f, model->worldTransform().t.x, 1e-2f);
  EXPECT_FLOAT_EQ(2.0f, model->worldTransform().t.y);
  EXPECT_FLOAT_EQ(3.0f, model->worldTransform().t.z);
}

TEST_F(PositionControllerTest, ZeroLimitsPinTheModelToItsBasePose) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  controller.setLimits(Vector3(0.0f, 0.0f, 0.0f));
  controller.setMoveRight(true);
  controller.setMoveForward(true);
  double t = 0.0;
  // The position is compared after every step and not just at the end, so a brief excursion that
  // later returned would also be caught.
  for (int i = 0; i < 30; ++i) {
    t = run(controller, t, 0.1);
    EXPECT_FLOAT_EQ(1.0f, model->worldTransform().t.x);
    EXPECT_FLOAT_EQ(2.0f, model->worldTransform().t.y);
    EXPECT_FLOAT_EQ(3.0f, model->worldTransform().t.z);
  }
}

TEST_F(PositionControllerTest, TheOffsetFollowsTheBasePosesOwnAxes) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  // A base pose turned a quarter about y: its x axis points along -z.
  Matrix34 turned = scene_world::at(5.0f, 0.0f, 5.0f);
  turned.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  turned.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  // This replaces the base pose taken from the crate at construction. Offsets are applied from
  // here on to (5, 0, 5) and the turned axes.
  controller.setTransform(turned, frameAfter(0.0, 0.0));
  Matrix33 rotation(0.0f);
  controller.getRotation(rotation);
  EXPECT_FLOAT_EQ(-1.0f, rotation.row[0].z);
  controller.setMoveRight(true);
  controller.setMoveForward(true);
  // Twenty seconds bring the target to its limits, (3, 2, 0), and the ten seconds after the
  // release let the smoothing settle. In the world that is (5, 0, 5) plus 3 along (0, 0, -1) plus
  // 2 along y, hence (5, 2, 2).
  double t = run(controller, 0.0, 20.0);
  controller.setMoveRight(false);
  controller.setMoveForward(false);
  run(controller, t, 10.0);
  const Matrix34& world = model->worldTransform();
  EXPECT_NEAR(5.0f, world.t.x, 1e-2f);
  EXPECT_NEAR(2.0f, world.t.y, 1e-2f);
  EXPECT_NEAR(2.0f, world.t.z, 1e-2f);
  EXPECT_FLOAT_EQ(-1.0f, world.axes.row[0].z);
}

TEST_F(PositionControllerTest, ResetStateLetsGoOfTheKeys) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  controller.setMoveRight(true);
  controller.setMoveBack(true);
  controller.resetState();
  // Had the keys still counted, one second would have moved the target to (0.75, -0.75).
  run(controller, 0.0, 1.0);
  EXPECT_FLOAT_EQ(0.0f, controller.offset().stage(0).value.x);
  EXPECT_FLOAT_EQ(0.0f, controller.offset().stage(0).value.y);
  // After stopNow the stages are gone; an update leaves the model alone.
  controller.stopNow();
  EXPECT_EQ(0, controller.offset().stageCount());
  controller.setMoveRight(true);
  EXPECT_TRUE(controller.update(frameAfter(2.0, 0.1)));
  EXPECT_FLOAT_EQ(1.0f, model->worldTransform().t.x);
}

// The record built from its field list: base pose, limits, the smoother's
// record (f64 spare, output, u32 count, 24-byte stages) and eight f32.
std::string recordBytes(const Matrix34& base, const Vector3& limits, const VectorSmoother& offset) {
  // The expected bytes come from the controller's accessors and never from save itself, so a wrong
  // order or width in save shows up as a difference.
  LeBytes b;
  for (const Vector3& row : base.axes.row) b.f32(row.x).f32(row.y).f32(row.z);
  b.f32(base.t.x).f32(base.t.y).f32(base.t.z);
  b.f32(limits.x).f32(limits.y).f32(limits.z);
  std::string bytes = b.str();
  appendF64(bytes, offset.spare());
  LeBytes s;
  s.f32(offset.output().x).f32(offset.output().y).f32(offset.output().z);
  s.u32(uint32_t(offset.stageCount()));
  bytes += s.str();
  for (int32_t i = 0; i < offset.stageCount(); ++i) {
    // One stage takes 4 bytes of delay, 12 of value and 8 of time, the 24 bytes counted in the
    // size check.
    const VectorSmootherStage& stage = offset.stage(i);
    LeBytes st;
    st.f32(stage.delay).f32(stage.value.x).f32(stage.value.y).f32(stage.value.z);
    bytes += st.str();
    appendF64(bytes, stage.time);
  }
  LeBytes kept;
  // The trailing values are expected to be zero in the records these tests save.
  for (int i = 0; i < PositionController::kKeptValues; ++i) kept.f32(0.0f);
  return bytes + kept.str();
}

TEST_F(PositionControllerTest, TheRecordMatchesItsFieldsAndRoundTrips) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  // Three different limits, all unlike the defaults, expose swapped components as well as a load
  // that leaves the limits alone.
  controller.setLimits(Vector3(1.5f, 0.5f, 0.25f));
  controller.setMoveLeft(true);
  run(controller, 0.0, 0.5);
  MemoryStream saved;
  const int32_t written = controller.save(saved);
  const std::string bytes = streamBytes(saved);
  EXPECT_EQ(int32_t(bytes.size()), written);
  // The sum is 188 bytes: pose, limits, spare, output, stage count, three stages and the kept
  // values.
  EXPECT_EQ(48 + 12 + 8 + 12 + 4 + 3 * 24 + 32, written);
  EXPECT_EQ(recordBytes(controller.basePose(), controller.limits(), controller.offset()), bytes);

  PositionController other(*model);
  // The key is held before the load on purpose: were it still held afterwards, the half second run
  // at the end would move the target by 0.375, from -0.375 to 0.
  other.setMoveRight(true);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(written, other.load(in));
  EXPECT_FLOAT_EQ(1.5f, other.limits().x);
  // Loading let go of the held key: the target stays where it was saved.
  const float savedX = controller.offset().stage(0).value.x;
  EXPECT_FLOAT_EQ(savedX, other.offset().stage(0).value.x);
  // The load clears the smoother's stamps; saved again, the bytes agree
  // apart from them.
  MemoryStream again;
  EXPECT_EQ(written, other.save(again));
  EXPECT_EQ(recordBytes(other.basePose(), other.limits(), other.offset()), streamBytes(again));
  run(other, 0.5, 0.5);
  EXPECT_FLOAT_EQ(savedX, other.offset().stage(0).value.x);
}

TEST_F(PositionControllerTest, DamagedRecordsFailWithoutHarm) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  MemoryStream saved;
  const int32_t written = controller.save(saved);
  const std::string bytes = streamBytes(saved);

  // Every cut record fails, logged, and leaves the limits as they were.
  for (int32_t cut = 0; cut < written; ++cut) {
    PositionController target(*model);
    target.setLimits(Vector3(0.5f, 0.5f, 0.5f));
    LogCapture log;
    MemoryStream in(bytes.data(), cut);
    EXPECT_LT(target.load(in), 0) << cut;
    EXPECT_FALSE(log.messages().empty()) << cut;
    EXPECT_FLOAT_EQ(0.5f, target.limits().x) << cut;
  }
  // A stage count far beyond the bytes left, and a NaN limit.
  std::string huge = bytes;
  const uint32_t count = 0x7FFFFFFF;
  // The stage count follows pose, limits, spare and output, at byte 80. The value is the largest
  // positive int32_t, so a check for negative counts alone would not stop it.
  std::memcpy(&huge[48 + 12 + 8 + 12], &count, 4);
  std::string nan = bytes;
  const float notANumber = std::nanf("");
  std::memcpy(&nan[48], &notANumber, 4);
  for (const std::string& damaged : {huge, nan}) {
    PositionController target(*model);
    LogCapture log;
    MemoryStream in(damaged.data(), int32_t(damaged.size()));
    EXPECT_LT(target.load(in), 0);
    EXPECT_TRUE(log.contains("Position controller of [crate_1]"));
  }
}

TEST_F(PositionControllerTest, MutatedRecordsLoadOrFailAndTheControllerStillRuns) {
  ASSERT_NE(nullptr, model);
  PositionController controller(*model);
  controller.setMoveRight(true);
  run(controller, 0.0, 0.3);
  MemoryStream saved;
  controller.save(saved);
  const std::string bytes = streamBytes(saved);
  uint32_t seed = 12345u;
  LogCapture log;
  for (int round = 0; round < 400; ++round) {
    std::string mutated = bytes;
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      // A fixed seed and unsigned arithmetic, which wraps by definition, give the same mutations
      // on every run. The low bits of such a generator repeat quickly, so position and byte value
      // are taken from higher ones.
      seed = seed * 1103515245u + 12345u;
      const size_t at = (seed >> 8) % mutated.size();
      mutated[at] = char((seed >> 16) & 0xFF);
    }
    seed = seed * 1103515245u + 12345u;
    // Every fifth round also cuts the record to a length between 0 and one less than its size, so
    // an empty record can occur.
    if (round % 5 == 0) mutated.resize((seed >> 8) % mutated.size());
    PositionController target(*model);
    MemoryStream in(mutated.data(), int32_t(mutated.size()));
    const int32_t result = target.load(in);
    EXPECT_LE(result, int32_t(mutated.size()));
    target.setMoveForward(true);
    // The update runs whether or not the load succeeded, since a refused record must also leave a
    // controller that can go on. Its result is not compared, because the mutated values that were
    // accepted are arbitrary.
    target.update(frameAfter(1.0, 0.1));
  }
}

}  // namespace
