// Our own small Flash player kit, for the movies the engine plays: the file
// header (plain "FWS" and zlib-compressed "CWS"), the tag loop, shapes (solid,
// gradient and bitmap fills, line styles, straight and curved edges),
// sprites, placement by depth with clip-depth masks, frames, and the few
// ActionScript actions and MovieClip methods the engine's movies use, plus the
// engine's own tags 999 and 1000 and the import that rewrites a movie's media
// tags into them. It draws only through a render handler that the engine
// installs, reads files only through the engine's file opener, and logs only
// through the engine's log hook.
// Refused: every other tag and action is skipped by its length; no sound,
// video, text, buttons, fonts or morph shapes; JPEG pictures are never
// decoded (the engine's movies carry their pictures as engine textures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gameswf {

struct rgba {
  uint8_t m_r = 255, m_g = 255, m_b = 255, m_a = 255;
  rgba() = default;
  rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : m_r(r), m_g(g), m_b(b), m_a(a) {}
};

struct point {
  float m_x = 0.0f, m_y = 0.0f;
};

// In twips unless said otherwise.
struct rect {
  float m_x_min = 0.0f, m_x_max = 0.0f, m_y_min = 0.0f, m_y_max = 0.0f;
};

// The kit's 2x3 affine matrix: x' = m_[0][0] x + m_[0][1] y + m_[0][2],
// y' = m_[1][0] x + m_[1][1] y + m_[1][2].
struct matrix {
  float m_[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

  void set_identity();
  // this := this * m (m is applied first, then this).
  void concatenate(const matrix& m);
  point transform(const point& p) const;
  // The inverse; a singular matrix gives the identity.
  matrix inverse() const;
};

// Colour transform: per channel r, g, b, a a multiply term m_[i][0] and an
// add term m_[i][1] (0..255 scale).
struct cxform {
  float m_[4][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};

  // this := this * c (c is applied first, then this).
  void concatenate(const cxform& c);
  rgba transform(const rgba& c) const;
};

// The engine's 3x4 transform, row vectors: rows 0 to 2 are the axes, row 3
// the translation (the layout of the engine's Matrix34).
struct engine_matrix {
  float m[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
};

class ref_counted {
 public:
  ref_counted() = default;
  ref_counted(const ref_counted&) = delete;
  ref_counted& operator=(const ref_counted&) = delete;
  virtual ~ref_counted() = default;
  void add_ref() { ++m_ref_count; }
  // Deletes the object when the last reference goes.
  void drop_ref() {
    if (--m_ref_count <= 0) delete this;
  }
  int get_ref_count() const { return m_ref_count; }

 private:
  int m_ref_count = 0;
};

// A counted pointer over ref_counted objects.
template <class T>
class smart_ptr {
 public:
  smart_ptr() = default;
  smart_ptr(T* p) : m_ptr(p) {  // NOLINT: implicit like a raw pointer
    if (m_ptr) m_ptr->add_ref();
  }
  smart_ptr(const smart_ptr& s) : smart_ptr(s.m_ptr) {}
  ~smart_ptr() {
    if (m_ptr) m_ptr->drop_ref();
  }
  smart_ptr& operator=(const smart_ptr& s) { return *this = s.m_ptr; }
  smart_ptr& operator=(T* p) {
    if (p) p->add_ref();
    if (m_ptr) m_ptr->drop_ref();
    m_ptr = p;
    return *this;
  }
  T* get_ptr() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
};

// A picture a bitmap character or a gradient fill draws with. The engine's
// render handler makes them; the kit only holds and hands them back.
class bitmap_info : public ref_counted {
 public:
  ~bitmap_info() override = default;                // slot 0
  virtual void layout() {}                          // slot 1
  virtual void unlayout() {}                        // slot 2
  virtual int get_width() const { return 0; }       // slot 3
  virtual int get_height() const { return 0; }      // slot 4
  virtual int get_depth() const { return 0; }       // slot 5
  virtual void release_texture() {}                 // slot 6
  virtual void bind(int stage) { (void)stage; }     // slot 7
};

// Decoded lossless pictures handed to the render handler (rows top first,
// pitch bytes apart).
struct image_rgb {
  int m_width = 0, m_height = 0, m_pitch = 0;
  std::vector<uint8_t> m_data;  // r, g, b
};
struct image_rgba {
  int m_width = 0, m_height = 0, m_pitch = 0;
  std::vector<uint8_t> m_data;  // r, g, b, a
};

// What the kit draws through. Coordinates handed to the draw calls are
// int16 pairs (x, y) in twips of the shape's own space; the current matrix
// takes them to the movie's frame.
class render_handler {
 public:
  enum bitmap_wrap_mode { WRAP_REPEAT = 0, WRAP_CLAMP = 1 };

  virtual ~render_handler() = default;                                          // 0
  virtual bitmap_info* create_bitmap_info_empty() = 0;                          // 1
  // The makers' engine-texture bitmap; null makes the next engine texture of
  // the current movie, anything else a bitmap without texture.
  virtual bitmap_info* create_bitmap_info_texture(const void* argument) = 0;   // 2
  virtual bitmap_info* create_bitmap_info_alpha(int width, int height,
                                                const uint8_t* data) = 0;      // 3
  virtual bitmap_info* create_bitmap_info_rgb(image_rgb* image) = 0;            // 4
  virtual bitmap_info* create_bitmap_info_rgba(image_rgba* image) = 0;          // 5
  virtual void* create_video_handler() = 0;                                     // 6
  // The makers' signature: the movie's alpha and background, the root's two
  // engine matrices and the frame rectangle in twips.
  virtual void begin_display(float alpha, rgba background, const engine_matrix& a,
                             const engine_matrix& b, float x0, float x1, float y0,
                             float y1) = 0;                                      // 7
  virtual void end_display() = 0;                                               // 8
  virtual void set_matrix(const matrix& m) = 0;                                 // 9
  virtual void set_cxform(const cxform& cx) = 0;                                // 10
  virtual void release_device_objects() = 0;                                    // 11
  virtual bool restore_device_objects() = 0;                                    // 12
  virtual void draw_mesh_strip(const int16_t* coords, int vertex_count) = 0;    // 13
  virtual void draw_triangle_list(const int16_t* coords, int vertex_count) = 0; // 14
  virtual void draw_line_strip(const int16_t* coords, int vertex_count) = 0;    // 15
  virtual void fill_style_disable(int fill_side) = 0;                           // 16
  virtual void fill_style_color(int fill_side, rgba color) = 0;                 // 17
  // `m` maps shape coordinates to the bitmap's pixels (the inverse of the
  // fill's matrix in the file).
  virtual void fill_style_bitmap(int fill_side, bitmap_info* bitmap, const matrix& m,
                                 bitmap_wrap_mode wrap) = 0;                     // 18
  virtual void line_style_disable() = 0;                                        // 19
  virtual void line_style_color(rgba color) = 0;                                // 20
  virtual void line_style_width(float width) = 0;                               // 21
  virtual void draw_bitmap(const matrix& m, bitmap_info* bitmap, const rect& coords,
                           const rect& uv_coords, rgba color) = 0;              // 22
  virtual void set_antialiased(bool enable) = 0;                                // 23
  virtual void begin_submit_mask() = 0;                                         // 24
  virtual void end_submit_mask() = 0;                                           // 25
  virtual void disable_mask() = 0;                                              // 26
  virtual void set_cursor(int kind) = 0;                                        // 27
  virtual bool is_visible(const rect& bound) = 0;                               // 28
  virtual void open() = 0;                                                      // 29
};

// The kit's file object: the opener's callbacks over its own data.
class tu_file {
 public:
  using read_func = int (*)(void* dst, int bytes, void* appdata);
  using write_func = int (*)(const void* src, int bytes, void* appdata);
  using seek_func = int (*)(int position, void* appdata);
  using seek_to_end_func = int (*)(void* appdata);
  using tell_func = int (*)(const void* appdata);
  using get_eof_func = bool (*)(void* appdata);
  using close_func = int (*)(void* appdata);

  tu_file(void* appdata, read_func read, write_func write, seek_func seek,
          seek_to_end_func seek_to_end, tell_func tell, get_eof_func get_eof, close_func close);
  tu_file(const tu_file&) = delete;
  tu_file& operator=(const tu_file&) = delete;
  // Closes through the close callback.
  virtual ~tu_file();

  int read_bytes(void* dst, int count);
  int write_bytes(const void* src, int count);
  // 0 when the new position is inside the data.
  int set_position(int position);
  int go_to_end();
  int get_position() const;
  bool get_eof();

 private:
  void* m_data;
  read_func m_read;
  write_func m_write;
  seek_func m_seek;
  seek_to_end_func m_seek_to_end;
  tell_func m_tell;
  get_eof_func m_get_eof;
  close_func m_close;
};

// A tu_file over a growing byte buffer of its own (captures, tests).
class memory_file : public tu_file {
 public:
  memory_file();
  explicit memory_file(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& data() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  int m_position = 0;
  friend struct memory_file_access;
};

// ActionScript values, as far as the engine's calls need them.
struct as_value {
  enum type { UNDEFINED, NULL_TYPE, BOOLEAN, STRING, NUMBER, OBJECT };
  type m_type = UNDEFINED;
  std::string m_string;
  double m_number = 0.0;
  bool m_bool = false;
  void* m_object = nullptr;  // a character (MovieClip) for OBJECT

  bool is_string() const { return m_type == STRING; }
  const std::string& to_string_ref() const { return m_string; }
};

class character;

// A native method's call frame.
struct fn_call {
  as_value* result = nullptr;
  character* this_ptr = nullptr;
  int nargs = 0;
  const as_value* args = nullptr;  // nargs values, the first argument first

  const as_value& arg(int n) const { return args[n]; }
};
using as_c_function_ptr = void (*)(const fn_call& call);

class movie_definition;

// One running movie: the root of a definition's instance.
class root : public ref_counted {
 public:
  enum play_state { PLAY = 0, STOP = 1 };

  ~root() override;
  play_state get_play_state() const;
  void set_play_state(play_state state);
  // The frame clock: 1.0 for a new root; see advance.
  float m_time_remainder = 1.0f;
  // Adds the seconds to the remainder; once it reaches the frame time the
  // movie steps one frame and the remainder becomes (remainder - frame time)
  // modulo the frame time.
  void advance(float delta_seconds);
  // The engine's matrices (the item's and the module's) and the pixel scale
  // they give the curve tessellation.
  void set_matrices(const engine_matrix& a, const engine_matrix& b);
  void set_alpha(float alpha);
  void display();
  int get_current_frame() const;
  float get_pixel_scale() const;
  movie_definition* get_movie_definition() const;

  struct impl;
  impl* m_impl = nullptr;
};

// A movie read from a file, cached by the player under its name.
class movie_definition : public ref_counted {
 public:
  ~movie_definition() override;
  // A new root playing this movie, holding one reference for the caller:
  // release it with drop_ref, never delete (the player may hold another).
  root* create_instance();
  int get_bitmap_info_count() const;
  bitmap_info* get_bitmap_info(int index) const;
  float get_frame_rate() const;
  int get_frame_count() const;
  rect get_frame_rect() const;
  float get_width_pixels() const;
  float get_height_pixels() const;

  struct impl;
  impl* m_impl = nullptr;
};

class player : public ref_counted {
 public:
  player();
  ~player() override;
  // The movie of that name: the cached definition, else read through the
  // file opener (bitmaps and font shapes not loaded) and cached. Sets the
  // current movie name and restarts the texture counter either way. Null on
  // failure, with the kit's message. The player's cache keeps the
  // definition (the caller takes no reference).
  movie_definition* create_movie(const char* filename);
  // The current root; the player holds a reference to it.
  void set_root(root* movie);
  root* get_root() const;

  struct impl;
  impl* m_impl = nullptr;
};

// Hooks and settings, one set for the program.
using file_opener_callback = tu_file* (*)(const char* url);
void register_file_opener_callback(file_opener_callback opener);
using log_callback = void (*)(bool error, const char* message);
void register_log_callback(log_callback log);
// The MovieClip method "game", ahead of "play" and "stop" in the method table.
void register_game_command_callback(as_c_function_ptr command);
void set_render_handler(render_handler* handler);
render_handler* get_render_handler();
// Kept between 1e-6 and 1e6.
void set_curve_max_pixel_error(float pixel_error);
float get_curve_max_pixel_error();
void set_verbose_action(bool verbose);
void set_verbose_parse(bool verbose);

// The kit's log: each message formatted into 500 characters.
void log_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The engine texture naming state: the name of the movie being created or
// imported (as requested, path and extension included: a texture name takes
// its last component without extension), and how many engine textures were
// named since it was set.
const char* get_current_movie_name();
// The counter's value before it grows by one.
int take_texture_index();

// The converter: reads the movie `file_name` through the opener with its
// media tags rewritten into tags 999 and 1000 and writes the result to
// `output` as a compressed movie. Texture names follow `texture_base_name`.
bool importFlashFile(tu_file* output, const char* file_name, const char* texture_base_name);

}  // namespace gameswf
