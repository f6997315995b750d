// The reader of section render and the readers it runs after its own keys.
#include "render/render_settings.h"

#include <cstring>
#include <string>

#include "core/config_store.h"
#include "core/setting_rows.h"
#include "render/ffp_settings.h"
#include "render/material_state_block.h"
#include "render/render_cache_settings.h"

namespace {

// Fills the render and shadow settings from tables of rows, each tying a field to its key and
// default. The constructors take their defaults from the same rows the readers use, so the two
// cannot drift apart. A load reads the render keys first, then walks the reader table from top to
// bottom; a part must connect its reader before the load that should run it. The settings objects,
// the reader table and the trace are shared by all callers, without a lock here.
struct RenderReader {
  const char* name;
  void (*read)();
};

// The fixed order after the keys. A part that is not built yet has its
// reader named here without a function until it connects one.
RenderReader g_readers[] = {
    {"readVirtualScreenSettings", readVirtualScreenSettings},
    {"readAlphaSettings", loadAlphaSettings},
    {"readShadowSettings", readShadowSettings},
    {"readConsoleSettings", nullptr},
    {"readSkySettings", nullptr},
    {"readFfpSettings", loadFfpSettings},
    {"readRenderCacheSettings", readRenderCacheSettings},
    {"readHitDilationSetting", nullptr},
    {"readSfModuleSettings", nullptr},
};

// Returned by reference, so the setter and the load work on the same function object; it is empty
// until a trace is set.
std::function<void(const char*)>& readerTrace() {
  static std::function<void(const char*)> trace;
  return trace;
}

// The configured 0..255 value, kept divided by 255.
float keepPerByte(float value, const SettingRow&) { return value / 255.0f; }

// The rows hold pointers into `s`, so a table must not outlive the object it was built for. The
// alpha clip row is the one with a conversion: a configured 127 is kept as 127 / 255, about 0.498.
SettingTable renderTable(RenderSettings& s) {
  return {{"render",
           {{&s.syncQueryLength, "sync_query_length", 3},
            {&s.progressMaxFps, "progress_max_fps", 12.0f},
            {&s.shadowOffset, "shadow_offset", 0.007f},
            {&s.hdrDisableBloomBlur, "HDR_disable_bloom_blur", false},
            {&s.hdrDisableDepthBlur, "HDR_disable_depth_blur", false},
            {&s.hdrDebugDownscale, "HDR_debug_downscale", false},
            {&s.hdrDebugPoisson, "HDR_debug_poisson", false},
            {&s.hdrBackBufferDownscalePower, "HDR_BB_downscale_power", 0},
            {&s.hdrBloomDownsamplePower, "HDR_bloom_downsample_power", 1},
            {&s.hdrBloomBlurGaussianCoeff, "HDR_bloom_blur_Gaussian_Coeff", 5.0f},
            {&s.hdrBloomBlurOffsetX, "HDR_bloom_bloor_offsetX", 4.0f},
            {&s.hdrBloomBlurOffsetY, "HDR_bloom_bloor_offsetY", 4.0f},
            {&s.hdrDepthBlurGaussianCoeff, "HDR_depth_blur_Gaussian_Coeff", 5.0f},
            {&s.hdrDepthBlurOffsetX, "HDR_depth_bloor_offsetX", 1.0f},
            {&s.hdrDepthBlurOffsetY, "HDR_depth_bloor_offsetY", 1.0f},
            {&s.hdrDepthDownscalePower, "HDR_depth_downscale_power", 0},
            {&s.hdrShadowBlurGaussianCoeff, "HDR_shadow_blur_Gaussian_Coeff", 3.0f},
            {&s.hdrTexelXOffset, "HDR_texelX_offset", -0.5f},
            {&s.hdrTexelYOffset, "HDR_texelY_offset", -0.5f},
            {&s.hdrPoissonDofTexelXOffset, "HDR_PoissonDOF_texelX_offset", 1.0f},
            {&s.hdrPoissonDofTexelYOffset, "HDR_PoissonDOF_texelY_offset", 1.0f},
            {&s.hdrDepthAlphaClip, "HDR_depth_alpha_clip", 127.0f, keepPerByte}}}};
}

// Read by its own reader, the first after the keys.
SettingTable virtualScreenTable(RenderSettings& s) {
  return {{"render",
           {{&s.sfVirtualWidth, "SFVirtualWidth", 1024},
            {&s.sfVirtualHeight, "SFVirtualHeight", 768}}}};
}

SettingTable shadowTable(ShadowSettings& s) {
  return {{"shadow",
           {{&s.blurDisable, "shadow_blur_disable", false},
            {&s.blurOffset, "shadow_blur_offset", 1.5f},
            {&s.textureMinSize, "shadow_texture_min_size", 64},
            {&s.textureMinItem, "shadow_texture_min_item", 64},
            {&s.textureMaxWidth, "shadow_texture_max_width", 4096},
            {&s.textureMaxHeight, "shadow_texture_max_height", 4096},
            {&s.softTextureMax, "shadow_soft_texture_max", 1024},
            {&s.minItemSize1, "shadow_min_item_size1", 1.0f},
            {&s.minItemSize2, "shadow_min_item_size2", 0.25f},
            {&s.extraOffset, "shadow_extra_offset", 0.0f}}}};
}

}  // namespace

// Both tables are needed: the fields in their rows have no initializers of their own, so a field
// without a row would start undefined.
RenderSettings::RenderSettings() {
  setSettingDefaults(renderTable(*this));
  setSettingDefaults(virtualScreenTable(*this));
}

ShadowSettings::ShadowSettings() { setSettingDefaults(shadowTable(*this)); }

// Made on the first call and kept, so a reference taken earlier sees the values of a later load.
RenderSettings& renderSettings() {
  static RenderSettings settings;
  return settings;
}

ShadowSettings& shadowSettings() {
  static ShadowSettings settings;
  return settings;
}

void readShadowSettings() {
  if (g_config) readSettingTable(*g_config, shadowTable(shadowSettings()));
}

void readVirtualScreenSettings() {
  if (g_config) readSettingTable(*g_config, virtualScreenTable(renderSettings()));
}

void loadRenderSettings() {
  // Without a configuration only the keys are skipped; the readers below still run, so each has to
  // check for itself.
  if (g_config) {
    RenderSettings& s = renderSettings();
    readSettingTable(*g_config, renderTable(s));
    // The colour is text that needs parsing, so it has no row in the table.
    const std::string back = g_config->readString("render", "back_color", "000000");
    s.backColor.parse(back.c_str());
  }
  for (const RenderReader& reader : g_readers) {
    // Traced before the null check, so a reader without a function is reported too. The test is
    // needed because calling an empty std::function throws.
    if (readerTrace()) readerTrace()(reader.name);
    if (reader.read) reader.read();
  }
}

// The place in the table, not the time of connecting, decides when a reader runs: one connected as
// readSkySettings runs fifth, before readFfpSettings. A second connection under the same name
// replaces the first.
bool connectRenderSettingsReader(const char* name, void (*read)()) {
  if (!name) return false;
  for (RenderReader& reader : g_readers) {
    if (std::strcmp(reader.name, name) == 0) {
      reader.read = read;
      return true;
    }
  }
  return false;
}

// Names come in table order; before anything connects these are the console, sky, hit dilation and
// module readers.
std::vector<std::string> unconnectedRenderSettingsReaders() {
  std::vector<std::string> names;
  for (const RenderReader& reader : g_readers) {
    if (!reader.read) names.push_back(reader.name);
  }
  return names;
}

void setRenderSettingsReaderTrace(std::function<void(const char*)> trace) {
  readerTrace() = std::move(trace);
}
