// The rain of one scene: drops and ripples drawn around the camera from the
// scene's rain map (rain_map_data.h). The scene creates, shows, hides and
// deletes it (scene_controls.cpp); its render context draws it as the
// second extra pass after the sky (scene_rain_draw.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/resource_item.h"
#include "render/texture_slot.h"

class MaterialInstance;
class RainMapData;
class RainMapResource;
class ModelScene;
class SceneCameraView;
class ShaderManager;

class SceneRain final : public ResourceReferrer {
 public:
  static constexpr uint32_t kPushed = 0x2;
  static constexpr uint32_t kReady = 0x4;
  static constexpr uint32_t kShown = 0x8;
  static constexpr uint32_t kPushFailed = 0x10;
  static constexpr uint32_t kWaveReadFailed = 0x20;
  static constexpr uint32_t kReadWave = 0x40;
  static constexpr int32_t kRenderOrder = 10000;
  // The blend modes of the two passes.
  static constexpr int32_t kDropDrawState = 2;
  static constexpr int32_t kRippleDrawState = 7;
  // The fixed programs of the passes.
  static constexpr int kDropVertexProgram = 4;
  static constexpr int kRippleVertexProgram = 5;
  static constexpr int kRenderPixelProgram = 3;

  SceneRain(const char* sceneName, RainMapResource* item);
  ~SceneRain();
  SceneRain(const SceneRain&) = delete;
  SceneRain& operator=(const SceneRain&) = delete;

  const char* referrerName() const override { return m_name.c_str(); }
  RainMapResource* item() const { return m_item; }
  bool shown() const { return (flags & kShown) != 0; }
  void setShown(bool on) { flags = on ? (flags | kShown) : (flags & ~kShown); }
  bool pushed() const { return (flags & kPushed) != 0; }

  // Enters the rain in its item's user list, loads the set-up, allocates
  // the two textures and the map's device part; false when the item refuses
  // or the set-up cannot be had.
  bool push();
  // Leaves the list, releases the textures and the map's device part and
  // frees its grid and cells.
  bool pop();

  // The render order of the rain pass: -1 (not drawn) in the fixed-function
  // pipeline, else 10000.
  int32_t renderOrder() const;
  // The scene's rain pass, once a frame while the scene is drawn.
  void render(ModelScene& scene);

  // The loaded rain map of the item, or null.
  RainMapData* data() const;
  TextureSlot& dropsTexture() { return m_drops; }
  TextureSlot& rippleTexture() { return m_ripple; }

  uint32_t flags = kReadWave;

 private:
  void readWaves(ModelScene& scene);
  // The drawing of the frame (scene_rain_draw.cpp).
  void draw(SceneCameraView& camera, RainMapData& data);
  void drawPass(bool drops, RainMapData& data, ShaderManager& shaders);

  std::string m_name;
  RainMapResource* m_item = nullptr;
  TextureSlot m_drops;
  TextureSlot m_ripple;
  // Only the waves of these are used: "$rain_drop" and "$rain_ripple".
  std::unique_ptr<MaterialInstance> m_dropWaves;
  std::unique_ptr<MaterialInstance> m_rippleWaves;
};
