// Moving a mesh stream's vertices into a device vertex buffer: whole in the
// programmable pipeline, cut down to the fallback layout's leading bytes per
// vertex in the fixed-function one, where the skinning data and binormals
// stay in main memory.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "geometry/zelk_mesh_stream.h"
#include "render/video_system.h"

namespace {

bool fixedFunctionDevice() { return g_video && g_video->device.isFixedFunction(); }

}  // namespace

bool ZelkMeshStream::createDeviceBuffer(DxStreamBuffer& buffer, platform::IDirect3DDevice9* device,
                                        int flags) {
  int layout = layoutId();
  int vertexStride = stride();
  if (fixedFunctionDevice()) {
    const int fallback = vertexLayoutFallback(layout);
    if (fallback != layout) {
      layout = fallback;
      vertexStride = vertexLayoutStride(fallback);
    }
  }
  return buffer.allocateVertices(device, vertexCount(), vertexStride, layout, uint32_t(flags));
}

bool ZelkMeshStream::writeToDevice(uint32_t lockFlags) {
  DxStreamBuffer& buffer = deviceBuffer;
  const uint8_t* source = data();
  if (buffer.layoutId == layoutId() && buffer.stride == stride()) {
    if (byteSize() >= buffer.byteSize) return buffer.writeAll(source, lockFlags);
    // The stream shrank since the buffer was made: fill only what it holds.
    auto* target = static_cast<uint8_t*>(buffer.lock(lockFlags));
    if (!target) return false;
    if (byteSize() > 0) std::memcpy(target, source, size_t(byteSize()));
    buffer.unlock();
    return true;
  }
  auto* target = static_cast<uint8_t*>(buffer.lock(lockFlags));
  if (!target) return false;
  // The buffer was sized when it was made; a stream that grew since must not
  // write past it, and a vertex is never read past its own end.
  const int32_t vertices = std::min(count(), buffer.vertexCount);
  const int sourceStride = stride();
  const int targetStride = buffer.stride;
  const size_t bytes = size_t(std::min(sourceStride, targetStride));
  for (int32_t i = 0; i < vertices; ++i) {
    std::memcpy(target, source, bytes);
    target += targetStride;
    source += sourceStride;
  }
  buffer.unlock();
  return true;
}

bool ZelkMeshStream::uploadToDevice(platform::IDirect3DDevice9* device, int flags) {
  if (!createDeviceBuffer(deviceBuffer, device, flags)) {
    uploaded = false;
    return logSystemError("D3DSTREAM: Can't allocate mesh");
  }
  if (!writeToDevice(0)) {
    uploaded = false;
    deviceBuffer.release();
    return logSystemError("D3DSTREAM: Can't update mesh data to GPU");
  }
  uploaded = true;
  return true;
}

void ZelkMeshStream::copyVerticesFrom(VertexStreamFormat& source) {
  uint8_t* target = data();
  const uint8_t* from = source.vertexData();
  if (!target || !from) return;
  // Only as many vertices as both hold, and never past a source vertex.
  const int32_t vertices = std::min(count(), source.vertexCount());
  const int targetStride = stride();
  const int sourceStride = source.stride();
  const size_t bytes = size_t(std::min(targetStride, sourceStride));
  for (int32_t i = 0; i < vertices; ++i) {
    std::memcpy(target, from, bytes);
    target += targetStride;
    from += sourceStride;
  }
}
