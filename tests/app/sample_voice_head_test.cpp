// The sample's visitor speaks and looks around on the software device: the
// program runs the sample's own packages (those the build wrote into
// runtime/bin) on the fake clock. The start script lists the lip-sync
// tracks, and the visitor says "npc2_bye" when the greeting ends; the crate
// model the
// visitor borrows has a head with eyes, and the visitor's head tracker
// turns them towards its nearest model's head while it walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "objects/model.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

// The angle (degrees) between two directions.
float degreesBetween(Vector3 a, Vector3 b) {
  const float la = a.length(), lb = b.length();
  if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
  float c = dot(a, b) / (la * lb);
  c = std::max(-1.0f, std::min(1.0f, c));
  return std::acos(c) * 180.0f / 3.14159265f;
}

// A bone in the model's own frame (the model's place and turn taken off,
// so that the visitor walking and turning does not count).
Matrix34 boneInModel(Model& model, int32_t bone) {
  Matrix34 world(1.0f);
  model.getBoneWorldTransform(world, bone);
  Matrix34 inverse(1.0f);
  inverse.setInverse(model.worldTransform());
  inverse.transform(world);
  return world;
}

// One frame of the visitor: the head's and an eye's turn, and where the
// model it looks at has its head, all in the visitor's own frame.
struct Frame {
  Matrix34 head;
  Matrix34 eye;
  bool hasTarget = false;
  std::string target;
  Vector3 targetHead;
};

// The head tracker turns a bone so that its -Z axis looks at the point.
Vector3 lookAxis(const Matrix34& bone) {
  const Vector3& z = bone.axes.row[2];
  return Vector3(-z.x, -z.y, -z.z);
}

TEST(SampleVoiceHead, TheVisitorSaysHelloAndTurnsItsHeadToItsNearestModel) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;

  std::vector<Frame> seen;
  const SampleRun run = runSampleOnFakeClock(app, [&](int) {
    Scene* scene = currentScene();
    Model* visitor = scene ? scene->findModel("visitor") : nullptr;
    const int32_t head = visitor ? visitor->findBone("bip01 head") : -1;
    const int32_t eye = visitor ? visitor->findBone("eyel") : -1;
    if (head >= 0 && eye >= 0) {
      Frame f;
      f.head = boneInModel(*visitor, head);
      f.eye = boneInModel(*visitor, eye);
      Model* nearest = scene->nearestModel(*visitor);
      const int32_t other = nearest ? nearest->findBone("bip01 head") : -1;
      Matrix34 target(1.0f);
      if (other >= 0 && nearest->getBoneWorldTransform(target, other)) {
        Matrix34 inverse(1.0f);
        inverse.setInverse(visitor->worldTransform());
        f.targetHead = target.t;
        inverse.transformPoint(f.targetHead);
        f.target = nearest->instanceName();
        f.hasTarget = true;
      }
      seen.push_back(f);
    }
  });
  EXPECT_EQ(0, run.result);
  EXPECT_LT(run.frames, kSampleFrameCap) << "the start script's timer never ended the run";

  // The one track the sample packs, and the visitor saying it when the
  // greeting dialog ends: the answer is the track's length (a spoken
  // sentence of a few seconds), and the voice and the track agree.
  EXPECT_TRUE(log.contains("log():morph tracks: 1, first npc2_bye"))
      << ::testing::PrintToString(log.texts());
  double said = 0.0;
  for (const std::string& text : log.texts()) {
    std::sscanf(text.c_str(), "log():visitor says npc2_bye: %lf", &said);
  }
  EXPECT_GT(said, 1.0);
  EXPECT_LT(said, 10.0);
  EXPECT_FALSE(log.contains("Can't play voice"));
  EXPECT_FALSE(log.contains("Can't play morph"));
  EXPECT_FALSE(log.contains("DIFFERENT durations"));
  // The walk's footstep events are all understood (their sounds are the
  // sample sound test's).
  EXPECT_FALSE(log.contains("Invalid animation event code"));
  EXPECT_TRUE(log.contains("log():visitor arrived"));

  // The head and the eye turn away from their rest (along the model's axes)
  // by more than the idle wander ever takes them.
  ASSERT_FALSE(seen.empty()) << "the visitor never had its head bone";
  float headTurn = 0.0f, eyeTurn = 0.0f;
  int towards = 0, turnedFrames = 0;
  bool lookedAtCrate2 = false;
  const Vector3 rest(0.0f, 0.0f, -1.0f);
  for (const Frame& f : seen) {
    const float turn = degreesBetween(lookAxis(f.head), rest);
    headTurn = std::max(headTurn, turn);
    eyeTurn = std::max(eyeTurn, degreesBetween(lookAxis(f.eye), rest));
    if (!f.hasTarget || turn < 10.0f) continue;
    // Turned, the head looks nearer the target's head than its rest does.
    ++turnedFrames;
    Vector3 toTarget = f.targetHead;
    toTarget.subtract(f.head.t);
    if (degreesBetween(lookAxis(f.head), toTarget) < degreesBetween(rest, toTarget)) ++towards;
    lookedAtCrate2 = lookedAtCrate2 || f.target == "crate_2";
  }
  EXPECT_GT(headTurn, 20.0f);
  EXPECT_GT(eyeTurn, 20.0f);
  EXPECT_GT(turnedFrames, 0);
  // The smoother lets the head lag a little behind a target that swings
  // from one side to the other as the visitor walks past it.
  EXPECT_GE(towards * 4, turnedFrames * 3) << towards << " of " << turnedFrames;
  // From (2, 0, -5) to the door at (4, 0, -5), the waypoint crate at
  // (3, 0, -6) stays nearer than crate_1 at (0, 0, -4).
  EXPECT_TRUE(lookedAtCrate2);
}

}  // namespace
