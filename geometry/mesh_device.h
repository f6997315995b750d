// What meshes and their variants ask of the render side: the device, its
// pipeline, the frame clock their ageing reads, and one indexed draw of a
// bound stream.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class DxIndexBuffer;
class DxStreamBuffer;

// Null before the device is made and after it is released.
platform::IDirect3DDevice9* meshDevice();
bool meshDeviceFixedFunction();
// Seconds of the world clock (0 without clocks).
double meshClockNow();
// Binds both buffers, commits the draw state and draws an indexed triangle
// list from base vertex 0; true when the device takes the draw.
bool drawMeshRange(DxStreamBuffer& vertices, DxIndexBuffer& indices, uint32_t vertexCount,
                   uint32_t firstIndex, uint32_t triangles);
