// The kit's model of a read movie: character definitions (shapes, sprites,
// bitmaps), timelines of control tags by frame, and the definition itself,
// plus the reading context the tag loaders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/flash/gameswf.h"
#include "platform/flash/kit_state.h"
#include "platform/flash/swf_reader.h"

namespace gameswf {

struct character_def {
  enum kind { SHAPE, SPRITE, BITMAP };
  explicit character_def(kind k) : m_kind(k) {}
  virtual ~character_def() = default;
  kind m_kind;
};

struct gradient_record {
  uint8_t m_ratio = 0;
  rgba m_color;
};

struct fill_style {
  enum type { SOLID = 0x00, LINEAR = 0x10, RADIAL = 0x12 };
  int m_type = SOLID;  // also 0x40..0x43 for bitmap fills
  rgba m_color;
  matrix m_matrix;  // gradient square or bitmap pixels to shape space
  std::vector<gradient_record> m_gradient;
  smart_ptr<bitmap_info> m_bitmap;  // the gradient's or the bitmap fill's picture
  bool is_bitmap() const { return m_type >= 0x40 && m_type <= 0x43; }
  bool is_gradient() const { return m_type == LINEAR || m_type == RADIAL; }
  // Repeating fills are 0x40 and 0x42.
  bool repeats() const { return (m_type & 1) == 0; }
};

struct line_style {
  uint16_t m_width = 0;
  rgba m_color;
};

struct edge {
  int32_t m_cx = 0, m_cy = 0;  // control point (curves only)
  int32_t m_ax = 0, m_ay = 0;  // anchor (end point)
  bool m_curve = false;
};

// A run of edges drawn with one set of styles (indices into the shape's
// style lists, -1 for none).
struct shape_path {
  int m_fill0 = -1, m_fill1 = -1, m_line = -1;
  int32_t m_x = 0, m_y = 0;
  std::vector<edge> m_edges;
};

struct shape_mesh;

// The tessellation steps a movie definition has left for all its shapes,
// so that a movie of many costly shapes is refused as soon as the first of
// them have spent it (reported once for the movie).
struct tess_budget {
  size_t left = kit_max_movie_work;
  bool reported = false;
};

struct shape_def : character_def {
  shape_def() : character_def(SHAPE) {}
  rect m_bounds;
  std::vector<fill_style> m_fills;
  std::vector<line_style> m_lines;
  std::vector<shape_path> m_paths;
  // Its tessellations by tolerance, the one used last at the end, shared by
  // its instances (shared_tessellation).
  mutable std::vector<std::pair<float, std::shared_ptr<const shape_mesh>>> m_meshes;
  // The largest tolerance at which it was refused (logged the first time),
  // or -1.
  mutable float m_refused_below = -1.0f;
  // The movie's budget, shared by its shapes (none for a shape made alone).
  std::shared_ptr<tess_budget> m_budget;
};

struct bitmap_character_def : character_def {
  bitmap_character_def() : character_def(BITMAP) {}
  smart_ptr<bitmap_info> m_bitmap;
};

struct control_tag {
  enum kind { PLACE, REMOVE, ACTION };
  kind m_kind = PLACE;
  // PlaceObject2's fields; flags as in the file.
  enum {
    HAS_CLIP_DEPTH = 0x40,
    HAS_NAME = 0x20,
    HAS_RATIO = 0x10,
    HAS_CXFORM = 0x08,
    HAS_MATRIX = 0x04,
    HAS_CHARACTER = 0x02,
    MOVE = 0x01
  };
  uint8_t m_flags = 0;
  int m_depth = 0;
  int m_character_id = 0;
  matrix m_matrix;
  cxform m_cxform;
  int m_ratio = 0;
  std::string m_name;
  int m_clip_depth = 0;
  std::vector<uint8_t> m_actions;  // DoAction's list
};

struct timeline {
  int m_frame_count = 1;
  std::vector<std::vector<control_tag>> m_frames;
};

struct sprite_def : character_def {
  sprite_def() : character_def(SPRITE) {}
  timeline m_timeline;
};

struct movie_definition::impl {
  rect m_frame_rect;
  float m_frame_rate = 0.0f;
  int m_version = 0;
  timeline m_timeline;
  std::map<int, std::shared_ptr<character_def>> m_characters;
  std::vector<smart_ptr<bitmap_info>> m_bitmaps;
  std::shared_ptr<tess_budget> m_tess_budget = std::make_shared<tess_budget>();

  const character_def* find(int id) const {
    auto it = m_characters.find(id);
    return it == m_characters.end() ? nullptr : it->second.get();
  }
  void add_bitmap(bitmap_info* b) {
    if (b) m_bitmaps.push_back(b);
  }
};

// What the tag loaders share while one movie is read.
struct load_context {
  movie_definition::impl* movie = nullptr;
  timeline* target = nullptr;     // the movie's timeline or the sprite's being read
  int frame = 0;                  // the frame of target being filled
  bool load_bitmaps = false;      // the loading mode (imports)
  const uint8_t* body = nullptr;  // the bytes after the 8-byte file header
  size_t body_size = 0;
  size_t position_base = 0;  // file position of body[0] (8 plain, 0 compressed)
  size_t tag_start = 0;      // the current tag's header, in body offsets
  size_t tag_end = 0;
  // The import capture, set only while importing.
  std::vector<uint8_t>* capture = nullptr;
  size_t last_copied = 0;
  int sprite_nesting = 0;
};

// A tag loader: false when the tag is malformed past use (the read fails).
using tag_loader = bool (*)(load_context& ctx, swf_reader& tag, int tag_code);
// The loader table, filled once; null for tags skipped by their length.
tag_loader find_tag_loader(int tag_code);
void fill_loader_table();

// Reads the tags of `r` into ctx.target until End or the end of the range.
bool read_tag_loop(load_context& ctx, swf_reader& r, bool in_sprite);

// Reads a whole movie from `in` (header, inflate, tag loop). Import capture
// and output follow the kit state.
bool read_movie(movie_definition::impl& movie, tu_file* in, bool load_bitmaps);

// Appends the tag header for `tag_code` and `length` to out.
void write_swf_tag_header(std::vector<uint8_t>& out, int tag_code, uint32_t length);
// While importing, replaces the current tag by tag_code with the id and the
// payload, copying the input before it to the capture.
void rewriteSwfTag(load_context& ctx, int tag_code, int id, const uint8_t* payload,
                   size_t payload_size);

// Loaders of the definition tags, by file.
bool load_define_shape(load_context& ctx, swf_reader& tag, int tag_code);
bool load_show_frame(load_context& ctx, swf_reader& tag, int tag_code);
bool load_place_object2(load_context& ctx, swf_reader& tag, int tag_code);
bool load_remove_object2(load_context& ctx, swf_reader& tag, int tag_code);
bool load_define_sprite(load_context& ctx, swf_reader& tag, int tag_code);
bool load_do_action(load_context& ctx, swf_reader& tag, int tag_code);
bool load_bitmap_jpeg(load_context& ctx, swf_reader& tag, int tag_code);
bool load_bitmap_lossless(load_context& ctx, swf_reader& tag, int tag_code);
bool load_sound_video(load_context& ctx, swf_reader& tag, int tag_code);
bool load_zelk_null(load_context& ctx, swf_reader& tag, int tag_code);
bool load_zelk_texture(load_context& ctx, swf_reader& tag, int tag_code);

}  // namespace gameswf
