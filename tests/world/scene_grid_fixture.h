// A grid service as navigation gives one: it makes named grid objects of
// the grid kind and keeps them until the scene hands them back (the scene
// never deletes its grids itself), and serves the scene's grid resource
// as a test path grid: a rectangle of unit cells at height 0 whose cells
// link to their four neighbours, some of them locked.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/objects/test_game_objects.h"
#include "world/scene_grid_service.h"

// Rows along z (row r covers z from r to r + 1), columns along x; the cell
// of row r and column c has the id (r + 1) | ((c + 1) << 16).
class TestPathGrid : public SceneGridResource {
 public:
  TestPathGrid(std::string name, int32_t rows, int32_t columns)
      : gridName(std::move(name)), rows(rows), columns(columns) {}

  static uint32_t id(int32_t row, int32_t column) {
    return uint32_t(row + 1) | (uint32_t(column + 1) << 16);
  }
  void lock(int32_t row, int32_t column) { locked.insert(id(row, column)); }

  const char* name() const override { return gridName.c_str(); }
  bool headerLoaded() const override { return loaded; }
  bool busy() const override { return isBusy; }
  bool loadHeader() override {
    ++headerLoads;
    loaded = loadSucceeds;
    return loaded;
  }
  void releaseData() override {
    ++releases;
    loaded = false;
  }
  bool isGridModel() const override { return gridModel; }
  // The reference height is the point's height + 0.5, as the grid's own
  // lookup takes it; the cells lie at height 0.
  uint32_t findCellAt(const Vector3& point) const override {
    ++cellLookups;
    lastLookup = point;
    if (!(0.0f < point.y + 0.5f)) return 0;
    const int32_t column = int32_t(std::floor(point.x));
    const int32_t row = int32_t(std::floor(point.z));
    if (!inside(row, column) || locked.count(id(row, column))) return 0;
    return id(row, column);
  }
  uint32_t neighbour(uint32_t cell, GridLink link) const override {
    int32_t row = int32_t(cell & 0xFFFF) - 1;
    int32_t column = int32_t(cell >> 16) - 1;
    if (!inside(row, column)) return 0;
    switch (link) {
      case GridLink::PreviousRow: --row; break;
      case GridLink::NextRow: ++row; break;
      case GridLink::Left: --column; break;
      case GridLink::Right: ++column; break;
    }
    if (!inside(row, column) || locked.count(id(row, column))) return 0;
    return id(row, column);
  }
  bool cellPosition(uint32_t cell, Vector3& out) const override {
    const int32_t row = int32_t(cell & 0xFFFF) - 1;
    const int32_t column = int32_t(cell >> 16) - 1;
    if (!inside(row, column)) return false;
    out = Vector3(float(column) + 0.5f, 0.0f, float(row) + 0.5f);
    return true;
  }

  std::string gridName;
  int32_t rows;
  int32_t columns;
  std::set<uint32_t> locked;
  bool loaded = true;
  bool isBusy = false;
  bool loadSucceeds = true;
  bool gridModel = true;
  int headerLoads = 0;
  int releases = 0;
  mutable int cellLookups = 0;
  mutable Vector3 lastLookup;

 private:
  bool inside(int32_t row, int32_t column) const {
    return row >= 0 && row < rows && column >= 0 && column < columns;
  }
};

class TestGridService : public SceneGridService {
 public:
  GameObject* createGrid(Scene&, const char* name) override {
    made.push_back(std::make_unique<TestObject>(GameObjectType_GRID, name, name));
    return made.back().get();
  }
  void destroyGrid(GameObject* grid) override {
    destroyed.push_back(grid->instanceName());
    made.erase(std::remove_if(made.begin(), made.end(),
                              [grid](const std::unique_ptr<TestObject>& object) {
                                return object.get() == grid;
                              }),
               made.end());
  }
  // The test path grid whatever the name; the names asked for are noted.
  SceneGridResource* gridResource(const char* name) override {
    asked.push_back(name);
    return grid.get();
  }
  // The grid's cell under the point and its centre.
  bool cellCentreUnder(GameObject& object, const Vector3& from, const Vector3& point,
                       Vector3& centre) override {
    searches.push_back({object.instanceName(), from});
    if (!grid) return false;
    const uint32_t cell = grid->findCellAt(point);
    return cell != 0 && grid->cellPosition(cell, centre);
  }

  std::vector<std::unique_ptr<TestObject>> made;
  std::vector<std::string> destroyed;
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, Vector3>> searches;
  // Null: navigation has no grid resource for the scene.
  std::unique_ptr<TestPathGrid> grid;
};
