// The software device's resources: buffer and texture locks over their own
// memory, the element list of a declaration, the byte code of a shader.
#include "platform/d3d9_software/software_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_texture.h"
#include "platform/shaders/shader_reader.h"

namespace platform {

namespace d3d9 {

int newResourceSerial() {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  ++shared().liveResources;
  return shared().nextResource++;
}

void resourceDestroyed() {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  --shared().liveResources;
}

void resourceUncounted() { resourceDestroyed(); }

void resourceRecounted() {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  ++shared().liveResources;
}

void defaultPoolResourceMade(int deviceSerial) {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  ++shared().defaultPool[deviceSerial];
}

void defaultPoolResourceGone(int deviceSerial) {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  auto it = shared().defaultPool.find(deviceSerial);
  if (it != shared().defaultPool.end() && --it->second <= 0) shared().defaultPool.erase(it);
}

int defaultPoolResources(int deviceSerial) {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  auto it = shared().defaultPool.find(deviceSerial);
  return it == shared().defaultPool.end() ? 0 : it->second;
}

}  // namespace d3d9

namespace {

constexpr uint32_t kBufferLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE |
                                      D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT |
                                      D3DLOCK_NO_DIRTY_UPDATE;

}  // namespace

HRESULT SoftwareBufferMemory::lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  if (flags & ~kBufferLockFlags) return D3DERR_INVALIDCALL;
  // Giving the memory up or promising not to touch what is drawn is only
  // for buffers made dynamic.
  if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(usage & D3DUSAGE_DYNAMIC)) {
    return D3DERR_INVALIDCALL;
  }
  if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) return D3DERR_INVALIDCALL;
  if (offset >= bytes.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = uint32_t(bytes.size()) - offset;
  if (uint64_t(offset) + size > bytes.size()) return D3DERR_INVALIDCALL;
  ++locks;
  *data = bytes.data() + offset;
  return D3D_OK;
}

HRESULT SoftwareBufferMemory::unlock() {
  if (locks == 0) return D3DERR_INVALIDCALL;
  --locks;
  return D3D_OK;
}

HRESULT SoftwareVertexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  HRESULT r = d3d9::scriptedFailure("VertexBuffer::Lock");
  if (r == D3D_OK) {
    r = memory.lock(offset, size, data, flags);
  } else if (data) {
    *data = nullptr;
  }
  d3d9::recordObject(deviceSerial(), serial(), "VertexBuffer::Lock", r,
                     {double(offset), double(size), double(flags)});
  return r;
}

HRESULT SoftwareVertexBuffer9::Unlock() {
  const HRESULT r = memory.unlock();
  d3d9::recordObject(deviceSerial(), serial(), "VertexBuffer::Unlock", r, {});
  return r;
}

HRESULT SoftwareVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = memory.usage;
  desc->Pool = memory.pool;
  desc->Size = uint32_t(memory.bytes.size());
  desc->FVF = fvf;
  return D3D_OK;
}

HRESULT SoftwareIndexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  HRESULT r = d3d9::scriptedFailure("IndexBuffer::Lock");
  if (r == D3D_OK) {
    r = memory.lock(offset, size, data, flags);
  } else if (data) {
    *data = nullptr;
  }
  d3d9::recordObject(deviceSerial(), serial(), "IndexBuffer::Lock", r,
                     {double(offset), double(size), double(flags)});
  return r;
}

HRESULT SoftwareIndexBuffer9::Unlock() {
  const HRESULT r = memory.unlock();
  d3d9::recordObject(deviceSerial(), serial(), "IndexBuffer::Unlock", r, {});
  return r;
}

HRESULT SoftwareIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = memory.usage;
  desc->Pool = memory.pool;
  desc->Size = uint32_t(memory.bytes.size());
  return D3D_OK;
}

uint32_t SoftwareIndexBuffer9::index(uint32_t at) const {
  const uint8_t* p = memory.bytes.data() + size_t(at) * indexSize();
  if (indexSize() == 2) return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

HRESULT SoftwareVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* out, uint32_t* count) {
  if (!count) return D3DERR_INVALIDCALL;
  const uint32_t needed = uint32_t(elements.size()) + 1;
  if (!out) {
    *count = needed;
    return D3D_OK;
  }
  std::copy(elements.begin(), elements.end(), out);
  out[elements.size()] = D3DDECL_END();
  *count = needed;
  return D3D_OK;
}

SoftwareTexture9::SoftwareTexture9(int deviceSerial, uint32_t width, uint32_t height,
                                   uint32_t levelCount, uint32_t usage, D3DFORMAT format,
                                   D3DPOOL pool)
    : SoftwareResource(deviceSerial),
      levels(makeTextureLevels(width, height, levelCount, format)),
      usage(usage),
      format(format),
      pool(pool) {}

HRESULT SoftwareTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
  if (level >= levels.size() || !desc) return D3DERR_INVALIDCALL;
  describeTextureLevel(levels[level], format, usage, pool, desc);
  return D3D_OK;
}

// LockRect and GetSurfaceLevel are with the other level locks in
// software_texture.cpp.

HRESULT SoftwareTexture9::UnlockRect(uint32_t level) {
  HRESULT r = (level < levels.size() && levels[level].locked) ? D3D_OK : D3DERR_INVALIDCALL;
  if (r == D3D_OK) levels[level].locked = false;
  d3d9::recordObject(deviceSerial(), serial(), "Texture::UnlockRect", r, {double(level)});
  return r;
}

template <typename Interface>
HRESULT SoftwareShader9<Interface>::GetFunction(void* data, uint32_t* size) {
  if (!size) return D3DERR_INVALIDCALL;
  const uint32_t bytes = uint32_t(tokens.size() * sizeof(uint32_t));
  if (!data) {
    *size = bytes;
    return D3D_OK;
  }
  if (*size < bytes) return D3DERR_INVALIDCALL;
  std::memcpy(data, tokens.data(), bytes);
  *size = bytes;
  return D3D_OK;
}

template class SoftwareShader9<IDirect3DVertexShader9>;
template class SoftwareShader9<IDirect3DPixelShader9>;

std::vector<uint32_t> readShaderTokens(const uint32_t* function, uint32_t kind, uint32_t highest) {
  if (!function) return {};
  const uint32_t version = function[0];
  if ((version >> 16) != kind || (highest >> 16) != kind) return {};
  const uint32_t major = D3DSHADER_VERSION_MAJOR(version);
  const uint32_t minor = D3DSHADER_VERSION_MINOR(version);
  // The shader models of the platform: 1.0 to 1.1 (vertex) or 1.4 (pixel),
  // 2.0, the extended 2.x and 3.0.
  const bool model = (major == 1 && minor <= (kind == 0xFFFF ? 4u : 1u)) ||
                     (major == 2 && minor <= 1) || (major == 3 && minor == 0);
  if (!model || (version & 0xFFFF) > (highest & 0xFFFF)) return {};
  // The code has no length of its own: it runs to its end token, found by
  // the instructions' and comments' lengths within the bound. This device
  // runs no code, so it walks the body without the model's checks.
  const ShaderReadRules walk{false, true, true};
  DecodedShader program;
  std::string error;
  if (!readShader(function, kShaderBodyTokenLimit, walk, program, error)) return {};
  return std::vector<uint32_t>(function, function + program.tokenCount);
}

}  // namespace platform
