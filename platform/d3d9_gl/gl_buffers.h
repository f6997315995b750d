// Vertex and index buffers of the OpenGL device: a GL buffer with a copy of
// its bytes in memory. A lock hands out the copy; the unlock sends the
// locked range to GL without waiting for draws in flight where Direct3D
// lets it: a DISCARD lock of a buffer the GPU may still read gives it a new
// data store (the draws in flight keep the old one), a NOOVERWRITE lock
// promises not to touch bytes in use and writes its range unsynchronised;
// a plain lock waits, within the GPU's wait bound, for the draws that read
// the buffer. Bytes go to GL through the copy-write binding, which no draw
// reads and no vertex array holds. Vertex declarations and shaders (kept as
// byte code) live here too; event queries are in gl_query.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_gl/gl_resource.h"
#include "platform/d3d9_gl/gl_timeline.h"

namespace platform {
namespace gl {

class BufferStore {
 public:
  BufferStore(StateShadow& shadow, uint32_t length, uint32_t usage);
  ~BufferStore();
  BufferStore(const BufferStore&) = delete;
  BufferStore& operator=(const BufferStore&) = delete;
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  HRESULT unlock();
  uint32_t name() const { return m_name; }
  // Unique among the buffers of the process (GL names are reused).
  uint32_t serial() const { return m_serial; }
  uint32_t length() const { return uint32_t(m_bytes.size()); }
  const uint8_t* bytes() const { return m_bytes.data(); }
  // The GPU's use of the buffer (stamped by the draws that read it).
  GpuUse use;

 private:
  // A new data store of the bound buffer with the bytes in memory (the
  // buffer bound for copies).
  void newStore();

  StateShadow& m_shadow;
  uint32_t m_usage;
  uint32_t m_name = 0;
  uint32_t m_serial = 0;
  std::vector<uint8_t> m_bytes;
  bool m_locked = false;
  uint32_t m_lockOffset = 0;
  uint32_t m_lockSize = 0;
  uint32_t m_lockFlags = 0;
};

class VertexBuffer9 : public Resource<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer9(std::shared_ptr<Context> context, uint32_t length, uint32_t usage, uint32_t fvf,
                D3DPOOL pool);
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  const BufferStore& store() const { return m_store; }

 private:
  BufferStore m_store;
  D3DVERTEXBUFFER_DESC m_desc;
};

class IndexBuffer9 : public Resource<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer9(std::shared_ptr<Context> context, uint32_t length, uint32_t usage,
               D3DFORMAT format, D3DPOOL pool);
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  const BufferStore& store() const { return m_store; }
  D3DFORMAT format() const { return m_desc.Format; }

 private:
  BufferStore m_store;
  D3DINDEXBUFFER_DESC m_desc;
};

class VertexDeclaration9 : public Resource<IDirect3DVertexDeclaration9> {
 public:
  VertexDeclaration9(std::shared_ptr<Context> context, std::vector<D3DVERTEXELEMENT9> elements);
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) override;
  // The elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& elements() const { return m_elements; }

 private:
  std::vector<D3DVERTEXELEMENT9> m_elements;
};

// A decoded shader body (gl_shaders.h); headers that include this one need
// not see the shader reader's types.
struct ShaderCode;
// The tokens of a body.
const std::vector<uint32_t>& shaderTokensOf(const ShaderCode& code);

// A shader object: its decoded body, shared with every object of the same
// bytes.
template <typename Interface>
class Shader9 : public Resource<Interface> {
 public:
  Shader9(std::shared_ptr<Context> context, std::shared_ptr<const ShaderCode> code)
      : Resource<Interface>(std::move(context)), m_code(std::move(code)) {}
  HRESULT GetFunction(void* data, uint32_t* size) override {
    if (!size) return D3DERR_INVALIDCALL;
    const std::vector<uint32_t>& tokens = shaderTokensOf(*m_code);
    const uint32_t bytes = uint32_t(tokens.size() * 4);
    if (data) {
      if (*size < bytes) return D3DERR_INVALIDCALL;
      std::copy(tokens.begin(), tokens.end(), static_cast<uint32_t*>(data));
    }
    *size = bytes;
    return D3D_OK;
  }
  const ShaderCode& code() const { return *m_code; }

 private:
  std::shared_ptr<const ShaderCode> m_code;
};
using VertexShader9 = Shader9<IDirect3DVertexShader9>;
using PixelShader9 = Shader9<IDirect3DPixelShader9>;

// How GL reads a vertex element of a declaration type.
struct AttributeFormat {
  int32_t size;       // components, or GL_BGRA for D3DCOLOR's byte order
  uint32_t type;      // GL component type
  uint8_t normalized;
  // Components the vertex stage sees.
  uint8_t components;
};
// False for a type the device does not draw.
bool attributeFormat(uint8_t type, AttributeFormat* format);
// The bytes an element of a declaration type reads (0 for a type the
// device does not draw).
uint32_t elementBytes(uint8_t type);

// The elements of a declaration as the vertex stage reads them, D3D_OK or
// why the declaration is refused.
HRESULT checkDeclaration(const D3DVERTEXELEMENT9* elements,
                         std::vector<D3DVERTEXELEMENT9>* out);

}  // namespace gl
}  // namespace platform
