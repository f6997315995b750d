// The small scene the rain segment GL tests trace: a box top 2 high over
// x -1.5..1.5, z -1..1 drawn first, then the ground at 0 over x -4..4,
// z -2..2, so that the depth test decides; and the heights an 8 x 4
// segment of it, one pixel a unit with the bottom at -10, must show.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace box_over_ground_test {

struct SceneVertex {
  float x, y, z;
};

// The two quads as a triangle list.
constexpr SceneVertex kBoxOverGround[12] = {
    {-1.5f, 2.0f, -1.0f}, {1.5f, 2.0f, -1.0f}, {-1.5f, 2.0f, 1.0f},
    {1.5f, 2.0f, -1.0f},  {1.5f, 2.0f, 1.0f},  {-1.5f, 2.0f, 1.0f},
    {-4.0f, 0.0f, -2.0f}, {4.0f, 0.0f, -2.0f}, {-4.0f, 0.0f, 2.0f},
    {4.0f, 0.0f, -2.0f},  {4.0f, 0.0f, 2.0f},  {-4.0f, 0.0f, 2.0f},
};

// Direct3D puts column c's centre at x -4 + c and row r's at z -2 + r.
// The box covers the centres of columns 3 to 5 in rows 1 and 2: 12000 mm
// over the bottom (47 x 255 + 15); the ground elsewhere: 10000 mm (39 x
// 255 + 55).
inline void expectBoxOverGroundHeights(const std::vector<uint8_t>& image) {
  ASSERT_EQ(size_t(8 * 4 * 4), image.size());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      const bool box = c >= 3 && c <= 5 && r >= 1 && r <= 2;
      const uint8_t* p = &image[size_t(r * 8 + c) * 4];
      const std::vector<int> got = {p[0], p[1], p[2], p[3]};
      const std::vector<int> want = box ? std::vector<int>{15, 47, 0, 255}
                                        : std::vector<int>{55, 39, 0, 255};
      EXPECT_EQ(want, got) << c << "," << r;
    }
  }
}

}  // namespace box_over_ground_test
