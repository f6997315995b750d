// The table of live game objects. Thin stand-in until scene objects land: it stays empty.
#pragma once

#include <cstdint>

class DataStream;

class ObjectRepository {
 public:
  // The first word after construction; a freed slot holds the same mark.
  static constexpr uint32_t kFreedSlot = 0xDEADFDFD;
  uint32_t count() const { return 0; }
  // The objects' section of a saved game: empty while no object exists.
  int32_t save(DataStream& stream) const { return 0; }
  int32_t load(DataStream& stream) { return 0; }
};

extern ObjectRepository* g_objects;
