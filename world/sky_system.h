// The render core's sky system as the world builds it: it owns the
// interface's quad batcher, the sky dome and the rain maps of the scenes,
// and answers the render core's initialisation, restore, release and
// reset calls for them. The dome exists only while "support_3d_sky" is on.
#pragma once

#include <memory>

#include "render/render_scene_services.h"
#include "world/sky_dome.h"
#include "world/sky_renderer.h"

class RainMapDataManager;

class WorldSkySystem : public SkySystem {
 public:
  WorldSkySystem();
  ~WorldSkySystem() override;
  WorldSkySystem(const WorldSkySystem&) = delete;
  WorldSkySystem& operator=(const WorldSkySystem&) = delete;

  // Builds the dome and initialises the rain maps; true without the 3D sky.
  bool allocate() override;
  // Makes the dome's buffers (unless sky caching leaves that to the first
  // draw) and allocates the referenced rain maps; true without the 3D sky.
  bool restore() override;
  // The batcher's buffers, and with the 3D sky the dome's and the rain
  // maps' device objects.
  void releaseAll() override;
  // Shutdown: with the 3D sky the dome and every rain map.
  void release() override;
  void resetRenderer() override { m_renderer.reset(); }
  bool hasPendingBatch() override { return m_renderer.hasPendingBatch(); }
  void drawPendingBatch() override { m_renderer.applySettings(); }
  // The bloom of the last sky update while a scene is current, else zeros.
  void bloomValues(float values[3]) override;
  // Flushes the batcher when it holds a pending batch.
  void applySettings();

  SkyRenderer& renderer() { return m_renderer; }
  SkyDome& dome() { return m_dome; }
  RainMapDataManager& rainMaps() { return *m_rainMaps; }

 private:
  SkyRenderer m_renderer;
  SkyDome m_dome;
  std::unique_ptr<RainMapDataManager> m_rainMaps;
};

// The render core's sky system when it is the world's; null otherwise.
WorldSkySystem* worldSkySystem();

// The sky settings of the configuration pass, in their order: render
// "support_3d_sky", section "sky" (the dome), section "rain", render
// "dyn_vertex_buffer_size".
void readSkySystemSettings();
