// The rain map tracer: segment sizes, the segment loop with its progress
// lines, the pictures of the traced segments, and the height lookup over the
// traced images.
#include "world/rain_map_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/folders.h"
#include "core/log.h"
#include "core/path_table.h"
#include "files/image_buffer.h"

namespace {

// The traced image of a scene stays within 16384 pixels a side (a square
// of 1365 units at 12 samples a unit); larger boxes are refused.
constexpr int32_t kMaxPixels = 16384;

// Doubles from 1 until the value is reached, so 1200 gives 2048 and anything up to 1 gives 1. The
// cap of 32768 keeps p from overflowing; the caller has already refused sizes above 16384.
int32_t powerOfTwoNotBelow(double value) {
  int32_t p = 1;
  while (double(p) < value && p < kMaxPixels * 2) p *= 2;
  return p;
}

// Each traced segment that hit a surface is kept as a picture in "RainMap"
// in the log folder of the per-user folder (none while that is unknown).
void saveSegmentImage(int32_t column, int32_t row, int32_t width, int32_t height,
                      const std::vector<uint8_t>& bgra) {
  const std::string user = g_paths ? g_paths->get(PATH_USER_FOLDER) : std::string();
  if (user.empty()) return;
  char name[48];
  std::snprintf(name, sizeof name, "rain%i_%i.tga", column, row);
  const std::string path = joinPath(joinPath(joinPath(user, "log"), "RainMap"), name);
  createFoldersForFile(path);
  ImageBuffer image;
  if (!image.allocate(width, height, 4)) return;
  const size_t rowBytes = size_t(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image.pixelAt(0, y), bgra.data() + size_t(y) * rowBytes, rowBytes);
  }
  image.saveToFile(path, ImageBuffer::SAVE_TGA, 0);
}

}  // namespace

bool RainTracePlan::make(const Vector3& sceneMin, const Vector3& sceneMax, const Vector3& userMin,
                         const Vector3& userMax, int32_t samplesPerUnit) {
  logInfo("Detected scene bounds:");
  logInfo("min(%.1f,%.1f,%.1f)", sceneMin.x, sceneMin.y, sceneMin.z);
  logInfo("max(%.1f,%.1f,%.1f)", sceneMax.x, sceneMax.y, sceneMax.z);
  logInfo("Reduce to user bounds:");
  logInfo("user_min(%.1f,%.1f,%.1f)", userMin.x, userMin.y, userMin.z);
  logInfo("user_max(%.1f,%.1f,%.1f)", userMax.x, userMax.y, userMax.z);
  min = Vector3(std::max(sceneMin.x, userMin.x), std::max(sceneMin.y, userMin.y),
                std::max(sceneMin.z, userMin.z));
  max = Vector3(std::min(sceneMax.x, userMax.x), std::min(sceneMax.y, userMax.y),
                std::min(sceneMax.z, userMax.z));
  logInfo("Generate rain for bounds:");
  logInfo("rain_min(%.1f,%.1f,%.1f)", min.x, min.y, min.z);
  logInfo("rain_max(%.1f,%.1f,%.1f)", max.x, max.y, max.z);
  // Only y may have equal limits: a flat scene can be traced, but a box without width or depth has
  // no area to cut into cells.
  const bool finite = std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z) &&
                      std::isfinite(max.x) && std::isfinite(max.y) && std::isfinite(max.z);
  // A box the cut leaves empty would size every list negatively.
  if (!finite || !(max.x > min.x) || !(max.z > min.z) || !(max.y >= min.y)) {
    return logError("Can't generate rain map: empty bounds");
  }
  if (samplesPerUnit <= 0 || samplesPerUnit > RainGrid::kMaxSamplesPerUnit) {
    return logError("Can't generate rain map: %i samples per unit out of range", samplesPerUnit);
  }
  centreX = (min.x + max.x) * 0.5f;
  centreZ = (min.z + max.z) * 0.5f;
  // The margin below matters to the encoding: a surface at min.y lies 10 units above the bottom
  // and is stored as 10000, while a stored 0 means that nothing was hit.
  top = max.y + 10.0f;
  bottom = min.y - 10.0f;
  // Rounds each extent up to whole cells: 95 units become 100. The centre stays, so the rectangle
  // reaches 2.5 units past the cut box on both sides.
  const double w = std::ceil(double(max.x - min.x) * 0.1) * 10.0;
  const double d = std::ceil(double(max.z - min.z) * 0.1) * 10.0;
  // Compared as doubles before any narrowing, so a huge box cannot overflow an int32_t. At 12
  // samples a unit, 1360 units (16320) pass and 1370 (16440) are refused.
  if (w * samplesPerUnit > kMaxPixels || d * samplesPerUnit > kMaxPixels) {
    return logError("Can't generate rain map: bounds too large");
  }
  width = float(w);
  depth = float(d);
  // Rounding up makes the image finer than asked: 100 units at 12 samples need 1200 pixels and get
  // 2048, or 20.48 a unit. The tracer's place() derives that real scale.
  pixelWidth = powerOfTwoNotBelow(w * samplesPerUnit);
  pixelHeight = powerOfTwoNotBelow(d * samplesPerUnit);
  return true;
}

// Expects power-of-two sizes, as the plan makes them, so that the segments divide the image
// without a remainder: 2048 pixels give two segments of 1024, and 512 give one of 512.
bool RainMapTracer::init(int32_t pixelWidth, int32_t pixelHeight, RainSegmentRenderer* renderer) {
  release();
  if (pixelWidth <= 0 || pixelHeight <= 0) return false;
  m_pixelWidth = pixelWidth;
  m_pixelHeight = pixelHeight;
  m_segmentWidth = std::min(pixelWidth, kMaxSegment);
  m_segmentHeight = std::min(pixelHeight, kMaxSegment);
  m_across = pixelWidth / m_segmentWidth;
  m_down = pixelHeight / m_segmentHeight;
  m_images.assign(size_t(m_across) * size_t(m_down), {});
  m_renderer = renderer;
  if (!m_renderer || !m_renderer->prepare(m_segmentWidth, m_segmentHeight)) {
    release();
    return logError("Can't initialize rain trace render map");
  }
  return true;
}

// The renderer is borrowed, so it is released but not deleted. The images go too: heights must be
// sampled before this call, as heightAt then finds no surface anywhere.
void RainMapTracer::release() {
  if (m_renderer) m_renderer->release();
  m_renderer = nullptr;
  m_images.clear();
  m_across = m_down = 0;
}

// Needs the pixel sizes from init. A width or depth of zero gives a scale of 0 instead of a
// division by zero.
void RainMapTracer::place(float originX, float originZ, float width, float depth, float bottom) {
  m_originX = originX;
  m_originZ = originZ;
  m_pixelsPerUnitX = width > 0.0f ? float(m_pixelWidth) / width : 0.0f;
  m_pixelsPerUnitZ = depth > 0.0f ? float(m_pixelHeight) / depth : 0.0f;
  m_bottom = bottom;
}

bool RainMapTracer::trace(float centreX, float centreZ, float width, float depth, float top,
                          float bottom) {
  if (!m_renderer || m_images.empty()) return false;
  place(centreX - width * 0.5f, centreZ - depth * 0.5f, width, depth, bottom);
  logInfo("Prepare rain map render tracer (%ix%i)...", m_across, m_down);
  const float sizeX = width / float(m_across), sizeZ = depth / float(m_down);
  const int32_t total = m_across * m_down;
  int32_t done = 0, logged = 0;
  for (int32_t i = 0; i < m_across; ++i) {
    for (int32_t j = 0; j < m_down; ++j) {
      if (!renderSegment(i, j, sizeX, sizeZ, top)) {
        // One failed segment discards the images already traced, so no height can come from a
        // half-finished map.
        release();
        return logError("Can't render rain segment [%i:%i]", i, j);
      }
      const double progress = double(++done) / double(total) * 100.0;
      // Logs at most one line per segment and skips those within a percent already logged. With
      // four segments the lines read 26, 51, 76 and 100; the min keeps the last from showing 101.
      if (progress > double(logged)) {
        logged = std::min(int32_t(std::floor(progress)) + 1, 100);
        logInfo("rain map progress = %i%%", logged);
      }
    }
  }
  logInfo("Rain map render tracer is DONE");
  return true;
}

bool RainMapTracer::renderSegment(int32_t column, int32_t row, float sizeX, float sizeZ,
                                  float top) {
  // The half step moves from the segment's low edge to its centre, which is what the renderer
  // takes.
  const float cx = m_originX + sizeX * (float(column) + 0.5f);
  const float cz = m_originZ + sizeZ * (float(row) + 0.5f);
  std::vector<uint8_t>& pixels = image(column, row);
  const size_t bytes = size_t(m_segmentWidth) * size_t(m_segmentHeight) * 4;
  if (pixels.size() != bytes) pixels.assign(bytes, 0);
  // The renderer may resize the vector it is given, so the size is checked again; heightAt indexes
  // into it without a further check.
  if (!m_renderer->renderSegment(cx, cz, sizeX, sizeZ, top, m_bottom, m_segmentWidth,
                                 m_segmentHeight, pixels) ||
      pixels.size() != bytes) {
    pixels.clear();
    return logError("Can't generate rain map [%i:%i]", column, row);
  }
  // Byte 3 of each BGRA pixel is alpha, and the scan stops at the first one that is not 0. A
  // segment without a hit still counts as success and merely gets no picture.
  bool empty = true;
  for (size_t p = 3; p < bytes && empty; p += 4) empty = pixels[p] == 0;
  if (empty) {
    logInfo("Rain map segment [%i_%i] is empty", column, row);
    return true;
  }
  saveSegmentImage(column, row, m_segmentWidth, m_segmentHeight, pixels);
  return true;
}

float RainMapTracer::heightAt(float x, float z) const {
  // Floor, not a cast, keeps a point just outside the low edge at -1 instead of pulling it into
  // pixel 0. The negated range test also turns away NaN, before anything is converted to an
  // integer.
  const double cu = std::floor(double(x - m_originX) * m_pixelsPerUnitX);
  const double cv = std::floor(double(z - m_originZ) * m_pixelsPerUnitZ);
  if (!(cu >= 0 && cu < m_pixelWidth && cv >= 0 && cv < m_pixelHeight) || m_images.empty()) {
    return kRainNoSurface;
  }
  const int32_t c = int32_t(cu), d = int32_t(cv);
  // Splits the image pixel into a segment and a place within it: with segments of 1024, pixel 1500
  // is column 1, local pixel 476.
  const int32_t column = c / m_segmentWidth, row = d / m_segmentHeight;
  const std::vector<uint8_t>& pixels = m_images[size_t(row) * size_t(m_across) + size_t(column)];
  if (pixels.empty()) return kRainNoSurface;
  const size_t at =
      (size_t(d % m_segmentHeight) * size_t(m_segmentWidth) + size_t(c % m_segmentWidth)) * 4;
  const uint8_t blue = pixels[at], green = pixels[at + 1], red = pixels[at + 2];
  if (red == 0 && green == 0 && blue == 0) return kRainNoSurface;
  // Thousandths of a unit above the bottom: red 0, green 39 and blue 55 give 9945 + 55 = 10000, so
  // 10 units. The largest sum, 16646655, fits an int32_t.
  return float((int32_t(red) * 65025 + int32_t(green) * 255 + int32_t(blue)) * 0.001) + m_bottom;
}
