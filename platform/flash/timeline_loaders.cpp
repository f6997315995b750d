// Loaders of the timeline tags: ShowFrame, PlaceObject2, RemoveObject2,
// DefineSprite (its own frames and control tags) and DoAction.
#include <algorithm>

#include "platform/flash/kit_state.h"
#include "platform/flash/movie_def_impl.h"

namespace gameswf {

namespace {
void timeline_add(load_context& ctx, control_tag tag) {
  // Tags past the last frame the header announced are dropped.
  if (ctx.frame < int(ctx.target->m_frames.size()))
    ctx.target->m_frames[size_t(ctx.frame)].push_back(std::move(tag));
}
}  // namespace

bool load_show_frame(load_context& ctx, swf_reader&, int) {
  ++ctx.frame;
  return true;
}

bool load_place_object2(load_context& ctx, swf_reader& tag, int) {
  control_tag t;
  t.m_kind = control_tag::PLACE;
  t.m_flags = tag.u8();
  t.m_depth = tag.u16();
  if (t.m_flags & control_tag::HAS_CHARACTER) t.m_character_id = tag.u16();
  if (t.m_flags & control_tag::HAS_MATRIX) t.m_matrix = tag.read_matrix();
  if (t.m_flags & control_tag::HAS_CXFORM) t.m_cxform = tag.read_cxform(true);
  if (t.m_flags & control_tag::HAS_RATIO) t.m_ratio = tag.u16();
  if (t.m_flags & control_tag::HAS_NAME) t.m_name = tag.cstring(255);
  if (t.m_flags & control_tag::HAS_CLIP_DEPTH) t.m_clip_depth = tag.u16();
  // Clip actions (0x80) are not played; the rest of the tag is passed over.
  if (!tag) return false;
  if (t.m_depth > kit_max_depth || t.m_clip_depth > kit_max_depth) {
    log_error("gameswf: depth %d is out of range\n", std::max(t.m_depth, t.m_clip_depth));
    return false;
  }
  if (kit().verbose_parse)
    log_msg("  place_object_2: depth = %d, char = %d\n", t.m_depth, t.m_character_id);
  timeline_add(ctx, std::move(t));
  return true;
}

bool load_remove_object2(load_context& ctx, swf_reader& tag, int) {
  control_tag t;
  t.m_kind = control_tag::REMOVE;
  t.m_depth = tag.u16();
  if (!tag) return false;
  timeline_add(ctx, std::move(t));
  return true;
}

bool load_do_action(load_context& ctx, swf_reader& tag, int) {
  control_tag t;
  t.m_kind = control_tag::ACTION;
  t.m_actions.assign(tag.data() + tag.position(), tag.data() + tag.end());
  timeline_add(ctx, std::move(t));
  return true;
}

bool load_define_sprite(load_context& ctx, swf_reader& tag, int) {
  const int id = tag.u16();
  const int frame_count = tag.u16();
  if (!tag) return false;
  auto sprite = std::make_shared<sprite_def>();
  sprite->m_timeline.m_frame_count = std::max(frame_count, 1);
  sprite->m_timeline.m_frames.assign(size_t(sprite->m_timeline.m_frame_count), {});
  if (kit().verbose_parse) log_msg("  sprite: char id = %d, frames = %d\n", id, frame_count);

  timeline* outer = ctx.target;
  const int outer_frame = ctx.frame;
  ctx.target = &sprite->m_timeline;
  ctx.frame = 0;
  const bool ok = read_tag_loop(ctx, tag, true);
  ctx.target = outer;
  ctx.frame = outer_frame;
  if (!ok) return false;
  ctx.movie->m_characters[id] = sprite;
  return true;
}

}  // namespace gameswf
