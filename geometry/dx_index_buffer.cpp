// Index buffers of 16-bit indices: the pool by the profile's details, the
// pool ladder, the fill from 32-bit indices and the binding through the
// render state cache.
#include "geometry/dx_index_buffer.h"

#include "core/log.h"
#include "geometry/dx_buffer_pools.h"
#include "render/d3d_errors.h"
#include "render/render_state_cache.h"

using namespace platform;

// Makes a device buffer of 16-bit indices, fills it from 32-bit ones and hands it to the render
// state cache. Allocation comes first: it sets the count that the fill loops over. A failed
// allocation leaves no buffer and a count of zero, so later fills and binds return false.
bool DxIndexBuffer::allocateIndices(IDirect3DDevice9* device, int32_t indices) {
  if (buffer) {
    logSystemError("Can't allocate index buffer: deallocate first");
    release();
  }
  indexCount = indices;
  // Widened before doubling: 1,200,000,000 indices make 2,400,000,000 bytes, which is past
  // INT32_MAX, so the device is not asked and the call fails with D3DERR_INVALIDCALL.
  const int64_t bytes = int64_t(indices) * 2;
  const bool sane = bytes >= 0 && bytes <= INT32_MAX;
  byteSize = sane ? int32_t(bytes) : 0;
  pool = dx_buffers::detailsMinimum() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  HRESULT result = D3DERR_INVALIDCALL;
  if (device && sane) {
    result = dx_buffers::createDownTheLadder(
        pool, "Failed allocate index stream. move to MANAGED POOL",
        "Failed allocate index stream. move to SYSMEM POOL", [&](D3DPOOL tried) {
          return device->CreateIndexBuffer(uint32_t(byteSize), usage, D3DFMT_INDEX16, tried,
                                           &buffer, nullptr);
        });
  }
  if (result != D3D_OK) {
    logSystemError("Can't allocate index stream [%i bytes]: %s", byteSize, d3dErrorText(result));
    buffer = nullptr;
    byteSize = 0;
    indexCount = 0;
    return false;
  }
  return true;
}

bool DxIndexBuffer::fillIndices(const uint32_t* source, uint32_t lockFlags) {
  // A null source passes only when the loop below has no index to read.
  if (!source && indexCount > 0) return false;
  auto* data = static_cast<uint16_t*>(lockWithFlags(lockFlags));
  if (!data) return false;
  // The high half is dropped: 65537 is stored as 1.
  for (int32_t i = 0; i < indexCount; ++i) data[i] = uint16_t(source[i] & 0xFFFFu);
  unlock();
  return true;
}

bool DxIndexBuffer::bind() {
  if (!buffer) return false;
  RenderStateCache* cache = dx_buffers::stateCache();
  if (!cache) return false;
  cache->setIndices(buffer);
  return true;
}
