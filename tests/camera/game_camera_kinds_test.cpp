// The poses of the game camera's kinds on small test scenes: the fixed
// camera and its distance behind the waypoint, the plain camera turning to
// the character with its eased look point, the line camera on its rope,
// the flyer's band of distances, its drift and its obstacle test, and
// degenerate geometry that must not give NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/camera/game_camera_fixture.h"
#include "tests/support/test_support.h"
#include "world/scene_services.h"

namespace {

class GameCameraKinds : public GameCameraFixture {
 protected:
  GameCameraKinds() { host.mask = "auto"; }
  ~GameCameraKinds() override { setSceneRayCaster(nullptr); }

  // The area 2d:hall over the ground around the origin, and the cameras.
  void scene(std::vector<std::unique_ptr<ZelkPose>> cameras) {
    auto hall = testAreaVolume("2d:hall", -20, 20, -20, 20);
    std::vector<const ZelkPose*> poses = {hall.get()};
    for (const auto& pose : cameras) poses.push_back(pose.get());
    owner.setWaypoints(poses);
  }

  GameCamera camera{&owner, GameCameraSmoothing()};
};

std::vector<std::unique_ptr<ZelkPose>> kindsOnlyCamera(std::unique_ptr<ZelkPose> pose) {
  std::vector<std::unique_ptr<ZelkPose>> list;
  list.push_back(std::move(pose));
  return list;
}

void kindsExpectNear(const Vector3& expected, const Vector3& actual, float tolerance,
                     const char* what) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
  EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

bool kindsFinitePose(const Matrix34& m) {
  for (const Vector3& row : m.axes.row) {
    if (!isFinite(row)) return false;
  }
  return isFinite(m.t);
}

TEST_F(GameCameraKinds, AFixedCameraLooksAlongItsWaypointAndStandsItsNumberBehind) {
  struct Case {
    const char* name;
    float behind;
  } cases[] = {{"2d>hall.fixed", 0.0f}, {"2d>hall=2.fixed", 2.0f}, {"2d>hall=1,5.pair", 1.5f}};
  const Vector3 at(3, 2, 5);
  const Vector3 forward = unitVector(Vector3(0, -0.6f, -0.8f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene(kindsOnlyCamera(testCameraWaypoint(c.name, at, forward)));
    owner.placeCharacter(Vector3(1, 0, -4), Vector3(1, 0, 0));
    camera.reinitialise();
    for (int i = 0; i < 3; ++i) {
      const Matrix34 pose = frame(camera);
      // The scene camera looks along minus its z axis.
      kindsExpectNear(forward,
                      Vector3(-pose.axes.row[2].x, -pose.axes.row[2].y, -pose.axes.row[2].z), 1e-5f,
                      "view");
      kindsExpectNear(Vector3(at.x - c.behind * forward.x, at.y - c.behind * forward.y,
                              at.z - c.behind * forward.z),
                      pose.t, 1e-5f, "position");
      // The character walks; the fixed camera does not turn.
      owner.character.world.t.x += 1.0f;
    }
  }
}

TEST_F(GameCameraKinds, ThePlainCameraTurnsToTheCharacterWithAnEasedLookPoint) {
  struct Case {
    const char* what;
    Vector3 forward;  // of the waypoint: its pitch is kept
  } cases[] = {{"level", Vector3(0, 0, -1)}, {"looking down", Vector3(0, -0.5f, -1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector3 at(0, 2, 6);
    scene(kindsOnlyCamera(testCameraWaypoint("2d>hall_cam", at, c.forward)));
    owner.placeCharacter(Vector3(0, 0, 0), Vector3(1, 0, 0));
    camera.reinitialise();
    VectorSmoother reference;
    reference.resize(3, 0.9f, 0.1f);
    const float pitch = unitVector(c.forward).y;
    const Vector3 walk[] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, -1),
                            Vector3(3, 0, -1), Vector3(3, 0, -1)};
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      owner.character.world.t = walk[i];
      const TimeFrame step = cameraTestFrame(now + 0.04, 0.04);
      const Matrix34 pose = frame(camera);
      if (i == 0) {
        // The frame after a change snaps onto the character.
        reference.reset(walk[i], step);
        kindsExpectNear(walk[i], camera.lookPoint(), 1e-6f, "snapped");
      } else {
        reference.setStage(0, walk[i], step);
        reference.update(step);
        kindsExpectNear(reference.output(), camera.lookPoint(), 1e-5f, "eased");
        EXPECT_GT(testFlatDistance(camera.lookPoint(), walk[i]), 0.01f) << "behind the character";
      }
      // The heading goes to the look point; the pitch is the waypoint's.
      const Vector3 view(-pose.axes.row[2].x, -pose.axes.row[2].y, -pose.axes.row[2].z);
      const Vector3 to =
          unitVector(Vector3(camera.lookPoint().x - at.x, 0, camera.lookPoint().z - at.z));
      const float flat = std::sqrt(view.x * view.x + view.z * view.z);
      EXPECT_NEAR(to.x, view.x / flat, 1e-5f);
      EXPECT_NEAR(to.z, view.z / flat, 1e-5f);
      EXPECT_NEAR(pitch, view.y, 1e-5f);
      kindsExpectNear(at, pose.t, 1e-6f, "stands at its waypoint");
    }
    reference.release();
  }
}

TEST_F(GameCameraKinds, WithALookAheadThePlainCameraLooksBeforeTheCharacter) {
  gameCameraSettings().eyeOffsetCoeff = 0.5f;
  scene(kindsOnlyCamera(testCameraWaypoint("2d>hall_cam", Vector3(0, 0, 6), Vector3(0, 0, -1))));
  owner.placeCharacter(Vector3(0, 0, 0), Vector3(1, 0, 0));
  owner.pose.t = Vector3(0, 0, 6);
  camera.reinitialise();
  frame(camera);
  // 6 away: (min(6, 25) - 1) x 0.5 along the facing axis.
  kindsExpectNear(Vector3(2.5f, 0, 0), camera.lookPoint(), 1e-5f, "look-ahead");
}

TEST_F(GameCameraKinds, ALineCameraStandsItsRopeFromTheLookPointAndNeverLeavesItsSegment) {
  struct Case {
    const char* what;
    bool ownSecondPose;
  } cases[] = {{"partner", false}, {"second pose", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ZelkPose>> cameras;
    auto line = testCameraWaypoint("2d>hall_b.line", Vector3(0, 0, 0), Vector3(0, 0, -1));
    if (c.ownSecondPose) {
      line->secondPose = Matrix34(1.0f);
      line->secondPose.t = Vector3(10, 0, 0);
    }
    cameras.push_back(std::move(line));
    if (!c.ownSecondPose) {
      cameras.push_back(testCameraWaypoint("2d>hall_b.pair", Vector3(10, 0, 0), Vector3(0, 0, -1)));
    }
    scene(std::move(cameras));
    // Beside the line: a character on it would stand at distance 0, which
    // no camera of several is chosen at.
    owner.placeCharacter(Vector3(3, 0, 0.5f), Vector3(1, 0, 0));
    camera.reinitialise();
    bool taut = false;
    bool ended = false;
    for (int i = 0; i < 60; ++i) {
      SCOPED_TRACE(i);
      const Matrix34 pose = frame(camera);
      EXPECT_STREQ("2d>hall_b.line", camera.active().pose.name());
      // On the segment.
      EXPECT_NEAR(0.0f, pose.t.y, 1e-5f);
      EXPECT_NEAR(0.0f, pose.t.z, 1e-5f);
      EXPECT_GE(pose.t.x, -1e-5f);
      EXPECT_LE(pose.t.x, 10.0f + 1e-5f);
      const Vector3& look = camera.lookPoint();
      if (i == 0) {
        // Placed at the rope's length from the look point.
        EXPECT_NEAR(1.0f, Vector3(look.x - pose.t.x, look.y - pose.t.y, look.z - pose.t.z).length(),
                    1e-5f);
      } else if (look.x - 1.0f <= 10.0f) {
        // Then dragged: never farther along the line than the rope, and
        // once taut at its full length.
        const float behind = look.x - pose.t.x;
        EXPECT_LE(behind, 1.0f + 1e-4f);
        if (taut) {
          EXPECT_NEAR(1.0f, behind, 1e-4f);
        }
        taut = taut || behind > 1.0f - 1e-4f;
      } else {
        EXPECT_NEAR(10.0f, pose.t.x, 1e-5f) << "held at the segment's end";
        ended = true;
      }
      owner.character.world.t.x += 0.3f;
    }
    EXPECT_TRUE(taut);
    EXPECT_TRUE(ended);
  }
}

TEST_F(GameCameraKinds, ALineCameraWithoutASecondPointStaysAtItsWaypoint) {
  scene(kindsOnlyCamera(testCameraWaypoint("2d>hall_c.line", Vector3(2, 1, 0), Vector3(0, 0, -1))));
  owner.placeCharacter(Vector3(5, 0, -3), Vector3(1, 0, 0));
  camera.reinitialise();
  for (int i = 0; i < 3; ++i) {
    const Matrix34 pose = frame(camera);
    kindsExpectNear(Vector3(2, 1, 0), pose.t, 1e-6f, "position");
    owner.character.world.t.x += 1.0f;
  }
}

TEST_F(GameCameraKinds, TheFlyerKeepsItsBandOfDistancesAndCirclesBehindTheCharacter) {
  scene({});
  gameCameraSettings().flyerPhysicsTest = false;
  owner.placeCharacter(Vector3(0, 0, 0), Vector3(1, 0, 0));
  camera.reinitialise();
  frame(camera);
  EXPECT_STREQ("flyer_camera", camera.active().pose.name());
  EXPECT_EQ(4, camera.active().kind);
  // Placed behind the eyes at parameter x flyer_max_distance.
  kindsExpectNear(Vector3(-1.5f, 1.6f, 0), camera.workingPose().transform.t, 1e-5f, "placed");

  // The character walks off and comes back; the flyer stays in its band.
  const Vector3 walk[] = {Vector3(3, 0, 0), Vector3(5, 0, 1),    Vector3(4, 0, 1),
                          Vector3(2, 0, 1), Vector3(1.5f, 0, 1), Vector3(1.5f, 0, 1)};
  Vector3 feet;
  for (const Vector3& to : walk) {
    for (int i = 0; i < 10; ++i) {
      feet.lerpVector3(float(i + 1) / 10.0f, owner.character.world.t, to);
      owner.character.world.t = feet;
      frame(camera);
      const float d = testFlatDistance(camera.workingPose().transform.t, feet);
      EXPECT_GE(d, 0.8f - 0.05f);
      EXPECT_LE(d, 1.5f + 0.05f);
    }
  }

  // The character turns to face +z: the flyer, now at its side, circles
  // towards minus the facing axis, keeping its distance.
  owner.placeCharacter(owner.character.world.t, Vector3(0, 0, 1));
  const Vector3 centre(owner.character.world.t.x, 0, owner.character.world.t.z);
  auto angleFromBehind = [&] {
    const Vector3 at = camera.workingPose().transform.t;
    const Vector3 off = unitVector(Vector3(at.x - centre.x, 0, at.z - centre.z));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, -off.z)));
  };
  frame(camera);
  float last = angleFromBehind();
  const float band = testFlatDistance(camera.workingPose().transform.t, centre);
  for (int i = 0; i < 20; ++i) {
    frame(camera);
    const float angle = angleFromBehind();
    EXPECT_LT(angle, last) << i;
    last = angle;
    EXPECT_NEAR(band, testFlatDistance(camera.workingPose().transform.t, centre), 1e-3f);
  }
}

// A ray test that hits at a set distance (the whole length when negative).
class GameCameraRayCaster : public SceneRayCaster {
 public:
  void castRay(const Vector3& origin, const Vector3& direction, float length, uint32_t mask,
               float& distance, Vector3*) override {
    asked.push_back(mask);
    lastOrigin = origin;
    lastDirection = direction;
    distance = hit < 0.0f ? length : std::fmin(hit, length);
  }
  float hit = -1.0f;
  std::vector<uint32_t> asked;
  Vector3 lastOrigin;
  Vector3 lastDirection;
};

TEST_F(GameCameraKinds, TheFlyersObstacleTestPlacesItBeforeTheHit) {
  struct Case {
    const char* what;
    float hit;       // negative: nothing
    float expected;  // horizontal distance from the eyes; negative: as without the test
  } cases[] = {{"nothing hit", -1.0f, -1.0f}, {"a wall", 1.2f, 0.7f}, {"touching", 0.3f, 0.0f}};
  scene({});
  owner.placeCharacter(Vector3(0, 0, 0), Vector3(1, 0, 0));
  // Without the test: the first frame's place, pulled back.
  gameCameraSettings().flyerPhysicsTest = false;
  camera.reinitialise();
  const Matrix34 untested = frame(camera);
  gameCameraSettings().flyerPhysicsTest = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameCameraRayCaster caster;
    caster.hit = c.hit;
    setSceneRayCaster(&caster);
    camera.reinitialise();
    const Matrix34 pose = frame(camera);
    setSceneRayCaster(nullptr);
    ASSERT_FALSE(caster.asked.empty());
    EXPECT_EQ(129u, caster.asked.back());
    EXPECT_NEAR(0.0f, caster.lastDirection.y, 1e-6f) << "along the ground";
    if (c.expected < 0.0f) {
      kindsExpectNear(untested.t, pose.t, 1e-5f, "left in place");
    } else {
      EXPECT_NEAR(c.expected, testFlatDistance(pose.t, Vector3()), 1e-5f);
    }
  }
}

TEST_F(GameCameraKinds, DegenerateGeometryKeepsThePreviousAxisOrPosition) {
  struct Case {
    const char* what;
    std::vector<std::unique_ptr<ZelkPose>> (*cameras)();
    float maxDistance;
  } cases[] = {
      {"camera at its look point",
       [] {
         return kindsOnlyCamera(
             testCameraWaypoint("2d>hall_cam", Vector3(1, 0, 1), Vector3(0, 0, -1)));
       },
       1.5f},
      {"line of no length",
       [] {
         std::vector<std::unique_ptr<ZelkPose>> list;
         list.push_back(testCameraWaypoint("2d>hall_l.line", Vector3(1, 0, 1), Vector3(0, 0, -1)));
         list.push_back(testCameraWaypoint("2d>hall_l.pair", Vector3(1, 0, 1), Vector3(0, 0, -1)));
         return list;
       },
       1.5f},
      {"flyer on the eyes", [] { return std::vector<std::unique_ptr<ZelkPose>>(); }, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gameCameraSettings().flyerMaxDistance = c.maxDistance;
    scene(c.cameras());
    owner.placeCharacter(Vector3(1, 0, 1), Vector3(1, 0, 0), 0.0f);
    camera.reinitialise();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const Matrix34 pose = frame(camera);
      EXPECT_TRUE(kindsFinitePose(pose));
      EXPECT_TRUE(isFinite(camera.lookSmoother().output()));
      EXPECT_TRUE(isFinite(camera.positionSmoother().output()));
      EXPECT_TRUE(isFinite(camera.flyerSmoother().output()));
      EXPECT_TRUE(kindsFinitePose(camera.workingPose().transform));
    }
  }
}

}  // namespace
