// A device buffer of 16-bit indices, bound through the render state cache.
// The owner calls `release` before it goes away.
#pragma once

#include <cstdint>

#include "geometry/dx_device_buffer.h"
#include "platform/d3d9/d3d9.h"

class DxIndexBuffer : public DxDeviceBuffer<platform::IDirect3DIndexBuffer9> {
 public:
  bool allocateIndices(platform::IDirect3DDevice9* device, int32_t indices);
  // Index i receives the low 16 bits of source[i], for every index of the
  // buffer.
  bool fillIndices(const uint32_t* source, uint32_t lockFlags);
  // Makes the buffer the device's indices at the render state cache's next
  // flush; false, silently, without a buffer.
  bool bind();

  int32_t indexCount = 0;
};
