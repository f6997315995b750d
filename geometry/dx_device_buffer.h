// The part that vertex and index buffer wrappers share: the pool and usage
// a buffer was made with, the device buffer itself, its byte size, and the
// whole-buffer lock, unlock and release.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

template <typename Buffer>
class DxDeviceBuffer {
 public:
  DxDeviceBuffer() = default;
  DxDeviceBuffer(const DxDeviceBuffer&) = delete;
  DxDeviceBuffer& operator=(const DxDeviceBuffer&) = delete;

  // The address of the whole buffer's data locked with exactly these
  // flags; null without a buffer, while locked, or when the device refuses.
  void* lockWithFlags(uint32_t lockFlags) {
    if (!buffer || locked) return nullptr;
    void* data = nullptr;
    if (buffer->Lock(0, 0, &data, lockFlags) != platform::D3D_OK) return nullptr;
    locked = true;
    return data;
  }

  bool unlock() {
    if (!locked) return false;
    buffer->Unlock();
    locked = false;
    return true;
  }

  // Gives the device buffer back (unlocking it first); pool, usage and the
  // counts stay for a later allocation. False when there was none.
  bool release() {
    if (!buffer) return false;
    if (locked) unlock();
    buffer->Release();
    buffer = nullptr;
    byteSize = 0;
    return true;
  }
  bool releaseBuffer() { return release(); }

  bool allocated() const { return buffer != nullptr; }

  bool locked = false;
  platform::D3DPOOL pool = platform::D3DPOOL_DEFAULT;
  uint32_t usage = platform::D3DUSAGE_WRITEONLY;
  Buffer* buffer = nullptr;
  int32_t byteSize = 0;
};
