// Textures, cube textures and surfaces of the OpenGL device. A texture is a
// GL texture with a copy of each level in memory in Direct3D's layout: a
// lock hands out the copy (under the platform's lock rules, shared with the
// software device) and the unlock sends the level to GL. Render-target
// levels live in GL only; their pixels come back through
// GetRenderTargetData. Surfaces stand for one level of a texture or cube
// face, for the back buffer, for a depth-stencil buffer (a GL
// renderbuffer) or for an off-screen plain surface (a one-level store of
// its own).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_level_memory.h"
#include "platform/d3d9_gl/gl_formats.h"
#include "platform/d3d9_gl/gl_resource.h"
#include "platform/d3d9_gl/gl_timeline.h"

namespace platform {
namespace gl {

// A serial for a new GL texture, unique among every texture of the
// process (GL reuses names; the state shadow tells textures apart by these).
uint32_t nextTextureSerial();

class TextureStore {
 public:
  // The store binds and uploads through the upload unit of `shadow`.
  TextureStore(StateShadow& shadow, uint32_t width, uint32_t height, uint32_t levels,
               uint32_t usage, D3DFORMAT format, D3DPOOL pool, bool cube);
  ~TextureStore();
  TextureStore(const TextureStore&) = delete;
  TextureStore& operator=(const TextureStore&) = delete;

  // Sends a level of a face from memory to GL, into the storage the store
  // made for it.
  void upload(uint32_t face, uint32_t level);
  // Binds the store on the upload unit, for a change outside `upload`.
  void bindForUpload();
  // Locks a level's memory under the platform's lock rules (`usage` and
  // `pool` as the lock sees them). A read-only lock is remembered, so that
  // its unlock sends nothing: the read-back of a render target is a
  // read-only lock of a whole surface, which would otherwise be uploaded
  // again for nothing.
  HRESULT lock(uint32_t face, uint32_t level, uint32_t usage, D3DPOOL pool, const RECT* rect,
               uint32_t flags, const char* method, D3DLOCKED_RECT* locked);
  // Unlocks a level; true when it was written and has to be sent to GL.
  HRESULT unlock(uint32_t face, uint32_t level, bool* written);
  TextureLevel* level(uint32_t face, uint32_t level);
  // The level with its memory copy: a level whose copy was let go (it is
  // in GL alone) gets it back from GL, and keeps it from then on.
  TextureLevel* memory(uint32_t face, uint32_t level);
  // After an upload: a managed level lets its copy go the first time, as
  // GL holds its content and this device loses no resource but through
  // Reset, which keeps what GL holds. A level written again keeps it.
  void uploaded(uint32_t face, uint32_t level);
  uint32_t levelCount() const { return uint32_t(m_faces[0].size()); }
  // GL_TEXTURE_2D or the GL_TEXTURE_CUBE_MAP face target.
  uint32_t target(uint32_t face) const;
  uint32_t bindTarget() const;
  uint32_t name() const { return m_name; }
  // Unique among the stores of the process (GL names are reused).
  uint32_t serial() const { return m_serial; }

  // The GPU's use of the store: the CPU waits for it before it reads the
  // store back or replaces its bytes.
  GpuUse use;
  const FormatInfo info;
  const D3DFORMAT format;
  const uint32_t usage;
  const D3DPOOL pool;
  const bool cube;

 private:
  // Makes a level's GL storage with the bytes in memory (the texture bound).
  void specify(uint32_t face, uint32_t level);

  StateShadow& m_shadow;
  uint32_t m_name = 0;
  uint32_t m_serial = 0;
  std::vector<TextureLevel> m_faces[6];
  // Per face and level: the current lock is read-only.
  std::vector<bool> m_readOnly[6];
  // Per face and level: the memory copy was let go once (GL holds the
  // content), and the copy is kept from now on.
  std::vector<bool> m_letGo[6];
  std::vector<bool> m_keep[6];
};

class Surface9;

class Texture9 : public Resource<IDirect3DTexture9>, public TextureLevelMemory {
 public:
  Texture9(std::shared_ptr<Context> context, uint32_t width, uint32_t height, uint32_t levels,
           uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  uint32_t GetLevelCount() override { return m_store.levelCount(); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                   uint32_t flags) override;
  HRESULT UnlockRect(uint32_t level) override;
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
  TextureLevel* levelMemory(uint32_t face, uint32_t level) override;
  void levelWritten(uint32_t face, uint32_t level) override;
  TextureStore& store() { return m_store; }

 private:
  TextureStore m_store;
};

class CubeTexture9 : public Resource<IDirect3DCubeTexture9>, public TextureLevelMemory {
 public:
  CubeTexture9(std::shared_ptr<Context> context, uint32_t edge, uint32_t levels, uint32_t usage,
               D3DFORMAT format, D3DPOOL pool);
  uint32_t GetLevelCount() override { return m_store.levelCount(); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                   const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                            IDirect3DSurface9** surface) override;
  TextureLevel* levelMemory(uint32_t face, uint32_t level) override;
  void levelWritten(uint32_t face, uint32_t level) override;
  TextureStore& store() { return m_store; }

 private:
  TextureStore m_store;
};

class Surface9 : public Resource<IDirect3DSurface9> {
 public:
  enum Kind { kLevel, kBackBuffer, kDepth, kPlain };

  // A level of a texture or cube face; the surface holds a reference to
  // the texture.
  Surface9(std::shared_ptr<Context> context, IDirect3DBaseTexture9* container,
           TextureStore* store, uint32_t face, uint32_t level);
  // The back buffer or a plain surface, with a store of its own.
  Surface9(std::shared_ptr<Context> context, Kind kind, uint32_t width, uint32_t height,
           D3DFORMAT format, D3DPOOL pool);
  // A depth-stencil buffer.
  Surface9(std::shared_ptr<Context> context, uint32_t width, uint32_t height, D3DFORMAT format);

  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;

  Kind kind() const { return m_kind; }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  D3DFORMAT format() const { return m_format; }
  D3DPOOL pool() const { return m_pool; }
  uint32_t usage() const;
  // The store of a colour surface (null for depth), its face and level.
  TextureStore* store() const { return m_store; }
  uint32_t face() const { return m_face; }
  uint32_t level() const { return m_level; }
  uint32_t renderbuffer() const { return m_renderbuffer; }
  // Unique among the depth surfaces of the process (GL names are reused).
  uint32_t depthSerial() const { return m_depthSerial; }
  // The memory copy of a colour surface.
  TextureLevel* memory() const;
  // Attaches the surface to the bound draw or read framebuffer.
  void attach(uint32_t framebufferTarget) const;
  // Trades stores (the GL texture and its memory copy) with `other`; both
  // surfaces own theirs and have one size and format (false, nothing
  // traded, otherwise). Framebuffers that have either attached are to
  // attach them again.
  bool exchangeStore(Surface9& other);

 private:
  ~Surface9() override;

  Kind m_kind;
  IDirect3DBaseTexture9* m_container = nullptr;
  std::unique_ptr<TextureStore> m_own;
  TextureStore* m_store = nullptr;
  uint32_t m_face = 0;
  uint32_t m_level = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  D3DFORMAT m_format = D3DFMT_UNKNOWN;
  D3DPOOL m_pool = D3DPOOL_DEFAULT;
  uint32_t m_renderbuffer = 0;
  uint32_t m_depthSerial = 0;
};

}  // namespace gl
}  // namespace platform
