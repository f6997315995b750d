// The game-world facade's voices and sounds. Creating a sound holds the
// sound system's lock, which the sound thread takes while it walks the
// channel lists.

#include "app/application.h"
#include "app/handle_model.h"
#include "core/log.h"
#include "objects/model.h"
#include "platform/clock.h"
#include "sound/sound_system.h"
#include "world/scene.h"
#include "world/scene_services.h"


bool Application::objectVoice(ObjectHandle handle, const char* voice) {
  Model* model = modelOf(handle);
  if (!model) return logError("object_voice: Can't find model link [%08X] object", handle.value());
  // The model existing is not enough: a playVoice result of 0 or less is reported as failure,
  // without a log entry here.
  return model->playVoice(voice) > 0.0f;
}

bool Application::testVoice(ObjectHandle handle) {
  Model* model = modelOf(handle);
  if (!model) return logError("test_voice: Can't find model link [%08X] object", handle.value());
  // False has two meanings, a silent model or no model at all; only the second leaves an error in
  // the log.
  return model->voicePlaying();
}

bool Application::stopVoice(ObjectHandle handle) {
  Model* model = modelOf(handle);
  if (!model) return logError("stop_voice: Can't find model link [%08X] object", handle.value());
  model->stopVoice();
  // Success means that the model was found, whether or not a voice was playing.
  return true;
}

// The sound system keeps no global sounds yet, so there is none to delete.
bool Application::stopSoundEffects(const char* group) {
  if (!group) return logError("Can't stop sound effects: required unique group name");
  return true;
}

SceneSound* Application::createSceneSound(int32_t channel, const char* name, const char* source,
                                          uint32_t flags) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't create sound [%s]: Create scene first", name ? name : "");
    return nullptr;
  }
  // The lock is held until the return, so it covers the whole of createSound. Without a sound
  // system there is no section to take and null is passed instead.
  SoundSectionLock lock(sound ? &sound->soundSection() : nullptr);
  return scene->createSound(channel, name, source, flags);
}

void Application::deleteSceneSound(int32_t channel, const char* name) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't delete sound [%s]: Create scene first", name ? name : "");
    return;
  }
  scene->deleteSound(channel, name);
}

// Creates the sound through createSceneSound, which takes the lock, and then marks it as playing.
// The flag is or-ed in, so the flags the sound already has are kept.
bool Application::playSceneSound(int32_t channel, const char* name, const char* source,
                                 uint32_t flags) {
  if (SceneSound* made = createSceneSound(channel, name, source, flags)) {
    made->flags |= SceneSound::kPlaying;
    return true;
  }
  logError("can't play sound [%s]: Sound not created", name ? name : "");
  // Without a device or with the volume off nothing could have played.
  SceneSoundMaker* maker = sceneSoundMaker();
  // The error has been logged either way, but the caller gets false only when a maker exists and
  // is audible. With no maker, or an inaudible one, the answer is true.
  return !(maker && maker->isAudible());
}

SceneSound* Application::findSceneSound(int32_t channel, const char* name) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search scene sounds: Create scene first");
    return nullptr;
  }
  return scene->soundAt(channel, name);
}

bool Application::play3dSound(const char* alias, const Vector3& position, const char* soundName,
                              uintptr_t tag) {
  // With soft attenuation on, a sound too far away to be heard is dropped before the lock is taken
  // and still reported as success. For a listener at (0, 0, 0) and a position of (3, 4, 0) the
  // distance is 5; the sound is skipped if the factor for 5 is exactly 0. Without a sound system
  // or soft attenuation the request goes straight to the scene.
  if (sound && sound->attenuation.soft) {
    const Vector3& l = sound->listenerPosition;
    const float distance = Vector3(position.x - l.x, position.y - l.y, position.z - l.z).length();
    if (softAttenuationFactor(distance, sound->attenuation) == 0.0f) return true;
  }
  SoundSectionLock lock(sound ? &sound->soundSection() : nullptr);
  // The scene records the effect sound until the sound system makes them.
  Scene* scene = currentScene();
  (void)soundName;
  // Having no scene gives false without an error, unlike createSceneSound.
  return scene && scene->play3dSound(alias, position, tag);
}

bool Application::playGlobalSound(const char* alias, float volume) {
  // Taken before the scene is looked up and held through the scene's call until the return.
  SoundSectionLock lock(sound ? &sound->soundSection() : nullptr);
  Scene* scene = currentScene();
  return scene && scene->playGlobalSound(alias, volume);
}
