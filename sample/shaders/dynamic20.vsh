// The dynamic family's vertex program: every model element drawn with
// shaders. The variant comes from the defines BONES, WAVE, TERRAIN, ENVMAP,
// LIGHT, LMASK, LMODE, AMBIENT, SPECULAR, NORMALMAP, PARALLAX and DEPTH.
//
// Inputs: v0 position, v1 normal, v2 first coordinate set, v3 lightmap
// coordinates, v4 binormal, v5 blend indices (palette slots), v6 blend
// weights. Points are row vectors; every matrix register is one column.
//
// Object-space position p and normal n:
//   BONES k > 0: p = sum over i < k of w_i * (p, 1) * mBones[b_i] and
//   n = sum over i < min(k, 3) of w_i * n * rotation(mBones[b_i]); each bone
//   takes three registers (its columns, the translation in w), found by
//   a0 = 3 * blend index.
//   WAVE k: for each wave j <= k, p += vWaveOffset * amp_j *
//   sin(dot(p, dir_j) * scale_j + fTime * freq_j), with (scale, freq, amp)
//   the x, y and z of vWave<j>PowerFreqAmpScale.
// Outputs:
//   oPos = (p, 1) * mWorldViewProjection.
//   oT0.xy = uv * vTT0.xy + vTT0.zw (the pass's and the animated texture's
//   transform).
//   oT1.xy (AMBIENT 3) the lightmap coordinates.
//   oT2.xy (TERRAIN) the terrain layer's coordinates: uv * vFalloff.y.
//   oT3.xyz (LIGHT) the light vector: point light (vObjectSpaceLightPos - p)
//   * vInvLightRadius.x, so that its length is the distance over the
//   radius; directional light -vLightDirection.
//   oT4.xyz (LIGHT without NORMALMAP) the object-space normal.
//   oT5.xyz (specular, parallax) the eye vector vObjectSpaceEyePos - p.
//   With NORMALMAP (or PARALLAX) oT3 and oT5 are in tangent space: the
//   tangent t = binormal x normal, components (dot(x, t), dot(x, b),
//   dot(x, n)).
//   oT6.xyz (ENVMAP) the world-space look-up of the environment cube:
//   ENVMAP 1, 2 the normal, ENVMAP 3, 4 the eye vector reflected about it,
//   both turned by mWorld.
//   oT7 (LMASK) (p, 1) * mLightTransform, the light's mask coordinates;
//   (DEPTH) oT7.x the view depth, the w of oPos.
vs_2_0

#if BONES < 0 || BONES > 4 || WAVE < 0 || WAVE > 2 || LIGHT < 0 || LIGHT > 2
#error "dynamic20.vsh: a parameter out of its range"
#endif

#define SKIN_NORMALS ((BONES) < 3 ? (BONES) : 3)
#define USES_LIGHT ((LIGHT) > 0)
#define TANGENT_SPACE ((NORMALMAP) != 0 && ((LIGHT) > 0 || (AMBIENT) == 3) || (PARALLAX) != 0)
#define SPECULAR_PATH ((SPECULAR) > 0 && ((LIGHT) > 0 || (AMBIENT) == 3))
#define USES_EYE (SPECULAR_PATH || (PARALLAX) != 0 || (ENVMAP) >= 3)
#define USES_NORMAL (USES_LIGHT || (ENVMAP) != 0 || TANGENT_SPACE)
#define USES_MASK ((LMASK) != 0 && USES_LIGHT)

constant mWorldViewProjection matrix_columns float float4 0 4
constant vTT0 vector float float4 4 1
#if USES_EYE
constant vObjectSpaceEyePos vector float float4 5 1
#endif
#if LIGHT == 1
constant vObjectSpaceLightPos vector float float4 6 1
constant vInvLightRadius vector float float4 7 1
#elif LIGHT == 2
constant vLightDirection vector float float4 6 1
#endif
#if USES_MASK
constant mLightTransform matrix_columns float float4 8 4
#elif ENVMAP != 0
constant mWorld matrix_columns float float4 8 3 rows=4 columns=3
#endif
#if WAVE > 0
constant fTime scalar float float4 12 1
constant vWaveOffset vector float float4 13 1
constant vWave1Dir vector float float4 14 1
constant vWave1PowerFreqAmpScale vector float float4 15 1
#endif
#if WAVE > 1
constant vWave2Dir vector float float4 16 1
constant vWave2PowerFreqAmpScale vector float float4 17 1
#endif
#if TERRAIN != 0
constant vFalloff vector float float4 18 1
#endif
#if BONES > 0
constant mBones matrix_columns float float4 22 234 rows=4 columns=3 elements=78
#endif

// (registers per bone, one, 2 pi, 1 / (2 pi)) and sincos's two constants.
def c19, 3, 1, 6.28318531, 0.159154943
def c20, -1.5500992e-006, -2.1701389e-005, 0.0026041667, 0.00026041668
def c21, -0.020833334, -0.125, 1, 0.5

dcl_position v0
dcl_texcoord0 v2
#if USES_NORMAL
dcl_normal v1
#endif
#if AMBIENT == 3
dcl_texcoord1 v3
#endif
#if TANGENT_SPACE
dcl_binormal v4
#endif
#if BONES > 0
dcl_blendindices v5
dcl_blendweight v6
#endif

// r0 position, r1 normal, r2 binormal.
#if BONES > 0
mul r4, v5, c19.x
mova a0, r4
dp4 r0.x, v0, c[a0.x + 22]
dp4 r0.y, v0, c[a0.x + 23]
dp4 r0.z, v0, c[a0.x + 24]
mul r0.xyz, r0, v6.x
#if USES_NORMAL
dp3 r1.x, v1, c[a0.x + 22]
dp3 r1.y, v1, c[a0.x + 23]
dp3 r1.z, v1, c[a0.x + 24]
mul r1.xyz, r1, v6.x
#endif
#if TANGENT_SPACE
dp3 r2.x, v4, c[a0.x + 22]
dp3 r2.y, v4, c[a0.x + 23]
dp3 r2.z, v4, c[a0.x + 24]
mul r2.xyz, r2, v6.x
#endif
#if BONES > 1
dp4 r5.x, v0, c[a0.y + 22]
dp4 r5.y, v0, c[a0.y + 23]
dp4 r5.z, v0, c[a0.y + 24]
mad r0.xyz, r5, v6.y, r0
#if USES_NORMAL
dp3 r5.x, v1, c[a0.y + 22]
dp3 r5.y, v1, c[a0.y + 23]
dp3 r5.z, v1, c[a0.y + 24]
mad r1.xyz, r5, v6.y, r1
#endif
#if TANGENT_SPACE
dp3 r5.x, v4, c[a0.y + 22]
dp3 r5.y, v4, c[a0.y + 23]
dp3 r5.z, v4, c[a0.y + 24]
mad r2.xyz, r5, v6.y, r2
#endif
#endif
#if BONES > 2
dp4 r5.x, v0, c[a0.z + 22]
dp4 r5.y, v0, c[a0.z + 23]
dp4 r5.z, v0, c[a0.z + 24]
mad r0.xyz, r5, v6.z, r0
#if USES_NORMAL
dp3 r5.x, v1, c[a0.z + 22]
dp3 r5.y, v1, c[a0.z + 23]
dp3 r5.z, v1, c[a0.z + 24]
mad r1.xyz, r5, v6.z, r1
#endif
#if TANGENT_SPACE
dp3 r5.x, v4, c[a0.z + 22]
dp3 r5.y, v4, c[a0.z + 23]
dp3 r5.z, v4, c[a0.z + 24]
mad r2.xyz, r5, v6.z, r2
#endif
#endif
#if BONES > 3
// The fourth weight moves the position only.
dp4 r5.x, v0, c[a0.w + 22]
dp4 r5.y, v0, c[a0.w + 23]
dp4 r5.z, v0, c[a0.w + 24]
mad r0.xyz, r5, v6.w, r0
#endif
mov r0.w, c19.y
#else
mov r0, v0
mov r0.w, c19.y
#if USES_NORMAL
mov r1.xyz, v1
#endif
#if TANGENT_SPACE
mov r2.xyz, v4
#endif
#endif

#if WAVE > 0
dp3 r4.x, r0, c14
mul r4.x, r4.x, c15.x
mov r5.x, c12.x
mad r4.x, r5.x, c15.y, r4.x
mad r4.x, r4.x, c19.w, c21.w
frc r4.x, r4.x
add r4.x, r4.x, -c21.w
mul r4.x, r4.x, c19.z
sincos r5.xy, r4.x, c20, c21
mul r5.y, r5.y, c15.z
mad r0.xyz, c13, r5.y, r0
#endif
#if WAVE > 1
dp3 r4.x, r0, c16
mul r4.x, r4.x, c17.x
mov r5.x, c12.x
mad r4.x, r5.x, c17.y, r4.x
mad r4.x, r4.x, c19.w, c21.w
frc r4.x, r4.x
add r4.x, r4.x, -c21.w
mul r4.x, r4.x, c19.z
sincos r5.xy, r4.x, c20, c21
mul r5.y, r5.y, c17.z
mad r0.xyz, c13, r5.y, r0
#endif

m4x4 r11, r0, c0
mov oPos, r11
mad oT0.xy, v2, c4, c4.zwzw
#if AMBIENT == 3
mov oT1.xy, v3
#endif
#if TERRAIN != 0
mul oT2.xy, v2, c18.y
#endif

#if USES_NORMAL
nrm r1.xyz, r1
#endif
#if TANGENT_SPACE
// r3 tangent = binormal x normal.
crs r3.xyz, r2, r1
#endif

#if LIGHT == 1
add r6.xyz, c6, -r0
mul r6.xyz, r6, c7.x
#elif LIGHT == 2
mov r6.xyz, -c6
#endif
#if USES_EYE
add r7.xyz, c5, -r0
#endif

#if USES_LIGHT
#if TANGENT_SPACE
dp3 oT3.x, r6, r3
dp3 oT3.y, r6, r2
dp3 oT3.z, r6, r1
#else
mov oT3.xyz, r6
mov oT4.xyz, r1
#endif
#endif

#if SPECULAR_PATH || PARALLAX != 0
#if TANGENT_SPACE
dp3 oT5.x, r7, r3
dp3 oT5.y, r7, r2
dp3 oT5.z, r7, r1
#else
mov oT5.xyz, r7
#endif
#endif

#if ENVMAP != 0 && !USES_MASK
#if ENVMAP >= 3
// The eye vector reflected about the normal: 2 (n . e) n - e.
dp3 r8.x, r1, r7
add r8.x, r8.x, r8.x
mad r8.xyz, r1, r8.x, -r7
#else
mov r8.xyz, r1
#endif
dp3 oT6.x, r8, c8
dp3 oT6.y, r8, c9
dp3 oT6.z, r8, c10
#endif

#if USES_MASK
m4x4 oT7, r0, c8
#elif DEPTH != 0
mov oT7.x, r11.w
#endif
