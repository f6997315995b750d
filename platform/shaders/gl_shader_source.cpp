// Writes the stages of shader programs around their translated parts.
#include "platform/shaders/gl_shader_source.h"

#include <string>

namespace platform {
namespace gl {

namespace {

std::string num(uint32_t n) { return std::to_string(n); }

std::string vertexStage(const FfpKey& key, const TranslatedShader& vs, bool guards) {
  std::string s = "#version 330 core\n";
  s += stageVaryings(true, key.flatShade != 0);
  s += "vec4 d3d_oPos;\nfloat d3d_oPts;\nuniform vec4 uClipPlane[6];\n";
  s += clipSpaceSource();
  s += finiteGuardSource(guards);
  s += vs.source;
  s += "\nvoid main() {\n";
  // Outputs the shader leaves alone read as a vertex without them would.
  s += "  d3d_oPos = vec4(0.0, 0.0, 0.0, 1.0);\n  d3d_oPts = 1.0;\n";
  s += "  vDiffuse = vec4(1.0);\n  vSpecular = vec4(0.0);\n  vFog = 1.0;\n";
  s += "  for (int i = 0; i < 8; ++i) vTex[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
  s += "  d3dShaderMain();\n";
  // Colours and fog reach the rasteriser clamped to 0..1.
  s += "  vDiffuse = clamp(vDiffuse, 0.0, 1.0);\n  vSpecular = clamp(vSpecular, 0.0, 1.0);\n";
  s += "  vFog = clamp(vFog, 0.0, 1.0);\n";
  if (key.flatShade) s += "  vSpecularAlpha = vSpecular.a;\n";
  // What the body computed is content: the position and the coordinates it
  // wrote reach the driver finite, so a pixel stage reads them as such.
  s += "  d3d_oPos = d3d_finite(d3d_oPos);\n";
  for (uint32_t i = 0; i < 8; ++i) {
    if (vs.texCoordOutputs & (1u << i)) s += "  vTex[" + num(i) + "] = d3d_finite(vTex[" + num(i) + "]);\n";
  }
  // With a vertex shader the clip planes are given in clip space.
  for (uint32_t i = 0; i < kFfpClipPlanes; ++i) {
    if (key.clipPlanes & (1u << i)) {
      s += "  gl_ClipDistance[" + num(i) + "] = dot(d3d_oPos, uClipPlane[" + num(i) + "]);\n";
    }
  }
  if (vs.writesPointSize) s += "  gl_PointSize = max(d3d_finite(d3d_oPts), 1.0);\n";
  s += "  gl_Position = d3dToGl(d3d_oPos);\n}\n";
  return s;
}

std::string pixelStage(const FfpKey& key, const TranslatedShader& ps, bool guards) {
  std::string s = "#version 330 core\n";
  s += stageVaryings(false, key.flatShade != 0);
  s += "vec4 d3d_oC[4];\nfloat d3d_oDepth;\n";
  s += pixelTailUniforms();
  s += finiteGuardSource(guards);
  s += ps.source;
  s += "\nvoid main() {\n";
  s += "  for (int i = 0; i < 4; ++i) d3d_oC[i] = vec4(0.0);\n";
  s += "  d3d_oDepth = gl_FragCoord.z;\n";
  s += "  d3dShaderMain();\n";
  s += "  vec4 current = d3d_oC[0];\n";
  s += fogAndAlphaTest(key);
  if (ps.writesDepth) s += "  gl_FragDepth = clamp(d3d_finite(d3d_oDepth), 0.0, 1.0);\n";
  s += fragmentOutput(key);
  s += "}\n";
  return s;
}

}  // namespace

ProgramSource shaderProgramSource(const FfpKey& key, const ShaderCode* vertex,
                                  const ShaderCode* pixel, bool guards) {
  ProgramSource source;
  if (!vertex || !pixel) source = ffpSource(key, guards);
  if (vertex) source.vertex = vertexStage(key, vertex->translated, guards);
  if (pixel) source.fragment = pixelStage(key, pixel->translated, guards);
  if (vertex) source.listing += vertex->listing;
  if (pixel) source.listing += (vertex ? "\n" : "") + pixel->listing;
  return source;
}

}  // namespace gl
}  // namespace platform
