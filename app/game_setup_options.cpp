// What the options screen's script class does with the pending copy: the
// group resets, the custom keys, the video choices, the volumes and the
// sensitivities. Refused values are reported through the script error
// reporter and change nothing.
#include <climits>
#include <cmath>

#include "app/game_setup.h"
#include "core/config_store.h"
#include "core/log.h"
#include "render/video_system.h"
#include "script/script_errors.h"
#include "sound/sound_system.h"

namespace {

// Script numbers are doubles; an index is their integer part, and a value no
// int can hold is no index at all.
int scriptIndex(double value) {
  // The test is written in the negative so that NaN, which fails both comparisons, is caught along
  // with the values out of range; converting either to int would be undefined. INT_MIN then fails
  // every caller's own range check.
  if (!(value >= double(INT_MIN) && value <= double(INT_MAX))) return INT_MIN;
  return int(value);
}

// Stores index - 1 of a 1-based choice of `count` options.
bool setChoice(double index, int count, int32_t& field, const char* error) {
  // The fraction is dropped before the range test: with three options 2.9 stores 1, while 0.5
  // becomes 0 and is refused. A refusal leaves the field as it was.
  const int i = scriptIndex(index);
  if (i < 1 || i > count) return reportScriptError("%s", error);
  field = i - 1;
  return true;
}

// A key the INI form can hold: not empty, no line break, no "=", "[", "]"
// or quote, and nothing the scanner would read as a comment or trim away.
bool isSetupKey(const std::string& key) {
  if (key.empty() || key.find_first_of("=[]\"'\r\n") != std::string::npos) return false;
  const char first = key.front();
  const char last = key.back();
  // front() and back() need a non-empty key, which the first test has already ensured.
  return first != ';' && first != ' ' && first != '\t' && last != ' ' && last != '\t';
}

}  // namespace

// Both copies are refreshed, so edits made to the pending copy and not yet applied are dropped.
void GameSetup::init() {
  pullFromSystems();
  pending = applied;
}

void GameSetup::cancel() {
  pending = applied;
  // setGammaPercent previews each gamma change at once, so the applied gamma is put back into
  // profile 1 before the apply.
  if (g_video) g_video->profiles[1].gamma = pending.video.gamma;
  apply();
}

// The key bindings live in the input system and not in the options copy, so this acts at once, and
// copying applied over pending can't bring the old bindings back.
void GameSetup::defaultKeys() {
  pending.resetGroups(SETUP_GROUP_KEYS);
  previewVideo();
}

// The member pointer picks which remembered value to forget, so one method serves details, water,
// shadows and reflection. Call it after the new value is accepted, as the setters do.
void GameSetup::playerChose(int32_t FixedPipelineChoice::*option) {
  if (g_video) g_video->device.forcedOver.*option = FixedPipelineChoice::kNoChoice;
}

void GameSetup::defaultVideo() {
  pending.resetGroups(SETUP_GROUP_VIDEO);
  // The reset touches the whole video group, so the whole record of forced options is replaced,
  // not one member as in playerChose.
  if (g_video) g_video->device.forcedOver = FixedPipelineChoice();
  previewVideo();
}

void GameSetup::defaultSound() {
  pending.resetGroups(SETUP_GROUP_SOUND);
  previewVideo();
}

// Resets all four groups, the live key bindings and the volumes included, not just the game group.
void GameSetup::defaultGame() {
  pending.resetGroups(SETUP_GROUP_ALL);
  if (g_video) g_video->device.forcedOver = FixedPipelineChoice();
  // The window mode is taken from the video system's profile, not from the defaults. This has to
  // follow the reset, which covers the video group.
  if (g_video) pending.video.windowMode = g_video->profile().windowMode;
  previewVideo();
}

// The default is returned for a missing store, a key that set() would refuse, a missing category
// or variable, and a variable without a value.
std::string GameSetup::get(const std::string& key, const std::string& def) const {
  if (!g_config || !isSetupKey(key)) return def;
  const ConfigCategory* custom = g_config->findCategory("custom");
  const ConfigVariable* variable = custom ? custom->find(key) : nullptr;
  return variable && variable->hasValue() ? variable->value() : def;
}

bool GameSetup::set(const std::string& key, const std::string& text) {
  if (!isSetupKey(key)) {
    // Line breaks in the refused key are shown as spaces, so the report stays on one line: "a",
    // newline, "b" is shown as "a b".
    std::string shown;
    for (char c : key) shown += (c == '\r' || c == '\n') ? ' ' : c;
    return reportScriptError("Invalid setup key [%s]: it can't be stored in setup.ini",
                             shown.c_str());
  }
  // Custom keys go straight into the configuration, not into the pending copy, so copying applied
  // over pending doesn't undo them.
  if (g_config) g_config->category("custom").variable(key, 0).setText(text);
  // This key also drives the pending window mode, where 0 is fullscreen. Just the exact text
  // "true" selects it; "1" or "TRUE" gives 1, windowed.
  if (key == "fullscreen") pending.video.windowMode = text == "true" ? 0 : 1;
  return true;
}

// The count is 0 without a video system, so the range checks in resolutionName and
// setResolutionIndex refuse every index before g_video is dereferenced.
int GameSetup::resolutionCount() const { return g_video ? int(g_video->device.modes.size()) : 0; }

std::string GameSetup::resolutionName(double index) const {
  const int i = scriptIndex(index);
  if (i < 1 || i > resolutionCount()) return "INVALID_INDEX";
  const std::string& name = g_video->device.modes[size_t(i - 1)].label;
  logInfo("resolution %i = %s", i, name.c_str());
  return name;
}

int GameSetup::resolutionIndex() { return pending.video.findModeIndex() + 1; }

bool GameSetup::setResolutionIndex(double index) {
  const int i = scriptIndex(index);
  if (i < 1 || i > resolutionCount()) {
    return reportScriptError("Invalid resolution index: Can't set this device resolution");
  }
  // A mode is kept as its size and adapter, not as its place in the list; resolutionIndex searches
  // for the place again.
  const ModeListEntry& mode = g_video->device.modes[size_t(i - 1)];
  pending.video.resWidth = mode.width;
  pending.video.resHeight = mode.height;
  pending.video.adapter = mode.adapterOrdinal;
  return true;
}

bool GameSetup::setAntiAliasing(double index) {
  return setChoice(index, 4, pending.video.aa, "Invalid aa index");
}

// The anisotropy level is kept in the field named texture; the texture quality has its own field,
// quality.
bool GameSetup::setAnisotropy(double index) {
  return setChoice(index, 3, pending.video.texture, "Invalid Aniso index");
}

// Inverse of setGammaPercent: gamma 0 is 50 percent, and a stored 0.25 reads back as 75.
float GameSetup::gammaPercent() const { return pending.video.gamma * 100.0f + 50.0f; }

bool GameSetup::setGammaPercent(double percent) {
  if (!std::isfinite(percent) || std::fabs(percent) > 1e6) {
    return reportScriptError("Invalid percent range");
  }
  pending.video.gamma = float(percent * 0.01 - 0.5);
  previewVideo();
  return true;
}

bool GameSetup::setFrequency(double index) {
  return setChoice(index, 8, pending.video.frequency, "Invalid vfreq index");
}

int GameSetup::maxDetails() const { return g_video && g_video->device.fixedFunction ? 0 : 2; }

bool GameSetup::setDetails(double index) {
  // A refused index returns before playerChose, so the remembered value of a forced option
  // survives.
  if (!setChoice(index, 3, pending.video.details, "Invalid details index")) return false;
  playerChose(&FixedPipelineChoice::details);
  return true;
}

bool GameSetup::setTextureQuality(double index) {
  return setChoice(index, 3, pending.video.quality, "Invalid texture quality index");
}

bool GameSetup::setNormalMapQuality(double index) {
  return setChoice(index, 3, pending.video.nmap, "Invalid nmap quality index");
}

bool GameSetup::setWaterQuality(double index) {
  if (!setChoice(index, 3, pending.video.water, "Invalid water quality index")) return false;
  playerChose(&FixedPipelineChoice::water);
  return true;
}

bool GameSetup::setShadows(double value) {
  // The kinds are stored unshifted as 0 to 2, unlike the 1-based choices; 1.7 counts as 1.
  const int kind = scriptIndex(value);
  if (kind != kShadowDisable && kind != kShadowEnable && kind != kShadowSoft) {
    return reportScriptError(
        "Invalid shadows type [%i]: use ShadowDisable, ShadowEnable or ShadowSoft", kind);
  }
  pending.video.shadows = kind;
  playerChose(&FixedPipelineChoice::shadows);
  return true;
}

float GameSetup::volume(double channel) const {
  const int c = scriptIndex(channel);
  if (c == 0) {
    // Where the system volume is available, the master level is read from it and the pending
    // copy's master is ignored.
    if (g_sound && g_sound->hasSystemVolume()) return g_sound->getSystemVolume() * 100.0f;
    return pending.sound.master.volume * 100.0f;
  }
  if (c >= 1 && c <= kSoundChannelCount) return pending.sound.channels[c - 1].volume * 100.0f;
  reportScriptError("Invalid sound channel index %i", c);
  return 0.0f;
}

bool GameSetup::setVolume(double channel, double percent) {
  const int c = scriptIndex(channel);
  if (c < 0 || c > kSoundChannelCount) {
    return reportScriptError("Invalid channel index [%i], but range is 0..%i", c,
                             kSoundChannelCount);
  }
  // NaN has to be refused before the clamp, since it fails both comparisons there and would pass
  // through.
  if (std::isnan(percent)) return reportScriptError("Invalid percent range");
  // A volume outside 0..1 would be applied and saved as it is.
  const double clamped = percent < 0.0 ? 0.0 : (percent > 100.0 ? 100.0 : percent);
  const float value = float(clamped * 0.01);
  if (c == 0 && g_sound && g_sound->hasSystemVolume()) {
    // The system volume changes at once, and the pending copy is left alone.
    g_sound->setSystemVolume(value);
    return true;
  }
  float& target = c == 0 ? pending.sound.master.volume : pending.sound.channels[c - 1].volume;
  const float old = target;
  target = value;
  // The value is stored in any case, but handed on only for a step above half a percent: 50 to
  // 50.4 is just stored, 50 to 51 is applied.
  if (std::fabs(value - old) > 0.005f) applySound();
  return true;
}

bool GameSetup::setMouse(double percent) {
  // Out of range values are refused here, not clamped as in setVolume; the negated test refuses
  // NaN too.
  if (!(percent >= 0.0 && percent <= 100.0)) return reportScriptError("Invalid percent range");
  pending.mouseSensitivity = float(percent);
  return true;
}

bool GameSetup::setCamera(double percent) {
  if (!(percent >= 0.0 && percent <= 100.0)) return reportScriptError("Invalid percent range");
  pending.cameraSensitivity = float(percent);
  return true;
}

bool GameSetup::toggleFullscreen() {
  // Starting from the live settings keeps unapplied edits of the options screen from being applied
  // along with the window mode.
  init();
  pending.video.windowMode = pending.video.windowMode ? 0 : 1;
  return apply();
}
