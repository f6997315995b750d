// The sky dome's vertex program of LAYERS layers (1, 2 or 3).
// Inputs: v0 the dome's position (w = 1), v1 its texture coordinate (u, v).
// Outputs: oPos = v0 x mWorldViewProjection (the dome moved to the eye);
// for each layer n, oTn.xy = (u, v) x vTTn.xy + vTTn.zw, the layer's
// texture transform (scale u, scale v, offset u, offset v).
// The fog is the device's table fog, from each pixel's depth.
vs_2_0
constant mWorldViewProjection matrix_columns float float4 0 4
constant vTT0 vector float float4 4 1
#if LAYERS > 1
constant vTT1 vector float float4 5 1
#endif
#if LAYERS > 2
constant vTT2 vector float float4 6 1
#endif
dcl_position v0
dcl_texcoord v1
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mad oT0.xy, v1, c4, c4.zwzw
#if LAYERS > 1
mad oT1.xy, v1, c5, c5.zwzw
#endif
#if LAYERS > 2
mad oT2.xy, v1, c6, c6.zwzw
#endif
