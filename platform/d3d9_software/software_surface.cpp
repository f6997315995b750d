// Colour planes in the formats the software device draws into, and the
// surfaces that are not levels of textures.
#include "platform/d3d9_software/software_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_texture.h"

namespace platform {

namespace {

// Widens a channel of `bits` bits to eight.
uint32_t widen(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value * 255 + max / 2) / max;
}

uint32_t narrow(uint32_t value8, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value8 * max + 127) / 255;
}

uint32_t bytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 2;
    case D3DFMT_A8:
    case D3DFMT_L8: return 1;
    default: return 0;
  }
}

uint32_t load(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void store(uint8_t* p, uint32_t n, uint32_t v) {
  for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t swapRedBlue(uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

}  // namespace

bool colourPlaneFormat(D3DFORMAT format) { return bytesPerPixel(format) != 0; }

uint32_t SoftwareColourPlane::read(uint32_t x, uint32_t y) const {
  const uint32_t n = bytesPerPixel(layout);
  if (x >= width || y >= height || n == 0) return 0;
  const uint32_t v = load(bytes + size_t(y) * pitch + size_t(x) * n, n);
  switch (layout) {
    case D3DFMT_A8R8G8B8: return v;
    case D3DFMT_X8R8G8B8: return v | 0xFF000000u;
    case D3DFMT_A8B8G8R8: return swapRedBlue(v);
    case D3DFMT_X8B8G8R8: return swapRedBlue(v) | 0xFF000000u;
    case D3DFMT_R8G8B8: return v | 0xFF000000u;
    case D3DFMT_R5G6B5:
      return 0xFF000000u | (widen((v >> 11) & 31, 5) << 16) | (widen((v >> 5) & 63, 6) << 8) |
             widen(v & 31, 5);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      const uint32_t a = layout == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFFu : 0u;
      return (a << 24) | (widen((v >> 10) & 31, 5) << 16) | (widen((v >> 5) & 31, 5) << 8) |
             widen(v & 31, 5);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      const uint32_t a = layout == D3DFMT_X4R4G4B4 ? 0xFFu : widen((v >> 12) & 15, 4);
      return (a << 24) | (widen((v >> 8) & 15, 4) << 16) | (widen((v >> 4) & 15, 4) << 8) |
             widen(v & 15, 4);
    }
    case D3DFMT_A8: return v << 24;
    case D3DFMT_L8: return 0xFF000000u | (v << 16) | (v << 8) | v;
    default: return 0;
  }
}

void SoftwareColourPlane::write(uint32_t x, uint32_t y, uint32_t argb) {
  const uint32_t n = bytesPerPixel(layout);
  if (x >= width || y >= height || n == 0) return;
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  uint32_t v = 0;
  switch (layout) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8: v = argb; break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: v = swapRedBlue(argb); break;
    case D3DFMT_R5G6B5: v = (narrow(r, 5) << 11) | (narrow(g, 6) << 5) | narrow(b, 5); break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      v = (a >= 128 ? 0x8000u : 0u) | (narrow(r, 5) << 10) | (narrow(g, 5) << 5) | narrow(b, 5);
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      v = (narrow(a, 4) << 12) | (narrow(r, 4) << 8) | (narrow(g, 4) << 4) | narrow(b, 4);
      break;
    case D3DFMT_A8: v = a; break;
    // Luminance of the Rec. 601 weights.
    case D3DFMT_L8: v = (r * 299 + g * 587 + b * 114 + 500) / 1000; break;
    default: return;
  }
  store(bytes + size_t(y) * pitch + size_t(x) * n, n, v);
}

void fillColourPlane(SoftwareColourPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint32_t argb) {
  const uint32_t n = bytesPerPixel(plane.layout);
  const int64_t left = std::max<int64_t>(0, x1), top = std::max<int64_t>(0, y1);
  const int64_t right = std::min<int64_t>(plane.width, x2);
  const int64_t bottom = std::min<int64_t>(plane.height, y2);
  if (n == 0 || left >= right || top >= bottom) return;
  // The first pixel is written in the plane's format; the rest of its row
  // repeats its bytes, and the other rows repeat the row.
  plane.write(uint32_t(left), uint32_t(top), argb);
  uint8_t* first = plane.bytes + size_t(top) * plane.pitch + size_t(left) * n;
  const size_t rowBytes = size_t(right - left) * n;
  for (size_t done = n; done < rowBytes;) {
    const size_t step = std::min(done, rowBytes - done);
    std::memcpy(first + done, first, step);
    done += step;
  }
  for (int64_t y = top + 1; y < bottom; ++y) {
    std::memcpy(first + size_t(y - top) * plane.pitch, first, rowBytes);
  }
}

bool levelColourPlane(TextureLevel& level, D3DFORMAT format, SoftwareColourPlane* plane) {
  if (!colourPlaneFormat(format)) return false;
  plane->bytes = level.bytes.data();
  plane->pitch = level.pitch;
  plane->width = level.width;
  plane->height = level.height;
  plane->layout = format;
  return true;
}

HRESULT SoftwareSurfaceBase9::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  describeSurface(format, usage, pool, width(), height(), desc);
  return D3D_OK;
}

// The back buffer and the depth-stencil surfaces are not lockable.
HRESULT SoftwareSurfaceBase9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect,
                                       uint32_t flags) {
  if (locked) *locked = D3DLOCKED_RECT();
  d3d9::recordObject(deviceSerial(), serial(), "Surface::LockRect", D3DERR_INVALIDCALL,
                     {double(flags)});
  return D3DERR_INVALIDCALL;
}

HRESULT SoftwareSurfaceBase9::UnlockRect() { return D3DERR_INVALIDCALL; }

// The back buffer.

SoftwareBackBufferSurface9::SoftwareBackBufferSurface9(int deviceSerial, SoftwareSurface* buffer)
    : SoftwareSurfaceBase9(deviceSerial, buffer->format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT),
      buffer(buffer) {}

uint32_t SoftwareBackBufferSurface9::width() const { return buffer ? buffer->width : 0; }
uint32_t SoftwareBackBufferSurface9::height() const { return buffer ? buffer->height : 0; }

bool SoftwareBackBufferSurface9::colourPlane(SoftwareColourPlane* plane) {
  if (!buffer) return false;
  plane->bytes = reinterpret_cast<uint8_t*>(buffer->pixels.data());
  plane->pitch = buffer->width * 4;
  plane->width = buffer->width;
  plane->height = buffer->height;
  // The back buffer keeps D3DCOLOR values whatever its format.
  plane->layout = D3DFMT_A8R8G8B8;
  return true;
}

// Depth-stencil surfaces.

SoftwareDepthSurface9::SoftwareDepthSurface9(int deviceSerial, uint32_t width, uint32_t height,
                                             D3DFORMAT format)
    : SoftwareSurfaceBase9(deviceSerial, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT) {
  m_own = new SoftwareDepthBuffer();
  m_own->width = width;
  m_own->height = height;
  m_own->format = format;
  m_own->depth.assign(size_t(width) * height, 0.0f);
  m_own->stencil.assign(size_t(width) * height, 0);
  buffer = m_own;
}

SoftwareDepthSurface9::SoftwareDepthSurface9(int deviceSerial, SoftwareDepthBuffer* shared)
    : SoftwareSurfaceBase9(deviceSerial, shared->format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT),
      buffer(shared) {}

SoftwareDepthSurface9::~SoftwareDepthSurface9() { delete m_own; }

uint32_t SoftwareDepthSurface9::width() const { return buffer ? buffer->width : 0; }
uint32_t SoftwareDepthSurface9::height() const { return buffer ? buffer->height : 0; }

// Plain surfaces.

SoftwarePlainSurface9::SoftwarePlainSurface9(int deviceSerial, uint32_t width, uint32_t height,
                                             D3DFORMAT format, D3DPOOL pool)
    : SoftwareSurfaceBase9(deviceSerial, format, 0, pool) {
  level = makeTextureLevels(width, height, 1, format).front();
}

HRESULT SoftwarePlainSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect,
                                        uint32_t flags) {
  RECT area{0, 0, 0, 0};
  // A plain surface is lockable in every pool.
  const HRESULT r = lockTextureLevel(level, format, D3DUSAGE_DYNAMIC, pool, rect,
                                     flags & ~D3DLOCK_DISCARD, "Surface::LockRect", locked, &area);
  d3d9::recordObject(deviceSerial(), serial(), "Surface::LockRect", r,
                     {double(area.left), double(area.top), double(area.right),
                      double(area.bottom), double(flags)});
  return r;
}

HRESULT SoftwarePlainSurface9::UnlockRect() {
  const HRESULT r = unlockTextureLevel(level);
  d3d9::recordObject(deviceSerial(), serial(), "Surface::UnlockRect", r, {});
  return r;
}

bool SoftwarePlainSurface9::colourPlane(SoftwareColourPlane* plane) {
  return levelColourPlane(level, format, plane);
}

}  // namespace platform
