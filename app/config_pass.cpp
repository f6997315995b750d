// The configuration pass and the application core's readers that run with
// it: the per-user data folder and the language and keyboard layout. The
// debug switches are in debug_switches.cpp.
#include "app/config_pass.h"

#include "animation/animation_debug_settings.h"
#include "animation/head_tracker.h"
#include "app/application.h"
#include "app/game_setup.h"
#include "app/main_loop.h"
#include "camera/game_camera_settings.h"
#include "camera/scene_camera_settings.h"
#include "characters/boat_settings.h"
#include "characters/character_settings.h"
#include "characters/companion_trail_settings.h"
#include "characters/controller_target.h"
#include "characters/grid_path_settings.h"
#include "core/config_store.h"
#include "core/log.h"
#include "core/path_table.h"
#include "files/image_files.h"
#include "files/registry_key.h"
#include "geometry/model_render_settings.h"
#include "geometry/zelk_light.h"
#include "input/input_setup.h"
#include "objects/light_settings.h"
#include "objects/model_settings.h"
#include "objects/particle_settings.h"
#include "objects/sprite_settings.h"
#include "platform/keyboard_layout.h"
#include "render/movie_settings.h"
#include "render/render_settings.h"
#include "render/texture_settings.h"
#include "script/script_variables.h"
#include "sound/sound_system.h"
#include "sound/sound_volume_settings.h"
#include "ui/still_frame_console_settings.h"
#include "ui/still_frame_settings.h"
#include "world/game_ini_keys.h"
#include "world/pvs_areas.h"
#include "world/save_game.h"
#include "world/scene_settings.h"

namespace {

// A function-local static is built on first use, so the hook can be set at any time, even during
// the start-up of other globals.
std::function<void(const char*)>& readerTrace() {
  static std::function<void(const char*)> trace;
  return trace;
}

// The table below holds plain function pointers, which cannot carry an object, so the
// application's own readers go through g_app. It must be set before the pass runs.
void readLanguageOfApplication() { g_app->readLanguage(); }
void readDebugFlagsOfApplication() { g_app->readDebugFlags(); }
// The animation slot of the pass reads the head tracker's section too.
void readAnimationSettings() {
  readAnimationDebugSettings();
  readTrackerSettings();
}

// One place in the pass: the name is what the trace and unconnectedSettingsReaders report, and a
// null function marks a place that is announced but runs nothing.
struct SettingsReader {
  const char* name;
  void (*read)();
};

// The fixed order of the pass. A subsystem that is not built yet has its
// reader named here without a function; when it lands, its line names the
// reader that the subsystem exposes in its own header.
const SettingsReader kReaders[] = {
    {"readMainLoopSettings", readMainLoopSettings},
    {"readCompanionFollowSettings", readCompanionFollowSettings},
    {"loadFfpLightSettings", loadFfpLightSettings},
    {"readSceneSettings", readSceneSettings},
    {"loadRenderSettings", loadRenderSettings},
    {"loadModelSettings", loadModelSettings},
    {"loadLightSettings", loadLightSettings},
    {"readAnimationDebugSettings", readAnimationSettings},
    {"loadParticleSettings", loadParticleSettings},
    {"loadSpriteSettings", loadSpriteSettings},
    {"loadTextureSettings", loadTextureSettings},
    {"readSoundDistances", readSoundDistances},
    {"readMovieSettings", readMovieSettings},
    {"readGameCameraSettings", readGameCameraSettings},
    {"readSceneCameraSettings", readSceneCameraSettings},
    {"readSfHelperSettings", readSfHelperSettings},
    {"readExportSettings", readExportSettings},
    {"loadModelActionSettings", loadModelActionSettings},
    {"readCharacterSettings", readCharacterSettings},
    {"readBoatSettings", readBoatSettings},
    {"readPvsSettings", readPvsSettings},
    {"readGameIniKeys", readSaveGameIniKeys},
    {"loadModelRenderSettings", loadModelRenderSettings},
    {"readSoundConfig", readSoundConfig},
    {"readCompanionSettings", readCompanionSettings},
    {"readPathfindSettings", readPathfindSettings},
    {"readSetupDefaults", readSetupDefaults},
    {"readDefaultButtonBindings", readDefaultButtonBindings},
    {"readStillFrameSettings", readStillFrameSettings},
    {"readScriptVariablesConfig", readScriptVariablesConfig},
    {"Application::readLanguage", readLanguageOfApplication},
    {"Application::readDebugFlags", readDebugFlagsOfApplication},
};

// The value "lang" of the registry key of that name under
// HKEY_LOCAL_MACHINE.
bool readRegistryLanguage(const std::string& key, std::string& out) {
  // The value is read only if the key opens; either failure gives false and leaves the language
  // choice to the caller.
  RegistryKey reg;
  return reg.open(platform::HKEY_LOCAL_MACHINE, key.c_str()) && reg.readString("lang", &out);
}

// A text setting of section game, or empty when it has no value.
std::string gameText(ConfigStore& config, const char* key, const std::string& def = "") {
  return config.readString("game", key, def);
}

// Loads and activates the layout named by the key of section keyboard.
bool loadLayoutOfKey(ConfigStore& config, const std::string& key) {
  // An unset key gives an empty id, which counts as failure without asking the platform. The
  // platform call answers 0 when the layout cannot be loaded.
  std::string id = config.readString("keyboard", key.c_str(), "");
  return !id.empty() && platform::LoadKeyboardLayoutA(id.c_str(), platform::KLF_ACTIVATE) != 0;
}

}  // namespace

void setSettingsReaderTrace(std::function<void(const char*)> trace) {
  readerTrace() = std::move(trace);
}

std::vector<std::string> unconnectedSettingsReaders() {
  std::vector<std::string> names;
  // Collects the places with a null function. Every place in the table above names one, so the
  // list is empty as the table stands.
  for (const SettingsReader& reader : kReaders) {
    if (!reader.read) names.push_back(reader.name);
  }
  return names;
}

void Application::reloadConfiguration() {
  // The defaults go in first so that values loaded afterwards can replace them. Both requests must
  // be set before commit() is called, the reload asked for and the save withdrawn, and the readers
  // run last so that they see the finished values.
  config->loadDefaults();
  config->reloadRequest = 1;
  config->saveRequest = 0;
  config->commit();
  for (const SettingsReader& reader : kReaders) {
    // The name is reported before its reader runs and also for a place without one, so a traced
    // name does not prove that anything was read.
    if (readerTrace()) readerTrace()(reader.name);
    if (reader.read) reader.read();
  }
}

void Application::setupDataFolder() {
  std::string company = gameText(*config, "company", "Fenwold");
  std::string appName = gameText(*config, "app_name");
  // A company of "A" and an app_name of "B" give "A\B". Without an app_name the value ends in the
  // backslash, since only the company has a default.
  paths->set(PATH_USER_FOLDER_NAME, company + "\\" + appName);
}

void Application::readLanguage() {
  // The language is settled once per application: later passes return here, so an edited language,
  // game id or keyboard section has no effect until the next start. The flag is set before any
  // source is read, so a first pass that finds nothing counts too.
  if (languageSelected) return;
  languageSelected = true;

  std::string regKey = gameText(*config, "reglang");
  if (!regKey.empty()) {
    std::string lang;
    // The registry is the weakest source. What it gives is stored at once, but the configuration's
    // "lang" further down may overwrite it.
    if (readRegistryLanguage(regKey, lang)) {
      paths->set(PATH_LANGUAGE, lang);
      logSystem("Detected language selection from registry [%s]", lang.c_str());
    }
  }
  std::string debugLang = gameText(*config, "debug_lang");
  if (!debugLang.empty()) {
    // The debug language has an entry of its own in the path table and leaves PATH_LANGUAGE alone.
    paths->set(PATH_DEBUG_LANGUAGE, debugLang);
    logSystem("Detected debug language selection in configuration file [%s]", debugLang.c_str());
  }
  std::string lang = gameText(*config, "lang");
  if (!lang.empty()) {
    // Written after the registry's value, so the configuration file wins: "de" in the registry and
    // "fr" here end as "fr". If both are empty, PATH_LANGUAGE keeps what it held before.
    paths->set(PATH_LANGUAGE, lang);
    logSystem("Detected language selection in configuration file [%s]", lang.c_str());
  }
  // Because of the guard at the top this runs in the first pass only, so saveGame must exist by
  // then to receive its id. A missing id is stored as "undefined".
  if (saveGame) saveGame->gameId = gameText(*config, "id", "undefined");

  // Must follow the language choice, because the language itself is the key looked up in section
  // keyboard: "fr" looks for a layout under "fr". The "default" key is tried only if that fails,
  // and the error appears only if both do.
  if (!loadLayoutOfKey(*config, paths->get(PATH_LANGUAGE)) &&
      !loadLayoutOfKey(*config, "default")) {
    logError("System localization Not support game locales. Input disabled");
  }
}
