// The sky of one scene: its instance of the sky resource that has the
// scene's name, with the four layer textures, the time of day (light mode)
// and weather that choose the current record, the drifting cloud offsets
// and the visibility. The scene pushes, pops, updates (which publishes the
// atmosphere), draws, saves and loads it.
#pragma once

#include <cstdint>

#include "render/texture_slot.h"
#include "render/world_data_items.h"

class DataStream;
struct TimeFrame;

class SceneSky : public ResourceReferrer {
 public:
  // Flag bits: in the item's instance list, pushed with the scene, hidden.
  static constexpr uint32_t kListed = 2, kPushed = 4, kHidden = 8;
  static constexpr int32_t kLayers = 4;
  // The saved record: two f32 offsets, u32 flags, i32 weather, i32 light mode.
  static constexpr int32_t kSavedBytes = 20;

  // Made by createSceneSky only (public for tests).
  explicit SceneSky(SkyResource& item);
  ~SceneSky();
  SceneSky(const SceneSky&) = delete;
  SceneSky& operator=(const SceneSky&) = delete;

  // Registers on the item and marks pushed; false (logged) when refused.
  bool push();
  // Unregisters and releases the layer textures; false (logged) when
  // refused. A sky that hiding has taken off already answers true.
  bool pop();
  bool isVisible() const { return (m_flags & kHidden) == 0; }
  // Hiding pops a pushed sky; showing a sky that hiding popped pushes it
  // again, so the scene's own pop finds it registered.
  void setVisible(bool visible);
  // Once a frame: loads the sky data on first use, moves the clouds by the
  // frame's game-clock delta and publishes the atmosphere. False, with
  // nothing changed, while the data cannot be had.
  bool update(const TimeFrame& frame);
  // The scene context's sky entry: nothing while hidden or without the 3D
  // sky, else the variant of the video details (scene_sky_draw.cpp).
  bool draw();
  // The dome drawn with the layers of the current record: through the sky
  // programs, or through the fixed-function texture stages (details 0).
  // False while the data cannot be had or when the dome's draw fails.
  bool drawShaded();
  bool drawFixedFunction();

  // The 20-byte record; bytes or the first negative result. A loaded
  // light mode or weather outside 0..3 fails the load (-1, logged) with
  // nothing changed; the load never changes this sky's own listed and
  // pushed bits.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  int32_t lightMode() const { return m_lightMode; }
  int32_t weather() const { return m_weather; }
  // Refused (logged) outside 0..3.
  bool setLightMode(int32_t mode);
  bool setWeather(int32_t weather);

  // The sky item's name, which is the scene's.
  const char* resourceName() const { return m_item->holder.name(); }
  const char* referrerName() const override { return resourceName(); }
  uint32_t flags() const { return m_flags; }
  float cloudsOffset1() const { return m_cloudsOffset1; }
  float cloudsOffset2() const { return m_cloudsOffset2; }
  SkyResource& item() const { return *m_item; }
  const TextureSlot& layer(int32_t index) const { return m_layers[index]; }
  // The record of the current light mode and weather; null while the data
  // is not loaded.
  const SkyRecord* currentRecord() const;

 private:
  // The header loaded now or before; false when it failed or is failing.
  bool ensureLoaded();
  // The layer texture for binding, allocated at its first use since the
  // last pop; a texture that cannot be had is asked for (and reported)
  // once, not at every frame.
  TextureSlot& drawLayer(int32_t index);

  TextureSlot m_layers[kLayers];
  SkyResource* m_item;
  float m_cloudsOffset1 = 0.0f;
  float m_cloudsOffset2 = 0.0f;
  uint32_t m_flags = 0;
  int32_t m_weather = SkyWeather_Clear;
  int32_t m_lightMode = LightSetMode_Day;
  // Hiding popped a pushed sky.
  bool m_poppedByHiding = false;
  // One bit per layer whose allocation was tried since the last pop.
  uint32_t m_layersTried = 0;
};

// A new sky on the item; null, with "ZelkSky [%s] resource is invalid" on
// the item's error line, when the item is marked failed and `allowInvalid`
// is not set.
SceneSky* createSceneSky(SkyResource& item, bool allowInvalid);
