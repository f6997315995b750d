// The ambient sounds of interface modules: once a frame, after the modules'
// own updates, the manager's scene name, the game scene, its weather and
// time of day select script variables that name the wanted sounds. They are
// global sounds whose names begin with "auto#amb@snd="; the step keeps them
// playing, starts one-shots again after random delays, picks one member of
// a group at a time and fades out what is no longer wanted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ScriptVariable;

// One wanted sound, built afresh every frame.
struct SFModuleAmbientEntry {
  static constexpr uint32_t kLoop = 0x1;
  static constexpr uint32_t kGroup = 0x2;  // a member of the pick group
  static constexpr uint32_t kHash = 0x4;   // the name began with "#"
  static constexpr uint32_t kMerge = 0x8;

  uint32_t flags = kLoop;
  std::string alias;  // at most 127 characters
  int32_t channel = 2;
  float start = 0.0f;  // seconds before the sound starts
  // The variable the entry came from; emptied when its sound is missing.
  ScriptVariable* variable = nullptr;
  bool element = false;  // an element of an array, named by the alias
};

// The prefix of every module ambient sound's name.
constexpr const char* kModuleAmbientPrefix = "auto#amb@snd=";

// An entry from an alias text and its setting ("merge", "min" or
// "min;max"); with `sceneChanged` the least delay is 0.01 s. The delay is
// drawn from the program's generator.
SFModuleAmbientEntry parseModuleAmbientEntry(const std::string& alias, const std::string& setting,
                                             bool sceneChanged);

// "clear", "clouds", "rain", "fog" and "morning", "day", "evening",
// "nighttime"; an index outside the list gives the first name.
const char* moduleAmbientWeatherName(int32_t weather);
const char* moduleAmbientTimeName(int32_t time);

// The variable keys in the order they are tried: with a game scene
// root.scene#weather_time.module, then root.scene.module; without one
// (scene null) root.module alone.
std::vector<std::string> moduleAmbientKeys(const std::string& root, const char* scene,
                                           int32_t weather, int32_t time,
                                           const std::string& module);

// The entries of the first key with a value, in element order; those
// switched off by a false "enabled>" variable are left out.
std::vector<SFModuleAmbientEntry> collectModuleAmbientEntries(const std::vector<std::string>& keys,
                                                              bool sceneChanged);

// The frame's step for the manager's scene name and flags word (its scene
// changed bit is taken while the keys are read). While the game core loads
// or the name is empty, every module ambient sound fades out.
void updateModuleAmbientSounds(const std::string& managerScene, uint32_t& managerFlags);
