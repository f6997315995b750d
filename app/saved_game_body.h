// The application's part of a saved game: its own section (the flag word
// and the camera mask), the subsystems' sections in their fixed order, and
// the steps around them that bring a loaded world back. The application's
// flags and its cameras' mode and mask are its context; the subsystems'
// sections it reaches through their global pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class DataStream;
class GameWorldCameras;

class SavedGameBody {
 public:
  SavedGameBody(uint32_t& applicationFlags, GameWorldCameras& cameras)
      : m_flags(applicationFlags), m_cameras(cameras) {}
  SavedGameBody(const SavedGameBody&) = delete;
  SavedGameBody& operator=(const SavedGameBody&) = delete;

  // The bytes, or the first negative result.
  int32_t saveState(DataStream& stream);
  int32_t loadState(DataStream& stream);
  // Test hook: the name of each part and step of the two as it runs.
  static void setStateTrace(std::function<void(const std::string&)> trace);

 private:
  uint32_t& m_flags;
  GameWorldCameras& m_cameras;
};
