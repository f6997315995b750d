// The kit's program-wide state: the engine's hooks (file opener, log, render
// handler, the "game" method), the settings, the engine texture naming state
// and the import output, plus the limits every reader of a movie keeps.
#pragma once

#include <cstddef>
#include <string>

#include "platform/flash/gameswf.h"

namespace gameswf {

struct kit_state {
  file_opener_callback opener = nullptr;
  log_callback log = nullptr;
  as_c_function_ptr game_command = nullptr;
  render_handler* handler = nullptr;
  float curve_max_pixel_error = 1.0f;
  bool verbose_action = false;
  bool verbose_parse = false;
  std::string current_movie_name;
  int texture_counter = 0;
  // Set only while a movie is imported.
  tu_file* import_output = nullptr;
};
kit_state& kit();

// Sets the current movie name and restarts the texture counter.
void set_current_movie(const char* name);

// Limits on outside input, checked before anything is allocated or recursed.
constexpr size_t kit_max_movie_bytes = 64u << 20;
constexpr int kit_max_depth = 16000;
constexpr int kit_max_sprite_nesting = 32;
constexpr int kit_max_styles = 4096;
constexpr int kit_max_shape_records = 200000;
constexpr int kit_max_bitmap_pixels = 4096 * 4096;
constexpr size_t kit_max_shape_points = 16384;
constexpr size_t kit_max_shape_edges = 16384;
constexpr size_t kit_max_action_stack = 4096;
constexpr int kit_max_curve_depth = 500;
constexpr size_t kit_max_bridged_holes = 256;
// What one shape's tessellation may cost: curve pieces, bridge tests and
// ear tests together; what all the shapes of one movie definition may cost
// together (a few tens of milliseconds); and the pieces one curve may be
// cut into.
constexpr size_t kit_max_shape_work = 2000000;
constexpr size_t kit_max_movie_work = 4000000;
constexpr size_t kit_max_curve_steps = 2 * kit_max_shape_points;
// Instances one root may hold, and may make in one frame.
constexpr int kit_max_instances = 16384;
constexpr int kit_max_frame_instances = 4096;
// Tessellations a shape keeps, one per tolerance.
constexpr size_t kit_max_shared_meshes = 4;

}  // namespace gameswf
