// Tracing a scene from above for its rain map: the traced rectangle cut into
// segments of at most 1024 x 1024 pixels, one BGRA image per segment whose
// pixels hold the height of the first surface above the bottom in
// millimetres (red x 65025 + green x 255 + blue), and the height lookup the
// grid build samples.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"
#include "world/rain_grid.h"

// What the generation traces over: the bounds cut to the user bounds, the
// rectangle of whole cells centred on them, and the image size.
struct RainTracePlan {
  Vector3 min, max;
  float centreX = 0.0f, centreZ = 0.0f;
  float top = 0.0f, bottom = 0.0f;
  float width = 0.0f, depth = 0.0f;  // whole cells of 10 units
  int32_t pixelWidth = 0, pixelHeight = 0;

  // False (logged) when the cut box is empty, not finite or too large to
  // trace.
  bool make(const Vector3& sceneMin, const Vector3& sceneMax, const Vector3& userMin,
            const Vector3& userMax, int32_t samplesPerUnit);
};

// Renders one segment of the scene from above into a BGRA image of
// width x height pixels (row 0 at the low z edge); false on failure, with
// the renderer's own message. `prepare` readies the render target for
// segments of that size.
class RainSegmentRenderer {
 public:
  virtual ~RainSegmentRenderer() = default;
  virtual bool prepare(int32_t segmentWidth, int32_t segmentHeight) = 0;
  virtual bool renderSegment(float centreX, float centreZ, float sizeX, float sizeZ, float top,
                             float bottom, int32_t width, int32_t height,
                             std::vector<uint8_t>& bgra) = 0;
  // Lets go of what `prepare` readied; the tracer's release calls it.
  virtual void release() {}
};

class RainMapTracer final : public RainHeightSource {
 public:
  static constexpr int32_t kMaxSegment = 1024;

  // Sizes the segments and the image table, and readies the renderer.
  // `renderer` may be none: no render target to trace with.
  bool init(int32_t pixelWidth, int32_t pixelHeight, RainSegmentRenderer* renderer);
  // Renders every segment of the rectangle, column by column.
  bool trace(float centreX, float centreZ, float width, float depth, float top, float bottom);
  void release();

  float heightAt(float x, float z) const override;

  int32_t segmentsAcross() const { return m_across; }
  int32_t segmentsDown() const { return m_down; }
  // The image of a segment (empty when it has none).
  std::vector<uint8_t>& image(int32_t column, int32_t row) {
    return m_images[size_t(row) * size_t(m_across) + size_t(column)];
  }
  // Places the traced rectangle without rendering (the images are filled by
  // the caller).
  void place(float originX, float originZ, float width, float depth, float bottom);

 private:
  bool renderSegment(int32_t column, int32_t row, float sizeX, float sizeZ, float top);

  RainSegmentRenderer* m_renderer = nullptr;
  int32_t m_pixelWidth = 0, m_pixelHeight = 0;
  int32_t m_segmentWidth = 0, m_segmentHeight = 0;
  int32_t m_across = 0, m_down = 0;
  std::vector<std::vector<uint8_t>> m_images;
  float m_originX = 0.0f, m_originZ = 0.0f;
  float m_pixelsPerUnitX = 0.0f, m_pixelsPerUnitZ = 0.0f;
  float m_bottom = 0.0f;
};
