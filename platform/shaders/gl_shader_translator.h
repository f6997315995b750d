// vs_2_0 and ps_2_0 bodies as GLSL 3.30 program parts. The translator
// writes the shader's own part: its constant arrays, its samplers, a
// vertex shader's attributes and the function `d3dShaderMain()` with the
// instructions. The device writes the rest around it (the version line,
// the varyings, `main()` with the position fix-up, and after a pixel
// shader the fixed-function fog and alpha test), so that a translated
// part pairs with a fixed-function one through the same varyings:
//
//   varying (both stages)        register
//   vec4 vDiffuse                oD0 / v0 of a pixel shader
//   vec4 vSpecular               oD1 / v1 of a pixel shader
//   vec4 vTex[8]                 oT0..oT7 / t0..t7
//   float vFog                   oFog (x)
//
//   vertex part globals the device declares and reads after the call:
//     vec4 d3d_oPos;  float d3d_oPts;
//   pixel part globals the device declares and reads after the call:
//     vec4 d3d_oC[4]; float d3d_oDepth;   (d3d_oDepth starts as the pixel's depth)
//
//   translator's uniforms:
//     vertex: uniform vec4 vc[256]; uniform ivec4 vi[16]; uniform bool vb[16];
//     pixel:  uniform vec4 pc[32];  uniform ivec4 pi[16]; uniform bool pb[16];
//     samplers: uniform sampler2D / samplerCube / sampler3D ps<N>; (N = the s# index)
//   vertex attributes: layout(location = N) in vec4 va<N>; for each dcl'd v<N>;
//     the device feeds location N from the declaration element of that dcl's usage and index.
//   the device declares vec4 d3d_finite(vec4) (gl_ffp_source.h's finiteGuardSource): a
//     texture read whose coordinates are not known finite takes them through it. Known
//     finite are an interpolated t# (the device's vertex stages write them finite) unless
//     texldp divides it, and a def whose literals are.
//
// What the part does with them: it declares the constant arrays at those full sizes always; the outputs a
// body writes start at (0, 0, 0, 0) in d3dShaderMain() and the others are
// not touched; oD0/oD1 are clamped to 0..1 as they are written; oFog,
// oPts and oDepth take their x. Temporaries and a0 start at zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shaders/shader_reader.h"

namespace platform {
namespace gl {

struct TranslatedInput {
  uint8_t reg = 0;         // v# and the attribute location
  uint8_t usage = 0;       // D3DDECLUSAGE_*
  uint8_t usageIndex = 0;
};

struct TranslatedShader {
  bool pixel = false;
  std::string source;                  // the part described above
  std::vector<TranslatedInput> inputs; // vertex shader only, in register order
  ShaderSamplerType samplers[16] = {}; // pixel shader only: Unknown where not declared
  uint16_t floatConstants = 0;         // c0.. up to the highest the body may read (the whole file
                                       // with relative addressing; def'd registers not counted)
  bool writesFog = false;              // oFog written
  bool writesPointSize = false;        // oPts written
  bool writesDepth = false;            // oDepth written
  uint8_t colorOutputs = 0;            // bit N: oC<N> written (pixel shader)
  uint8_t texCoordOutputs = 0;         // bit N: oT<N> written (pixel shader: t<N> declared or read)
  uint8_t colorVaryings = 0;           // bit 0 oD0 / v0, bit 1 oD1 / v1 written or read
};

// Translates a decoded vs_2_0 or ps_2_0 body. On failure returns false with
// one line in `error` (a construct the translator cannot express).
bool translateShader(const DecodedShader& program, TranslatedShader& out, std::string& error);

}  // namespace gl
}  // namespace platform
