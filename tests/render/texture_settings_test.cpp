// The texture settings of section render: code defaults when the keys are
// missing, and their values (a decimal comma included) when present.
#include "render/texture_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "tests/support/test_support.h"

namespace {

class TextureSettingsTest : public ::testing::Test {
 protected:
  TextureSettingsTest() {
    config.loadDefaults();
    g_config = &config;
  }
  ~TextureSettingsTest() override {
    g_config = nullptr;
    textureSettings() = TextureSettings();
  }

  LogCapture log;
  ConfigStore config;
};

TEST_F(TextureSettingsTest, KeysOrTheirCodeDefaults) {
  struct Case {
    std::vector<std::string> lines;
    bool caching;
    double cacheTime;
  } cases[] = {
      {{}, false, 30.0},
      {{"enable_texture_caching = on", "texture_render_cache_time = 12"}, true, 12.0},
      {{"enable_texture_caching = no", "texture_render_cache_time = 2,5"}, false, 2.5},
  };
  for (const Case& c : cases) {
    // Values of an earlier pass do not survive one without keys.
    textureSettings().enableTextureCaching = !c.caching;
    textureSettings().textureRenderCacheTime = -1.0;
    config.loadDefaults();
    std::vector<std::string> text{"[render]"};
    text.insert(text.end(), c.lines.begin(), c.lines.end());
    config.parseText(text, true, false);
    loadTextureSettings();
    EXPECT_EQ(textureSettings().enableTextureCaching, c.caching);
    EXPECT_DOUBLE_EQ(textureSettings().textureRenderCacheTime, c.cacheTime);
  }
}

}  // namespace
