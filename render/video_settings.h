// One video profile: the player's video options of section video (window
// mode, resolution, anti-aliasing, details, filtering, vertical sync, water,
// shadows, gamma, refresh rate, post effects). The video system holds three
// profiles (0 is the safe one); the options object holds one more.
#pragma once

#include <cstdint>

// The value names of the enumerated options, in index order.
struct VideoEnum {
  const char* const* names;
  int32_t count;
};

class VideoSettings {
 public:
  VideoSettings();

  // Reads the keys of `section` with the current values as defaults; a
  // fixed-function device then forces details, water, water reflection and
  // shadows to 0.
  void readIni(const char* section);
  // Writes the 19 keys with their comments and marks the store as changed.
  void writeIni(const char* section);
  // The defaults for this machine's card; the result of the resolution import.
  bool setDefaults();
  // With game.useDesktopResolution (default on) the resolution becomes the
  // desktop's and the result is true; otherwise 1024 x 768 and false.
  bool importDesktopResolution();
  // The index of the resolution in the device's mode list, after importing
  // the desktop resolution when it is missing; -1 when still missing.
  int findModeIndex();

  // Four-byte fields in the order of the profile record.
  int32_t windowMode = 0;  // bool
  int32_t resWidth = 1024;
  int32_t resHeight = 768;
  int32_t bits = 1;
  int32_t aa = 0;
  int32_t details = 2;
  int32_t texture = 1;
  int32_t vSync = 2;
  int32_t nmap = 1;
  int32_t water = 2;
  int32_t waterReflection = 1;
  int32_t quality = 1;
  int32_t shadows = 1;
  float gamma = 0.0f;
  int32_t frequency = 0;
  int32_t sprite = 2;
  int32_t adapter = 0;
  int32_t ppDepth = 0;
  int32_t ppBloom = 0;

  bool operator==(const VideoSettings& other) const;
  bool operator!=(const VideoSettings& other) const { return !(*this == other); }
};

// Value names of the enumerated fields.
extern const VideoEnum kVideoBits;
extern const VideoEnum kVideoAa;
extern const VideoEnum kVideoDetails;
extern const VideoEnum kVideoTexture;
extern const VideoEnum kVideoVSync;
extern const VideoEnum kVideoQuality;  // also nmap and water
extern const VideoEnum kVideoNoYes;    // waterReflection, pp_depth, pp_bloom
extern const VideoEnum kVideoShadows;
extern const VideoEnum kVideoFrequency;
extern const VideoEnum kVideoSprite;

// The refresh rate of a frequency index (AUTO gives 60).
int videoFrequencyHz(int index);

constexpr int kDetailsMinimum = 0;
