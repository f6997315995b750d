// The software device's draws: the checks the platform makes of a draw
// against the scene brackets, the bound declaration, streams and indices
// (every vertex and index read must lie in its buffer, the declaration must
// fit each stream's stride, no buffer may be locked), then the record with
// the state in force, then the rasteriser's turn. A lost device takes draws
// and does nothing, as the platform does.
#include <algorithm>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

// The vertices (or indices) that `count` primitives of a type read; false
// for an unknown type.
bool verticesOf(D3DPRIMITIVETYPE type, uint32_t count, uint32_t* vertices) {
  const uint64_t n = count;
  uint64_t v = 0;
  switch (type) {
    case D3DPT_POINTLIST: v = n; break;
    case D3DPT_LINELIST: v = 2 * n; break;
    case D3DPT_LINESTRIP: v = n + 1; break;
    case D3DPT_TRIANGLELIST: v = 3 * n; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: v = n + 2; break;
    default: return false;
  }
  if (v > 0xFFFFFFFFu) return false;
  *vertices = uint32_t(v);
  return true;
}

}  // namespace

HRESULT SoftwareDevice9::checkDrawCommon(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                         uint32_t* vertexCount) const {
  if (!m_inScene) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0 || primitiveCount > m_caps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  if (!verticesOf(type, primitiveCount, vertexCount)) return D3DERR_INVALIDCALL;
  // Vertices are described by a declaration only.
  if (!m_declaration) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT SoftwareDevice9::checkStreams(int64_t first, int64_t last) const {
  if (first < 0 || last < first) return D3DERR_INVALIDCALL;
  bool used[kDeviceStreams] = {};
  uint64_t ends[kDeviceStreams] = {};
  for (const D3DVERTEXELEMENT9& e : m_declaration->elements) {
    if (e.Stream >= kDeviceStreams) return D3DERR_INVALIDCALL;
    used[e.Stream] = true;
    ends[e.Stream] = std::max<uint64_t>(ends[e.Stream], uint64_t(e.Offset) + declTypeSize(e.Type));
  }
  for (uint32_t s = 0; s < kDeviceStreams; ++s) {
    if (!used[s]) continue;
    const SoftwareVertexBuffer9* buffer = m_streams[s];
    if (!buffer || buffer->memory.locks > 0) return D3DERR_INVALIDCALL;
    const DeviceStream& stream = m_state.streams[s];
    // Each vertex's elements lie within its stride, or the stage would read
    // the next vertex's bytes as this one's.
    if (ends[s] > stream.stride) return D3DERR_INVALIDCALL;
    // The last byte read is that of the last vertex's farthest element.
    const uint64_t end = uint64_t(stream.offset) + uint64_t(last) * stream.stride + ends[s];
    if (end > buffer->memory.bytes.size()) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

void SoftwareDevice9::acceptDraw(test::D3D9Draw draw) {
  draw.device = m_serial;
  // The shared copy of the state is made only for the record.
  if (d3d9::recording()) draw.state = snapshot();
  rasterise(draw);
  d3d9::recordDraw(std::move(draw));
}

HRESULT SoftwareDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                       uint32_t primitiveCount) {
  uint32_t vertices = 0;
  HRESULT r = D3D_OK;
  if (!m_lost) {
    r = checkDrawCommon(type, primitiveCount, &vertices);
    if (r == D3D_OK) r = checkStreams(startVertex, int64_t(startVertex) + vertices - 1);
    if (r == D3D_OK) r = d3d9::scriptedFailure("DrawPrimitive");
  }
  record("DrawPrimitive", r, {double(type), double(startVertex), double(primitiveCount)});
  if (r == D3D_OK && !m_lost) {
    test::D3D9Draw draw;
    draw.method = "DrawPrimitive";
    draw.type = type;
    draw.start = startVertex;
    draw.primitiveCount = primitiveCount;
    acceptDraw(std::move(draw));
  }
  return r;
}

HRESULT SoftwareDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex,
                                              uint32_t minVertexIndex, uint32_t numVertices,
                                              uint32_t startIndex, uint32_t primitiveCount) {
  uint32_t indexCount = 0;
  HRESULT r = D3D_OK;
  if (!m_lost) {
    r = checkDrawCommon(type, primitiveCount, &indexCount);
    if (r == D3D_OK && (!m_indices || m_indices->memory.locks > 0 || numVertices == 0)) {
      r = D3DERR_INVALIDCALL;
    }
    if (r == D3D_OK) {
      const uint64_t available = m_indices->memory.bytes.size() / m_indices->indexSize();
      if (uint64_t(startIndex) + indexCount > available) r = D3DERR_INVALIDCALL;
    }
    // Every index read lies in the range the caller said it uses; that
    // range is what the vertex stage reads from the streams.
    const uint64_t rangeEnd = uint64_t(minVertexIndex) + numVertices;
    for (uint32_t i = 0; r == D3D_OK && i < indexCount; ++i) {
      const uint32_t index = m_indices->index(startIndex + i);
      if (index < minVertexIndex || index >= rangeEnd) r = D3DERR_INVALIDCALL;
    }
    if (r == D3D_OK) {
      const int64_t first = int64_t(baseVertexIndex) + minVertexIndex;
      r = checkStreams(first, first + numVertices - 1);
    }
    if (r == D3D_OK) r = d3d9::scriptedFailure("DrawIndexedPrimitive");
  }
  record("DrawIndexedPrimitive", r,
         {double(type), double(baseVertexIndex), double(minVertexIndex), double(numVertices),
          double(startIndex), double(primitiveCount)});
  if (r == D3D_OK && !m_lost) {
    test::D3D9Draw draw;
    draw.method = "DrawIndexedPrimitive";
    draw.type = type;
    draw.baseVertexIndex = baseVertexIndex;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.start = startIndex;
    draw.primitiveCount = primitiveCount;
    acceptDraw(std::move(draw));
  }
  return r;
}

}  // namespace platform
