// The rain tracer's renderer over the render core: the "ProcRainMap" slot
// whose target draws the scene's models from above with the height-encoding
// pass (the tracing programs, or on a device without shaders the
// height-writing texture stages), and the read-back of each segment's
// pixels into its BGRA image.
#pragma once

#include <cstdint>
#include <vector>

#include "render/height_trace_stages.h"
#include "render/texture_slot.h"
#include "world/rain_map_tracer.h"

class ProcRenderTarget;

class RainTargetRenderer final : public RainSegmentRenderer {
 public:
  // Read-back attempts while the device is still drawing into the target.
  static constexpr int kReadBackTries = 64;

  RainTargetRenderer() = default;
  ~RainTargetRenderer() override;
  RainTargetRenderer(const RainTargetRenderer&) = delete;
  RainTargetRenderer& operator=(const RainTargetRenderer&) = delete;

  // Releases the slot, sets it again and allocates it at quality 1, the
  // target sized to one segment.
  bool prepare(int32_t segmentWidth, int32_t segmentHeight) override;
  bool renderSegment(float centreX, float centreZ, float sizeX, float sizeZ, float top,
                     float bottom, int32_t width, int32_t height,
                     std::vector<uint8_t>& bgra) override;
  // Lets go of the slot's target.
  void release() override;

  TextureSlot& slot() { return m_slot; }
  // The stages the fixed-function path writes the heights with (their
  // ramp made by `prepare` on such a device only).
  const HeightTraceStages& heightStages() const { return m_stages; }

 private:
  // The slot's target, or null.
  ProcRenderTarget* target() const;
  // Copies the target's level 0 into `bgra` (width x height, 4 bytes a
  // pixel); false (logged) when the surface cannot be read.
  bool readBack(ProcRenderTarget& target, int32_t width, int32_t height,
                std::vector<uint8_t>& bgra);

  TextureSlot m_slot;
  HeightTraceStages m_stages;
};
