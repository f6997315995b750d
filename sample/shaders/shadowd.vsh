// VS_SHADOWD: a shadow caster drawn into its cell of the shadow atlas.
// oPos is the position by mWorldViewProjection (the record's projection
// into the atlas times the caster's world); oT0 is the first coordinate
// set scaled and moved by vTT0 = (scale u, scale v, offset u, offset v),
// for casters whose texture cuts holes.
vs_2_0
dcl_position v0
dcl_texcoord v2
constant mWorldViewProjection matrix_columns float float4 0 4
constant vTT0 vector float float4 8 1
m4x4 oPos, v0, c0
mad oT0.xy, v2, c8, c8.zwzw
