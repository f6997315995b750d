// The camera-shot language: parsing shot texts into shots, the messages and
// their marker lines, the 724-byte shot record and the evaluation of a shot
// into a camera pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_shots.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

namespace {

// Checks camera shots in three stages that share the same parser: texts go through
// CameraShotList::parse and the resulting fields are compared, parsed shots are written and read
// back against bytes laid out by hand, and parsed shots are evaluated against a small fake world.
// Numbers in a text are hundredths for distances and fields of view, and degrees for angles. Tests
// that look at messages create a LogCapture before the call under test, since the texts are taken
// from it afterwards. Random and mutated inputs use fixed seeds, so a failing run can be repeated.
constexpr float kShotTestDegrees = 0.017452778f;

// The error texts of the last parse, in order.
std::vector<std::string> shotErrors(const LogCapture& log) {
  // Keeps just the messages logged at LOG_ERROR. The echoed shot text and the marker line that
  // follow an error have another level, so they are absent here but present in log.texts().
  std::vector<std::string> out;
  for (const LogMessage& m : log.messages())
    if (m.level == LOG_ERROR) out.push_back(m.text);
  return out;
}

TEST(CameraShotsTest, ParsesTheShotsOfAText) {
  struct Case {
    const char* text;
    // Bit values are written out as numbers so that a changed constant shows up. From the cases: 1
    // comes with "!", 2 is set unless a "." precedes the name, 32 is twist, 128 is pan and 256 is
    // a blend prefix before the bracket.
    int32_t flags;
    const char* name;
    // The prefix "b0.5:2" gives time 0.5 and power 2. Without a prefix they are 0 and 1, and a
    // bare "b" still sets the blend bit with time 0.
    float delay, blendTime, blendPower;
    // Follows the "b" alone: "2[cam1]" blends over 2 but leaves this 0, while "b[cam1 p-7]" sets
    // it to 1 with no time given.
    int32_t dissolve;
    float panX, panY, twist;
  };
  const Case cases[] = {
      {"[cam1]", 2, "cam1", 0, 0, 1, 0, 0, 0, 0},
      {"b0.5:2[3 !.cam1 p10,-20 t90]", 1 | 32 | 128 | 256, "cam1", 3, 0.5f, 2, 1, 0.1f, -0.2f,
       90 * kShotTestDegrees},
      {"[cam1 p,5]", 2 | 128, "cam1", 0, 0, 1, 0, 0, 0.05f, 0},
      {"  [ 1,5 .far\r\n]  ", 0, "far", 1.5f, 0, 1, 0, 0, 0, 0},
      {"2[cam1]", 2 | 256, "cam1", 0, 2, 1, 0, 0, 0, 0},
      {"b[cam1 p-7]", 2 | 256 | 128, "cam1", 0, 0, 1, 1, -0.07f, 0, 0},
      {"[!cam1 t-45]", 1 | 2 | 32, "cam1", 0, 0, 1, 0, 0, 0, -45 * kShotTestDegrees},
      {"   ", 2, "", 0, 0, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CameraShotList list;
    // A fatal assertion, because list[0] below needs a shot to exist. Even the blank text "   "
    // yields one, with an empty name and flags 2.
    ASSERT_TRUE(list.parse(c.text)) << c.text;
    EXPECT_TRUE(shotErrors(log).empty()) << c.text;
    ASSERT_EQ(1u, list.size()) << c.text;
    const CameraShot& s = list[0];
    EXPECT_EQ(c.flags, s.flags) << c.text;
    EXPECT_STREQ(c.name, s.cameraName) << c.text;
    EXPECT_FLOAT_EQ(c.delay, s.delay) << c.text;
    EXPECT_FLOAT_EQ(c.blendTime, s.blendTime) << c.text;
    EXPECT_FLOAT_EQ(c.blendPower, s.blendPower) << c.text;
    EXPECT_EQ(c.dissolve, s.dissolve) << c.text;
    EXPECT_FLOAT_EQ(c.panX, s.panX) << c.text;
    EXPECT_FLOAT_EQ(c.panY, s.panY) << c.text;
    // EXPECT_FLOAT_EQ accepts a difference of about four units in the last place, so the factor of
    // 3.1415 / 180 matters: pi / 180 is larger by some 3 parts in 100000 and would fail here.
    EXPECT_FLOAT_EQ(c.twist, s.twist) << c.text;
  }
}

TEST(CameraShotsTest, ReadsEachCommand) {
  CameraShotList list;
  ASSERT_TRUE(list.parse("[cam1 f50 z-200 r90,-30 $y $x10,2 $x5]"));
  const CameraShot& s = list[0];
  // 512 stands for "f", 64 for "z" and 16 for "r". Shakes add no bit to the flags; they are
  // recorded in shakeAxes instead.
  EXPECT_EQ(2 | 512 | 64 | 16, s.flags);
  EXPECT_FLOAT_EQ(0.5f, s.fov);
  EXPECT_FLOAT_EQ(-2.0f, s.zoom);
  EXPECT_FLOAT_EQ(90 * kShotTestDegrees, s.yaw);
  EXPECT_FLOAT_EQ(-30 * kShotTestDegrees, s.pitch);
  EXPECT_EQ(CameraShot::kShakeX | CameraShot::kShakeY, s.shakeAxes);
  // A "$y" without numbers takes the defaults, amplitude 20 degrees and frequency 1.
  EXPECT_FLOAT_EQ(20 * kShotTestDegrees, s.shake[1].amplitude);
  EXPECT_FLOAT_EQ(1.0f, s.shake[1].frequency);
  // A repeated axis overwrites the amplitude and frequency given before.
  EXPECT_FLOAT_EQ(5 * kShotTestDegrees, s.shake[0].amplitude);
  // "$x10,2" had set the frequency to 2. The later "$x5" names none, so it goes back to the
  // default 1 instead of keeping the 2.
  EXPECT_FLOAT_EQ(1.0f, s.shake[0].frequency);
  EXPECT_FLOAT_EQ(0.0f, s.shake[2].amplitude);
}

TEST(CameraShotsTest, ReadsTargetsAndCentres) {
  struct Case {
    const char* text;
    const char *targetObject, *targetBone;
    // "*hero:30" gives 30 / 100 = 0.3 and no bone. A named bone leaves the tiny value 1e-10 rather
    // than 0, and EXPECT_FLOAT_EQ does tell the two apart because its tolerance scales with the
    // values.
    float targetOffset;
    // After "@" a bare number is an offset and leaves the object empty, as in "@50", whereas after
    // "*" it is a name: "*7" targets the object "7".
    const char *centreObject, *centreBone;
    // With "head" as the camera name, a missing bone suffix falls back to "bip01 head". "@50"
    // therefore has that bone and offset 0.5, while "@box:-20" has an explicit offset and so no
    // bone.
    float centreOffset;
  };
  const Case cases[] = {
      {"[head *hero]", "hero", "bip01 head", 0, "", "", 0},
      {"[head *hero:30]", "hero", "", 0.3f, "", "", 0},
      {"[head *hero:neck]", "hero", "neck", 1e-10f, "", "", 0},
      {"[head @50]", "", "", 0, "", "bip01 head", 0.5f},
      {"[head @box:-20 *7]", "7", "bip01 head", 0, "box", "", -0.2f},
      {"[head @box:lid]", "", "", 0, "box", "lid", 1e-10f},
  };
  for (const Case& c : cases) {
    CameraShotList list;
    ASSERT_TRUE(list.parse(c.text)) << c.text;
    const CameraShot& s = list[0];
    // The target bit must agree with the name: it is set exactly in those cases that expect a
    // non-empty target object.
    EXPECT_EQ(c.targetObject[0] != 0, s.has(CameraShot::kTarget)) << c.text;
    EXPECT_STREQ(c.targetObject, s.targetObject) << c.text;
    EXPECT_STREQ(c.targetBone, s.targetBone) << c.text;
    EXPECT_FLOAT_EQ(c.targetOffset, s.targetOffset) << c.text;
    EXPECT_STREQ(c.centreObject, s.centreObject) << c.text;
    EXPECT_STREQ(c.centreBone, s.centreBone) << c.text;
    EXPECT_FLOAT_EQ(c.centreOffset, s.centreOffset) << c.text;
  }
}

TEST(CameraShotsTest, ReadsEveryBracketGroupAsAShot) {
  CameraShotList list;
  // Covers groups with no gap, a blend prefix on a later group and a trailing newline. The newline
  // must not count as a fourth shot, although a text made of blanks alone does give one.
  ASSERT_TRUE(list.parse("[a][b] b1[.c]\n"));
  ASSERT_EQ(3u, list.size());
  EXPECT_STREQ("a", list[0].cameraName);
  EXPECT_STREQ("b", list[1].cameraName);
  EXPECT_STREQ("c", list[2].cameraName);
  // Just the blend bit from "b1": the dot before "c" keeps bit 2 away, and the dissolve is a
  // separate field, not a flag.
  EXPECT_EQ(256, list[2].flags);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0u, list.size());
}

TEST(CameraShotsTest, NamesAreCutTo127Characters) {
  // Lengths are well above the 128-byte name fields, which hold 127 characters and the terminator.
  // The rest of a long word has to be skipped, or the ":" and "@" parts after it would not be
  // found.
  const std::string camera(200, 'c'), object(300, 'o'), bone(150, 'b');
  CameraShotList list;
  ASSERT_TRUE(list.parse("[" + camera + " *" + object + ":" + bone + " @" + object + ":" + bone +
                         "]"));
  const CameraShot& s = list[0];
  EXPECT_EQ(std::string(127, 'c'), s.cameraName);
  EXPECT_EQ(std::string(127, 'o'), s.targetObject);
  EXPECT_EQ(std::string(127, 'b'), s.targetBone);
  EXPECT_EQ(std::string(127, 'o'), s.centreObject);
  EXPECT_EQ(std::string(127, 'b'), s.centreBone);
}

TEST(CameraShotsTest, ReportsErrorsWithTheTextAndAMarker) {
  struct Case {
    const char* text;
    std::vector<std::string> errors;
    int marker;  // blanks before the "^" of the first error
  };
  // Follows most errors inside a bracket: after the first failure the parser also reports that the
  // group did not end properly. A missing "[" is reported alone.
  const std::string closing = "Expected end of camera position word '['";
  const Case cases[] = {
      {"[cam1 t5 t6]", {"Camera twist already defined", closing}, 9},
      {"[cam1 f5",
       {"Unexpected EOL: Await for float end", "Unexpected FOV EOL", closing},
       7},
      {"cam1", {"Await for '[' symbol"}, 0},
      {"b0.5:2 cam1]", {"Await for '[' symbol"}, 7},
      {"[cam1 q]", {"Unexpected symbol", closing}, 6},
      {"[cam1 $w]", {"Unknown effect type", closing}, 7},
      {"[cam1 p1 p2]", {"Camera pan already defined", closing}, 9},
      {"[cam1 f1 f2]", {"Camera fov already defined", closing}, 9},
      {"[cam1 z1 z2]", {"Camera zoom  already defined", closing}, 9},
      {"[cam1 r1 r2]", {"Camera rotation already defined", closing}, 9},
      {"[cam1 @1 @2]", {"Camera rotation center already defined", closing}, 9},
      {"[cam1 *a *b]", {"Camera target already defined", closing}, 9},
      {"[cam1 t", {"Unexpected EOL: Await for float", "Unexpected EOL", closing}, 6},
      {"[cam1 ", {"Unexpected EOL", closing}, 5},
      {"[cam1", {"Unexpected EOL : Await for text end", "Unexpected EOL"}, 4},
      // The position of a missing word is where it was expected.
      {"[", {"Unexpected EOL at 1: Await for text", "Unexpected EOL"}, 1},
      {"[cam1 *", {"Unexpected EOL at 7: Await for text", "Unexpected EOL", closing}, 7},
      {"[cam1 @x:", {"Unexpected EOL at 9: Await for text", "Unexpected EOL", closing}, 9},
      {"[a][b] [c t1 t1]", {"Camera twist already defined", closing}, 13},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CameraShotList list;
    // Fills the list first, so that the empty list expected below proves the failed parse dropped
    // the earlier shots. As this parse logs nothing, the first captured text still belongs to the
    // failing one.
    ASSERT_TRUE(list.parse("[x]"));
    EXPECT_FALSE(list.parse(c.text)) << c.text;
    // Parsing is all or nothing: for "[a][b] [c t1 t1]" the two good groups before the error are
    // discarded too.
    EXPECT_TRUE(list.empty()) << c.text;
    EXPECT_EQ(c.errors, shotErrors(log)) << c.text;
    // Each error is followed by the text and its marker line.
    const std::vector<std::string> texts = log.texts();
    // Must be fatal, since texts[0] to texts[2] are indexed next.
    ASSERT_GE(texts.size(), 3u) << c.text;
    EXPECT_EQ(c.errors[0], texts[0]) << c.text;
    EXPECT_EQ(c.text, texts[1]) << c.text;
    // The marker sits below the offending character, counted from 0. In "[cam1 t5 t6]" the second
    // "t" has index 9, hence nine blanks before the "^".
    EXPECT_EQ(std::string(size_t(c.marker), ' ') + "^", texts[2]) << c.text;
    // Three lines per error: message, text, marker. The last case has two errors and so six lines.
    EXPECT_EQ(3 * c.errors.size(), texts.size()) << c.text;
  }
}

TEST(CameraShotsTest, AnEmptyTextIsRefusedWithoutAMarker) {
  LogCapture log;
  CameraShotList list;
  EXPECT_FALSE(list.parse(""));
  EXPECT_FALSE(list.parse(static_cast<const char*>(nullptr)));
  // One message for the empty text and one for the null pointer. Comparing with the complete log
  // shows that no text or marker line follows them.
  const std::vector<std::string> expected(2, "Expected commands for camera. Found empty string");
  EXPECT_EQ(expected, log.texts());
}

// ---------------------------------------------------------------------------
// The record.

class ShotRecordBuilder {
 public:
  // Copies the value as it lies in memory, so the expected bytes use the byte order of the machine
  // running the test.
  ShotRecordBuilder& i32(int32_t v) { return raw(&v, 4); }
  ShotRecordBuilder& f32(float v) { return raw(&v, 4); }
  ShotRecordBuilder& name(const char* text) {
    // Zero-filled to the full field width, which makes the padding after the name part of the
    // comparison. The text must be shorter than 128 characters: a longer one would lengthen the
    // field and shift what follows.
    std::string field(128, '\0');
    field.replace(0, std::strlen(text), text);
    bytes += field;
    return *this;
  }
  ShotRecordBuilder& raw(const void* p, size_t n) {
    bytes.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string bytes;
};

std::string shotWritten(const CameraShot& shot) {
  MemoryStream stream;
  // Non-fatal because gtest's ASSERT macros need a function returning void, and this one returns
  // the bytes.
  EXPECT_EQ(CameraShot::kRecordSize, shot.write(stream));
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

TEST(CameraShotsTest, TheRecordHasTheFixedLayout) {
  CameraShotList list;
  ASSERT_TRUE(list.parse("b0.5:2[3 !.cam1 p10,-20 t90 *hero:neck @box:40 $z3,2]"));
  ShotRecordBuilder b;
  // The flags combine "!" (1), target and centre (4 and 8), twist (32), pan (128) and blend (256).
  // Shake axes are a bit mask in which z is 4.
  b.i32(1 | 4 | 8 | 32 | 128 | 256).name("cam1").f32(3).i32(4);  // flags .. shake axes
  b.f32(0).f32(0).f32(0).f32(0).f32(3 * kShotTestDegrees).f32(2);  // shake x, y, z
  b.f32(0.5f).f32(2).i32(1);                                        // blend, power, dissolve
  // Written as the product 1e-8f * 0.01f because the bytes are compared exactly, and the literal
  // 1e-10f might round to a neighbouring float. The other scaled values are spelled as products
  // for the same reason.
  b.name("hero").name("neck").f32(1e-8f * 0.01f);                   // target
  b.name("box").name("").f32(40 * 0.01f);                           // centre
  b.f32(0).f32(0).f32(90 * kShotTestDegrees).f32(0).f32(0);         // yaw .. fov
  b.f32(10 * 0.01f).f32(-20 * 0.01f);                               // pan
  ASSERT_EQ(724u, b.bytes.size());
  const std::string written = shotWritten(list[0]);
  EXPECT_EQ(hexOf(b.bytes), hexOf(written));

  // Reads the hand-built bytes rather than the written ones, so that the reader is checked against
  // the layout itself and not merely against the writer.
  MemoryStream in(b.bytes.data(), int32_t(b.bytes.size()));
  CameraShot back;
  ASSERT_EQ(CameraShot::kRecordSize, back.read(in));
  EXPECT_EQ(b.bytes, shotWritten(back));
  EXPECT_STREQ("neck", back.targetBone);
  EXPECT_FLOAT_EQ(0.5f, back.blendTime);
}

TEST(CameraShotsTest, ACutOrUnterminatedRecordIsRefused) {
  CameraShotList list;
  ASSERT_TRUE(list.parse("[cam1 t9]"));
  const std::string good = shotWritten(list[0]);
  // The cuts fall at nothing at all, inside the flags, one byte before the camera name ends (4 +
  // 128 = 132) and one byte before the record ends.
  for (size_t cut : {size_t(0), size_t(3), size_t(131), size_t(723)}) {
    MemoryStream in(good.data(), int32_t(cut));
    CameraShot s;
    EXPECT_LT(s.read(in), 0) << cut;
    // A refused record must leave no partial data in the shot, even when most of it could be read.
    EXPECT_STREQ("", s.cameraName) << cut;
  }
  // Start offsets of the five name fields: camera, target object, target bone, centre object,
  // centre bone. For example, 4 flags + 128 name + 4 delay + 4 axes + 24 shake + 12 blend = 176.
  for (size_t at : {size_t(4), size_t(176), size_t(304), size_t(436), size_t(564)}) {
    std::string bad = good;
    // Fills the field to its last byte without a zero, so a reader that trusted the terminator
    // would run on into the next field.
    bad.replace(at, 128, std::string(128, 'x'));
    MemoryStream in(bad.data(), int32_t(bad.size()));
    CameraShot s;
    EXPECT_LT(s.read(in), 0) << at;
    // The source record has flags 2 | 32 for its name and twist, so 0 shows that the flags read
    // before the bad name were not kept.
    EXPECT_EQ(0, s.flags) << at;
  }
}

TEST(CameraShotsTest, MutatedRecordsReadSafely) {
  CameraShotList list;
  ASSERT_TRUE(list.parse("b1:3[2 cam1 *hero:neck @box p1,2 r3,4 t5 z6 f7 $x $y $z]"));
  const std::string seed = shotWritten(list[0]);
  StreamMutator mutator(8061);
  for (int i = 0; i < 3000; ++i) {
    const std::string data = mutator.mutate(seed, 136);
    MemoryStream in(data.data(), int32_t(data.size()));
    CameraShot s;
    int32_t n = s.read(in);
    if (n < 0) continue;
    EXPECT_EQ(CameraShot::kRecordSize, n);
    EXPECT_LT(std::strlen(s.cameraName), 128u);
    EXPECT_LT(std::strlen(s.centreBone), 128u);
    // An accepted record must be written back byte for byte. That includes whatever stands behind
    // a name's terminator and odd float bit patterns, so reading may not tidy them up. Only the
    // first 724 bytes count, as the mutated data can be longer.
    EXPECT_EQ(data.substr(0, 724), shotWritten(s));
  }
}

TEST(CameraShotsTest, RandomTextsNeverCrashOrHang) {
  static const char kAlphabet[] = "[]b:!.,-0123456789pfztr@*$xyz \r\n\tqa";
  std::mt19937 random(4242);
  CameraShotList list;
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t n = random() % 40; n > 0; --n) {
      // About one character in 16 is an arbitrary byte, zero included; the others come from the
      // language's own symbols so that texts get past the first checks. The - 1 leaves out the
      // array's terminator.
      text += random() % 16 == 0 ? char(random() % 256) : kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    // A third of the texts get an opening bracket and a name, which takes them into the command
    // parsing that few random texts would reach.
    if (i % 3 == 0) text = "[c" + text;
    LogCapture log;
    bool ok = list.parse(text);
    // The list is reused between rounds, so shots left over from an earlier success would show up
    // here after a failure.
    EXPECT_EQ(!ok, list.empty()) << text;
    if (!ok) continue;
    ++parsed;
    for (const CameraShot& s : list.shots()) EXPECT_LT(std::strlen(s.cameraName), 128u);
  }
  // Guards against a vacuous run in which no random text parsed and the checks on shots were never
  // made.
  EXPECT_GT(parsed, 0);
}

TEST(CameraShotsTest, MutatedShotTextsNeverCrash) {
  const char* const seeds[] = {
      "b0.5:2[3 !.cam1 p10,-20 t90]",
      "[a][b] b1[.c]\n",
      "1:3[2 head *hero:neck @box:40 $z3,2 $x r1,2 f5 z7 p,4]",
  };
  std::mt19937 random(90210);
  CameraShotList list;
  for (const char* seed : seeds) {
    const std::string text(seed);
    std::vector<std::string> variants;
    // Includes the empty text and the uncut seed, because the loop runs from 0 up to and including
    // the size.
    for (size_t cut = 0; cut <= text.size(); ++cut) variants.push_back(text.substr(0, cut));
    for (int i = 0; i < 400; ++i) {
      std::string flipped = text;
      // One to three replacements. Positions may repeat and a byte may be replaced by itself, so a
      // variant can equal its seed.
      for (int n = 1 + int(random() % 3); n > 0; --n) {
        flipped[random() % flipped.size()] = char(random() % 256);
      }
      variants.push_back(flipped);
    }
    for (const std::string& v : variants) {
      LogCapture log;
      const bool ok = list.parse(v);
      EXPECT_EQ(!ok, list.empty()) << v;
      // Success and silence go together: a refused text has logged at least one error, and an
      // accepted one none.
      EXPECT_EQ(ok, shotErrors(log).empty()) << v;
      for (const CameraShot& s : list.shots()) {
        EXPECT_LT(std::strlen(s.cameraName), 128u) << v;
        EXPECT_LT(std::strlen(s.targetBone), 128u) << v;
      }
    }
    // The whole seed still parses.
    EXPECT_TRUE(list.parse(text)) << text;
  }
}

// ---------------------------------------------------------------------------
// Evaluation.

class ShotTestWorld : public CameraShotWorld {
 public:
  // Knows one object, "hero" at (5, 0, 0), with one bone 1.7 above it. The three results let the
  // tests reach the found, missing object and missing bone paths.
  Lookup objectPose(const char* object, const char* bone, Matrix34& out) override {
    if (std::strcmp(object, "hero") != 0) return Lookup::NoObject;
    out = Matrix34(1.0f);
    out.t = Vector3(5.0f, 0.0f, 0.0f);
    if (!bone[0]) return Lookup::Found;
    if (std::strcmp(bone, "bip01 head") != 0) return Lookup::NoBone;
    out.t.y = 1.7f;
    return Lookup::Found;
  }
  bool cameraWaypoint(const char* name, Matrix34& out) override {
    if (std::strcmp(name, "cam1") != 0) return false;
    out = Matrix34(2.0f);  // axes to be normalised
    out.t = Vector3(1.0f, 2.0f, 3.0f);
    return true;
  }
  float randomUnit() override { return unit; }
  // Set by the tests to steer the shake. At 0.5 a shake has no effect, so shots evaluated with the
  // default stay exact.
  float unit = 0.5f;
};

CameraShot shotParsed(const char* text) {
  CameraShotList list;
  EXPECT_TRUE(list.parse(text)) << text;
  // The parse check above does not stop the function, so an empty list has to be handled: it gives
  // a default shot instead of an index out of range.
  return list.empty() ? CameraShot() : list[0];
}

void expectNear(const Vector3& expected, const Vector3& actual, const char* text) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f) << text;
  EXPECT_NEAR(expected.y, actual.y, 1e-5f) << text;
  EXPECT_NEAR(expected.z, actual.z, 1e-5f) << text;
}

TEST(CameraShotsTest, ThePoseStepsTurnAndMoveAPose) {
  // Each step applied to the identity pose at (1, 2, 3): the axes X, Y, Z
  // and the position it leaves. Angles in radians (a quarter turn).
  const struct {
    const char* step;
    // The lambdas capture nothing and so convert to plain function pointers. The two outcomes of
    // faceShotPoint are checked inside them, as apply returns nothing.
    void (*apply)(Matrix34&);
    // Expected rows of the axes. In the yaw case the camera starts 1 behind the centre (1, 2, 2);
    // a quarter turn takes that offset from +z to +x, which gives the position (2, 2, 2).
    Vector3 x, y, z, position;
  } cases[] = {
      // A yaw about y around a point 1 ahead: the camera swings round it.
      {"yaw", [](Matrix34& p) { rotateShotPose(p, Vector3(1, 2, 2), 1.5707963f, 0); },
       Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(2, 2, 2)},
      // A pitch turns by minus the angle about x: the camera looks down.
      {"pitch", [](Matrix34& p) { rotateShotPose(p, p.t, 0, 1.5707963f); },
       Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 2, 3)},
      {"twist", [](Matrix34& p) { twistShotPose(p, 1.5707963f); }, Vector3(0, 1, 0),
       Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)},
      {"pan", [](Matrix34& p) { panShotPose(p, 0.5f, -2); }, Vector3(1, 0, 0), Vector3(0, 1, 0),
       Vector3(0, 0, 1), Vector3(1.5f, 0, 3)},
      {"zoom", [](Matrix34& p) { zoomShotPose(p, 2); }, Vector3(1, 0, 0), Vector3(0, 1, 0),
       Vector3(0, 0, 1), Vector3(1, 2, 1)},
      {"face", [](Matrix34& p) { EXPECT_TRUE(faceShotPoint(p, Vector3(6, 2, 3))); },
       Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(1, 2, 3)},
      // Straight above, or at the camera itself: nothing to face by.
      {"face up", [](Matrix34& p) { EXPECT_FALSE(faceShotPoint(p, Vector3(1, 9, 3))); },
       Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)},
      {"face self", [](Matrix34& p) { EXPECT_FALSE(faceShotPoint(p, p.t)); }, Vector3(1, 0, 0),
       Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)},
  };
  for (const auto& c : cases) {
    Matrix34 pose(1.0f);
    pose.t = Vector3(1, 2, 3);
    c.apply(pose);
    expectNear(c.x, pose.axes.row[0], c.step);
    expectNear(c.y, pose.axes.row[1], c.step);
    expectNear(c.z, pose.axes.row[2], c.step);
    expectNear(c.position, pose.t, c.step);
  }
}

TEST(CameraShotsTest, EvaluatesThePositionOfAShot) {
  const struct {
    const char* text;
    Vector3 position;
    // One plus the shot's fov: "f50" is stored as 0.5 and gives 1.5, and a shot without "f" gives
    // 1.
    float fovFactor;
  } cases[] = {
      {"[cam1]", Vector3(1, 2, 3), 1},
      // The waypoint's view is turned half round: its x axis points to -x.
      {"[cam1 p10,-20]", Vector3(0.9f, 1.8f, 3), 1},
      {"[cam1 z100]", Vector3(1, 2, 4), 1},  // forward along minus z
      {"[cam1 f50 t30]", Vector3(1, 2, 3), 1.5f},
      {"[link *hero]", Vector3(5, 1.7f, 0), 1},
      {"[link *hero:30]", Vector3(5, 0.3f, 0), 1},
      {"[current z-100]", Vector3(0, 0, 1), 1},
  };
  for (const auto& c : cases) {
    ShotTestWorld world;
    // A fresh view for each case, because "current" starts from the pose held in the view.
    // "[current z-100]" backs off 1 from the origin along +z and ends at (0, 0, 1).
    CameraShotView view;
    CameraShot shot = shotParsed(c.text);
    ASSERT_TRUE(shot.evaluate(world, view)) << c.text;
    expectNear(c.position, view.position, c.text);
    EXPECT_FLOAT_EQ(c.fovFactor, view.fovFactor) << c.text;
  }
}

TEST(CameraShotsTest, AWaypointShotLooksAlongTheWaypointWithAProperRotation) {
  // A waypoint turned about the vertical, looking along its +z axis.
  class TurnedWaypoint : public ShotTestWorld {
   public:
    bool cameraWaypoint(const char*, Matrix34& out) override {
      out = Matrix34(1.0f);
      out.axes.row[0] = Vector3(0.6f, 0.0f, -0.8f);
      out.axes.row[2] = Vector3(0.8f, 0.0f, 0.6f);
      return true;
    }
  } world;
  CameraShotView view;
  CameraShot shot = shotParsed("[cam1]");
  ASSERT_TRUE(shot.evaluate(world, view));
  const Quaternion& q = view.orientation;
  // Checked before the axes: a unit quaternion stands for a pure rotation, while a mirrored frame
  // has no quaternion and would come out distorted.
  EXPECT_NEAR(1.0f, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1e-5f);
  const Matrix33 axes = quaternionToMatrix3(q);
  // The camera looks along its minus z axis: the waypoint's +z.
  expectNear(Vector3(0.8f, 0.0f, 0.6f), Vector3(-axes.row[2].x, -axes.row[2].y, -axes.row[2].z),
             "view direction");
  expectNear(Vector3(0.0f, 1.0f, 0.0f), axes.row[1], "up");
  // Right-handed: x cross y is z.
  expectNear(axes.row[2], cross(axes.row[0], axes.row[1]), "handedness");
}

// A camera waypoint gives a proper view (its frame turned half round its y
// axis, not mirrored), so the commands of a waypoint shot act on the view
// the shot shows exactly as they act on any other view: the same commands
// after "current" standing at that view end in the same place and
// orientation. Pan and rotation thus go the view's own ways.
TEST(CameraShotsTest, AWaypointShotsCommandsActOnTheViewItShows) {
  class TurnedWaypoint : public ShotTestWorld {
   public:
    bool cameraWaypoint(const char*, Matrix34& out) override {
      out = Matrix34(1.0f);
      out.axes.row[0] = Vector3(0.6f, 0.0f, -0.8f);
      out.axes.row[2] = Vector3(0.8f, 0.0f, 0.6f);
      out.t = Vector3(1.0f, 2.0f, 3.0f);
      return true;
    }
  } world;
  CameraShotView plain;
  CameraShot bare = shotParsed("[cam1]");
  ASSERT_TRUE(bare.evaluate(world, plain));
  // Rebuilds the view of the bare waypoint shot as a pose, to serve as the start of the "current"
  // shots below.
  Matrix34 shown;
  shown.axes = quaternionToMatrix3(plain.orientation);
  shown.t = plain.position;
  // Pan, zoom, yaw, pitch and twist are tried singly so that a wrong axis can be told from the
  // label; the last entry combines several to check that their order is the same on both paths.
  const char* const commands[] = {"p100", "p,100", "z100", "r90", "r,30", "t45", "r40,20 p-50 z30"};
  for (const char* command : commands) {
    const std::string onWaypoint = std::string("[cam1 ") + command + "]";
    const std::string onCurrent = std::string("[current ") + command + "]";
    CameraShotView a, b;
    b.currentPose = shown;
    CameraShot first = shotParsed(onWaypoint.c_str());
    CameraShot second = shotParsed(onCurrent.c_str());
    ASSERT_TRUE(first.evaluate(world, a)) << command;
    ASSERT_TRUE(second.evaluate(world, b)) << command;
    expectNear(b.position, a.position, command);
    const Matrix33 axesA = quaternionToMatrix3(a.orientation);
    const Matrix33 axesB = quaternionToMatrix3(b.orientation);
    // Compares axes and not quaternions, since q and -q describe the same rotation and would
    // differ component by component.
    for (int i = 0; i < 3; ++i) expectNear(axesB.row[i], axesA.row[i], command);
  }
  // A pan of 1 moves the camera along the view's right (its x axis).
  CameraShotView panned;
  CameraShot pan = shotParsed("[cam1 p100]");
  ASSERT_TRUE(pan.evaluate(world, panned));
  expectNear(Vector3(1.0f - 0.6f, 2.0f, 3.0f + 0.8f), panned.position, "pan");
  expectNear(Vector3(-0.6f, 0.0f, 0.8f), shown.axes.row[0], "the view's right");
}

TEST(CameraShotsTest, ARotationOrbitsTheCentreAndATargetIsFaced) {
  ShotTestWorld world;
  CameraShotView view;
  CameraShot orbit = shotParsed("[current @100 r90]");
  ASSERT_TRUE(orbit.evaluate(world, view));
  // The centre lies 1 ahead of the start; the camera stays 1 from it and
  // still looks at it along its minus z axis.
  const Vector3 centre(0, 0, -1);
  expectNear(centre, view.destinationPose.t, "centre");
  Vector3 toCentre(centre.x - view.position.x, centre.y - view.position.y,
                   centre.z - view.position.z);
  EXPECT_NEAR(1.0f, toCentre.length(), 1e-5f);
  // The quarter turn moves the camera fully to one side of the centre. The absolute value leaves
  // open to which side.
  EXPECT_GT(std::fabs(view.position.x), 0.99f);
  Matrix33 axes = quaternionToMatrix3(view.orientation);
  expectNear(toCentre, Vector3(-axes.row[2].x, -axes.row[2].y, -axes.row[2].z), "facing");

  CameraShot faced = shotParsed("[current *hero]");
  // Reuses the view of the orbit shot. The expected direction is that from the origin to the
  // hero's head, so the first evaluation must have left currentPose where it was.
  ASSERT_TRUE(faced.evaluate(world, view));
  axes = quaternionToMatrix3(view.orientation);
  Vector3 toHero(5, 1.7f, 0);
  float length = toHero.length();
  // The z axis points away from the target, as the camera looks along minus z.
  expectNear(Vector3(-5 / length, -1.7f / length, 0), axes.row[2], "target");
}

TEST(CameraShotsTest, AShakeTurnsByUpToItsAmplitude) {
  ShotTestWorld world;
  CameraShotView still, shaken;
  CameraShot shot = shotParsed("[current $z90]");
  world.unit = 0.5f;  // the middle of the range: no turn
  ASSERT_TRUE(shot.evaluate(world, still));
  Matrix33 axes = quaternionToMatrix3(still.orientation);
  expectNear(Vector3(1, 0, 0), axes.row[0], "still");
  world.unit = 1.0f;  // the full amplitude about z
  ASSERT_TRUE(shot.evaluate(world, shaken));
  axes = quaternionToMatrix3(shaken.orientation);
  // Looser than expectNear, because 90 degrees by the factor 3.1415 / 180 falls about 0.00005
  // short of a true quarter turn, which leaves x that far from 0.
  EXPECT_NEAR(0.0f, axes.row[0].x, 1e-4f);
  EXPECT_NEAR(1.0f, std::fabs(axes.row[0].y), 1e-4f);
  expectNear(Vector3(0, 0, 1), axes.row[2], "z stays");
}

TEST(CameraShotsTest, EvaluationFailuresAreReported) {
  const struct {
    const char* text;
    std::vector<std::string> errors;
  } failures[] = {
      {"[nope]", {"Can't find camera with name [nope]"}},
      {"[head *ghost:30]", {"Expected object name for camera target"}},
      {"[head *hero:neck]",
       {"Camera target: Can't find bone [neck] in model [hero]",
        "Remove bone link from this camera target"}},
      {"[head @ghost]",
       {"Camera target: Can't find bone [bip01 head] in model [ghost]",
        "Remove bone link from this camera target"}},
      // "trace" and "link" start from the target's pose and have none without one.
      {"[trace]", {"Expected object name for camera target"}},
      {"[link p10]", {"Expected object name for camera target"}},
  };
  for (const auto& c : failures) {
    ShotTestWorld world;
    CameraShotView view;
    CameraShot shot = shotParsed(c.text);
    // Created after the shot has been parsed, so that it holds just the messages of the
    // evaluation.
    LogCapture log;
    EXPECT_FALSE(shot.evaluate(world, view)) << c.text;
    EXPECT_EQ(c.errors, shotErrors(log)) << c.text;
  }
  // A missing target bone is dropped with its offset: the next frame uses
  // the object itself.
  ShotTestWorld world;
  CameraShotView view;
  CameraShot shot = shotParsed("[head *hero:neck]");
  // Evaluation changes the shot itself here: the call fails once, clears the bone and its 1e-10
  // offset, and the same shot then succeeds on the next call.
  EXPECT_FALSE(shot.evaluate(world, view));
  EXPECT_STREQ("", shot.targetBone);
  EXPECT_EQ(0.0f, shot.targetOffset);
  EXPECT_TRUE(shot.evaluate(world, view));
}

}  // namespace
