// The water reflection target "procmirror": the scene drawn through the
// camera's mirror image at a plane, at most once per new plane, and the
// texture manager's set-up of it in the procedural table.
#pragma once

#include "render/proc_render_target.h"

class ProcTextureTable;

class ProcMirror : public ProcRenderTarget {
 public:
  static constexpr const char* kName = "procmirror";

  // Not sized (-1 x -1), the back buffer's format, with a depth buffer.
  ProcMirror();
  // The allocation of the HDR targets.
  bool allocate() override;

  // A new plane: the next `render` draws.
  void setCamera(const float point[3], const float normal[3]);
  // Draws the reflection when a new plane was given since the last draw.
  bool render();

  bool dirty = false;
  float planePoint[3] = {0.0f, 0.0f, 0.0f};
  float planeNormal[3] = {0.0f, 1.0f, 0.0f};
};

// Gives the table's "ProcMirror" slot its target while the video profile
// wants water reflections (details above 0, waterReflection 1, water above
// 0) and sizes it from the back buffer: full at details 2, else half.
// Otherwise the slot is released.
bool createReflectionTarget(ProcTextureTable& table);
// Whether the current video profile wants water reflections.
bool reflectionWanted();
// The render core's mirror target while reflections are wanted, else null.
ProcMirror* reflectionTarget();
