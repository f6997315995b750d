// Placed characters: a shape instance (tessellated per pixel scale) and a
// sprite instance (a MovieClip: its display list by depth, its frame, its
// play state), and the root's state they share.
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
  character(root::impl* owner, int depth) : m_root(owner), m_depth(depth) {}
  character(const character&) = delete;
  character& operator=(const character&) = delete;
  virtual ~character() = default;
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
  float m_mesh_scale = -1.0f;  // the pixel scale and tolerance m_mesh was made for
  float m_mesh_tolerance = -1.0f;
  shape_mesh m_mesh;
};

class sprite_instance : public character {
 public:
  // nesting: how many sprites hold this one.
  sprite_instance(root::impl* owner, int depth, const timeline* tl, int nesting)
      : character(owner, depth), m_timeline(tl), m_nesting(nesting) {}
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

  const timeline* m_timeline;
  int m_nesting;
  std::map<int, std::unique_ptr<character>> m_display;
};

// Runs one DoAction list on the clip.
void execute_action_list(sprite_instance* clip, const std::vector<uint8_t>& code);

}  // namespace gameswf
