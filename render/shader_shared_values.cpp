// The per-render update of the shared shader values.
#include "render/shader_shared_values.h"

#include <cmath>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_services.h"
#include "render/render_state_cache.h"

namespace {
// The shader time runs in real time and wraps so that its float keeps
// enough precision for the wave animations.
constexpr double kShaderTimeWrap = 300.0;
}  // namespace

void ShaderSharedValues::update(RenderStateCache* cache, ShaderCameraSource* camera) {
  if (cache) cache->setVertexShader(nullptr);
  if (g_gameTime) time = float(std::fmod(g_gameTime->frameRealTime(), kShaderTimeWrap));
  copyCameraMatrices(*this, camera);
  if (cache) {
    cache->setTransform(platform::D3DTS_VIEW, view);
    cache->setTransform(platform::D3DTS_PROJECTION, projection);
  }
}

void ShaderSharedValues::copyCameraMatrices(ShaderSharedValues& values,
                                            ShaderCameraSource* camera) {
  // The input's view of the mode already says Player while the application
  // forces the player camera.
  if (inputCameraMode() == CAMERA_MODE_STILLFRAME) return;
  if (camera) camera->copyCameraMatrices(values);
}
