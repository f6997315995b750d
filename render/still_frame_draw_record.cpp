// Where a draw record is queued: the render core's interface system unless
// another queue is connected.
#include "render/still_frame_draw_record.h"

#include "render/render_core.h"
#include "render/still_frame_services.h"

namespace {

StillFrameData*& connectedQueue() {
  static StillFrameData* queue = nullptr;
  return queue;
}

}  // namespace

StillFrameData* stillFrameDrawQueue() {
  if (StillFrameData* queue = connectedQueue()) return queue;
  if (g_renderCore && g_renderCore->stillFrame) return &g_renderCore->stillFrame->data();
  return nullptr;
}

void connectStillFrameDrawQueue(StillFrameData* queue) { connectedQueue() = queue; }
