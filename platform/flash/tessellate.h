// Shapes into what the render handler draws: each fill style's closed
// contours ear-clipped into one triangle list (holes joined to their outer
// contour by a bridge), each line style's paths into line strips, curves
// subdivided until they are within the tolerance.
#pragma once

#include <cstdint>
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
// segments.
shape_mesh tessellate_shape(const shape_def& shape, float tolerance);

// A polygon without holes into triangles (ear clipping); exposed for tests.
void ear_clip(std::vector<point> polygon, std::vector<int16_t>& triangles);

}  // namespace gameswf
