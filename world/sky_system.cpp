// The sky system's calls from the render core and the game core, and the
// sky settings reader of the render settings pass.
#include "world/sky_system.h"

#include "core/config_store.h"
#include "render/render_cache_settings.h"
#include "render/render_core.h"
#include "render/sky_data.h"
#include "render/world_data_managers.h"
#include "world/rain_map_manager.h"
#include "world/rain_settings.h"
#include "world/current_scene.h"

// Takes the dome and the rain maps through building, restoring, device release and shutdown, each
// step passing over them while the 3D sky setting is off at the time of the call. The quad batcher
// is not tied to that setting. The settings reader at the end fills the values these steps test.
WorldSkySystem::WorldSkySystem() : m_rainMaps(std::make_unique<WorldRainMapDataManager>()) {}

WorldSkySystem::~WorldSkySystem() {
  // Not gated by the setting, unlike release(), so a dome built before the 3D sky was turned off
  // still goes.
  m_dome.release();
  m_renderer.release();
}

bool WorldSkySystem::allocate() {
  if (!skySettings().support3dSky) return true;
  if (!m_dome.build()) return false;
  return m_rainMaps->afterLoadInit();
}

bool WorldSkySystem::restore() {
  if (!skySettings().support3dSky) return true;
  if (!renderCacheSettings().skyCaching && !m_dome.allocate()) return false;
  return m_rainMaps->allocateAll(false);
}

void WorldSkySystem::releaseAll() {
  m_renderer.release();
  if (!skySettings().support3dSky) return;
  m_dome.releaseBuffers();
  // The cast selects the releaseAll of the Resources base, for device objects; release() calls the
  // manager's own for the maps themselves.
  static_cast<RainMapDataManager::Resources&>(*m_rainMaps).releaseAll();
}

void WorldSkySystem::release() {
  if (!skySettings().support3dSky) return;
  m_dome.release();
  m_rainMaps->releaseAll();
}

void WorldSkySystem::applySettings() {
  if (m_renderer.hasPendingBatch()) m_renderer.applySettings();
}

void WorldSkySystem::bloomValues(float values[3]) {
  const SkyAtmosphere& atmosphere = skyAtmosphere();
  // Both are needed: published values outlive their scene, and without one the bloom must read
  // zero.
  const bool current = atmosphere.published && currentScene();
  for (int i = 0; i < 3; ++i) values[i] = current ? atmosphere.bloom[i] : 0.0f;
}

WorldSkySystem* worldSkySystem() {
  return g_renderCore ? dynamic_cast<WorldSkySystem*>(g_renderCore->sky.get()) : nullptr;
}

void readSkySystemSettings() {
  if (!g_config) return;
  skySettings().support3dSky = g_config->readBool("render", "support_3d_sky", false);
  readSkyDomeSettings();
  readRainMapSettings();
  const int32_t capacity = g_config->readInt("render", "dyn_vertex_buffer_size", 43688);
  skySettings().dynVertexBufferSize = clampSkyBatchCapacity(capacity);
}
