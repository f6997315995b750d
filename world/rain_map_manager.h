// The rain-map data manager as the world makes it: the rain maps' resource
// manager and database, with the compile operation that writes a new rain
// set-up (".rain") for a scene. The source is not parsed: a new set-up keeps
// its defaults.
#pragma once

#include "render/world_data_managers.h"

class WorldRainMapDataManager final : public RainMapDataManager {
 public:
  // Writes the header form of a default set-up named `name` into the file
  // `target`. The engine's stream save refuses, so this ends with "Fail to
  // save imported rain data to file [%s]"; an existing target is left as
  // it was and no new one is left behind.
  bool compile(const char* source, const char* target, const char* name);
  // The same into an open destination.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
};
