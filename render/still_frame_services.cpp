// Where draw records are queued and script items are found: the render
// core's interface system unless another queue is connected.
#include "render/still_frame_services.h"

#include "render/render_core.h"

namespace {

StillFrameDrawQueue*& connectedQueue() {
  static StillFrameDrawQueue* queue = nullptr;
  return queue;
}

}  // namespace

StillFrameDrawQueue* stillFrameDrawQueue() {
  if (StillFrameDrawQueue* queue = connectedQueue()) return queue;
  if (g_renderCore && g_renderCore->stillFrame) return &g_renderCore->stillFrame->drawQueue();
  return nullptr;
}

void connectStillFrameDrawQueue(StillFrameDrawQueue* queue) { connectedQueue() = queue; }

StillFrameItemView* stillFrameItemFromScript(lua_State* state, int index) {
  if (!g_renderCore || !g_renderCore->stillFrame) return nullptr;
  return g_renderCore->stillFrame->itemFromScript(state, index);
}
