// A deterministic mutation loop over saved controller targets: every
// mutated record either fails or loads into a target that saves again and
// can be stepped without reading outside its data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/controller_target.h"
#include "core/memory_stream.h"
#include "tests/characters/controller_target_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Saves one target of each kind, damages those bytes over and over and feeds them back through
// readControllerTarget. A target that loads is saved again and then driven through step,
// buildPath, getAimPose and updateRun, so bad field values reach the code that uses them. The
// results of those calls are not checked; the loop only needs them to return.
std::string recordOf(ControllerTarget& target) {
  MemoryStream stream;
  EXPECT_GT(writeControllerTarget(stream, &target), 0);
  return streamBytes(stream);
}

TEST(ControllerTargetFuzz, MutatedRecordsFailOrLoadIntoUsableTargets) {
  TestTargetWorld world;
  world.addPoint("door", Vector3(1, 0, 0));
  // The trajectory seed names this pose, so a record whose name survives the mutation gets as far
  // as walking real points.
  world.addModelPose("track", Vector3(0, 0, 0), {Vector3(1, 0, 0), Vector3(2, 0, 0)});
  ControllerTarget_WAYPOINT waypoint("{door==knock}");
  ControllerTarget_FOLLOW follow;
  ControllerTarget_TRAJECTORY trajectory("track", true);
  ControllerTarget_DIRECT_WAYPOINT direct("door");
  ControllerTarget_WORLD pose;
  ControllerTarget_LOCAL local;
  const std::vector<std::string> seeds = {recordOf(waypoint), recordOf(follow),
                                          recordOf(trajectory), recordOf(direct),
                                          recordOf(pose), recordOf(local)};
  LogCapture quiet;
  StreamMutator mutator(46);
  for (int round = 0; round < 3000; ++round) {
    // Rounds take the seeds in turn, so 3000 rounds give each of the six kinds 500.
    const std::string& seed = seeds[size_t(round) % seeds.size()];
    const std::string bytes = mutator.mutate(seed, 4);
    MemoryStream stream;
    fillStream(stream, bytes);
    std::unique_ptr<ControllerTarget> loaded;
    const int32_t result = readControllerTarget(stream, loaded);
    if (result < 0) {
      EXPECT_EQ(nullptr, loaded);
      continue;
    }
    EXPECT_LE(result, int32_t(bytes.size()));
    // A kind of 0 reads as no target, which is a success with nothing to drive.
    if (!loaded) continue;
    MemoryStream again;
    EXPECT_GE(writeControllerTarget(again, loaded.get()), 0);
    Matrix34 destination(1.0f);
    Matrix34 current(1.0f);
    Matrix33 rotation(1.0f);
    std::vector<Vector3> points;
    TimeFrame frame = frameAt(1.0);
    // Longer than the follower's default update period of 2, so the timer alone does not end its
    // step early.
    frame.game().delta = 5.0;
    loaded->step(frame, destination, current, current, true);
    loaded->buildPath(points, current, Vector3(), destination, 0, 0);
    loaded->getAimPose(rotation, current, true);
    bool run = false;
    loaded->updateRun(current, run);
  }
}

}  // namespace
