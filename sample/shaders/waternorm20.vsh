// MultyShaderWaterNorm20, vertex program: water with two crossing layers of
// the normal map; what it computes is told in water_vs.inc (WATER_DETAIL 1).
#define WATER_DETAIL 1
vs_2_0
#include "water_vs.inc"
