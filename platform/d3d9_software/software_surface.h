// The software device's surfaces beyond the levels of textures: the colour
// planes every colour surface exposes (so clears and copies work on any of
// them in its own format), the back buffer and depth-stencil surfaces, and
// plain off-screen surfaces. The surfaces of the back buffer and of the
// automatic depth-stencil buffer point into their device; when the device
// goes they are cut loose and every later use is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_software/software_resources.h"

namespace platform {

struct SoftwareSurface;
struct SoftwareDepthBuffer;

// True for the formats whose pixels a colour plane can read and write.
bool colourPlaneFormat(D3DFORMAT format);

// Pixels of one colour surface in its format, rows `pitch` bytes apart.
struct SoftwareColourPlane {
  uint8_t* bytes = nullptr;
  uint32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // The format the bytes are laid out in (the back buffer keeps D3DCOLOR
  // values whatever its described format).
  D3DFORMAT layout = D3DFMT_UNKNOWN;

  // The pixel as 0xAARRGGBB (alpha 0xFF for formats without alpha).
  uint32_t read(uint32_t x, uint32_t y) const;
  void write(uint32_t x, uint32_t y, uint32_t argb);
};

// Writes `argb` over the part of [x1, x2) x [y1, y2) that lies on the plane.
void fillColourPlane(SoftwareColourPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint32_t argb);

// Every surface of the software device.
class SoftwareSurfaceBase9 : public SoftwareResource<IDirect3DSurface9> {
 public:
  SoftwareSurfaceBase9(int deviceSerial, D3DFORMAT format, uint32_t usage, D3DPOOL pool)
      : SoftwareResource(deviceSerial), format(format), usage(usage), pool(pool) {}

  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;

  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // The colour pixels; false for depth surfaces, surfaces cut loose from
  // their device and formats without a plane.
  virtual bool colourPlane(SoftwareColourPlane* plane) { return false; }
  // The depth and stencil values of a depth-stencil surface, else null.
  virtual SoftwareDepthBuffer* depthStore() { return nullptr; }
  // The serial number of the texture this surface is a level of; 0 for
  // surfaces of their own.
  virtual int containerSerial() const { return 0; }

  D3DFORMAT format;
  uint32_t usage;
  D3DPOOL pool;
};

// The device's back buffer.
class SoftwareBackBufferSurface9 : public SoftwareSurfaceBase9 {
 public:
  SoftwareBackBufferSurface9(int deviceSerial, SoftwareSurface* buffer);
  uint32_t width() const override;
  uint32_t height() const override;
  bool colourPlane(SoftwareColourPlane* plane) override;
  // The device is going.
  void cutLoose() { buffer = nullptr; }

  SoftwareSurface* buffer;
};

// A depth-stencil surface: its own values, or the device's automatic
// buffer.
class SoftwareDepthSurface9 : public SoftwareSurfaceBase9 {
 public:
  // A surface of its own, depth 0 and stencil 0 until cleared.
  SoftwareDepthSurface9(int deviceSerial, uint32_t width, uint32_t height, D3DFORMAT format);
  // The device's automatic buffer.
  SoftwareDepthSurface9(int deviceSerial, SoftwareDepthBuffer* shared);
  ~SoftwareDepthSurface9() override;
  uint32_t width() const override;
  uint32_t height() const override;
  SoftwareDepthBuffer* depthStore() override { return buffer; }
  void cutLoose() { buffer = nullptr; }

  SoftwareDepthBuffer* buffer;

 private:
  SoftwareDepthBuffer* m_own = nullptr;
};

// A plain off-screen colour surface with its own level of pixels.
class SoftwarePlainSurface9 : public SoftwareSurfaceBase9 {
 public:
  SoftwarePlainSurface9(int deviceSerial, uint32_t width, uint32_t height, D3DFORMAT format,
                        D3DPOOL pool);
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;
  uint32_t width() const override { return level.width; }
  uint32_t height() const override { return level.height; }
  bool colourPlane(SoftwareColourPlane* plane) override;

  TextureLevel level;
};

// The plane over a texture level's bytes; false for a format without one.
bool levelColourPlane(TextureLevel& level, D3DFORMAT format, SoftwareColourPlane* plane);

}  // namespace platform
