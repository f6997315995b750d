// A harbour for boat tests: the seam world's scene "game" with a model "boat"
// and its boat control, the scene's grid served by navigation over a field of
// unit cells, waypoints by name, the queued script events recorded, and
// fixed steps on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/boat_control.h"
#include "characters/boat_settings.h"
#include "characters/navigation_grid_service.h"
#include "characters/path_grid_data_manager.h"
#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "tests/characters/controller_target_fixture.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/characters/recorded_events.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

class BoatTest : public SeamWorldTest {
 protected:
  static constexpr double kStep = 0.1;

  // A field of 9 x 9 unit cells; the boat floats at (4.5, 0, 4.5) facing +x.
  BoatTest() : service(&manager) {
    installGridModelMaker();
    resetPathfind();
    auto loaded = grid_fixture::loadedResource("grid_game", grid_fixture::field(9, 9, 1.0f));
    EXPECT_TRUE(manager.insert(loaded.release()));
    setSceneGridService(&service);
    boatSettings() = BoatSettings();
    model = scene.createModel("crate", "boat", scene_world::at(4.5f, 0.0f, 4.5f), 0);
    if (model) boat = std::make_unique<BoatControl>(*model);
  }
  ~BoatTest() override {
    boat.reset();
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

  BoatAnimator& animator() { return boat->animator(); }

  const TimeFrame& nextStep(double dt = kStep) {
    for (TimeFrameClock& c : clock.clocks) {
      c.total += dt;
      c.delta = dt;
    }
    return clock;
  }
  // The states seen after each of `count` steps of the animator.
  std::vector<int32_t> steps(int count) {
    std::vector<int32_t> seen;
    for (int i = 0; i < count; ++i) {
      animator().update(nextStep());
      seen.push_back(animator().state());
    }
    return seen;
  }
  // Steps until the state is `wanted` (at most `limit` steps); whether it was.
  bool runUntil(int32_t wanted, int limit) {
    for (int i = 0; i < limit && animator().state() != wanted; ++i) animator().update(nextStep());
    return animator().state() == wanted;
  }
  void placeAt(const Vector3& point) {
    Matrix34 m = model->worldTransform();
    m.t = point;
    model->setWorldTransform(m);
  }
  // The labels and handler names of the events queued so far.
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& e : effects.events) names.push_back(e[0] + " " + (e.size() > 1 ? e[1] : ""));
    return names;
  }
  std::string saved(BoatControl& control) {
    MemoryStream stream;
    EXPECT_GT(control.save(stream), 0);
    return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  }

  TestTargetWorld world;
  RecordedEvents effects;
  PathGridDataManager manager;
  NavigationGridService service;
  TimeFrame clock;
  Scene scene{"game"};
  Model* model = nullptr;
  std::unique_ptr<BoatControl> boat;
};
