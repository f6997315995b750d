// The saved forms of the two pointer camera rigs, checked against bytes
// written from the field table, and their refusal of damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "input/pointer_camera_rig.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// The smoother's head after setAll with the identity at game time 2:
// start time 2, target identity, output identity, then the stage count.
std::string identityHead(const char* count) {
  return hex("00 00 00 00 00 00 00 40") +             // f64 start time 2
         hex("00 00 80 3f 00 00 00 00 00 00 00 00") +  // target X (1, 0, 0)
         hex("00 00 00 00 00 00 80 3f 00 00 00 00") +  // target Y (0, 1, 0)
         hex("00 00 00 00 00 00 00 00 00 00 80 3f") +  // target Z (0, 0, 1)
         hex("00 00 00 00 00 00 00 00 00 00 00 00") +  // output x, y, z 0
         hex("00 00 80 3f") +                          // output w 1
         hex(count);                                   // u32 stage count
}

// A stage at the identity stamped 2, after its delay; `y` is the bytes of
// the quaternion's y, a zero whose sign the fixed rig's pose leaves.
std::string identityStage(const char* delay, const char* y = "00 00 00 00") {
  return hex(delay) +
         hex("00 00 00 00") + hex(y) + hex("00 00 00 00") +  // x, y, z 0
         hex("00 00 80 3f") +                                // w 1
         hex("00 00 00 00") +                                // reserved
         hex("00 00 00 00 00 00 00 40");                     // f64 time 2
}

// Offset (1, −2, 0.5), distance 4, eye height 1.5 blending from 1.5
// towards 1 since game time 2, over 0.2 s.
const std::string& characterGolden() {
  static const std::string bytes =
      identityHead("03 00 00 00") +
      identityStage("cd cc 4c 3e") +  // delay 0.2
      identityStage("9a 99 99 3e") +  // delay 0.3
      identityStage("cd cc cc 3e") +  // delay 0.4
      hex("00 00 80 3f") +            // offset x 1
      hex("00 00 00 c0") +            // offset y -2
      hex("00 00 00 3f") +            // offset z 0.5
      hex("00 00 80 40") +            // distance 4
      hex("00 00 c0 3f") +            // eye height 1.5
      hex("00 00 c0 3f") +            // start value 1.5
      hex("00 00 80 3f") +            // target 1
      hex("00 00 00 40") +            // blend start time 2
      hex("cd cc 4c 3e");             // blend duration 0.2
  return bytes;
}

// Pivot (1, 2, 3), distance 2.5, looking along the pose whose Z row is
// (0, 0, −1). Negating that row gives (−0, −0, 1), whose quaternion has
// y = (m20 − m02)/4 = −0; the target matrix of (0, −0, 0, 1) carries that
// sign into two of its zeros.
const std::string& fixedGolden() {
  const char* negativeZero = "00 00 00 80";
  static const std::string bytes =
      hex("00 00 00 00 00 00 00 40") +             // f64 start time 2
      hex("00 00 80 3f 00 00 00 00 00 00 00 00") +  // target X (1, 0, 0)
      hex("00 00 00 80 00 00 80 3f 00 00 00 00") +  // target Y (2(xy − zw) = −0, 1, 0)
      hex("00 00 00 00 00 00 00 80 00 00 80 3f") +  // target Z (0, 2(yz − xw) = −0, 1)
      hex("00 00 00 00 00 00 00 80 00 00 00 00") +  // output x 0, y −0, z 0
      hex("00 00 80 3f") +                          // output w 1
      hex("04 00 00 00") +                          // u32 stage count 4
      identityStage("cd cc cc 3d", negativeZero) +  // delay 0.1
      identityStage("cd cc 4c 3e", negativeZero) +  // delay 0.2
      identityStage("9a 99 99 3e", negativeZero) +  // delay 0.3
      identityStage("cd cc cc 3e", negativeZero) +  // delay 0.4
      hex("00 00 20 40") +                          // distance 2.5
      hex("00 00 80 3f") +                          // pivot x 1
      hex("00 00 00 40") +                          // pivot y 2
      hex("00 00 40 40");                           // pivot z 3
  return bytes;
}

Matrix34 fixedPose() {
  Matrix34 pose(1.0f);
  pose.axes.row[2] = Vector3(0.0f, 0.0f, -1.0f);
  pose.t = Vector3(1.0f, 2.0f, 3.0f);
  return pose;
}

std::string withFloatAt(std::string bytes, size_t at, uint32_t bits) {
  std::memcpy(&bytes[at], &bits, 4);
  return bytes;
}

}  // namespace

TEST(CameraRigStream, TheCharacterRigWritesItsFieldsInOrder) {
  PointerCameraRig rig;
  rig.setEyeHeightNow(1.5f);
  rig.setEyeHeightTarget(1.0f, frameAt(2.0));
  rig.setOffset(Vector3(1.0f, -2.0f, 0.5f));
  rig.setDistance(4.0f);
  rig.alignTo(Matrix34(1.0f), frameAt(2.0));
  MemoryStream out;
  EXPECT_EQ(196, rig.write(out));
  EXPECT_EQ(hexOf(characterGolden()), hexOf(streamBytes(out)));
  rig.release();
}

TEST(CameraRigStream, TheCharacterRigReadsTheGoldenBytes) {
  MemoryStream in;
  fillStream(in, characterGolden());
  PointerCameraRig rig;
  ASSERT_EQ(196, rig.read(in));
  EXPECT_EQ(Vector3(1.0f, -2.0f, 0.5f), rig.offset());
  EXPECT_EQ(4.0f, rig.distance());
  EXPECT_EQ(1.5f, rig.eyeHeight());
  EXPECT_EQ(1.5f, rig.eyeHeightStart());
  EXPECT_EQ(1.0f, rig.eyeHeightTarget());
  EXPECT_EQ(2.0f, rig.blendStartTime());
  EXPECT_FLOAT_EQ(0.2f, rig.blendDuration());
  EXPECT_EQ(identityQuaternion(), rig.orientation().output());
  ASSERT_EQ(3, rig.orientation().stageCount());
  // Reading restarts the chain at the next follow.
  EXPECT_EQ(-1.0, rig.orientation().startTime());
  EXPECT_EQ(-1.0, rig.orientation().stage(2).time);
  rig.advance(frameAt(2.1));
  EXPECT_NEAR(1.25f, rig.eyeHeight(), 1e-5);
  rig.release();
}

TEST(CameraRigStream, TheFixedRigWritesAndReadsItsFieldsInOrder) {
  FixedCameraRig rig;
  rig.setPose(fixedPose(), frameAt(2.0));
  rig.setDistance(2.5f);
  MemoryStream out;
  EXPECT_EQ(208, rig.write(out));
  EXPECT_EQ(hexOf(fixedGolden()), hexOf(streamBytes(out)));
  rig.release();

  MemoryStream in;
  fillStream(in, fixedGolden());
  FixedCameraRig loaded;
  ASSERT_EQ(208, loaded.read(in));
  EXPECT_EQ(2.5f, loaded.distance());
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), loaded.pivot());
  EXPECT_EQ(4, loaded.orientation().stageCount());
  Matrix34 eye;
  loaded.evaluate(eye, frameAt(3.0));
  EXPECT_EQ(Vector3(1.0f, 2.0f, 5.5f), eye.t);
  loaded.release();
}

TEST(CameraRigStream, DamagedRecordsAreRefusedAndLeaveAWorkingRig) {
  const uint32_t notANumber = 0x7fc00000u;
  struct Case {
    const char* what;
    bool character;
    std::string bytes;
    const char* message;
  };
  const std::string& c = characterGolden();
  const std::string& f = fixedGolden();
  const Case cases[] = {
      {"character rig cut in its own fields", true, c.substr(0, c.size() - 4),
       "Pointer camera rig is truncated in saved data"},
      {"character eye height not a number", true, withFloatAt(c, 176, notANumber),
       "Pointer camera rig holds a value that is not a finite number in saved data"},
      {"character rig cut in the smoother", true, c.substr(0, 40),
       "Quad smoother is truncated in saved data"},
      {"fixed rig cut in its own fields", false, f.substr(0, f.size() - 1),
       "Fixed camera rig is truncated in saved data"},
      {"fixed pivot infinite", false, withFloatAt(f, 200, 0x7f800000u),
       "Fixed camera rig holds a value that is not a finite number in saved data"},
      {"fixed rig with too many stages", false, withFloatAt(f, 60, 1000u),
       "Quad smoother stage count [1000] is above the limit of 64 in saved data"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LogCapture log;
    MemoryStream in;
    fillStream(in, k.bytes);
    Matrix34 eye;
    if (k.character) {
      PointerCameraRig rig;
      rig.setOffset(Vector3(7.0f, 8.0f, 9.0f));
      rig.setEyeHeightNow(1.25f);
      EXPECT_LT(rig.read(in), 0);
      EXPECT_EQ(Vector3(7.0f, 8.0f, 9.0f), rig.offset());
      EXPECT_EQ(1.25f, rig.eyeHeight());
      EXPECT_EQ(3, rig.orientation().stageCount());
      rig.evaluate(eye, frameAt(5.0));
      rig.release();
    } else {
      FixedCameraRig rig;
      rig.setDistance(6.0f);
      EXPECT_LT(rig.read(in), 0);
      EXPECT_EQ(6.0f, rig.distance());
      EXPECT_EQ(4, rig.orientation().stageCount());
      rig.evaluate(eye, frameAt(5.0));
      rig.release();
    }
    EXPECT_TRUE(log.has(k.message)) << testing::PrintToString(log.texts());
  }
}
