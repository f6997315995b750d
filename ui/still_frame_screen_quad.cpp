// The interface's full-screen quad.
#include "ui/still_frame_screen_quad.h"

#include <cstring>

#include "core/log.h"

using namespace platform;

namespace {

// A triangle strip: top left, top right, bottom left, bottom right.
const float kCorners[4][5] = {
    {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, 0.0f, 1.0f, 0.0f},
    {-0.5f, 0.5f, 0.0f, 0.0f, 1.0f},
    {0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
};

// A vertex is five floats: the position fills bytes 0 to 11 and the texture coordinates start at
// byte 12. A change to the columns of kCorners must be matched here.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

}  // namespace

bool StillFrameScreenQuad::allocate(IDirect3DDevice9* device) {
  if (!device) return false;
  // Later draws on the same device end here; another device, or a missing object, rebuilds both.
  if (m_device == device && m_buffer && m_declaration) return true;
  release();
  // Direct3D restores managed buffers itself after a device reset, so the corners are written only
  // once.
  if (device->CreateVertexBuffer(sizeof kCorners, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                 &m_buffer, nullptr) != D3D_OK) {
    m_buffer = nullptr;
    return logError("Can't create stillframe screen quad");
  }
  void* bytes = nullptr;
  if (m_buffer->Lock(0, 0, &bytes, 0) != D3D_OK || !bytes) {
    release();
    return logError("Can't create stillframe screen quad");
  }
  std::memcpy(bytes, kCorners, sizeof kCorners);
  m_buffer->Unlock();
  if (device->CreateVertexDeclaration(kElements, &m_declaration) != D3D_OK) {
    m_declaration = nullptr;
    // Gives back the finished buffer too, so a failure leaves nothing half-made and the next draw
    // starts over.
    release();
    return logError("Can't create stillframe screen quad");
  }
  m_device = device;
  return true;
}

bool StillFrameScreenQuad::draw(IDirect3DDevice9* device) {
  if (!allocate(device)) return false;
  device->SetVertexDeclaration(m_declaration);
  device->SetStreamSource(0, m_buffer, 0, kStride);
  // Four strip vertices make two triangles. The declaration and stream stay set on the device
  // afterwards.
  return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
}

void StillFrameScreenQuad::release() {
  if (m_buffer) m_buffer->Release();
  if (m_declaration) m_declaration->Release();
  m_buffer = nullptr;
  m_declaration = nullptr;
  // The device is only forgotten, not released, because allocate took no reference to it.
  m_device = nullptr;
}
