// The stand-in render core's device creation, its state cache steps and its
// least frame.
#include "render/render_core.h"

#include "core/log.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/video_system.h"

RenderCore* g_renderCore = nullptr;

RenderCore::RenderCore() : stateCache(new RenderStateCache()) {}

RenderCore::~RenderCore() = default;

bool RenderCore::initialize(int first, int second) {
  if (!first || !second) {
    if (!g_video || !g_video->device.recreate()) return logError("Can't initialize video device");
  }
  initDevice(first, second);
  if (first && second) return true;
  loadRenderSettings();
  return true;
}

bool RenderCore::initDevice(int first, int second) {
  if (!first || !second) {
    stateCache->initialize();
    stateCache->reset();
  }
  return true;
}

bool RenderCore::loadDeviceObjects() {
  stateCache->reset();
  deviceObjectsLoaded = true;
  return true;
}

bool RenderCore::renderFrame() {
  if (!g_video) return false;
  RenderDevice& device = g_video->device;
  // A device that cannot draw skips the frame; the state machine has taken
  // a step towards a usable device.
  if (!device.checkCooperative()) return false;
  if (!deviceObjectsLoaded) ensureDeviceObjects();
  if (!device.beginFrame()) return false;
  // Nothing is drawn until scenes and the interface land.
  frameCounter = frameCounter >= 999 ? 0 : frameCounter + 1;
  return true;
}
