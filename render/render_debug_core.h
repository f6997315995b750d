// The render core's debug side: 33 overlay items of the interface with a
// value beside each, the watched object, a scratch buffer, the clear colour
// of the procedural targets (set by the sky), a two-stage smoother and the
// counters record.
#pragma once

#include <cstdint>

#include "core/float_smoother.h"
#include "core/grow_array.h"

class StillFrameService;
class StillFrameItemView;

class RenderDebugCore {
 public:
  static constexpr int kOverlays = 33;
  static constexpr uint32_t kStartColour = 0xFF406080;

  RenderDebugCore();
  ~RenderDebugCore();
  RenderDebugCore(const RenderDebugCore&) = delete;
  RenderDebugCore& operator=(const RenderDebugCore&) = delete;

  // The registry whose items the overlays are; without one the slots are
  // only cleared.
  void setItemRegistry(StillFrameService* items) { m_items = items; }
  // Frees the buffer, clears the watched object and deletes every overlay
  // item that is set.
  void clearOverlays();
  bool init();

  StillFrameItemView* overlays[kOverlays] = {};
  float overlayValues[kOverlays] = {};
  uint32_t watchedObject = 0;  // an object handle; 0 for none
  GrowArray<uint8_t> buffer;
  uint32_t clearColour = kStartColour;  // a D3DCOLOR
  FloatSmoother smoother;
  struct Counters {
    GrowArray<int32_t> values;
  } counters;

 private:
  StillFrameService* m_items = nullptr;
};
