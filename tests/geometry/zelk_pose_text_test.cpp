// The text pose record: golden lines, byte-exact round trips, the hex rules,
// the missing-line table, the import that always moves on, and the XML form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "core/xml_writer.h"
#include "geometry/pose_hex.h"
#include "geometry/zelk_pose.h"
#include "tests/geometry/pose_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Writes waypoint poses to a memory stream, compares the bytes with expected text and reads them
// back through readPose and readPoses. writtenText and readOne carry the text in the two
// directions; the tests then check the result code, the fields, the log and where the stream
// stands. A positive result comes with a pose and a negative one without, -2 being kept for the
// end of the stream. kNext goes behind a broken record to show that a refusal leaves the following
// record readable. The XML tests build elements under a root node and compare names, values and
// order.
const std::string kIdentityText =
    "0000803F000000000000000000000000"
    "0000803F000000000000000000000000"
    "0000803F000000000000000000000000";

// A record that follows the one under test; it must always read.
const std::string kNext = "\r\n\r\ntype Point\r\nid next\r\npose " + kIdentityText + "\r\n";

// Also holds writeText to its return rule: the result is the number of bytes now in the stream.
// That fits only a pose that can be written, so the test of overlong point lists, where the result
// is -1, calls writeText directly.
std::string writtenText(const ZelkPose& pose) {
  MemoryStream out;
  const int32_t n = pose.writeText(out);
  EXPECT_EQ(n, out.size());
  return streamBytes(out);
}

// Reads one record from the text; the result and the pose.
std::unique_ptr<ZelkPose> readOne(MemoryStream& in, int32_t& result) {
  // Starts as null because a refused record is expected to leave it so, and the callers test for
  // that. A pose that was read belongs to the caller, hence the unique_ptr around it.
  ZelkPose* pose = nullptr;
  result = readPose(in, pose, "game.txt");
  return std::unique_ptr<ZelkPose>(pose);
}

template <typename T>
T& as(ZelkPose& pose) {
  T* p = dynamic_cast<T*>(&pose);
  if (!p) ADD_FAILURE() << "pose of another kind";
  return *p;
}

}  // namespace

TEST(PoseText, ModelWritesItsLines) {
  ZelkPose_Model model;
  model.setName("crate_1");
  model.size = Vector3(1, 2, 1);
  model.textureSet = 3;
  model.setObjectName("crate", false);
  model.setAnimation("idle", false);
  ASSERT_TRUE(model.trajectory.resize(1));
  model.trajectory[0] = Vector3(1, 0, 0);
  // Numbers stand as the hex of their little-endian bytes: 1.0f is 0x3F800000 and reads 0000803F,
  // the texture set 3 reads 03000000. A pose is twelve floats, so 96 digits. The face animation
  // was not set, yet its line is still written, with the space after the field name.
  const std::string expected = "\r\n\r\ntype Model\r\nid crate_1\r\npose " + kIdentityText +
                               "\r\nsize 0000803F000000400000803F\r\nmodel crate\r\n"
                               "animation idle\r\nface-animation \r\ntexture 03000000\r\n"
                               "count 01000000\r\ntrajectory 0000803F0000000000000000\r\n";
  EXPECT_EQ(expected, writtenText(model));
}

TEST(PoseText, KindLinesOfTheOtherKinds) {
  ZelkPose_Camera camera;
  camera.setName("c");
  // 144 zero bytes are 36 floats: the four limit records of nine floats each. An unset second pose
  // is written too, as 96 zeros. The ranges in the expected text are the defaults, 0000803F for 1
  // and 0000C842 for 100.
  const std::string zeros144(288, '0');
  EXPECT_EQ("\r\n\r\ntype Camera\r\nid c\r\npose " + kIdentityText + "\r\nlimit " + zeros144 +
                "\r\nmin_range 0000803F\r\nmax_range 0000C842\r\npose2 " + std::string(96, '0') +
                "\r\n",
            writtenText(camera));
  ZelkPose_Particle particle;
  particle.setName("p");
  // The leading dash belongs to the name and has to reach the particle line unchanged.
  particle.setObjectName("-sparks", false);
  EXPECT_EQ("\r\n\r\ntype Particle\r\nid p\r\npose " + kIdentityText +
                "\r\nsize 0000803F0000803F0000803F\r\nparticle -sparks\r\n",
            writtenText(particle));
  ZelkPose_Trigger trigger;
  trigger.setName("t");
  // The default trigger size: 0000003F is 0.5 and 3333B33E is 0.35. The row "trigger without size"
  // further down expects the same values after a read.
  EXPECT_EQ("\r\n\r\ntype Trigger\r\nid t\r\npose " + kIdentityText +
                "\r\nsize 0000003F3333B33E0000003F\r\n",
            writtenText(trigger));
}

TEST(PoseText, EmptyVolumeEndsWithAnEmptyItemsLine) {
  ZelkPose_Volume volume;
  volume.setName("area");
  const std::string text = writtenText(volume);
  // With no points the items line keeps its field name and the space, and nothing follows. The
  // read below must take that as a list of zero points and not as a bad line.
  EXPECT_EQ("\r\n\r\ntype Volume\r\nid area\r\npose " + kIdentityText +
                "\r\ncount 00000000\r\nitems \r\n",
            text);
  MemoryStream in;
  fillStream(in, text);
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = readOne(in, result);
  ASSERT_NE(back, nullptr);
  EXPECT_GT(result, 0);
  EXPECT_EQ(0, as<ZelkPose_Volume>(*back).outline.count());
}

TEST(PoseText, EveryKindRoundTripsByteExact) {
  LogCapture log;
  std::string all;
  std::vector<std::unique_ptr<ZelkPose>> poses = samplePoses();
  for (const auto& pose : poses) {
    SCOPED_TRACE(poseTypeName(pose->poseType()));
    const std::string text = writtenText(*pose);
    MemoryStream in;
    fillStream(in, text);
    int32_t result = 0;
    std::unique_ptr<ZelkPose> back = readOne(in, result);
    ASSERT_NE(back, nullptr);
    EXPECT_GT(result, 0);
    // The record must be used up to its last byte; anything left over would be taken for the start
    // of the next record in the joined text below.
    EXPECT_EQ(in.size(), in.tell());
    EXPECT_EQ(pose->poseType(), back->poseType());
    // Writing the copy again compares the fields that reach the text, for whatever kind it is,
    // without a comparison per kind.
    EXPECT_EQ(text, writtenText(*back));
    all += text;
  }
  // The whole set in a row, as a waypoint source holds it.
  MemoryStream in;
  // Records can simply be joined, since each one begins with its own two line breaks.
  fillStream(in, all);
  std::vector<std::unique_ptr<ZelkPose>> back;
  EXPECT_EQ(int32_t(poses.size()), readPoses(in, back, "game.txt"));
  ASSERT_EQ(poses.size(), back.size());
  for (size_t i = 0; i < poses.size(); ++i) {
    EXPECT_EQ(writtenText(*poses[i]), writtenText(*back[i]));
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST(PoseText, HexDecodesByLengthAndUpperCaseDigitsOnly) {
  // The length rule is text length / 2, rounded down, equal to n. Nine characters give 4 and pass,
  // seven give 3 and ten give 5, so both are refused for n = 4. A character outside 0-9 and A-F is
  // no error but counts as nibble 0: G1zZ becomes 01 00.
  struct Case {
    const char* text;
    size_t n;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"0000803F", 4, true, "\x00\x00\x80\x3F"},
      {"0000803f", 4, true, "\x00\x00\x80\x30"},  // a lower-case digit is nibble 0
      {"0000803F0", 4, true, "\x00\x00\x80\x3F"},  // the odd character is not read
      {"0000803", 4, false, ""},
      {"0000803F00", 4, false, ""},
      {"G1zZ", 2, true, "\x01\x00"},
      {"", 0, true, ""},
  };
  for (const Case& c : cases) {
    // The 0xAA fill shows whether the decoder touched the buffer. On a refusal the first byte must
    // still be 0xAA, so the length has to be checked before anything is stored.
    unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(c.ok, decodePoseHex(c.text, out, c.n)) << c.text;
    if (c.ok) {
      EXPECT_EQ(0, std::memcmp(out, c.bytes, c.n)) << c.text;
    } else {
      EXPECT_EQ(0xAA, out[0]) << c.text;
    }
  }
  // The length is passed because the data holds zero bytes, at which a C string would end.
  EXPECT_EQ("0000803F00ABFF", encodePoseHex("\x00\x00\x80\x3F\x00\xAB\xFF", 7));
}

TEST(PoseText, LowerCaseHexReadsAsWritten) {
  MemoryStream in;
  fillStream(in, "\r\n\r\ntype Trigger\r\nid t\r\npose " + kIdentityText +
                     "\r\nsize 0000803f0000803F0000803F\r\n");
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = readOne(in, result);
  ASSERT_NE(back, nullptr);
  // The digits 0000803f decode to 00 00 80 30, which is the float 2 to the power of -30 and not 1.
  // It is compared by bytes to pin the exact pattern, while y, written in upper case, is 1.
  const float x = as<ZelkPose_Trigger>(*back).size.x;
  unsigned char bytes[4];
  std::memcpy(bytes, &x, 4);
  EXPECT_EQ(0, std::memcmp(bytes, "\x00\x00\x80\x30", 4));
  EXPECT_EQ(1.0f, as<ZelkPose_Trigger>(*back).size.y);
}

TEST(PoseText, MissingAndBadLines) {
  // A valid pose line for the rows whose fault lies further on, so that only the line under test
  // can decide the outcome.
  const std::string pose = "pose " + kIdentityText + "\r\n";
  struct Row {
    const char* what;
    std::string text;
    bool ok;
    // Called only for rows with ok set; the refused rows leave it null.
    std::function<void(ZelkPose&)> check;
  };
  // A line that is present with too few bytes is refused, while many absent lines leave the
  // default. The pose needs 48 bytes: 95 characters give 47 and fail, 97 give 48 and pass. A model
  // may end before its texture line, but once that line is there the count is required. Points
  // take 24 digits each, so a count of 5 with 48 digits, two points, is refused. A trajectory or
  // items line may be absent only when the count is 0.
  const Row rows[] = {
      {"no id", "type Point\r\n", true, [](ZelkPose& p) { EXPECT_STREQ("", p.name()); }},
      {"no pose", "type Point\r\nid p\r\n", true, [](ZelkPose& p) { EXPECT_STREQ("p", p.name()); }},
      {"pose of 95 characters",
       "type Point\r\nid p\r\npose " + kIdentityText.substr(0, 95) + "\r\n", false, nullptr},
      {"pose of 97 characters", "type Point\r\nid p\r\npose " + kIdentityText + "7\r\n", true,
       [](ZelkPose& p) { EXPECT_EQ(1.0f, p.transform.axes.row[2].z); }},
      {"trigger without size", "type Trigger\r\nid t\r\n" + pose, true,
       [](ZelkPose& p) { EXPECT_EQ(Vector3(0.5f, 0.35f, 0.5f), as<ZelkPose_Trigger>(p).size); }},
      {"trigger with a short size", "type Trigger\r\nid t\r\n" + pose + "size 0000803F\r\n", false,
       nullptr},
      {"model without size", "type Model\r\nid m\r\n" + pose, true,
       [](ZelkPose& p) { EXPECT_STREQ("", as<ZelkPose_Model>(p).modelName); }},
      {"model without model", "type Model\r\nid m\r\n" + pose + "size 00000040" + std::string(16, '0') + "\r\n",
       true, [](ZelkPose& p) { EXPECT_EQ(2.0f, as<ZelkPose_Model>(p).size.x); }},
      {"model without animation",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nface-animation smile\r\ntexture 03000000\r\ncount 01000000\r\n"
           "trajectory 0000803F0000803F0000803F\r\n",
       true,
       [](ZelkPose& p) {
         // The missing animation line must not swallow the one after it: face-animation and the
         // fields behind it still arrive in their own places.
         auto& m = as<ZelkPose_Model>(p);
         EXPECT_STREQ("crate", m.modelName);
         EXPECT_STREQ("", m.animation);
         EXPECT_STREQ("smile", m.faceAnimation);
         EXPECT_EQ(3, m.textureSet);
         ASSERT_EQ(1, m.trajectory.count());
         EXPECT_EQ(Vector3(1, 1, 1), m.trajectory[0]);
       }},
      {"model with an empty animation and no face animation",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation \r\ntexture 05000000\r\ncount 00000000\r\ntrajectory \r\n",
       true,
       [](ZelkPose& p) {
         // Here the animation line is present but empty and face-animation is absent, so the
         // texture line stands where face-animation was expected and must still be read as 5.
         EXPECT_STREQ("", as<ZelkPose_Model>(p).animation);
         EXPECT_EQ(5, as<ZelkPose_Model>(p).textureSet);
       }},
      {"model without texture",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation a\r\nface-animation f\r\n",
       true, [](ZelkPose& p) { EXPECT_STREQ("f", as<ZelkPose_Model>(p).faceAnimation); }},
      {"model without count",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation a\r\nface-animation f\r\ntexture 00000000\r\n",
       false, nullptr},
      {"model without trajectory for one point",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation a\r\nface-animation f\r\ntexture 00000000\r\n"
           "count 01000000\r\n",
       false, nullptr},
      {"model without trajectory for none",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation a\r\nface-animation f\r\ntexture 00000000\r\n"
           "count 00000000\r\n",
       true, [](ZelkPose& p) { EXPECT_EQ(0, as<ZelkPose_Model>(p).trajectory.count()); }},
      {"model count above its points",
       "type Model\r\nid m\r\n" + pose + "size " + std::string(24, '0') +
           "\r\nmodel crate\r\nanimation a\r\nface-animation f\r\ntexture 00000000\r\n"
           "count 02000000\r\ntrajectory " + std::string(24, '0') + "\r\n",
       false, nullptr},
      {"camera without limit and ranges", "type Camera\r\nid c\r\n" + pose + "pose2 " + kIdentityText + "\r\n",
       true,
       [](ZelkPose& p) {
         auto& c = as<ZelkPose_Camera>(p);
         for (const auto& record : c.limits) {
           for (float v : record) EXPECT_EQ(0.0f, v);
         }
         // The ranges keep the defaults, and pose2 is still found although three optional lines
         // before it are absent.
         EXPECT_EQ(1.0f, c.minRange);
         EXPECT_EQ(100.0f, c.maxRange);
         EXPECT_TRUE(c.hasSecondPose());
       }},
      {"camera without pose2", "type Camera\r\nid c\r\n" + pose + "max_range 00002041\r\n", true,
       [](ZelkPose& p) {
         // 00002041 is 10.0f, so max_range is read even with limit and min_range absent.
         EXPECT_EQ(10.0f, as<ZelkPose_Camera>(p).maxRange);
         EXPECT_FALSE(as<ZelkPose_Camera>(p).hasSecondPose());
       }},
      {"camera with a bad range", "type Camera\r\nid c\r\n" + pose + "min_range 00\r\n", false,
       nullptr},
      {"particle without particle", "type Particle\r\nid p\r\n" + pose + "size 00000040" + std::string(16, '0') + "\r\n",
       true,
       [](ZelkPose& p) {
         EXPECT_STREQ("", as<ZelkPose_Particle>(p).particleName);
         EXPECT_EQ(2.0f, as<ZelkPose_Particle>(p).size.x);
       }},
      {"light", "type Light\r\nid l\r\n" + pose + "size " + std::string(24, '0') + "\r\nlight lamp\r\n",
       true, [](ZelkPose& p) { EXPECT_STREQ("lamp", as<ZelkPose_Light>(p).lightName); }},
      {"volume without count", "type Volume\r\nid v\r\n" + pose, false, nullptr},
      {"volume without items for two points", "type Volume\r\nid v\r\n" + pose + "count 02000000\r\n",
       false, nullptr},
      {"volume without items for none", "type Volume\r\nid v\r\n" + pose + "count 00000000\r\n", true,
       [](ZelkPose& p) { EXPECT_EQ(0, as<ZelkPose_Volume>(p).outline.count()); }},
      {"volume with a huge count", "type Volume\r\nid v\r\n" + pose + "count FFFFFFFF\r\nitems \r\n",
       false, nullptr},
      {"volume count above its points",
       "type Volume\r\nid v\r\n" + pose + "count 05000000\r\nitems " + std::string(48, '0') + "\r\n",
       false, nullptr},
      {"unknown type", "type Spline\r\n", false, nullptr},
      {"any type", "type ((ANY))\r\n", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LogCapture log;
    MemoryStream in;
    // The two line breaks in front are those a written record starts with; kNext brings its own,
    // which close the tested record with an empty line.
    fillStream(in, "\r\n\r\n" + row.text + kNext);
    int32_t result = 0;
    std::unique_ptr<ZelkPose> first = readOne(in, result);
    if (row.ok) {
      ASSERT_NE(first, nullptr);
      EXPECT_GT(result, 0);
      row.check(*first);
    } else {
      EXPECT_EQ(nullptr, first);
      EXPECT_LT(result, 0);
      // A refused record must not look like the end of the stream, or a loop reading until -2
      // would stop early and lose the records behind it.
      EXPECT_NE(-2, result);
    }
    // Whatever happened, the next record reads normally.
    std::unique_ptr<ZelkPose> next = readOne(in, result);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ("next", next->name());
    // The third read proves that nothing of the tested record was left behind kNext.
    std::unique_ptr<ZelkPose> end = readOne(in, result);
    EXPECT_EQ(nullptr, end);
    EXPECT_EQ(-2, result);
  }
}

TEST(PoseText, MissingLinesAreLoggedWithTheSource) {
  LogCapture log;
  MemoryStream in;
  fillStream(in, "\r\n\r\ntype Volume\r\nid v\r\npose " + kIdentityText + kNext);
  int32_t result = 0;
  EXPECT_EQ(nullptr, readOne(in, result));
  EXPECT_TRUE(log.has("[game.txt] line 6: readValidData: Unexpected empty line. Expected field [count]"))
      << ::testing::PrintToString(log.texts());

  log.clear();
  MemoryStream noId;
  fillStream(noId, "type Point\r\nname x\r\n");
  std::unique_ptr<ZelkPose> pose = readOne(noId, result);
  ASSERT_NE(pose, nullptr);
  EXPECT_TRUE(log.has("[game.txt] line 2: readValidData: Expected [id] field, but found [name]."));
}

TEST(PoseText, ANameOnTheLastLineKeepsNoLineBreak) {
  MemoryStream in;
  // The last line ends in a bare \n, unlike the others. Cutting a fixed two characters for \r\n
  // would turn lamp into lam.
  fillStream(in, "type Light\r\nid l\r\npose " + kIdentityText + "\r\nsize " +
                     std::string(24, '0') + "\r\nlight lamp\n");
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = readOne(in, result);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ("lamp", as<ZelkPose_Light>(*back).lightName);
}

TEST(PoseText, EndOfTheStream) {
  // Nothing at all, empty lines only, and a single word with no space after it: the three give -2,
  // the same as a finished stream.
  for (const char* text : {"", "\r\n\r\n", "\r\n\r\nnoblank\r\n"}) {
    MemoryStream in;
    fillStream(in, text);
    int32_t result = 0;
    EXPECT_EQ(nullptr, readOne(in, result));
    EXPECT_EQ(-2, result) << text;
  }
}

TEST(PoseText, ImportMovesPastLinesNoRecordTakes) {
  LogCapture log;
  const std::string text = "junk here\r\n" + kNext + "\r\nstray line\r\n\r\ntype Spline\r\n" +
                           "\r\n\r\ntype Volume\r\nid v\r\npose " + kIdentityText + "\r\n" + kNext +
                           "count 00000000\r\n";
  MemoryStream in;
  fillStream(in, text);
  std::vector<std::unique_ptr<ZelkPose>> poses;
  EXPECT_EQ(2, readPoses(in, poses, "game.txt"));
  ASSERT_EQ(2u, poses.size());
  EXPECT_STREQ("next", poses[0]->name());
  EXPECT_STREQ("next", poses[1]->name());
  // Exactly one message: a line that fits nothing is reported once and then passed, not tried
  // again.
  EXPECT_EQ(1, log.count("[game.txt] line 1: readValidData: Expected [type] field, but found [junk]."))
      << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("[game.txt] line 8: readValidData: Expected [type] field, but found [stray]."))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("[game.txt] line 10: Unknown waypoint type [Spline]"))
      << ::testing::PrintToString(log.texts());
}

TEST(PoseText, ImportReadsFilesToo) {
  TempDir dir;
  std::string all;
  for (const auto& pose : samplePoses()) all += writtenText(*pose);
  dir.writeFile("game.txt", all);
  // The same import runs on a file stream here, so it must not depend on anything only a memory
  // stream offers.
  auto file = WinFileStream::openFileForRead(dir.enginePath("game.txt"));
  ASSERT_NE(file, nullptr);
  std::vector<std::unique_ptr<ZelkPose>> poses;
  EXPECT_EQ(7, readPoses(*file, poses, "game.txt"));
  // The name holds a double dash and a dot, which the text form must keep as they are.
  EXPECT_EQ(std::string("sparks--crate_1.hinge"), poses[4]->name());
}

TEST(PoseText, PointListsLongerThanALineAreRefused) {
  LogCapture log;
  ZelkPose_Model model;
  model.setName("walker");
  ASSERT_TRUE(model.trajectory.resize(ZelkPose::kTextPointsMax));
  // Index 83 is the last of the 84 points allowed. Marking it shows that the end of the longest
  // permitted line, 84 * 24 = 2016 digits, was neither cut nor misread.
  model.trajectory[83] = Vector3(8, 3, 1);
  const std::string text = writtenText(model);
  MemoryStream in;
  fillStream(in, text);
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = readOne(in, result);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(84, as<ZelkPose_Model>(*back).trajectory.count());
  EXPECT_EQ(Vector3(8, 3, 1), as<ZelkPose_Model>(*back).trajectory[83]);
  EXPECT_TRUE(log.messages().empty());

  // One point above the limit. The refusal has to come before the first byte, so the stream stays
  // empty and no half record is left in it.
  ASSERT_TRUE(model.trajectory.resize(85));
  MemoryStream out;
  EXPECT_EQ(-1, model.writeText(out));
  EXPECT_EQ(0, out.size());
  // The payload writer keeps the limit when called alone as well, which is why the walker message
  // appears twice in the log below.
  EXPECT_EQ(-1, model.writePayloadText(out));
  EXPECT_EQ(0, out.size());
  ZelkPose_Volume volume;
  volume.setName("big");
  ASSERT_TRUE(volume.outline.resize(90));
  EXPECT_EQ(-1, volume.writeText(out));
  EXPECT_EQ(0, out.size());
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Can't write waypoint [walker] as text: 85 points do not fit a line (at most 84)",
                             "Can't write waypoint [walker] as text: 85 points do not fit a line (at most 84)",
                             "Can't write waypoint [big] as text: 90 points do not fit a line (at most 84)"}));
}

TEST(PoseXml, ModelElement) {
  ZelkPose_Model model;
  model.setName("crate_1");
  model.transform = Matrix34(1.0f);
  model.transform.t = Vector3(1, 2, 3);
  model.size = Vector3(2, 2, 2);
  model.textureSet = 4;
  model.setObjectName("crate", false);
  model.setAnimation("idle", false);
  XmlNode root("waypoints");
  model.writeXml(root, 3);
  ASSERT_EQ(1u, root.children().size());
  const XmlNode& e = *root.children()[0];
  EXPECT_EQ("model", e.name());
  std::vector<std::string> attributes;
  for (const XmlAttribute& a : e.attributes()) attributes.push_back(a.name + "=" + a.value);
  // Comparing whole lists fixes the order of the attributes too. No comes from the second argument
  // of writeXml, and the unset face animation is written with an empty value.
  EXPECT_EQ(attributes, (std::vector<std::string>{"No=3", "name=crate_1", "model=crate",
                                                  "animation=idle", "face-animation=",
                                                  "textureSet=4"}));
  std::vector<std::string> children;
  for (const auto& c : e.children()) children.push_back(c->name());
  EXPECT_EQ(children, (std::vector<std::string>{"x", "y", "z", "c", "size"}));
  const XmlNode& c = *e.children()[3];
  std::vector<std::string> vector;
  for (const XmlAttribute& a : c.attributes()) vector.push_back(a.name + "=" + a.value);
  EXPECT_EQ(vector, (std::vector<std::string>{"class=Vector", "x=1.000000", "y=2.000000",
                                              "z=3.000000"}));
  EXPECT_EQ("2.000000", e.children()[4]->attributes()[1].value);
}

TEST(PoseXml, CameraElementAndTheKindsNames) {
  ZelkPose_Camera camera;
  camera.setName("gate.fixed");
  camera.transform = Matrix34(1.0f);
  camera.limits[ZelkPose_Camera::kLeft][0] = 30.0f;
  camera.maxRange = 50.0f;
  XmlNode root("waypoints");
  // The index -1 leaves out the No attribute, so name comes first and the left limit stands at
  // position 1 in the checks below.
  camera.writeXml(root, -1);
  const XmlNode& e = *root.children()[0];
  EXPECT_EQ("camera", e.name());
  std::vector<std::string> names;
  for (const XmlAttribute& a : e.attributes()) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "limitLeft", "limitRight", "limitUp",
                                             "limitDown", "min_range", "max_range"}));
  EXPECT_EQ("30.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
            e.attributes()[1].value);
  EXPECT_EQ("1.000000", e.attributes()[5].value);
  EXPECT_EQ("50.000000", e.attributes()[6].value);
  ASSERT_EQ(4u, e.children().size());  // no size

  XmlNode all("waypoints");
  int32_t index = 0;
  // The index starts at 0, so each element written here begins with No; the kinds check relies on
  // that when it takes the value of the first attribute.
  for (const auto& pose : samplePoses()) pose->writeXml(all, index++);
  std::vector<std::string> kinds;
  for (const auto& c : all.children()) kinds.push_back(c->name() + ":" + c->attributes()[0].value);
  // A volume writes no element; particle and light carry the pose name only.
  EXPECT_EQ(kinds, (std::vector<std::string>{"point:0", "trigger:1", "model:2", "camera:3",
                                             "particle:4", "light:5"}));
  const XmlNode& particle = *all.children()[4];
  EXPECT_EQ(2u, particle.attributes().size());
  EXPECT_EQ("size", particle.children().back()->name());
}
