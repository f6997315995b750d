/*
 * Installs two file-local adapters: one has the sound system make the scenes' sounds, the other
 * passes the sound scripts' scene-sound requests to the application's world. Both look at their
 * global on each call, so while the sound system or the application is absent they answer null or
 * false.
 */
#include "app/sound_connections.h"

#include "app/application.h"
#include "sound/sound.h"
#include "sound/sound_script_classes.h"
#include "sound/sound_system.h"
#include "world/scene_services.h"

namespace {

// Scene sounds are made by the sound system like global ones, with flag 4:
// the scene's own lists hold them.
class GlobalSoundMaker : public SceneSoundMaker {
 public:
  bool isAudible() const override {
    // Either factor at zero silences the whole product: a master volume of 0.8 with a factor of 0
    // is not audible.
    return g_sound && g_sound->device() &&
           g_sound->volumes.master.volume * g_sound->volumes.master.factor != 0.0f;
  }
  SceneSound* createSound(int32_t channel, const char* name, const char* source,
                          uint32_t flags) override {
    return g_sound ? g_sound->createGlobalSound(channel, name, source, flags, nullptr) : nullptr;
  }
};

GlobalSoundMaker g_globalSoundMaker;

class FacadeSoundScene : public SoundSceneFacade {
 public:
  SceneSound* findSceneSound(int32_t channel, const char* name) override {
    return g_app ? g_app->world.findSceneSound(channel, name) : nullptr;
  }
  SceneSound* createSceneSound(int32_t channel, const char* name, const char* alias,
                               uint32_t flags) override {
    return g_app ? g_app->world.createSceneSound(channel, name, alias, flags) : nullptr;
  }
  bool deleteSceneSound(int32_t channel, const char* name) override {
    return g_app && g_app->world.deleteSceneSound(channel, name);
  }
};

FacadeSoundScene g_facadeSoundScene;

}  // namespace

void connectSoundServices() {
  setSceneSoundMaker(&g_globalSoundMaker);
  setSoundSceneFacade(&g_facadeSoundScene);
}

void disconnectSoundServices() {
  // A slot is cleared only while it still holds this file's adapter, so one installed later by
  // other code stays.
  if (sceneSoundMaker() == &g_globalSoundMaker) setSceneSoundMaker(nullptr);
  if (soundSceneFacade() == &g_facadeSoundScene) setSoundSceneFacade(nullptr);
}
