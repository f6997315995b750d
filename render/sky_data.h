// Sky data: the colours, fog, depth-of-field and bloom tuning of one scene
// at four times of day in four kinds of weather (16 records of 27 floats,
// the 1728-byte ".sky"), its header reader, the sky text parser that the
// import and the content writer share, and the atmosphere of the running
// scene that the per-frame sky update publishes for the render side.
#pragma once

#include <cstdint>
#include <string>

#include "render/resource_holder.h"
#include "render/resource_object.h"

class DataStream;

// Times of day (the sky text's sections) and weathers (its sub-sections).
enum LightSetMode : int32_t {
  LightSetMode_Morning = 0,
  LightSetMode_Day = 1,
  LightSetMode_Evening = 2,
  LightSetMode_Night = 3,
};
enum SkyWeather : int32_t {
  SkyWeather_Clear = 0,
  SkyWeather_Clouds = 1,
  SkyWeather_Rain = 2,
  SkyWeather_Fog = 3,
};
constexpr int32_t kSkyLightModes = 4;
constexpr int32_t kSkyWeathers = 4;

// The section and sub-section names of the sky text; null outside 0..3.
const char* skyLightModeName(int32_t mode);
const char* skyWeatherName(int32_t weather);

// One record: 27 little-endian floats in this order, nothing between them.
// Colours hold 0..1 per channel.
struct SkyRecord {
  static constexpr int32_t kFloats = 27;
  static constexpr int32_t kBytes = kFloats * 4;
  // The cameras' depth-of-field block: near value, focus distance, far
  // value, background blur, near constant and quadratic terms, far constant
  // and quadratic terms.
  static constexpr int32_t kDepthOfFieldFloats = 8;
  static constexpr int32_t kBackgroundBlur = 3;

  // The built-in values.
  SkyRecord();
  // The preset of a light mode (0..3); the depth-of-field near, focus and
  // far values are left as they are. Other modes change nothing.
  void applyPreset(int32_t mode);

  // The 108 bytes through the field reader and writer; bytes or negative.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  float backgroundBlur() const { return depthOfField[kBackgroundBlur]; }

  float depthOfField[kDepthOfFieldFloats];
  float bloom[3];
  float horizonColour[3];  // also the fog colour
  float fogStart;
  float fogEnd;
  float skyFog;  // the sky's own fog density
  float skyColour[3];
  float starsColour[3];
  float cloudsColour[3];
  float cloudsSpeed;  // texture units per second
};

// The resource of a sky item: record light mode * 4 + weather.
class ZelkSkyDataInstance : public ResourceObject {
 public:
  static constexpr int32_t kRecords = kSkyLightModes * kSkyWeathers;
  static constexpr int32_t kBytes = kRecords * SkyRecord::kBytes;
  // Skies carry their scene's name, and scene names keep their case.
  static constexpr bool kKeepNameCase = true;

  // The sky kind's header reader (`loadSkyData`).
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkSkyDataInstance>& holder);

  // All 16 records, light mode outer, weather inner; the byte count or the
  // first negative result.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  // Null outside 0..3.
  SkyRecord* record(int32_t lightMode, int32_t weather);
  const SkyRecord* record(int32_t lightMode, int32_t weather) const;

  SkyRecord records[kRecords];
};

// Makes the sky data of `name` in `holder.resource` and reads all 1728
// bytes from `stream`. A read error or a stream that ends early logs
// "Can't load sky [%s] data", deletes the data and answers negative.
int32_t loadSkyData(const char* name, DataStream& stream,
                    ResourceHolder<ZelkSkyDataInstance>& holder);

// The sky text: the presets of each light mode, then every key found for
// each record. The whole text (at most kSkyTextMax bytes) is read and
// lower-cased first. Problems with single keys are logged and leave the
// preset; false only when the text cannot be read at all.
constexpr int32_t kSkyTextMax = 16 * 1024 * 1024;
bool parseSkyKeys(DataStream& stream, const char* name, ZelkSkyDataInstance& records);

// The steps of the parser, on the lower-cased text.
// The position just after `key` searched from "(weather)" searched from
// "[mode]", each from where the last was found; -1 when one is missing.
int64_t skyTextFindKey(const std::string& text, const char* key, const char* mode,
                       const char* weather);
// The number after `position`: the first run that starts with a digit or
// '-' and ends before a space, tab, carriage return or comma, converted by
// atof; `position` is left on its last character. 0 when there is none.
float skyTextNumber(const std::string& text, int64_t& position);
// One value (colour: three values, each / 255) of a key; a missing key
// leaves the field.
void skyTextValue(const std::string& text, const char* key, const char* mode, const char* weather,
                  float& field);
void skyTextColor(const std::string& text, const char* key, const char* mode, const char* weather,
                  float (&colour)[3]);
// Argument n (0..4) of a key of several numbers; a comma missing before an
// argument on the key's line logs "Sky [%s]: Expected %i arg for [%s]
// (%s:%s)" and leaves the field.
void skyTextArgument(const std::string& text, const char* key, int32_t n, const char* mode,
                     const char* weather, const char* skyName, float& field);

// The atmosphere of the running scene, written by the scene sky's update
// and read by the render side (clear colour and level, material fog, the
// bloom constant) and the cameras. Zeros until a sky publishes.
struct SkyAtmosphere {
  // Fog range and colour, then the depth-of-field block, then the bloom
  // values, in that order; the materials' fog follows the range and colour.
  void publish(const SkyRecord& record);
  // Back to zeros and not published.
  void reset();

  float depthOfField[SkyRecord::kDepthOfFieldFloats] = {};
  float bloom[3] = {};
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  float fogColour[3] = {};
  // Set by the first publish: the render side keeps its own values before.
  bool published = false;
};

SkyAtmosphere& skyAtmosphere();

// The sky settings the scene sky reads: without the 3D sky there is no
// dome and nothing to draw.
struct SkySettings {
  bool support3dSky = false;
  // Vertex capacity of the interface's quad batcher, kept within 12 (below
  // it a flush cannot end) and 65532 (above it quad indices pass 16 bits).
  int32_t dynVertexBufferSize = 43688;
};

SkySettings& skySettings();
// Reads "support_3d_sky" and "dyn_vertex_buffer_size" of section "render".
void readSkySettings();
