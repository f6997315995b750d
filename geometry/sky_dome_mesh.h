// The geometry of the sky's dome as the sky system keeps it: a position-uv
// vertex stream, its index buffer, and what the sky notes about them.
#pragma once

#include "geometry/dx_index_buffer.h"
#include "geometry/zelk_mesh_stream_layouts.h"

struct SkyDomeMesh {
  SkyDomeMesh() = default;
  ~SkyDomeMesh() { indices.release(); }
  SkyDomeMesh(const SkyDomeMesh&) = delete;
  SkyDomeMesh& operator=(const SkyDomeMesh&) = delete;

  ZelkMeshStream_ZelkMS_D stream{0};
  DxIndexBuffer indices;
  // Set by the sky once both device buffers exist.
  bool deviceReady = false;
  // The clock time of the last draw; negative before the first.
  double drawTime = -1.0;
};
