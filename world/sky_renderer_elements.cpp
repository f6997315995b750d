// The element adder of the quad batcher: one interface draw record, or one
// element of it, becomes staged quads (colour, rectangle, both texture
// coordinate sets, crop, tiling or a deformation grid with soft edges, wave
// effects, the record's transforms), and joins the open batch or opens one.
// Once one element of a record has joined its batch, the record's plain
// elements (one quad each, nothing moving them) are staged in one loop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/game_time.h"
#include "core/log.h"
#include "render/still_frame_draw_record.h"
#include "render/texture_slot.h"
#include "world/sky_renderer.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFadeBand = 0.15f;

struct Corner {
  float u, v;
};

// The two corners of a texture-coordinates block and whether it runs
// transposed.
struct CoordRange {
  Corner c0{0.0f, 0.0f};
  Corner c1{1.0f, 1.0f};
  bool transposed = false;

  // The coordinates at (fx, fy) of the rectangle, both 0..1.
  Corner at(float fx, float fy) const {
    const float su = transposed ? fy : fx;
    const float sv = transposed ? fx : fy;
    return Corner{c0.u + (c1.u - c0.u) * su, c0.v + (c1.v - c0.v) * sv};
  }
};

CoordRange coordRange(const StillFrameTexCoords& block, bool swaps) {
  CoordRange range;
  const uint32_t flags = block.flags;
  if (!(flags & StillFrameTexCoords::kUsed) || (flags & StillFrameTexCoords::kIgnored)) {
    return range;
  }
  range.c0 = Corner{block.u0, block.v0};
  range.c1 = Corner{block.u1, block.v1};
  range.transposed = (flags & StillFrameTexCoords::kTransposed) != 0;
  if (!swaps) return range;
  if (range.transposed) {
    if (flags & StillFrameTexCoords::kSwapU) std::swap(range.c0.u, range.c0.v);
    if (flags & StillFrameTexCoords::kSwapV) std::swap(range.c1.u, range.c1.v);
  } else {
    if (flags & StillFrameTexCoords::kSwapU) std::swap(range.c0.u, range.c1.u);
    if (flags & StillFrameTexCoords::kSwapV) std::swap(range.c0.v, range.c1.v);
  }
  return range;
}

bool flagsUsed(uint32_t flags) {
  return (flags & StillFrameTexCoords::kUsed) && !(flags & StillFrameTexCoords::kIgnored);
}

bool blockUsed(const StillFrameTexCoords& block) { return flagsUsed(block.flags); }

// The coordinates of a range at the four corners of a quad, in vertex order.
void cornersOf(const CoordRange& range, Corner out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = range.at(float(k & 1), float(k >> 1));
}

// An element's coordinates block: its frame flags and the floats whose bits
// its rectangle holds.
StillFrameTexCoords elementCoords(const ParticleQuad& quad) {
  StillFrameTexCoords block;
  block.flags = quad.frameFlags;
  float values[4];
  std::memcpy(values, quad.frameRect, sizeof values);
  block.u0 = values[0], block.v0 = values[1], block.u1 = values[2], block.v1 = values[3];
  return block;
}

Corner textureTransform(const Matrix34& m, Corner c) {
  return Corner{c.u * m.axes.row[0].x + c.v * m.axes.row[1].x + m.t.x,
                c.u * m.axes.row[0].y + c.v * m.axes.row[1].y + m.t.y};
}

float unit(float value) {
  if (!(value > 0.0f)) return 0.0f;  // also a value that is not a number
  return value > 1.0f ? 1.0f : value;
}

uint32_t packColour(float r, float g, float b, float a) {
  const uint32_t alpha = uint32_t(unit(a) * 255.0f);
  const uint32_t red = uint32_t(unit(r) * 255.0f);
  const uint32_t green = uint32_t(unit(g) * 255.0f);
  const uint32_t blue = uint32_t(unit(b) * 255.0f);
  return alpha << 24 | red << 16 | green << 8 | blue;
}

// An element's colour times the record's, packed.
uint32_t elementColour(const StillFrameDrawRecord& record, uint32_t c) {
  // The float nearest 1/255 lies above it, so 255 still unpacks to 1.
  const float toUnit = 1.0f / 255.0f;
  const float a = record.alpha * (float(c >> 24) * toUnit);
  const float r = record.colour[0] * (float((c >> 16) & 0xFF) * toUnit);
  const float g = record.colour[1] * (float((c >> 8) & 0xFF) * toUnit);
  const float b = record.colour[2] * (float(c & 0xFF) * toUnit);
  return packColour(r, g, b, a);
}

// Moves `edgeLow`/`edgeHigh` by a crop and the matching texture bound.
void applyCrop(float crop, float& edgeLow, float& edgeHigh, float& boundLow, float& boundHigh) {
  if (crop == 0.0f) return;
  const float span = boundHigh - boundLow;
  if (crop > 0.0f) {
    edgeLow += crop;
    boundLow += crop * span;
  } else {
    edgeHigh += crop;
    boundHigh += crop * span;
  }
}

// The corners of one element's quad: its rectangle after the crop, the
// centre of the rectangle before it and the element's angle.
struct QuadShape {
  float x0, y0, x1, y1;
  float centreX, centreY;
  float angle;
};

// One quad, turned about the centre by the angle when `turn`, through
// `final`, in vertex order.
// Four floats or words moved as one 16-byte store.
using Lanes = float __attribute__((vector_size(16)));
using WordLanes = uint32_t __attribute__((vector_size(16)));

template <typename V>
inline void storeLanes(unsigned char* at, const V& lanes) {
  std::memcpy(at, &lanes, sizeof lanes);
}

// A final transform's rows as lanes, for the quads at z 0 of one record.
struct QuadPlacement {
  explicit QuadPlacement(const Matrix34& final) {
    const Vector3* r = final.axes.row;
    const Vector3& t = final.t;
    const float z = 0.0f;
    across = Lanes{r[0].x, r[0].y, r[0].z, 0.0f};
    down = Lanes{r[1].x, r[1].y, r[1].z, 0.0f};
    origin = Lanes{z * r[2].x + t.x, z * r[2].y + t.y, z * r[2].z + t.z, 0.0f};
  }
  Lanes across, down, origin;
};

// One vertex in three overlapping 16-byte stores: position with the zero
// normal x, then normal y and z, the colour and a first u that the last
// store rewrites with both coordinate pairs.
inline void writeVertex(unsigned char* at, const Lanes& position, const WordLanes& middle,
                        const Corner& t0, const Corner& t1) {
  static_assert(offsetof(SkyVertex, ny) == 16 && offsetof(SkyVertex, u0) == 28,
                "the stores follow the vertex layout");
  storeLanes(at, position);
  storeLanes(at + offsetof(SkyVertex, ny), middle);
  const Lanes coords = {t0.u, t0.v, t1.u, t1.v};
  storeLanes(at + offsetof(SkyVertex, u0), coords);
}

// One quad's four vertices; corner k lies at (k & 1, k >> 1) of the
// rectangle, turned about its centre when `turn`.
inline void writeQuad(SkyVertex* out, const QuadShape& shape, bool turn, const Corner t0[4],
                      const Corner t1[4], uint32_t colour, const QuadPlacement& place) {
  const WordLanes middle = {0u, 0u, colour, 0u};
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  constexpr size_t kStride = sizeof(SkyVertex);
  if (!turn) {
    const Lanes left = place.across * shape.x0, right = place.across * shape.x1;
    const Lanes top = place.down * shape.y0 + place.origin;
    const Lanes bottom = place.down * shape.y1 + place.origin;
    writeVertex(bytes, left + top, middle, t0[0], t1[0]);
    writeVertex(bytes + kStride, right + top, middle, t0[1], t1[1]);
    writeVertex(bytes + 2 * kStride, left + bottom, middle, t0[2], t1[2]);
    writeVertex(bytes + 3 * kStride, right + bottom, middle, t0[3], t1[3]);
    return;
  }
  const float centreX = shape.centreX, centreY = shape.centreY;
  const float c = std::cos(shape.angle), sn = std::sin(shape.angle);
  for (int k = 0; k < 4; ++k, bytes += kStride) {
    const float dx = (k & 1 ? shape.x1 : shape.x0) - centreX;
    const float dy = (k >> 1 ? shape.y1 : shape.y0) - centreY;
    const float x = centreX + dx * c - dy * sn, y = centreY + dx * sn + dy * c;
    writeVertex(bytes, place.across * x + place.down * y + place.origin, middle, t0[k], t1[k]);
  }
}

void cropElement(const StillFrameDrawRecord& record, QuadShape& shape, CoordRange& range) {
  if (range.transposed) {
    applyCrop(record.cropY, shape.y0, shape.y1, range.c0.u, range.c1.u);
    applyCrop(record.cropX, shape.x0, shape.x1, range.c0.v, range.c1.v);
  } else {
    applyCrop(record.cropY, shape.y0, shape.y1, range.c0.v, range.c1.v);
    applyCrop(record.cropX, shape.x0, shape.x1, range.c0.u, range.c1.u);
  }
}

void rotateAbout(SkyVertex* vertices, int32_t count, float cx, float cy, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int32_t i = 0; i < count; ++i) {
    const float dx = vertices[i].x - cx, dy = vertices[i].y - cy;
    vertices[i].x = cx + dx * c - dy * s;
    vertices[i].y = cy + dx * s + dy * c;
  }
}

void centreOf(const SkyVertex* vertices, int32_t count, float& cx, float& cy) {
  double sx = 0.0, sy = 0.0;
  for (int32_t i = 0; i < count; ++i) sx += vertices[i].x, sy += vertices[i].y;
  cx = count ? float(sx / count) : 0.0f;
  cy = count ? float(sy / count) : 0.0f;
}

float wavePhase(const StillFrameWaveTerm& effect, float x, float y, double time, float phase) {
  return kTwoPi * float((x + y) * effect.a + time * effect.b + phase);
}

// p·R + T of a vertex, kept here so the per-vertex loops inline it.
inline void transformVertex(const Matrix34& m, SkyVertex& v) {
  const Vector3* r = m.axes.row;
  const float x = v.x, y = v.y, z = v.z;
  v.x = x * r[0].x + y * r[1].x + z * r[2].x + m.t.x;
  v.y = x * r[0].y + y * r[1].y + z * r[2].y + m.t.y;
  v.z = x * r[0].z + y * r[1].z + z * r[2].z + m.t.z;
}

// `first` followed by `second`.
Matrix34 composed(const Matrix34& first, const Matrix34& second) {
  Matrix34 m;
  for (int i = 0; i < 3; ++i) m.axes.row[i] = second.axes.apply(first.axes.row[i]);
  m.t = second.axes.apply(first.t).addVector3(second.t);
  return m;
}

double gameClock() { return g_gameTime ? g_gameTime->total : 0.0; }

// The number of tiles along one side, or 0 for a count that is not finite.
int64_t tileCount(float repeat) {
  const double count = std::ceil(std::fabs(double(repeat)));
  if (!std::isfinite(count)) return 0;
  return count > 1e9 ? int64_t(1e9) : int64_t(count);
}

// Cuts columns x rows to at most `limit` quads, logging the first cut.
void limitQuads(int64_t& columns, int64_t& rows, int64_t limit) {
  if (columns * rows <= limit) return;
  static bool logged = false;
  if (!logged) {
    logged = true;
    logError("Interface record asks for %lld quads; cut at %lld", (long long)(columns * rows),
             (long long)limit);
  }
  if (columns > limit) columns = limit;
  rows = std::max<int64_t>(1, std::min(rows, limit / columns));
}

}  // namespace

bool SkyRenderer::applyLayers(const std::vector<std::vector<const StillFrameDrawRecord*>>& batches) {
  bool ok = true;
  for (const auto& batch : batches) {
    for (const StillFrameDrawRecord* record : batch) {
      if (record && !addDrawRecord(*record)) ok = false;
    }
  }
  return ok;
}

// What the element adder needs of a record that is the same for each of its
// elements: worked out once a record, not once an element.
struct SkyRecordPlan {
  explicit SkyRecordPlan(const StillFrameDrawRecord& record);

  int32_t effectCount = 0;
  bool grid = false;
  bool fades = false;
  bool generate = false;
  bool keepRotation = false;
  // The record's first slot repeats with both counts at least 1: an element
  // whose block is used tiles.
  bool tiles = false;
  // Its elements are single quads placed by one transform: no effects, no
  // grid, no generated coordinates.
  bool plainElements = false;
  CoordRange secondRange;
  Corner secondCorners[4];
  // The first coordinates of an element whose block is unused: the unit
  // range, cropped and through the first texture matrix.
  Corner unusedFirstCorners[4];
  // The local and the final transform as one, for the elements that need
  // nothing between them.
  Matrix34 localAndFinal;
};

SkyRecordPlan::SkyRecordPlan(const StillFrameDrawRecord& record) {
  const StillFrameWaveTerm* effects = record.effects;
  effectCount = effects && record.effectCount > 0 ? record.effectCount : 0;
  bool gridEffect = false;
  for (int32_t i = 0; i < effectCount; ++i) {
    if (effects[i].kind >= 6 && effects[i].kind <= 8) gridEffect = true;
  }
  grid = record.gridColumns >= 1 && record.gridRows >= 1 &&
         int64_t(record.gridColumns) * record.gridRows >= 2 && record.gridAmount != 0.0f &&
         gridEffect;
  secondRange = coordRange(record.state.secondCoords, false);
  secondRange.c0 = textureTransform(record.secondTextureMatrix, secondRange.c0);
  secondRange.c1 = textureTransform(record.secondTextureMatrix, secondRange.c1);
  cornersOf(secondRange, secondCorners);
  const bool secondEnabled = record.state.secondTexture && record.state.secondTexture->enabled;
  generate = !(record.flags & StillFrameDrawRecord::kFlagNoSecondCoords) && secondEnabled;
  keepRotation = (record.flags & StillFrameDrawRecord::kFlagKeepRotation) != 0;
  localAndFinal = composed(record.inverseTransform, record.transform);
  const float repeatU = record.firstTextureMatrix.axes.row[0].x;
  const float repeatV = record.firstTextureMatrix.axes.row[1].y;
  tiles = (record.state.firstSlotFlags & (StillFrameDrawState::kRepeatU | StillFrameDrawState::kRepeatV)) &&
          repeatU >= 1.0f && repeatV >= 1.0f && tileCount(repeatU) > 0 && tileCount(repeatV) > 0;
  plainElements = effectCount == 0 && !grid && !generate;
  CoordRange unused;
  float edge0 = 0.0f, edge1 = 0.0f;
  applyCrop(record.cropY, edge0, edge1, unused.c0.v, unused.c1.v);
  applyCrop(record.cropX, edge0, edge1, unused.c0.u, unused.c1.u);
  unused.c0 = textureTransform(record.firstTextureMatrix, unused.c0);
  unused.c1 = textureTransform(record.firstTextureMatrix, unused.c1);
  cornersOf(unused, unusedFirstCorners);
}

bool SkyRenderer::addDrawRecord(const StillFrameDrawRecord& record) {
  const SkyRecordPlan plan(record);
  const int32_t size = record.quads ? int32_t(record.quadCount) : 0;
  if (size == 0) return addElement(record, -1, plan);
  bool ok = true;
  const int32_t end = std::min<int32_t>(record.endElement, size);
  int32_t i = record.reserved;
  while (i < end) {
    if (!addElement(record, i++, plan)) ok = false;
    if (plan.plainElements && canAppendTo(record)) i = appendPlainElements(record, i, end, plan);
  }
  return ok;
}

bool SkyRenderer::canAppendTo(const StillFrameDrawRecord& record) const {
  // What the element adder would find for every further element of the
  // record once one has joined its batch: the batch is the record's and
  // holds every staged vertex, the view flag is clear, the buffer exists,
  // and the record's viewport is pending and close enough not to move it.
  if (m_record != &record || m_kind != SKY_PRIMITIVE_QUADS || m_pendingCount <= 0 ||
      m_pendingCount != skyStagingVertices().count || !hasVertexBuffer() ||
      (m_flags & (kFlagKeepView | kFlagViewportMoved))) {
    return false;
  }
  if (std::memcmp(m_pendingViewport, record.viewport, sizeof m_pendingViewport) != 0) return false;
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(record.viewport[i] - m_viewport[i]) <= 1.0f)) return false;
  }
  return true;
}

int32_t SkyRenderer::appendPlainElements(const StillFrameDrawRecord& record, int32_t element,
                                         int32_t end, const SkyRecordPlan& plan) {
  SkyStagingVertices& staging = skyStagingVertices();
  const QuadPlacement place(plan.keepRotation ? record.transform : plan.localAndFinal);
  // The staging array's count, room and vertices, kept here while the loop
  // alone writes them.
  int32_t count = staging.count;
  int32_t room = staging.capacity();
  SkyVertex* vertices = staging.data();
  uint32_t packedFrom = 0, colour = 0;
  bool packed = false;
  for (; element < end; ++element) {
    const ParticleQuad& quad = record.quads[element];
    const bool used = flagsUsed(quad.frameFlags);
    if (used && plan.tiles) break;  // the general adder tiles it
    if (!packed || quad.colour != packedFrom) {
      packedFrom = quad.colour;
      colour = elementColour(record, quad.colour);
      packed = true;
    }
    QuadShape shape{quad.left, quad.firstY, quad.right, quad.secondY, 0.0f, 0.0f, quad.angle};
    const bool turn = plan.keepRotation && quad.angle != 0.0f;
    if (turn) {
      shape.centreX = (shape.x0 + shape.x1) * 0.5f, shape.centreY = (shape.y0 + shape.y1) * 0.5f;
    }
    Corner firstCorners[4];
    const Corner* first = plan.unusedFirstCorners;
    if (used) {
      CoordRange range = coordRange(elementCoords(quad), true);
      cropElement(record, shape, range);
      range.c0 = textureTransform(record.firstTextureMatrix, range.c0);
      range.c1 = textureTransform(record.firstTextureMatrix, range.c1);
      cornersOf(range, firstCorners);
      first = firstCorners;
    } else {
      float bound0 = 0.0f, bound1 = 1.0f;
      applyCrop(record.cropY, shape.y0, shape.y1, bound0, bound1);
      applyCrop(record.cropX, shape.x0, shape.x1, bound0, bound1);
    }
    if (count + 4 > room) {
      staging.count = count;
      staging.reserveMore(4, configuredCapacity());
      room = staging.capacity();
      vertices = staging.data();
    }
    writeQuad(vertices + count, shape, turn, first, plan.secondCorners, colour, place);
    count += 4;
  }
  staging.count = count;
  m_pendingCount = count;
  return element;
}

bool SkyRenderer::addDrawRecordElement(const StillFrameDrawRecord& record, int32_t element) {
  return addElement(record, element, SkyRecordPlan(record));
}

bool SkyRenderer::addElement(const StillFrameDrawRecord& record, int32_t element,
                             const SkyRecordPlan& plan) {
  if (element >= 0 && (!record.quads || element >= int32_t(record.quadCount))) {
    return logError("Interface record has no element %i", element);
  }
  // 2D records always use the screen transforms.
  setFlag(kFlagKeepView, false);
  // Made before the vertices are staged: a restore starts the batcher over.
  if (!hasVertexBuffer() && !restore(configuredCapacity())) return false;
  SkyStagingVertices& staging = skyStagingVertices();
  const int32_t first = staging.count;
  tessellate(record, element, first, plan);

  bool ok = true;
  if (m_pendingCount > 0) {
    const bool sameKind = m_kind == SKY_PRIMITIVE_QUADS || m_kind == SKY_PRIMITIVE_NONE;
    const bool sameState =
        &record == m_record || (m_record && compareLayers(record, *m_record));
    if (!sameKind || (m_flags & kFlagViewportMoved) || !sameState) ok = applySettings();
  }
  if (m_pendingCount == 0) {
    // A new batch is drawn in its own viewport.
    std::memcpy(m_viewport, m_pendingViewport, sizeof m_viewport);
    m_flags &= ~kFlagViewportMoved;
  }
  m_record = &record;
  m_pendingCount = staging.count;
  m_kind = SKY_PRIMITIVE_QUADS;
  return ok;
}

void SkyRenderer::tessellate(const StillFrameDrawRecord& record, int32_t element, int32_t first,
                             const SkyRecordPlan& plan) {
  const ParticleQuad* quad = element >= 0 ? &record.quads[element] : nullptr;
  const StillFrameDrawState& state = record.state;

  // Colour.
  const uint32_t colour = quad ? elementColour(record, quad->colour)
                               : packColour(record.colour[0], record.colour[1], record.colour[2],
                                            record.alpha);

  // Rectangle.
  QuadShape shape{-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
  if (quad) shape = QuadShape{quad->left, quad->firstY, quad->right, quad->secondY, 0.0f, 0.0f, quad->angle};
  shape.centreX = (shape.x0 + shape.x1) * 0.5f, shape.centreY = (shape.y0 + shape.y1) * 0.5f;

  // Texture coordinates and crop.
  const StillFrameTexCoords firstBlock = quad ? elementCoords(*quad) : state.firstCoords;
  CoordRange firstRange = coordRange(firstBlock, true);
  const CoordRange& secondRange = plan.secondRange;
  cropElement(record, shape, firstRange);
  const float x0 = shape.x0, y0 = shape.y0, x1 = shape.x1, y1 = shape.y1, angle = shape.angle;
  const float centreX = shape.centreX, centreY = shape.centreY;

  // Geometry.
  const StillFrameWaveTerm* effects = record.effects;
  const int32_t effectCount = plan.effectCount;
  int64_t columns = 1, rows = 1;
  bool grid = plan.grid;
  const bool tiling = blockUsed(firstBlock) && plan.tiles;
  if (tiling) {
    grid = false;
    columns = tileCount(record.firstTextureMatrix.axes.row[0].x);
    rows = tileCount(record.firstTextureMatrix.axes.row[1].y);
  } else if (grid) {
    columns = record.gridColumns;
    rows = record.gridRows;
  }
  if (columns * rows > 1) {
    const int32_t bufferVertices = capacity() > 0 ? capacity() : configuredCapacity();
    limitQuads(columns, rows, std::max<int64_t>(1, bufferVertices / 4));
  }
  if (!tiling) {
    firstRange.c0 = textureTransform(record.firstTextureMatrix, firstRange.c0);
    firstRange.c1 = textureTransform(record.firstTextureMatrix, firstRange.c1);
  }

  // Vertices, four per quad, row by row.
  const int32_t quads = int32_t(columns * rows);
  const int32_t count = quads * 4;
  SkyStagingVertices& staging = skyStagingVertices();
  if (int64_t(staging.count) + count > staging.capacity()) {
    staging.reserveMore(count, configuredCapacity());
  }
  SkyVertex* out = staging.data() + first;

  // The common element - one quad, nothing moving it and no generated
  // coordinates - in one pass: the same corners, coordinates and
  // transforms as the general path below.
  const bool moved = (quad && effectCount > 0) || grid;
  const bool keepRotation = plan.keepRotation;
  const bool finalDone = !keepRotation && !moved && !plan.generate;
  if (quads == 1 && !moved && !plan.generate) {
    Corner firstCorners[4];
    cornersOf(firstRange, firstCorners);
    const bool turn = keepRotation && quad && angle != 0.0f;
    writeQuad(out, shape, turn, firstCorners, plan.secondCorners, colour,
              QuadPlacement(keepRotation ? record.transform : plan.localAndFinal));
    staging.count = first + count;
    setPendingViewport(record.viewport);
    return;
  }
  const bool fades = grid && (record.fadeFlags & 0xF) != 0;
  std::vector<float>* fadeWeights = fades ? &skyFadeWeights() : nullptr;
  if (fadeWeights && fadeWeights->size() < size_t(count)) fadeWeights->resize(size_t(count));
  static const int kCornerX[4] = {0, 1, 0, 1};
  static const int kCornerY[4] = {0, 0, 1, 1};
  const float cols = float(columns), rws = float(rows);
  const float colStep = 1.0f / cols, rowStep = 1.0f / rws;
  for (int32_t q = 0; q < quads; ++q) {
    const int32_t column = q % int32_t(columns), row = q / int32_t(columns);
    for (int k = 0; k < 4; ++k) {
      const float gx = float(column + kCornerX[k]), gy = float(row + kCornerY[k]);
      const float fx = gx * colStep, fy = gy * rowStep;
      SkyVertex& v = out[q * 4 + k];
      v.x = x0 + (x1 - x0) * fx;
      v.y = y0 + (y1 - y0) * fy;
      v.z = 0.0f;
      v.nx = v.ny = v.nz = 0.0f;
      v.colour = colour;
      const Corner t0 = tiling ? firstRange.at(float(kCornerX[k]), float(kCornerY[k]))
                               : firstRange.at(fx, fy);
      const Corner t1 = secondRange.at(fx, fy);
      v.u0 = t0.u, v.v0 = t0.v, v.u1 = t1.u, v.v1 = t1.v;
      if (fades) {
        float w = 1.0f;
        const float bandX = kFadeBand * cols, bandY = kFadeBand * rws;
        if (record.fadeFlags & StillFrameDrawRecord::kFadeLeft) w = std::min(w, gx / bandX);
        if (record.fadeFlags & StillFrameDrawRecord::kFadeRight) w = std::min(w, (cols - gx) / bandX);
        if (record.fadeFlags & StillFrameDrawRecord::kFadeTop) w = std::min(w, gy / bandY);
        if (record.fadeFlags & StillFrameDrawRecord::kFadeBottom) w = std::min(w, (rws - gy) / bandY);
        (*fadeWeights)[size_t(q * 4 + k)] = w;
      }
    }
  }
  staging.count = first + count;

  // Element rotation or the local transform. Without effects and generated
  // coordinates between them, the local and the final transform are one.
  const bool generate = plan.generate;
  if (keepRotation) {
    if (quad && angle != 0.0f) rotateAbout(out, count, centreX, centreY, angle);
  } else {
    const Matrix34& local = finalDone ? plan.localAndFinal : record.inverseTransform;
    for (int32_t i = 0; i < count; ++i) transformVertex(local, out[i]);
  }

  // Wave effects on the game clock.
  const double time = moved ? gameClock() : 0.0;
  if (quad && effectCount > 0) {
    float cx, cy;
    centreOf(out, count, cx, cy);
    float offsetX = 0.0f, offsetY = 0.0f, degrees = 0.0f;
    for (int32_t i = 0; i < effectCount; ++i) {
      const StillFrameWaveTerm& e = effects[i];
      if (e.amplitude == 0.0f) continue;
      const float p = wavePhase(e, cx, cy, time, record.elementPhase);
      if (e.kind == 3) offsetX += e.amplitude * std::sin(p);
      if (e.kind == 4) offsetY += e.amplitude * std::cos(p);
      if (e.kind == 5) degrees += e.amplitude * std::cos(p);
    }
    offsetX *= record.elementStrength;
    offsetY *= record.elementStrength;
    degrees *= record.elementStrength;
    if (degrees != 0.0f) rotateAbout(out, count, cx, cy, degrees * kDegreesToRadians);
    for (int32_t i = 0; i < count; ++i) out[i].x += offsetX, out[i].y += offsetY;
  }
  if (grid) {
    float cx, cy;
    centreOf(out, count, cx, cy);
    for (int32_t i = 0; i < count; ++i) {
      SkyVertex& v = out[i];
      float offsetX = 0.0f, offsetY = 0.0f, turn = 0.0f;
      for (int32_t j = 0; j < effectCount; ++j) {
        const StillFrameWaveTerm& e = effects[j];
        if (e.amplitude == 0.0f) continue;
        const float p = wavePhase(e, v.x, v.y, time, record.gridPhase);
        if (e.kind == 6) offsetX += e.amplitude * std::sin(p);
        if (e.kind == 7) offsetY += e.amplitude * std::cos(p);
        if (e.kind == 8) turn += e.amplitude * std::cos(p);
      }
      const float scale = record.gridAmount * (fades ? (*fadeWeights)[size_t(i)] : 1.0f);
      offsetX *= scale, offsetY *= scale, turn *= scale;
      if (turn != 0.0f) rotateAbout(&v, 1, cx, cy, turn * kDegreesToRadians);
      v.x += offsetX, v.y += offsetY;
    }
  }

  // Viewport, generated second coordinates and the final transform.
  setPendingViewport(record.viewport);
  for (int32_t i = 0; i < count; ++i) {
    SkyVertex& v = out[i];
    if (generate) {
      const Corner t = textureTransform(record.secondTextureMatrix, Corner{v.x, v.y});
      v.u1 = t.u, v.v1 = t.v;
    }
    if (!finalDone) transformVertex(record.transform, v);
  }
}
