// The render core's frame: model maintenance, the device check, the camera
// and the render lists, the scene with its post effects, the interface, and
// the interface-only frames of the splash and the loading screens, and the
// copy of the last frame into "procscreenshot".
#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/log.h"
#include "render/current_parts.h"
#include "render/frame_passes.h"
#include "render/proc_screenshot.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_resources.h"
#include "render/render_scene_services.h"
#include "render/render_state_cache.h"
#include "render/still_frame_services.h"
#include "render/texture_manager.h"
#include "render/video_system.h"

using namespace platform;

namespace {

constexpr double kModelMaintenancePeriod = 5.0;

int32_t effectiveCameraMode() {
  RenderApplicationService* application = renderCoreServices().application;
  return application ? application->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
}

}  // namespace

void RenderCore::maintainModels() {
  if (!g_gameTime) return;
  const double now = g_gameTime->frameRealTime();
  const double since = now - lastModelTouch;
  if (lastModelTouch >= 0.0 && since >= 0.0 && since <= kModelMaintenancePeriod) return;
  lastModelTouch = now;
  for (ModelDataManager::Item* item : modelData().items) {
    if (item->holder.dataInMemory() && item->holder.resource) item->holder.resource->maintain();
  }
}

bool RenderCore::renderFrame() {
  maintainModels();
  if (!g_video) return false;
  RenderDevice& device = g_video->device;
  // A device that cannot draw skips the frame; the device state machine has
  // taken its step towards a usable device.
  if (!device.checkCooperative()) return false;
  if (!deviceObjectsLoaded) ensureDeviceObjects();
  RenderSceneCamera* camera = currentCamera();
  if (camera && effectiveCameraMode() != CAMERA_MODE_STILLFRAME) {
    camera->prepareFrame();
    renderLists->lock();
    renderLists->prepare();
    if (RenderSceneService* scene = renderCoreServices().scene) {
      FramePassScope pass(FramePass::kShadowAtlas);
      scene->renderSoftShadows(*camera);
    }
  }
  if (!device.beginFrame()) {
    // Left locked, the lists would refuse every new object from now on.
    renderLists->unlock();
    return false;
  }
  // In the still-frame mode the buckets still hold the last prepare's
  // entries, and the scene is drawn from them.
  if (camera) renderSceneWithPostEffects(*camera);
  drawStillFrame();
  renderLists->unlock();
  frameCounter = frameCounter >= 999 ? 0 : frameCounter + 1;
  return true;
}

bool RenderCore::renderSceneWithPostEffects(RenderSceneCamera& camera) {
  {
    FramePassScope pass(FramePass::kScene);
    camera.drawScene();
  }
  if (g_video && !detailsMinimum()) {
    RenderApplicationService* application = renderCoreServices().application;
    const bool allowed = !application || application->activityAllowsPostEffects();
    if (allowed && postEffects == 1) {
      RenderDevice& device = g_video->device;
      VideoSettings& profile = g_video->profile();
      if (profile.ppDepth == 1) {
        FramePassScope pass(FramePass::kDepth);
        // The depth pass writes the scene depth into the back buffer's alpha.
        stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 8);
        if (device.d3dDevice) device.d3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        camera.drawDepthPass();
        stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 7);
      }
      if (!device.endScene()) return false;
      if (!renderHdrEffects()) {
        profile.ppBloom = 0;
        profile.ppDepth = 0;
        logSystemError("Failed Post-processing effects disabled");
      }
      if (!device.beginScene()) return false;
    } else {
      hidePostEffectLayers(true, true);
    }
  }
  if (sky && sky->hasPendingBatch()) sky->drawPendingBatch();
  return true;
}

bool RenderCore::drawStillFrame() {
  FramePassScope pass(FramePass::kInterface);
  if (stillFrame) stillFrame->render(1);
  if (sky && sky->hasPendingBatch()) sky->drawPendingBatch();
  if (stillFrame) stillFrame->render(0);
  return true;
}

bool RenderCore::drawStillFrameOnly() {
  if (!g_video) return false;
  RenderDevice& device = g_video->device;
  if (!device.beginFrame()) return false;
  if (stillFrame) stillFrame->render(0);
  return device.endFrameAndPresent();
}

bool RenderCore::updateStillFrame(const TimeFrame& frame) {
  return stillFrame ? stillFrame->update(frame) : true;
}

bool RenderCore::captureScreenShotTexture() {
  if (!textureManager) return false;
  auto* shot = dynamic_cast<ProcScreenShot*>(textureManager->findHandler(ProcScreenShot::kName));
  return shot && shot->capture();
}
