// The sky text: sections "[mode]", sub-sections "(weather)" and keys with
// their numbers, searched forward through the lower-cased text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data_stream.h"
#include "core/log.h"
#include "platform/text.h"
#include "render/sky_data.h"

namespace {

// A plus sign does not start a number: the scan in skyTextNumber steps over it to the digit
// behind, so "+5" reads as 5.
bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-'; }

bool endsNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }

// Maps a colour byte to the 0 to 1 range: 255 gives about 1.0 and 51 about 0.2.
constexpr float kColourScale = 0.003921569f;

}  // namespace

// Returns the index just past the key's last character, or -1 when an argument is null or a part
// is not found. Each search starts where the one before matched, so the text must hold section,
// sub-section and key in that order.
int64_t skyTextFindKey(const std::string& text, const char* key, const char* mode,
                       const char* weather) {
  if (!key || !mode || !weather) return -1;
  const size_t section = text.find(std::string("[") + mode + "]");
  if (section == std::string::npos) return -1;
  const size_t sub = text.find(std::string("(") + weather + ")", section);
  if (sub == std::string::npos) return -1;
  const size_t found = text.find(key, sub);
  if (found == std::string::npos) return -1;
  return int64_t(found + std::strlen(key));
}

// Reads the next number after `position` and leaves `position` on that number's last character, so
// repeated calls walk along a list. In "fogtime=100,900" the key search gives 7 (the "="); the
// first call returns 100 and sets 10, the second skips the comma and returns 900.
float skyTextNumber(const std::string& text, int64_t& position) {
  const int64_t size = int64_t(text.size());
  int64_t start = position + 1;
  if (start < 0) start = 0;
  while (start < size && !isNumberStart(text[size_t(start)])) ++start;
  // With no number starting before the last character, `position` goes to the text's size, so
  // further calls return 0 as well.
  if (start >= size - 1) {
    position = size;
    return 0.0f;
  }
  int64_t end = start;
  while (end < size && !endsNumber(text[size_t(end)])) ++end;
  position = end - 1;
  const std::string collected = text.substr(size_t(start), size_t(end - start));
  // atof converts the leading number and ignores what follows it in the collected piece.
  return float(std::atof(collected.c_str()));
}

void skyTextValue(const std::string& text, const char* key, const char* mode, const char* weather,
                  float& field) {
  int64_t position = skyTextFindKey(text, key, mode, weather);
  // A missing key leaves the field untouched, which is how the preset from parseSkyKeys survives.
  if (position < 0) return;
  field = skyTextNumber(text, position);
}

void skyTextColor(const std::string& text, const char* key, const char* mode, const char* weather,
                  float (&colour)[3]) {
  int64_t position = skyTextFindKey(text, key, mode, weather);
  if (position < 0) return;
  for (float& channel : colour) channel = skyTextNumber(text, position) * kColourScale;
}

// `n` counts from 0. Numbers before the wanted one are read only to move `position` along, and
// `field` is written only once the wanted number is reached.
void skyTextArgument(const std::string& text, const char* key, int32_t n, const char* mode,
                     const char* weather, const char* skyName, float& field) {
  int64_t position = skyTextFindKey(text, key, mode, weather);
  if (position < 0) return;
  // The numbers of a key stand on its line: a comma of a later line would
  // take a number of another key as this one's.
  const size_t lineEnd = std::min(text.find_first_of("\r\n", size_t(position)), text.size());
  float value = skyTextNumber(text, position);
  for (int32_t argument = 1; argument <= n; ++argument) {
    const size_t from = position < 0 ? 0 : size_t(position) + 1;
    // A search without a match yields npos, which is also past lineEnd, so a missing comma ends
    // here too and the field keeps its value.
    if (from >= lineEnd || text.find(',', from) >= lineEnd) {
      logError("Sky [%s]: Expected %i arg for [%s] (%s:%s)", skyName ? skyName : "",
               int(argument + 1), key, weather, mode);
      return;
    }
    ++position;
    value = skyTextNumber(text, position);
  }
  field = value;
}

bool parseSkyKeys(DataStream& stream, const char* name, ZelkSkyDataInstance& records) {
  for (int32_t mode = 0; mode < kSkyLightModes; ++mode) {
    for (int32_t weather = 0; weather < kSkyWeathers; ++weather) {
      // Presets go in before anything can fail, so a refused or unreadable text still leaves every
      // record filled.
      records.record(mode, weather)->applyPreset(mode);
    }
  }
  const char* skyName = name ? name : "";
  const int32_t size = stream.remaining();
  if (size < 0 || size > kSkyTextMax) {
    return logError("Sky [%s]: source text of %i bytes can't be read", skyName, int(size));
  }
  std::string text(size_t(size), '\0');
  // An empty text skips the read and is no error: no key is found and all presets stay.
  if (size > 0 && stream.readExact(&text[0], size) != size) {
    return logError("Sky [%s]: source text of %i bytes can't be read", skyName, int(size));
  }
  // The searches are case-sensitive, so the keys and the mode and weather names must be lower case
  // to match this text.
  for (char& c : text) c = platform::toLowerAnsi(c);

  for (int32_t mode = 0; mode < kSkyLightModes; ++mode) {
    for (int32_t weather = 0; weather < kSkyWeathers; ++weather) {
      SkyRecord& r = *records.record(mode, weather);
      const char* m = skyLightModeName(mode);
      const char* w = skyWeatherName(weather);
      skyTextColor(text, "skycolor", m, w, r.skyColour);
      skyTextColor(text, "horizontcolor", m, w, r.horizonColour);
      skyTextColor(text, "cloudscolor", m, w, r.cloudsColour);
      skyTextColor(text, "starscolor", m, w, r.starsColour);
      skyTextValue(text, "cloudsspeed", m, w, r.cloudsSpeed);
      skyTextValue(text, "skyfog", m, w, r.skyFog);
      skyTextArgument(text, "fogtime", 0, m, w, skyName, r.fogStart);
      skyTextArgument(text, "fogtime", 1, m, w, skyName, r.fogEnd);
      // The depth key lists the four near and far terms first and the
      // background blur last.
      for (int32_t i = 0; i < 4; ++i) {
        skyTextArgument(text, "depth", i, m, w, skyName, r.depthOfField[4 + i]);
      }
      skyTextArgument(text, "depth", 4, m, w, skyName,
                      r.depthOfField[SkyRecord::kBackgroundBlur]);
      // Each entry is looked up separately: a line with one number sets the first, while the other
      // two keep their presets and log an error each.
      for (int32_t i = 0; i < 3; ++i) skyTextArgument(text, "bloom", i, m, w, skyName, r.bloom[i]);
    }
  }
  return true;
}
