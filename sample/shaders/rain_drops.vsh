// The rain's billboards on the rain map's samples, one quad a drop, turned
// to the camera about the vertical (the camera's right along the ground,
// r = the first row of mViewInverse with y = 0, normalised).
// Inputs: v0 the sample's ground point P; v1.x the drop's phase p; v2 the
// corner (x -0.5 or 0.5 across, y 0 at the foot or 1 at the head); v3 the
// frame's u and the drop's value v.
// Constants: vTT0 = (base, 1 / base, speed, 0) (the splashes' speed only), vTT1 = (size, height, 0, 0),
// vTT2.x = the animation time T (rate x shader time).
// Drops (RIPPLE 0): the cycle m = frc((T + p) / v); the foot falls from
// v x height to the ground, at (1 - m) x v x height; the streak is the
// path the drop falls in a tenth of its cycle, 0.1 x v x height long
// (about 0.2, where it is size wide: a thin streak, as the eye sees a drop
// fall), and the drop drifts with the wind: vWaveOffset.xz per unit of
// height; colour 1; oT0 = (u, 1 - corner.y), u the drop's frame of the
// drops texture (its frames side by side).
// Splashes (RIPPLE 1): the cycle m = frc((T x speed + p) / v); the splash
// stands on the ground, size x (1 + height x m) wide and high, and fades:
// colour (1, 1, 1, 1 - m); oT0 = (corner.x + 0.5, 1 - corner.y), the whole
// ripple texture across the quad.
// Position = P + r x corner.x x width + (0, 1, 0) x (foot + corner.y x
// length), then x mWorldViewProjection.
#ifndef RIPPLE
#define RIPPLE 0
#endif
vs_2_0
constant mWorldViewProjection matrix_columns float float4 0 4
constant mViewInverse matrix_rows float float4 4 4
#if RIPPLE
constant vTT0 vector float float4 8 1
#endif
constant vTT1 vector float float4 9 1
constant vTT2 vector float float4 10 1
#if !RIPPLE
constant vWaveOffset vector float float4 11 1
#endif
def c12, 1, 0, 0.000001, 0
def c13, 0.1, 0.5, 0, 0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_texcoord1 v3
// r0.x: the cycle m
rcp r0.y, v3.y
#if RIPPLE
mad r0.x, c10.x, c8.z, v1.x
#else
add r0.x, c10.x, v1.x
#endif
mul r0.x, r0.x, r0.y
frc r0.xy, r0.x
#if RIPPLE
// r1.x: width, r1.y: foot, r1.z: length
mad r1.x, c9.y, r0.x, c12.x
mul r1.x, r1.x, c9.x
mov r1.y, c12.y
mov r1.z, r1.x
#else
add r1.y, c12.x, -r0.x
mul r1.y, r1.y, v3.y
mul r1.y, r1.y, c9.y
mul r1.z, v3.y, c9.y
mul r1.z, r1.z, c13.x
mov r1.x, c9.x
#endif
// r1.w: the corner's height over the ground
mad r1.w, v2.y, r1.z, r1.y
// r2: the camera's right along the ground
mul r2.xyz, c4, c12.xyxw
dp3 r2.w, r2, r2
max r2.w, r2.w, c12.z
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
// r3: the corner's world position
mul r3.xyz, r2, v2.x
mad r3.xyz, r3, r1.x, v0
add r3.y, r3.y, r1.w
#if !RIPPLE
mad r3.xz, c11, r1.w, r3
#endif
mov r3.w, c12.x
dp4 oPos.x, r3, c0
dp4 oPos.y, r3, c1
dp4 oPos.z, r3, c2
dp4 oPos.w, r3, c3
#if RIPPLE
add oT0.x, v2.x, c13.y
#else
mov oT0.x, v3.x
#endif
add oT0.y, c12.x, -v2.y
#if RIPPLE
add oD0.w, c12.x, -r0.x
mov oD0.xyz, c12.x
#else
mov oD0, c12.x
#endif
