// The module ambient sounds: the entries read from the script variables,
// the two passes that keep, pick and create their global sounds, and the
// fade-out of the sounds that nothing wants any more.
#include "modules/sf_module_ambient.h"

#include <cctype>
#include <cstring>

#include "core/random.h"
#include "core/text_convert.h"
#include "modules/sf_module_script_manager.h"
#include "platform/crt_random.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "script/script_world_services.h"
#include "sound/sound.h"
#include "sound/sound_packages.h"
#include "sound/sound_resource.h"
#include "sound/sound_system.h"
#include "world/save_game.h"

namespace {

constexpr size_t kAmbAliasMax = 127;
constexpr float kAmbFadeOutSeconds = 1.0f;
// The channel names of an alias prefix, in channel order.
constexpr const char* kAmbChannelNames[] = {"effect", "voice", "ambient", "ambient_loop", "music"};

std::string ambLower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A number of a setting; a text that is no number reads as 0.
float ambNumber(const std::string& text) {
  const float value = parseNumber(text);
  return value == kNotANumber ? 0.0f : value;
}

bool ambIsText(const ScriptVariable* cell) {
  return cell && (cell->type() == SV_STRING || cell->type() == SV_WSTRING);
}

bool ambIsArray(const ScriptVariable* cell) {
  return cell && (cell->type() == SV_ARRAY || cell->type() == SV_2D_ARRAY);
}

// A cell that makes the next key be tried: missing, empty or an empty text.
bool ambHasNoValue(const ScriptVariable* cell) {
  return !cell || cell->isEmpty() || (ambIsText(cell) && cell->toString().empty());
}

// Switched off by a boolean false at key.enabled>alias.
bool ambSwitchedOff(const std::string& key, const std::string& alias) {
  bool enabled = true;
  const std::string path = key + ".enabled>" + alias;
  return g_scriptVariables && g_scriptVariables->getBool(VAR_GLOBALS, path.c_str(), enabled) &&
         !enabled;
}

// Nothing can be heard: no device, or a master factor at 0.
bool ambAudible() {
  return g_sound && g_sound->device() &&
         g_sound->volumes.master.volume * g_sound->volumes.master.factor != 0.0f;
}

// The resource the alias names on the channel exists.
bool ambResourceExists(int32_t channel, const std::string& alias) {
  if (!g_sound || alias.empty()) return false;
  SoundResource* resource = g_sound->packages().get(channel, alias.c_str(), true);
  return resource && resource->exists();
}

// The sound's name: the prefix and the alias, within a sound's name field,
// so that a sound of a long alias is found again under the name it took.
std::string ambSoundName(const std::string& alias) {
  std::string name = std::string(kModuleAmbientPrefix) + alias;
  if (name.size() > Sound::kNameMax) name.resize(Sound::kNameMax);
  return name;
}

struct AmbCollected {
  Sound* sound = nullptr;
  int32_t channel = 0;
  bool kept = false;
};

std::vector<AmbCollected> ambCollectSounds() {
  std::vector<AmbCollected> found;
  if (!g_sound) return found;
  const size_t prefix = std::strlen(kModuleAmbientPrefix);
  for (int32_t channel = 0; channel < SoundSystem::kChannels; ++channel) {
    for (int32_t i = 0; i < g_sound->globalSoundCount(channel); ++i) {
      SceneSound* listed = g_sound->globalSoundAt(channel, i);
      if (!listed || std::strncmp(listed->instanceName(), kModuleAmbientPrefix, prefix) != 0) {
        continue;
      }
      if (Sound* sound = dynamic_cast<Sound*>(listed)) found.push_back({sound, channel, false});
    }
  }
  return found;
}

AmbCollected* ambFind(std::vector<AmbCollected>& sounds, const SFModuleAmbientEntry& entry) {
  const std::string name = ambSoundName(entry.alias);
  for (AmbCollected& c : sounds) {
    if (c.channel == entry.channel && name == c.sound->instanceName()) return &c;
  }
  return nullptr;
}

void ambCreate(const SFModuleAmbientEntry& entry) {
  const std::string name = ambSoundName(entry.alias);
  const uint32_t flags = (entry.flags & SFModuleAmbientEntry::kLoop) ? 2u : 0u;
  Sound* sound =
      g_sound->createGlobalSound(entry.channel, name.c_str(), entry.alias.c_str(), flags, nullptr);
  if (!sound) {
    // Only a sound that is not there is given up for the run; any other
    // refusal is tried again by a later frame.
    // An element loses its name too: its name is the alias, so an empty
    // value alone would name the same sound again next frame.
    if (!ambResourceExists(entry.channel, entry.alias)) {
      ScriptVariables::resetCell(entry.variable, entry.element);
    }
    return;
  }
  float fadeIn = sfModuleSettings().ambientBlendTime;
  if (entry.channel == SOUND_CHANNEL_Effect ||
      (entry.flags & (SFModuleAmbientEntry::kHash | SFModuleAmbientEntry::kMerge))) {
    fadeIn = 0.0f;
  }
  if (entry.start < 0.0f) {
    sound->scheduleFade(fadeIn, 0.0f);
    return;
  }
  sound->addFlags(Sound::kAutoRelease);
  sound->scheduleFade(fadeIn, entry.start);
}

}  // namespace

SFModuleAmbientEntry parseModuleAmbientEntry(const std::string& alias, const std::string& setting,
                                             bool sceneChanged) {
  SFModuleAmbientEntry entry;
  entry.alias = alias.substr(0, kAmbAliasMax);
  if (!entry.alias.empty() && entry.alias[0] == '#') {
    entry.alias.erase(0, 1);
    entry.flags = (entry.flags & ~SFModuleAmbientEntry::kLoop) | SFModuleAmbientEntry::kHash;
  }
  for (int32_t channel = 0; channel < 5; ++channel) {
    const std::string prefix = std::string(kAmbChannelNames[channel]) + ":";
    if (entry.alias.compare(0, prefix.size(), prefix) == 0) {
      entry.channel = channel;
      entry.alias.erase(0, prefix.size());
      break;
    }
  }
  if (setting.empty()) return entry;
  if (ambLower(setting) == "merge") {
    entry.flags &= ~(SFModuleAmbientEntry::kLoop | SFModuleAmbientEntry::kGroup);
    entry.flags |= SFModuleAmbientEntry::kMerge;
    return entry;
  }
  entry.flags &= ~(SFModuleAmbientEntry::kLoop | SFModuleAmbientEntry::kGroup);
  if (entry.flags & SFModuleAmbientEntry::kHash) entry.flags |= SFModuleAmbientEntry::kGroup;
  const size_t semicolon = setting.find(';');
  float low = ambNumber(setting.substr(0, semicolon));
  const float high =
      semicolon == std::string::npos ? low : ambNumber(setting.substr(semicolon + 1));
  if (sceneChanged) low = 0.01f;
  entry.start = low + float(randomUnit()) * (high - low);
  if (low <= 0.0f && high <= 0.0f) {
    entry.flags &= ~(SFModuleAmbientEntry::kLoop | SFModuleAmbientEntry::kGroup);
  }
  return entry;
}

const char* moduleAmbientWeatherName(int32_t weather) {
  static const char* const kNames[] = {"clear", "clouds", "rain", "fog"};
  return weather >= 0 && weather < 4 ? kNames[weather] : kNames[0];
}

const char* moduleAmbientTimeName(int32_t time) {
  static const char* const kNames[] = {"morning", "day", "evening", "nighttime"};
  return time >= 0 && time < 4 ? kNames[time] : kNames[0];
}

std::vector<std::string> moduleAmbientKeys(const std::string& root, const char* scene,
                                           int32_t weather, int32_t time,
                                           const std::string& module) {
  if (!scene) return {root + "." + module};
  const std::string base = root + "." + scene;
  return {base + "#" + moduleAmbientWeatherName(weather) + "_" + moduleAmbientTimeName(time) + "." +
              module,
          base + "." + module};
}

std::vector<SFModuleAmbientEntry> collectModuleAmbientEntries(const std::vector<std::string>& keys,
                                                              bool sceneChanged) {
  std::vector<SFModuleAmbientEntry> entries;
  if (!g_scriptVariables) return entries;
  ScriptVariable* cell = nullptr;
  std::string key;
  for (const std::string& candidate : keys) {
    cell = g_scriptVariables->find(VAR_GLOBALS, -1, candidate.c_str());
    if (!ambHasNoValue(cell)) {
      key = candidate;
      break;
    }
    cell = nullptr;
  }
  if (!cell) return entries;
  if (ambIsText(cell)) {
    const std::string alias = cell->toString();
    if (ambSwitchedOff(key, alias)) return entries;
    entries.push_back(parseModuleAmbientEntry(alias, std::string(), sceneChanged));
    entries.back().variable = cell;
    return entries;
  }
  if (!ambIsArray(cell)) return entries;
  for (int32_t i = 0; i < ScriptVariables::elementCount(cell); ++i) {
    ScriptVariable* element = ScriptVariables::element(cell, i);
    const std::string alias = ambLower(element->name());
    // A nameless element is one dropped for its missing sound.
    if (alias.empty() || alias.compare(0, 8, "enabled>") == 0 || ambSwitchedOff(key, alias)) {
      continue;
    }
    entries.push_back(parseModuleAmbientEntry(alias, element->toString(), sceneChanged));
    entries.back().variable = element;
    entries.back().element = true;
  }
  return entries;
}

void updateModuleAmbientSounds(const std::string& managerScene, uint32_t& managerFlags) {
  std::vector<AmbCollected> sounds = ambCollectSounds();
  std::vector<SFModuleAmbientEntry> entries;
  const bool loading = g_saveGame && g_saveGame->sceneLoading;
  if (!loading && !managerScene.empty()) {
    const bool changed = (managerFlags & SFModuleScriptManager::kSceneChanged) != 0;
    managerFlags &= ~SFModuleScriptManager::kSceneChanged;
    const bool hasScene = g_saveGame && g_saveGame->currentScene();
    const ScriptWorldFacade* facade = scriptWorldServices().facade;
    const int32_t weather = facade ? facade->sceneSkyWeather() : 0;
    const int32_t time = facade ? facade->sceneSkyLightMode() : 1;
    const std::vector<std::string> keys = moduleAmbientKeys(
        sfModuleSettings().ambientSetup, hasScene ? g_saveGame->scene.c_str() : nullptr, weather,
        time, managerScene);
    entries = collectModuleAmbientEntries(keys, changed);
  }

  // First pass: entries whose sound exists keep it; they, and the group
  // members once one of the group is there, leave the list.
  int32_t groupCount = 0;
  for (size_t i = 0; i < entries.size();) {
    const bool member = (entries[i].flags & SFModuleAmbientEntry::kGroup) != 0;
    AmbCollected* existing = ambFind(sounds, entries[i]);
    if (existing) existing->kept = true;
    if (existing || (member && groupCount >= 1)) {
      if (member) ++groupCount;
      entries[i] = std::move(entries.back());
      entries.pop_back();
      continue;
    }
    ++i;
  }

  // Second pass: the missing sounds are made; of the group, one member at
  // most, drawn with the C library's generator.
  const bool audible = ambAudible();
  const int32_t remaining = int32_t(entries.size());
  for (const SFModuleAmbientEntry& entry : entries) {
    const bool member = (entry.flags & SFModuleAmbientEntry::kGroup) != 0;
    if (member) {
      if (groupCount != 0) continue;
      if (platform::rand() % (100 * remaining) > 100) continue;
      ++groupCount;
    }
    // While nothing can be heard no sound is made, and the variables stay
    // for when the volume comes back.
    if (!audible) continue;
    ambCreate(entry);
  }

  for (const AmbCollected& c : sounds) {
    if (c.kept) continue;
    c.sound->fadeOut(kAmbFadeOutSeconds);
    c.sound->addFlags(Sound::kAutoRelease | Sound::kAutoReleaseArmed);
  }
}
