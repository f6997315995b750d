// One copy of the options: its keys in the configuration, its groups'
// defaults, and the step that hands it to the video and sound systems.
#include <cmath>

#include "app/game_setup.h"
#include "core/config_store.h"
#include "input/input_system.h"
#include "render/video_system.h"
#include "sound/sound_system.h"

namespace {

// The single record behind readSetupDefaults, which writes it, and gameSetupDefaults, which hands
// it out read-only. Being a local static it is built on first use, whatever the order of start-up.
GameSetupDefaults& defaults() {
  static GameSetupDefaults values;
  return values;
}

// The options' keys are looked up unlocked, so that they can be written.
ConfigVariable& option(const char* section, const char* key) {
  // Dereferences g_config without a test; readConfig and writeConfig check it before they get
  // here.
  return g_config->category(section).variable(key, 0);
}

// A percent option from a file the player can edit: a number in 0..100
// whatever the file says (the mouse percent sets the Windows mouse speed).
void readPercent(const char* section, const char* key, float& field) {
  // Reading into a local keeps NaN or infinity out of the field, which then holds its old value.
  // Finite numbers are clamped: 150 becomes 100 and -5 becomes 0.
  float value = field;
  option(section, key).readFloat(value, field);
  if (std::isfinite(value)) field = value < 0.0f ? 0.0f : (value > 100.0f ? 100.0f : value);
}

// Like readPercent but without limits, for the crosshair values, which aren't percents.
void readFinite(const char* section, const char* key, float& field) {
  float value = field;
  option(section, key).readFloat(value, field);
  if (std::isfinite(value)) field = value;
}

void readFlag(const char* section, const char* key, bool& field) {
  // The field is both the target and the default.
  option(section, key).readBool(field, field);
}

// An out of range default is replaced, not clamped as in readPercent: 150 for the mouse gives the
// code's 50, not 100.
float percentDefault(float value, float fallback) {
  return std::isfinite(value) && value >= 0.0f && value <= 100.0f ? value : fallback;
}

}  // namespace

const GameSetupDefaults& gameSetupDefaults() { return defaults(); }

void readSetupDefaults() {
  if (!g_config) return;
  // The fallbacks come from a fresh record, not from the last values read, so a key removed from
  // the configuration returns to the code's default on the next pass.
  const GameSetupDefaults code;
  GameSetupDefaults& d = defaults();
  ConfigStore& c = *g_config;
  d.mouseSense = percentDefault(c.readFloat("setup-defaults", "mouse_sense", code.mouseSense),
                                code.mouseSense);
  d.cameraSense = percentDefault(c.readFloat("setup-defaults", "camera_sense", code.cameraSense),
                                 code.cameraSense);
  d.invertCamera = c.readBool("setup-defaults", "invert_camera", code.invertCamera);
  d.showSubtitles = c.readBool("setup-defaults", "show_subtitles", code.showSubtitles);
  d.crosshairIndex = c.readInt("setup-defaults", "crosshair_index", code.crosshairIndex);
  const float alpha = c.readFloat("setup-defaults", "crosshair_alpha", code.crosshairAlpha);
  d.crosshairAlpha = std::isfinite(alpha) ? alpha : code.crosshairAlpha;
  const float size = c.readFloat("setup-defaults", "crosshair_size", code.crosshairSize);
  d.crosshairSize = std::isfinite(size) ? size : code.crosshairSize;
  d.autorun = c.readBool("setup-defaults", "autorun", code.autorun);
}

// Starts from the code's defaults, not from those in section setup-defaults; the latter come in
// through resetGroups with the game group.
GameSetupState::GameSetupState() {
  const GameSetupDefaults code;
  mouseSensitivity = code.mouseSense;
  cameraSensitivity = code.cameraSense;
  invertCamera = code.invertCamera;
  subtitles = code.showSubtitles;
  crosshair = code.crosshairIndex;
  crosshairTransparency = code.crosshairAlpha;
  crosshairSize = code.crosshairSize;
  autorun = code.autorun;
}

void GameSetupState::applyToSystems(int profile, bool whole) const {
  if (g_video) {
    const int index = profile == kCurrentVideoProfile ? g_video->currentProfile : profile;
    // An index outside the three profiles skips the copy, but the device steps below still run,
    // with this copy's gamma.
    if (index >= 0 && index < 3) {
      VideoSettings& target = g_video->profiles[index];
      if (whole) {
        target = video;
      } else {
        target.gamma = video.gamma;
      }
    }
    RenderDevice& device = g_video->device;
    device.setupSamplerStates();
    device.buildGammaRamp(video.gamma);
    device.updatePostProcessing();
  }
  // The volumes are handed over whole on each call, even when just the gamma was asked for.
  if (g_sound) g_sound->volumes = sound;
}

void GameSetupState::resetGroups(uint32_t mask) {
  if (mask & SETUP_GROUP_VIDEO) video.setDefaults();
  if (mask & SETUP_GROUP_SOUND) {
    const SoundDefaultVolumes& d = soundDefaultVolumes();
    sound.master.factor = 1.0f;
    for (int c : {SOUND_CHANNEL_EFFECT, SOUND_CHANNEL_VOICE, SOUND_CHANNEL_AMBIENT,
                  SOUND_CHANNEL_MUSIC}) {
      sound.channels[c].factor = 1.0f;
    }
    sound.channels[SOUND_CHANNEL_EFFECT].volume = d.effect;
    sound.channels[SOUND_CHANNEL_VOICE].volume = d.voice;
    sound.channels[SOUND_CHANNEL_AMBIENT].volume = d.ambient;
    // The looped ambient channel has no default of its own and shares the ambient one.
    sound.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume = d.ambient;
    sound.channels[SOUND_CHANNEL_MUSIC].volume = d.music;
    // With a system volume in charge the game's own master stays at full, so the level isn't
    // reduced twice.
    sound.master.volume = g_sound && g_sound->hasSystemVolume() ? 1.0f : d.master;
    if (g_sound) g_sound->refreshAllVolumes();
  }
  if (mask & SETUP_GROUP_GAME) {
    // These are the defaults as last read; before readSetupDefaults has run they equal the code's.
    const GameSetupDefaults& d = gameSetupDefaults();
    mouseSensitivity = d.mouseSense;
    cameraSensitivity = d.cameraSense;
    invertCamera = d.invertCamera;
    subtitles = d.showSubtitles;
    crosshair = d.crosshairIndex;
    crosshairTransparency = d.crosshairAlpha;
    crosshairSize = d.crosshairSize;
    autorun = d.autorun;
  }
  if ((mask & SETUP_GROUP_KEYS) && g_input) g_input->buttons().bindDefaults();
}

// Values missing from the configuration keep what the copy holds, so set the defaults first, as
// load() does.
void GameSetupState::readConfig() {
  if (!g_config) return;
  video.readIni("video");
  sound.read("sound");
  readPercent("mouse", "sense", mouseSensitivity);
  readPercent("camera", "sense", cameraSensitivity);
  readFlag("camera", "invert_camera", invertCamera);
  readFlag("game", "subtitles", subtitles);
  option("camera", "crosshair").readInt(crosshair, crosshair);
  readFinite("camera", "crosshair_transparency", crosshairTransparency);
  readFinite("camera", "crosshair_size", crosshairSize);
  readFlag("controls", "autorun", autorun);
  // The bindings go into the live input system, whichever copy this is called on.
  if (g_input) g_input->buttons().readBindings("keys");
}

void GameSetupState::writeConfig() const {
  if (!g_config) return;
  // writeIni works on a copy, so nothing it may change in the settings reaches this const object.
  VideoSettings copy = video;
  copy.writeIni("video");
  sound.write("sound");
  option("mouse", "sense").writeFloat(mouseSensitivity);
  option("camera", "sense").writeFloat(cameraSensitivity);
  option("camera", "invert_camera").writeBool(invertCamera);
  option("game", "subtitles").writeBool(subtitles);
  option("camera", "crosshair").writeInt(crosshair);
  option("camera", "crosshair_transparency").writeFloat(crosshairTransparency);
  option("camera", "crosshair_size").writeFloat(crosshairSize);
  option("controls", "autorun").writeBool(autorun);
  if (g_input) g_input->buttons().writeBindings("keys");
  // Requests the save after all the values are in the store.
  g_config->saveRequest = 1;
}
