// The render core's dynamic quad batcher, held by the sky system: callers
// stage 44-byte vertices, consecutive vertices of one draw state form a
// batch, and a flush copies the batch into one dynamic vertex buffer and
// draws it with one call (sky_renderer.cpp, its states in
// sky_renderer_state.cpp). The interface's draw records become staged quads
// in sky_renderer_elements.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/dx_index_buffer.h"
#include "geometry/dx_stream_buffer.h"
#include "platform/d3d9/d3d9.h"

struct StillFrameDrawRecord;
struct SkyRecordPlan;
class Material;

// Vertex layout 18: position, normal (zero for interface quads), diffuse
// colour 0xAARRGGBB and two texture coordinates.
struct SkyVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(SkyVertex) == 44, "a batcher vertex is 44 bytes");

// The program-wide staging array: grows by doubling, never shrinks.
struct SkyStagingVertices {
  std::vector<SkyVertex> storage;  // its size is the capacity
  int32_t count = 0;

  // Room for `extra` more vertices; the first growth takes at least
  // `firstCapacity`.
  void reserveMore(int32_t extra, int32_t firstCapacity);
  SkyVertex* data() { return storage.data(); }
  int32_t capacity() const { return int32_t(storage.size()); }
};
SkyStagingVertices& skyStagingVertices();
// Per-vertex fade weights of a deformation grid, reused like the staging
// array.
std::vector<float>& skyFadeWeights();

// Primitive kinds of a batch.
enum SkyPrimitiveKind : int32_t {
  SKY_PRIMITIVE_NONE = -1,
  SKY_PRIMITIVE_POINTS = 0,
  SKY_PRIMITIVE_LINES = 1,
  SKY_PRIMITIVE_TRIANGLES = 2,
  SKY_PRIMITIVE_QUADS = 3,
};

// The vertex capacity of the batcher's buffer (section render,
// "dyn_vertex_buffer_size"), kept where a flush can end and quad indices
// stay 16-bit.
constexpr int32_t kSkyBatchDefaultCapacity = 43688;
constexpr int32_t kSkyBatchMinCapacity = 12;
constexpr int32_t kSkyBatchMaxCapacity = 65532;
int32_t clampSkyBatchCapacity(int32_t capacity);

class SkyRenderer {
 public:
  // Flags of the batch.
  static constexpr uint32_t kFlagBlendInverse = 4;
  static constexpr uint32_t kFlagBlendAdd = 8;
  static constexpr uint32_t kFlagBlendMask = 16;
  static constexpr uint32_t kFlagLit = 32;
  static constexpr uint32_t kFlagCullAlphaZ = 64;
  static constexpr uint32_t kFlagSolidFill = 128;
  static constexpr uint32_t kFlagNoDepthTest = 1024;
  static constexpr uint32_t kFlagKeepView = 2048;
  static constexpr uint32_t kFlagViewportMoved = 1u << 30;
  static constexpr uint32_t kAllFlags = 0xFFFFFFFFu;
  static constexpr int32_t kVertexLayout = 18;

  SkyRenderer();
  ~SkyRenderer();
  SkyRenderer(const SkyRenderer&) = delete;
  SkyRenderer& operator=(const SkyRenderer&) = delete;

  // Releases, rebuilds the screen transforms and makes the index buffer
  // (capacity / 4 quads) and the dynamic vertex buffer on the video
  // system's device; the vertex buffer's result. False without a device.
  bool restore(int32_t capacity);
  // Closes an open batch without drawing it and clears every flag.
  void reset();
  void release();
  // Whether any bit of `mask` was set; an open batch is flushed first when
  // that changes (the flush's result then).
  bool setFlag(uint32_t mask, bool on);
  void setPendingViewport(const float rect[4]);
  // The flush of the open batch.
  bool applySettings();
  // Whether two records can share one batch.
  static bool compareLayers(const StillFrameDrawRecord& a, const StillFrameDrawRecord& b);

  // The element adder (sky_renderer_elements.cpp): every record of every
  // batch; false when any element failed.
  bool applyLayers(const std::vector<std::vector<const StillFrameDrawRecord*>>& batches);
  bool addDrawRecord(const StillFrameDrawRecord& record);
  // `element` -1 draws the whole record as one rectangle.
  bool addDrawRecordElement(const StillFrameDrawRecord& record, int32_t element);

  bool hasPendingBatch() const { return m_kind != SKY_PRIMITIVE_NONE && m_pendingCount != 0; }
  uint32_t flags() const { return m_flags; }
  int32_t writePosition() const { return m_writePosition; }
  int32_t drawPosition() const { return m_drawPosition; }
  int32_t currentKind() const { return m_kind; }
  int32_t pendingCount() const { return m_pendingCount; }
  int32_t capacity() const { return m_vertices.vertexCount; }
  const float* currentViewport() const { return m_viewport; }
  const StillFrameDrawRecord* currentRecord() const { return m_record; }
  bool hasVertexBuffer() const { return m_vertices.allocated(); }
  const DxIndexBuffer& indexBuffer() const { return m_indices; }
  const platform::D3DMATRIX& screenProjection() const { return m_projection; }
  const platform::D3DMATRIX& screenView() const { return m_view; }

  // The batcher's capacity while no "dyn_vertex_buffer_size" was read.
  static int32_t configuredCapacity();

 private:
  // Copies and draws `count` staged vertices from `first`; false on a lock,
  // bind or draw failure.
  bool sendPart(int32_t first, int32_t count, int32_t perPrimitive);
  bool drawRange(int32_t perPrimitive);
  void applyBatchState();
  void applyBlendState();
  void applyTransforms();
  void resetTransformState();
  void applyDrawRecordState();
  void applyLighting();
  void rebuildScreenTransforms();
  // The adder of one element with the record's plan, made once a record.
  bool addElement(const StillFrameDrawRecord& record, int32_t element, const SkyRecordPlan& plan);
  // Whether the next elements of `record` can skip the adder's checks: its
  // batch is open and nothing they would check has changed.
  bool canAppendTo(const StillFrameDrawRecord& record) const;
  // Stages the record's elements from `element` up to `end` while they are
  // plain single quads; the first element it did not add.
  int32_t appendPlainElements(const StillFrameDrawRecord& record, int32_t element, int32_t end,
                              const SkyRecordPlan& plan);
  void tessellate(const StillFrameDrawRecord& record, int32_t element, int32_t first,
                  const SkyRecordPlan& plan);

  uint32_t m_flags = 0;
  DxStreamBuffer m_vertices;
  DxIndexBuffer m_indices;
  int32_t m_writePosition = 0;
  int32_t m_drawPosition = 0;
  int32_t m_kind = SKY_PRIMITIVE_NONE;
  float m_viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_pendingViewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  Material* m_material = nullptr;  // never set in this program
  const StillFrameDrawRecord* m_record = nullptr;
  int32_t m_pendingCount = 0;
  platform::D3DMATRIX m_projection;
  platform::D3DMATRIX m_view;
};
