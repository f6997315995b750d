// Mesh vertex streams: the per-vertex interface every layout answers, and
// the stream that keeps the vertices in main memory beside the device
// buffer they are uploaded into. The layouts themselves are in
// zelk_mesh_stream_layouts.h.
#pragma once

#include <cstdint>
#include <memory>

#include "core/vector3.h"
#include "geometry/dx_stream_buffer.h"
#include "geometry/vertex_layouts.h"

class DataStream;

// Vertex indices are not checked: callers keep them below the count. For a
// component the layout lacks, has answers false, set does nothing, get
// leaves `out` alone, the pointer is null and equals answers false.
class VertexStreamFormat {
 public:
  virtual bool hasPosition() const = 0;
  virtual void setPosition(int i, const Vector3& value) = 0;
  virtual void getPosition(int i, Vector3& out) const = 0;
  virtual float* positionPtr(int i) = 0;
  virtual bool positionEquals(int i, const Vector3& value) const = 0;

  virtual bool hasNormal() const = 0;
  virtual void setNormal(int i, const Vector3& value) = 0;
  virtual void getNormal(int i, Vector3& out) const = 0;
  virtual float* normalPtr(int i) = 0;
  virtual bool normalEquals(int i, const Vector3& value) const = 0;

  virtual bool hasBinormal() const = 0;
  virtual void setBinormal(int i, const Vector3& value) = 0;
  virtual void getBinormal(int i, Vector3& out) const = 0;
  virtual float* binormalPtr(int i) = 0;
  virtual bool binormalEquals(int i, const Vector3& value) const = 0;

  virtual bool hasUv() const = 0;
  virtual void setUv(int i, const VertexUv& value) = 0;
  virtual void getUv(int i, VertexUv& out) const = 0;
  virtual float* uvPtr(int i) = 0;
  virtual bool uvEquals(int i, const VertexUv& value) const = 0;

  virtual bool hasUv2() const = 0;
  virtual void setUv2(int i, const VertexUv& value) = 0;
  virtual void getUv2(int i, VertexUv& out) const = 0;
  virtual float* uv2Ptr(int i) = 0;
  virtual bool uv2Equals(int i, const VertexUv& value) const = 0;

  virtual bool hasLightmapUv() const = 0;
  virtual void setLightmapUv(int i, const VertexUv& value) = 0;
  virtual void getLightmapUv(int i, VertexUv& out) const = 0;
  virtual float* lightmapUvPtr(int i) = 0;
  virtual bool lightmapUvEquals(int i, const VertexUv& value) const = 0;

  // Four 8-bit bone indices in one little-endian word.
  virtual bool hasBlendIndices() const = 0;
  virtual void setBlendIndices(int i, uint32_t value) = 0;
  virtual void getBlendIndices(int i, uint32_t& out) const = 0;
  virtual uint32_t* blendIndicesPtr(int i) = 0;
  virtual bool blendIndicesEquals(int i, uint32_t value) const = 0;

  virtual bool hasBlendWeights() const = 0;
  virtual void setBlendWeights(int i, const VertexWeights& value) = 0;
  virtual void getBlendWeights(int i, VertexWeights& out) const = 0;
  virtual float* blendWeightsPtr(int i) = 0;
  virtual bool blendWeightsEquals(int i, const VertexWeights& value) const = 0;

  // An A8R8G8B8 colour word.
  virtual bool hasColor() const = 0;
  virtual void setColor(int i, uint32_t value) = 0;
  virtual void getColor(int i, uint32_t& out) const = 0;
  virtual uint32_t* colorPtr(int i) = 0;
  virtual bool colorEquals(int i, uint32_t value) const = 0;

  virtual ~VertexStreamFormat() = default;

  virtual int layoutId() const = 0;
  virtual int32_t byteSize() const = 0;
  virtual int32_t vertexCount() const = 0;
  virtual int stride() const = 0;
  // The index of the new all-zero vertex, or -1 when memory runs out.
  virtual int32_t appendVertex() = 0;
  // Frees the vertices; the device buffer is not touched.
  virtual void clear() = 0;
  // The payload of a stream record: a u32 count and the vertex bytes.
  // Bytes moved, or a negative error.
  virtual int32_t readVertices(DataStream& stream) = 0;
  virtual int32_t writeVertices(DataStream& stream) = 0;
  // The first vertex, or null when there are none.
  virtual uint8_t* vertexData() = 0;
};

class ZelkMeshStream : public VertexStreamFormat {
 public:
  // The magic number that opens a stream record.
  static constexpr uint32_t kRecordMagic = 0x89EFA012u;

  ~ZelkMeshStream() override;
  ZelkMeshStream(const ZelkMeshStream&) = delete;
  ZelkMeshStream& operator=(const ZelkMeshStream&) = delete;

  // Every component is absent here; the layouts answer for theirs.
  bool hasPosition() const override { return false; }
  void setPosition(int, const Vector3&) override {}
  void getPosition(int, Vector3&) const override {}
  float* positionPtr(int) override { return nullptr; }
  bool positionEquals(int, const Vector3&) const override { return false; }
  bool hasNormal() const override { return false; }
  void setNormal(int, const Vector3&) override {}
  void getNormal(int, Vector3&) const override {}
  float* normalPtr(int) override { return nullptr; }
  bool normalEquals(int, const Vector3&) const override { return false; }
  bool hasBinormal() const override { return false; }
  void setBinormal(int, const Vector3&) override {}
  void getBinormal(int, Vector3&) const override {}
  float* binormalPtr(int) override { return nullptr; }
  bool binormalEquals(int, const Vector3&) const override { return false; }
  bool hasUv() const override { return false; }
  void setUv(int, const VertexUv&) override {}
  void getUv(int, VertexUv&) const override {}
  float* uvPtr(int) override { return nullptr; }
  bool uvEquals(int, const VertexUv&) const override { return false; }
  bool hasUv2() const override { return false; }
  void setUv2(int, const VertexUv&) override {}
  void getUv2(int, VertexUv&) const override {}
  float* uv2Ptr(int) override { return nullptr; }
  bool uv2Equals(int, const VertexUv&) const override { return false; }
  bool hasLightmapUv() const override { return false; }
  void setLightmapUv(int, const VertexUv&) override {}
  void getLightmapUv(int, VertexUv&) const override {}
  float* lightmapUvPtr(int) override { return nullptr; }
  bool lightmapUvEquals(int, const VertexUv&) const override { return false; }
  bool hasBlendIndices() const override { return false; }
  void setBlendIndices(int, uint32_t) override {}
  void getBlendIndices(int, uint32_t&) const override {}
  uint32_t* blendIndicesPtr(int) override { return nullptr; }
  bool blendIndicesEquals(int, uint32_t) const override { return false; }
  bool hasBlendWeights() const override { return false; }
  void setBlendWeights(int, const VertexWeights&) override {}
  void getBlendWeights(int, VertexWeights&) const override {}
  float* blendWeightsPtr(int) override { return nullptr; }
  bool blendWeightsEquals(int, const VertexWeights&) const override { return false; }
  bool hasColor() const override { return false; }
  void setColor(int, uint32_t) override {}
  void getColor(int, uint32_t&) const override {}
  uint32_t* colorPtr(int) override { return nullptr; }
  bool colorEquals(int, uint32_t) const override { return false; }

  int32_t capacity() const { return m_capacity; }

  // A whole stream record (magic, layout id, payload) into this stream; a
  // record of another layout gives -1 and keeps the vertices.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream);

  // Allocates `buffer` for this stream's vertices, in the fallback layout
  // when the device runs the fixed-function pipeline; flags 2 asks for a
  // dynamic buffer.
  bool createDeviceBuffer(DxStreamBuffer& buffer, platform::IDirect3DDevice9* device, int flags);
  // Copies the vertices into the own device buffer, cutting each down to
  // the buffer's stride when it was made in the fallback layout.
  bool writeToDevice(uint32_t lockFlags);
  bool uploadToDevice(platform::IDirect3DDevice9* device, int flags);
  // Fills every vertex of this stream with the leading bytes of the source's
  // vertex of the same index (the source's layout begins with this one's).
  void copyVerticesFrom(VertexStreamFormat& source);

  // True while the device buffer holds this stream's vertices.
  bool uploaded = false;
  DxStreamBuffer deviceBuffer;

 protected:
  // n zero-filled vertices of `stride` bytes; empty when they cannot be had.
  ZelkMeshStream(int32_t n, int stride);

  int32_t appendWith(int stride);
  void clearVertices();
  int32_t readWith(DataStream& stream, int stride);
  int32_t writeWith(DataStream& stream, int stride);
  uint8_t* data() const { return m_vertices.get(); }
  int32_t count() const { return m_count; }

 private:
  std::unique_ptr<uint8_t[]> m_vertices;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
};

// A new stream of a layout with n zero-filled vertices (n = 0: empty); none
// for an id above 48 or when memory runs out.
std::unique_ptr<ZelkMeshStream> createMeshStream(uint32_t layoutId, int32_t n);

// A stream record into a new stream: 8 plus the payload's bytes, or a
// negative result with `out` empty (wrong magic or layout id: -1).
int32_t readMeshStream(DataStream& stream, std::unique_ptr<ZelkMeshStream>& out);
