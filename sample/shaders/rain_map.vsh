// The rain map's tracing pass, the scene drawn from above: oPos = v0 x
// mWorldViewProjection; oT0 = the millimetres of the surface above the
// bottom, plus half a millimetre so that the pixel program's rounding down
// gives the nearest one: (y - bottom) x 1000 + 0.5, with y the world height
// (v0 x mWorld) and the bottom vTT1.y.
vs_2_0
constant mWorldViewProjection matrix_columns float float4 0 4
constant mWorld matrix_columns float float4 4 4
constant vTT1 vector float float4 8 1
def c9, 1000, 0.5, 0, 0
dcl_position v0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.y, v0, c5
add r0.x, r0.y, -c8.y
mad oT0, r0.x, c9.x, c9.y
