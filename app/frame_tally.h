// How fast each scene was drawn: the main loop counts the frames it draws
// and presents while a scene is current and logs, when another scene's
// frames begin and when the game releases, one line for the scene drawn
// last: "Frames of scene [%s]: %d in %.2f s (%.1f a second)", the seconds
// from the start of its first frame to the end of its last on the
// high-resolution counter. A scene loaded again (a saved game's) is a scene
// of its own.
#pragma once

#include <cstdint>
#include <string>

class FrameTally {
 public:
  // A frame of the scene `object` (its serial; 0 while none is current)
  // named `name`, drawn from `start` to `end` in counter ticks.
  void frame(uint32_t object, const char* name, int64_t start, int64_t end);
  // Logs the line of the scene drawn last, if it drew, and starts afresh.
  void flush();

 private:
  uint32_t m_object = 0;
  std::string m_name;
  int m_frames = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;
};
