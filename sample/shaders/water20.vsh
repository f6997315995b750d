// MultyShaderWater20, vertex program: water with one layer of the normal
// map; what it computes is told in water_vs.inc (WATER_DETAIL 0).
#define WATER_DETAIL 0
vs_2_0
#include "water_vs.inc"
