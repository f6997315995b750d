// A grid service as navigation gives one: it makes named grid objects of
// the grid kind and keeps them (the scene never deletes its grids).
#pragma once

#include <memory>
#include <vector>

#include "tests/objects/test_game_objects.h"
#include "world/scene_grid_service.h"

class TestGridService : public SceneGridService {
 public:
  GameObject* createGrid(Scene&, const char* name) override {
    made.push_back(std::make_unique<TestObject>(GameObjectType_GRID, name, name));
    return made.back().get();
  }
  std::vector<std::unique_ptr<TestObject>> made;
};
