// Names of the game object kinds as the repository prints them.
#include "objects/game_object_type.h"

const char* gameObjectTypeName(uint32_t type) {
  static const char* const kNames[] = {
      "particle", "model", "physicsModel", "scene",  "physicsScene", "trigger", "physicsTrigger",
      "sound",    "movie", "light",        "dialog", "sprite",       "grid",    "sfmodule",
  };
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}
