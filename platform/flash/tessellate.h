// Shapes into what the render handler draws: each fill style's closed
// contours ear-clipped into one triangle list (holes joined to their outer
// contour by a bridge), each line style's paths into line strips, curves
// subdivided until they are within the tolerance. A shape's tessellation is
// made once for a tolerance and shared by every instance drawn with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/flash/movie_def_impl.h"

namespace gameswf {

struct shape_mesh {
  struct fill_mesh {
    int m_style = 0;
    std::vector<int16_t> m_triangles;  // x, y pairs, three vertices a triangle
  };
  struct line_mesh {
    int m_style = 0;
    std::vector<std::vector<int16_t>> m_strips;
  };
  std::vector<fill_mesh> m_fills;
  std::vector<line_mesh> m_lines;
};

// tolerance: the largest distance in twips a curve may stray from its
// segments. A shape past the kit's bounds (edges, points, tessellation
// steps) is refused with a logged line and gives an empty mesh; `refused`
// tells which.
shape_mesh tessellate_shape(const shape_def& shape, float tolerance, bool* refused = nullptr);

// The shape's tessellation for the tolerance, made at the first request and
// shared by every later one (the shape keeps the few tolerances asked for
// last). A refused shape is reported once, and not tessellated again at the
// same or a finer tolerance.
std::shared_ptr<const shape_mesh> shared_tessellation(const shape_def& shape, float tolerance);

// A polygon without holes into triangles (ear clipping), its tests paid
// from `tests_left` (a budget of kit_max_shape_work of its own when null).
// False when the budget ran out; the triangles are then incomplete.
bool ear_clip(std::vector<point> polygon, std::vector<int16_t>& triangles,
              size_t* tests_left = nullptr);

}  // namespace gameswf
