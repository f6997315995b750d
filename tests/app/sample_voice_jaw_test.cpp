// The sample's visitor moves its jaw while it says "npc2_bye": the crate
// model it borrows gives the jaw viseme poses, and the lip-sync track's
// weights blend them into the jaw's pose while the voice plays. The program
// runs the sample's own packages on the fake clock, as the head test does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animation/lip_sync_track.h"
#include "app/application.h"
#include "core/text_lines.h"
#include "objects/model.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

// The sample's track as the build measured it from the spoken farewell
// (sample-source/.lip/npc2_bye.trk beside the run-time root), read through
// the engine's import: keys of the weights of the eight visemes.
bool readSampleTrack(ZelkMorphAnimationDataInstance& track) {
  const std::string text =
      readHostFile(std::string(testBinaryDir()) + "/sample-source/.lip/npc2_bye.trk");
  TextLines lines;
  lines.split(text, false);
  return !text.empty() && parseLipSyncText(lines, track);
}

// The jaw's turn about +X at the full weight of each viseme, in degrees
// (source/.model/crate.txt gives A, U, TH, E and MBP; the others leave the
// jaw alone).
const float kJawTurn[kVisemeCount] = {-12, 0, -4, -5, -9, 2, 0, 0};

// The jaw's turn the track asks for `t` seconds after it started: the keys
// sampled as the lip-sync player samples them, the viseme turns summed (all
// about one axis, small enough to add).
double expectedTurn(const ZelkMorphAnimationDataInstance& track, double t) {
  const int keys = int(track.keys.size());
  const double seconds = track.duration();
  if (t < 0.0 || t >= seconds || keys == 0) return 0.0;
  const double a = t / seconds;
  const int i = std::min(keys - 1, int(a * keys));
  const int j = std::min(i + 1, keys - 1);
  const double s = keys * (a - double(i) / keys);
  double turn = 0.0;
  for (int v = 0; v < kVisemeCount; ++v) {
    turn += ((1.0 - s) * track.keys[size_t(i)].weights[v] + s * track.keys[size_t(j)].weights[v]) *
            kJawTurn[v];
  }
  return turn;
}

// One frame: the fake time and the jaw's turn about +X (degrees) against
// the bone it hangs on; the rest pose has none.
struct JawFrame {
  double time = 0.0;
  double turn = 0.0;
  float frontHeight = 0.0f;  // a point ahead of the jaw (-Z), in its parent's frame
  float restHeight = 0.0f;   // the same point at the jaw's place unturned
};

}  // namespace

TEST(SampleVoiceJaw, TheVisitorsJawFollowsItsLipSyncTrackAndComesBackToRest) {
  ZelkMorphAnimationDataInstance track;
  {
    LogCapture importLog;
    ASSERT_TRUE(readSampleTrack(track)) << "the build writes the track's text";
  }
  const double trackSeconds = track.duration();
  ASSERT_GT(trackSeconds, 0.5);
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;

  size_t logSeen = 0;
  double saidAt = -1.0;
  std::vector<JawFrame> seen;
  const SampleRun run = runSampleOnFakeClock(app, [&](int frame) {
    const double now = frame * kSampleFrame;
    for (; logSeen < log.messages().size(); ++logSeen) {
      if (saidAt < 0.0 && log.messages()[logSeen].text.find("visitor says npc2_bye") !=
                              std::string::npos) {
        saidAt = now;
      }
    }
    Scene* scene = currentScene();
    Model* visitor = scene ? scene->findModel("visitor") : nullptr;
    const int32_t jaw = visitor ? visitor->findBone("jaw") : -1;
    const int32_t root = visitor ? visitor->findBone("root") : -1;
    Matrix34 jawWorld(1.0f), rootWorld(1.0f);
    if (jaw >= 0 && root >= 0 && visitor->getBoneWorldTransform(jawWorld, jaw) &&
        visitor->getBoneWorldTransform(rootWorld, root)) {
      Matrix34 inverse(1.0f);
      inverse.setInverse(rootWorld);
      inverse.transform(jawWorld);  // the jaw against its parent
      JawFrame f;
      f.time = now;
      // Turned about +X by a, the Y axis becomes (0, cos a, sin a).
      const Vector3& y = jawWorld.axes.row[1];
      f.turn = std::atan2(double(y.z), double(y.y)) * 180.0 / 3.14159265358979;
      Vector3 front(0.0f, 0.0f, -0.1f);
      jawWorld.transformPoint(front);
      f.frontHeight = front.y;
      f.restHeight = jawWorld.t.y;
      seen.push_back(f);
    }
  });
  EXPECT_EQ(0, run.result);
  // The visitor's answer is the track's length.
  char said[64];
  std::snprintf(said, sizeof said, "log():visitor says npc2_bye: %.2f", trackSeconds);
  ASSERT_TRUE(log.contains(said)) << said << " in " << ::testing::PrintToString(log.texts());
  ASSERT_GE(saidAt, 0.0);
  ASSERT_FALSE(seen.empty()) << "the visitor never had its jaw";

  // The jaw is at rest but while the track plays; it moves within a few
  // frames of the line that starts the voice.
  const auto moved = [](const JawFrame& f) { return std::fabs(f.turn) > 0.01; };
  const auto first = std::find_if(seen.begin(), seen.end(), moved);
  ASSERT_NE(seen.end(), first) << "the jaw never left its rest pose";
  const auto last = std::find_if(seen.rbegin(), seen.rend(), moved);
  EXPECT_GE(first->time, saidAt - kSampleFrame - 1e-9);
  EXPECT_LE(first->time, saidAt + 0.1);
  EXPECT_LE(last->time - first->time, trackSeconds + 1e-9) << "moved longer than the track lasts";
  EXPECT_LT(last->time + 0.5, seen.back().time) << "the run ended before the jaw came back";

  // The turns follow the track: with the track's start placed where it
  // fits best (the sampling steps lie between the frames), every frame is
  // within a fifth of a degree of what the keys ask for.
  double bestError = 1e9, bestStart = 0.0;
  for (double start = first->time - 0.06; start <= first->time + 1e-9; start += 0.0005) {
    double error = 0.0;
    for (const JawFrame& f : seen) error = std::max(error, std::fabs(f.turn - expectedTurn(track, f.time - start)));
    if (error < bestError) {
      bestError = error;
      bestStart = start;
    }
  }
  EXPECT_LT(bestError, 0.2) << "the track fits best from " << bestStart;

  // It opens: at its widest the jaw's front is below where it rests, by the
  // better part of the widest opening the keys ask for; and where the keys
  // press the lips shut ("MBP" over the open shapes) it turns up.
  double widestAsked = 0.0, shutAsked = 0.0;
  for (double t = 0.0; t < trackSeconds; t += 0.005) {
    widestAsked = std::min(widestAsked, expectedTurn(track, t));
    shutAsked = std::max(shutAsked, expectedTurn(track, t));
  }
  ASSERT_LT(widestAsked, -3.0) << "the track hardly opens the mouth";
  const auto widest = std::min_element(seen.begin(), seen.end(),
                                       [](const JawFrame& a, const JawFrame& b) { return a.turn < b.turn; });
  EXPECT_LT(widest->turn, 0.8 * widestAsked);
  EXPECT_LT(widest->frontHeight, widest->restHeight - 0.005f);
  if (shutAsked > 0.2) {
    const auto highest = std::max_element(seen.begin(), seen.end(),
                                          [](const JawFrame& a, const JawFrame& b) { return a.turn < b.turn; });
    EXPECT_GT(highest->turn, 0.5 * shutAsked);
  }
}
