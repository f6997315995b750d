// The sky records, the compiled sky's reader and writer, the atmosphere and
// the sky settings. The sky text parser is in sky_text.cpp.
#include "render/sky_data.h"

#include <cstring>

#include "core/config_store.h"
#include "core/field_io.h"
#include "core/log.h"
#include "render/material_environment.h"
#include "render/material_state_block.h"

namespace {

void setColour(float (&colour)[3], float r, float g, float b) {
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
}

// The per-mode values of a preset; the same for all four weathers.
struct SkyPreset {
  float horizon[3];
  float fogStart;
  float sky[3];
  float stars[3];
  float clouds[3];
};

// The row number is the light mode: morning, day, evening, night. Evening, row 2, starts its fog
// at 100 with the horizon colour 0.75, 0.7, 0.7.
const SkyPreset kPresets[kSkyLightModes] = {
    {{0.85f, 0.8f, 0.8f}, 80.0f, {0.7f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}, {0.7f, 0.6f, 0.6f}},
    {{0.85f, 0.85f, 0.85f}, 100.0f, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    {{0.75f, 0.7f, 0.7f}, 100.0f, {0.4f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.7f}, {0.6f, 0.5f, 0.5f}},
    {{0.01f, 0.01f, 0.05f}, 100.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.22f}},
};

}  // namespace

const char* skyLightModeName(int32_t mode) {
  static const char* const kNames[kSkyLightModes] = {"morning", "day", "evening", "nighttime"};
  return mode >= 0 && mode < kSkyLightModes ? kNames[mode] : nullptr;
}

const char* skyWeatherName(int32_t weather) {
  static const char* const kNames[kSkyWeathers] = {"clear", "clouds", "rain", "fog"};
  return weather >= 0 && weather < kSkyWeathers ? kNames[weather] : nullptr;
}

SkyRecord::SkyRecord()
    : depthOfField{0.5f, 6.0f, 50.0f, 0.8f, 0.1f, -2.0f, 4.0f, 4.0f},
      bloom{0.4f, 1.0f, 0.9f},
      horizonColour{0.85f, 0.85f, 0.85f},
      fogStart(100.0f),
      fogEnd(1500.0f),
      skyFog(0.002f),
      skyColour{1.0f, 1.0f, 1.0f},
      starsColour{0.0f, 0.0f, 0.0f},
      cloudsColour{1.0f, 1.0f, 1.0f},
      cloudsSpeed(0.01f) {}

void SkyRecord::applyPreset(int32_t mode) {
  if (mode < 0 || mode >= kSkyLightModes) return;
  const SkyPreset& p = kPresets[mode];
  // Elements 0 to 2 are skipped on purpose, so a record keeps the near, focus and far values it
  // had before the preset.
  depthOfField[kBackgroundBlur] = 0.5f;
  depthOfField[4] = 0.0f;
  depthOfField[5] = -0.2f;
  depthOfField[6] = 4.0f;
  depthOfField[7] = 5.0f;
  setColour(bloom, 0.6f, 1.0f, 1.0f);
  setColour(horizonColour, p.horizon[0], p.horizon[1], p.horizon[2]);
  fogStart = p.fogStart;
  fogEnd = 1500.0f;
  skyFog = 0.003f;
  setColour(skyColour, p.sky[0], p.sky[1], p.sky[2]);
  setColour(starsColour, p.stars[0], p.stars[1], p.stars[2]);
  setColour(cloudsColour, p.clouds[0], p.clouds[1], p.clouds[2]);
  cloudsSpeed = 0.01f;
}

// The order of these calls is the file layout and must match write step for step: 8 + 3 + 3 + 3 +
// 3 + 3 + 3 + 1 floats make 27, or 108 bytes.
int32_t SkyRecord::read(DataStream& stream) {
  FieldReader r(stream);
  for (float& v : depthOfField) r.f32(v);
  for (float& v : bloom) r.f32(v);
  for (float& v : horizonColour) r.f32(v);
  r.f32(fogStart).f32(fogEnd).f32(skyFog);
  for (float& v : skyColour) r.f32(v);
  for (float& v : starsColour) r.f32(v);
  for (float& v : cloudsColour) r.f32(v);
  r.f32(cloudsSpeed);
  return r.result();
}

int32_t SkyRecord::write(DataStream& stream) const {
  FieldWriter w(stream);
  for (float v : depthOfField) w.f32(v);
  for (float v : bloom) w.f32(v);
  for (float v : horizonColour) w.f32(v);
  w.f32(fogStart).f32(fogEnd).f32(skyFog);
  for (float v : skyColour) w.f32(v);
  for (float v : starsColour) w.f32(v);
  for (float v : cloudsColour) w.f32(v);
  w.f32(cloudsSpeed);
  return w.result();
}

int32_t ZelkSkyDataInstance::readHeader(const char* name, DataStream& stream,
                                        ResourceHolder<ZelkSkyDataInstance>& holder) {
  return loadSkyData(name, stream, holder);
}

int32_t ZelkSkyDataInstance::read(DataStream& stream) {
  FieldReader r(stream);
  for (SkyRecord& record : records) {
    // Stops at the first record that fails, leaving the later ones at their built-in values. A
    // full read comes to 16 * 108 = 1728 bytes.
    if (!r.add(record.read(stream))) break;
  }
  return r.result();
}

int32_t ZelkSkyDataInstance::write(DataStream& stream) const {
  FieldWriter w(stream);
  for (const SkyRecord& record : records) {
    if (!w.add(record.write(stream))) break;
  }
  return w.result();
}

SkyRecord* ZelkSkyDataInstance::record(int32_t lightMode, int32_t weather) {
  if (lightMode < 0 || lightMode >= kSkyLightModes || weather < 0 || weather >= kSkyWeathers) {
    return nullptr;
  }
  // Weather runs fastest: evening (2) with rain (2) is record 2 * 4 + 2 = 10, and the last one is
  // 3 * 4 + 3 = 15.
  return &records[lightMode * kSkyWeathers + weather];
}

const SkyRecord* ZelkSkyDataInstance::record(int32_t lightMode, int32_t weather) const {
  // The cast lets both overloads share one range check and index; the other overload only forms an
  // address and changes nothing.
  return const_cast<ZelkSkyDataInstance*>(this)->record(lightMode, weather);
}

int32_t loadSkyData(const char* name, DataStream& stream,
                    ResourceHolder<ZelkSkyDataInstance>& holder) {
  auto* data = new ZelkSkyDataInstance();
  // The holder has the data before it is read, so the failure branch must clear this pointer after
  // the delete or the holder would keep a freed object. On success the data stays in the holder.
  holder.resource = data;
  // A short file is refused whole rather than filled up with built-in
  // records: a cut ".sky" is a broken one.
  const int32_t result = data->read(stream);
  if (result < 0) {
    logError("Can't load sky [%s] data", name ? name : "");
    delete data;
    holder.resource = nullptr;
    return result;
  }
  return result;
}

// Copies everything by value, so the record may change or go away afterwards. The horizon colour
// doubles as the fog colour, which makes distant geometry fade into the horizon.
void SkyAtmosphere::publish(const SkyRecord& record) {
  fogStart = record.fogStart;
  fogEnd = record.fogEnd;
  std::memcpy(fogColour, record.horizonColour, sizeof(fogColour));
  std::memcpy(depthOfField, record.depthOfField, sizeof(depthOfField));
  std::memcpy(bloom, record.bloom, sizeof(bloom));
  published = true;
  // The scene's materials fog linearly over the sky's range in its colour.
  MaterialEnvironment& environment = materialEnvironment();
  // The material fog is taken from the fields just filled above, so those copies must come first.
  environment.fogMode = MaterialStateBlock::kFogLinear;
  environment.fogStart = fogStart;
  environment.fogEnd = fogEnd;
  std::memcpy(environment.fogColour, fogColour, sizeof(fogColour));
}

// Only the atmosphere returns to its defaults; the material environment keeps the fog of the last
// publish.
void SkyAtmosphere::reset() { *this = SkyAtmosphere(); }

// One shared instance, made at the first call, so the publisher and its readers see the same
// values.
SkyAtmosphere& skyAtmosphere() {
  static SkyAtmosphere atmosphere;
  return atmosphere;
}

SkySettings& skySettings() {
  static SkySettings settings;
  return settings;
}

void readSkySettings() {
  // Without a configuration store the settings keep their current values, at first the defaults in
  // the header.
  if (!g_config) return;
  skySettings().support3dSky = g_config->readBool("render", "support_3d_sky", false);
  const int32_t capacity = g_config->readInt("render", "dyn_vertex_buffer_size", 43688);
  // Values are clamped rather than refused: 8 becomes 12, 70000 becomes 65532, and the default
  // 43688 passes unchanged.
  skySettings().dynVertexBufferSize = capacity < 12 ? 12 : capacity > 65532 ? 65532 : capacity;
}
