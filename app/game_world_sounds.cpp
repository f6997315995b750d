// The game-world facade's voices and sounds. Creating a sound holds the
// sound system's lock, which the sound thread takes while it walks the
// channel lists.

#include "app/game_world.h"
#include "app/handle_model.h"
#include "core/log.h"
#include "objects/model.h"
#include "platform/clock.h"
#include "sound/sound.h"
#include "sound/sound_script.h"
#include "sound/sound_system.h"
#include "world/scene.h"
#include "world/scene_services.h"


// Handles three kinds of sound: voices played by a model, named sounds of the current scene, and
// global effects that need no scene. Voice calls resolve the handle to a model and go straight to
// it. Calls that create, delete or start the other sounds hold the sound section until their scope
// ends. playSceneSound builds on createSceneSound.
bool GameWorld::objectVoice(ObjectHandle handle, const char* voice) {
  Model* model = modelOf(handle);
  if (!model) return logError("object_voice: Can't find model link [%08X] object", handle.value());
  // playVoice answers a number, and 0 or less counts as not played.
  return model->playVoice(voice) > 0.0f;
}

bool GameWorld::testVoice(ObjectHandle handle) {
  Model* model = modelOf(handle);
  if (!model) return logError("test_voice: Can't find model link [%08X] object", handle.value());
  return model->voicePlaying();
}

// True means the model was found, whether or not a voice was playing.
bool GameWorld::stopVoice(ObjectHandle handle) {
  Model* model = modelOf(handle);
  if (!model) return logError("stop_voice: Can't find model link [%08X] object", handle.value());
  model->stopVoice();
  return true;
}

bool GameWorld::stopSoundEffects(const char* group) {
  if (!group) return logError("Can't stop sound effects: required unique group name");
  // Without a sound system there is nothing to stop, which counts as success.
  if (!g_sound) return true;
  SoundSectionLock lock(&g_sound->soundSection());
  return g_sound->deleteGlobalSoundsByName(SOUND_CHANNEL_Effect, group, false);
}

SceneSound* GameWorld::createSceneSound(int32_t channel, const char* name, const char* source,
                                          uint32_t flags) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't create sound [%s]: Create scene first", name ? name : "");
    return nullptr;
  }
  // Without a sound system the lock gets a null section, and the scene is still asked to create
  // the sound.
  SoundSectionLock lock(g_sound ? &g_sound->soundSection() : nullptr);
  return scene->sounds().createSound(channel, name, source, flags);
}

bool GameWorld::deleteSceneSound(int32_t channel, const char* name) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't delete sound [%s]: Create scene first", name ? name : "");
  SoundSectionLock lock(g_sound ? &g_sound->soundSection() : nullptr);
  return scene->sounds().deleteSound(channel, name);
}

bool GameWorld::playSceneSound(int32_t channel, const char* name, const char* source,
                                 uint32_t flags) {
  if (SceneSound* made = createSceneSound(channel, name, source, flags)) {
    // The lock taken in createSceneSound ended when it returned, so starting the sound takes it
    // again.
    SoundSectionLock lock(g_sound ? &g_sound->soundSection() : nullptr);
    made->play(false, false);
    return true;
  }
  logError("can't play sound [%s]: Sound not created", name ? name : "");
  // Without a device or with the volume off nothing could have played.
  SceneSoundMaker* maker = sceneSoundMaker();
  // False is kept for a maker that is audible; with no maker, or one that isn't audible, the
  // failed sound is logged yet answered with true.
  return !(maker && maker->isAudible());
}

SceneSound* GameWorld::findSceneSound(int32_t channel, const char* name) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search scene sounds: Create scene first");
    return nullptr;
  }
  return scene->sounds().soundAt(channel, name);
}

bool GameWorld::play3dSound(const char* alias, const Vector3& position, const char* soundName) {
  if (!g_sound) return false;
  if (g_sound->attenuation.soft) {
    const Vector3& l = g_sound->listenerPosition;
    // The straight distance to the listener: a sound at (3, 4, 0) with the listener at the origin
    // is 5 away.
    const float distance = Vector3(position.x - l.x, position.y - l.y, position.z - l.z).length();
    // A factor of zero means the sound couldn't be heard, so none is created and the call still
    // succeeds.
    if (softAttenuationFactor(distance, g_sound->attenuation) == 0.0f) return true;
  }
  SoundSectionLock lock(&g_sound->soundSection());
  // The flags are 1 without a sound name and 9 with one, which adds the bit of value 8.
  Sound* made = g_sound->createGlobalSound(SOUND_CHANNEL_Effect, soundName, alias,
                                         soundName ? 9u : 1u, nullptr);
  if (!made) return false;
  // Position and volume are set before play and under the same lock, so the sound thread can't
  // meet the sound half set up on its walk.
  made->setPosition(position, true);
  made->script().setVolume(100.0f);
  made->play(false, false);
  return true;
}

// Has no play call, unlike play3dSound: scheduleFade starts the sound, and the volume goes in as
// the envelope's high level, so it must be set first.
bool GameWorld::playGlobalSound(const char* alias, float volume) {
  if (!g_sound) return false;
  SoundSectionLock lock(&g_sound->soundSection());
  Sound* made = g_sound->createGlobalSound(SOUND_CHANNEL_Effect, nullptr, alias, 0, nullptr);
  if (!made) return false;
  // The envelope starts it at once and lets it play out at that level.
  made->script().blend.setHigh(volume);
  made->scheduleFade(0.0f, 0.0f);
  // Set while the lock is still held. The caller gets no pointer with which to release the sound
  // itself.
  made->flags |= Sound::kAutoRelease;
  return true;
}
