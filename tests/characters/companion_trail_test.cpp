// The companion trail: points added on the scene's grid as the main
// character moves, refreshed, aged out and sorted; the free places it offers
// out of the camera's view; its record with the two distances it carries;
// and the model's companion logic that takes a place from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "characters/companion_trail.h"
#include "characters/companion_trail_settings.h"
#include "core/config_store.h"
#include "core/memory_stream.h"
#include "objects/intersection.h"
#include "objects/model.h"
#include "tests/characters/saved_bytes.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_grid_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

TimeFrame trailFrameAt(double seconds) {
  TimeFrame frame;
  for (TimeFrameClock& clock : frame.clocks) {
    clock.total = seconds;
    clock.delta = 0.02;
  }
  return frame;
}

// The game seen by the trail: a main character and a camera that sees the
// volumes whose centres lie within one unit of a listed point.
class TestTrailView : public CompanionTrailView {
 public:
  Model* mainCharacter() override { return leader; }
  bool cameraSeesVolume(const Intersection& volume) override {
    asked.push_back(volume.transform().t);
    radii.push_back(volume.radius());
    for (const Vector3& p : seen) {
      const Vector3& c = volume.transform().t;
      if (std::fabs(c.x - p.x) < 1.0f && std::fabs(c.z - p.z) < 1.0f) return true;
    }
    return false;
  }
  Model* leader = nullptr;
  std::vector<Vector3> seen;
  std::vector<Vector3> asked;
  std::vector<float> radii;
};

class CompanionTrailTest : public SeamWorldTest {
 protected:
  CompanionTrailTest() {
    grids.grid = std::make_unique<TestPathGrid>("grid_game", 40, 40);
    setSceneGridService(&grids);
    hero = scene.createModel("crate", "hero", scene_world::at(3.5f, 0.0f, 3.5f), 0);
    view.leader = hero;
  }
  ~CompanionTrailTest() override {
    companionSettings() = CompanionSettings();
    setCurrentScene(nullptr);
    scene.release();
    setSceneGridService(nullptr);
  }
  void moveHero(float x, float z) { hero->setWorldTransform(scene_world::at(x, 0.0f, z)); }
  // The trail's point at that place, or null.
  const CompanionTrailPoint* pointAt(const CompanionTeleport& trail, float x, float z) const {
    for (const CompanionTrailPoint& p : trail.points()) {
      if (std::fabs(p.pose.t.x - x) < 1e-4f && std::fabs(p.pose.t.z - z) < 1e-4f) return &p;
    }
    return nullptr;
  }

  TestGridService grids;
  Scene scene{"game"};
  Model* hero = nullptr;
  TestTrailView view;
};

TEST_F(CompanionTrailTest, PointsLieOnFreeGridCellsOneUnitApart) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  // Snapped onto the cell's centre, valid, facing +x, stamped now.
  EXPECT_TRUE(trail.addPoint(scene, Vector3(10.2f, 0.1f, 10.9f), trailFrameAt(7.0)));
  ASSERT_EQ(1u, trail.points().size());
  const CompanionTrailPoint& first = trail.points()[0];
  EXPECT_FLOAT_EQ(10.5f, first.pose.t.x);
  EXPECT_FLOAT_EQ(0.0f, first.pose.t.y);
  EXPECT_FLOAT_EQ(10.5f, first.pose.t.z);
  EXPECT_FLOAT_EQ(1.0f, first.pose.axes.row[0].x);
  EXPECT_TRUE(first.valid);
  EXPECT_DOUBLE_EQ(7.0, first.time);
  struct Case {
    const char* what;
    Vector3 position;
    bool added;
  };
  const Case cases[] = {
      {"the same cell", {10.9f, 0.0f, 10.1f}, false},
      {"the next cell, one unit away", {11.5f, 0.0f, 10.5f}, false},
      {"two cells away", {12.5f, 0.0f, 10.5f}, true},
      {"off the grid", {-4.0f, 0.0f, 10.5f}, false},
      {"too near the grid's edge", {1.5f, 0.0f, 20.5f}, false},
  };
  for (const Case& c : cases) {
    const size_t before = trail.points().size();
    EXPECT_EQ(c.added, trail.addPoint(scene, c.position, trailFrameAt(8.0))) << c.what;
    EXPECT_EQ(before + (c.added ? 1 : 0), trail.points().size()) << c.what;
  }
}

TEST_F(CompanionTrailTest, AStillMainCharacterAddsNoPoint) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  EXPECT_TRUE(trail.update(trailFrameAt(1.0)));
  EXPECT_TRUE(trail.update(trailFrameAt(2.0)));
  EXPECT_TRUE(trail.update(trailFrameAt(3.0)));
  EXPECT_EQ(1u, trail.points().size());
  // Without a main character, or with a hidden one, nothing happens.
  view.leader = nullptr;
  EXPECT_FALSE(trail.update(trailFrameAt(4.0)));
  view.leader = hero;
  hero->flags &= ~Model::kShown;
  moveHero(20.5f, 3.5f);
  EXPECT_FALSE(trail.update(trailFrameAt(5.0)));
  EXPECT_EQ(1u, trail.points().size());
}

TEST_F(CompanionTrailTest, PointsAreRefreshedAgedOutAndSorted) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 3.5f), trailFrameAt(0.0)));
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 14.0f), trailFrameAt(0.0)));

  // 12 away: refreshed (turned away from the main character) but beyond
  // the teleport range; 1.5 away: nearer than the closest limit.
  moveHero(15.5f, 3.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(1.0)));
  const CompanionTrailPoint* twelve = pointAt(trail, 3.5f, 3.5f);
  ASSERT_NE(nullptr, twelve);
  EXPECT_FLOAT_EQ(12.0f, twelve->distance);
  EXPECT_FALSE(twelve->valid);
  EXPECT_FLOAT_EQ(-1.0f, twelve->pose.axes.row[0].x);
  EXPECT_FLOAT_EQ(1.0f, twelve->pose.axes.row[1].y);
  EXPECT_FLOAT_EQ(-1.0f, twelve->pose.axes.row[2].z);
  const CompanionTrailPoint* own = pointAt(trail, 15.5f, 3.5f);
  ASSERT_NE(nullptr, own);
  EXPECT_FALSE(own->valid);

  moveHero(3.5f, 15.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(2.0)));
  const CompanionTrailPoint* near = pointAt(trail, 3.5f, 14.5f);
  ASSERT_NE(nullptr, near);
  EXPECT_FALSE(near->valid);
  // A point 5 away is valid and faces away from the main character.
  moveHero(3.5f, 19.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(3.0)));
  near = pointAt(trail, 3.5f, 14.5f);
  ASSERT_NE(nullptr, near);
  EXPECT_TRUE(near->valid);
  EXPECT_FLOAT_EQ(-1.0f, near->pose.axes.row[0].z);
  // Nearest first.
  for (size_t i = 1; i < trail.points().size(); ++i) {
    EXPECT_LE(trail.points()[i - 1].distance, trail.points()[i].distance);
  }

  // 20 away and 20 s old: kept with its last pose and validity.
  moveHero(23.5f, 3.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(20.0)));
  const CompanionTrailPoint* twenty = pointAt(trail, 3.5f, 3.5f);
  ASSERT_NE(nullptr, twenty);
  EXPECT_FLOAT_EQ(20.0f, twenty->distance);
  EXPECT_FALSE(twenty->valid);
  // Last refreshed 12 away along z, beyond the time limit since.
  EXPECT_FLOAT_EQ(-1.0f, twenty->pose.axes.row[0].z);
  // 40 s old: gone; beyond 25 units: gone whatever the age.
  ASSERT_TRUE(trail.update(trailFrameAt(40.0)));
  EXPECT_EQ(nullptr, pointAt(trail, 3.5f, 3.5f));
  moveHero(33.5f, 33.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(41.0)));
  EXPECT_EQ(nullptr, pointAt(trail, 3.5f, 19.5f));
  EXPECT_NE(nullptr, pointAt(trail, 33.5f, 33.5f));
}

TEST_F(CompanionTrailTest, FreePlacesAreValidPointsOutOfView) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 3.5f), trailFrameAt(0.0)));
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 6.5f), trailFrameAt(0.0)));
  moveHero(3.5f, 10.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(1.0)));
  // Nearest first: (3.5, 6.5) at 4, (3.5, 3.5) at 7; the main character's
  // own point is not valid.
  Matrix34 place(1.0f);
  ASSERT_TRUE(trail.findFreePlace(place));
  EXPECT_FLOAT_EQ(6.5f, place.t.z);
  EXPECT_FLOAT_EQ(0.0f, place.t.y);
  // The standing box was raised by 1.0 and bounded by its half sizes.
  ASSERT_FALSE(view.asked.empty());
  EXPECT_FLOAT_EQ(1.0f, view.asked[0].y);
  EXPECT_NEAR(std::sqrt(0.7f * 0.7f + 1.0f + 0.7f * 0.7f), view.radii[0], 1e-5f);

  view.seen = {Vector3(3.5f, 0.0f, 6.5f)};
  ASSERT_TRUE(trail.findFreePlace(place));
  EXPECT_FLOAT_EQ(3.5f, place.t.z);
  view.seen.push_back(Vector3(3.5f, 0.0f, 3.5f));
  place = scene_world::at(-9.0f, -9.0f, -9.0f);
  EXPECT_FALSE(trail.findFreePlace(place));
  EXPECT_FLOAT_EQ(-9.0f, place.t.x);
}

TEST_F(CompanionTrailTest, TheSettingsReaderTakesSectionCompanion) {
  ConfigStore config;
  ConfigStore* previous = g_config;
  g_config = &config;
  companionSettings().nearTeleportRange = 99.0f;
  readCompanionSettings();
  EXPECT_FLOAT_EQ(10.0f, companionSettings().nearTeleportRange);
  EXPECT_FLOAT_EQ(2.0f, companionSettings().closestTeleportLimit);
  EXPECT_FLOAT_EQ(25.0f, companionSettings().deadTeleportLimit);
  EXPECT_FLOAT_EQ(15.0f, companionSettings().timeDeadTeleportLimit);
  EXPECT_FLOAT_EQ(30.0f, companionSettings().timeDeadTeleportValue);
  config.parseText({"[companion]", "near_teleport_range = 8", "closest_teleport_limit = 1.5",
                    "dead_teleport_limit = 40", "time_dead_teleport_limit = 20",
                    "time_dead_teleport_value = 5"},
                   true, true);
  readCompanionSettings();
  g_config = previous;
  EXPECT_FLOAT_EQ(8.0f, companionSettings().nearTeleportRange);
  EXPECT_FLOAT_EQ(1.5f, companionSettings().closestTeleportLimit);
  EXPECT_FLOAT_EQ(40.0f, companionSettings().deadTeleportLimit);
  EXPECT_FLOAT_EQ(20.0f, companionSettings().timeDeadTeleportLimit);
  EXPECT_FLOAT_EQ(5.0f, companionSettings().timeDeadTeleportValue);
}

TEST_F(CompanionTrailTest, SetPointPoseKeepsTheDirectionAsGiven) {
  Matrix34 pose = scene_world::at(1.0f, 2.0f, 3.0f);
  CompanionTeleport::setPointPose(pose, Vector3(0.6f, 0.5f, 0.8f));
  EXPECT_FLOAT_EQ(0.6f, pose.axes.row[0].x);
  EXPECT_FLOAT_EQ(0.5f, pose.axes.row[0].y);
  EXPECT_FLOAT_EQ(1.0f, pose.axes.row[1].y);
  EXPECT_FLOAT_EQ(-0.8f, pose.axes.row[2].x);
  EXPECT_FLOAT_EQ(0.6f, pose.axes.row[2].z);
  EXPECT_FLOAT_EQ(2.0f, pose.t.y);
  // Straight up there is no side axis to derive: z stays a unit axis.
  CompanionTeleport::setPointPose(pose, Vector3(0.0f, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(1.0f, pose.axes.row[2].z);
}

// One point's 64 bytes from its field list.
std::string pointBytes(double time, const Matrix34& pose, float distance, uint8_t valid) {
  std::string bytes;
  appendF64(bytes, time);
  LeBytes b;
  for (const Vector3& row : pose.axes.row) b.f32(row.x).f32(row.y).f32(row.z);
  b.f32(pose.t.x).f32(pose.t.y).f32(pose.t.z).f32(distance).u8(valid).u8(0).u8(0).u8(0);
  return bytes + b.str();
}

TEST_F(CompanionTrailTest, TheRecordMatchesItsFieldsAndLoadingReplacesTheDistances) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 3.5f), trailFrameAt(2.5)));
  moveHero(3.5f, 8.5f);
  ASSERT_TRUE(trail.update(trailFrameAt(3.0)));
  ASSERT_EQ(2u, trail.points().size());
  MemoryStream saved;
  const int32_t written = trail.save(saved);
  std::string expected = LeBytes().i32(2).str();
  for (const CompanionTrailPoint& p : trail.points()) {
    expected += pointBytes(p.time, p.pose, p.distance, p.valid ? 1 : 0);
  }
  expected += LeBytes().f32(10.0f).f32(2.0f).str();
  EXPECT_EQ(expected, streamBytes(saved));
  EXPECT_EQ(4 + 2 * 64 + 8, written);

  // A stored trail with other distances: the points and both settings are
  // replaced, the other three settings stay.
  companionSettings().deadTeleportLimit = 30.0f;
  Matrix34 turned = scene_world::at(6.5f, 0.0f, 6.5f);
  turned.axes.row[0] = Vector3(0.0f, 0.0f, 1.0f);
  std::string stored = LeBytes().i32(1).str() + pointBytes(4.0, turned, 3.0f, 1) +
                       LeBytes().f32(12.0f).f32(1.0f).str();
  CompanionTeleport other(scene, &view);
  MemoryStream in(stored.data(), int32_t(stored.size()));
  EXPECT_EQ(int32_t(stored.size()), other.load(in));
  ASSERT_EQ(1u, other.points().size());
  EXPECT_DOUBLE_EQ(4.0, other.points()[0].time);
  EXPECT_FLOAT_EQ(1.0f, other.points()[0].pose.axes.row[0].z);
  EXPECT_TRUE(other.points()[0].valid);
  EXPECT_FLOAT_EQ(12.0f, companionSettings().nearTeleportRange);
  EXPECT_FLOAT_EQ(1.0f, companionSettings().closestTeleportLimit);
  EXPECT_FLOAT_EQ(30.0f, companionSettings().deadTeleportLimit);
  MemoryStream again;
  other.save(again);
  EXPECT_EQ(stored, streamBytes(again));
}

TEST_F(CompanionTrailTest, DamagedRecordsFailAndKeepTheTrail) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  ASSERT_TRUE(trail.addPoint(scene, Vector3(3.5f, 0.0f, 3.5f), trailFrameAt(1.0)));
  const std::string one = LeBytes().i32(1).str() + pointBytes(4.0, Matrix34(1.0f), 3.0f, 1) +
                          LeBytes().f32(12.0f).f32(1.0f).str();
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut < one.size(); ++cut) damaged.push_back(one.substr(0, cut));
  damaged.push_back(LeBytes().i32(-1).f32(12.0f).f32(1.0f).str());
  damaged.push_back(LeBytes().i32(2).str() + one.substr(4));
  damaged.push_back(LeBytes().i32(0x7FFFFFFF).f32(12.0f).f32(1.0f).str());
  for (const std::string& bytes : damaged) {
    LogCapture log;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    EXPECT_LT(trail.load(in), 0) << bytes.size();
    EXPECT_TRUE(log.has("Scene [game]: the companion trail's record is damaged"));
    ASSERT_EQ(1u, trail.points().size());
    EXPECT_FLOAT_EQ(3.5f, trail.points()[0].pose.t.x);
    EXPECT_FLOAT_EQ(10.0f, companionSettings().nearTeleportRange);
  }
}

TEST_F(CompanionTrailTest, MutatedRecordsNeverHarmTheTrail) {
  ASSERT_NE(nullptr, hero);
  CompanionTeleport trail(scene, &view);
  trail.addPoint(scene, Vector3(3.5f, 0.0f, 3.5f), trailFrameAt(1.0));
  trail.addPoint(scene, Vector3(8.5f, 0.0f, 3.5f), trailFrameAt(1.0));
  MemoryStream saved;
  trail.save(saved);
  const std::string bytes = streamBytes(saved);
  uint32_t seed = 777u;
  LogCapture log;
  for (int round = 0; round < 400; ++round) {
    std::string mutated = bytes;
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      mutated[(seed >> 8) % mutated.size()] = char((seed >> 16) & 0xFF);
    }
    seed = seed * 1103515245u + 12345u;
    if (round % 5 == 0) mutated.resize((seed >> 8) % mutated.size());
    CompanionTeleport target(scene, &view);
    MemoryStream in(mutated.data(), int32_t(mutated.size()));
    EXPECT_LE(target.load(in), int32_t(mutated.size()));
    target.update(trailFrameAt(2.0));
    Matrix34 place(1.0f);
    target.findFreePlace(place);
    companionSettings() = CompanionSettings();
  }
}

TEST_F(CompanionTrailTest, TheScenesOnceAFramePhaseRunsItsTrail) {
  ASSERT_NE(nullptr, hero);
  // The application installed navigation's trail for its scenes.
  auto* trail = dynamic_cast<CompanionTeleport*>(&scene.companionTrail());
  ASSERT_NE(nullptr, trail);
  setCurrentScene(&scene);
  hero->setMainCharacter(true);
  // The hand-over to the input fails without a controller; the scene has
  // its main character all the same.
  scene.setMainCharacter(hero->handle());
  ASSERT_EQ(hero->handle(), app.world.mainCharacter());
  // The once-a-frame phase adds the main character's place.
  scene.updateFinish(trailFrameAt(1.0), 0);
  ASSERT_EQ(1u, trail->points().size());
  EXPECT_FLOAT_EQ(3.5f, trail->points()[0].pose.t.x);
}

TEST_F(CompanionTrailTest, ACompanionThatFellBehindOutOfViewIsPlacedOnTheTrail) {
  ASSERT_NE(nullptr, hero);
  Model* companion = scene.createModel("crate", "follower", scene_world::at(35.5f, 0.0f, 35.5f), 0);
  ASSERT_NE(nullptr, companion);
  setCurrentScene(&scene);
  hero->setMainCharacter(true);
  // The hand-over to the input fails without a controller; the scene has
  // its main character all the same.
  scene.setMainCharacter(hero->handle());
  ASSERT_EQ(hero->handle(), app.world.mainCharacter());
  moveHero(8.5f, 8.5f);
  scene.updateFinish(trailFrameAt(1.0), 0);
  moveHero(8.5f, 13.5f);
  scene.updateFinish(trailFrameAt(2.0), 0);

  // Not a companion yet (no walk distance): it stays.
  companion->followMainCharacter();
  EXPECT_FLOAT_EQ(35.5f, companion->worldTransform().t.x);
  companion->walkDistance = 3.0f;
  companion->flags &= ~Model::kVisible;
  companion->followMainCharacter();
  const Matrix34& placed = companion->worldTransform();
  EXPECT_FLOAT_EQ(8.5f, placed.t.x);
  EXPECT_FLOAT_EQ(8.5f, placed.t.z);
  // Facing the main character.
  EXPECT_NEAR(1.0f, placed.axes.row[0].z, 1e-5f);
}

}  // namespace
