// Camera shots and what plays them: the shot list a command text parses
// into, the blender that stacks shots on a camera, and the camera's command
// stack. The shot language is not built yet, so no text parses, the blender
// stacks nothing and the command stack holds nothing.
#pragma once

#include <cstddef>

#include "core/game_time.h"

class GameCamera;

class CameraShotList {
 public:
  // False for every text: no shot can be written yet.
  bool parse(const char* text);
  void clear() { m_count = 0; }
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }

 private:
  size_t m_count = 0;
};

class CameraBlender {
 public:
  // Empties the stack; the camera falls back to its camera mode.
  void clear(const TimeFrame& frame);
  // Stacks the list's shots for the camera; false when nothing was stacked.
  bool pushShots(GameCamera& camera, const CameraShotList& shots, const TimeFrame& frame);
  size_t itemCount() const { return 0; }
};

class CameraCommandStack {
 public:
  size_t size() const { return 0; }
};
