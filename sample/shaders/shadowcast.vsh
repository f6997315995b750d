// VS_SHADOWCAST: a shadow receiver, drawn once more for each shadow record
// that reaches it.
// The object-space position and normal are skinned (skinning.inc, built
// with BONES 4) with as many weights as vTT2.x says are bound (0: the
// vertex as it is). The world point Pw = p * mWorld is pushed off the
// surface along the world normal Nw (normalised n turned by mWorld) by
// vTT1.x, the shadow offset, so that the second draw wins the depth test.
// oPos = Pw * mViewProjection; oT0.xy = the first two columns of Pw *
// mShadow: the point's place in the record's atlas cell, 0 to 1 across it;
// oT1.xyz = Pw; oT2.xyz = Nw.
vs_2_0
dcl_position v0
dcl_normal v1
dcl_blendindices v3
dcl_blendweight v4

constant mWorld matrix_columns float float4 0 3
constant mViewProjection matrix_columns float float4 4 4
constant mShadow matrix_columns float float4 8 2
constant vTT1 vector float float4 12 1
constant vTT2 vector float float4 13 1
def c19, 3, 1, 0, 0.5
def c20, 1, 2, 3, 4

#define SKIN_PALETTE 22
#define SKIN_THREE c19.x
#define SKIN_NORMAL
#define SKIN_WEIGHT_COUNT c13.x
#define SKIN_ORDINALS c20
#define SKIN_HALF c19.w
#include "skinning.inc"

dp3 r3.x, r1, c0
dp3 r3.y, r1, c1
dp3 r3.z, r1, c2
dp3 r3.w, r3, r3
rsq r3.w, r3.w
mul r3.xyz, r3, r3.w
dp4 r4.x, r0, c0
dp4 r4.y, r0, c1
dp4 r4.z, r0, c2
mad r4.xyz, r3, c12.x, r4
mov r4.w, c19.y
m4x4 oPos, r4, c4
dp4 oT0.x, r4, c8
dp4 oT0.y, r4, c9
mov oT1.xyz, r4
mov oT2.xyz, r3
