// A walking world for the character animator: the seam world's scene
// "game" with a model "walker" and its character, the scene's grid served
// by navigation over a field of unit cells, waypoints by name, the queued
// script events recorded, and fixed steps on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/character_settings.h"
#include "characters/navigation_grid_service.h"
#include "characters/path_grid_data_manager.h"
#include "core/debug_switches.h"
#include "core/game_time.h"
#include "objects/model.h"
#include "tests/characters/controller_target_fixture.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/characters/recorded_events.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_companion_trail.h"

// The companion trail of scenes made while it lives: the points offered to
// it are noted.
class OfferedTrailPoints {
 public:
  OfferedTrailPoints() {
    points().clear();
    setSceneCompanionTrailFactory(&make);
  }
  ~OfferedTrailPoints() { setSceneCompanionTrailFactory(nullptr); }
  OfferedTrailPoints(const OfferedTrailPoints&) = delete;
  OfferedTrailPoints& operator=(const OfferedTrailPoints&) = delete;

  static std::vector<Vector3>& points() {
    static std::vector<Vector3> offered;
    return offered;
  }

 private:
  class Trail : public EmptyCompanionTrail {
   public:
    bool addPoint(Scene&, const Vector3& position, const TimeFrame&) override {
      points().push_back(position);
      return true;
    }
  };
  static std::unique_ptr<SceneCompanionTrail> make(Scene&) { return std::make_unique<Trail>(); }
};

class CharacterAnimatorTest : public SeamWorldTest {
 protected:
  static constexpr double kStep = 0.1;

  // A field of 9 x 9 unit cells (x and z from 0 to 9); the walker stands at
  // (4.5, 0, 4.5) facing +x.
  explicit CharacterAnimatorTest(const PathGridLayout& layout = grid_fixture::field(9, 9, 1.0f))
      : service(&manager) {
    installGridModelMaker();
    resetPathfind();
    auto loaded = grid_fixture::loadedResource("grid_game", layout);
    EXPECT_TRUE(manager.insert(loaded.release()));
    setSceneGridService(&service);
    characterSettings() = CharacterSettings();
    if (g_gameTime) clock.capture(*g_gameTime);
    model = scene.createModel("crate", "walker", scene_world::at(4.5f, 0.0f, 4.5f), 0);
    // The model's own controller, as the scripts' "add_control" makes it.
    if (model && model->createController(ModelControllerType_CHARACTER)) {
      character = dynamic_cast<Character*>(model->controller());
    }
  }
  ~CharacterAnimatorTest() override {
    if (model) model->releaseController();
    scene.release();
    setDebugSwitches(0);
    setSceneGridService(nullptr);
    resetPathfind();
    setGridModelMaker(nullptr);
  }
  static void resetPathfind() {
    pathfindSettings() = PathfindSettings();
    rebuildPathWeights(pathfindSettings());
  }

  CharacterAnimator& animator() { return character->animator(); }

  // The next fixed step of the injected clock.
  const TimeFrame& nextStep(double dt = kStep) {
    for (TimeFrameClock& c : clock.clocks) {
      c.total += dt;
      c.delta = dt;
    }
    return clock;
  }
  // Steps until the state is `wanted` (at most `limit` steps); the states
  // seen after each step, the first included.
  std::vector<int32_t> runUntil(int32_t wanted, int limit, double dt = kStep) {
    std::vector<int32_t> seen;
    for (int i = 0; i < limit; ++i) {
      EXPECT_TRUE(animator().update(nextStep(dt)));
      seen.push_back(animator().state());
      if (animator().state() == wanted) break;
    }
    return seen;
  }
  // The model placed at a point, keeping its rotation.
  void placeAt(const Vector3& point) {
    Matrix34 m = model->worldTransform();
    m.t = point;
    model->setWorldTransform(m);
  }

  TestTargetWorld world;
  RecordedEvents effects;
  PathGridDataManager manager;
  NavigationGridService service;
  TimeFrame clock;
  OfferedTrailPoints trail;
  Scene scene{"game"};
  Model* model = nullptr;
  Character* character = nullptr;
};
