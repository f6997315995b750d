// Small helpers of the format and smoother tests: the bytes of a memory
// stream, a stream filled with given bytes, and a time frame at a moment of
// game time.
#pragma once

#include <string>

#include "core/game_time.h"
#include "core/memory_stream.h"

// Every byte the stream holds, whatever its position.
inline std::string streamBytes(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

// Writes the bytes and rewinds, ready to be read.
inline void fillStream(MemoryStream& s, const std::string& bytes) {
  s.write(bytes.data(), int32_t(bytes.size()));
  s.seekTo(0);
}

// A frame at `seconds` of game time. The two real-time clocks stand far
// from it, so a test notices code that reads the wrong clock.
inline TimeFrame frameAt(double seconds) {
  TimeFrame f;
  f.game().total = seconds;
  f.real().total = seconds + 1000.0;
  f.system().total = seconds + 2000.0;
  return f;
}
