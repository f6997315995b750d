// The rain of one scene: its flags and the rain map item named after the
// scene. It draws nothing yet; the scene creates, shows, hides and deletes
// it (scene_controls.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "render/resource_item.h"

class RainMapResource;

class SceneRain final : public ResourceReferrer {
 public:
  static constexpr uint32_t kPushed = 0x2;
  static constexpr uint32_t kReady = 0x4;
  static constexpr uint32_t kShown = 0x8;
  static constexpr uint32_t kPushFailed = 0x10;
  static constexpr uint32_t kWaveReadFailed = 0x20;
  static constexpr uint32_t kReadWave = 0x40;
  static constexpr int32_t kRenderOrder = 10000;

  SceneRain(const char* sceneName, RainMapResource* item);
  ~SceneRain();
  SceneRain(const SceneRain&) = delete;
  SceneRain& operator=(const SceneRain&) = delete;

  const char* referrerName() const override { return m_name.c_str(); }
  RainMapResource* item() const { return m_item; }
  bool shown() const { return (flags & kShown) != 0; }
  void setShown(bool on) { flags = on ? (flags | kShown) : (flags & ~kShown); }
  bool pushed() const { return (flags & kPushed) != 0; }
  // Enters the rain in its item's user list, and leaves it again.
  bool push();
  bool pop();

  uint32_t flags = kReadWave;

 private:
  std::string m_name;
  RainMapResource* m_item = nullptr;
};
