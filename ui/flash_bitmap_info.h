// A movie's bitmap as the engine draws it: a counted kit bitmap holding one
// texture slot, named after the movie, allocated at its first draw and
// given back when the movie's last instance goes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/flash/gameswf.h"
#include "render/texture_slot.h"

// "%s_swf_%03i": the current movie's name (the last path component of the
// name it was opened with, without extension) and the next texture number.
std::string flashTextureName();

namespace gameswf {

class bitmap_info_d3d : public bitmap_info {
 public:
  // The texture loading mode of movie bitmaps.
  static constexpr uint32_t kFlashTextureFlags = 0x400300;
  // The sampler set of movie bitmaps.
  static constexpr int32_t kSamplerSet = 15;

  // Without a name the bitmap has no texture.
  explicit bitmap_info_d3d(const char* textureName = nullptr);
  ~bitmap_info_d3d() override;

  int get_width() const override;
  int get_height() const override;
  int get_depth() const override;
  void release_texture() override;
  void bind(int stage) override;

  const TextureSlot& slot() const { return m_slot; }

 private:
  TextureSlot m_slot;
};

}  // namespace gameswf
