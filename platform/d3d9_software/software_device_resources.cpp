// The software device's resource creation: vertex and index buffers,
// textures with their level chains, vertex declarations and shaders, each
// checked as the platform checks its arguments.
#include <algorithm>
#include <set>
#include <utility>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_texture_chain.h"

namespace platform {

namespace {

// No single resource of the software device takes more memory than this.
constexpr uint64_t kLargestResource = uint64_t(256) << 20;

constexpr uint32_t kBufferUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING |
                                  D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES |
                                  D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;
// D3D_OK when a buffer of this kind can be made.
HRESULT checkBuffer(uint32_t length, uint32_t usage, D3DPOOL pool, void** sharedHandle) {
  if (sharedHandle || length == 0 || (usage & ~kBufferUsage) || pool > D3DPOOL_SCRATCH) {
    return D3DERR_INVALIDCALL;
  }
  // The runtime keeps managed copies of static resources only.
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if (length > kLargestResource) return D3DERR_OUTOFVIDEOMEMORY;
  return D3D_OK;
}

}  // namespace

HRESULT SoftwareDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                            D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                            void** sharedHandle) {
  HRESULT r = buffer ? checkBuffer(length, usage, pool, sharedHandle) : D3DERR_INVALIDCALL;
  if (buffer) *buffer = nullptr;
  if (r == D3D_OK) r = d3d9::scriptedFailure("CreateVertexBuffer", pool);
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareVertexBuffer9(m_serial, length, usage, fvf, pool);
    if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool();
    serial = made->serial();
    *buffer = made;
  }
  record("CreateVertexBuffer", r,
         {double(length), double(usage), double(fvf), double(pool), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                           D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                           void** sharedHandle) {
  HRESULT r = buffer ? checkBuffer(length, usage, pool, sharedHandle) : D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) r = D3DERR_INVALIDCALL;
  if (buffer) *buffer = nullptr;
  if (r == D3D_OK) r = d3d9::scriptedFailure("CreateIndexBuffer", pool);
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareIndexBuffer9(m_serial, length, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool();
    serial = made->serial();
    *buffer = made;
  }
  record("CreateIndexBuffer", r,
         {double(length), double(usage), double(format), double(pool), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DTexture9** texture, void** sharedHandle) {
  HRESULT r = D3D_OK;
  if (texture) *texture = nullptr;
  const TextureFormatLayout layout = textureFormatLayout(format);
  if (!texture || sharedHandle || width == 0 || height == 0 || width > m_caps.MaxTextureWidth ||
      height > m_caps.MaxTextureHeight || (usage & ~d3d9::kTextureUsage) ||
      pool > D3DPOOL_SCRATCH || layout.bytes == 0) {
    r = D3DERR_INVALIDCALL;
  }
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) r = D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) r = D3DERR_INVALIDCALL;
  // The device draws only into formats whose pixels it can write.
  if (r == D3D_OK && (usage & D3DUSAGE_RENDERTARGET) && !colourPlaneFormat(format)) {
    r = D3DERR_NOTAVAILABLE;
  }
  const uint32_t chain = d3d9::fullChain(width, height);
  uint32_t count = levels == 0 ? chain : levels;
  if (count > chain) r = D3DERR_INVALIDCALL;
  // A texture that makes its own mip levels shows only the top one.
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    if (levels > 1) r = D3DERR_INVALIDCALL;
    count = 1;
  }
  if (r == D3D_OK) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
      bytes += layout.blocks ? ((w + 3) / 4) * ((h + 3) / 4) * layout.bytes : w * h * layout.bytes;
    }
    if (bytes > kLargestResource) r = D3DERR_OUTOFVIDEOMEMORY;
  }
  if (r == D3D_OK) {
    r = textureCreationRefusal(m_adapter, "CreateTexture", pool, format, width, height);
  }
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareTexture9(m_serial, width, height, count, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT) made->countInDefaultPool();
    serial = made->serial();
    *texture = made;
  }
  record("CreateTexture", r,
         {double(width), double(height), double(levels), double(usage), double(format),
          double(pool), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** declaration) {
  HRESULT r = (elements && declaration) ? D3D_OK : D3DERR_INVALIDCALL;
  if (declaration) *declaration = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  if (r == D3D_OK) {
    bool ended = false;
    std::set<std::pair<uint8_t, uint8_t>> usages;
    for (uint32_t i = 0; i < MAXD3DDECLLENGTH && r == D3D_OK; ++i) {
      const D3DVERTEXELEMENT9& e = elements[i];
      if (e.Stream == 0xFF) {
        ended = true;
        break;
      }
      // Each (usage, index) once, on a stream the device has, at a
      // four-byte offset.
      if (e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED ||
          e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex >= 16 || e.Stream >= m_caps.MaxStreams ||
          e.Offset % 4 != 0 || !usages.insert({e.Usage, e.UsageIndex}).second) {
        r = D3DERR_INVALIDCALL;
      }
      list.push_back(e);
    }
    if (!ended) r = D3DERR_INVALIDCALL;
  }
  if (r == D3D_OK) r = d3d9::scriptedFailure("CreateVertexDeclaration");
  const size_t count = list.size();
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareVertexDeclaration9(m_serial, std::move(list));
    serial = made->serial();
    *declaration = made;
  }
  record("CreateVertexDeclaration", r, {double(count), double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreateVertexShader(const uint32_t* function,
                                            IDirect3DVertexShader9** shader) {
  if (shader) *shader = nullptr;
  // Vertex processing in software runs every vertex shader model.
  const uint32_t highest = (m_behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
                               ? D3DVS_VERSION(3, 0)
                               : m_caps.VertexShaderVersion;
  std::vector<uint32_t> tokens = shader ? readShaderTokens(function, 0xFFFE, highest)
                                        : std::vector<uint32_t>();
  HRESULT r = tokens.empty() ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("CreateVertexShader");
  const double version = function ? double(function[0]) : 0.0;
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwareVertexShader9(m_serial, std::move(tokens));
    serial = made->serial();
    *shader = made;
  }
  record("CreateVertexShader", r, {version, double(serial)});
  return r;
}

HRESULT SoftwareDevice9::CreatePixelShader(const uint32_t* function,
                                           IDirect3DPixelShader9** shader) {
  if (shader) *shader = nullptr;
  std::vector<uint32_t> tokens = shader ? readShaderTokens(function, 0xFFFF, m_caps.PixelShaderVersion)
                                        : std::vector<uint32_t>();
  HRESULT r = tokens.empty() ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("CreatePixelShader");
  const double version = function ? double(function[0]) : 0.0;
  int serial = 0;
  if (r == D3D_OK) {
    auto* made = new SoftwarePixelShader9(m_serial, std::move(tokens));
    serial = made->serial();
    *shader = made;
  }
  record("CreatePixelShader", r, {version, double(serial)});
  return r;
}

}  // namespace platform
