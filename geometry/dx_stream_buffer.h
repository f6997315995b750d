// A device vertex buffer of one vertex layout, made in the pool its vertex
// processing asks for and bound through the render state cache. The owner
// calls `release` before it goes away.
#pragma once

#include <cstdint>

#include "geometry/dx_device_buffer.h"
#include "platform/d3d9/d3d9.h"

// Index buffers are 16-bit, so no vertex buffer holds more vertices.
constexpr int32_t kMaxStreamVertices = 65535;
// The `allocateVertices` flag asking for a buffer rewritten often.
constexpr uint32_t kDynamicStream = 2;

class DxStreamBuffer : public DxDeviceBuffer<platform::IDirect3DVertexBuffer9> {
 public:
  // Only the value `kDynamicStream` of `flags` is looked at. False (logged)
  // for more than `kMaxStreamVertices` vertices or when every pool refuses.
  bool allocateVertices(platform::IDirect3DDevice9* device, int32_t vertices,
                        int32_t vertexStride, int32_t layout, uint32_t flags);
  // `lockWithFlags`, except that a dynamic buffer locked without
  // D3DLOCK_DISCARD adds D3DLOCK_NOOVERWRITE.
  void* lock(uint32_t lockFlags);
  // Copies byteSize bytes from `source` under `lock`.
  bool writeAll(const void* source, uint32_t lockFlags);
  // Makes the buffer stream 0 at the render state cache's next flush.
  bool bindVertexStream();

  // The vertex layout id (0..48) whose declaration draws the buffer.
  int32_t layoutId = 0;
  int32_t stride = 0;
  int32_t vertexCount = 0;
};
