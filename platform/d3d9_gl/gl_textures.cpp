// Texture stores, textures, cube textures and surfaces of the OpenGL device.
#include "platform/d3d9_gl/gl_textures.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>

#include "platform/d3d9/texture_level.h"

namespace platform {
namespace gl {

namespace {

uint32_t fullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while ((width >> levels) || (height >> levels)) ++levels;
  return levels;
}

}  // namespace

uint32_t nextTextureSerial() {
  static std::atomic<uint32_t> serials{0};
  return ++serials;
}

TextureStore::TextureStore(StateShadow& shadow, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage_, D3DFORMAT format_, D3DPOOL pool_, bool cube_)
    : info(formatInfo(format_)),
      format(format_),
      usage(usage_),
      pool(pool_),
      cube(cube_),
      m_shadow(shadow) {
  m_serial = nextTextureSerial();
  if (levels == 0) levels = fullChain(width, height);
  // A render target's content lives in GL alone: nothing locks it, and
  // what is read back goes into another surface's memory. Its levels keep
  // their sizes but no memory copy.
  const bool drawnInto = (usage_ & D3DUSAGE_RENDERTARGET) != 0;
  for (uint32_t f = 0; f < (cube ? 6u : 1u); ++f) {
    m_faces[f] = makeTextureLevels(width, height, levels, format);
    if (drawnInto) {
      for (TextureLevel& l : m_faces[f]) std::vector<uint8_t>().swap(l.bytes);
    }
    m_readOnly[f].assign(levels, false);
    m_letGo[f].assign(levels, false);
    m_keep[f].assign(levels, false);
  }
  glGenTextures(1, &m_name);
  const GLenum bind = bindTarget();
  bindForUpload();
  glTexParameteri(bind, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(bind, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  // Only a format that needs it gets a swizzle (one that is set keeps the
  // driver off its fast copies).
  if (!std::equal(info.swizzle, info.swizzle + 4, identity)) {
    glTexParameteriv(bind, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
  }
  for (uint32_t f = 0; f < (cube ? 6u : 1u); ++f) {
    for (uint32_t l = 0; l < levels; ++l) specify(f, l);
  }
  checkError("TextureStore");
}

TextureStore::~TextureStore() { glDeleteTextures(1, &m_name); }

void TextureStore::bindForUpload() { m_shadow.bindForUpload(bindTarget(), m_name, m_serial); }

uint32_t TextureStore::bindTarget() const { return cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

uint32_t TextureStore::target(uint32_t face) const {
  return cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

TextureLevel* TextureStore::level(uint32_t face, uint32_t index) {
  if (face >= (cube ? 6u : 1u) || index >= m_faces[face].size()) return nullptr;
  return &m_faces[face][index];
}

TextureLevel* TextureStore::memory(uint32_t face, uint32_t index) {
  TextureLevel* l = level(face, index);
  if (!l || !l->bytes.empty()) return l;
  l->bytes.assign(size_t(l->pitch) * l->rows, 0);
  if (!m_letGo[face][index]) return l;
  // The content is in GL alone: read it back, and keep the copy (the
  // zeros, when the GPU stalled before it was done with it).
  if (!use.idle("the draws before a texture's read-back")) return l;
  m_letGo[face][index] = false;
  m_keep[face][index] = true;
  bindForUpload();
  m_shadow.pixelStore(GL_PACK_ALIGNMENT, 1);
  m_shadow.pixelStore(GL_PACK_ROW_LENGTH, 0);
  if (info.compressed) {
    glGetCompressedTexImage(target(face), GLint(index), l->bytes.data());
  } else {
    glGetTexImage(target(face), GLint(index), info.format, info.type, l->bytes.data());
  }
  checkError("TextureStore::memory");
  return l;
}

void TextureStore::uploaded(uint32_t face, uint32_t index) {
  TextureLevel* l = level(face, index);
  if (!l || pool != D3DPOOL_MANAGED || !info.known || info.depth || m_keep[face][index]) return;
  std::vector<uint8_t>().swap(l->bytes);
  m_letGo[face][index] = true;
}

void TextureStore::specify(uint32_t face, uint32_t index) {
  TextureLevel* l = level(face, index);
  if (!l || !use.idle("the draws before a texture's new storage")) return;
  m_shadow.pixelStore(GL_UNPACK_ALIGNMENT, 1);
  m_shadow.pixelStore(GL_UNPACK_ROW_LENGTH, 0);
  if (info.compressed && !l->bytes.empty()) {
    glCompressedTexImage2D(target(face), GLint(index), info.internalFormat, GLsizei(l->width),
                           GLsizei(l->height), 0, GLsizei(l->bytes.size()), l->bytes.data());
  } else if (info.known && !info.depth) {
    // A level without memory copy gets its storage only; GL fills it when
    // it is first drawn into.
    glTexImage2D(target(face), GLint(index), GLint(info.internalFormat), GLsizei(l->width),
                 GLsizei(l->height), 0, info.format, info.type,
                 l->bytes.empty() ? nullptr : l->bytes.data());
  }
  checkError("TextureStore::specify");
}

void TextureStore::upload(uint32_t face, uint32_t index) {
  TextureLevel* l = level(face, index);
  // The bytes stay in memory when the GPU stalled before it was done with
  // the level.
  if (!l || l->bytes.empty() || !use.idle("the draws before a texture's upload")) return;
  bindForUpload();
  // The level's storage was made with the store, so its bytes are only
  // replaced. Compressed bytes are read whole, whatever the unpack state.
  if (info.compressed) {
    glCompressedTexSubImage2D(target(face), GLint(index), 0, 0, GLsizei(l->width),
                              GLsizei(l->height), info.internalFormat,
                              GLsizei(l->bytes.size()), l->bytes.data());
  } else if (info.known && !info.depth) {
    m_shadow.pixelStore(GL_UNPACK_ALIGNMENT, 1);
    m_shadow.pixelStore(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(target(face), GLint(index), 0, 0, GLsizei(l->width), GLsizei(l->height),
                    info.format, info.type, l->bytes.data());
  }
  checkError("TextureStore::upload");
  uploaded(face, index);
}

HRESULT TextureStore::lock(uint32_t face, uint32_t index, uint32_t lockUsage, D3DPOOL lockPool,
                           const RECT* rect, uint32_t flags, const char* method,
                           D3DLOCKED_RECT* locked) {
  TextureLevel* l = level(face, index);
  if (!l) {
    if (locked) *locked = D3DLOCKED_RECT();
    return D3DERR_INVALIDCALL;
  }
  // A level the program can lock has its memory copy while locked.
  if (!(lockUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !l->locked) {
    l = memory(face, index);
  }
  RECT area;
  const HRESULT r =
      lockTextureLevel(*l, format, lockUsage, lockPool, rect, flags, method, locked, &area);
  if (r == D3D_OK) m_readOnly[face][index] = (flags & D3DLOCK_READONLY) != 0;
  return r;
}

HRESULT TextureStore::unlock(uint32_t face, uint32_t index, bool* written) {
  *written = false;
  TextureLevel* l = level(face, index);
  if (!l) return D3DERR_INVALIDCALL;
  const HRESULT r = unlockTextureLevel(*l);
  if (r == D3D_OK) {
    *written = !m_readOnly[face][index];
    m_readOnly[face][index] = false;
  }
  return r;
}

// Textures.

Texture9::Texture9(std::shared_ptr<Context> context, uint32_t width, uint32_t height,
                   uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : Resource(std::move(context)), m_store(Resource::context().state(), width, height, levels, usage, format, pool,
              false) {}

HRESULT Texture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
  TextureLevel* l = m_store.level(0, level);
  if (!l || !desc) return D3DERR_INVALIDCALL;
  describeTextureLevel(*l, m_store.format, m_store.usage, m_store.pool, desc);
  return D3D_OK;
}

HRESULT Texture9::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                           uint32_t flags) {
  context().makeCurrent();
  return m_store.lock(0, level, m_store.usage, m_store.pool, rect, flags, "Texture::LockRect",
                      locked);
}

HRESULT Texture9::UnlockRect(uint32_t level) {
  bool written = false;
  const HRESULT r = m_store.unlock(0, level, &written);
  if (written) {
    context().makeCurrent();
    m_store.upload(0, level);
  }
  return r;
}

HRESULT Texture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= m_store.levelCount()) return D3DERR_INVALIDCALL;
  *surface = new Surface9(sharedContext(), this, &m_store, 0, level);
  return D3D_OK;
}

TextureLevel* Texture9::levelMemory(uint32_t face, uint32_t level) {
  if (face != 0) return nullptr;
  context().makeCurrent();
  return m_store.memory(0, level);
}

void Texture9::levelWritten(uint32_t face, uint32_t level) {
  context().makeCurrent();
  m_store.upload(face, level);
}

TextureLevel* CubeTexture9::levelMemory(uint32_t face, uint32_t level) {
  context().makeCurrent();
  return m_store.memory(face, level);
}

void CubeTexture9::levelWritten(uint32_t face, uint32_t level) {
  context().makeCurrent();
  m_store.upload(face, level);
}

CubeTexture9::CubeTexture9(std::shared_ptr<Context> context, uint32_t edge, uint32_t levels,
                           uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : Resource(std::move(context)), m_store(Resource::context().state(), edge, edge, levels, usage, format, pool, true) {}

HRESULT CubeTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
  TextureLevel* l = m_store.level(0, level);
  if (!l || !desc) return D3DERR_INVALIDCALL;
  describeTextureLevel(*l, m_store.format, m_store.usage, m_store.pool, desc);
  return D3D_OK;
}

HRESULT CubeTexture9::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                               const RECT* rect, uint32_t flags) {
  context().makeCurrent();
  return m_store.lock(face, level, m_store.usage, m_store.pool, rect, flags,
                      "CubeTexture::LockRect", locked);
}

HRESULT CubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) {
  bool written = false;
  const HRESULT r = m_store.unlock(face, level, &written);
  if (written) {
    context().makeCurrent();
    m_store.upload(face, level);
  }
  return r;
}

HRESULT CubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                                        IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (!m_store.level(face, level)) return D3DERR_INVALIDCALL;
  *surface = new Surface9(sharedContext(), this, &m_store, face, level);
  return D3D_OK;
}

// Surfaces.

Surface9::Surface9(std::shared_ptr<Context> context, IDirect3DBaseTexture9* container,
                   TextureStore* store, uint32_t face, uint32_t level)
    : Resource(std::move(context)),
      m_kind(kLevel),
      m_container(container),
      m_store(store),
      m_face(face),
      m_level(level) {
  m_container->AddRef();
  TextureLevel* l = store->level(face, level);
  m_width = l->width;
  m_height = l->height;
  m_format = store->format;
  m_pool = store->pool;
}

Surface9::Surface9(std::shared_ptr<Context> context, Kind kind, uint32_t width, uint32_t height,
                   D3DFORMAT format, D3DPOOL pool)
    : Resource(std::move(context)),
      m_kind(kind),
      m_width(width),
      m_height(height),
      m_format(format),
      m_pool(pool) {
  m_own.reset(new TextureStore(Resource::context().state(), width, height, 1,
                               kind == kBackBuffer ? D3DUSAGE_RENDERTARGET : 0, format, pool,
                               false));
  m_store = m_own.get();
}

Surface9::Surface9(std::shared_ptr<Context> context, uint32_t width, uint32_t height,
                   D3DFORMAT format)
    : Resource(std::move(context)),
      m_kind(kDepth),
      m_width(width),
      m_height(height),
      m_format(format) {
  static std::atomic<uint32_t> serials{0};
  m_depthSerial = ++serials;
  glGenRenderbuffers(1, &m_renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
  checkError("glRenderbufferStorage");
}

Surface9::~Surface9() {
  if (m_renderbuffer) glDeleteRenderbuffers(1, &m_renderbuffer);
  m_own.reset();
  if (m_container) m_container->Release();
}

uint32_t Surface9::usage() const {
  if (m_kind == kDepth) return D3DUSAGE_DEPTHSTENCIL;
  return m_store ? m_store->usage : 0;
}

TextureLevel* Surface9::memory() const {
  return m_store ? m_store->level(m_face, m_level) : nullptr;
}

HRESULT Surface9::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  describeSurface(m_format, usage(), m_pool, m_width, m_height, desc);
  return D3D_OK;
}

HRESULT Surface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
  if (!m_store || m_kind == kBackBuffer) {
    if (locked) *locked = D3DLOCKED_RECT();
    return D3DERR_INVALIDCALL;
  }
  // A plain surface is always within the program's reach.
  const uint32_t usage = m_kind == kPlain ? uint32_t(D3DUSAGE_DYNAMIC) : m_store->usage;
  const D3DPOOL pool = m_kind == kPlain ? D3DPOOL_SYSTEMMEM : m_pool;
  context().makeCurrent();
  return m_store->lock(m_face, m_level, usage, pool, rect, flags, "Surface::LockRect", locked);
}

HRESULT Surface9::UnlockRect() {
  if (!m_store) return D3DERR_INVALIDCALL;
  bool written = false;
  const HRESULT r = m_store->unlock(m_face, m_level, &written);
  if (written) {
    context().makeCurrent();
    m_store->upload(m_face, m_level);
  }
  return r;
}

bool Surface9::exchangeStore(Surface9& other) {
  if (!m_own || !other.m_own || m_width != other.m_width || m_height != other.m_height ||
      m_format != other.m_format) {
    return false;
  }
  m_own.swap(other.m_own);
  m_store = m_own.get();
  other.m_store = other.m_own.get();
  return true;
}

void Surface9::attach(uint32_t framebufferTarget) const {
  if (m_kind == kDepth) {
    glFramebufferRenderbuffer(framebufferTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_renderbuffer);
  } else {
    glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, m_store->target(m_face),
                           m_store->name(), GLint(m_level));
  }
}

}  // namespace gl
}  // namespace platform
