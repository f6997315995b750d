// Render and sampler states as GL state.
#include "platform/d3d9_gl/gl_render_states.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_types.h"

namespace platform {
namespace gl {

namespace {

float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

uint32_t compareFunction(uint32_t f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

uint32_t blendFactor(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

uint32_t blendEquation(uint32_t op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

uint32_t stencilOperation(uint32_t op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

uint32_t addressMode(uint32_t a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
    {
      // One context serves the process, so its answer holds.
      static const bool mirrorClamp =
          epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
      return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
    }
    default: return GL_REPEAT;
  }
}

void applyDepthStencil(StateShadow& gl, const uint32_t* rs, bool hasDepth) {
  gl.enable(StateShadow::kDepthTest, hasDepth && rs[D3DRS_ZENABLE] != 0);
  gl.depthFunc(compareFunction(rs[D3DRS_ZFUNC]));
  gl.depthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  const bool stencil = hasDepth && rs[D3DRS_STENCILENABLE] != 0;
  gl.enable(StateShadow::kStencilTest, stencil);
  if (!stencil) return;
  const GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
  const GLuint mask = rs[D3DRS_STENCILMASK];
  gl.stencilMask(rs[D3DRS_STENCILWRITEMASK]);
  // Direct3D's clockwise faces are GL's front faces (gl_render_states.h).
  gl.stencilFunc(false, compareFunction(rs[D3DRS_STENCILFUNC]), ref, mask);
  gl.stencilOp(false, stencilOperation(rs[D3DRS_STENCILFAIL]),
               stencilOperation(rs[D3DRS_STENCILZFAIL]), stencilOperation(rs[D3DRS_STENCILPASS]));
  if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
    gl.stencilFunc(true, compareFunction(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
    gl.stencilOp(true, stencilOperation(rs[D3DRS_CCW_STENCILFAIL]),
                 stencilOperation(rs[D3DRS_CCW_STENCILZFAIL]),
                 stencilOperation(rs[D3DRS_CCW_STENCILPASS]));
  } else {
    gl.stencilFunc(true, compareFunction(rs[D3DRS_STENCILFUNC]), ref, mask);
    gl.stencilOp(true, stencilOperation(rs[D3DRS_STENCILFAIL]),
                 stencilOperation(rs[D3DRS_STENCILZFAIL]), stencilOperation(rs[D3DRS_STENCILPASS]));
  }
}

void applyBlend(StateShadow& gl, const uint32_t* rs) {
  const bool on = rs[D3DRS_ALPHABLENDENABLE] != 0;
  gl.enable(StateShadow::kBlend, on);
  if (!on) return;
  auto factors = [](uint32_t src, uint32_t dst, GLenum* s, GLenum* d) {
    // The two "both" factors set the destination from the source.
    if (src == D3DBLEND_BOTHSRCALPHA) {
      *s = GL_SRC_ALPHA;
      *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
      *s = GL_ONE_MINUS_SRC_ALPHA;
      *d = GL_SRC_ALPHA;
    } else {
      *s = blendFactor(src);
      *d = blendFactor(dst);
    }
  };
  GLenum s, d, sa, da;
  factors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d);
  GLenum equation = blendEquation(rs[D3DRS_BLENDOP]), alphaEquation = equation;
  sa = s;
  da = d;
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
    factors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da);
    alphaEquation = blendEquation(rs[D3DRS_BLENDOPALPHA]);
  }
  gl.blendFunc(s, d, sa, da);
  gl.blendEquation(equation, alphaEquation);
  gl.blendColor(rs[D3DRS_BLENDFACTOR]);
}

void applyRaster(StateShadow& gl, const uint32_t* rs) {
  gl.frontFace(GL_CCW);
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
      gl.enable(StateShadow::kCullFace, true);
      gl.cullFace(GL_FRONT);
      break;
    case D3DCULL_CCW:
      gl.enable(StateShadow::kCullFace, true);
      gl.cullFace(GL_BACK);
      break;
    default:
      gl.enable(StateShadow::kCullFace, false);
  }
  switch (rs[D3DRS_FILLMODE]) {
    case D3DFILL_POINT: gl.polygonMode(GL_POINT); break;
    case D3DFILL_WIREFRAME: gl.polygonMode(GL_LINE); break;
    default: gl.polygonMode(GL_FILL);
  }
  gl.colorMask(rs[D3DRS_COLORWRITEENABLE]);
  // Direct3D's bias is in depth units (0..1); GL's in steps of the 24-bit
  // depth buffer.
  const float bias = floatOf(rs[D3DRS_DEPTHBIAS]);
  const float slope = floatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  const bool offset = bias != 0.0f || slope != 0.0f;
  gl.enable(StateShadow::kPolygonOffsetFill, offset);
  gl.enable(StateShadow::kPolygonOffsetLine, offset);
  gl.enable(StateShadow::kPolygonOffsetPoint, offset);
  if (offset) gl.polygonOffset(slope, bias * 16777215.0f);
  const float pointSize = floatOf(rs[D3DRS_POINTSIZE]);
  gl.pointSize(pointSize > 0.0f ? pointSize : 1.0f);
}

void applySampler(uint32_t sampler, const uint32_t* ss, uint32_t levels, uint32_t maxAnisotropy,
                  SamplerShadow* shadow) {
  SamplerShadow& s = *shadow;
  const bool known = s.known;
  s.known = true;
  auto integer = [&](GLenum name, int32_t* held, int32_t value) {
    if (known && *held == value) return;
    *held = value;
    glSamplerParameteri(sampler, name, value);
  };
  auto real = [&](GLenum name, float* held, float value) {
    if (known && std::memcmp(held, &value, sizeof value) == 0) return;
    *held = value;
    glSamplerParameterf(sampler, name, value);
  };
  integer(GL_TEXTURE_WRAP_S, &s.wrap[0], GLint(addressMode(ss[D3DSAMP_ADDRESSU])));
  integer(GL_TEXTURE_WRAP_T, &s.wrap[1], GLint(addressMode(ss[D3DSAMP_ADDRESSV])));
  integer(GL_TEXTURE_WRAP_R, &s.wrap[2], GLint(addressMode(ss[D3DSAMP_ADDRESSW])));
  const uint32_t border = ss[D3DSAMP_BORDERCOLOR];
  const float colour[4] = {float((border >> 16) & 0xFF) / 255.0f,
                           float((border >> 8) & 0xFF) / 255.0f, float(border & 0xFF) / 255.0f,
                           float(border >> 24) / 255.0f};
  if (!known || std::memcmp(s.border, colour, sizeof colour) != 0) {
    std::memcpy(s.border, colour, sizeof colour);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
  }
  const uint32_t mag = ss[D3DSAMP_MAGFILTER], min = ss[D3DSAMP_MINFILTER];
  const uint32_t mip = levels > 1 ? ss[D3DSAMP_MIPFILTER] : D3DTEXF_NONE;
  const bool linearMin = min >= D3DTEXF_LINEAR;
  GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mip >= D3DTEXF_LINEAR) minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  integer(GL_TEXTURE_MIN_FILTER, &s.minFilter, GLint(minFilter));
  integer(GL_TEXTURE_MAG_FILTER, &s.magFilter, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  real(GL_TEXTURE_LOD_BIAS, &s.lodBias, floatOf(ss[D3DSAMP_MIPMAPLODBIAS]));
  // D3DSAMP_MAXMIPLEVEL names the largest level used.
  real(GL_TEXTURE_MIN_LOD, &s.minLod, float(ss[D3DSAMP_MAXMIPLEVEL]));
  static const bool anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                                 epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  if (anisotropy) {
    // Anisotropy chooses among the texels of a minified footprint; a
    // magnifying anisotropic filter is a linear one (GL would spread its
    // samples over the magnified texels too). A device without anisotropic
    // filtering (maxAnisotropy 1) filters such textures linearly.
    const bool anisotropic = min == D3DTEXF_ANISOTROPIC;
    const float amount =
        anisotropic ? float(std::max(1u, std::min(ss[D3DSAMP_MAXANISOTROPY], maxAnisotropy)))
                    : 1.0f;
    real(GL_TEXTURE_MAX_ANISOTROPY_EXT, &s.anisotropy, amount);
  }
}

}  // namespace gl
}  // namespace platform
