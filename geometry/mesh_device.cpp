// The render side as meshes reach it.
#include "geometry/mesh_device.h"

#include "core/game_time.h"
#include "geometry/dx_index_buffer.h"
#include "geometry/dx_stream_buffer.h"
#include "render/render_core.h"
#include "render/video_system.h"

// Reaches the video system, clock and render core through their globals and checks each for null,
// so meshes may call in before these exist.
platform::IDirect3DDevice9* meshDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

bool meshDeviceFixedFunction() { return g_video && g_video->device.isFixedFunction(); }

double meshClockNow() { return g_gameTime ? g_gameTime->real1.total : 0.0; }

bool drawMeshRange(DxStreamBuffer& vertices, DxIndexBuffer& indices, uint32_t vertexCount,
                   uint32_t firstIndex, uint32_t triangles) {
  platform::IDirect3DDevice9* device = meshDevice();
  if (!device) return false;
  if (!vertices.bindVertexStream()) return false;
  indices.bind();
  // Pending state must reach the device before the draw that uses it; without a render core the
  // draw goes ahead with the state already set.
  if (g_renderCore) g_renderCore->commitDrawState(false);
  return device->DrawIndexedPrimitive(platform::D3DPT_TRIANGLELIST, 0, 0, vertexCount, firstIndex,
                                      triangles) == platform::D3D_OK;
}
