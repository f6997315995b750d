// A texture manager on the software device whose file database is a map of
// "name.ext" to bytes, with an injected frame clock, recorded loading
// progress, and DDS files written from the header's field table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/game_time.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/process.h"
#include "render/resource_services.h"
#include "render/texture_manager.h"
#include "render/texture_settings.h"
#include "render/texture_slot.h"
#include "tests/render/render_core_fixture.h"

class MapTextureManager : public TextureManager {
 public:
  bool hasFile(const std::string& name, const char* extension) override {
    return files.count(name + extension) != 0;
  }
  bool readFile(const std::string& name, const char* extension,
                std::vector<uint8_t>& out) override {
    auto found = files.find(name + extension);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  }
  std::map<std::string, std::vector<uint8_t>> files;
};

class RecordingProgress : public ResourceGameCoreService {
 public:
  platform::CriticalSection& loaderSection() override { return section; }
  void progressStep(int stage, float fraction) override { steps.emplace_back(stage, fraction); }
  platform::CriticalSection section;
  std::vector<std::pair<int, float>> steps;
};

enum class DdsKind { Dxt1, Argb };

// A DDS file: "DDS ", the 124-byte header (flags caps|height|width|pixel
// format, plus the mip count when there are levels), the 32-byte pixel
// format at offset 76 (fourCC "DXT1", or RGB with alpha at 32 bits and the
// A8R8G8B8 masks), caps at 108 (texture, plus complex|mipmap with levels),
// then every level's bytes, each byte its offset's low 8 bits.
inline std::vector<uint8_t> ddsFile(DdsKind kind, uint32_t width, uint32_t height,
                                    uint32_t levels = 1) {
  const auto levelBytes = [kind](uint32_t w, uint32_t h) {
    return kind == DdsKind::Dxt1 ? ((w + 3) / 4) * ((h + 3) / 4) * 8 : w * h * 4;
  };
  uint32_t body = 0;
  for (uint32_t i = 0; i < levels; ++i) {
    body += levelBytes(std::max(1u, width >> i), std::max(1u, height >> i));
  }
  std::vector<uint8_t> out(128 + body, 0);
  const auto u32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(out.data(), "DDS ", 4);
  u32(4, 124);
  u32(8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
  u32(12, height);
  u32(16, width);
  u32(20, levelBytes(width, height));
  u32(28, levels > 1 ? levels : 0);
  u32(76, 32);
  if (kind == DdsKind::Dxt1) {
    u32(80, 0x4);
    std::memcpy(out.data() + 84, "DXT1", 4);
  } else {
    u32(80, 0x40 | 0x1);
    u32(88, 32);
    u32(92, 0x00FF0000);
    u32(96, 0x0000FF00);
    u32(100, 0x000000FF);
    u32(104, 0xFF000000);
  }
  u32(108, 0x1000 | (levels > 1 ? 0x8 | 0x400000 : 0));
  for (size_t i = 128; i < out.size(); ++i) out[i] = uint8_t(i);
  return out;
}

class TextureManagerTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core.initialize(1, 0));
    savedServices = textureHandlerServices();
    textureHandlerServices() = &textures;
    savedClock = g_gameTime;
    g_gameTime = &clock;
    savedGameCore = resourceServices().gameCore;
    resourceServices().gameCore = &progress;
    textureSettings() = TextureSettings();
    log.clear();
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    textures.destroyHandlers();
    textureSettings() = TextureSettings();
    resourceServices().gameCore = savedGameCore;
    g_gameTime = savedClock;
    textureHandlerServices() = savedServices;
  }

  // One frame of `seconds` on the world clock, then the ageing.
  void ageFor(double seconds) {
    clock.real1.delta = seconds;
    clock.real1.total += seconds;
    textures.age();
  }

  // Every CreateTexture call as (width, height, pool).
  std::vector<std::vector<double>> creations() const {
    std::vector<std::vector<double>> out;
    for (const auto& call : platform::test::d3d9Calls("CreateTexture")) {
      out.push_back({call.args[0], call.args[1], call.args[5]});
    }
    return out;
  }

  MapTextureManager textures;
  TextureHandlerServices* savedServices = nullptr;
  GameTime clock;
  GameTime* savedClock = nullptr;
  RecordingProgress progress;
  ResourceGameCoreService* savedGameCore = nullptr;
};
