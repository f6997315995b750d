// Movie bitmaps over engine textures and the names those textures take.
#include "ui/flash_bitmap_info.h"

#include <cstdio>

#include "core/path_parts.h"
#include "render/dx_texture_handler.h"

// Names and holds the texture behind a movie's bitmap: flashTextureName joins the current movie's
// base name to a running number, and bitmap_info_d3d hands a name to its slot, then reads sizes,
// binds and releases through that slot. A movie "ui/menu.swf" at number 7 gives "menu_swf_007";
// with no current movie the base is empty, and snprintf cuts a name longer than kNameSize allows.
std::string flashTextureName() {
  const char* movie = gameswf::get_current_movie_name();
  PathParts parts(movie ? movie : "");
  std::string base;
  if (!parts.empty()) {
    parts.stripExtension();
    base = parts.last();
  }
  char name[TextureSlot::kNameSize];
  std::snprintf(name, sizeof name, "%s_swf_%03i", base.c_str(), gameswf::take_texture_index());
  return name;
}

namespace gameswf {

bitmap_info_d3d::bitmap_info_d3d(const char* textureName) {
  if (!textureName || !*textureName) return;
  m_slot.set(0, textureName, 1, 1, 1);
  if (!m_slot.mainHandler) m_slot.allocateForQuality(kFlashTextureFlags, true);
}

bitmap_info_d3d::~bitmap_info_d3d() { m_slot.release(1); }

int bitmap_info_d3d::get_width() const {
  const DXTextureHandler* handler = m_slot.currentHandler();
  // Zero means no texture yet; the render handler then leaves texture coordinates unscaled instead
  // of dividing by it.
  return handler ? handler->width : 0;
}

int bitmap_info_d3d::get_height() const {
  const DXTextureHandler* handler = m_slot.currentHandler();
  return handler ? handler->height : 0;
}

int bitmap_info_d3d::get_depth() const {
  // The handler's third size value, after its memory size and width.
  const DXTextureHandler* handler = m_slot.currentHandler();
  return handler ? handler->height : 0;
}

void bitmap_info_d3d::release_texture() { m_slot.release(1); }

void bitmap_info_d3d::bind(int stage) {
  m_slot.bindAllocating(stage, kSamplerSet, kFlashTextureFlags, false);
}

}  // namespace gameswf
