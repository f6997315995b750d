// A plain coloured draw: oPos = v0 x mWorldViewProjection, oD0 = vColorMain;
// with TEXTURED 1 the first texture coordinate set v1 goes on to oT0.
#ifndef TEXTURED
#define TEXTURED 0
#endif
vs_2_0
constant mWorldViewProjection matrix_columns float float4 0 4
constant vColorMain vector float float4 4 1
dcl_position v0
#if TEXTURED
dcl_texcoord v1
#endif
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mov oD0, c4
#if TEXTURED
mov oT0, v1
#endif
