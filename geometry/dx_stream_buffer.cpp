// Vertex buffers: pool and usage by the device's vertex processing, the
// pool ladder, the no-overwrite rule of dynamic locks and the binding
// through the render state cache.
#include "geometry/dx_stream_buffer.h"

#include <cstring>

#include "core/log.h"
#include "geometry/dx_buffer_pools.h"
#include "render/d3d_errors.h"
#include "render/render_state_cache.h"

using namespace platform;

namespace {

// Vertex processing in software reads vertices on the processor: every
// buffer lives in system memory and is rewritten freely.
constexpr int kSoftwareProcessing = 0;
constexpr int kPureHardwareFixedFunction = 5;

}  // namespace

bool DxStreamBuffer::allocateVertices(IDirect3DDevice9* device, int32_t vertices,
                                      int32_t vertexStride, int32_t layout, uint32_t flags) {
  if (vertices > kMaxStreamVertices) {
    return logError("Vertex stream has OUT of vertex buffer limit [%i] (fixed pipeline support)",
                    kMaxStreamVertices);
  }
  if (buffer) {
    logSystemError("Vertex stream already allocated. Re-allocate");
    release();
  }
  const int kind = dx_buffers::vertexProcessingKind();
  if (kind == kSoftwareProcessing) {
    usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP;
    pool = D3DPOOL_SYSTEMMEM;
  } else {
    // Static buffers carry the points usage as well (72, not 8).
    usage = (flags & kDynamicStream) ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY
                                     : D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS;
    pool = kind == kPureHardwareFixedFunction ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
  }
  vertexCount = vertices;
  layoutId = layout;
  stride = vertexStride;
  // A negative count or stride makes no buffer: the device is never asked
  // for a length it would read as a huge one.
  const int64_t bytes = int64_t(vertices) * vertexStride;
  const bool sane = bytes >= 0 && bytes <= INT32_MAX;
  byteSize = sane ? int32_t(bytes) : 0;
  HRESULT result = D3DERR_INVALIDCALL;
  if (device && sane) {
    result = dx_buffers::createDownTheLadder(
        pool, "Failed allocate vertex stream. move to MANAGED POOL",
        "Failed allocate vertex stream. move to SYSMEM POOL", [&](D3DPOOL tried) {
          return device->CreateVertexBuffer(uint32_t(byteSize), usage, 0, tried, &buffer,
                                            nullptr);
        });
  }
  if (result != D3D_OK) {
    logSystemError("Can't allocate vertex stream [%i bytes]: %s", byteSize, d3dErrorText(result));
    buffer = nullptr;
    byteSize = 0;
    return false;
  }
  return true;
}

void* DxStreamBuffer::lock(uint32_t lockFlags) {
  // Draws in flight may still read a dynamic buffer; a lock that does not
  // give the whole content up promises not to touch what they read.
  if ((usage & D3DUSAGE_DYNAMIC) && !(lockFlags & D3DLOCK_DISCARD)) {
    lockFlags |= D3DLOCK_NOOVERWRITE;
  }
  return lockWithFlags(lockFlags);
}

bool DxStreamBuffer::writeAll(const void* source, uint32_t lockFlags) {
  if (vertexCount > kMaxStreamVertices) {
    return logError("Vertex stream has OUT of vertex buffer limit [%i] (fixed pipeline support)",
                    kMaxStreamVertices);
  }
  if (!source && byteSize > 0) return false;
  void* data = lock(lockFlags);
  if (!data) return false;
  std::memcpy(data, source, size_t(byteSize));
  unlock();
  return true;
}

bool DxStreamBuffer::bindVertexStream() {
  if (!buffer) return logError(" DX Vertex stream not allocated");
  RenderStateCache* cache = dx_buffers::stateCache();
  if (!cache) return false;
  cache->setVertexStream(buffer, layoutId, uint32_t(stride));
  return true;
}
