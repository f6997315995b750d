// An application (its managers, no window) whose file database reads one
// package: the model "crate", which carries the point light "lamp", and
// the scene "game" with its sky.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "core/path_table.h"
#include "geometry/zelk_light.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/save_game.h"
#include "tests/support/package_roots.h"

class LampCrateWorldTest : public ::testing::Test {
 protected:
  LampCrateWorldTest() {
    crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    crate->lights.back()->name = "lamp";
    crate->lights.back()->setRadius(4.0f);
    setPackageRoots(*app.paths, root.engine());
    app.paths->set(PATH_SCENE_NAME, "game");
    root.writeFile("art.dat",
                   makePackageFile("art.dat", scene_world::withGameScene(scene_world::modelSections(
                                                  {{"crate", crate.get()}}))));
    databaseReady = app.fileDatabase->init(false);
  }
  ~LampCrateWorldTest() override {
    // A saved game's load hands its scenes to the game core, which owns
    // them until they are released.
    if (app.saveGame && !app.saveGame->loadedScenes().empty()) app.saveGame->releaseScenes();
    crate->release();
  }

  TempDir root;  // before the application, gone after it
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  bool databaseReady = false;
};
