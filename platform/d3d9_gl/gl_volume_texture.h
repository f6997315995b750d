// Volume textures of the OpenGL device: a GL_TEXTURE_3D with each level's
// texels kept in memory, rows then slices, as a lock hands them out; an
// unlock that may have written sends the level to GL. Uncompressed colour
// formats only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9_gl/gl_formats.h"
#include "platform/d3d9_gl/gl_resource.h"
#include "platform/d3d9_gl/gl_timeline.h"

namespace platform {
namespace gl {

class VolumeTexture9 : public Resource<IDirect3DVolumeTexture9> {
 public:
  // `levels` 0 makes the whole chain; the caller has checked the sizes,
  // the format (formatVolumeTexels) and the level count.
  VolumeTexture9(std::shared_ptr<Context> context, uint32_t width, uint32_t height,
                 uint32_t depth, uint32_t levels, uint32_t usage, D3DFORMAT format,
                 D3DPOOL pool);
  ~VolumeTexture9() override;

  uint32_t GetLevelCount() override { return uint32_t(m_levels.size()); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* desc) override;
  HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                  uint32_t flags) override;
  HRESULT UnlockBox(uint32_t level) override;

  uint32_t name() const { return m_name; }
  uint32_t serial() const { return m_serial; }
  // The GPU's use of the texture, waited for before an upload.
  GpuUse use;

  // Whether a volume texture can hold `format` (a known colour format of
  // whole texels).
  static bool formatVolumeTexels(D3DFORMAT format);
  // The number of levels of the whole chain of a volume of these sides.
  static uint32_t fullChain(uint32_t width, uint32_t height, uint32_t depth);

 private:
  struct Level {
    uint32_t width = 0, height = 0, depth = 0;
    uint32_t rowPitch = 0, slicePitch = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;
    bool readOnly = false;
  };
  void upload(uint32_t level);

  FormatInfo m_info;
  D3DFORMAT m_format;
  uint32_t m_usage;
  D3DPOOL m_pool;
  uint32_t m_texelBytes;
  std::vector<Level> m_levels;
  uint32_t m_name = 0;
  uint32_t m_serial = 0;
};

}  // namespace gl
}  // namespace platform
