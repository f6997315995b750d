// The profile record and its reader and writer of section video.
#include "render/video_settings.h"

#include "core/config_store.h"
#include "render/video_system.h"

namespace {

// Moves a video profile between its fields and one section of the configuration store, and
// compares profiles. Enumerated options are held as indexes into the name tables, and a VideoEnum
// pairs a table with its length for readEnum() and writeEnum(). Reading takes the current field as
// the fallback, so a profile should hold its defaults before readIni() runs. Both directions must
// use the same key names and tables, or a written option would not be read back.
const char* const kBitsNames[] = {"16", "32"};
const char* const kAaNames[] = {"none", "2x", "4x", "8x"};
const char* const kDetailsNames[] = {"minimum", "normal", "high"};
const char* const kTextureNames[] = {"min", "normal", "max"};
const char* const kVSyncNames[] = {"None", "Default", "one", "two", "three", "four"};
const char* const kQualityNames[] = {"low", "normal", "high"};
const char* const kNoYesNames[] = {"no", "yes"};
const char* const kShadowsNames[] = {"no", "yes", "soft"};
const char* const kFrequencyNames[] = {"AUTO", "50", "60", "65", "70", "75", "85", "100"};
const char* const kSpriteNames[] = {"minimum", "low", "normal"};
// Runs parallel to kFrequencyNames: index 0, AUTO, gives 60 just as index 2 does, and index 5
// gives 75.
const int kFrequencyHz[] = {60, 50, 60, 65, 70, 75, 85, 100};

// The options object owns these keys: they are looked up unlocked, so that
// the writer can store them.
ConfigVariable& option(const char* section, const char* key) {
  // Uses g_config unchecked, so callers test it first, as readIni() and writeIni() do.
  return g_config->category(section).variable(key, 0);
}

void readEnum(const char* section, const char* key, int32_t& field, const VideoEnum& e) {
  option(section, key).readEnum(field, field, e.names, e.count);
}

void writeEnum(const char* section, const char* key, int32_t field, const VideoEnum& e,
               const char* comment) {
  ConfigVariable& v = option(section, key);
  v.describeEnum(field, e.names, e.count);
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  v.writeComment("%s", comment);
}

}  // namespace

// The counts are typed by hand and must follow the tables. A new refresh rate needs an entry in
// both kFrequencyNames and kFrequencyHz, and a higher 8 in both kVideoFrequency and
// videoFrequencyHz().
const VideoEnum kVideoBits{kBitsNames, 2};
const VideoEnum kVideoAa{kAaNames, 4};
const VideoEnum kVideoDetails{kDetailsNames, 3};
const VideoEnum kVideoTexture{kTextureNames, 3};
const VideoEnum kVideoVSync{kVSyncNames, 6};
const VideoEnum kVideoQuality{kQualityNames, 3};
const VideoEnum kVideoNoYes{kNoYesNames, 2};
const VideoEnum kVideoShadows{kShadowsNames, 3};
const VideoEnum kVideoFrequency{kFrequencyNames, 8};
const VideoEnum kVideoSprite{kSpriteNames, 3};

// An index outside the table, such as -1 or 8, gives 60 instead of reading past the array.
int videoFrequencyHz(int index) { return index >= 0 && index < 8 ? kFrequencyHz[index] : 60; }

VideoSettings::VideoSettings() = default;

// Compares every field, gamma exactly. A field added to the class must be added here too, or
// profiles that differ in it alone count as equal.
bool VideoSettings::operator==(const VideoSettings& o) const {
  return windowMode == o.windowMode && resWidth == o.resWidth && resHeight == o.resHeight &&
         bits == o.bits && aa == o.aa && details == o.details && texture == o.texture &&
         vSync == o.vSync && nmap == o.nmap && water == o.water &&
         waterReflection == o.waterReflection && quality == o.quality && shadows == o.shadows &&
         gamma == o.gamma && frequency == o.frequency && sprite == o.sprite &&
         adapter == o.adapter && ppDepth == o.ppDepth && ppBloom == o.ppBloom;
}

void VideoSettings::readIni(const char* section) {
  if (!g_config) return;
  // The field is a four-byte integer and readBool() fills a bool, hence the local. Storing it back
  // as 1 or 0 also keeps two windowed profiles from differing in operator==.
  bool window = windowMode != 0;
  option(section, "windowMode").readBool(window, window);
  windowMode = window ? 1 : 0;
  option(section, "res_width").readInt(resWidth, resWidth);
  option(section, "res_height").readInt(resHeight, resHeight);
  option(section, "gamma").readFloat(gamma, gamma);
  option(section, "adapter").readInt(adapter, adapter);
  readEnum(section, "bits", bits, kVideoBits);
  readEnum(section, "aa", aa, kVideoAa);
  readEnum(section, "details", details, kVideoDetails);
  readEnum(section, "texture", texture, kVideoTexture);
  readEnum(section, "vSync", vSync, kVideoVSync);
  readEnum(section, "nmap", nmap, kVideoQuality);
  readEnum(section, "water", water, kVideoQuality);
  readEnum(section, "waterReflection", waterReflection, kVideoNoYes);
  readEnum(section, "quality", quality, kVideoQuality);
  readEnum(section, "shadows", shadows, kVideoShadows);
  readEnum(section, "frequency", frequency, kVideoFrequency);
  readEnum(section, "sprite", sprite, kVideoSprite);
  readEnum(section, "pp_depth", ppDepth, kVideoNoYes);
  readEnum(section, "pp_bloom", ppBloom, kVideoNoYes);
  // Must come after the last read, since it overrides options the keys have just set. Without a
  // video system, or on a device that is not fixed-function, the values stay as read.
  if (g_video && g_video->device.fixedFunction) g_video->device.forceFixedPipelineOptions(*this);
}

void VideoSettings::writeIni(const char* section) {
  if (!g_config) return;
  ConfigVariable& window = option(section, "windowMode");
  window.writeBool(windowMode != 0);
  window.writeCommentLine("In window mode game performance slightly degrade");
  option(section, "res_width").writeInt(resWidth);
  option(section, "res_height").writeInt(resHeight);
  option(section, "adapter").writeInt(adapter);
  ConfigVariable& g = option(section, "gamma");
  g.writeFloat(gamma);
  g.writeCommentLine("Change screen brightness (gamma). default value = 0, in range -1..0..1");
  writeEnum(section, "bits", bits, kVideoBits,
            "Change depth buffer precision (old PC support purpose)");
  // With aa at 2, writeEnum() passes index 2 and the table in which it names "4x".
  writeEnum(section, "aa", aa, kVideoAa, "Select fullscreen anti aliasing power");
  writeEnum(section, "details", details, kVideoDetails, "Change graphic details");
  writeEnum(section, "texture", texture, kVideoTexture,
            "Change texture filtering power (anisotropy)");
  writeEnum(section, "vSync", vSync, kVideoVSync, "Select video synchronization type");
  writeEnum(section, "nmap", nmap, kVideoQuality, "Normal maps texture quality");
  writeEnum(section, "water", water, kVideoQuality, "Choise water shader quality");
  writeEnum(section, "waterReflection", waterReflection, kVideoNoYes,
            "Enable real-time water reflection");
  writeEnum(section, "quality", quality, kVideoQuality, "Select main textures quality");
  writeEnum(section, "shadows", shadows, kVideoShadows, "Shadows type");
  writeEnum(section, "frequency", frequency, kVideoFrequency, "Choise screen refresh rate");
  writeEnum(section, "sprite", sprite, kVideoSprite,
            "Select 2D sprites quality (old video cards support purpose)");
  writeEnum(section, "pp_depth", ppDepth, kVideoNoYes, "Depth of field effect");
  writeEnum(section, "pp_bloom", ppBloom, kVideoNoYes, "Bloom effect");
  // Set once, after the last key; the early return without a store leaves it alone.
  g_config->saveRequest = 1;
}
