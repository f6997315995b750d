// The game-world facade's world: an application whose package holds the
// model "crate" (elements box and lid) and the scene "game" with its default
// light set, the particle effect "sparks" and the sprite data "screen" in
// the render core, and the scene loaded through the game core when a test
// asks for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "app/application.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "geometry/zelk_model_sprite.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "objects/sprite_resource.h"
#include "objects/sprite_services.h"
#include "render/render_core.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "sound/sound_system.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/script/script_host.h"
#include "tests/sound/ogg_test_files.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_particles_fixture.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "tests/support/package_roots.h"

class FacadeWorldTest : public ::testing::Test {
 protected:
  FacadeWorldTest() {
    setPackageRoots(*app.paths, root.engine());
    crate = scene_world::makeModel({"box", "lid"}, {"root", "hinge"});
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    // The scene's data file places nothing; its default light set is there.
    for (FixtureSection& section : scene_world::loadableSceneSections("game", {})) {
      sections.push_back(section);
    }
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    root.writeFile("sound.dat",
                   makePackageFile("sound.dat", {{".ogg@effect",
                                                  {{"boom", oggtest::encodeSine(44100, 1, 0.2)},
                                                   {"click", oggtest::encodeSine(44100, 2, 0.1)}}}}));
    databaseReady = app.fileDatabase->init(false);
    sparks = seam_particles::addEffect("sparks", 2, "spark_hiss");
    addSpriteData("screen", {"background"}, textures);
  }
  ~FacadeWorldTest() override {
    if (app.saveGame) app.saveGame->releaseScenes();
    // A device given here is let go here: the application never started.
    if (app.sound && gaveSoundDevice) app.sound->shutdown();
    crate->release();
    if (ownSoundClock) platform::test::removeFakeClock();
  }

  // The sound system gets the platform's device (on the fake clock); no
  // window, so only its cooperative level is refused.
  bool giveSoundDevice() {
    if (!platform::test::fakeClockInstalled()) {
      platform::test::installFakeClock(10.0);
      ownSoundClock = true;
    }
    if (!app.sound) return false;
    gaveSoundDevice = app.sound->createDevice(platform::DSSCL_PRIORITY) || app.sound->device();
    return app.sound->device() != nullptr;
  }

  // The scene "game" loaded as the game core loads it, made current.
  Scene* loadGame() {
    app.saveGame->setQueuedCallRunning(true);
    LogCapture log;
    if (!app.saveGame->requestLoadScene("game")) {
      ADD_FAILURE() << ::testing::PrintToString(log.texts());
      return nullptr;
    }
    return app.saveGame->currentScene();
  }

  // Opens the script engine on `source` as the start script.
  bool openScriptsForFacade(const std::string& source) {
    scripts.add("main", compileLua(source, "main"));
    app.scriptEngine->setResourceReader(&scripts);
    app.scriptVariables->loadDefaults();
    return app.scriptEngine->open();
  }

  // A global of the open script state as text ("nil" when unset).
  std::string global(const char* name) { return luaGlobalText(app.scriptEngine->state(), name); }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  ParticleResource* sparks = nullptr;
  bool databaseReady = false;
  bool ownSoundClock = false;
  bool gaveSoundDevice = false;
  FakeSlotServices textures;
  MemoryScripts scripts;
};
