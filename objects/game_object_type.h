// The kind code every game object reports, the names the repository prints
// for them, and the order in which kinds are written to a saved game.
#pragma once

#include <cstdint>

enum GameObjectType : uint32_t {
  GameObjectType_PARTICLE = 0,
  GameObjectType_MODEL = 1,
  GameObjectType_PHYSICS_MODEL = 2,
  GameObjectType_SCENE = 3,
  GameObjectType_PHYSICS_SCENE = 4,
  GameObjectType_TRIGGER = 5,
  GameObjectType_PHYSICS_TRIGGER = 6,
  GameObjectType_SOUND = 7,
  GameObjectType_MOVIE = 8,
  GameObjectType_LIGHT = 9,
  GameObjectType_DIALOG = 10,
  GameObjectType_SPRITE = 11,
  GameObjectType_GRID = 12,
  GameObjectType_SFMODULE = 13,
  // Ends the list of object records in a saved game.
  GameObjectType_END = 16,
};

// The printed name of a kind ("particle", "model", ...); "unknown" outside 0..13.
const char* gameObjectTypeName(uint32_t type);

// Scenes first, so that on load every owner exists before the objects that
// name it.
constexpr GameObjectType kObjectSaveOrder[] = {
    GameObjectType_SCENE,         GameObjectType_PHYSICS_SCENE,
    GameObjectType_PARTICLE,      GameObjectType_MODEL,
    GameObjectType_LIGHT,         GameObjectType_SPRITE,
    GameObjectType_GRID,          GameObjectType_TRIGGER,
    GameObjectType_PHYSICS_MODEL, GameObjectType_PHYSICS_TRIGGER,
    GameObjectType_SOUND,         GameObjectType_DIALOG,
    GameObjectType_SFMODULE,
};
