// The content writer's lip-sync text from a spoken sound: the keys cover
// the sound at their rate; voiced sound opens the mouth by its loudness
// (dark vowels rounded, bright ones spread), hiss gives "TH", a short gap
// inside loud sound shuts the lips, silence leaves the mouth at rest; the
// text is one the engine's import takes; speech opens and closes the mouth
// with its words; damaged sounds and bad arguments are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/lip_sync_track.h"
#include "core/text_lines.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tools/contentgen/trk_command.h"

namespace {

std::vector<MouthKey> keysOfDescription(const std::string& description, const char* rate,
                                        std::string* text = nullptr) {
  TempDir dir;
  dir.writeFile("v.txt", description);
  EXPECT_EQ(0, runContentgenCode({"ogg", dir.hostPath("v.txt"), dir.hostPath("v.ogg")}));
  std::vector<std::string> words = {"trk", dir.hostPath("v.ogg"), dir.hostPath("v.trk")};
  if (rate) {
    words.push_back("--rate");
    words.push_back(rate);
  }
  const CommandRun run = runContentgen(words);
  EXPECT_EQ(0, run.code) << run.err;
  const std::string written = dir.readFile("v.trk");
  if (text) *text = written;
  // Read back through the engine's import, as "contentgen lip" does.
  TextLines lines;
  lines.split(written, false);
  ZelkMorphAnimationDataInstance track;
  EXPECT_TRUE(parseLipSyncText(lines, track));
  std::vector<MouthKey> keys;
  for (const VisemeKey& v : track.keys) {
    MouthKey k;
    k.a = v.weights[0];
    k.u = v.weights[2];
    k.th = v.weights[3];
    k.e = v.weights[4];
    k.mbp = v.weights[5];
    keys.push_back(k);
  }
  if (!keys.empty()) {
    EXPECT_NEAR(double(keys.size()) / (rate ? std::atof(rate) : 25.0), track.duration(), 1e-6);
  }
  return keys;
}

// The mean of a key measure over [from, to) seconds at `rate` keys a second.
template <typename F>
double meanOver(const std::vector<MouthKey>& keys, double rate, double from, double to, F f) {
  double sum = 0.0;
  int n = 0;
  for (size_t i = size_t(from * rate); i < size_t(to * rate) && i < keys.size(); ++i, ++n) sum += f(keys[i]);
  return n ? sum / n : -1.0;
}

}  // namespace

TEST(ContentgenTrk, TheMouthFollowsTheSoundsLoudnessAndColour) {
  const std::vector<MouthKey> keys = keysOfDescription(
      "sound rate 44100 channels 1\n"
      "silence length 0.4\n"
      "tone frequency 300 length 0.6 amplitude 0.6\n"   // dark, loud
      "tone frequency 300 length 0.4 amplitude 0.06\n"  // the same, 20 dB softer
      "silence length 0.4\n"
      "noise length 0.6 amplitude 0.4 seed 3\n"         // hiss
      "tone frequency 2400 length 0.4 amplitude 0.5\n"  // bright
      "silence length 0.06\n"                           // a stop
      "tone frequency 1200 length 0.4 amplitude 0.5\n"
      "silence length 0.4\n",
      "20");
  // 3.66 s at 20 keys a second.
  EXPECT_EQ(74u, keys.size());
  const double r = 20.0;
  auto open = [](const MouthKey& k) { return double(k.open()); };
  EXPECT_LT(meanOver(keys, r, 0.0, 0.3, open), 0.01) << "at rest before the sound";
  const double loud = meanOver(keys, r, 0.5, 0.9, open);
  const double soft = meanOver(keys, r, 1.1, 1.3, open);
  EXPECT_GT(loud, 0.7);
  EXPECT_GT(soft, 0.05);
  EXPECT_LT(soft, loud - 0.4) << "softer sound opens it less";
  EXPECT_LT(meanOver(keys, r, 1.5, 1.7, open), 0.01) << "closed in the pause";
  // A dark tone rounds the mouth, the bright one spreads it, hiss is "TH".
  EXPECT_GT(meanOver(keys, r, 0.5, 0.9, [](const MouthKey& k) { return double(k.u); }), 0.3);
  EXPECT_GT(meanOver(keys, r, 2.5, 2.7, [](const MouthKey& k) { return double(k.e); }), 0.5);
  EXPECT_GT(meanOver(keys, r, 1.9, 2.3, [](const MouthKey& k) { return double(k.th); }), 0.5);
  EXPECT_LT(meanOver(keys, r, 1.9, 2.3, [](const MouthKey& k) { return double(k.a + k.e + k.u); }), 0.1);
  // The stop between the bright tones presses the lips together.
  float shut = 0.0f;
  for (size_t i = size_t(2.75 * r); i < size_t(2.95 * r); ++i) shut = std::max(shut, keys[i].mbp);
  EXPECT_GT(shut, 0.3f);
  for (size_t i = 0; i < size_t(2.6 * r); ++i) EXPECT_EQ(0.0f, keys[i].mbp) << "key " << i;
  EXPECT_LT(meanOver(keys, r, 3.35, 3.66, open), 0.01) << "at rest after it";
}

TEST(ContentgenTrk, SpeechOpensTheMouthWithItsWordsAndTheTextIsReproducible) {
  const std::string description =
      "sound rate 44100 channels 1\nspeech text Hello there. Is anyone at home?\n";
  std::string first, second;
  const std::vector<MouthKey> keys = keysOfDescription(description, nullptr, &first);
  keysOfDescription(description, nullptr, &second);
  EXPECT_EQ(first, second);
  ASSERT_GT(keys.size(), 25u);
  // Open for much of the line, shut between words and at its ends.
  int opened = 0, closed = 0;
  for (const MouthKey& k : keys) {
    if (k.open() > 0.3f) ++opened;
    if (k.open() < 0.05f) ++closed;
  }
  EXPECT_GT(opened, int(keys.size()) / 3);
  EXPECT_GT(closed, 2);
  EXPECT_LT(keys.front().open(), 0.5f);
  EXPECT_LT(keys.back().open(), 0.5f);
  // The mouth moves with the words: it opens and closes again and again.
  int turns = 0;
  bool wide = false;
  for (const MouthKey& k : keys) {
    if (!wide && k.open() > 0.5f) wide = true, ++turns;
    if (wide && k.open() < 0.2f) wide = false;
  }
  EXPECT_GE(turns, 3);
}

TEST(ContentgenTrk, RefusesDamagedSoundsAndBadArguments) {
  TempDir dir;
  dir.writeFile("v.txt", "sound rate 44100 channels 1\ntone frequency 300 length 0.5\n");
  ASSERT_EQ(0, runContentgenCode({"ogg", dir.hostPath("v.txt"), dir.hostPath("v.ogg")}));
  const std::string ogg = dir.readFile("v.ogg");
  dir.writeFile("cut.ogg", ogg.substr(0, 60));
  dir.writeFile("text.ogg", "not a sound at all");
  dir.writeFile("empty.ogg", "");
  std::string scrambled = ogg;
  for (size_t i = scrambled.size() / 2; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5A);
  dir.writeFile("scrambled.ogg", scrambled);
  const struct {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"trk", dir.hostPath("cut.ogg"), dir.hostPath("o.trk")}, 1, "cut.ogg: not an Ogg Vorbis"},
      {{"trk", dir.hostPath("text.ogg"), dir.hostPath("o.trk")}, 1, "not an Ogg Vorbis sound"},
      {{"trk", dir.hostPath("empty.ogg"), dir.hostPath("o.trk")}, 1, "not an Ogg Vorbis sound"},
      {{"trk", dir.hostPath("none.ogg"), dir.hostPath("o.trk")}, 1, "can't read"},
      {{"trk", dir.hostPath("v.ogg")}, 2, "usage: contentgen trk"},
      {{"trk", dir.hostPath("v.ogg"), dir.hostPath("o.lip")}, 2, "usage: contentgen trk"},
      {{"trk", dir.hostPath("v.ogg"), dir.hostPath("o.trk"), "--rate", "4"}, 2, "5 to 100"},
      {{"trk", dir.hostPath("v.ogg"), dir.hostPath("o.trk"), "--rate", "101"}, 2, "usage"},
      {{"trk", dir.hostPath("v.ogg"), dir.hostPath("o.trk"), "--rate"}, 2, "usage"},
      {{"trk", dir.hostPath("v.ogg"), dir.hostPath("o.trk"), "--keys", "20"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(contentgenRefuses(c.words, c.code, c.message)) << c.words[1];
  }
  EXPECT_EQ("", dir.readFile("o.trk"));
  // A damaged middle either decodes (the decoder skips what it cannot
  // read) or is refused, never more.
  const CommandRun run =
      runContentgen({"trk", dir.hostPath("scrambled.ogg"), dir.hostPath("s.trk")});
  EXPECT_TRUE(run.code == 0 || run.code == 1) << run.err;
}
