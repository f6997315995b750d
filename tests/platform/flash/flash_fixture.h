// The kit's test surroundings: a render handler that records what it is
// asked to draw, movie files served from memory through the file opener, and
// the kit's log kept line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/flash/gameswf.h"

namespace flash_test {

class recording_bitmap : public gameswf::bitmap_info {
 public:
  recording_bitmap(std::string name, int w, int h) : m_name(std::move(name)), m_w(w), m_h(h) {}
  int get_width() const override { return m_w; }
  int get_height() const override { return m_h; }
  std::string m_name;
  int m_w, m_h;
};

class recording_handler : public gameswf::render_handler {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> textures;  // engine texture names, in the order made
  std::vector<gameswf::matrix> bitmap_matrices;
  int rgb_images = 0, rgba_images = 0;
  std::vector<uint8_t> last_rgba;

  void add(const std::string& s) { calls.push_back(s); }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  gameswf::bitmap_info* create_bitmap_info_empty() override {
    add("empty_bitmap");
    return nullptr;
  }
  gameswf::bitmap_info* create_bitmap_info_texture(const void* argument) override {
    if (argument) return new recording_bitmap("", 0, 0);
    char name[300];
    std::snprintf(name, sizeof name, "%s_swf_%03i", gameswf::get_current_movie_name(),
                  gameswf::take_texture_index());
    textures.push_back(name);
    return new recording_bitmap(name, 64, 32);
  }
  gameswf::bitmap_info* create_bitmap_info_alpha(int, int, const uint8_t*) override {
    return nullptr;
  }
  gameswf::bitmap_info* create_bitmap_info_rgb(gameswf::image_rgb* image) override {
    ++rgb_images;
    last_rgba.clear();
    for (size_t i = 0; i + 2 < image->m_data.size(); i += 3) {
      last_rgba.insert(last_rgba.end(), image->m_data.begin() + long(i),
                       image->m_data.begin() + long(i) + 3);
      last_rgba.push_back(255);
    }
    return new recording_bitmap("rgb", image->m_width, image->m_height);
  }
  gameswf::bitmap_info* create_bitmap_info_rgba(gameswf::image_rgba* image) override {
    ++rgba_images;
    last_rgba = image->m_data;
    return new recording_bitmap("rgba", image->m_width, image->m_height);
  }
  void* create_video_handler() override { return nullptr; }
  void begin_display(float alpha, gameswf::rgba bg, const gameswf::engine_matrix&,
                     const gameswf::engine_matrix&, float x0, float x1, float y0,
                     float y1) override {
    char s[200];
    std::snprintf(s, sizeof s, "begin_display %g %d,%d,%d,%d %g %g %g %g", alpha, bg.m_r, bg.m_g,
                  bg.m_b, bg.m_a, x0, x1, y0, y1);
    add(s);
  }
  void end_display() override { add("end_display"); }
  void set_matrix(const gameswf::matrix& m) override {
    char s[200];
    std::snprintf(s, sizeof s, "set_matrix %g %g", m.m_[0][2], m.m_[1][2]);
    add(s);
  }
  void set_cxform(const gameswf::cxform& cx) override {
    add("set_cxform");
    cxforms.push_back(cx);
  }
  void release_device_objects() override {}
  bool restore_device_objects() override { return true; }
  void draw_mesh_strip(const int16_t*, int n) override { add("mesh_strip " + std::to_string(n)); }
  void draw_triangle_list(const int16_t* c, int n) override {
    add("triangles " + std::to_string(n));
    last_triangles.assign(c, c + 2 * n);
  }
  void draw_line_strip(const int16_t* c, int n) override {
    add("line_strip " + std::to_string(n));
    last_strip.assign(c, c + 2 * n);
  }
  void fill_style_disable(int side) override { add("fill_disable " + std::to_string(side)); }
  void fill_style_color(int side, gameswf::rgba c) override {
    char s[100];
    std::snprintf(s, sizeof s, "fill_color %d %d,%d,%d,%d", side, c.m_r, c.m_g, c.m_b, c.m_a);
    add(s);
  }
  void fill_style_bitmap(int side, gameswf::bitmap_info* b, const gameswf::matrix& m,
                         bitmap_wrap_mode wrap) override {
    auto* rb = static_cast<recording_bitmap*>(b);
    add("fill_bitmap " + std::to_string(side) + " " + rb->m_name + " " +
        (wrap == WRAP_REPEAT ? "repeat" : "clamp"));
    bitmap_matrices.push_back(m);
  }
  void line_style_disable() override { add("line_disable"); }
  void line_style_color(gameswf::rgba c) override {
    char s[100];
    std::snprintf(s, sizeof s, "line_color %d,%d,%d,%d", c.m_r, c.m_g, c.m_b, c.m_a);
    add(s);
  }
  void line_style_width(float) override { add("line_width"); }
  void draw_bitmap(const gameswf::matrix&, gameswf::bitmap_info*, const gameswf::rect&,
                   const gameswf::rect&, gameswf::rgba) override {
    add("draw_bitmap");
  }
  void set_antialiased(bool) override {}
  void begin_submit_mask() override { add("begin_submit_mask"); }
  void end_submit_mask() override { add("end_submit_mask"); }
  void disable_mask() override { add("disable_mask"); }
  void set_cursor(int) override {}
  bool is_visible(const gameswf::rect&) override { return true; }
  void open() override {}

  std::vector<int16_t> last_triangles, last_strip;
  std::vector<gameswf::cxform> cxforms;
};

// The movie files the opener serves, the kit's log, and the handler.
struct kit_env {
  static std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> f;
    return f;
  }
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }
  static int& opens() {
    static int n = 0;
    return n;
  }
  static gameswf::tu_file* open(const char* url) {
    ++opens();
    auto it = files().find(url);
    if (it == files().end()) return nullptr;
    return new gameswf::memory_file(std::vector<uint8_t>(it->second.begin(), it->second.end()));
  }
  static void record(bool error, const char* message) {
    log().push_back(std::string(error ? "E:" : "I:") + message);
  }
  static bool logged(const std::string& line) {
    for (const std::string& l : log())
      if (l == line) return true;
    return false;
  }
  static int errors() {
    int n = 0;
    for (const std::string& l : log()) n += l.compare(0, 2, "E:") == 0;
    return n;
  }
};

class FlashKit : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_env::files().clear();
    kit_env::log().clear();
    kit_env::opens() = 0;
    gameswf::register_file_opener_callback(kit_env::open);
    gameswf::register_log_callback(kit_env::record);
    gameswf::register_game_command_callback(nullptr);
    gameswf::set_render_handler(&handler);
    gameswf::set_curve_max_pixel_error(0.25f);
    gameswf::set_verbose_parse(false);
    gameswf::set_verbose_action(false);
    player = new gameswf::player;
    player->add_ref();
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : kit_env::log()) std::printf("kit log: %s\n", line.c_str());
    player->drop_ref();
    gameswf::set_render_handler(nullptr);
    gameswf::register_log_callback(nullptr);
    gameswf::register_game_command_callback(nullptr);
  }
  gameswf::movie_definition* load(const std::string& name, const std::string& bytes) {
    kit_env::files()[name] = bytes;
    return player->create_movie(name.c_str());
  }

  recording_handler handler;
  gameswf::player* player = nullptr;
};

}  // namespace flash_test
