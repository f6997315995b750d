// The resources of the software Direct3D 9 device: vertex and index buffers
// over real memory, vertex declarations, textures with their levels in their
// own formats (the block-compressed ones as blocks of bytes) and shaders
// that keep their byte code. Locks hand out the memory itself; the checks
// are the platform's (ranges, pools, nesting). Each resource has a serial
// number for the record and knows the serial number of its device, so a
// resource of another device is refused where it is bound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_level_memory.h"
#include "platform/d3d9/texture_level.h"

namespace platform {

namespace d3d9 {
// Takes the next serial number of a resource and counts it as live.
int newResourceSerial();
void resourceDestroyed();
// The device's own surfaces (back buffer, automatic depth) are not counted
// as live resources while the device holds them: it takes them out of the
// count when it makes them and puts them back when it lets them go.
void resourceUncounted();
void resourceRecounted();
// Live default-pool resources of a device, which a reset must not find.
void defaultPoolResourceMade(int deviceSerial);
void defaultPoolResourceGone(int deviceSerial);
int defaultPoolResources(int deviceSerial);
}  // namespace d3d9

// Reference counting and identity shared by the resources.
template <typename Interface>
class SoftwareResource : public Interface {
 public:
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override {
    const uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  int serial() const { return m_serial; }
  int deviceSerial() const { return m_deviceSerial; }
  // Counts the resource among its device's default-pool resources until it
  // goes (the device does it for what it makes in D3DPOOL_DEFAULT).
  void countInDefaultPool() {
    if (m_defaultPool) return;
    m_defaultPool = true;
    d3d9::defaultPoolResourceMade(m_deviceSerial);
  }

 protected:
  explicit SoftwareResource(int deviceSerial)
      : m_serial(d3d9::newResourceSerial()), m_deviceSerial(deviceSerial) {}
  ~SoftwareResource() override {
    if (m_defaultPool) d3d9::defaultPoolResourceGone(m_deviceSerial);
    d3d9::resourceDestroyed();
  }

 private:
  uint32_t m_references = 1;
  int m_serial;
  int m_deviceSerial;
  bool m_defaultPool = false;
};

// The memory of a vertex or index buffer with its lock count.
class SoftwareBufferMemory {
 public:
  SoftwareBufferMemory(uint32_t length, uint32_t usage, D3DPOOL pool)
      : bytes(length, 0), usage(usage), pool(pool) {}
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  HRESULT unlock();

  std::vector<uint8_t> bytes;
  uint32_t usage;
  D3DPOOL pool;
  // Locks may nest; each needs its unlock.
  int locks = 0;
};

class SoftwareVertexBuffer9 : public SoftwareResource<IDirect3DVertexBuffer9> {
 public:
  SoftwareVertexBuffer9(int deviceSerial, uint32_t length, uint32_t usage, uint32_t fvf,
                        D3DPOOL pool)
      : SoftwareResource(deviceSerial), memory(length, usage, pool), fvf(fvf) {}
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  SoftwareBufferMemory memory;
  uint32_t fvf;
};

class SoftwareIndexBuffer9 : public SoftwareResource<IDirect3DIndexBuffer9> {
 public:
  SoftwareIndexBuffer9(int deviceSerial, uint32_t length, uint32_t usage, D3DFORMAT format,
                       D3DPOOL pool)
      : SoftwareResource(deviceSerial), memory(length, usage, pool), format(format) {}
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

  uint32_t indexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }
  // The index at a position (which must lie in the buffer).
  uint32_t index(uint32_t at) const;

  SoftwareBufferMemory memory;
  D3DFORMAT format;
};

class SoftwareVertexDeclaration9 : public SoftwareResource<IDirect3DVertexDeclaration9> {
 public:
  SoftwareVertexDeclaration9(int deviceSerial, std::vector<D3DVERTEXELEMENT9> elements)
      : SoftwareResource(deviceSerial), elements(std::move(elements)) {}
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, uint32_t* count) override;

  // The elements without the end marker.
  std::vector<D3DVERTEXELEMENT9> elements;
};

class SoftwareTexture9 : public SoftwareResource<IDirect3DTexture9>, public TextureLevelMemory {
 public:
  SoftwareTexture9(int deviceSerial, uint32_t width, uint32_t height, uint32_t levels,
                   uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  uint32_t GetLevelCount() override { return uint32_t(levels.size()); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                   uint32_t flags) override;
  HRESULT UnlockRect(uint32_t level) override;
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
  // The levels are the texture's own memory: nothing to send on.
  TextureLevel* levelMemory(uint32_t face, uint32_t level) override {
    return face == 0 && level < levels.size() ? &levels[level] : nullptr;
  }
  void levelWritten(uint32_t, uint32_t) override {}

  std::vector<TextureLevel> levels;
  uint32_t usage;
  D3DFORMAT format;
  D3DPOOL pool;
};

// A shader's byte code (version token first, end token last) and version.
template <typename Interface>
class SoftwareShader9 : public SoftwareResource<Interface> {
 public:
  SoftwareShader9(int deviceSerial, std::vector<uint32_t> tokens)
      : SoftwareResource<Interface>(deviceSerial), tokens(std::move(tokens)) {}
  HRESULT GetFunction(void* data, uint32_t* size) override;

  uint32_t version() const { return tokens.empty() ? 0 : tokens.front(); }
  std::vector<uint32_t> tokens;
};

using SoftwareVertexShader9 = SoftwareShader9<IDirect3DVertexShader9>;
using SoftwarePixelShader9 = SoftwareShader9<IDirect3DPixelShader9>;

// The tokens of a shader's byte code up to and with its end token, when it
// begins with a version token of `kind` (0xFFFE vertex, 0xFFFF pixel) that
// the shader model `highest` (a version token of the caps) covers; empty
// otherwise. Comments are stepped over by their length, so an end token
// inside a comment does not end the code.
std::vector<uint32_t> readShaderTokens(const uint32_t* function, uint32_t kind, uint32_t highest);

}  // namespace platform
