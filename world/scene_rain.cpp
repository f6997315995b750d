// The scene's rain: its item's user list, the set-up's textures and the
// map's device part (push and pop), and the rain pass of each frame.
#include "world/scene_rain.h"

#include "core/log.h"
#include "render/material_instance.h"
#include "render/render_core.h"
#include "render/video_system.h"
#include "render/world_data_items.h"
#include "world/rain_map_data.h"
#include "objects/model_services.h"

namespace {

bool detailsMinimum() { return !g_video || g_video->profile().details <= kDetailsMinimum; }

}  // namespace

SceneRain::SceneRain(const char* sceneName, RainMapResource* item)
    : m_name(sceneName ? sceneName : ""),
      m_item(item),
      m_dropWaves(std::make_unique<MaterialInstance>()),
      m_rippleWaves(std::make_unique<MaterialInstance>()) {}

SceneRain::~SceneRain() {
  if (pushed()) pop();
  m_drops.release(0);
  m_ripple.release(0);
}

RainMapData* SceneRain::data() const {
  if (!m_item || !m_item->holder.headerLoaded()) return nullptr;
  return dynamic_cast<RainMapData*>(m_item->holder.resource);
}

bool SceneRain::push() {
  if (!m_item || !m_item->pushInstance(*this, flags)) return false;
  ResourceHolder<ZelkRainMapData>& holder = m_item->holder;
  if (!holder.headerLoaded() && !holder.loadHeader()) {
    return logError("Can't push rain map [%s]: Rain data NOT found", holder.name());
  }
  RainMapData* map = data();
  if (!map) return logError("Can't push rain map [%s]: Rain data NOT found", holder.name());
  bool ok = true;
  const RainSetup& setup = map->setup();
  // The slot reads the profile's quality, low below 800 pixels wide.
  m_drops.set(0, setup.dropTexture.c_str(), 0, 0, 0);
  if (!m_drops.allocateForQuality(0)) {
    ok = logError("Can't allocate rain map [%s] texture", "drops");
  }
  m_ripple.set(0, setup.rippleTexture.c_str(), 0, 0, 0);
  if (!m_ripple.allocateForQuality(0)) {
    ok = logError("Can't allocate rain map [%s] texture", "ripple");
  }
  if (!holder.isAllocated() && !holder.allocate()) {
    ok = logError("Can't allocate rain data [%s] mesh streams", holder.name());
  }
  flags = ok ? (flags | kReady) : (flags & ~kReady);
  flags |= kReadWave;
  return ok;
}

bool SceneRain::pop() {
  if (!m_item || !m_item->popInstance(*this, flags)) return false;
  m_drops.release(0);
  m_ripple.release(0);
  // The holder releases the device part and drops the data with its grid
  // and cells, so the next push reads the data file again. Data left
  // without a device part (a failed allocation) goes the same way rather
  // than staying marked in memory with its grid cleared.
  m_item->holder.deallocate(0);
  if (RainMapData* map = data()) map->clear();
  flags &= ~kReady;
  return true;
}

int32_t SceneRain::renderOrder() const {
  if (!g_video || g_video->device.isFixedFunction()) return -1;
  return kRenderOrder;
}

void SceneRain::readWaves(ModelScene& scene) {
  flags &= ~kReadWave;
  if (flags & kWaveReadFailed) return;
  flags |= kWaveReadFailed;
  RainMapData* map = data();
  const char* drops = map ? map->setup().dropTexture.c_str() : "";
  const char* ripple = map ? map->setup().rippleTexture.c_str() : "";
  if (m_dropWaves->readWaveParameters(drops, scene.name(), "$rain_drop") &&
      m_rippleWaves->readWaveParameters(ripple, scene.name(), "$rain_ripple")) {
    flags &= ~kWaveReadFailed;
  }
}

void SceneRain::render(ModelScene& scene) {
  if (!shown() || detailsMinimum()) {
    if (pushed()) pop();
    return;
  }
  if (!pushed() && !push()) {
    flags = (flags & ~kShown) | kPushFailed;
    return;
  }
  if (flags & kReadWave) readWaves(scene);
  if (g_renderCore && g_renderCore->secondaryRender) return;
  SceneCameraView* camera = scene.currentCamera();
  RainMapData* map = data();
  if (camera && map && m_item->holder.dataInMemory()) draw(*camera, *map);
}
