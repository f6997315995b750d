// The interface's full-screen quad: a vertex stream of four corners (a unit
// square about the origin with texture coordinates 0..1) drawn as two
// triangles with whatever programs and constants are current. Full-screen
// passes of the render targets draw through it.
#pragma once

#include "platform/d3d9/d3d9.h"

class StillFrameScreenQuad {
 public:
  // Bytes of one corner: position (x, y, z) and texture coordinates (u, v).
  static constexpr uint32_t kStride = 20;

  StillFrameScreenQuad() = default;
  ~StillFrameScreenQuad() { release(); }
  StillFrameScreenQuad(const StillFrameScreenQuad&) = delete;
  StillFrameScreenQuad& operator=(const StillFrameScreenQuad&) = delete;

  // Makes the stream and its declaration on `device` (again when they were
  // made on another one); false without a device or when it refuses.
  bool allocate(platform::IDirect3DDevice9* device);
  // Binds the stream and its declaration and draws the two triangles on
  // `device`; false when nothing was drawn.
  bool draw(platform::IDirect3DDevice9* device);
  void release();

 private:
  platform::IDirect3DDevice9* m_device = nullptr;  // not owned
  platform::IDirect3DVertexBuffer9* m_buffer = nullptr;
  platform::IDirect3DVertexDeclaration9* m_declaration = nullptr;
};
