// MultyShaderVertexDebug, vertex program: shows one vector of the vertex
// as a colour, oD0 = (0.5 v + 0.5, 1), for the VERTEXDEBUG value:
//   0 tangent (binormal x normal), 1 binormal, 2 normal, 3 the direction to
//   the light (normalize(vObjectSpaceLightPos - p)), 4 the direction to the
//   eye (normalize(vObjectSpaceEyePos - p)), all in object space and
//   normalised; 5, 6, 7 the tangent, binormal and normal turned into
//   camera space by mWorldView and normalised.
// The position, normal and binormal are skinned with BONES weights
// (skinning.inc); oPos is the position by mWorldViewProjection.

vs_2_0
dcl_position v0
dcl_normal v1
dcl_binormal v5
#if BONES > 0
dcl_blendindices v3
dcl_blendweight v4
#endif

constant mWorldViewProjection matrix_columns float float4 0 4
#if VERTEXDEBUG >= 5
constant mWorldView matrix_columns float float4 4 3
#endif
#if VERTEXDEBUG == 3
constant vObjectSpaceLightPos vector float float4 8 1
#endif
#if VERTEXDEBUG == 4
constant vObjectSpaceEyePos vector float float4 9 1
#endif
def c19, 3, 1, 0, 0.5

#define SKIN_PALETTE 22
#define SKIN_THREE c19.x
#define SKIN_NORMAL
#define SKIN_BINORMAL
#include "skinning.inc"

m4x4 oPos, r0, c0

#if VERTEXDEBUG == 0 || VERTEXDEBUG == 5
crs r3.xyz, r2, r1
#elif VERTEXDEBUG == 1 || VERTEXDEBUG == 6
mov r3.xyz, r2
#elif VERTEXDEBUG == 2 || VERTEXDEBUG == 7
mov r3.xyz, r1
#elif VERTEXDEBUG == 3
add r3.xyz, c8, -r0
#else
add r3.xyz, c9, -r0
#endif

#if VERTEXDEBUG >= 5
dp3 r4.x, r3, c4
dp3 r4.y, r3, c5
dp3 r4.z, r3, c6
mov r3.xyz, r4
#endif

dp3 r4.w, r3, r3
rsq r4.w, r4.w
mul r3.xyz, r3, r4.w
mad oD0.xyz, r3, c19.w, c19.w
mov oD0.w, c19.y
