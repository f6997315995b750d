// Placed characters: a shape instance (drawn from its shape's shared
// tessellation for the root's pixel scale) and a sprite instance (a
// MovieClip: its display list by depth, its frame, its play state), and the
// root's state they share, with the count of instances it holds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/flash/movie_def_impl.h"
#include "platform/flash/tessellate.h"

namespace gameswf {

class sprite_instance;

struct root::impl {
  smart_ptr<movie_definition> m_definition;
  // Instances alive under this root (the root's own clip included), and
  // those made since the frame step began; declared before the clip, which
  // counts itself out when it goes.
  int m_instances = 0;
  int m_frame_instances = 0;
  // Each refusal of placements is logged once a root.
  bool m_logged_total = false, m_logged_frame = false, m_logged_recursion = false;
  std::unique_ptr<sprite_instance> m_movie;
  engine_matrix m_a, m_b;
  float m_alpha = 1.0f;
  rgba m_background = rgba(0, 0, 0, 255);
  float m_frame_time = 1.0f;
  float m_pixel_scale = 1.0f;
  bool m_advancing = false;  // a script called from the movie may not advance it again
};

class character {
 public:
  character(root::impl* owner, int depth) : m_root(owner), m_depth(depth) {
    ++m_root->m_instances;
    ++m_root->m_frame_instances;
  }
  character(const character&) = delete;
  character& operator=(const character&) = delete;
  virtual ~character() { --m_root->m_instances; }
  virtual void display(const matrix& parent, const cxform& parent_cxform) = 0;
  virtual sprite_instance* as_sprite() { return nullptr; }

  root::impl* m_root;
  int m_depth;
  int m_character_id = 0;
  int m_clip_depth = 0;
  int m_ratio = 0;
  std::string m_name;
  matrix m_matrix;
  cxform m_cxform;
};

class shape_instance : public character {
 public:
  shape_instance(root::impl* owner, int depth, std::shared_ptr<const shape_def> def)
      : character(owner, depth), m_def(std::move(def)) {}
  void display(const matrix& parent, const cxform& parent_cxform) override;

 private:
  std::shared_ptr<const shape_def> m_def;
  float m_mesh_tolerance = -1.0f;  // the tolerance m_mesh was made for
  std::shared_ptr<const shape_mesh> m_mesh;
};

class sprite_instance : public character {
 public:
  // parent: the sprite holding this one (null for the root's clip).
  sprite_instance(root::impl* owner, int depth, const timeline* tl, sprite_instance* parent)
      : character(owner, depth),
        m_timeline(tl),
        m_parent(parent),
        m_nesting(parent ? parent->m_nesting + 1 : 0) {}
  sprite_instance* as_sprite() override { return this; }
  void display(const matrix& parent, const cxform& parent_cxform) override;
  // One frame: the children step, then this clip moves to its next frame
  // when it plays (looping at the last), placing, removing and running the
  // frame's actions.
  void step();
  root::play_state m_state = root::PLAY;
  int m_frame = -1;  // no frame shown yet

 private:
  void execute_frame(int frame);
  void place(const control_tag& tag);
  // Whether a new instance may be made now; logs the first refusal.
  bool may_make_instance(int character_id);
  // Whether this clip or one holding it plays `tl`.
  bool plays_within(const timeline* tl) const;

  const timeline* m_timeline;
  sprite_instance* m_parent;
  int m_nesting;  // how many sprites hold this one
  std::map<int, std::unique_ptr<character>> m_display;
};

// Runs one DoAction list on the clip.
void execute_action_list(sprite_instance* clip, const std::vector<uint8_t>& code);

}  // namespace gameswf
