// The sprite settings: the default without options, the option where given.
#include <gtest/gtest.h>

#include "core/config_store.h"
#include "objects/sprite_settings.h"

namespace {

// Checks that loadSpriteSettings() fills the shared spriteSettings() from the store behind
// g_config, which the fixture swaps for its own and restores afterwards along with default
// settings.
class SpriteSettingsTest : public ::testing::Test {
 protected:
  SpriteSettingsTest() : saved(g_config) { g_config = &config; }
  ~SpriteSettingsTest() override {
    g_config = saved;
    spriteSettings() = SpriteSettings();
  }
  ConfigStore config;
  ConfigStore* saved;
};

TEST_F(SpriteSettingsTest, DefaultWithoutOptions) {
  // The planted value must give way to the default, so loading cannot simply skip an absent
  // option.
  spriteSettings().debugSpriteName = "stale";
  loadSpriteSettings();
  EXPECT_EQ("c01", spriteSettings().debugSpriteName);
}

TEST_F(SpriteSettingsTest, TheOptionIsRead) {
  config.parseText({"[debug]", "debug_sprite_name = room_7"}, false, false);
  loadSpriteSettings();
  EXPECT_EQ("room_7", spriteSettings().debugSpriteName);
}

}  // namespace
