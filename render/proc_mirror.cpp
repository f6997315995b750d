// The water reflection target and its set-up.
#include "render/proc_mirror.h"

#include "core/game_time.h"
#include "core/log.h"
#include "render/frame_passes.h"
#include "render/proc_hdr.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_scene_services.h"
#include "render/target_slot_options.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "render/video_system.h"

namespace {

// The current camera mode, as the camera's render call takes it.
constexpr int32_t kCurrentCameraMode = 10;

// Asks the texture manager by the slot's name, because the slot itself has no handler when this is
// called. Null when there is no manager, no such handler, or one of another type.
ProcMirror* registeredMirror(TextureSlot& slot) {
  if (!g_renderCore || !g_renderCore->textureManager) return nullptr;
  return dynamic_cast<ProcMirror*>(g_renderCore->textureManager->findHandler(slot.name));
}

void sizeMirror(ProcMirror& mirror, const VideoSystem& video) {
  const platform::D3DPRESENT_PARAMETERS& present = video.device.presentParameters;
  mirror.format = present.BackBufferFormat;
  // Only details 2 keeps the full size; other values halve each side, rounding down: 1366 x 769
  // becomes 683 x 384.
  const int32_t shift = video.profile().details == 2 ? 0 : 1;
  mirror.width = int32_t(present.BackBufferWidth) >> shift;
  mirror.height = int32_t(present.BackBufferHeight) >> shift;
}

}  // namespace

ProcMirror::ProcMirror() {
  name = kName;
  width = -1;
  height = -1;
  format = 0;
  depthBuffer = true;
}

bool ProcMirror::allocate() { return allocateHdrTarget(*this); }

// The values are copied, so the caller's arrays need not outlive the call. Giving the same plane
// again still causes a new draw.
void ProcMirror::setCamera(const float point[3], const float normal[3]) {
  for (int i = 0; i < 3; ++i) {
    planePoint[i] = point[i];
    planeNormal[i] = normal[i];
  }
  dirty = true;
}

bool ProcMirror::render() {
  if (!texture) return false;
  // With no new plane the image already in the texture stands, which counts as success.
  if (!dirty) return true;
  dirty = false;
  FramePassScope pass(FramePass::kMirror);
  if (beginRender(true)) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime);
    RenderSceneService* scene = renderCoreServices().scene;
    RenderSceneCamera* camera = scene ? scene->currentCamera() : nullptr;
    if (camera && g_renderLists) {
      g_renderLists->lock();
      // The planes set here for the mirror are undone by `restoreClipPlanes` once the scene is
      // drawn, so the shared camera does not carry them into later draws. The render lists stay
      // locked from before this call until the drawing is over.
      camera->computeClipPlanes(planePoint, planeNormal, frame);
      g_renderLists->prepare();
      camera->renderScene(true, kCurrentCameraMode);
      g_renderLists->unlock();
      camera->restoreClipPlanes();
    }
  }
  endRender();
  return true;
}

bool reflectionWanted() {
  if (!g_video) return false;
  const VideoSettings& profile = g_video->profile();
  return profile.details > 0 && profile.waterReflection == 1 && profile.water > 0;
}

ProcMirror* reflectionTarget() {
  // The wish for reflections is tested first, so a mirror still held by the table is not handed
  // out once the profile turns them off. A slot with no handler, or one of another type, also
  // gives null.
  if (!reflectionWanted() || !g_renderCore || !g_renderCore->procTextures) return nullptr;
  TextureSlot* slot = g_renderCore->procTextures->find("ProcMirror");
  return slot ? dynamic_cast<ProcMirror*>(slot->currentHandler()) : nullptr;
}

bool createReflectionTarget(ProcTextureTable& table) {
  TextureSlot* slot = table.find("ProcMirror");
  if (!slot || !g_video) return false;
  // Reflections being off is a normal outcome: the slot is emptied and the result is true. False
  // is left for a missing slot, missing video or a failed allocation.
  if (!reflectionWanted()) {
    slot->release(1);
    return true;
  }
  if (!slot->currentHandler()) {
    // A manager that is loading makes the texture as the slot attaches it.
    if (ProcMirror* mirror = registeredMirror(*slot)) sizeMirror(*mirror, *g_video);
    if (!slot->allocateForQuality(kTargetSlotOptions)) {
      logError("Fail initialize reflection");
      slot->release(1);
      return false;
    }
  }
  // Reaches a mirror that the manager did not yet know before the allocation, which the sizing
  // above had to pass over.
  if (auto* mirror = dynamic_cast<ProcMirror*>(slot->currentHandler())) {
    sizeMirror(*mirror, *g_video);
  }
  return true;
}
