// The vertex array of a mesh stream and its stream record: magic, layout id,
// then the payload of a u32 count and the vertices as they lie in memory.
#include "geometry/zelk_mesh_stream.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"

namespace {

// Vertex arrays are sized in signed 32-bit bytes like the records that hold
// them; anything larger is treated as out of memory.
constexpr int64_t kMaxArrayBytes = std::numeric_limits<int32_t>::max();

std::unique_ptr<uint8_t[]> zeroedBytes(int64_t n) {
  if (n <= 0 || n > kMaxArrayBytes) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(n)]());
}

}  // namespace

ZelkMeshStream::ZelkMeshStream(int32_t n, int stride) {
  if (n <= 0) return;
  m_vertices = zeroedBytes(int64_t(n) * stride);
  if (!m_vertices) return;
  m_capacity = n;
  m_count = n;
}

ZelkMeshStream::~ZelkMeshStream() {
  if (uploaded) {
    uploaded = false;
    deviceBuffer.release();
  }
  clearVertices();
  deviceBuffer.release();
}

int32_t ZelkMeshStream::appendWith(int stride) {
  if (m_count == std::numeric_limits<int32_t>::max()) return -1;
  if (m_count + 1 > m_capacity) {
    int64_t grown = m_capacity > 0 ? m_capacity : 1;
    while (grown < int64_t(m_count) + 1) grown *= 2;
    std::unique_ptr<uint8_t[]> vertices = zeroedBytes(grown * stride);
    if (!vertices) return -1;
    if (m_count > 0) std::memcpy(vertices.get(), m_vertices.get(), size_t(m_count) * stride);
    m_vertices = std::move(vertices);
    m_capacity = int32_t(grown);
  }
  // Pointer writers may have touched the spare room; a new vertex is zero.
  std::memset(m_vertices.get() + size_t(m_count) * stride, 0, size_t(stride));
  return m_count++;
}

void ZelkMeshStream::clearVertices() {
  m_vertices.reset();
  m_capacity = 0;
  m_count = 0;
}

int32_t ZelkMeshStream::readWith(DataStream& stream, int stride) {
  clearVertices();
  FieldReader r(stream);
  uint32_t n = 0;
  // A count that the bytes left cannot hold is refused before anything is
  // allocated, so a damaged record never asks for a huge array.
  r.count(n, stride);
  if (!r || n == 0) return r.result();
  const int32_t bytes = int32_t(n) * stride;
  std::unique_ptr<uint8_t[]> vertices = zeroedBytes(bytes);
  if (!vertices) return -1;
  r.bytes(vertices.get(), bytes);
  if (!r) return r.result();
  m_vertices = std::move(vertices);
  m_capacity = int32_t(n);
  m_count = int32_t(n);
  return r.result();
}

int32_t ZelkMeshStream::writeWith(DataStream& stream, int stride) {
  FieldWriter w(stream);
  w.u32(uint32_t(m_count)).bytes(m_vertices.get(), m_count * stride);
  return w.result();
}

int32_t ZelkMeshStream::read(DataStream& stream) {
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t layout = 0;
  r.u32(magic).u32(layout);
  if (!r) return r.result();
  if (magic != kRecordMagic || layout != uint32_t(layoutId())) return -1;
  return r.add(readVertices(stream)).result();
}

int32_t ZelkMeshStream::write(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(kRecordMagic).u32(uint32_t(layoutId()));
  if (!w) return w.result();
  return w.add(writeVertices(stream)).result();
}

int32_t readMeshStream(DataStream& stream, std::unique_ptr<ZelkMeshStream>& out) {
  out.reset();
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t layout = 0;
  r.u32(magic).u32(layout);
  if (!r) return r.result();
  if (magic != ZelkMeshStream::kRecordMagic) return -1;
  std::unique_ptr<ZelkMeshStream> made = createMeshStream(layout, 0);
  if (!made) return -1;
  r.add(made->readVertices(stream));
  if (!r) return r.result();
  out = std::move(made);
  return r.result();
}
