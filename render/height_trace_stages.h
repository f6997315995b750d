// The fixed-function way of drawing heights from above: three texture
// stages that read one ramp texture through coordinates generated from the
// camera-space position, so that every pixel of a surface gets the height
// of that surface above a bottom, in millimetres, as
// red x 65025 + green x 255 + blue (each channel 0 to 254), with alpha 255.
// With the view set to identity the camera-space position is the world
// position: each stage's texture transform turns its y into the ramp
// coordinate of its channel. The ramp is 255 texels wide, read with point
// sampling and wrapped along u; its rows hold blue, green and red.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class MaterialStateBlock;
class RenderStateCache;

class HeightTraceStages {
 public:
  static constexpr uint32_t kRampWidth = 255;
  static constexpr uint32_t kRampRows = 4;
  static constexpr int kStages = 3;

  HeightTraceStages() = default;
  ~HeightTraceStages() { release(); }
  HeightTraceStages(const HeightTraceStages&) = delete;
  HeightTraceStages& operator=(const HeightTraceStages&) = delete;

  // Makes the ramp texture on the device (managed, so that it outlives a
  // reset); false when the device refuses it.
  bool create(platform::IDirect3DDevice9* device);
  void release();
  platform::IDirect3DTexture9* ramp() const { return m_ramp; }

  // The height every pixel is measured from.
  void setBottom(float bottom) { m_bottom = bottom; }
  float bottom() const { return m_bottom; }

  // Stage `stage`'s texture transform (row vectors): u = ((y - bottom) x
  // 1000 + 0.5) / 255^stage, v the middle of the stage's ramp row. The half
  // millimetre keeps a height on a whole millimetre off the texel edge.
  static platform::D3DMATRIX stageTransform(int stage, float bottom);
  // The texel of the ramp at (column, row), as A8R8G8B8.
  static uint32_t rampTexel(uint32_t column, uint32_t row);

  // Writes the stages, their samplers and transforms and the draw's render
  // states into the cache, and the ramp into the material state's stages.
  void apply(RenderStateCache& cache, MaterialStateBlock& state) const;
  // The same straight onto a device (for a device without the cache).
  void applyToDevice(platform::IDirect3DDevice9* device) const;
  // Undoes what the passes after a trace would inherit: each stage reads
  // its own coordinate set untransformed, wraps, and holds no ramp.
  static void restore(RenderStateCache& cache, MaterialStateBlock& state);

  // The stages of the trace being drawn, if any; the pass of each surface
  // draws with them.
  static const HeightTraceStages* active();
  // Makes `stages` the active ones for the life of the scope.
  class Scope {
   public:
    explicit Scope(const HeightTraceStages* stages);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const HeightTraceStages* m_previous;
  };

 private:
  template <typename Sink>
  void describe(Sink& sink) const;

  platform::IDirect3DTexture9* m_ramp = nullptr;
  float m_bottom = 0.0f;
};
