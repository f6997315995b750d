// The debug core's overlays and its start.
#include "render/render_debug_core.h"

#include "render/still_frame_services.h"

RenderDebugCore::RenderDebugCore() { smoother.resize(2, 1.0f, 0.5f); }

// The smoother is left to report itself when it still has its stages.
RenderDebugCore::~RenderDebugCore() {
  buffer.release();
  counters.values.release();
}

void RenderDebugCore::clearOverlays() {
  buffer.release();
  watchedObject = 0;
  for (StillFrameItemView*& item : overlays) {
    if (item && m_items) m_items->deleteItem(item);
    item = nullptr;
  }
}

bool RenderDebugCore::init() {
  clearOverlays();
  return true;
}
