// The running movie (root: frame clock, engine matrices, alpha, display),
// the read movie (movie_definition) and the player with its definition
// cache by name.
#include <cmath>
#include <map>

#include "platform/flash/character.h"
#include "platform/flash/kit_state.h"

namespace gameswf {

namespace {

float root_row_length(const engine_matrix& m, int row) {
  return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] +
                   m.m[row][2] * m.m[row][2]);
}

// a then b: row vectors, so the product a x b.
engine_matrix root_multiply(const engine_matrix& a, const engine_matrix& b) {
  engine_matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      float v = i == 3 ? b.m[3][j] : 0.0f;
      for (int k = 0; k < 3; ++k) v += a.m[i][k] * b.m[k][j];
      r.m[i][j] = v;
    }
  return r;
}

}  // namespace

root::~root() { delete m_impl; }

root::play_state root::get_play_state() const { return m_impl->m_movie->m_state; }
void root::set_play_state(play_state state) { m_impl->m_movie->m_state = state; }

void root::advance(float delta_seconds) {
  // A script called from the movie may drop the last reference to it.
  smart_ptr<root> keep(this);
  if (!(delta_seconds > 0.0f) || !std::isfinite(delta_seconds)) delta_seconds = 0.0f;
  m_time_remainder += delta_seconds;
  const float frame_time = m_impl->m_frame_time;
  if (m_impl->m_advancing) return;
  if (m_time_remainder >= frame_time) {
    m_time_remainder = std::fmod(m_time_remainder - frame_time, frame_time);
    m_impl->m_advancing = true;
    m_impl->m_frame_instances = 0;
    m_impl->m_movie->step();
    m_impl->m_advancing = false;
  }
}

void root::set_matrices(const engine_matrix& a, const engine_matrix& b) {
  m_impl->m_a = a;
  m_impl->m_b = b;
  const engine_matrix ab = root_multiply(a, b);
  const rect frame = m_impl->m_definition->get_frame_rect();
  const float w = (frame.m_x_max - frame.m_x_min) / 20.0f;
  const float h = (frame.m_y_max - frame.m_y_min) / 20.0f;
  // An empty frame has no pixel scale: such a movie draws nothing.
  if (!(w > 0.0f) || !(h > 0.0f)) {
    m_impl->m_pixel_scale = 0.0f;
    return;
  }
  m_impl->m_pixel_scale = std::fmax(root_row_length(ab, 0) / w, root_row_length(ab, 1) / h);
}

void root::set_alpha(float alpha) { m_impl->m_alpha = alpha; }

void root::display() {
  render_handler* h = kit().handler;
  if (!h) return;
  const rect frame = m_impl->m_definition->get_frame_rect();
  if (!(frame.m_x_max > frame.m_x_min) || !(frame.m_y_max > frame.m_y_min)) return;
  smart_ptr<root> keep(this);
  h->begin_display(m_impl->m_alpha, m_impl->m_background, m_impl->m_a, m_impl->m_b, frame.m_x_min,
                   frame.m_x_max, frame.m_y_min, frame.m_y_max);
  m_impl->m_movie->display(matrix(), cxform());
  h->end_display();
}

int root::get_current_frame() const {
  return m_impl->m_movie->m_frame < 0 ? 0 : m_impl->m_movie->m_frame;
}
float root::get_pixel_scale() const { return m_impl->m_pixel_scale; }
movie_definition* root::get_movie_definition() const { return m_impl->m_definition.get_ptr(); }

movie_definition::~movie_definition() { delete m_impl; }

root* movie_definition::create_instance() {
  root* r = new root;
  r->m_impl = new root::impl;
  r->m_impl->m_definition = this;
  r->m_impl->m_movie =
      std::make_unique<sprite_instance>(r->m_impl, 0, &m_impl->m_timeline, nullptr);
  const float rate = get_frame_rate();
  // A rate of 0 would never step: such a movie plays at one frame a second.
  r->m_impl->m_frame_time = rate > 0.0f ? 1.0f / rate : 1.0f;
  engine_matrix a;
  a.m[0][0] = get_width_pixels();
  a.m[1][1] = get_height_pixels();
  a.m[3][0] = get_width_pixels() * 0.5f;
  a.m[3][1] = get_height_pixels() * 0.5f;
  r->set_matrices(a, engine_matrix());
  r->add_ref();
  return r;
}

int movie_definition::get_bitmap_info_count() const { return int(m_impl->m_bitmaps.size()); }
bitmap_info* movie_definition::get_bitmap_info(int index) const {
  if (index < 0 || index >= get_bitmap_info_count()) return nullptr;
  return m_impl->m_bitmaps[size_t(index)].get_ptr();
}
float movie_definition::get_frame_rate() const { return m_impl->m_frame_rate; }
int movie_definition::get_frame_count() const { return m_impl->m_timeline.m_frame_count; }
rect movie_definition::get_frame_rect() const { return m_impl->m_frame_rect; }
float movie_definition::get_width_pixels() const {
  return (m_impl->m_frame_rect.m_x_max - m_impl->m_frame_rect.m_x_min) / 20.0f;
}
float movie_definition::get_height_pixels() const {
  return (m_impl->m_frame_rect.m_y_max - m_impl->m_frame_rect.m_y_min) / 20.0f;
}

struct player::impl {
  std::map<std::string, smart_ptr<movie_definition>> m_cache;
  smart_ptr<root> m_root;
};

player::player() : m_impl(new impl) {}
player::~player() { delete m_impl; }

namespace {
// Reads a movie through the opener in the do-not-load mode; null with the
// kit's messages.
movie_definition* root_read_by_name(const char* filename) {
  file_opener_callback opener = kit().opener;
  if (!opener) {
    log_error(
        "error: no file opener function; can't create movie.  See "
        "gameswf::register_file_opener_callback\n");
    return nullptr;
  }
  tu_file* in = opener(filename);
  if (!in) {
    log_error("failed to open '%s'; can't create movie.\n", filename);
    return nullptr;
  }
  if (in->get_eof()) {
    log_error("error: file opener can't open '%s'\n", filename);
    delete in;
    return nullptr;
  }
  fill_loader_table();
  movie_definition* def = new movie_definition;
  def->m_impl = new movie_definition::impl;
  const bool ok = read_movie(*def->m_impl, in, false);
  delete in;
  if (!ok) {
    delete def;
    return nullptr;
  }
  return def;
}
}  // namespace

movie_definition* player::create_movie(const char* filename) {
  if (!filename) {
    log_error("Can't create movie: filename is NULL");
    return nullptr;
  }
  set_current_movie(filename);
  auto cached = m_impl->m_cache.find(filename);
  if (cached != m_impl->m_cache.end()) return cached->second.get_ptr();
  movie_definition* def = root_read_by_name(filename);
  if (def) m_impl->m_cache[filename] = def;
  return def;
}

void player::set_root(root* movie) { m_impl->m_root = movie; }
root* player::get_root() const { return m_impl->m_root.get_ptr(); }

}  // namespace gameswf
