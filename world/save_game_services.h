// What the game core asks of the application when a game is saved or
// loaded: the whole body of a saved game, written and read section by
// section by their owners. The application connects it at start-up.
#pragma once

#include <cstdint>

class DataStream;

class SaveGameBodyService {
 public:
  virtual ~SaveGameBodyService() = default;
  // Sections 1 to 10 in order; the bytes or the first negative result.
  virtual int32_t saveState(DataStream& stream) = 0;
  // Releases the game and reads the sections back; bytes or negative.
  virtual int32_t loadState(DataStream& stream) = 0;
};

// The connected service, or null (saving and loading then fail).
SaveGameBodyService*& saveGameBodyService();
