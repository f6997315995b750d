// Lip-sync tracks: the ".lip" record against bytes written from its field
// table, the values a read refuses, the ".trk" sections and messages, and
// the import the game cannot store.
#include "animation/lip_sync_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "core/text_lines.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

namespace {

// f64 inverse duration, f64 key step, i32 count, then eight f32 per key.
std::string lipBytes(double inverse, double step, int32_t count,
                     const std::vector<std::vector<float>>& keys) {
  // The count is passed apart from the keys, so a record can claim more keys than it carries.
  MemoryStream s;
  FieldWriter w(s);
  w.f64(inverse).f64(step).i32(count);
  for (const auto& key : keys) {
    for (float v : key) w.f32(v);
  }
  return bytesOf(s);
}

// The track is returned even when parsing fails, so callers have to look at ok first.
ZelkMorphAnimationDataInstance parsed(const std::string& text, bool& ok) {
  TextLines lines;
  lines.split(text, false);
  ZelkMorphAnimationDataInstance track;
  ok = parseLipSyncText(lines, track);
  return track;
}

TEST(LipSyncTrackTest, WritesTheFieldTableAndReadsItBack) {
  ZelkMorphAnimationDataInstance track;
  track.inverseDuration = 2.5;
  track.keyStep = 0.5;
  track.keys.resize(2);
  for (int32_t v = 0; v < kVisemeCount; ++v) {
    // Multiples of 0.125 are exact in a float, so the bytes and the values read back can be
    // compared without a tolerance.
    track.keys[0].weights[v] = 0.125f * float(v);
    track.keys[1].weights[v] = 1.0f - 0.125f * float(v);
  }
  MemoryStream out;
  // Two doubles, the count, then eight floats of four bytes for each key: 84 bytes.
  ASSERT_EQ(16 + 4 + 2 * 32, track.write(out));
  EXPECT_EQ(lipBytes(2.5, 0.5, 2,
                     {{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f},
                      {1, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f}}),
            bytesOf(out));

  out.seekTo(0);
  ZelkMorphAnimationDataInstance back;
  ASSERT_EQ(out.size(), back.read(out));
  EXPECT_EQ(2.5, back.inverseDuration);
  EXPECT_EQ(0.5, back.keyStep);
  ASSERT_EQ(2u, back.keys.size());
  EXPECT_EQ(0.875f, back.keys[1].weights[1]);
  // The record stores the inverse of the duration, so 2.5 means 1 / 2.5 = 0.4 s.
  EXPECT_DOUBLE_EQ(0.4, back.duration());
}

// The inverse duration must be finite and above 0, the key step above 0 and at most 1, and the
// count no larger than the bytes left can fill. Three claimed keys need 96 bytes where one key
// brings 32, and INT32_MAX keys of 32 bytes would overflow a 32-bit product. The short header
// keeps 12 of its 20 bytes and ends inside the key step.
TEST(LipSyncTrackTest, RefusesWhatSamplingCannotUse) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<float> key(8, 0.5f);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // null: only a short read
  } cases[] = {
      {"zero inverse", lipBytes(0.0, 0.5, 0, {}),
       "Morph data: invalid inverse duration [0.000000]"},
      {"negative inverse", lipBytes(-1.0, 0.5, 0, {}), "Morph data: invalid inverse duration"},
      {"infinite inverse", lipBytes(inf, 0.5, 0, {}), "Morph data: invalid inverse duration"},
      {"nan inverse", lipBytes(nan, 0.5, 0, {}), "Morph data: invalid inverse duration"},
      {"zero step", lipBytes(1.0, 0.0, 0, {}), "Morph data: invalid key step"},
      {"step above one", lipBytes(1.0, 1.5, 0, {}), "Morph data: invalid key step"},
      {"nan step", lipBytes(1.0, nan, 0, {}), "Morph data: invalid key step"},
      {"negative count", lipBytes(1.0, 1.0, -1, {}), "Morph data: invalid key count [-1]"},
      {"count past the end", lipBytes(1.0, 0.5, 3, {key}), "Morph data: invalid key count [3]"},
      {"huge count", lipBytes(1.0, 0.5, INT32_MAX, {key}), "Morph data: invalid key count"},
      {"short header", lipBytes(1.0, 0.5, 0, {}).substr(0, 12), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    ZelkMorphAnimationDataInstance track;
    // One key is put in beforehand, so the empty list afterwards proves that a refused read clears
    // old content.
    track.keys.resize(1);
    EXPECT_LT(track.read(in), 0);
    EXPECT_TRUE(track.keys.empty());
    // After a refused read the duration is 0, even where the stored inverse was 0 or not a number.
    EXPECT_EQ(0.0, track.duration());
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

// A damaged track cannot throw a face bone away: each weight, read from a
// ".lip" or imported from a ".trk", is finite and at most the limit either
// way; weights within it stay as stored.
TEST(LipSyncTrackTest, WeightsAreFiniteAndWithinTheLimitWhetherReadOrImported) {
  // Infinity has a sign and goes to the nearer limit. NaN needs handling of its own, because each
  // ordered comparison with it is false and a plain clamp could let it through; it becomes 0.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float stored;
    const char* text;  // the same value in a ".trk"
    float weight;
  } cases[] = {
      {0.75f, "0.75", 0.75f},      {-0.5f, "-0.5", -0.5f},   {3.5f, "3.5", 3.5f},
      {4.0f, "4", 4.0f},           {4.5f, "4.5", 4.0f},      {-7.0f, "-7", -4.0f},
      {1e30f, "1e30", 4.0f},       {-1e30f, "-1e30", -4.0f}, {inf, "inf", 4.0f},
      {-inf, "-inf", -4.0f},       {nan, "nan", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The value sits in the first and the last weight with zeros between, so both ends of a key
    // are covered and a shifted read would show.
    const std::vector<float> key = {c.stored, 0, 0, 0, 0, 0, 0, c.stored};
    const std::string bytes = lipBytes(1.0, 1.0, 1, {key});
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    ZelkMorphAnimationDataInstance track;
    ASSERT_EQ(int32_t(bytes.size()), track.read(in));
    ASSERT_EQ(1u, track.keys.size());
    EXPECT_EQ(c.weight, track.keys[0].weights[0]);
    EXPECT_EQ(c.weight, track.keys[0].weights[7]);
    EXPECT_EQ(0.0f, track.keys[0].weights[3]);
    bool ok = false;
    // The same value comes in as text through a single column bound to viseme A, which is weight
    // 0.
    const ZelkMorphAnimationDataInstance imported =
        parsed(std::string("[channels]\nA\n[data]\n") + c.text + "\n", ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(1u, imported.keys.size());
    EXPECT_EQ(c.weight, imported.keys[0].weights[0]);
  }
  // The expected weights in the table are written out for this limit and have to change along with
  // it.
  EXPECT_EQ(4.0f, kVisemeWeightLimit);
}

TEST(LipSyncTrackTest, AnEmptyTrackReads) {
  const std::string bytes = lipBytes(4.0, 1.0, 0, {});
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ZelkMorphAnimationDataInstance track;
  // The 20 bytes of the header are a complete record when the count is 0, and the duration is
  // still known: 1 / 4 = 0.25 s.
  EXPECT_EQ(20, track.read(in));
  EXPECT_TRUE(track.keys.empty());
  EXPECT_DOUBLE_EQ(0.25, track.duration());
}

// Without a [common] section the rate is 22050 / 256 keys a second, so five keys last 5 * 256 /
// 22050, about 0.058 s. The key step is the share of one key, 1 / 5 = 0.2.
TEST(LipSyncTrackTest, KeysAtTheDefaultRateLastTheirShare) {
  bool ok = false;
  ZelkMorphAnimationDataInstance track =
      parsed("[channels]\nA\n[data]\n0.1\n0.2\n0.3\n0.4\n0.5\n", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(5u, track.keys.size());
  EXPECT_DOUBLE_EQ(5.0 * 256.0 / 22050.0, track.duration());
  EXPECT_DOUBLE_EQ(0.2, track.keyStep);
  EXPECT_FLOAT_EQ(0.3f, track.keys[2].weights[0]);
}

// Each line under [channels] names the next column of the data rows, whether or not it is a known
// viseme: "breath" takes the 9, so the 0.25 after it still reaches MBP. The rate is numerator over
// denominator, so 100 over 50 gives two keys a second and two rows last 1 s.
TEST(LipSyncTrackTest, SectionsAndColumns) {
  const struct {
    const char* name;
    const char* text;
    double duration;
    std::vector<float> firstKey;
  } cases[] = {
      {"columns bind visemes, other names take a column",
       "[common]\n[channels]\nE\nbreath\nMBP\nsh\n[data]\n0.5\t9\t0.25\t1\n",
       256.0 / 22050.0,
       {0, 0, 0, 0, 0.5f, 0.25f, 0, 1}},
      {"rate keys in any case, blanks before the number",
       "[Common]\nSamplesPerSecNumerator   100\nSAMPLESPERSECDENOMINATOR\t50\n[channels]\nu\n"
       "[data]\n1\n1\n",
       1.0,
       {0, 0, 1, 0, 0, 0, 0, 0}},
      {"a rate that is not positive keeps the previous one",
       "[common]\nsamplespersecnumerator 0\nsamplespersecdenominator -3\nsamplespersecnumerator x\n"
       "[channels]\nth\n[data]\n0.75\n",
       256.0 / 22050.0,
       {0, 0, 0, 0.75f, 0, 0, 0, 0}},
      {"a header with blanks and letter case opens its section",
       "[channels]\nvf\n   [Data]  \n0.5\n",
       256.0 / 22050.0,
       {0, 0, 0, 0, 0, 0, 0.5f, 0}},
      {"a tab makes a header an ordinary line",
       "[channels]\n[data]\t\nz\n[data]\n7\t0.5\n",
       256.0 / 22050.0,
       {0, 0.5f, 0, 0, 0, 0, 0, 0}},
      {"missing fields stay 0, extra fields are ignored",
       "[channels]\na\nz\n[data]\n0.5\n1\t1\t1\t1\n",
       2.0 * 256.0 / 22050.0,
       {0.5f, 0, 0, 0, 0, 0, 0, 0}},
  };
  // In the case with the tabbed header, "[data]" plus a tab stays in [channels] as the name of
  // column 0. It takes the 7, and z in column 1 gets the 0.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    ZelkMorphAnimationDataInstance track = parsed(c.text, ok);
    ASSERT_TRUE(ok);
    // The duration also tells how many rows became keys: the last case has two and lasts twice the
    // default share of one key.
    EXPECT_DOUBLE_EQ(c.duration, track.duration());
    ASSERT_FALSE(track.keys.empty());
    for (int32_t v = 0; v < kVisemeCount; ++v) {
      EXPECT_FLOAT_EQ(c.firstKey[size_t(v)], track.keys[0].weights[v]) << kVisemeNames[v];
    }
  }
}

TEST(LipSyncTrackTest, MalformedTextsFail) {
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"line before any section", "\n  hello \n[data]\n1\n",
       "Unexpected line [0] value [hello] Expected paragraph"},
      {"tabbed header before any section", "[common]\t\n[data]\n1\n",
       "Unexpected line [0] value [[common]\t] Expected paragraph"},
      {"viseme twice", "[channels]\na\nE\nA\n[data]\n1\n", "Channel [a] defined twice at line 3"},
      {"no keys", "[common]\n[channels]\na\n[data]\n", "Morph data has no keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // Starts out true, so the check below proves that the parser reported the failure.
    bool ok = true;
    parsed(c.text, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.texts());
  }
}

// The import parses the text and then fails at saving, so it returns false even for a good source.
// What the target file held before must survive.
TEST(LipSyncTrackTest, TheImportIsRefusedAndLeavesTheTargetAlone) {
  TempDir dir;
  dir.writeFile("hello.trk", "[channels]\r\nA\r\n[data]\r\n0.5\r\n");
  dir.writeFile("hello.lip", "old content");
  LogCapture log;
  EXPECT_FALSE(importLipSyncTrack(dir.enginePath("hello.trk").c_str(),
                                  dir.enginePath("hello.lip").c_str(), "hello"));
  // This message comes from the save step, so the text with its \r\n line ends was parsed without
  // trouble.
  EXPECT_TRUE(log.has("Stream save not possible in release exe"));
  EXPECT_TRUE(
      log.has("Fail to save imported morph data to file [" + dir.enginePath("hello.lip") + "]"));
  EXPECT_EQ("old content", dir.readFile("hello.lip"));

  // Cleared before each part, so that a message from an earlier import cannot satisfy a later
  // check.
  log.clear();
  EXPECT_FALSE(importLipSyncTrack(dir.enginePath("none.trk").c_str(), "x.lip", "none"));
  EXPECT_TRUE(log.has("Morph: Can't open file [" + dir.enginePath("none.trk") + "]"));

  dir.writeFile("bad.trk", "words\n");
  log.clear();
  EXPECT_FALSE(importLipSyncTrack(dir.enginePath("bad.trk").c_str(), "x.lip", "bad"));
  EXPECT_TRUE(log.has("Unexpected line [0] value [words] Expected paragraph"));
  EXPECT_TRUE(log.has("Fail to import morph data from file [" + dir.enginePath("bad.trk") + "]"));
  // A text that fails to parse must end the import before the save step is tried.
  EXPECT_FALSE(log.has("Stream save not possible in release exe"));
}

TEST(LipSyncTrackTest, VisemeKeyLerpAndClear) {
  VisemeKey a, b, key;
  for (int32_t v = 0; v < kVisemeCount; ++v) {
    a.weights[v] = float(v);
    b.weights[v] = float(v) + 4.0f;
  }
  // A quarter of the way from a to b adds 0.25 * 4 = 1 to each weight. With the two keys swapped
  // it would add 3, so the order of the arguments is checked too.
  key.lerp(0.25f, a, b);
  for (int32_t v = 0; v < kVisemeCount; ++v) EXPECT_FLOAT_EQ(float(v) + 1.0f, key.weights[v]);
  key.clear();
  for (float w : key.weights) EXPECT_EQ(0.0f, w);
}

}  // namespace
