// VS_HDR_plain: the full-screen quad of the HDR passes.
// Inputs: v0 the interface's screen quad corner (x, y from -0.5 to 0.5),
// v1 its texture coordinate (0..1, v downwards).
// mWorld places the quad on the virtual screen: scaled by the virtual size
// (its diagonal) and moved so that its corner lies half a target texel
// before the origin. Dividing by the virtual size gives the unit square,
// which mViewInverse (rows (2, 0, 0, 0), (0, -2, 0, 0), (0, 0, 1, 0),
// (-1, 1, 0, 1)) maps onto clip space with y upwards:
//   unit = (v0 x mWorld).xy / (mWorld[0][0], mWorld[1][1]), z 0, w 1
//   oPos = unit x mViewInverse
// so each target pixel's centre receives the coordinate of its own texel.
// oT0 = v1 * vTT0.xy + vTT0.zw (the passes bind (1, 1, 0, 0)).
vs_2_0
constant mWorld matrix_columns float float4 0 4
constant mViewInverse matrix_columns float float4 4 4
constant vTT0 vector float float4 8 1
def c9, 0, 1, 0, 0
dcl_position v0
dcl_texcoord v1
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
rcp r1.x, c0.x
rcp r1.y, c1.y
mul r0.xy, r0, r1
mov r0.zw, c9.xy
dp4 oPos.x, r0, c4
dp4 oPos.y, r0, c5
dp4 oPos.z, r0, c6
dp4 oPos.w, r0, c7
mad oT0.xy, v1, c8, c8.zwzw
