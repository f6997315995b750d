// Playing and drawing placed characters: a sprite's frames (placement by
// depth, removal, actions) within the root's bounds on instances, its
// display list with clip-depth masks, and a shape's draw through the render
// handler from its shape's shared tessellation.
#include <algorithm>

#include "platform/flash/character.h"
#include "platform/flash/kit_state.h"

namespace gameswf {

void sprite_instance::step() {
  for (auto& entry : m_display)
    if (sprite_instance* s = entry.second->as_sprite()) s->step();
  if (m_frame < 0) {
    execute_frame(0);
    return;
  }
  if (m_state != root::PLAY) return;
  int next = m_frame + 1;
  if (next >= m_timeline->m_frame_count) {
    if (m_timeline->m_frame_count == 1) return;  // a one-frame clip stays as it is
    m_display.clear();
    next = 0;
  }
  execute_frame(next);
}

void sprite_instance::execute_frame(int frame) {
  m_frame = frame;
  if (frame >= int(m_timeline->m_frames.size())) return;
  const std::vector<control_tag>& tags = m_timeline->m_frames[size_t(frame)];
  std::vector<const control_tag*> actions;
  for (const control_tag& tag : tags) {
    if (tag.m_kind == control_tag::PLACE)
      place(tag);
    else if (tag.m_kind == control_tag::REMOVE)
      m_display.erase(tag.m_depth);
    else
      actions.push_back(&tag);
  }
  for (const control_tag* tag : actions) execute_action_list(this, tag->m_actions);
}

bool sprite_instance::plays_within(const timeline* tl) const {
  for (const sprite_instance* s = this; s; s = s->m_parent)
    if (s->m_timeline == tl) return true;
  return false;
}

bool sprite_instance::may_make_instance(int character_id) {
  root::impl& r = *m_root;
  if (r.m_instances >= kit_max_instances) {
    if (!r.m_logged_total)
      log_error("gameswf: a movie holds more than %d instances; character %d not placed\n",
                kit_max_instances, character_id);
    r.m_logged_total = true;
    return false;
  }
  if (r.m_frame_instances >= kit_max_frame_instances) {
    if (!r.m_logged_frame)
      log_error("gameswf: a frame makes more than %d instances; character %d not placed\n",
                kit_max_frame_instances, character_id);
    r.m_logged_frame = true;
    return false;
  }
  return true;
}

void sprite_instance::place(const control_tag& tag) {
  const bool move = (tag.m_flags & control_tag::MOVE) != 0;
  const bool has_character = (tag.m_flags & control_tag::HAS_CHARACTER) != 0;
  auto existing = m_display.find(tag.m_depth);
  character* target = existing == m_display.end() ? nullptr : existing->second.get();
  if (has_character) {
    const movie_definition::impl* movie = m_root->m_definition->m_impl;
    auto found = movie->m_characters.find(tag.m_character_id);
    if (found == movie->m_characters.end()) return;
    std::unique_ptr<character> made;
    const std::shared_ptr<character_def>& def = found->second;
    if (def->m_kind != character_def::SHAPE && def->m_kind != character_def::SPRITE)
      return;  // bitmap characters are drawn only through fills
    if (def->m_kind == character_def::SPRITE) {
      // A clip inside itself would hold itself again at every level.
      const timeline* tl = &static_cast<const sprite_def*>(def.get())->m_timeline;
      if (plays_within(tl)) {
        if (!m_root->m_logged_recursion)
          log_error("gameswf: sprite %d places itself; not placed\n", tag.m_character_id);
        m_root->m_logged_recursion = true;
        return;
      }
    }
    if (!may_make_instance(tag.m_character_id)) return;
    if (def->m_kind == character_def::SHAPE) {
      made = std::make_unique<shape_instance>(m_root, tag.m_depth,
                                              std::static_pointer_cast<const shape_def>(def));
    } else if (def->m_kind == character_def::SPRITE) {
      if (m_nesting + 1 > kit_max_sprite_nesting) {
        log_error("gameswf: sprites nest deeper than %d; sprite %d not placed\n",
                  kit_max_sprite_nesting, tag.m_character_id);
        return;
      }
      made = std::make_unique<sprite_instance>(
          m_root, tag.m_depth, &static_cast<const sprite_def*>(def.get())->m_timeline, this);
    }
    made->m_character_id = tag.m_character_id;
    if (move && target) {  // a replacement keeps what the tag does not give
      made->m_matrix = target->m_matrix;
      made->m_cxform = target->m_cxform;
      made->m_ratio = target->m_ratio;
      made->m_name = target->m_name;
      made->m_clip_depth = target->m_clip_depth;
    }
    target = made.get();
    m_display[tag.m_depth] = std::move(made);
  } else if (!move || !target) {
    return;
  }
  if (tag.m_flags & control_tag::HAS_MATRIX) target->m_matrix = tag.m_matrix;
  if (tag.m_flags & control_tag::HAS_CXFORM) target->m_cxform = tag.m_cxform;
  if (tag.m_flags & control_tag::HAS_RATIO) target->m_ratio = tag.m_ratio;
  if (tag.m_flags & control_tag::HAS_NAME) target->m_name = tag.m_name;
  if (tag.m_flags & control_tag::HAS_CLIP_DEPTH) target->m_clip_depth = tag.m_clip_depth;
  // A new clip shows its first frame at once.
  if (has_character)
    if (sprite_instance* s = target->as_sprite()) s->step();
}

void sprite_instance::display(const matrix& parent, const cxform& parent_cxform) {
  render_handler* h = kit().handler;
  if (!h) return;
  matrix m = parent;
  m.concatenate(m_matrix);
  cxform cx = parent_cxform;
  cx.concatenate(m_cxform);
  int mask_end = -1;  // the clip depth of the mask in force
  for (auto& entry : m_display) {
    character* ch = entry.second.get();
    if (mask_end >= 0 && entry.first > mask_end) {
      h->disable_mask();
      mask_end = -1;
    }
    if (ch->m_clip_depth > 0) {
      if (mask_end >= 0) h->disable_mask();
      h->begin_submit_mask();
      ch->display(m, cx);
      h->end_submit_mask();
      mask_end = ch->m_clip_depth;
      continue;
    }
    ch->display(m, cx);
  }
  if (mask_end >= 0) h->disable_mask();
}

namespace {
// The fill's matrix maps the gradient square (-16384..16384 both ways) to the
// shape; the handler wants shape to bitmap pixels.
matrix sprite_gradient_to_pixels(const fill_style& f) {
  const float w = float(std::max(1, f.m_bitmap->get_width()));
  const float h = float(std::max(1, f.m_bitmap->get_height()));
  matrix square;
  square.m_[0][0] = w / 32768.0f;
  square.m_[0][2] = w * 0.5f;
  square.m_[1][1] = h / 32768.0f;
  square.m_[1][2] = h * 0.5f;
  square.concatenate(f.m_matrix.inverse());
  return square;
}
}  // namespace

void shape_instance::display(const matrix& parent, const cxform& parent_cxform) {
  const kit_state& k = kit();
  render_handler* h = k.handler;
  const float scale = m_root->m_pixel_scale;
  // An empty frame or a collapsed placement has no pixels to draw into.
  if (!h || !(scale > 0.0f)) return;
  // The mesh depends on the shape and the tolerance alone, which takes in
  // both the pixel scale and the kit's pixel error.
  const float tolerance = k.curve_max_pixel_error * 20.0f / scale;
  if (!m_mesh || tolerance != m_mesh_tolerance) {
    m_mesh = shared_tessellation(*m_def, tolerance);
    m_mesh_tolerance = tolerance;
  }
  matrix m = parent;
  m.concatenate(m_matrix);
  cxform cx = parent_cxform;
  cx.concatenate(m_cxform);
  h->set_matrix(m);
  h->set_cxform(cx);
  for (const shape_mesh::fill_mesh& fill : m_mesh->m_fills) {
    const fill_style& f = m_def->m_fills[size_t(fill.m_style)];
    if (f.is_bitmap() || f.is_gradient()) {
      if (!f.m_bitmap) continue;
      if (f.is_gradient())
        h->fill_style_bitmap(0, f.m_bitmap.get_ptr(), sprite_gradient_to_pixels(f),
                             render_handler::WRAP_CLAMP);
      else
        h->fill_style_bitmap(
            0, f.m_bitmap.get_ptr(), f.m_matrix.inverse(),
            f.repeats() ? render_handler::WRAP_REPEAT : render_handler::WRAP_CLAMP);
    } else {
      h->fill_style_color(0, f.m_color);
    }
    h->draw_triangle_list(fill.m_triangles.data(), int(fill.m_triangles.size() / 2));
  }
  for (const shape_mesh::line_mesh& line : m_mesh->m_lines) {
    h->line_style_color(m_def->m_lines[size_t(line.m_style)].m_color);
    for (const std::vector<int16_t>& strip : line.m_strips)
      h->draw_line_strip(strip.data(), int(strip.size() / 2));
  }
}

}  // namespace gameswf
