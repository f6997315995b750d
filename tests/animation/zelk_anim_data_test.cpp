// The animation data file: ".ani4" bytes written from the field table read
// back field for field, the refused flags, the event range clamps, malformed
// counts and key ranges, long names, the ".events" text as a table, track
// sampling and the root bone transform, the side file through the file
// database, and mutation loops over both formats.
#include "animation/zelk_anim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "animation/anim_events_file.h"
#include "core/memory_stream.h"
#include "tests/animation/ani4_fixture.h"
#include "tests/files/database_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The name in brackets is the one that readBytes passes by default, so comparisons with this text
// work only for reads under that name.
const char* const kInvalid =
    "Invalid animation file [anim] data format. please re-export this animation";

// Track "root": one key per position channel (keys 0..2), two keys per
// rotation channel (keys 3..10), no scale; one event; one of every record.
FixtureAnimation rootAnimation() {
  FixtureAnimation a;
  a.frames = 10;
  a.flags = 1;
  FixtureTrack t;
  t.bone = "root";
  for (int i = 0; i < 3; ++i) t.position[i] = oneKey(i);
  // The four rotation channels start at frame 2 and use key pairs 3-4, 5-6, 7-8 and 9-10.
  for (int i = 0; i < 4; ++i) t.rotation[i] = FixtureChannel{2, 3 + 2 * i, 4 + 2 * i};
  t.reservedFrame = 77;
  t.firstFrame = 0;
  t.lastFrame = 9;
  t.reserved = 0xBEEF;
  a.tracks.push_back(t);
  // Eleven keys, because the last rotation channel refers to key 10. Tests that need a key outside
  // the pool use 11, the first index past it.
  a.keys = {1.0f, 2.0f, 3.0f, 0.0f, 0.5f, 0.0f, 0.25f, 0.0f, 0.125f, 1.0f, 0.75f};
  a.extraRecords = 1;
  // The range 2..5 lies inside the ten frames, so reading it unchanged causes no message.
  a.events.push_back({"action=opened", 2, 5});
  FixtureAttachment at;
  at.objectName = "spark";
  at.particleName = "sparks";
  at.boneName = "hinge";
  for (int i = 0; i < 12; ++i) at.transform[i] = float(i) * 0.5f;
  at.scale[0] = 2.0f;
  at.scale[1] = 3.0f;
  at.scale[2] = 4.0f;
  a.attachments.push_back(at);
  a.secondRecords = 1;
  return a;
}

// Returns the reader's result as it is: the bytes consumed, or a negative value on failure. The
// name appears in messages and selects the side file of events.
int32_t readBytes(const std::string& bytes, ZelkAnimData& data, const char* name = "anim") {
  MemoryStream s;
  s.assign(bytes.data(), int32_t(bytes.size()));
  return readZelkAnimData(name, s, data);
}

void expectChannel(const KeyChannel& c, int32_t start, int32_t first, int32_t last) {
  EXPECT_EQ(c.startFrame, start);
  EXPECT_EQ(c.firstKey, first);
  EXPECT_EQ(c.lastKey, last);
}

TEST(ZelkAnimDataTest, ReadsTheFieldTableBackFieldForField) {
  const std::string bytes = ani4Bytes(rootAnimation());
  ZelkAnimData data;
  LogCapture log;
  // The result must equal the whole length: a field read too short or too long would leave a
  // difference even if the values looked right.
  ASSERT_EQ(readBytes(bytes, data), int32_t(bytes.size()));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(data.frameCount, 10);
  EXPECT_EQ(data.flags, 1);
  EXPECT_TRUE(data.looping());
  ASSERT_EQ(data.tracks.count(), 1);
  const AnimationTrack& t = data.tracks[0];
  EXPECT_STREQ(t.boneName, "root");
  for (int i = 0; i < 3; ++i) expectChannel(t.position[i], 0, i, i);
  for (int i = 0; i < 4; ++i) expectChannel(t.rotation[i], 2, 3 + 2 * i, 4 + 2 * i);
  // The fixture gave no scale channels, and they must come back as absent rather than as channels
  // pointing at key 0.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.scale[i].present());
  EXPECT_EQ(t.reservedFrame, 77);
  EXPECT_EQ(t.firstFrame, 0);
  EXPECT_EQ(t.lastFrame, 9);
  EXPECT_EQ(t.reserved, 0xBEEF);
  ASSERT_EQ(data.keys.count(), 11);
  EXPECT_EQ(data.keys[10], 0.75f);
  ASSERT_EQ(data.extraRecords.count(), 1);
  EXPECT_EQ(data.extraRecords[0].bytes[0], 1);
  EXPECT_EQ(data.extraRecords[0].bytes[175], 1);
  ASSERT_EQ(data.events.count(), 1);
  EXPECT_STREQ(data.events[0].name, "action=opened");
  EXPECT_EQ(data.events[0].from, 2);
  EXPECT_EQ(data.events[0].to, 5);
  ASSERT_EQ(data.attachments.count(), 1);
  const AnimationAttachment& at = data.attachments[0];
  EXPECT_STREQ(at.objectName, "spark");
  EXPECT_STREQ(at.particleName, "sparks");
  EXPECT_STREQ(at.boneName, "hinge");
  // The twelve floats are the three axis rows followed by the translation, each i * 0.5: index 1
  // is 0.5, index 8 is 4.0 and index 9, the translation's x, is 4.5.
  EXPECT_EQ(at.transform.axes.row[0].y, 0.5f);
  EXPECT_EQ(at.transform.axes.row[2].z, 4.0f);
  EXPECT_EQ(at.transform.t.x, 4.5f);
  EXPECT_EQ(at.transform.t.z, 5.5f);
  EXPECT_EQ(at.scale[0], 2.0f);
  EXPECT_EQ(at.scale[2], 4.0f);
  ASSERT_EQ(data.secondAttachments.count(), 1);
  EXPECT_EQ(data.secondAttachments[0].bytes[443], 0x80);
  // Ten frames have nine steps between them, and 9 * 0.04 is 0.36.
  EXPECT_DOUBLE_EQ(data.duration(), 0.36);

  // Clearing gives the storage back as well, hence the null data pointer and the capacity of 0,
  // not merely a count of 0.
  data.clear();
  EXPECT_EQ(data.tracks.data(), nullptr);
  EXPECT_EQ(data.keys.capacity(), 0);
  EXPECT_EQ(data.events.count(), 0);
  EXPECT_EQ(data.secondAttachments.count(), 0);
}

// A damaged key pool comes out of the read finite and within the limit:
// a key that is not a number counts as 0, one beyond the limit as the
// limit; keys in range stay as stored.
TEST(ZelkAnimDataTest, KeysAreReadFiniteAndWithinTheLimit) {
  FixtureAnimation a = rootAnimation();
  const float inf = std::numeric_limits<float>::infinity();
  // The three position channels use keys 0, 1 and 2, so the not-a-number, the huge value and the
  // negative infinity can also be checked through sampling below. 9999 lies within the limit and
  // must stay exact, while -2e4 is beyond it.
  a.keys = {std::nanf(""), 1e30f, -inf, 0.0f, 0.5f, -2e4f, 0.25f, 9999.0f, 0.125f, 1.0f, 0.75f};
  ZelkAnimData data;
  const std::string bytes = ani4Bytes(a);
  ASSERT_EQ(int32_t(bytes.size()), readBytes(bytes, data));
  const float limit = kAnimationKeyLimit;
  const std::vector<float> expected = {0.0f, limit,  -limit, 0.0f,   0.5f, -limit,
                                       0.25f, 9999.0f, 0.125f, 1.0f, 0.75f};
  ASSERT_EQ(int32_t(expected.size()), data.keys.count());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], data.keys[int32_t(i)]) << i;
  PoseTransform pose;
  data.sampleTrack(data.tracks[0], 0, pose);
  EXPECT_EQ(0.0f, pose.position[0]);
  EXPECT_EQ(limit, pose.position[1]);
  EXPECT_EQ(-limit, pose.position[2]);
}

// 15 has all four permitted bits set and 16 is the first value with another bit. A refusal returns
// -1 and logs its own message, not the general format message.
TEST(ZelkAnimDataTest, OnlyTheLowestFourFlagBitsAreAccepted) {
  struct Case {
    int32_t flags;
    bool ok;
  };
  for (const Case& c :
       {Case{0, true}, Case{15, true}, Case{16, false}, Case{-1, false}, Case{0x100, false}}) {
    FixtureAnimation a = rootAnimation();
    a.flags = c.flags;
    ZelkAnimData data;
    LogCapture log;
    const int32_t result = readBytes(ani4Bytes(a), data);
    if (c.ok) {
      EXPECT_GT(result, 0) << c.flags;
      EXPECT_TRUE(log.messages().empty()) << c.flags;
    } else {
      EXPECT_EQ(result, -1) << c.flags;
      EXPECT_EQ(log.texts(),
                std::vector<std::string>{
                    "Animation flags format invalid. Please re-export this animation"})
          << c.flags;
    }
  }
}

// With ten frames the permitted range is 0..9. Each end is moved on its own with its own message,
// so 12..15 becomes 9..9 with two messages. The ends are not put in order: 5..-1 becomes 5..0, so
// code that uses events must expect a start after the end.
TEST(ZelkAnimDataTest, EventRangesOutsideTheFramesAreMovedInsideWithAMessage) {
  FixtureAnimation a = rootAnimation();
  a.events = {{"start", -3, 4}, {"fine", 0, 9}, {"late", 12, 15}, {"low", 5, -1}};
  ZelkAnimData data;
  LogCapture log;
  ASSERT_GT(readBytes(ani4Bytes(a), data), 0);
  const std::string head = "Invalid animation event range [anim]";
  const std::string tail = ", but must be in range [0..9]. Changed to ";
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             head + "[0:start] range: from=-3" + tail + "0",
                             head + "[2:late] range: from=12" + tail + "9",
                             head + "[2:late] range: to=15" + tail + "9",
                             head + "[3:low] range: to=-1" + tail + "0",
                         }));
  ASSERT_EQ(data.events.count(), 4);
  EXPECT_EQ(data.events[0].from, 0);
  EXPECT_EQ(data.events[0].to, 4);
  EXPECT_EQ(data.events[1].from, 0);
  EXPECT_EQ(data.events[1].to, 9);
  EXPECT_EQ(data.events[2].from, 9);
  EXPECT_EQ(data.events[2].to, 9);
  EXPECT_EQ(data.events[3].from, 5);
  EXPECT_EQ(data.events[3].to, 0);
}

// Malformed files: each fails with the re-export message and -1.
TEST(ZelkAnimDataTest, MalformedCountsAndKeyRangesFailTheRead) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Applies one change to the only track of an otherwise valid animation, so that a failure can
  // come only from that change.
  auto withTrack = [](auto change) {
    FixtureAnimation a = rootAnimation();
    change(a.tracks[0]);
    return ani4Bytes(a);
  };
  cases.push_back({"negative frame count", [] {
                     FixtureAnimation a = rootAnimation();
                     a.frames = -2;
                     // With no events there is nothing for the range check to report, and the log
                     // compared below holds just the format message.
                     a.events.clear();
                     return ani4Bytes(a);
                   }()});
  // The stream opens with four 32-bit values: frame count, flags, track count and key count. Here
  // only the track count is negative, in the next case only the key count.
  cases.push_back({"negative track count", Ani4Bytes().i32(10).i32(0).i32(-1).i32(0).bytes});
  cases.push_back({"negative key count", Ani4Bytes().i32(10).i32(0).i32(0).i32(-4).bytes});
  for (int row = 0; row < 4; ++row) {
    // The count of the extra records, events, attachments or second list.
    Ani4Bytes b;
    b.i32(10).i32(0).i32(0).i32(0);
    // Zero counts for the preceding arrays bring the bad count into the position that this row
    // tests.
    for (int before = 0; before < row; ++before) b.i32(0);
    // The 100 bytes after the count keep the stream from simply running out, which is a different
    // failure without the format message.
    b.i32(-7).fill(0, 100);
    cases.push_back({"negative array count", b.bytes});
  }
  // The pool holds keys 0 to 10. The three cases break the rule first <= last < key count in turn:
  // both ends at 11, only the last at 11, and a last key of 4 below a first of 5.
  cases.push_back({"first key beyond the pool",
                   withTrack([](FixtureTrack& t) { t.position[1] = oneKey(11); })});
  cases.push_back({"last key beyond the pool", withTrack([](FixtureTrack& t) {
                     t.rotation[3] = FixtureChannel{0, 9, 11};
                   })});
  cases.push_back({"last key below the first", withTrack([](FixtureTrack& t) {
                     t.scale[0] = FixtureChannel{0, 5, 4};
                   })});
  for (const Case& c : cases) {
    ZelkAnimData data;
    LogCapture log;
    EXPECT_EQ(readBytes(c.bytes, data), -1) << c.what;
    EXPECT_EQ(log.texts(), std::vector<std::string>{kInvalid}) << c.what;
  }
}

// A stream that ends early, or a count of more elements than the bytes
// left: a negative result before anything is sized, without the message.
TEST(ZelkAnimDataTest, AShortStreamFailsWithoutTheFormatMessage) {
  const std::string bytes = ani4Bytes(rootAnimation());
  std::vector<std::string> inputs;
  // The cuts fall before any byte, inside the flags, just after the four opening values, in the
  // middle, and one byte before the end.
  for (size_t cut : {size_t(0), size_t(6), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
    inputs.push_back(bytes.substr(0, cut));
  }
  inputs.push_back(Ani4Bytes().i32(10).i32(0).i32(1000000).fill(0, 200).bytes);
  // 0x40000000 keys of 4 bytes are 2^32 bytes, which wraps to 0 in 32 bits. The size has to be
  // compared with the remaining bytes without that wrap, or the count would seem to fit.
  inputs.push_back(Ani4Bytes().i32(10).i32(0).i32(0).i32(0x40000000).fill(0, 64).bytes);
  for (int row = 0; row < 4; ++row) {
    // The count of the extra records, events, attachments or second list.
    Ani4Bytes b;
    b.i32(10).i32(0).i32(0).i32(0);
    for (int before = 0; before < row; ++before) b.i32(0);
    // The largest positive count is not malformed in itself; it fails because the bytes left
    // cannot hold that many elements.
    b.i32(0x7FFFFFFF).fill(0, 100);
    inputs.push_back(b.bytes);
  }
  for (const std::string& input : inputs) {
    ZelkAnimData data;
    LogCapture log;
    EXPECT_LT(readBytes(input, data), 0) << input.size();
    EXPECT_FALSE(log.has(kInvalid)) << input.size();
  }
}

TEST(ZelkAnimDataTest, LongNamesAreCutAndTheRestSkipped) {
  FixtureAnimation a = rootAnimation();
  // The 200-character name changes from b to x exactly where the cut must fall: 127 characters are
  // kept, with room for the terminator in 128 bytes.
  a.tracks[0].bone = std::string(127, 'b') + std::string(73, 'x');
  a.events[0].name = std::string(128, 'e');  // no terminator in the file
  a.attachments[0].boneName = std::string(128, 'h');
  ZelkAnimData data;
  const std::string bytes = ani4Bytes(a);
  ASSERT_EQ(readBytes(bytes, data), int32_t(bytes.size()));
  EXPECT_EQ(std::string(data.tracks[0].boneName), std::string(127, 'b'));
  // The track's closing field still has its value, which shows that the dropped part of the name
  // was consumed and the reader stayed in step.
  EXPECT_EQ(data.tracks[0].reserved, 0xBEEF);
  EXPECT_EQ(data.keys.count(), 11);
  EXPECT_EQ(std::string(data.events[0].name), std::string(127, 'e'));
  EXPECT_EQ(data.events[0].from, 2);
  EXPECT_EQ(std::string(data.attachments[0].boneName), std::string(127, 'h'));
  EXPECT_EQ(data.attachments[0].scale[0], 2.0f);
}

struct EventsCase {
  const char* what;
  std::string text;
  std::vector<FixtureEvent> events;
};

// A line is digits, exactly two dots, digits, one blank and a name that must not be empty. A line
// that breaks this is dropped alone and the next one is still read. The name stops at a control
// byte or a byte above 0x7F and is cut to 127 characters, but it may contain blanks. Numbers too
// large are held at 2147483647, so 2147483648 comes out one lower.
TEST(AnimEventsFileTest, LinesAsATable) {
  const std::vector<EventsCase> cases = {
      {"CR LF", "12..30 step_left\r\n", {{"step_left", 12, 30}}},
      {"LF only", "0..0 a\n", {{"a", 0, 0}}},
      {"one dot", "12.30 step_left\n", {}},
      {"three dots", "12...30 x\n", {}},
      {"letter in from", "1a..30 step\n", {}},
      {"letter in to", "12..3b step\n", {}},
      {"two blanks", "12..30  step\n", {}},
      {"no blank", "12..30step\n", {}},
      {"sign", "-1..3 step\n", {}},
      {"empty name", "1..3 \n", {}},
      {"last line without LF", "1..2 a\n3..4 b", {{"a", 1, 2}}},
      {"blank inside the name", "1..2 left foot\n", {{"left foot", 1, 2}}},
      {"name ends at a control byte", "1..2 ab\tcd\n", {{"ab", 1, 2}}},
      {"name ends above 0x7F", "1..2 ab\xC3\xA9z\n", {{"ab", 1, 2}}},
      {"name starts above 0x7F", "1..2 \xC3x\n", {}},
      {"outside the frames", "500..900 far\n", {{"far", 500, 900}}},
      {"held at the 32-bit limit",
       "99999999999999999999..2147483648 big\n",
       {{"big", 2147483647, 2147483647}}},
      {"bad line between good ones", "1..2 a\nxx\n3..4 b\r\n", {{"a", 1, 2}, {"b", 3, 4}}},
      {"name of 130 bytes",
       "1..2 " + std::string(130, 'n') + "\n",
       {{std::string(127, 'n'), 1, 2}}},
      {"empty text", "", {}},
  };
  for (const EventsCase& c : cases) {
    const std::vector<FixtureEvent>& expected = c.events;
    GrowArray<AnimationEvent> events;
    // The parser gets the text, its length and the list but no frame count, so it cannot clamp:
    // 500..900 comes back as written.
    parseAnimEventsText(c.text.data(), int32_t(c.text.size()), events);
    ASSERT_EQ(events.count(), int32_t(expected.size())) << c.what;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(std::string(events[int32_t(i)].name), expected[i].name) << c.what;
      EXPECT_EQ(events[int32_t(i)].from, expected[i].from) << c.what;
      EXPECT_EQ(events[int32_t(i)].to, expected[i].to) << c.what;
    }
  }
}

// A track with every kind of channel over frames 2..6.
ZelkAnimData samplingData() {
  FixtureAnimation a;
  a.frames = 8;
  FixtureTrack t;
  t.bone = "root";
  t.firstFrame = 2;
  t.lastFrame = 6;
  // Channel starts count from the track's first frame, not from frame 0. The track begins at frame
  // 2, so frame 4 is local frame 2 and takes key 2, the value 12.
  t.position[0] = FixtureChannel{0, 0, 4};  // keys 10..14, one per local frame
  // Local frame 2 is frame 4, so this channel gives 20 up to frame 4 and 21 from frame 5 on.
  t.position[1] = FixtureChannel{2, 5, 6};  // starts at local frame 2
  t.scale[2] = oneKey(7);
  // Starts at local frame 1, which is frame 3: the value is 0.5 up to there and 0.25 from frame 4.
  t.rotation[3] = FixtureChannel{1, 8, 9};
  a.tracks.push_back(t);
  a.keys = {10, 11, 12, 13, 14, 20, 21, 3, 0.5f, 0.25f};
  ZelkAnimData data;
  readBytes(ani4Bytes(a), data);
  return data;
}

TEST(ZelkAnimDataTest, SamplingAtWholeFrames) {
  const ZelkAnimData data = samplingData();
  // The helper that builds the data ignores the read's result, so a failed read has to be caught
  // here, before the track is used.
  ASSERT_EQ(data.tracks.count(), 1);
  struct Case {
    int32_t frame;
    float x, y, scaleZ, w;
  };
  // Before the first frame the first keys; after the last the last frame's.
  for (const Case& c :
       {Case{-5, 10, 20, 3, 0.5f}, Case{0, 10, 20, 3, 0.5f}, Case{2, 10, 20, 3, 0.5f},
        Case{3, 11, 20, 3, 0.5f}, Case{4, 12, 20, 3, 0.25f}, Case{5, 13, 21, 3, 0.25f},
        Case{6, 14, 21, 3, 0.25f}, Case{100, 14, 21, 3, 0.25f}}) {
    PoseTransform pose;
    pose.reset();
    // Absent channels keep what the output held.
    pose.position[2] = -7.0f;
    // Values that no key holds are placed in channels without keys, so any write to them would be
    // noticed.
    pose.rotation[0] = 0.3f;
    pose.scale[0] = 9.0f;
    data.sampleTrack(data.tracks[0], c.frame, pose);
    EXPECT_EQ(pose.position[0], c.x) << c.frame;
    EXPECT_EQ(pose.position[1], c.y) << c.frame;
    EXPECT_EQ(pose.position[2], -7.0f) << c.frame;
    EXPECT_EQ(pose.scale[0], 9.0f) << c.frame;
    EXPECT_EQ(pose.scale[1], 1.0f) << c.frame;
    EXPECT_EQ(pose.scale[2], c.scaleZ) << c.frame;
    EXPECT_EQ(pose.rotation[0], 0.3f) << c.frame;
    EXPECT_EQ(pose.rotation[3], c.w) << c.frame;
  }
}

TEST(ZelkAnimDataTest, SamplingNeverLeavesTheKeyPool) {
  // Built in memory, past the reader's checks.
  ZelkAnimData data;
  data.keys.resize(2);
  data.keys[0] = 1.0f;
  data.keys[1] = 2.0f;
  AnimationTrack t;
  // The extreme frames make a plain 32-bit difference overflow: INT32_MAX minus INT32_MIN does not
  // fit into an int32_t.
  t.firstFrame = INT32_MIN;
  t.lastFrame = INT32_MAX;
  // The pool has two keys. This channel begins inside it but ends at key 5, and the next lies
  // wholly outside. In both cases the output must keep its -1.
  t.position[0] = KeyChannel{INT32_MIN, 1, 5};
  t.position[1] = KeyChannel{0, 3, 4};
  PoseTransform pose;
  pose.position[0] = pose.position[1] = -1.0f;
  data.sampleTrack(t, INT32_MAX, pose);
  EXPECT_EQ(pose.position[0], -1.0f);
  EXPECT_EQ(pose.position[1], -1.0f);
  data.sampleTrack(t, INT32_MIN, pose);
  EXPECT_EQ(pose.position[0], -1.0f);
}

// Names are compared with case: "Root" and "root" are separate tracks and "ROOT" matches neither.
// Searching for null yields null.
TEST(ZelkAnimDataTest, TracksAreFoundByBoneName) {
  FixtureAnimation a;
  for (const char* bone : {"Root", "arm", "hinge", "root"}) {
    FixtureTrack t;
    t.bone = bone;
    a.tracks.push_back(t);
  }
  ZelkAnimData data;
  ASSERT_GT(readBytes(ani4Bytes(a), data), 0);
  EXPECT_EQ(data.findTrackIndex("Root"), 0);
  EXPECT_EQ(data.findTrackIndex("hinge"), 2);
  EXPECT_EQ(data.findTrackIndex("root"), 3);
  EXPECT_EQ(data.findTrackIndex("ROOT"), -1);
  EXPECT_EQ(data.findTrack(nullptr), nullptr);
}

TEST(ZelkAnimDataTest, RootBoneTransform) {
  FixtureAnimation a;
  FixtureTrack t;
  t.bone = "root";
  t.lastFrame = 9;
  for (int i = 0; i < 3; ++i) t.position[i] = oneKey(i);
  // All three scale channels share key 3, the value 2; keys may be used by more than one channel.
  for (int i = 0; i < 3; ++i) t.scale[i] = oneKey(3);
  // Half a turn about z: (0, 0, 1, 0).
  t.rotation[2] = oneKey(4);
  t.rotation[3] = oneKey(5);
  a.tracks.push_back(t);
  a.keys = {1, 2, 3, 2, 1, 0};
  ZelkAnimData data;
  ASSERT_GT(readBytes(ani4Bytes(a), data), 0);
  Matrix34 m(1.0f);
  LogCapture log;
  ASSERT_TRUE(data.rootBoneTransform(m, true));
  EXPECT_TRUE(log.messages().empty());
  // Half a turn about z negates the x and y axes, and the scale of 2 doubles all three: (-2, 0,
  // 0), (0, -2, 0), (0, 0, 2). The translation stays 1, 2, 3, unaffected by the scale.
  EXPECT_NEAR(m.axes.row[0].x, -2.0f, 1e-6f);
  EXPECT_NEAR(m.axes.row[0].y, 0.0f, 1e-6f);
  EXPECT_NEAR(m.axes.row[1].y, -2.0f, 1e-6f);
  EXPECT_NEAR(m.axes.row[2].z, 2.0f, 1e-6f);
  EXPECT_EQ(m.t.x, 1.0f);
  EXPECT_EQ(m.t.y, 2.0f);
  EXPECT_EQ(m.t.z, 3.0f);

  ZelkAnimData noRoot;
  FixtureAnimation b;
  b.tracks.push_back(FixtureTrack());
  b.tracks[0].bone = "hinge";
  ASSERT_GT(readBytes(ani4Bytes(b), noRoot), 0);
  log.clear();
  // Without a root track the call fails either way; the second argument only decides whether the
  // missing bone is logged.
  EXPECT_FALSE(noRoot.rootBoneTransform(m, false));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(noRoot.rootBoneTransform(m, true));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"Required root bone for animation"});
}

// Gives the animation reader a real file database. A test calls install first: it writes the
// package with the event files, opens the database and makes it the global one through which the
// reader looks for the side file.
class AnimEventsDatabaseTest : public DatabaseTest {
 protected:
  void install(const std::vector<FixtureFile>& files) {
    writePackage("anim.dat", {{".events", files}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  FileDatabase db;
};

TEST_F(AnimEventsDatabaseTest, TheSideFileFollowsTheFileEventsUnchecked) {
  // 20..40 lies beyond the ten frames. It must come through unchanged and without a message, since
  // the range check applies only to the events of the animation file itself.
  install({FixtureFile("anim", "1..3 step\r\n20..40 far\n")});
  ResourceKind kind{"animation data", "animation", ".ani4", ".events", "", "", ""};
  ResourceHolder<ZelkAnimData> holder(kind, "anim");
  const std::string bytes = ani4Bytes(rootAnimation());
  MemoryStream s;
  s.assign(bytes.data(), int32_t(bytes.size()));
  LogCapture log;
  // The result counts the bytes of the animation stream alone; the text of the side file is not
  // part of it. The animation that was read ends up in the holder.
  ASSERT_EQ(ZelkAnimData::readHeader("anim", s, holder), int32_t(bytes.size()));
  ASSERT_NE(holder.resource, nullptr);
  const ZelkAnimData& data = *holder.resource;
  // The animation's own event keeps its place at the front and the two from the side file are
  // appended in line order.
  ASSERT_EQ(data.events.count(), 3);
  EXPECT_STREQ(data.events[0].name, "action=opened");
  EXPECT_STREQ(data.events[1].name, "step");
  EXPECT_EQ(data.events[2].from, 20);
  EXPECT_EQ(data.events[2].to, 40);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AnimEventsDatabaseTest, NoSideFileAddsNothing) {
  install({FixtureFile("other", "1..3 step\n")});
  ZelkAnimData data;
  ASSERT_GT(readBytes(ani4Bytes(rootAnimation()), data), 0);
  EXPECT_EQ(data.events.count(), 1);
  // A missing side file counts as success, so a caller can tell it from one that exists but cannot
  // be read.
  EXPECT_TRUE(data.mergeEventsFile("anim"));
  EXPECT_EQ(data.events.count(), 1);
}

TEST_F(AnimEventsDatabaseTest, AnUnreadableSideFileLeavesTheAnimationAsRead) {
  install({FixtureFile("anim", "1..3 step\n")});
  // Access is taken away after the database has been opened, so the entry is already known and
  // only fetching its contents fails.
  platform::test::denyFileAccess(root.enginePath("anim.dat"));
  ZelkAnimData data;
  LogCapture log;
  const std::string bytes = ani4Bytes(rootAnimation());
  // The failed merge does not fail the read: the full byte count is returned and the animation
  // keeps its own event. Only the direct call to the merge reports the failure.
  EXPECT_EQ(readBytes(bytes, data), int32_t(bytes.size()));
  EXPECT_EQ(data.events.count(), 1);
  EXPECT_FALSE(data.mergeEventsFile("anim"));
  EXPECT_EQ(data.events.count(), 1);
}

TEST_F(AnimEventsDatabaseTest, AFailedReadMergesNothing) {
  install({FixtureFile("anim", "1..3 step\n")});
  FixtureAnimation a = rootAnimation();
  // 16 is the lowest flag value that is refused. The side file exists and holds a good line, so an
  // event in the list would mean that it was merged despite the failure.
  a.flags = 16;
  ZelkAnimData data;
  LogCapture log;
  EXPECT_EQ(readBytes(ani4Bytes(a), data), -1);
  EXPECT_EQ(data.events.count(), 0);
}

// Mutation loops: whatever the bytes, the read ends, and what it accepts
// keeps every channel inside the key pool.
TEST(ZelkAnimDataFuzzTest, MutatedFilesReadSafely) {
  const std::string base = ani4Bytes(rootAnimation());
  std::mt19937 random(41);
  LogCapture log;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = base;
    const int changes = 1 + int(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % bytes.size();
      // One of four damages: a random byte, a byte FF that tends to make counts negative or huge,
      // a cut, or one to five inserted bytes that shift everything behind them.
      switch (random() % 4) {
        case 0:
          bytes[at] = char(random());
          break;
        case 1:
          bytes[at] = char(0xFF);
          break;
        case 2:
          bytes.resize(at);
          break;
        default:
          bytes.insert(at, 1 + random() % 5, char(random()));
          break;
      }
      // A cut at position 0 leaves nothing, and the next change would take a remainder by zero.
      if (bytes.empty()) break;
    }
    ZelkAnimData data;
    const int32_t result = readBytes(bytes, data);
    // A refusal is a valid outcome; the checks below concern only what the reader accepted.
    if (result < 0) continue;
    EXPECT_LE(result, int32_t(bytes.size()));
    for (const AnimationTrack& t : data.tracks) {
      EXPECT_LT(std::strlen(t.boneName), size_t(128));
      PoseTransform pose;
      // Samples before, inside and far past the usual frames, since accepted tracks may have
      // mutated frame numbers.
      for (int32_t f : {-1, 0, 5, 1000}) data.sampleTrack(t, f, pose);
      for (const KeyChannel* set : {t.position, t.scale, t.rotation}) {
        for (int i = 0; i < 3; ++i) {
          if (set[i].present()) {
            EXPECT_LT(set[i].lastKey, data.keys.count());
          }
        }
      }
    }
    for (const AnimationEvent& e : data.events) {
      EXPECT_LT(std::strlen(e.name), size_t(128));
      // With no frames there is no valid frame index to compare the events with, so the ends are
      // checked only when the count is positive.
      if (data.frameCount > 0) {
        EXPECT_GE(e.from, 0);
        EXPECT_LT(e.to, data.frameCount);
      }
    }
    log.clear();
  }
}

TEST(ZelkAnimDataFuzzTest, RandomEventsTextsParseSafely) {
  std::mt19937 random(42);
  // The characters are those the line format is made of, plus bytes at its borders. The dot
  // appears twice to make the separator more likely.
  const std::string alphabet = "0123456789.. \r\n\tabc\x7f\x80";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 64, '\0');
    for (char& c : text) {
      // Three characters in four come from the alphabet, so that some lines get far into the
      // parser; the others may be any byte, zero included.
      c = random() % 4 ? alphabet[random() % alphabet.size()] : char(random());
    }
    GrowArray<AnimationEvent> events;
    parseAnimEventsText(text.data(), int32_t(text.size()), events);
    for (const AnimationEvent& e : events) {
      // The promises for whatever is accepted: a name of at least one character and ends that are
      // not negative, because a sign is refused and large numbers are held at the limit instead of
      // wrapping.
      EXPECT_GT(std::strlen(e.name), size_t(0));
      EXPECT_GE(e.from, 0);
      EXPECT_GE(e.to, 0);
    }
  }
}

}  // namespace
