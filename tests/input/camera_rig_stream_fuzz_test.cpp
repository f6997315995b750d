// Deterministic mutation loops over the saved forms of the two pointer
// camera rigs. Each mutated record must be refused or read without a crash,
// an out-of-bounds access or a hang; either way the rig goes on turning and
// evaluating. Run under AddressSanitizer with -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "input/pointer_camera_rig.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// The smoother's u32 stage count follows its 60-byte head.
constexpr size_t kStageCountAt = 60;

// Reads one mutated record into a fresh rig and drives the rig afterwards;
// true when the record was accepted.
template <typename Rig>
bool readAndDrive(const std::string& data, int round) {
  MemoryStream in(data.data(), int32_t(data.size()));
  Rig rig;
  const int32_t result = rig.read(in);
  EXPECT_LE(in.tell(), in.size());
  if (result >= 0) {
    EXPECT_EQ(in.tell(), result);
    EXPECT_LE(rig.orientation().stageCount(), 64);
    MemoryStream out;
    EXPECT_EQ(result, rig.write(out));
  } else {
    EXPECT_EQ(Rig::kStages, rig.orientation().stageCount());
  }
  Matrix34 eye;
  rig.turn(float(round % 50) - 25.0f, float(round % 90) - 45.0f, frameAt(8.0));
  rig.evaluate(eye, frameAt(8.1));
  rig.evaluate(eye, frameAt(8.2));
  rig.release();
  return result >= 0;
}

}  // namespace

TEST(CameraRigStreamFuzz, CharacterRigRecords) {
  LogCapture quiet;  // the refusals are expected
  PointerCameraRig seed;
  seed.setOffset(Vector3(0.1f, 0.2f, 0.3f));
  seed.setDistance(1.5f);
  seed.setEyeHeightNow(1.6f);
  seed.alignTo(Matrix34(1.0f), frameAt(5.0));
  seed.turn(30.0f, -12.0f, frameAt(5.1));
  seed.setEyeHeightTarget(1.0f, frameAt(5.1));
  Matrix34 eye;
  seed.evaluate(eye, frameAt(5.15));
  MemoryStream seedStream;
  ASSERT_GT(seed.write(seedStream), 0);
  seed.release();
  const std::string seedBytes = streamBytes(seedStream);

  StreamMutator mutator(20241015);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    if (readAndDrive<PointerCameraRig>(mutator.mutate(seedBytes, kStageCountAt), round)) {
      ++accepted;
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(accepted, 0) << "the mutations should leave some records readable";
}

TEST(CameraRigStreamFuzz, FixedRigRecords) {
  LogCapture quiet;
  FixedCameraRig seed;
  Matrix34 pose(1.0f);
  pose.t = Vector3(4.0f, 5.0f, 6.0f);
  seed.setPose(pose, frameAt(5.0));
  seed.setDistance(2.0f);
  seed.turn(-20.0f, 8.0f, frameAt(5.1));
  seed.follow(frameAt(5.15));
  MemoryStream seedStream;
  ASSERT_GT(seed.write(seedStream), 0);
  seed.release();
  const std::string seedBytes = streamBytes(seedStream);

  StreamMutator mutator(20241016);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    if (readAndDrive<FixedCameraRig>(mutator.mutate(seedBytes, kStageCountAt), round)) {
      ++accepted;
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(accepted, 0) << "the mutations should leave some records readable";
}
