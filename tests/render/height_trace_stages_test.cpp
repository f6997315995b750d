// The height-writing stages' ramp texels and texture transforms: a
// height's millimetres split into the three channels.
#include "render/height_trace_stages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

TEST(HeightTraceStagesTest, TheRampHoldsEachChannelsValueInItsRow) {
  const struct {
    uint32_t column, row, texel;
  } cases[] = {{0, 0, 0xFF000000u},   {7, 0, 0xFF000007u},   {254, 0, 0xFF0000FEu},
               {7, 1, 0xFF000700u},   {254, 2, 0xFFFE0000u}, {9, 3, 0xFF000000u},
               {255, 0, 0xFF000000u}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.texel, HeightTraceStages::rampTexel(c.column, c.row)) << c.column << "," << c.row;
  }
}

TEST(HeightTraceStagesTest, EachStageTurnsAHeightIntoItsChannelsCoordinate) {
  // A surface 12.5 units above a bottom of -10 is 22500 mm up:
  // 22500 = 0 x 65025 + 88 x 255 + 60. Stage s reads texel
  // floor(u x 255) modulo 255 of its row, u = (mm + 0.5) / 255^(s + 1).
  const float bottom = -10.0f, height = 12.5f;
  const int expected[3] = {60, 88, 0};
  for (int stage = 0; stage < 3; ++stage) {
    const D3DMATRIX m = HeightTraceStages::stageTransform(stage, bottom);
    // Row vectors: (x, y, z, 1) x M; x and z play no part.
    const double u = 3.0 * m.m[0][0] + height * m.m[1][0] + 7.0 * m.m[2][0] + m.m[3][0];
    const double v = 3.0 * m.m[0][1] + height * m.m[1][1] + 7.0 * m.m[2][1] + m.m[3][1];
    const int texel = int(std::fmod(std::floor(u * 255.0), 255.0));
    EXPECT_EQ(expected[stage], texel) << stage;
    EXPECT_EQ(stage, int(v * HeightTraceStages::kRampRows)) << stage;
  }
}

}  // namespace
