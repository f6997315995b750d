// The format table of the OpenGL device.
#include "platform/d3d9_gl/gl_formats.h"

#include <epoxy/gl.h>

namespace platform {
namespace gl {

namespace {

FormatInfo plain(GLenum internal, GLenum format, GLenum type, GLint r, GLint g, GLint b, GLint a) {
  FormatInfo f;
  f.known = true;
  f.internalFormat = internal;
  f.format = format;
  f.type = type;
  f.swizzle[0] = r;
  f.swizzle[1] = g;
  f.swizzle[2] = b;
  f.swizzle[3] = a;
  f.readable = true;
  return f;
}

FormatInfo compressed(GLenum internal) {
  FormatInfo f = plain(internal, 0, 0, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA);
  f.compressed = true;
  f.readable = false;
  return f;
}

FormatInfo depth(GLenum internal) {
  FormatInfo f = plain(internal, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_RED, GL_GREEN,
                       GL_BLUE, GL_ALPHA);
  f.depth = true;
  f.readable = false;
  return f;
}

}  // namespace

FormatInfo formatInfo(D3DFORMAT format) {
  const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, O = GL_ONE, Z = GL_ZERO;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, R, G, B, A);
    // Stored without alpha, so that blending reads the destination's alpha
    // as one and a read-back gives opaque pixels, whatever the fourth byte
    // written.
    case D3DFMT_X8R8G8B8:
      return plain(GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, R, G, B, A);
    case D3DFMT_A8B8G8R8:
      return plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, R, G, B, A);
    case D3DFMT_X8B8G8R8:
      return plain(GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, R, G, B, A);
    case D3DFMT_R8G8B8:
      return plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, R, G, B, O);
    case D3DFMT_R5G6B5:
      return plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, R, G, B, O);
    case D3DFMT_X1R5G5B5:
      return plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, R, G, B, O);
    case D3DFMT_A1R5G5B5:
      return plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, R, G, B, A);
    case D3DFMT_A4R4G4B4:
      return plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, R, G, B, A);
    case D3DFMT_X4R4G4B4:
      return plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, R, G, B, O);
    case D3DFMT_A2R10G10B10:
      return plain(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, R, G, B, A);
    case D3DFMT_A2B10G10R10:
      return plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, R, G, B, A);
    case D3DFMT_A8:
      return plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, Z, Z, Z, R);
    case D3DFMT_L8:
      return plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, R, R, R, O);
    case D3DFMT_A8L8:
      return plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, R, R, R, G);
    case D3DFMT_L16:
      return plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, R, R, R, O);
    case D3DFMT_G16R16:
      return plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, R, G, O, O);
    case D3DFMT_A16B16G16R16:
      return plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, R, G, B, A);
    case D3DFMT_R16F:
      return plain(GL_R16F, GL_RED, GL_HALF_FLOAT, R, O, O, O);
    case D3DFMT_G16R16F:
      return plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, R, G, O, O);
    case D3DFMT_A16B16G16R16F:
      return plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, R, G, B, A);
    case D3DFMT_R32F:
      return plain(GL_R32F, GL_RED, GL_FLOAT, R, O, O, O);
    case D3DFMT_G32R32F:
      return plain(GL_RG32F, GL_RG, GL_FLOAT, R, G, O, O);
    case D3DFMT_A32B32G32R32F:
      return plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, R, G, B, A);
    case D3DFMT_DXT1:
      return compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      return compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
    case D3DFMT_D24FS8:
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
      return depth(GL_DEPTH24_STENCIL8);
    default:
      return FormatInfo();
  }
}

}  // namespace gl
}  // namespace platform
