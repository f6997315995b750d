// The game camera's data: what a new camera holds, reinitialisation, and its
// saved record checked against bytes laid out by hand from the pose payload
// and smoother records, including long masks and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/game_camera.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Builds the expected record as a byte string, each number with its low byte first, and holds the
// camera's write and read against it. Small helpers make the fields, GameCameraRecord joins them
// in stored order, and the damage cases replace a part, cut the record short or alter its bytes
// before reading it. A refused read must return a negative result and leave a camera that writes
// the same bytes as gameCameraResetBytes. An accepted one must survive being written and read
// again.
std::string gameCameraU32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char((v >> (8 * i)) & 0xff);
  return out;
}
// Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3f800000 and is stored
// as 00 00 80 3f.
std::string gameCameraF32(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  return gameCameraU32(bits);
}
// The low half goes first, so 1.0 ends in the bytes f0 3f.
std::string gameCameraF64(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  return gameCameraU32(uint32_t(bits)) + gameCameraU32(uint32_t(bits >> 32));
}
std::string gameCameraZeros(size_t n) { return std::string(n, '\0'); }
// The length stands in front as 16 bits, low byte first, with no terminator behind the text:
// "hall" gives 04 00 and four characters, and 300 characters start with 2c 01.
std::string gameCameraText16(const std::string& text) {
  return std::string(1, char(text.size() & 0xff)) + char(text.size() >> 8) + text;
}

// A camera pose's payload as the record stores it: 4 x 9 limit floats, the
// two ranges, the second pose (x, y, z axis rows, translation). `limit`
// stands in the first and the last limit value; `second` is the
// translation of a second pose with identity axes (none when zero).
std::string gameCameraPose(float limit, float minRange, float maxRange, const Vector3& second) {
  // 1 + 34 + 1 floats make the 36 limits, 144 bytes; with 8 for the ranges and 48 for the second
  // pose a payload is always 200 bytes.
  std::string out = gameCameraF32(limit) + gameCameraZeros(4 * 34) + gameCameraF32(limit);
  out += gameCameraF32(minRange) + gameCameraF32(maxRange);
  // A zero translation stands for no second pose, and then the axes are zero too, so this helper
  // cannot lay out a second pose at the origin.
  if (second.x == 0.0f && second.y == 0.0f && second.z == 0.0f) {
    out += gameCameraZeros(48);
  } else {
    out += hex("00 00 80 3f 00 00 00 00 00 00 00 00");
    out += hex("00 00 00 00 00 00 80 3f 00 00 00 00");
    out += hex("00 00 00 00 00 00 00 00 00 00 80 3f");
    out += gameCameraF32(second.x) + gameCameraF32(second.y) + gameCameraF32(second.z);
  }
  return out;
}

// A new camera pose's payload: limits 0, ranges 1 and 100, no second pose.
const std::string& gameCameraDefaultPose() {
  static const std::string bytes = gameCameraZeros(144) +                     // limits, 36 floats 0
                                   hex("00 00 80 3f") + hex("00 00 c8 42") +  // ranges 1 and 100
                                   gameCameraZeros(48);                       // no second pose
  return bytes;
}

// A smoother of three stages, delays 0.9, 1.0 and 1.1, all else zero.
std::string gameCameraSmoother(double spare) {
  // 8 + 12 + 4 + 3 * 24 = 96 bytes, a stage being a delay of 4, a value of 12 and a time of 8.
  return gameCameraF64(spare) +                               // spare
         gameCameraZeros(12) +                                // output
         hex("03 00 00 00") +                                 // stage count
         hex("66 66 66 3f") + gameCameraZeros(12 + 8) +       // 0.9, value, time
         hex("00 00 80 3f") + gameCameraZeros(12 + 8) +       // 1.0
         hex("cd cc 8c 3f") + gameCameraZeros(12 + 8);        // 1.1
}

// The record in its parts, so that a case can spoil one of them.
struct GameCameraRecord {
  std::string flags = hex("00 00 00 00");
  std::string workingPose = gameCameraDefaultPose();
  std::string workingPose2 = gameCameraDefaultPose();
  std::string mask = hex("00 00");
  std::string look = gameCameraSmoother(0.0);
  std::string position = gameCameraSmoother(0.0);
  std::string flyer = gameCameraSmoother(0.0);
  std::string lastPosition = gameCameraZeros(12);
  std::string nextMask = hex("00 00");
  // In order: index, distance, parameter and kind. The index is the integer -1 and the distance
  // the float -1.0, hence the different bytes.
  std::string slot = hex("ff ff ff ff") + hex("00 00 80 bf") + gameCameraZeros(8);  // -1, -1, 0, 0
  std::string slotPose = gameCameraDefaultPose();
  std::string slotPose2 = gameCameraDefaultPose();

  // This order is the stored format itself. Moving a part here changes what every test expects of
  // write and read.
  std::string bytes() const {
    return flags + workingPose + workingPose2 + mask + look + position + flyer + lastPosition +
           nextMask + slot + slotPose + slotPose2;
  }
};

// Where the look smoother's stage count lies in the default record.
constexpr size_t kGameCameraLookCountAt = 4 + 200 + 200 + 2 + 8 + 12;

// Gives the three smoothers different spares and most other parts values of their own, so that
// fields read or written in the wrong order show up as a difference.
GameCameraRecord gameCameraFilledRecord() {
  GameCameraRecord r;
  // The three flags that the write test sets, combined; stored as 22 20 00 00.
  r.flags = gameCameraU32(0x2022);
  r.workingPose = gameCameraPose(0.5f, 2.0f, 50.0f, Vector3(4, 0, 0));
  r.workingPose2 = gameCameraPose(0.0f, 1.0f, 100.0f, Vector3());
  r.mask = gameCameraText16("hall");
  r.look = gameCameraSmoother(1.0);
  r.position = gameCameraSmoother(2.0);
  r.flyer = gameCameraSmoother(3.0);
  r.lastPosition = gameCameraF32(4) + gameCameraF32(5) + gameCameraF32(6);
  r.nextMask = gameCameraText16("hall.x");
  r.slot = gameCameraU32(2) + gameCameraF32(3.5f) + gameCameraF32(2.0f) + gameCameraU32(2);
  r.slotPose = gameCameraPose(-1.0f, 1.0f, 100.0f, Vector3(0, 1.5f, -2));
  r.slotPose2 = gameCameraPose(0.0f, 3.0f, 100.0f, Vector3());
  return r;
}

std::string gameCameraWritten(const GameCamera& camera) {
  MemoryStream out;
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_GT(camera.write(out), 0);
  return streamBytes(out);
}

// What a camera writes after a failed read: a new camera, marked changed.
std::string gameCameraResetBytes() {
  GameCameraRecord r;
  r.flags = hex("02 00 00 00");
  return r.bytes();
}

// Stage i is given delay + i * step: the default smoothing yields 0.9, 1.0 and 1.1, and {2, 0.5,
// 0.25} yields 0.5 and 0.75. A count of 0 is allowed and leaves no stages, whatever the delay and
// step.
TEST(GameCamera, ANewCameraHoldsNoCameraAndChainsItsSmoothers) {
  struct Case {
    GameCameraSmoothing smoothing;
    std::vector<float> delays;
  } cases[] = {
      {{}, {0.9f, 1.0f, 1.1f}},
      {{2, 0.5f, 0.25f}, {0.5f, 0.75f}},
      {{0, 1.0f, 1.0f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delays.size());
    GameCamera camera(nullptr, c.smoothing);
    EXPECT_EQ(0, camera.flags());
    EXPECT_EQ(-1, camera.active().index);
    EXPECT_EQ(-1.0f, camera.active().distance);
    EXPECT_EQ(-1, camera.candidate().index);
    EXPECT_STREQ("", camera.mask());
    EXPECT_TRUE(camera.cameraList().empty());
    for (const VectorSmoother* s :
         {&camera.lookSmoother(), &camera.positionSmoother(), &camera.flyerSmoother()}) {
      // Stops here on a wrong count, so that the loop below never asks for a stage that does not
      // exist.
      ASSERT_EQ(int32_t(c.delays.size()), s->stageCount());
      for (size_t i = 0; i < c.delays.size(); ++i) {
        EXPECT_FLOAT_EQ(c.delays[i], s->stage(int32_t(i)).delay);
      }
    }
  }
}

// Reinitialising is not a full reset: the next mask stays, and the changed flag is added to the
// flags already set instead of replacing them.
TEST(GameCamera, ReinitialiseEmptiesTheListAndMaskAndMarksTheCameraChanged) {
  GameCamera camera(nullptr);
  ZelkPose_Camera waypoint;
  camera.cameraList().push_back(&waypoint);
  camera.setMask("hall");
  camera.setNextMask("yard");
  camera.setFlags(GameCamera::kFlagInCameraArea);
  camera.reinitialise();
  EXPECT_TRUE(camera.cameraList().empty());
  EXPECT_STREQ("", camera.mask());
  EXPECT_STREQ("yard", camera.nextMask());
  EXPECT_EQ(GameCamera::kFlagInCameraArea | GameCamera::kFlagChanged, camera.flags());

  // Cleared first, so that the changed flag found below can come only from markChanged.
  camera.setFlags(0);
  camera.markChanged();
  EXPECT_EQ(GameCamera::kFlagChanged, camera.flags());
}

TEST(GameCamera, MasksKeepAtMost127Characters) {
  GameCamera camera(nullptr);
  const std::string longer(200, 'm');
  camera.setMask(longer.c_str());
  camera.setNextMask(longer.c_str());
  EXPECT_EQ(longer.substr(0, 127), camera.mask());
  EXPECT_EQ(longer.substr(0, 127), camera.nextMask());
  // Null is accepted and empties the mask, even when a long one was held.
  camera.setMask(nullptr);
  EXPECT_STREQ("", camera.mask());
}

TEST(GameCamera, TheDestructorReleasesItsSmoothers) {
  // Starts before the camera exists and outlasts it, so it catches what the destructor logs.
  LogCapture log;
  { GameCamera camera(nullptr); }
  EXPECT_FALSE(log.contains("Release vector smoother"));
}

TEST(GameCamera, ANewCameraWritesTheDefaultRecord) {
  const std::string expected = GameCameraRecord().bytes();
  // 4 flags + 2 * 200 poses + 2 mask + 3 * 96 smoothers + 12 last position + 2 next mask + 16 slot
  // + 2 * 200 slot poses = 1124. This guards the helpers before the camera is compared with them.
  ASSERT_EQ(1124u, expected.size());
  // The smoothing is passed explicitly so that the bytes do not depend on the global camera
  // settings, which the one-argument form follows.
  GameCamera camera(nullptr, GameCameraSmoothing());
  MemoryStream out;
  EXPECT_EQ(1124, camera.write(out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));
}

TEST(GameCamera, AFilledRecordWritesAndReadsInItsOrderWithoutNamesOrPlacements) {
  const std::string expected = gameCameraFilledRecord().bytes();

  GameCamera camera(nullptr, GameCameraSmoothing());
  camera.setFlags(GameCamera::kFlagChanged | GameCamera::kFlagWorkingPosesSet |
                  GameCamera::kFlagNoCursorHint);
  // The names and transforms set in this test have no counterpart in the expected bytes; if write
  // stored them, the comparison would fail.
  camera.workingPose().setName("hall.line");
  camera.workingPose().transform.t = Vector3(1, 2, 3);
  camera.workingPose().limits[0][0] = 0.5f;
  // The last of the 4 x 9 limits, number 35 counting from 0; with the first one set as well, both
  // ends of the block are pinned down.
  camera.workingPose().limits[3][8] = 0.5f;
  camera.workingPose().minRange = 2.0f;
  camera.workingPose().maxRange = 50.0f;
  camera.workingPose().secondPose = Matrix34(1.0f);
  camera.workingPose().secondPose.t = Vector3(4, 0, 0);
  camera.workingPose2().setName("hall.pair");
  camera.workingPose2().transform.t = Vector3(0, 1.5f, -2);
  camera.setMask("hall");
  camera.lookSmoother().setSpare(1.0);
  camera.positionSmoother().setSpare(2.0);
  camera.flyerSmoother().setSpare(3.0);
  camera.lastPosition() = Vector3(4, 5, 6);
  camera.setNextMask("hall.x");
  camera.active().index = 2;
  camera.active().distance = 3.5f;
  camera.active().parameter = 2.0f;
  camera.active().kind = 2;
  camera.active().pose.setName("hall.line=2");
  camera.active().pose.limits[0][0] = -1.0f;
  camera.active().pose.limits[3][8] = -1.0f;
  camera.active().pose.secondPose = Matrix34(1.0f);
  camera.active().pose.secondPose.t = Vector3(0, 1.5f, -2);
  camera.active().pose2.setName("hall.line.b");
  camera.active().pose2.minRange = 3.0f;
  MemoryStream out;
  EXPECT_EQ(int32_t(expected.size()), camera.write(out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  MemoryStream in;
  fillStream(in, expected);
  GameCamera loaded(nullptr, GameCameraSmoothing());
  ZelkPose_Camera waypoint;
  // The camera is filled with old data before the read, to show that loading replaces the list,
  // mask, names and placements instead of adding to them.
  loaded.cameraList().push_back(&waypoint);
  loaded.setMask("old");
  loaded.workingPose().setName("before the load");
  loaded.workingPose().transform.t = Vector3(9, 9, 9);
  loaded.active().pose.setName("before the load");
  // The result is the number of bytes read, so equality means that the whole record was consumed.
  ASSERT_EQ(int32_t(expected.size()), loaded.read(in));
  EXPECT_TRUE(loaded.cameraList().empty());
  EXPECT_EQ(0x2022, loaded.flags());
  // Names and placements are not stored: the poses come back nameless at
  // the identity, with their payloads.
  EXPECT_STREQ("", loaded.workingPose().name());
  EXPECT_EQ(Vector3(), loaded.workingPose().transform.t);
  EXPECT_EQ(0.5f, loaded.workingPose().limits[0][0]);
  EXPECT_EQ(0.5f, loaded.workingPose().limits[3][8]);
  EXPECT_EQ(2.0f, loaded.workingPose().minRange);
  EXPECT_EQ(50.0f, loaded.workingPose().maxRange);
  EXPECT_EQ(Vector3(4, 0, 0), loaded.workingPose().secondPose.t);
  EXPECT_STREQ("", loaded.workingPose2().name());
  EXPECT_STREQ("hall", loaded.mask());
  EXPECT_EQ(1.0, loaded.lookSmoother().spare());
  EXPECT_EQ(2.0, loaded.positionSmoother().spare());
  EXPECT_EQ(3.0, loaded.flyerSmoother().spare());
  EXPECT_EQ(Vector3(4, 5, 6), loaded.lastPosition());
  EXPECT_STREQ("hall.x", loaded.nextMask());
  EXPECT_EQ(2, loaded.active().index);
  EXPECT_EQ(3.5f, loaded.active().distance);
  EXPECT_EQ(2.0f, loaded.active().parameter);
  EXPECT_EQ(2, loaded.active().kind);
  EXPECT_STREQ("", loaded.active().pose.name());
  EXPECT_EQ(-1.0f, loaded.active().pose.limits[3][8]);
  EXPECT_TRUE(loaded.active().pose.hasSecondPose());
  EXPECT_EQ(3.0f, loaded.active().pose2.minRange);
  // Writing the loaded camera again must give the same bytes, which also covers the fields not
  // checked one by one above.
  EXPECT_EQ(hexOf(expected), hexOf(gameCameraWritten(loaded)));
}

// 128 is the first length to be cut. The reader must still step over the characters it drops: with
// 300 stored it keeps 127 and skips 173, or every later field would be read from the wrong place.
TEST(GameCamera, StoredMasksKeepAtMost127CharactersAndTheRecordReadsOn) {
  struct Case {
    size_t stored;
    size_t kept;
  } cases[] = {{127, 127}, {128, 127}, {300, 127}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    GameCameraRecord record = gameCameraFilledRecord();
    record.mask = gameCameraText16(std::string(c.stored, 'k'));
    record.nextMask = gameCameraText16(std::string(c.stored, 'n'));
    MemoryStream in;
    fillStream(in, record.bytes());
    GameCamera camera(nullptr, GameCameraSmoothing());
    // Dropped characters count in the result too, so it equals the stored size and not the size of
    // what was kept.
    ASSERT_EQ(int32_t(record.bytes().size()), camera.read(in));
    EXPECT_EQ(std::string(c.kept, 'k'), camera.mask());
    EXPECT_EQ(std::string(c.kept, 'n'), camera.nextMask());
    // The fields behind each mask were read from their own bytes.
    EXPECT_EQ(3.0, camera.flyerSmoother().spare());
    EXPECT_EQ(Vector3(4, 5, 6), camera.lastPosition());
    EXPECT_EQ(2, camera.active().index);
  }
}

TEST(GameCamera, ADamagedSmootherLeavesANewChangedCamera) {
  GameCameraRecord record = gameCameraFilledRecord();
  // 20 bytes of spare and output, then a count of 65 with all 65 stages of 24 bytes present. The
  // stream is long enough, so it is the count that makes the read fail. Being the last smoother,
  // it fails after poses, mask and two smoothers were read, and none of that may remain.
  record.flyer = gameCameraZeros(20) + gameCameraU32(65) + gameCameraZeros(65 * 24);
  MemoryStream in;
  fillStream(in, record.bytes());
  GameCamera camera(nullptr, GameCameraSmoothing());
  LogCapture log;
  EXPECT_LT(camera.read(in), 0);
  EXPECT_TRUE(log.contains("above the limit")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(hexOf(gameCameraResetBytes()), hexOf(gameCameraWritten(camera)));
}

TEST(GameCamera, EveryCutOfTheRecordFailsCleanly) {
  const std::string full = gameCameraFilledRecord().bytes();
  const std::string reset = gameCameraResetBytes();
  // Runs from an empty stream to one byte short of the full record; the full length is left out
  // because it reads successfully.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    MemoryStream in;
    fillStream(in, full.substr(0, n));
    GameCamera camera(nullptr, GameCameraSmoothing());
    // Gives the camera something to lose: even a cut at 0 bytes must clear this mask, not just
    // leave the camera as it was.
    camera.setMask("before");
    LogCapture log;
    EXPECT_LT(camera.read(in), 0);
    EXPECT_EQ(reset, gameCameraWritten(camera));
  }
}

TEST(GameCamera, DamagedRecordsReadCleanly) {
  // A fixed starting number, so that a failing round can be run again under the same number in the
  // trace.
  StreamMutator mutator(0x6a3e1104u);
  const std::string seed = GameCameraRecord().bytes();
  const std::string reset = gameCameraResetBytes();
  int accepted = 0;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    // The offset passed along is 4 + 200 + 200 + 2 + 8 + 12 = 426. It holds only for a seed with
    // an empty mask, as a longer one pushes the smoothers back.
    const std::string bytes = mutator.mutate(seed, kGameCameraLookCountAt);
    MemoryStream in;
    fillStream(in, bytes);
    GameCamera camera(nullptr, GameCameraSmoothing());
    LogCapture log;
    const int32_t result = camera.read(in);
    const std::string written = gameCameraWritten(camera);
    if (result < 0) {
      EXPECT_EQ(reset, written);
      continue;
    }
    ++accepted;
    // May be less than the size, since a record that ends early leaves bytes behind it unread.
    EXPECT_LE(result, int32_t(bytes.size()));
    // What was accepted reads back as it was written.
    MemoryStream again;
    // Uses the bytes the camera wrote, not the mutated input, because the two may differ: an
    // overlong mask, for instance, is cut when read.
    fillStream(again, written);
    GameCamera copy(nullptr, GameCameraSmoothing());
    EXPECT_EQ(int32_t(written.size()), copy.read(again));
    EXPECT_EQ(written, gameCameraWritten(copy));
  }
  // If every round were refused, the round trip above would never run and the test would pass
  // without checking it.
  EXPECT_GT(accepted, 0);
}

}  // namespace
