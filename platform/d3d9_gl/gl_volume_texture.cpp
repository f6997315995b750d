// Volume textures of the OpenGL device.
#include "platform/d3d9_gl/gl_volume_texture.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/d3d9/texture_level.h"
#include "platform/d3d9_gl/gl_textures.h"

namespace platform {
namespace gl {

// Both tables have to agree: GL must know the format as plain colour, and the memory layout must
// count bytes per texel rather than per block. The pitches and lock offsets below rest on that,
// being whole multiples of the texel size.
bool VolumeTexture9::formatVolumeTexels(D3DFORMAT format) {
  const FormatInfo info = formatInfo(format);
  const TextureFormatLayout layout = textureFormatLayout(format);
  return info.known && !info.compressed && !info.depth && !layout.blocks && layout.bytes > 0;
}

// Counts levels until all three dimensions have shifted down to zero, so the largest decides:
// 16x4x2 gives 5 levels, 16 wide down to 1.
uint32_t VolumeTexture9::fullChain(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t levels = 1;
  while ((width >> levels) || (height >> levels) || (depth >> levels)) ++levels;
  return levels;
}

VolumeTexture9::VolumeTexture9(std::shared_ptr<Context> context, uint32_t width, uint32_t height,
                               uint32_t depth, uint32_t levels, uint32_t usage, D3DFORMAT format,
                               D3DPOOL pool)
    : Resource(std::move(context)),
      m_info(formatInfo(format)),
      m_format(format),
      m_usage(usage),
      m_pool(pool),
      m_texelBytes(textureFormatLayout(format).bytes),
      m_serial(nextTextureSerial()) {
  if (levels == 0) levels = fullChain(width, height, depth);
  m_levels.resize(levels);
  for (uint32_t l = 0; l < levels; ++l) {
    Level& v = m_levels[l];
    // The smaller dimensions shift to zero before the largest does, so each stops at 1: level 3 of
    // 16x4x2 is 2x1x1.
    v.width = std::max(1u, width >> l);
    v.height = std::max(1u, height >> l);
    v.depth = std::max(1u, depth >> l);
    // Rows and slices are packed without padding, which the unpack settings at each upload have to
    // match.
    v.rowPitch = v.width * m_texelBytes;
    v.slicePitch = v.rowPitch * v.height;
    v.bytes.assign(size_t(v.slicePitch) * v.depth, 0);
  }
  // `this->` is needed: the parameter `context` hides the method and has already been moved from.
  StateShadow& gl = this->context().state();
  glGenTextures(1, &m_name);
  gl.bindForUpload(GL_TEXTURE_3D, m_name, m_serial);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default last level is far higher, and a chain shorter than the full one would count as
  // incomplete when sampled with mipmaps.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  if (!std::equal(m_info.swizzle, m_info.swizzle + 4, identity)) {
    glTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, m_info.swizzle);
  }
  // With GL's default alignment of 4, a row of three 2-byte texels would be read as 8 bytes
  // instead of 6, skewing the rows after it.
  gl.pixelStore(GL_UNPACK_ALIGNMENT, 1);
  gl.pixelStore(GL_UNPACK_ROW_LENGTH, 0);
  for (uint32_t l = 0; l < levels; ++l) {
    const Level& v = m_levels[l];
    // Makes each level's storage, zero-filled; later uploads only replace its content.
    glTexImage3D(GL_TEXTURE_3D, GLint(l), GLint(m_info.internalFormat), GLsizei(v.width),
                 GLsizei(v.height), GLsizei(v.depth), 0, m_info.format, m_info.type,
                 v.bytes.data());
  }
  checkError("VolumeTexture9");
}

VolumeTexture9::~VolumeTexture9() { glDeleteTextures(1, &m_name); }

HRESULT VolumeTexture9::GetLevelDesc(uint32_t level, D3DVOLUME_DESC* desc) {
  if (!desc || level >= m_levels.size()) return D3DERR_INVALIDCALL;
  const Level& v = m_levels[level];
  *desc = D3DVOLUME_DESC();
  desc->Format = m_format;
  desc->Usage = m_usage;
  desc->Pool = m_pool;
  desc->Width = v.width;
  desc->Height = v.height;
  desc->Depth = v.depth;
  return D3D_OK;
}

HRESULT VolumeTexture9::LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                uint32_t flags) {
  // Cleared before any check, so a refused lock leaves no stale pointer with the caller.
  if (locked) *locked = D3DLOCKED_BOX();
  if (!locked || level >= m_levels.size()) return D3DERR_INVALIDCALL;
  Level& v = m_levels[level];
  // Video memory is out of reach but through a dynamic texture, and only a
  // dynamic one is discarded; locks do not nest.
  const bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
  if (v.locked || (m_pool == D3DPOOL_DEFAULT && !dynamic) ||
      ((flags & D3DLOCK_DISCARD) && !dynamic)) {
    return D3DERR_INVALIDCALL;
  }
  D3DBOX whole;
  whole.Right = v.width;
  whole.Bottom = v.height;
  whole.Back = v.depth;
  const D3DBOX& b = box ? *box : whole;
  // Right, Bottom and Back are exclusive, so an empty or reversed box is refused, as is one
  // reaching past the level.
  if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > v.width ||
      b.Bottom > v.height || b.Back > v.depth) {
    return D3DERR_INVALIDCALL;
  }
  v.locked = true;
  // Kept for UnlockBox, which sends nothing after a read-only lock.
  v.readOnly = (flags & D3DLOCK_READONLY) != 0;
  locked->RowPitch = int32_t(v.rowPitch);
  locked->SlicePitch = int32_t(v.slicePitch);
  // The pitches stay those of the whole level, even for a box. With 4-byte texels in an 8x8 slice,
  // a box at left 2, top 1, front 3 starts at 3*256 + 32 + 2*4 = 808.
  locked->pBits = v.bytes.data() + size_t(b.Front) * v.slicePitch + size_t(b.Top) * v.rowPitch +
                  size_t(b.Left) * m_texelBytes;
  return D3D_OK;
}

HRESULT VolumeTexture9::UnlockBox(uint32_t level) {
  if (level >= m_levels.size() || !m_levels[level].locked) return D3DERR_INVALIDCALL;
  Level& v = m_levels[level];
  v.locked = false;
  if (!v.readOnly) upload(level);
  return D3D_OK;
}

// Sends the whole level, whatever box was locked.
void VolumeTexture9::upload(uint32_t level) {
  const Level& v = m_levels[level];
  context().makeCurrent();
  // Waits for the last group stamped on the texture, closing it first if it is still open. Once
  // the GPU is given up on, no upload is issued and the written bytes stay in memory only.
  if (!use.idle("the draws before a volume texture's upload")) return;
  StateShadow& gl = context().state();
  gl.bindForUpload(GL_TEXTURE_3D, m_name, m_serial);
  gl.pixelStore(GL_UNPACK_ALIGNMENT, 1);
  gl.pixelStore(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(v.width), GLsizei(v.height),
                  GLsizei(v.depth), m_info.format, m_info.type, v.bytes.data());
  checkError("VolumeTexture9::upload");
}

}  // namespace gl
}  // namespace platform
