// The kit's hooks, settings, log and engine texture naming state.
#include "platform/flash/kit_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace gameswf {

kit_state& kit() {
  static kit_state state;
  return state;
}

void set_current_movie(const char* name) {
  kit().current_movie_name = name ? name : "";
  kit().texture_counter = 0;
}

void register_file_opener_callback(file_opener_callback opener) { kit().opener = opener; }
void register_log_callback(log_callback log) { kit().log = log; }
void register_game_command_callback(as_c_function_ptr command) { kit().game_command = command; }
void set_render_handler(render_handler* handler) { kit().handler = handler; }
render_handler* get_render_handler() { return kit().handler; }

void set_curve_max_pixel_error(float pixel_error) {
  // NaN falls to the lower bound.
  kit().curve_max_pixel_error = pixel_error >= 1e-6f ? std::min(pixel_error, 1e6f) : 1e-6f;
}
float get_curve_max_pixel_error() { return kit().curve_max_pixel_error; }
void set_verbose_action(bool verbose) { kit().verbose_action = verbose; }
void set_verbose_parse(bool verbose) { kit().verbose_parse = verbose; }

namespace {
void kit_state_emit(bool error, const char* format, va_list args) {
  char text[500];
  std::vsnprintf(text, sizeof text, format, args);
  if (kit().log) kit().log(error, text);
}
}  // namespace

void log_msg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  kit_state_emit(false, format, args);
  va_end(args);
}

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  kit_state_emit(true, format, args);
  va_end(args);
}

const char* get_current_movie_name() { return kit().current_movie_name.c_str(); }
int take_texture_index() { return kit().texture_counter++; }

}  // namespace gameswf
