// DefineShape, DefineShape2 and DefineShape3: the fill and line style lists
// and the shape records (style changes, new style lists, straight and curved
// edges) into paths.
#include "platform/flash/kit_state.h"
#include "platform/flash/movie_def_impl.h"

namespace gameswf {

namespace {

bool shape_read_count(swf_reader& r, int tag_code, int& count) {
  count = r.u8();
  if (count == 0xFF && tag_code != 2) count = r.u16();
  return bool(r);
}

bool shape_read_fill_styles(load_context& ctx, swf_reader& r, int tag_code, shape_def& shape) {
  int count = 0;
  if (!shape_read_count(r, tag_code, count)) return false;
  if (int(shape.m_fills.size()) + count > kit_max_styles) return false;
  for (int i = 0; i < count && r; ++i) {
    fill_style f;
    f.m_type = r.u8();
    if (f.m_type == fill_style::SOLID) {
      f.m_color = tag_code == 32 ? r.read_rgba() : r.read_rgb();
    } else if (f.is_gradient()) {
      f.m_matrix = r.read_matrix();
      // Shapes 1 and 2 keep at most 8 records; the high bits are
      // spread and interpolation modes of later versions.
      const int records = r.u8() & 15;
      for (int g = 0; g < records && r; ++g) {
        gradient_record rec;
        rec.m_ratio = r.u8();
        rec.m_color = tag_code == 32 ? r.read_rgba() : r.read_rgb();
        f.m_gradient.push_back(rec);
      }
      render_handler* h = kit().handler;
      if (h && r) {
        if (!ctx.load_bitmaps) {
          // Gradients are engine textures, named in the movie's sequence.
          f.m_bitmap = h->create_bitmap_info_texture(nullptr);
        } else {
          image_rgba image;
          image.m_width = 256;
          image.m_height = 1;
          image.m_pitch = 256 * 4;
          image.m_data.resize(256 * 4);
          for (int x = 0; x < 256; ++x) {
            rgba c = f.m_gradient.empty() ? rgba() : f.m_gradient.back().m_color;
            for (size_t g = 0; g < f.m_gradient.size(); ++g)
              if (f.m_gradient[g].m_ratio >= x) {
                c = f.m_gradient[g].m_color;
                break;
              }
            uint8_t* p = &image.m_data[size_t(x) * 4];
            p[0] = c.m_r, p[1] = c.m_g, p[2] = c.m_b, p[3] = c.m_a;
          }
          f.m_bitmap = h->create_bitmap_info_rgba(&image);
        }
        ctx.movie->add_bitmap(f.m_bitmap.get_ptr());
      }
    } else if (f.is_bitmap()) {
      const int bitmap_id = r.u16();
      f.m_matrix = r.read_matrix();
      const character_def* def = ctx.movie->find(bitmap_id);
      if (def && def->m_kind == character_def::BITMAP)
        f.m_bitmap = static_cast<const bitmap_character_def*>(def)->m_bitmap;
    } else {
      log_error("gameswf: unknown fill style type 0x%x\n", unsigned(f.m_type));
      return false;
    }
    shape.m_fills.push_back(std::move(f));
  }
  return bool(r);
}

bool shape_read_line_styles(swf_reader& r, int tag_code, shape_def& shape) {
  int count = 0;
  if (!shape_read_count(r, tag_code, count)) return false;
  if (int(shape.m_lines.size()) + count > kit_max_styles) return false;
  for (int i = 0; i < count && r; ++i) {
    line_style l;
    l.m_width = r.u16();
    l.m_color = tag_code == 32 ? r.read_rgba() : r.read_rgb();
    shape.m_lines.push_back(l);
  }
  return bool(r);
}

}  // namespace

bool load_define_shape(load_context& ctx, swf_reader& tag, int tag_code) {
  const int id = tag.u16();
  auto shape = std::make_shared<shape_def>();
  if (ctx.movie) shape->m_budget = ctx.movie->m_tess_budget;
  shape->m_bounds = tag.read_rect();
  if (!tag || !shape_read_fill_styles(ctx, tag, tag_code, *shape) ||
      !shape_read_line_styles(tag, tag_code, *shape))
    return false;
  if (kit().verbose_parse) log_msg("  shape_loader: id = %d\n", id);

  // Style indices in the records are 1-based into the current lists; a new
  // style list starts its indices after the lists before it.
  int fill_base = 0, line_base = 0;
  int fill_count = int(shape->m_fills.size()), line_count = int(shape->m_lines.size());
  int fill_bits = int(tag.ub(4)), line_bits = int(tag.ub(4));
  shape_path path;
  int32_t x = 0, y = 0;
  // Pen positions stay within +-2^28 twips, so sums never overflow.
  auto clamp_add = [](int64_t a, int64_t b) {
    const int64_t v = a + b;
    return int32_t(v < -(int64_t(1) << 28)  ? -(int64_t(1) << 28)
                   : v > (int64_t(1) << 28) ? (int64_t(1) << 28)
                                            : v);
  };
  auto style_index = [](uint32_t value, int base, int count) {
    return value == 0 || int(value) > count ? -1 : base + int(value) - 1;
  };
  auto flush = [&]() {
    if (!path.m_edges.empty()) shape->m_paths.push_back(path);
    path.m_edges.clear();
    path.m_x = x;
    path.m_y = y;
  };
  for (int records = 0;; ++records) {
    if (!tag || records > kit_max_shape_records) return false;
    if (tag.ub(1) == 0) {
      const uint32_t flags = tag.ub(5);
      if (flags == 0) break;  // end of shape
      flush();
      if (flags & 0x01) {
        const int bits = int(tag.ub(5));
        x = clamp_add(tag.sb(bits), 0);
        y = clamp_add(tag.sb(bits), 0);
        path.m_x = x;
        path.m_y = y;
      }
      uint32_t fill0 = 0, fill1 = 0, line = 0;
      if (flags & 0x02) fill0 = tag.ub(fill_bits);
      if (flags & 0x04) fill1 = tag.ub(fill_bits);
      if (flags & 0x08) line = tag.ub(line_bits);
      if (flags & 0x10) {
        fill_base = int(shape->m_fills.size());
        line_base = int(shape->m_lines.size());
        if (!shape_read_fill_styles(ctx, tag, tag_code, *shape) ||
            !shape_read_line_styles(tag, tag_code, *shape))
          return false;
        fill_count = int(shape->m_fills.size()) - fill_base;
        line_count = int(shape->m_lines.size()) - line_base;
        fill_bits = int(tag.ub(4));
        line_bits = int(tag.ub(4));
        path.m_fill0 = path.m_fill1 = path.m_line = -1;
      }
      // The indices of a record with new lists count in the new lists.
      if (flags & 0x02) path.m_fill0 = style_index(fill0, fill_base, fill_count);
      if (flags & 0x04) path.m_fill1 = style_index(fill1, fill_base, fill_count);
      if (flags & 0x08) path.m_line = style_index(line, line_base, line_count);
      continue;
    }
    edge e;
    const bool straight = tag.ub(1) != 0;
    const int bits = int(tag.ub(4)) + 2;
    if (straight) {
      int32_t dx = 0, dy = 0;
      if (tag.ub(1)) {
        dx = tag.sb(bits);
        dy = tag.sb(bits);
      } else if (tag.ub(1)) {
        dy = tag.sb(bits);
      } else {
        dx = tag.sb(bits);
      }
      e.m_ax = clamp_add(x, dx);
      e.m_ay = clamp_add(y, dy);
    } else {
      e.m_curve = true;
      e.m_cx = clamp_add(x, tag.sb(bits));
      e.m_cy = clamp_add(y, tag.sb(bits));
      e.m_ax = clamp_add(e.m_cx, tag.sb(bits));
      e.m_ay = clamp_add(e.m_cy, tag.sb(bits));
    }
    x = e.m_ax;
    y = e.m_ay;
    path.m_edges.push_back(e);
  }
  flush();
  if (!tag) return false;
  ctx.movie->m_characters[id] = shape;
  return true;
}

}  // namespace gameswf
