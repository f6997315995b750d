// Writes the fixed-function programs.
#include "platform/shaders/gl_ffp_source.h"

#include <string>

#include "platform/d3d9/d3d9_states.h"

namespace platform {
namespace gl {

namespace {

// Builds GLSL 3.30 text for one fixed-function key: ffpSource pairs a vertex program with a
// fragment program, each put together from constant snippets and from lines chosen by the key's
// fields. The vertex half writes position, lit colours, fog factor and texture coordinates into
// varyings. The fragment half starts from the diffuse varying, runs the texture stages over the
// locals `current` and `temp`, then adds specular, fog and the alpha test. Both halves must take
// the same flat-shading flag for stageVaryings, or their interfaces do not match. Snippet order
// matters, since GLSL needs a name declared before it is used.
std::string num(uint32_t n) { return std::to_string(n); }

// The vertex's texture-coordinate set as a four-vector padded as Direct3D
// pads it for the texture matrix: (u, 1, 0, 0), (u, v, 1, 0), (u, v, w, 1).
std::string texCoordInput(const FfpKey& key, uint32_t set) {
  const std::string a = "aTex" + num(set);
  switch (key.texCoordSize[set]) {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    case 4: return a;
    default: return "vec4(0.0, 0.0, 0.0, 1.0)";
  }
}

// Returns the GLSL name of a material colour. A vertex colour is taken only when colour-vertex is
// on and the layout really holds that colour; otherwise the material uniform stands in, so an
// absent attribute is not read here.
std::string materialSource(uint8_t source, const FfpKey& key, const char* material) {
  if (key.colorVertex && source == D3DMCS_COLOR1 && key.color0) return "aColor0";
  if (key.colorVertex && source == D3DMCS_COLOR2 && key.color1) return "aColor1";
  return material;
}

// The attribute locations repeat AttributeLocation from the key header: aTex0 sits at
// kAttribTexCoord0 = 4 and aTex7 at 11, one below kAttribCount. Change the two together.
const char* kVertexHead = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor0;
layout(location = 3) in vec4 aColor1;
layout(location = 4) in vec4 aTex0;
layout(location = 5) in vec4 aTex1;
layout(location = 6) in vec4 aTex2;
layout(location = 7) in vec4 aTex3;
layout(location = 8) in vec4 aTex4;
layout(location = 9) in vec4 aTex5;
layout(location = 10) in vec4 aTex6;
layout(location = 11) in vec4 aTex7;
uniform mat4 uWorld;
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform mat4 uTexMatrix[8];
uniform vec2 uDepthRange;    // MinZ, MaxZ
uniform vec4 uClipPlane[6];
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform vec4 uAmbient;
uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];
uniform vec3 uLightPosition[8], uLightDirection[8];
uniform vec4 uLightAttenuation[8];  // range, a0, a1, a2
uniform vec3 uLightSpot[8];         // cos(theta/2), cos(phi/2), falloff
uniform vec3 uFog;                  // start, end, density
)";

// The half-pixel shift is 1/width because clip space spans 2 units over the width: at 640 pixels,
// 1/640 is half a pixel. It is scaled by w so that it survives the perspective divide, and it
// follows the y flip so that it moves towards higher stored rows.
const char* kClipSpace = R"(uniform vec4 uViewport;      // x, y, width, height in pixels
// Direct3D clip space (depth 0..w, rows down, pixel centres on integers)
// into OpenGL's (depth -w..w, rows as stored: the framebuffer's first row is
// Direct3D's top row, so nothing is flipped on read-back or sampling).
vec4 d3dToGl(vec4 p) {
  p.z = 2.0 * p.z - p.w;
  p.y = -p.y;
  p.xy += vec2(1.0 / uViewport.z, 1.0 / uViewport.w) * p.w;
  return p;
}
)";

// The NaN test runs before the clamp because GLSL leaves clamp of a NaN undefined. The mix with a
// boolean selector replaces just the bad components, and the clamp then brings infinities down to
// the limit.
const char* kFiniteGuard = R"(// Non-finite values become finite before the driver uses them.
vec4 d3d_finite(vec4 v) {
  return clamp(mix(v, vec4(0.0), isnan(v)), vec4(-18446744073709551616.0), vec4(18446744073709551616.0));
}
float d3d_finite(float v) {
  return clamp(isnan(v) ? 0.0 : v, -18446744073709551616.0, 18446744073709551616.0);
}
)";

// Keeps the same two signatures as the guarded form, so generated code calls d3d_finite unchanged
// either way.
const char* kFiniteAsItIs = R"(vec4 d3d_finite(vec4 v) { return v; }
float d3d_finite(float v) { return v; }
)";

// screenToGl reads aPosition.w as a reciprocal w and multiplies the result by its inverse: GL's
// divide gives the screen position back, while varyings still interpolate in perspective. Pixel x
// = 0 in a 640-wide viewport at 0 becomes 0.5 / 640 * 2 - 1, the centre of the first column. y
// needs no flip, as rows already run downwards. In fogFactor, 1 is clear and 0 is full fog: start
// 10, end 50 and distance 20 give 30 / 40 = 0.75.
const char* kPositionT = R"(
// A pre-transformed vertex: pixels of the render target and depth 0..1.
vec4 screenToGl(vec4 s) {
  float w = s.w != 0.0 ? 1.0 / s.w : 1.0;
  vec2 ndc = (s.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
  float span = uDepthRange.y - uDepthRange.x;
  float z = span != 0.0 ? (s.z - uDepthRange.x) / span * 2.0 - 1.0 : 0.0;
  return vec4(ndc, z, 1.0) * w;
}

float fogFactor(float d, int mode) {
  if (mode == 1) return exp(-uFog.z * d);
  if (mode == 2) return exp(-(uFog.z * d) * (uFog.z * d));
  // Vertex fog with the start at the end fogs everything.
  float span = uFog.y - uFog.x;
  return span != 0.0 ? (uFog.y - d) / span : 0.0;
}
)";

// Puts the vertex program together. kVertexHead goes first because #version must lead the source,
// and kClipSpace precedes kPositionT because screenToGl reads the uViewport it declares.
std::string vertexProgram(const FfpKey& key, bool guards) {
  std::string s = kVertexHead;
  s += stageVaryings(true, key.flatShade != 0);
  s += kClipSpace;
  s += finiteGuardSource(guards);
  s += kPositionT;
  s += "void main() {\n";
  // Sets no stage reads read as a vertex without them would, for a pixel
  // shader that takes them.
  s += "  for (int i = 0; i < 8; ++i) vTex[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
  // Without vertex colours the diffuse starts white and the specular black; lighting, when on,
  // overwrites both further down.
  s += "  vec4 diffuse = " + std::string(key.color0 ? "aColor0" : "vec4(1.0)") + ";\n";
  s += "  vec4 specular = " + std::string(key.color1 ? "aColor1" : "vec4(0.0)") + ";\n";
  // The vertex data is content: positions, distances and coordinates reach
  // the driver finite.
  if (key.positionT) {
    s += "  gl_Position = d3d_finite(screenToGl(aPosition));\n";
    // Pre-transformed vertices have no camera space, but `eye` is still declared because the
    // texture-coordinate code below may name it.
    s += "  vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);\n";
  } else {
    // The stored w is ignored and taken as 1; the aPosition.w of an untransformed vertex has no
    // effect.
    s += "  vec4 position = vec4(aPosition.xyz, 1.0);\n";
    s += "  vec4 eye = uWorldView * position;\n";
    s += "  gl_Position = d3dToGl(d3d_finite(uProjection * eye));\n";
    for (uint32_t i = 0; i < kFfpClipPlanes; ++i) {
      if (key.clipPlanes & (1u << i)) {
        // The planes are tested in world space, hence uWorld alone. GL cuts away the side where
        // the distance is negative.
        s += "  gl_ClipDistance[" + num(i) + "] = d3d_finite(dot(uWorld * position, uClipPlane[" +
             num(i) + "]));\n";
      }
    }
  }
  if (key.lighting) {
    // A vertex without a normal gets a zero vector, so every N.L is 0 and only emissive and
    // ambient light reach it. The length test below keeps normalize from dividing by zero on such
    // a vector.
    s += "  vec3 n = " + std::string(key.normal ? "uNormalMatrix * aNormal" : "vec3(0.0)") + ";\n";
    if (key.normalize) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
    s += "  vec4 mDiffuse = " + materialSource(key.diffuseSource, key, "uMatDiffuse") + ";\n";
    s += "  vec4 mAmbient = " + materialSource(key.ambientSource, key, "uMatAmbient") + ";\n";
    s += "  vec4 mSpecular = " + materialSource(key.specularSource, key, "uMatSpecular") + ";\n";
    s += "  vec4 mEmissive = " + materialSource(key.emissiveSource, key, "uMatEmissive") + ";\n";
    // With a local viewer the direction runs from the vertex to the camera at the origin;
    // otherwise one constant direction serves all vertices.
    s += "  vec3 toViewer = " +
         std::string(key.localViewer ? "normalize(-eye.xyz)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
    s += "  vec3 lit = mEmissive.rgb + uAmbient.rgb * mAmbient.rgb;\n";
    s += "  vec3 shine = vec3(0.0);\n";
    // makeFfpKey packs the enabled lights from slot 0, so the first zero type ends the list. Index
    // i counts enabled lights, and the uLight arrays must be filled in that same order.
    for (uint32_t i = 0; i < kFfpLights && key.lightTypes[i]; ++i) {
      const std::string n = num(i);
      s += "  {\n";
      if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
        // The direction uniform points away from the light, so it is negated to point towards it.
        // Directional lights have no distance, hence no attenuation.
        s += "    vec3 l = normalize(-uLightDirection[" + n + "]);\n";
        s += "    float k = 1.0;\n";
      } else {
        s += "    vec3 d = uLightPosition[" + n + "] - eye.xyz;\n";
        s += "    float dist = length(d);\n";
        s += "    vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
        s += "    vec4 at = uLightAttenuation[" + n + "];\n";
        // Beyond the range the light is cut to 0. Inside it, a0 = 1, a1 = 0.1, a2 = 0 at distance
        // 10 give 1 / (1 + 1) = 0.5; the 1e-6 floor prevents a division by zero when all three
        // factors are 0.
        s += "    float k = dist > at.x ? 0.0 : 1.0 / max(at.y + at.z * dist + at.w * dist * dist, 1e-6);\n";
        if (key.lightTypes[i] == D3DLIGHT_SPOT) {
          s += "    vec3 sp = uLightSpot[" + n + "];\n";
          // rho is the cosine of the angle between the spot's axis and the ray from light to
          // vertex, so a larger value means nearer the axis.
          s += "    float rho = dot(normalize(uLightDirection[" + n + "]), -l);\n";
          s += "    if (rho <= sp.y) k = 0.0;\n";
          // Between the cones the light fades: with inner cosine 0.9, outer 0.7 and rho 0.8 the
          // base is 0.5, so falloff 1 halves k and falloff 2 quarters it. Inside the inner cone k
          // stays as it was.
          s += "    else if (rho < sp.x) k *= pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0, 1.0), sp.z);\n";
        }
      }
      s += "    float nl = max(dot(n, l), 0.0);\n";
      // The light's ambient part is attenuated by k but not by N.L, so it also reaches surfaces
      // turned away from the light.
      s += "    lit += k * (uLightAmbient[" + n + "].rgb * mAmbient.rgb + nl * uLightDiffuse[" + n +
           "].rgb * mDiffuse.rgb);\n";
      if (key.specular) {
        s += "    vec3 h = normalize(l + toViewer);\n";
        s += "    float nh = max(dot(n, h), 0.0);\n";
        // Vertices facing away get no highlight. The power test also avoids pow(0, 0), which GLSL
        // leaves undefined.
        s += "    if (nl > 0.0 && uMatPower > 0.0) shine += k * pow(nh, uMatPower) * uLightSpecular[" +
             n + "].rgb * mSpecular.rgb;\n";
      }
      s += "  }\n";
    }
    // Lights change the colour only; the alpha comes straight from the diffuse material source.
    s += "  diffuse = vec4(clamp(lit, 0.0, 1.0), mDiffuse.a);\n";
    s += "  specular = vec4(clamp(shine, 0.0, 1.0), " +
         std::string(key.color1 ? "aColor1.a" : "0.0") + ");\n";
  }
  s += "  vDiffuse = diffuse;\n";
  s += "  vSpecular = specular;\n";
  // Flat shading makes vSpecular constant over the triangle, so its alpha travels in a varying of
  // its own; fragmentProgram joins the two again.
  if (key.flatShade) s += "  vSpecularAlpha = specular.a;\n";
  if (key.fogMode && !key.fogTable) {
    if (key.positionT) {
      // The fog mode set for pre-transformed vertices only marks fog as on: no distance is
      // computed, and a vertex without a second colour stays clear.
      s += "  vFog = " + std::string(key.color1 ? "aColor1.a" : "1.0") + ";\n";
    } else {
      s += "  vFog = clamp(fogFactor(" + std::string(key.rangeFog ? "length(eye.xyz)" : "eye.z") +
           ", " + num(key.fogMode) + "), 0.0, 1.0);\n";
    }
  } else {
    // Table fog is worked out per pixel, so the varying just gets a defined value here.
    s += "  vFog = 1.0;\n";
  }
  for (uint32_t i = 0; i < kFfpStages; ++i) {
    const FfpStageKey& st = key.stages[i];
    // The first disabled stage ends the chain, and fragmentProgram stops at the same test. The two
    // loops must agree, or a stage would sample coordinates that were not written.
    if (st.colorOp == 0 || st.colorOp == D3DTOP_DISABLE) break;
    if (!st.textureKind) continue;
    std::string input;
    switch (st.texGen) {
      case 1:  // camera-space normal
        input = key.normal ? "vec4(uNormalMatrix * aNormal, 1.0)" : "vec4(0.0, 0.0, 0.0, 1.0)";
        break;
      case 2:  // camera-space position
        input = "vec4(eye.xyz, 1.0)";
        break;
      case 3:  // camera-space reflection vector
        input = key.normal
                    ? "vec4(reflect(normalize(eye.xyz), normalize(uNormalMatrix * aNormal)), 1.0)"
                    : "vec4(0.0, 0.0, 0.0, 1.0)";
        break;
      default:
        input = texCoordInput(key, st.texCoordSet);
    }
    if (st.transformCount) {
      s += "  vTex[" + num(i) + "] = d3d_finite(uTexMatrix[" + num(i) + "] * " + input + ");\n";
      if (st.projected) {
        // The last counted component is the one the coordinates divide by.
        const char* comp[] = {"x", "x", "y", "z", "w"};
        // The fragment program divides by w and samples xy, so the divisor is moved there: with a
        // count of 3, z becomes w and the lookup uses x/z and y/z.
        s += "  vTex[" + num(i) + "].w = vTex[" + num(i) + "]." + comp[st.transformCount] + ";\n";
      }
    } else {
      s += "  vTex[" + num(i) + "] = d3d_finite(" + input + ");\n";
      if (st.projected) {
        // Projected without a transform divides by the set's last component.
        const uint32_t size = key.texCoordSize[st.texCoordSet];
        const char* comp[] = {"w", "x", "y", "z", "w"};
        // A three-component set (u, v, q) arrives padded as (u, v, q, 1); copying z into w makes
        // the lookup u/q, v/q. A missing set keeps its padded w of 1.
        s += "  vTex[" + num(i) + "].w = vTex[" + num(i) + "]." + comp[size > 4 ? 4 : size] + ";\n";
      }
    }
  }
  s += "}\n";
  return s;
}

// One texture argument of a stage.
std::string argument(uint32_t arg, uint32_t stage) {
  std::string v;
  switch (arg & 0xF) {
    case D3DTA_DIFFUSE: v = "vDiffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = "tex" + num(stage); break;
    case D3DTA_TFACTOR: v = "uTFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "vec4(1.0)"; break;
  }
  // The modifiers nest: alpha replication first, then the complement, so both together give 1 -
  // alpha in every component. The brackets let the caller append .rgb or .a to the result.
  if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
  if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  return v;
}

// The operation on two arguments; `c` is the component selector (".rgb" or
// ".a"). An operation the device does not know selects its first argument.
std::string operation(uint32_t op, const std::string& a, const std::string& b, const char* c,
                      uint32_t stage) {
  // The selector is appended as text, so `a` and `b` must be names or bracketed expressions.
  // Neither sum nor product is clamped here; the caller clamps the whole result.
  const std::string x = a + c, y = b + c;
  switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE: return x + " * " + y;
    case D3DTOP_MODULATE2X: return x + " * " + y + " * 2.0";
    case D3DTOP_MODULATE4X: return x + " * " + y + " * 4.0";
    case D3DTOP_ADD: return x + " + " + y;
    case D3DTOP_ADDSIGNED: return x + " + " + y + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + x + " + " + y + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return x + " - " + y;
    case D3DTOP_ADDSMOOTH: return x + " + " + y + " - " + x + " * " + y;
    // The blends weight the first argument by the alpha: mix(y, x, 1.0) gives x and mix(y, x, 0.0)
    // gives y.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + y + ", " + x + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + y + ", " + x + ", tex" + num(stage) + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + y + ", " + x + ", uTFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + y + ", " + x + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return x + " + " + y + " * (1.0 - tex" + num(stage) + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return x + " + " + a + ".a * " + y;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return x + " * " + y + " + " + a + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return x + " + (1.0 - " + a + ".a) * " + y;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + x + ") * " + y + " + " + a + ".a";
    case D3DTOP_DOTPRODUCT3:
      // The dot product reads .rgb of both arguments even for the alpha operation. It yields one
      // number, which is widened to a vec3 for the colour and left a float for the alpha.
      return std::string(c[1] == 'a' ? "" : "vec3") + "(4.0 * dot(" + a + ".rgb - 0.5, " + b +
             ".rgb - 0.5))";
    default: return x;
  }
}

// Indexed by D3DCMPFUNC, 1 to 8, with a filler at 0. fogAndAlphaTest handles never and always
// itself, so it looks up just the entries from 2 to 7.
const char* kCompare[] = {"false", "false", "<", "==", "<=", ">", "!=", ">=", "true"};

// uFog is also declared in the vertex head; both stages link into one program, so the types must
// stay equal.
const char* kPixelTailUniforms = R"(uniform vec4 uFogColor;
uniform vec3 uFog;
uniform float uAlphaRef;
out vec4 fragColor;
)";

std::string fragmentProgram(const FfpKey& key, bool guards) {
  std::string s = "#version 330 core\n";
  s += stageVaryings(false, key.flatShade != 0);
  s += R"(uniform sampler2D uTexture[8];
uniform samplerCube uCube[8];
uniform vec4 uTFactor;
)";
  s += finiteGuardSource(guards);
  s += kPixelTailUniforms;
  // Stage 0 sees the diffuse colour as `current`, and `temp` reads as zero until a stage writes
  // it.
  s += "void main() {\n  vec4 current = vDiffuse;\n  vec4 temp = vec4(0.0);\n";
  s += std::string("  vec4 specular = ") +
       (key.flatShade ? "vec4(vSpecular.rgb, vSpecularAlpha)" : "vSpecular") + ";\n";
  for (uint32_t i = 0; i < kFfpStages; ++i) {
    const FfpStageKey& st = key.stages[i];
    if (st.colorOp == 0 || st.colorOp == D3DTOP_DISABLE) break;
    const std::string n = num(i);
    if (st.textureKind == 1) {
      // The interpolated coordinates are finite; their projection need
      // not be.
      s += "  vec4 tex" + n + " = " +
           std::string(st.projected ? "texture(uTexture[" + n + "], d3d_finite(vTex[" + n +
                                          "] / vTex[" + n + "].w).xy)"
                                    : "texture(uTexture[" + n + "], vTex[" + n + "].xy)") +
           ";\n";
    } else if (st.textureKind == 2) {
      // Cube lookups use xyz as a direction, so no projective divide is applied to them.
      s += "  vec4 tex" + n + " = texture(uCube[" + n + "], vTex[" + n + "].xyz);\n";
    } else {
      // Only the texture-alpha blends still read a stage without a
      // texture (its other reads hand on the current colour, see the key):
      // as opaque white.
      s += "  vec4 tex" + n + " = vec4(1.0);\n";
    }
    const std::string c1 = argument(st.colorArg1, i), c2 = argument(st.colorArg2, i);
    const std::string a1 = argument(st.alphaArg1, i), a2 = argument(st.alphaArg2, i);
    s += "  {\n    vec4 r;\n";
    // The result is gathered in `r` because the alpha operation may still read `current` or
    // `temp`; both operations must see the values from before this stage.
    s += "    r.rgb = clamp(" + operation(st.colorOp, c1, c2, ".rgb", i) + ", 0.0, 1.0);\n";
    if (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == 0) {
      s += "    r.a = current.a;\n";
    } else {
      s += "    r.a = clamp(" + operation(st.alphaOp, a1, a2, ".a", i) + ", 0.0, 1.0);\n";
    }
    // A stage that writes `temp` leaves `current` alone, so the next stage still gets the earlier
    // colour.
    s += std::string(st.resultTemp ? "    temp = r;\n" : "    current = r;\n");
    s += "  }\n";
  }
  // Specular is added after the last stage and before fog, so fog covers the highlights too, and
  // alpha is left as the stages made it.
  if (key.specular) s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  s += fogAndAlphaTest(key);
  s += fragmentOutput(key);
  s += "}\n";
  return s;
}

}  // namespace

std::string stageVaryings(bool vertexStage, bool flat) {
  const std::string in = vertexStage ? "out" : "in";
  if (!flat) {
    return in + " vec4 vDiffuse;\n" + in + " vec4 vSpecular;\n" + in + " vec4 vTex[8];\n" + in +
           " float vFog;\n";
  }
  // Flat shading keeps the first vertex's colours (the provoking vertex,
  // set to GL's first-vertex convention) but interpolates the specular
  // alpha; GL wants the same qualifiers on both sides.
  return "flat " + in + " vec4 vDiffuse;\nflat " + in + " vec4 vSpecular;\n" + in +
         " float vSpecularAlpha;\n" + in + " vec4 vTex[8];\n" + in + " float vFog;\n";
}

const char* clipSpaceSource() { return kClipSpace; }

const char* pixelTailUniforms() { return kPixelTailUniforms; }

// Emits statements for the inside of main, which need a writable vec4 `current` and the uniforms
// of pixelTailUniforms in scope. Fog changes rgb only, so the alpha test sees the alpha the stages
// produced.
std::string fogAndAlphaTest(const FfpKey& key) {
  std::string s;
  if (key.fogMode) {
    if (key.fogTable) {
      // gl_FragCoord.w holds 1/w, so its inverse is the clip-space w, which serves as the eye
      // distance under a perspective projection.
      const std::string d = key.fogW ? "(1.0 / gl_FragCoord.w)" : "gl_FragCoord.z";
      s += "  float fd = " + d + ";\n  float f;\n";
      if (key.fogMode == D3DFOG_EXP) {
        s += "  f = exp(-uFog.z * fd);\n";
      } else if (key.fogMode == D3DFOG_EXP2) {
        s += "  f = exp(-(uFog.z * fd) * (uFog.z * fd));\n";
      } else {
        // With the start at the end, a pixel is clear before the end and
        // fogged from it on.
        s += "  f = uFog.y != uFog.x ? (uFog.y - fd) / (uFog.y - uFog.x)\n";
        s += "                       : (fd < uFog.y ? 1.0 : 0.0);\n";
      }
      s += "  f = clamp(f, 0.0, 1.0);\n";
    } else {
      s += "  float f = clamp(vFog, 0.0, 1.0);\n";
    }
    s += "  current.rgb = mix(uFogColor.rgb, current.rgb, f);\n";
  }
  if (key.alphaFunc) {
    // An out-of-range function counts as always, which also keeps the kCompare lookup inside its
    // table.
    const uint32_t f = key.alphaFunc <= 8 ? uint32_t(key.alphaFunc) : uint32_t(D3DCMP_ALWAYS);
    if (f == D3DCMP_NEVER) {
      s += "  discard;\n";
    } else if (f != D3DCMP_ALWAYS) {
      // The reference compares with the alpha as the 8-bit value it is
      // written as.
      s += "  if (!(floor(current.a * 255.0 + 0.5) " + std::string(kCompare[f]) +
           " uAlphaRef)) discard;\n";
    }
  }
  return s;
}

std::string fragmentOutput(const FfpKey& key) {
  // A target that keeps alpha only stores it in its one (red) channel.
  return key.alphaTarget ? "  fragColor = current.aaaa;\n" : "  fragColor = current;\n";
}

const char* finiteGuardSource(bool guards) { return guards ? kFiniteGuard : kFiniteAsItIs; }

// The same `guards` value goes to both stages, and the listing stays empty.
ProgramSource ffpSource(const FfpKey& key, bool guards) {
  return {vertexProgram(key, guards), fragmentProgram(key, guards), {}};
}

}  // namespace gl
}  // namespace platform
