// The automatic camera's choice on small test scenes: the active camera as
// the character walks through the areas "2d:hall" and "2d:yard" (the fixed
// camera in the hall; the nearer of a plain and a line camera in the yard,
// the line's partner never chosen), the group kept where areas overlap, the
// mask's names and prefixes, the built-in flyer, the list errors logged
// once per streak, the cursor-hint signals, the camera prefixes and the
// camera change after a saved game is read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/camera/game_camera_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kChanged = "signal_area_camera_changed";

class GameCameraAuto : public GameCameraFixture {
 protected:
  GameCameraAuto() {
    // The hall [0, 5] and the yard [4, 10] overlap between 4 and 5.
    hall = testAreaVolume("2d:hall", 0, 5, -3, 3);
    yard = testAreaVolume("2d:yard", 4, 10, -3, 3);
    hallFixed = testCameraWaypoint("2d>hall.fixed", Vector3(2, 2, 4), Vector3(0, -0.5f, -1));
    yardA = testCameraWaypoint("2d>yard_a", Vector3(9, 2, 3), Vector3(0, 0, -1));
    yardLine = testCameraWaypoint("2d>yard_b.line", Vector3(4, 0, -2), Vector3(0, 0, 1));
    yardPair = testCameraWaypoint("2d>yard_b.pair", Vector3(8, 0, -2), Vector3(0, 0, 1));
    owner.setWaypoints(
        {hall.get(), yard.get(), hallFixed.get(), yardA.get(), yardLine.get(), yardPair.get()});
    owner.placeCharacter(Vector3(2, 0, 0), Vector3(1, 0, 0));
    camera.reinitialise();
  }

  std::unique_ptr<ZelkPose_Volume> hall, yard;
  std::unique_ptr<ZelkPose_Camera> hallFixed, yardA, yardLine, yardPair;
  GameCamera camera{&owner, GameCameraSmoothing()};
};

TEST_F(GameCameraAuto, WalkingFromTheHallIntoTheYardSwitchesToTheNearerYardCamera) {
  struct Step {
    Vector3 at;
    const char* active;
    int changed;  // "signal_area_camera_changed" queued this frame
  } steps[] = {
      {Vector3(2, 0, 0), "2d>hall.fixed", 1},  // the first frame is a change
      {Vector3(3, 0, 0), "2d>hall.fixed", 0},
      {Vector3(4.5f, 0, 0), "2d>hall.fixed", 0},  // both areas: the group stays
      {Vector3(6, 0, 0), "2d>yard_b.line", 1},    // 2 from the line, 4.7 from yard_a
      {Vector3(6.5f, 0, 1), "2d>yard_b.line", 0},
      {Vector3(9.5f, 0, 2.5f), "2d>yard_a", 1},        // 0.7 from yard_a, 4.7 from the line's end
      {Vector3(8.2f, 0, -1.8f), "2d>yard_b.line", 1},  // at the pair: the line's end wins
      {Vector3(4.5f, 0, 0), "2d>yard_b.line", 0},      // both areas again: the yard stays
      {Vector3(2, 0, 0), "2d>hall.fixed", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.active);
    owner.character.world.t = s.at;
    const Matrix34 pose = frame(camera);
    EXPECT_TRUE(isFinite(pose.t));
    EXPECT_STREQ(s.active, camera.active().pose.name());
    EXPECT_NE(3, camera.active().kind) << "a partner is never chosen";
    EXPECT_TRUE(camera.hasFlag(GameCamera::kFlagInCameraArea));
    EXPECT_EQ(s.changed, host.take(kChanged));
  }
}

TEST_F(GameCameraAuto, OutsideEveryAreaTheLastGroupStaysAndTheAreaFlagGoes) {
  frame(camera);
  EXPECT_TRUE(camera.hasFlag(GameCamera::kFlagInCameraArea));
  owner.character.world.t = Vector3(2, 0, 20);
  frame(camera);
  EXPECT_STREQ("2d>hall.fixed", camera.active().pose.name());
  EXPECT_STREQ("2d>hall", camera.mask());
  EXPECT_FALSE(camera.hasFlag(GameCamera::kFlagInCameraArea));
}

TEST_F(GameCameraAuto, TheMaskNamesWhichAreasCount) {
  auto kitchen = testAreaVolume("2d+kitchen:pantry#2", 0, 5, -3, 3);
  auto pantry = testCameraWaypoint("2d>kitchen:pantry.fixed", Vector3(1, 2, 1), Vector3(0, 0, -1));
  owner.setWaypoints({hall.get(), kitchen.get(), hallFixed.get(), pantry.get()});
  struct Case {
    const char* mask;
    const char* active;  // "" for no pose
  } cases[] = {
      {"kitchen", "2d>kitchen:pantry.fixed"},
      {"auto", "2d>hall.fixed"},
      // Both count; the first area of the scene's order leads.
      {"kitchen;auto", "2d>kitchen:pantry.fixed"},
      {"attic;auto", "2d>hall.fixed"},
      {"attic", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    host.mask = c.mask;
    camera.reinitialise();
    LogCapture log;
    const Matrix34 pose = frame(camera);
    if (*c.active) {
      EXPECT_TRUE(isFinite(pose.t));
      EXPECT_STREQ(c.active, camera.active().pose.name());
    } else {
      EXPECT_FALSE(isFinite(pose.t));
      EXPECT_TRUE(log.has("AutoCamera mask MUST be defined. NOW MASK IS EMPTY."));
    }
  }
}

TEST_F(GameCameraAuto, AGroupWithoutCamerasUsesTheBuiltInFlyer) {
  auto cellar = testAreaVolume("2d:cellar", -10, -1, -3, 3);
  owner.setWaypoints({hall.get(), cellar.get(), hallFixed.get()});
  owner.character.world.t = Vector3(-5, 0, 0);
  const Matrix34 pose = frame(camera);
  EXPECT_TRUE(isFinite(pose.t));
  EXPECT_STREQ("2d>cellar", camera.mask());
  EXPECT_STREQ("flyer_camera", camera.active().pose.name());
  EXPECT_EQ(4, camera.active().kind);
  EXPECT_EQ(1.0f, camera.active().parameter);
}

TEST_F(GameCameraAuto, ListErrorsAreLoggedOncePerStreak) {
  struct Case {
    const char* what;
    const char* mask;
    bool waypoints;
    const char* logged;
  } cases[] = {
      {"empty mask", "", true, "AutoCamera mask MUST be defined. NOW MASK IS EMPTY."},
      {"no waypoints", "auto", false,
       "CameraAuto: Waypoint not loaded. Fail to build current camera's list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.waypoints) owner.waypoints.reset();
    LogCapture log;
    for (int streak = 0; streak < 2; ++streak) {
      // As when the mode is applied: an empty mask keeps a group chosen
      // before.
      camera.reinitialise();
      host.mask = c.mask;
      for (int i = 0; i < 3; ++i) {
        Matrix34 out(1.0f);
        out.t = Vector3(7, 8, 9);
        EXPECT_FALSE(camera.fetchPose(out, next()));
        EXPECT_EQ(Vector3(7, 8, 9), out.t) << "no pose: the scene camera falls back";
      }
      EXPECT_EQ(streak + 1, log.count(c.logged));
      // A list built ends the streak.
      if (!c.waypoints) {
        owner.setWaypoints({hall.get(), hallFixed.get()});
      }
      host.mask = "auto";
      camera.reinitialise();
      EXPECT_TRUE(isFinite(frame(camera).t));
      if (!c.waypoints) owner.waypoints.reset();
    }
  }
}

TEST_F(GameCameraAuto, ThePointerOverAnotherGroupsAreaSignalsACursorHint) {
  const char* kEnter = "signal_cursor_hint_enter";
  const char* kLeave = "signal_cursor_hint_leave";
  struct Step {
    bool aimed;
    Vector3 aim;
    const char* queued;  // the cursor-hint signal queued this frame, or null
  } steps[] = {
      {false, Vector3(), nullptr},
      {false, Vector3(), kLeave},  // a new camera counts as showing a hint
      {false, Vector3(), nullptr},
      {true, Vector3(2, 0, 1), nullptr},  // over its own group: no hint
      {true, Vector3(8, 0, 1), nullptr},  // over the yard: the hint shows ...
      {true, Vector3(8, 0, 1), kEnter},   // ... signalled on the next frame
      {true, Vector3(9, 0, 2), nullptr},
      {true, Vector3(4.5f, 0, 0), nullptr},  // both: the hall's among them
      {true, Vector3(8, 0, 1), kLeave},
      {true, Vector3(8, 0, 1), kEnter},
      {true, Vector3(30, 0, 0), nullptr},  // over no area
      {false, Vector3(), kLeave},
  };
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    owner.aimed = s.aimed;
    owner.aim = s.aim;
    frame(camera);
    int enter = 0, leave = 0;
    for (const std::string& call : host.queued) {
      enter += call == std::string(kEnter) + "|CameraAuto cursor hint signal";
      leave += call == std::string(kLeave) + "|CameraAuto cursor hint signal";
    }
    host.queued.clear();
    EXPECT_EQ(s.queued == kEnter ? 1 : 0, enter);
    EXPECT_EQ(s.queued == kLeave ? 1 : 0, leave);
  }
}

TEST_F(GameCameraAuto, TheCameraChangeIsQueuedUnderItsLabel) {
  frame(camera);
  ASSERT_EQ(1u, host.queued.size());
  EXPECT_EQ("signal_area_camera_changed|CameraAuto camera changed", host.queued[0]);
}

TEST_F(GameCameraAuto, ACameraReadFromASavedGameChangesOnItsFirstFrame) {
  owner.character.world.t = Vector3(6, 0, 0);
  frame(camera);
  frame(camera);
  host.take(kChanged);
  MemoryStream saved;
  ASSERT_GT(camera.write(saved), 0);
  saved.seekTo(0);
  GameCamera loaded(&owner, GameCameraSmoothing());
  ASSERT_EQ(saved.size(), loaded.read(saved));
  const Matrix34 pose = frame(loaded);
  EXPECT_STREQ("2d>yard_b.line", loaded.active().pose.name());
  EXPECT_EQ(1, host.take(kChanged));
  // On the segment again after the snap.
  EXPECT_NEAR(-2.0f, pose.t.z, 1e-5f);
  frame(loaded);
  EXPECT_EQ(0, host.take(kChanged));
  loaded.lookSmoother().release();
}

TEST(GameCameraPrefix, AnAreasCameraPrefixIsItsNameAfterTheMarkUpToTheHash) {
  struct Case {
    std::string volume;
    std::string prefix;
    bool overflow;
  } cases[] = {
      {"2d:hall", "2d>hall", false},
      {"2d:hall#2", "2d>hall", false},
      {"2d+attic:hall", "2d>attic:hall", false},
      {"2d+attic:hall#west", "2d>attic:hall", false},
      {"2d:", "2d>", false},
      {"2d:" + std::string(124, 'a'), "2d>" + std::string(124, 'a'), false},
      {"2d:" + std::string(125, 'b'), std::string(125, 'b'), true},
      {"2d:" + std::string(200, 'c'), std::string(127, 'c'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    LogCapture log;
    EXPECT_EQ(c.prefix, GameCamera::cameraPrefixOf(c.volume.c_str()).text);
    EXPECT_EQ(c.overflow ? 1 : 0,
              log.count("Can't add string to start : Out of pre-allocated buffer size"));
  }
}

}  // namespace
