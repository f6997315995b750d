// The reader of section render and the readers it runs after its own keys.
#include "render/render_settings.h"

#include <cstring>
#include <string>

#include "core/config_store.h"
#include "render/ffp_settings.h"
#include "render/material_state_block.h"
#include "render/render_cache_settings.h"

namespace {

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

std::function<void(const char*)>& readerTrace() {
  static std::function<void(const char*)> trace;
  return trace;
}

}  // namespace

RenderSettings& renderSettings() {
  static RenderSettings settings;
  return settings;
}

ShadowSettings& shadowSettings() {
  static ShadowSettings settings;
  return settings;
}

void readShadowSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  ShadowSettings& s = shadowSettings();
  const char* section = "shadow";
  s.blurDisable = c.readBool(section, "shadow_blur_disable", false);
  s.blurOffset = c.readFloat(section, "shadow_blur_offset", 1.5f);
  s.textureMinSize = c.readInt(section, "shadow_texture_min_size", 64);
  s.textureMinItem = c.readInt(section, "shadow_texture_min_item", 64);
  s.textureMaxWidth = c.readInt(section, "shadow_texture_max_width", 4096);
  s.textureMaxHeight = c.readInt(section, "shadow_texture_max_height", 4096);
  s.softTextureMax = c.readInt(section, "shadow_soft_texture_max", 1024);
  s.minItemSize1 = c.readFloat(section, "shadow_min_item_size1", 1.0f);
  s.minItemSize2 = c.readFloat(section, "shadow_min_item_size2", 0.25f);
  s.extraOffset = c.readFloat(section, "shadow_extra_offset", 0.0f);
}

void readVirtualScreenSettings() {
  if (!g_config) return;
  RenderSettings& s = renderSettings();
  s.sfVirtualWidth = g_config->readInt("render", "SFVirtualWidth", 1024);
  s.sfVirtualHeight = g_config->readInt("render", "SFVirtualHeight", 768);
}

void loadRenderSettings() {
  if (g_config) {
    ConfigStore& c = *g_config;
    RenderSettings& s = renderSettings();
    const char* r = "render";
    s.syncQueryLength = c.readInt(r, "sync_query_length", 3);
    s.progressMaxFps = c.readFloat(r, "progress_max_fps", 12.0f);
    s.shadowOffset = c.readFloat(r, "shadow_offset", 0.007f);
    s.hdrDisableBloomBlur = c.readBool(r, "HDR_disable_bloom_blur", false);
    s.hdrDisableDepthBlur = c.readBool(r, "HDR_disable_depth_blur", false);
    s.hdrDebugDownscale = c.readBool(r, "HDR_debug_downscale", false);
    s.hdrDebugPoisson = c.readBool(r, "HDR_debug_poisson", false);
    s.hdrBackBufferDownscalePower = c.readInt(r, "HDR_BB_downscale_power", 0);
    s.hdrBloomDownsamplePower = c.readInt(r, "HDR_bloom_downsample_power", 1);
    s.hdrBloomBlurGaussianCoeff = c.readFloat(r, "HDR_bloom_blur_Gaussian_Coeff", 5.0f);
    s.hdrBloomBlurOffsetX = c.readFloat(r, "HDR_bloom_bloor_offsetX", 4.0f);
    s.hdrBloomBlurOffsetY = c.readFloat(r, "HDR_bloom_bloor_offsetY", 4.0f);
    s.hdrDepthBlurGaussianCoeff = c.readFloat(r, "HDR_depth_blur_Gaussian_Coeff", 5.0f);
    s.hdrDepthBlurOffsetX = c.readFloat(r, "HDR_depth_bloor_offsetX", 1.0f);
    s.hdrDepthBlurOffsetY = c.readFloat(r, "HDR_depth_bloor_offsetY", 1.0f);
    s.hdrDepthDownscalePower = c.readInt(r, "HDR_depth_downscale_power", 0);
    s.hdrShadowBlurGaussianCoeff = c.readFloat(r, "HDR_shadow_blur_Gaussian_Coeff", 3.0f);
    s.hdrTexelXOffset = c.readFloat(r, "HDR_texelX_offset", -0.5f);
    s.hdrTexelYOffset = c.readFloat(r, "HDR_texelY_offset", -0.5f);
    s.hdrPoissonDofTexelXOffset = c.readFloat(r, "HDR_PoissonDOF_texelX_offset", 1.0f);
    s.hdrPoissonDofTexelYOffset = c.readFloat(r, "HDR_PoissonDOF_texelY_offset", 1.0f);
    s.hdrDepthAlphaClip = c.readFloat(r, "HDR_depth_alpha_clip", 127.0f) / 255.0f;
    const std::string back = c.readString(r, "back_color", "000000");
    s.backColor.parse(back.c_str());
  }
  for (const RenderReader& reader : g_readers) {
    if (readerTrace()) readerTrace()(reader.name);
    if (reader.read) reader.read();
  }
}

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
