// The binary pose record: golden bytes of every kind from the field tables,
// byte-exact round trips, cut texts, checked counts and refused headers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Twelve floats, 48 bytes: three axis rows and then the position. 1.0 is 0000803f because the
// bytes are stored low first.
const char* kIdentityPoseHex =
    "0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f "
    "00000000 00000000 00000000";

// The type is a 32-bit value of which only the low byte is ever set here. The pose name has a
// one-byte length, so this helper can express names of up to 255 characters.
std::string header(uint8_t type, const std::string& name) {
  return hex("feae6132") + std::string(1, char(type)) + std::string(3, '\0') +
         std::string(1, char(name.size())) + name + hex(kIdentityPoseHex);
}

std::string saved(const ZelkPose& pose) {
  MemoryStream out;
  int32_t n = pose.saveBinary(out);
  EXPECT_EQ(n, out.size());
  return streamBytes(out);
}

// Loads one record; the result and the pose (null when none was made).
std::unique_ptr<ZelkPose> loaded(const std::string& bytes, int32_t& result) {
  MemoryStream in;
  fillStream(in, bytes);
  ZelkPose* pose = nullptr;
  result = loadPoseBinary(in, pose);
  // The pose is wrapped whatever the result says, because the loader can hand one back together
  // with a negative result and the caller owns it then too.
  return std::unique_ptr<ZelkPose>(pose);
}

// Gives the pose the name and the identity transform that header() writes. Being a template, it
// returns the concrete type, so a caller can go on to set fields of that kind.
template <typename T>
T* named(T* pose, const char* name) {
  pose->setName(name);
  pose->transform = Matrix34(1.0f);
  return pose;
}

// One pose of each kind with every field set, and its bytes by the table.
struct Golden {
  std::unique_ptr<ZelkPose> pose;
  std::string bytes;
};

std::vector<Golden> goldens() {
  std::vector<Golden> out;
  out.push_back({std::unique_ptr<ZelkPose>(named(new ZelkPose_Point, "gate")),
                 header(0, "gate")});

  // The body fields are left alone, so the default size 0.5, 0.35, 0.5 and an object of 0 are part
  // of the expected bytes. Changing these defaults breaks this record.
  auto* trigger = named(new ZelkPose_Trigger, "t1");
  out.push_back({std::unique_ptr<ZelkPose>(trigger),
                 header(1, "t1") + hex("0000003f 3333b33e 0000003f 00000000")});

  // A model has a 32-bit field before its size where a trigger has its object after it. Its three
  // texts carry 2-byte lengths, the third being empty, and the trajectory is a count of 2 followed
  // by its points.
  auto* model = named(new ZelkPose_Model, "crate_1");
  model->size = Vector3(1, 2, 1);
  model->textureSet = 3;
  model->setObjectName("crate", false);
  model->setAnimation("idle", false);
  model->trajectory.resize(2);
  model->trajectory[0] = Vector3(1, 0, 0);
  model->trajectory[1] = Vector3(0, 0, -1);
  out.push_back({std::unique_ptr<ZelkPose>(model),
                 header(2, "crate_1") + hex("00000000 0000803f 00000040 0000803f 03000000") +
                     hex("0500") + "crate" + hex("0400") + "idle" + hex("0000") +
                     hex("02000000 0000803f 00000000 00000000 00000000 00000000 000080bf")});

  auto* camera = named(new ZelkPose_Camera, "gate.fixed");
  // These two entries are the first and the last of the 36 limits, 4 directions of 9 values. With
  // 34 zeros between them, a wrong table size or order shows up at once. The 1 and 100 that follow
  // are defaults, and the second pose ends the record.
  camera->limits[ZelkPose_Camera::kUp][0] = 1.0f;
  camera->limits[ZelkPose_Camera::kRight][8] = -1.0f;
  camera->secondPose = Matrix34(1.0f);
  std::string limits = hex("0000803f") + std::string(4 * 34, '\0') + hex("000080bf");
  out.push_back(
      {std::unique_ptr<ZelkPose>(camera),
       header(3, "gate.fixed") + limits + hex("0000803f 0000c842") + hex(kIdentityPoseHex)});

  // The object name of a particle or a light has a one-byte length, 07 for "-sparks", unlike the
  // two-byte lengths in a model.
  auto* particle = named(new ZelkPose_Particle, "sparks--crate_1.hinge");
  particle->size = Vector3(2, 2, 2);
  particle->setObjectName("-sparks", false);
  out.push_back({std::unique_ptr<ZelkPose>(particle),
                 header(4, "sparks--crate_1.hinge") +
                     hex("00000000 00000040 00000040 00000040 07") + "-sparks"});

  auto* light = named(new ZelkPose_Light, "lamp_1");
  light->setObjectName("lamp", false);
  out.push_back({std::unique_ptr<ZelkPose>(light),
                 header(5, "lamp_1") + hex("00000000 0000803f 0000803f 0000803f 04") + "lamp"});

  auto* volume = named(new ZelkPose_Volume, "area");
  volume->outline.resize(1);
  volume->outline[0] = Vector3(0, 1, 0);
  out.push_back({std::unique_ptr<ZelkPose>(volume),
                 header(6, "area") + hex("01000000 00000000 0000803f 00000000")});
  return out;
}

}  // namespace

TEST(PoseBinary, PointIsTheHeaderAlone) {
  ZelkPose_Point point("gate", Matrix34(1.0f));
  const std::string bytes = saved(point);
  // Magic, type, name length, four letters and the transform: 61 bytes, with no body after them.
  EXPECT_EQ(size_t(4 + 4 + 1 + 4 + 48), bytes.size());
}

TEST(PoseBinary, EveryKindWritesItsFieldTableAndReadsBack) {
  for (const Golden& g : goldens()) {
    SCOPED_TRACE(poseTypeName(g.pose->poseType()));
    const std::string bytes = saved(*g.pose);
    EXPECT_EQ(hexOf(g.bytes), hexOf(bytes));
    int32_t result = 0;
    std::unique_ptr<ZelkPose> back = loaded(bytes, result);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(int32_t(bytes.size()), result);
    EXPECT_EQ(g.pose->poseType(), back->poseType());
    EXPECT_STREQ(g.pose->name(), back->name());
    // Saving the pose that was read and comparing bytes covers each stored field without naming
    // it. Together with the comparison to the table, this catches a reader and a writer that are
    // wrong in the same way.
    EXPECT_EQ(bytes, saved(*back));
  }
}

TEST(PoseBinary, ModelReadTakesItsTransformAsCurrentTransform) {
  ZelkPose_Model model;
  model.setName("m");
  model.transform = Matrix34(1.0f);
  model.transform.t = Vector3(4, 5, 6);
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = loaded(saved(model), result);
  ASSERT_GT(result, 0);
  auto* m = dynamic_cast<ZelkPose_Model*>(back.get());
  ASSERT_NE(m, nullptr);
  // The record stores just one transform for a model. The reader has to copy it into
  // currentTransform, or a loaded model would start out somewhere other than its place.
  EXPECT_EQ(Vector3(4, 5, 6), m->currentTransform.t);
  EXPECT_EQ(1.0f, m->currentTransform.axes.row[2].z);
}

TEST(PoseBinary, SizesReadAsAbsoluteValues) {
  const std::string bytes =
      header(1, "t") + hex("000080bf 00000040 000040c0") + hex("09000000");  // -1, 2, -3
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = loaded(bytes, result);
  ASSERT_EQ(int32_t(bytes.size()), result);
  auto* t = dynamic_cast<ZelkPose_Trigger*>(back.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Vector3(1, 2, 3), t->size);
  EXPECT_EQ(9u, t->object);
  // The 9 is just a number from the record and names no object in this test, so the pose forgets
  // it before it is destroyed.
  t->forgetObject();
}

TEST(PoseBinary, LongTextsKeep127AndTheRecordStaysInLine) {
  // A 200-character pose name (u8) and a 300-character model name (u16).
  const std::string name(200, 'n');
  const std::string model(300, 'm');
  const std::string bytes = header(2, name) + hex("00000000 0000803f 0000803f 0000803f 05000000") +
                            hex("2c01") + model + hex("0300") + "run" + hex("0000") +
                            hex("00000000");
  int32_t result = 0;
  std::unique_ptr<ZelkPose> back = loaded(bytes, result);
  ASSERT_EQ(int32_t(bytes.size()), result);
  auto* m = dynamic_cast<ZelkPose_Model*>(back.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(127, 'n'), m->name());
  EXPECT_EQ(std::string(127, 'm'), m->modelName);
  EXPECT_STREQ("run", m->animation);
  EXPECT_EQ(5, m->textureSet);
  EXPECT_EQ(1.0f, m->transform.axes.row[0].x);
}

TEST(PoseBinary, CountsAreCheckedAgainstTheBytesLeft) {
  // Two outline points need 24 bytes and 12 are there. The trajectory count 7fffffff times 12
  // bytes does not fit in 32 bits, so the check must not rest on a product that wraps. The last
  // name announces 9 characters and has 3.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge outline", header(6, "v") + hex("ffffffff")},
      {"outline one point short", header(6, "v") + hex("02000000 00000000 00000000 00000000")},
      {"huge trajectory", header(2, "m") + hex("00000000 0000803f 0000803f 0000803f 00000000") +
                              hex("0000 0000 0000 ffffff7f")},
      {"name past the end", header(4, "p") + hex("00000000 0000803f 0000803f 0000803f 09") + "abc"},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    std::unique_ptr<ZelkPose> back = loaded(c.bytes, result);
    EXPECT_LT(result, 0) << c.what;
    ASSERT_NE(back, nullptr) << c.what;  // the caller owns a pose whose body failed
  }
}

TEST(PoseBinary, HeadersThatAreRefused) {
  LogCapture log;
  int32_t result = 0;
  EXPECT_EQ(nullptr, loaded(hex("feae6133 00000000 00") + hex(kIdentityPoseHex), result));
  EXPECT_EQ(-1, result);
  // Type 7 is one past the volume's 6, the highest in use. No pose can be made for it, so the
  // result is -1 and the log names the type.
  EXPECT_EQ(nullptr, loaded(hex("feae6132 07000000 00") + hex(kIdentityPoseHex), result));
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(log.has("Can't create ZelkPose: invalid type requested: 0x00000007"));
  EXPECT_EQ(nullptr, loaded(hex("feae61"), result));
  EXPECT_EQ(-1, result);
  // Magic and type are good here, so the pose exists before its name turns out to be cut. The
  // result is negative and the pose still comes back, to be freed by the caller.
  EXPECT_NE(nullptr, loaded(hex("feae6132 00000000 04") + "ga", result));
  EXPECT_LT(result, 0);
}

TEST(PoseBinary, ShortStreamsFailAtEveryCut) {
  for (const Golden& g : goldens()) {
    // The cuts start at 9, just past the magic, the type and the name length, where a pose has
    // already been made. They stop one byte short of the full record, so each length tried has to
    // fail.
    for (size_t cut = 9; cut < g.bytes.size(); ++cut) {
      int32_t result = 0;
      std::unique_ptr<ZelkPose> back = loaded(g.bytes.substr(0, cut), result);
      EXPECT_LT(result, 0) << poseTypeName(g.pose->poseType()) << " cut at " << cut;
    }
  }
}

// A damaged file's place that is not a number, or lies beyond reach, is
// held within reach with one line naming the pose; the record reads on.
TEST(PoseBinary, TransformsOutOfReachAreHeldWithALine) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // Values that are not a number become 0, since they have no side to be held to. Infinities and
  // 3e7 go to the limit of 1e6 on their own side.
  const struct {
    float position;
    float expected;
  } cases[] = {{nan, 0.0f}, {inf, 1e6f}, {-inf, -1e6f}, {3e7f, 1e6f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    ZelkPose_Camera camera;
    named(&camera, "cam_effects");
    camera.transform.t = Vector3(1.0f, c.position, 2.0f);
    camera.secondPose = Matrix34(1.0f);
    // The bad value also goes into an axis of the second pose, so the check has to cover the axes
    // as well as the position, and both transforms of a camera.
    camera.secondPose.axes.row[1].x = c.position;
    LogCapture log;
    int32_t result = 0;
    std::unique_ptr<ZelkPose> back = loaded(saved(camera), result);
    ASSERT_TRUE(back);
    EXPECT_GT(result, 0);
    // The neighbours 1 and 2 come through unchanged: just the bad component is replaced, not the
    // whole position.
    EXPECT_EQ(Vector3(1.0f, c.expected, 2.0f), back->transform.t);
    EXPECT_EQ(c.expected, static_cast<ZelkPose_Camera&>(*back).secondPose.axes.row[1].x);
    // One line for each transform, naming the pose and which of the two was held. The log is new
    // for each case, so the counts do not add up over the loop.
    EXPECT_EQ(1, log.count("Waypoint [cam_effects]: its transform holds a value that is not a "
                           "number or lies beyond 1e+06: held within reach"));
    EXPECT_EQ(1, log.count("Waypoint [cam_effects]: its second pose holds a value that is not a "
                           "number or lies beyond 1e+06: held within reach"));
  }
  // A pose within reach says nothing.
  ZelkPose_Camera camera;
  named(&camera, "cam1");
  // 999999 lies just inside the limit on both sides, so the values pass as they are and the log
  // must stay empty.
  camera.transform.t = Vector3(-999999.0f, 0.0f, 999999.0f);
  LogCapture log;
  int32_t result = 0;
  ASSERT_TRUE(loaded(saved(camera), result));
  EXPECT_TRUE(log.texts().empty());
}
