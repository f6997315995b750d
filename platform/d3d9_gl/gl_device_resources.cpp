// The OpenGL device's resource creation, bindings, render targets and the
// copies between surfaces.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/d3d9/texture_level.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_shaders.h"
#include "platform/d3d9_gl/gl_volume_texture.h"
#include "platform/shaders/shader_reader.h"

namespace platform {
namespace gl {

namespace {

template <typename T>
void rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

bool colourTextureFormat(D3DFORMAT format) {
  const FormatInfo info = formatInfo(format);
  return info.known && !info.depth;
}

}  // namespace

HRESULT Device9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** buffer, void** sharedHandle) {
  if (!buffer || sharedHandle || length == 0 || pool > D3DPOOL_SYSTEMMEM) {
    return D3DERR_INVALIDCALL;
  }
  m_context->makeCurrent();
  auto* made = new VertexBuffer9(m_context, length, usage, fvf, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *buffer = made;
  return D3D_OK;
}

HRESULT Device9::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                   D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                   void** sharedHandle) {
  if (!buffer || sharedHandle || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
    return D3DERR_INVALIDCALL;
  }
  m_context->makeCurrent();
  auto* made = new IndexBuffer9(m_context, length, usage, format, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *buffer = made;
  return D3D_OK;
}

HRESULT Device9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                               void** sharedHandle) {
  if (!texture || sharedHandle || width == 0 || height == 0 ||
      width > m_caps.MaxTextureWidth || height > m_caps.MaxTextureHeight) {
    return D3DERR_INVALIDCALL;
  }
  *texture = nullptr;
  if (!colourTextureFormat(format)) {
    reportOnce("texture format " + std::to_string(format),
               "OpenGL device: textures of format " + std::to_string(format) +
                   " are not available");
    return D3DERR_INVALIDCALL;
  }
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || formatInfo(format).compressed)) {
    reportOnce("render target " + std::to_string(format) + " " + std::to_string(pool),
               "OpenGL device: render-target textures of format " + std::to_string(format) +
                   " in pool " + std::to_string(pool) + " are not available");
    return D3DERR_INVALIDCALL;
  }
  HRESULT r = textureCreationRefusal(0, "CreateTexture", pool, format, width, height);
  if (r != D3D_OK) return r;
  m_context->makeCurrent();
  auto* made = new Texture9(m_context, width, height, levels, usage, format, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *texture = made;
  return D3D_OK;
}

HRESULT Device9::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                   D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DCubeTexture9** texture, void** sharedHandle) {
  if (!texture || sharedHandle || edgeLength == 0 || edgeLength > m_caps.MaxTextureWidth) {
    return D3DERR_INVALIDCALL;
  }
  *texture = nullptr;
  if (!colourTextureFormat(format)) {
    reportOnce("cube format " + std::to_string(format),
               "OpenGL device: cube textures of format " + std::to_string(format) +
                   " are not available");
    return D3DERR_INVALIDCALL;
  }
  HRESULT r = textureCreationRefusal(0, "CreateCubeTexture", pool, format, edgeLength, edgeLength);
  if (r != D3D_OK) return r;
  m_context->makeCurrent();
  auto* made = new CubeTexture9(m_context, edgeLength, levels, usage, format, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *texture = made;
  return D3D_OK;
}

HRESULT Device9::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                     uint32_t levels, uint32_t usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                     void** sharedHandle) {
  if (texture) *texture = nullptr;
  const uint32_t most = m_caps.MaxVolumeExtent;
  if (!texture || sharedHandle || width == 0 || height == 0 || depth == 0 || width > most ||
      height > most || depth > most || pool > D3DPOOL_SCRATCH ||
      (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY)) ||
      ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
      levels > VolumeTexture9::fullChain(width, height, depth)) {
    return D3DERR_INVALIDCALL;
  }
  if (!VolumeTexture9::formatVolumeTexels(format)) {
    reportOnce("volume format " + std::to_string(format),
               "OpenGL device: volume textures of format " + std::to_string(format) +
                   " are not available");
    return D3DERR_INVALIDCALL;
  }
  HRESULT r = textureCreationRefusal(0, "CreateVolumeTexture", pool, format, width, height);
  if (r != D3D_OK) return r;
  m_context->makeCurrent();
  auto* made = new VolumeTexture9(m_context, width, height, depth, levels, usage, format, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *texture = made;
  return D3D_OK;
}

HRESULT Device9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                         IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  HRESULT r = checkDeclaration(elements, &list);
  if (r != D3D_OK) return r;
  *declaration = new VertexDeclaration9(m_context, std::move(list));
  return D3D_OK;
}

HRESULT Device9::createShader(const uint32_t* function, bool pixel,
                              std::shared_ptr<const ShaderCode>* code) {
  std::string error;
  *code = m_shaderLibrary->make(function, pixel, m_runsShaders, error);
  if (*code) return D3D_OK;
  // A body is content: what was wrong with it is said in one line.
  report(std::string("OpenGL device: ") + (pixel ? "CreatePixelShader" : "CreateVertexShader") +
         " refused: " + error);
  return D3DERR_INVALIDCALL;
}

HRESULT Device9::CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  std::shared_ptr<const ShaderCode> code;
  const HRESULT r = createShader(function, false, &code);
  if (r != D3D_OK) return r;
  *shader = new VertexShader9(m_context, std::move(code));
  return D3D_OK;
}

HRESULT Device9::CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  std::shared_ptr<const ShaderCode> code;
  const HRESULT r = createShader(function, true, &code);
  if (r != D3D_OK) return r;
  *shader = new PixelShader9(m_context, std::move(code));
  return D3D_OK;
}

HRESULT Device9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (declaration == m_declaration) return D3D_OK;
  rebind(m_declaration, static_cast<VertexDeclaration9*>(declaration));
  m_dirty |= kDirtyVertices | kDirtyProgram;
  return D3D_OK;
}

HRESULT Device9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                 uint32_t stride) {
  if (stream >= 16) return D3DERR_INVALIDCALL;
  Stream& s = m_streams[stream];
  if (s.buffer == buffer && s.offset == offset && s.stride == stride) return D3D_OK;
  rebind(s.buffer, static_cast<VertexBuffer9*>(buffer));
  s.offset = offset;
  s.stride = stride;
  m_dirty |= kDirtyVertices;
  return D3D_OK;
}

HRESULT Device9::SetIndices(IDirect3DIndexBuffer9* buffer) {
  rebind(m_indices, static_cast<IndexBuffer9*>(buffer));
  return D3D_OK;
}

HRESULT Device9::SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) {
  // Vertex-texture and displacement samplers have nothing to sample here.
  if (sampler >= 16) return sampler <= D3DVERTEXTEXTURESAMPLER3 ? D3D_OK : D3DERR_INVALIDCALL;
  if (m_textures[sampler] == texture) return D3D_OK;
  rebind(m_textures[sampler], texture);
  m_dirty |= kDirtyTextures | kDirtySamplers;
  return D3D_OK;
}

HRESULT Device9::SetVertexShader(IDirect3DVertexShader9* shader) {
  rebind(m_vertexShader, shader);
  // A vertex shader takes its inputs by their usages.
  m_dirty |= kDirtyProgram | kDirtyVertices;
  return D3D_OK;
}

HRESULT Device9::SetPixelShader(IDirect3DPixelShader9* shader) {
  rebind(m_pixelShader, shader);
  // A pixel shader takes its textures on the units of its samplers.
  m_dirty |= kDirtyProgram | kDirtyTextures | kDirtySamplers;
  return D3D_OK;
}

// Targets.

Surface9* Device9::ownSurface(IDirect3DSurface9* surface) const {
  return static_cast<Surface9*>(surface);
}

HRESULT Device9::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE,
                               IDirect3DSurface9** surface) {
  if (!surface || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  m_backBuffer->AddRef();
  *surface = m_backBuffer;
  return D3D_OK;
}

HRESULT Device9::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, uint32_t,
                                           bool, IDirect3DSurface9** surface,
                                           void** sharedHandle) {
  if (!surface || sharedHandle || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  if (multiSample != D3DMULTISAMPLE_NONE || !formatInfo(format).depth) {
    reportOnce("depth surface " + std::to_string(format) + " " + std::to_string(multiSample),
               "OpenGL device: depth surfaces of format " + std::to_string(format) +
                   " with multisampling " + std::to_string(multiSample) + " are not available");
    return D3DERR_INVALIDCALL;
  }
  m_context->makeCurrent();
  auto* made = new Surface9(m_context, width, height, format);
  made->countInDefaultPool(m_defaultPool);
  *surface = made;
  return D3D_OK;
}

HRESULT Device9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                             D3DPOOL pool, IDirect3DSurface9** surface,
                                             void** sharedHandle) {
  if (!surface || sharedHandle || width == 0 || height == 0 || pool == D3DPOOL_MANAGED) {
    return D3DERR_INVALIDCALL;
  }
  if (!colourTextureFormat(format)) {
    reportOnce("plain format " + std::to_string(format),
               "OpenGL device: plain surfaces of format " + std::to_string(format) +
                   " are not available");
    return D3DERR_INVALIDCALL;
  }
  m_context->makeCurrent();
  auto* made = new Surface9(m_context, Surface9::kPlain, width, height, format, pool);
  if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool(m_defaultPool);
  *surface = made;
  return D3D_OK;
}

HRESULT Device9::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  Surface9* s = ownSurface(surface);
  if (s->kind() == Surface9::kDepth ||
      (s->kind() != Surface9::kBackBuffer && !(s->usage() & D3DUSAGE_RENDERTARGET))) {
    return D3DERR_INVALIDCALL;
  }
  rebind(m_renderTarget, s);
  m_targetsDirty = true;
  // The viewport and scissor rectangle become the target's; blending may
  // read what the target's format holds; an alpha-only target writes its
  // alpha through the program and the colour mask.
  m_dirty |= kDirtyViewport | kDirtyViewportValues | kDirtyScissor | kDirtyBlend |
             kDirtyProgram | kDirtyRaster;
  D3DVIEWPORT9 vp;
  vp.Width = s->width();
  vp.Height = s->height();
  m_state.viewport = vp;
  m_state.scissorRect = RECT{0, 0, int32_t(s->width()), int32_t(s->height())};
  return D3D_OK;
}

HRESULT Device9::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
  if (!surface || index != 0) return D3DERR_INVALIDCALL;
  *surface = m_renderTarget;
  if (!m_renderTarget) return D3DERR_NOTFOUND;
  m_renderTarget->AddRef();
  return D3D_OK;
}

HRESULT Device9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface9* s = surface ? ownSurface(surface) : nullptr;
  if (s && s->kind() != Surface9::kDepth) return D3DERR_INVALIDCALL;
  rebind(m_depthSurface, s);
  m_targetsDirty = true;
  m_dirty |= kDirtyDepthStencil;
  return D3D_OK;
}

HRESULT Device9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = m_depthSurface;
  if (!m_depthSurface) return D3DERR_NOTFOUND;
  m_depthSurface->AddRef();
  return D3D_OK;
}

void Device9::bindTargets() {
  StateShadow& gl = m_context->state();
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
  if (!m_targetsDirty) return;
  m_targetsDirty = false;
  const TextureStore* store = m_renderTarget->store();
  const uint32_t attached[4] = {store->serial(), store->target(m_renderTarget->face()),
                                m_renderTarget->level(),
                                m_depthSurface ? m_depthSurface->depthSerial() : 0};
  const bool known = m_drawAttachedKnown;
  if (known && std::equal(attached, attached + 4, m_drawAttached)) return;
  if (!known || !std::equal(attached, attached + 3, m_drawAttached)) {
    m_renderTarget->attach(GL_DRAW_FRAMEBUFFER);
  }
  if (!known || attached[3] != m_drawAttached[3]) {
    if (m_depthSurface) {
      m_depthSurface->attach(GL_DRAW_FRAMEBUFFER);
    } else {
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                0);
    }
  }
  std::copy(attached, attached + 4, m_drawAttached);
  m_drawAttachedKnown = true;
  // A driver starts a new group of work at a change of target.
  if (known) gpuTimeline().mark();
  // Completeness depends on the formats and sizes alone: a pair found
  // complete is not asked about again (the back buffer trades its store
  // with the front buffer's every frame).
  const uint32_t pair[4] = {uint32_t(m_renderTarget->format()), m_renderTarget->width(),
                            m_renderTarget->height(), attached[3]};
  if (std::equal(pair, pair + 4, m_completeTargets)) return;
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    reportOnce("framebuffer", "OpenGL device: a render target and depth surface do not combine");
  } else {
    std::copy(pair, pair + 4, m_completeTargets);
  }
  checkError("bindTargets");
}

void Device9::bindRead(const Surface9* surface) const {
  m_context->state().bindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
  const uint32_t attached[3] = {surface->store()->serial(),
                                surface->store()->target(surface->face()), surface->level()};
  if (std::equal(attached, attached + 3, m_readAttached)) return;
  surface->attach(GL_READ_FRAMEBUFFER);
  std::copy(attached, attached + 3, m_readAttached);
}

bool Device9::readBack(Surface9* surface, TextureLevel* into) {
  if (!surface->store()->use.idle("the draws before a read-back")) return false;
  const FormatInfo info = formatInfo(surface->format());
  bindRead(surface);
  m_context->state().pixelStore(GL_PACK_ALIGNMENT, 1);
  m_context->state().pixelStore(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, GLsizei(surface->width()), GLsizei(surface->height()), info.format,
               info.type, into->bytes.data());
  checkError("glReadPixels");
  return true;
}

HRESULT Device9::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                     IDirect3DSurface9* destination) {
  if (!renderTarget || !destination) return D3DERR_INVALIDCALL;
  Surface9* source = ownSurface(renderTarget);
  Surface9* target = ownSurface(destination);
  if (source->kind() == Surface9::kDepth || target->kind() == Surface9::kDepth ||
      (source->kind() != Surface9::kBackBuffer && !(source->usage() & D3DUSAGE_RENDERTARGET)) ||
      target->pool() != D3DPOOL_SYSTEMMEM || source->width() != target->width() ||
      source->height() != target->height() || source->format() != target->format() ||
      !formatInfo(source->format()).readable) {
    return D3DERR_INVALIDCALL;
  }
  TextureLevel* memory = target->memory();
  if (!memory || memory->locked) return D3DERR_INVALIDCALL;
  m_context->makeCurrent();
  return readBack(source, memory) ? D3D_OK : D3DERR_DEVICELOST;
}

HRESULT Device9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                             IDirect3DSurface9* destination, const RECT* destinationRect,
                             D3DTEXTUREFILTERTYPE filter) {
  if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
  Surface9* from = ownSurface(source);
  Surface9* to = ownSurface(destination);
  const bool depth = from->kind() == Surface9::kDepth;
  if (depth != (to->kind() == Surface9::kDepth) || from->pool() != D3DPOOL_DEFAULT ||
      to->pool() != D3DPOOL_DEFAULT) {
    return D3DERR_INVALIDCALL;
  }
  if (!depth && (formatInfo(from->format()).compressed || formatInfo(to->format()).compressed)) {
    return D3DERR_INVALIDCALL;
  }
  const RECT whole1{0, 0, int32_t(from->width()), int32_t(from->height())};
  const RECT whole2{0, 0, int32_t(to->width()), int32_t(to->height())};
  const RECT a = sourceRect ? *sourceRect : whole1;
  const RECT b = destinationRect ? *destinationRect : whole2;
  auto inside = [](const RECT& r, const RECT& w) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= w.right && r.bottom <= w.bottom;
  };
  if (!inside(a, whole1) || !inside(b, whole2)) return D3DERR_INVALIDCALL;
  // Depth copies are whole and unscaled.
  if (depth && (sourceRect || destinationRect || from->width() != to->width() ||
                from->height() != to->height())) {
    return D3DERR_INVALIDCALL;
  }
  m_context->makeCurrent();
  StateShadow& gl = claim();
  if (to == m_backBuffer) {
    keepFront(b.left == 0 && b.top == 0 && b.right == whole2.right && b.bottom == whole2.bottom);
  }
  // The copy's source goes on a framebuffer of its own, as depth
  // surfaces do not fit the read framebuffer's colour attachment.
  GLuint readTemp = 0;
  glGenFramebuffers(1, &readTemp);
  gl.bindFramebuffer(GL_READ_FRAMEBUFFER, readTemp);
  from->attach(GL_READ_FRAMEBUFFER);
  GLuint drawTemp = 0;
  glGenFramebuffers(1, &drawTemp);
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, drawTemp);
  to->attach(GL_DRAW_FRAMEBUFFER);
  // The scissor test and the masks are the draws' again at the next draw.
  m_dirty |= kDirtyScissor | kDirtyRaster | kDirtyDepthStencil;
  gl.enable(StateShadow::kScissorTest, false);
  gl.colorMask(0xF);
  gl.depthMask(true);
  gl.stencilMask(0xFF);
  if (from->store()) from->store()->use.used();
  if (to->store()) to->store()->use.used();
  const GLenum glFilter =
      (!depth && filter >= D3DTEXF_LINEAR &&
       (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top))
          ? GL_LINEAR
          : GL_NEAREST;
  glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                    depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    glFilter);
  gl.deleteFramebuffer(drawTemp);
  gl.deleteFramebuffer(readTemp);
  // A plain surface keeps its memory copy in step.
  if (to->kind() == Surface9::kPlain && formatInfo(to->format()).readable) {
    readBack(to, to->memory());
  }
  checkError("StretchRect");
  return D3D_OK;
}

}  // namespace gl
}  // namespace platform
