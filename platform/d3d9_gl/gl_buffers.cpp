// Buffers and declarations of the OpenGL device.
#include "platform/d3d9_gl/gl_buffers.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace gl {

std::atomic<int>& liveResources() {
  static std::atomic<int> count{0};
  return count;
}

BufferStore::BufferStore(StateShadow& shadow, uint32_t length, uint32_t usage)
    : m_shadow(shadow), m_usage(usage), m_bytes(length, 0) {
  static std::atomic<uint32_t> serials{0};
  m_serial = ++serials;
  glGenBuffers(1, &m_name);
  m_shadow.bindBuffer(GL_COPY_WRITE_BUFFER, m_name, m_serial);
  newStore();
}

BufferStore::~BufferStore() { glDeleteBuffers(1, &m_name); }

void BufferStore::newStore() {
  // GL makes a new data store for the buffer: the draws in flight keep
  // reading the old one, and nothing waits for them.
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_bytes.size()), m_bytes.data(),
               (m_usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  checkError("glBufferData");
}

HRESULT BufferStore::lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data || m_locked) return D3DERR_INVALIDCALL;
  *data = nullptr;
  const uint32_t length = uint32_t(m_bytes.size());
  if (offset > length) return D3DERR_INVALIDCALL;
  if (size == 0) size = length - offset;
  if (size > length - offset) return D3DERR_INVALIDCALL;
  if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_usage & D3DUSAGE_DYNAMIC)) {
    return D3DERR_INVALIDCALL;
  }
  m_locked = true;
  m_lockOffset = offset;
  m_lockSize = size;
  m_lockFlags = flags;
  *data = m_bytes.data() + offset;
  return D3D_OK;
}

HRESULT BufferStore::unlock() {
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  if ((m_lockFlags & D3DLOCK_READONLY) || !m_lockSize) return D3D_OK;
  m_shadow.bindBuffer(GL_COPY_WRITE_BUFFER, m_name, m_serial);
  if ((m_lockFlags & D3DLOCK_DISCARD) && use.busy()) {
    newStore();
    return D3D_OK;
  }
  if (m_lockFlags & (D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD)) {
    // The program promised not to touch bytes the GPU reads (or the GPU is
    // done with every byte): no wait.
    void* range = glMapBufferRange(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockSize,
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (range) {
      std::memcpy(range, m_bytes.data() + m_lockOffset, m_lockSize);
      glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    checkError("BufferStore::unlock");
    return D3D_OK;
  }
  // A plain lock of a buffer in use waits for the draws that read it; a GPU
  // that never finishes them leaves the buffer as it was (the device is
  // lost).
  if (!use.idle("the draws before a buffer's update")) return D3D_OK;
  glBufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockSize, m_bytes.data() + m_lockOffset);
  checkError("BufferStore::unlock");
  return D3D_OK;
}

VertexBuffer9::VertexBuffer9(std::shared_ptr<Context> context, uint32_t length, uint32_t usage,
                             uint32_t fvf, D3DPOOL pool)
    : Resource(std::move(context)), m_store(Resource::context().state(), length, usage) {
  m_desc.Usage = usage;
  m_desc.Pool = pool;
  m_desc.Size = length;
  m_desc.FVF = fvf;
}

HRESULT VertexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  context().makeCurrent();
  return m_store.lock(offset, size, data, flags);
}

HRESULT VertexBuffer9::Unlock() {
  context().makeCurrent();
  return m_store.unlock();
}

HRESULT VertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

IndexBuffer9::IndexBuffer9(std::shared_ptr<Context> context, uint32_t length, uint32_t usage,
                           D3DFORMAT format, D3DPOOL pool)
    : Resource(std::move(context)), m_store(Resource::context().state(), length, usage) {
  m_desc.Format = format;
  m_desc.Usage = usage;
  m_desc.Pool = pool;
  m_desc.Size = length;
}

HRESULT IndexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  context().makeCurrent();
  return m_store.lock(offset, size, data, flags);
}

HRESULT IndexBuffer9::Unlock() {
  context().makeCurrent();
  return m_store.unlock();
}

HRESULT IndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

bool attributeFormat(uint8_t type, AttributeFormat* f) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: *f = {1, GL_FLOAT, GL_FALSE, 1}; return true;
    case D3DDECLTYPE_FLOAT2: *f = {2, GL_FLOAT, GL_FALSE, 2}; return true;
    case D3DDECLTYPE_FLOAT3: *f = {3, GL_FLOAT, GL_FALSE, 3}; return true;
    case D3DDECLTYPE_FLOAT4: *f = {4, GL_FLOAT, GL_FALSE, 4}; return true;
    // 0xAARRGGBB: bytes B, G, R, A, which GL reads as BGRA.
    case D3DDECLTYPE_D3DCOLOR: *f = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_UBYTE4: *f = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_UBYTE4N: *f = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT2: *f = {2, GL_SHORT, GL_FALSE, 2}; return true;
    case D3DDECLTYPE_SHORT4: *f = {4, GL_SHORT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_SHORT2N: *f = {2, GL_SHORT, GL_TRUE, 2}; return true;
    case D3DDECLTYPE_SHORT4N: *f = {4, GL_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_USHORT2N: *f = {2, GL_UNSIGNED_SHORT, GL_TRUE, 2}; return true;
    case D3DDECLTYPE_USHORT4N: *f = {4, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_2: *f = {2, GL_HALF_FLOAT, GL_FALSE, 2}; return true;
    case D3DDECLTYPE_FLOAT16_4: *f = {4, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    default: return false;
  }
}

// The bytes an element of a declaration type reads (0 for a type the
// device does not draw).
uint32_t elementBytes(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    default: return 0;
  }
}

HRESULT checkDeclaration(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>* out) {
  if (!elements) return D3DERR_INVALIDCALL;
  out->clear();
  for (uint32_t i = 0; i < MAXD3DDECLLENGTH; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Stream == 0xFF) return D3D_OK;
    if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Usage > D3DDECLUSAGE_SAMPLE) {
      return D3DERR_INVALIDCALL;
    }
    out->push_back(e);
  }
  return D3DERR_INVALIDCALL;
}

VertexDeclaration9::VertexDeclaration9(std::shared_ptr<Context> context,
                                       std::vector<D3DVERTEXELEMENT9> elements)
    : Resource(std::move(context)), m_elements(std::move(elements)) {}

HRESULT VertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) {
  if (!count) return D3DERR_INVALIDCALL;
  const uint32_t n = uint32_t(m_elements.size() + 1);
  if (elements) {
    if (*count < n) return D3DERR_INVALIDCALL;
    std::copy(m_elements.begin(), m_elements.end(), elements);
    elements[n - 1] = D3DDECL_END();
  }
  *count = n;
  return D3D_OK;
}

}  // namespace gl
}  // namespace platform
