// The sound script classes: "SoundManager" with the channel constants, its
// one instance the global "soundManager", and "Sound", the script side of
// every sound object. Scene sounds are reached through the game-world
// facade, which the application connects as a SoundSceneFacade; global
// sounds through the sound system.
#pragma once

#include <cstdint>

struct lua_State;
class SceneSound;

class SoundSceneFacade {
 public:
  virtual ~SoundSceneFacade() = default;
  virtual SceneSound* findSceneSound(int32_t channel, const char* name) = 0;
  virtual SceneSound* createSceneSound(int32_t channel, const char* name, const char* alias,
                                       uint32_t flags) = 0;
  virtual bool deleteSceneSound(int32_t channel, const char* name) = 0;
};

// Null until the application connects it: the scene functions then find,
// make and delete nothing.
SoundSceneFacade* soundSceneFacade();
void setSoundSceneFacade(SoundSceneFacade* facade);

void registerSoundScriptClasses(lua_State* state);
