// A scene's grids: the grid objects made in it through navigation (listed,
// never pushed by the scene, saved by handle), the scene's path grid
// ("grid_" and the scene's name) with its reload mark, the free-spot test
// of the walkers that keep a place beside others, and the obstacle cells
// locked on the path grid. It knows of the scene its name, its flag word
// (where the reload mark lives) and the scene itself, which navigation's
// calls are made for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/object_handle.h"

class GameObject;
class Scene;
class SceneGridResource;
struct TimeFrame;
struct Vector3;

class SceneGrids {
 public:
  // The reload mark in the scene's flags: set by a saved game's load, taken
  // by the next look at the grid resource, which drops the grid's loaded
  // data so that it is read again with the lock bits its file holds.
  static constexpr uint32_t kReloadGrid = 0x1000000;

  SceneGrids(Scene& scene, const std::string& sceneName, uint32_t& sceneFlags);
  SceneGrids(const SceneGrids&) = delete;
  SceneGrids& operator=(const SceneGrids&) = delete;

  // A grid object of that name made through navigation and listed; null,
  // logged, when the name is taken or none is made.
  GameObject* create(const char* name);
  // The grid of exactly that instance name, or null.
  GameObject* find(const char* name) const;
  // The same from `index` on, which receives the position found or -1.
  GameObject* find(const char* name, int32_t& index) const;
  // Takes the grid out of the list (the last entry takes its place), pops
  // it unless hidden, releases it and has navigation delete it; false
  // ("Can't find grid object [%s] in scene [%s]") when the list lacks it.
  bool remove(GameObject* grid);

  // The scene's path grid from navigation (the reload mark is taken here);
  // null while navigation gives none.
  SceneGridResource* resource();
  // The path grid when it is there to use: its header loaded (loaded now
  // when the holder is not busy) and its model a grid model; else null.
  SceneGridResource* loadedResource();
  // The free-spot test: the cell under the position must sit in a block of
  // 7 x 7 linked, unlocked cells; the position then becomes the cell's
  // centre.
  bool heightAt(Vector3& position);

  // Every grid_update_period of the game clock: the obstacle cells through
  // navigation, when the path grid is loaded.
  void updateObstacles(const TimeFrame& frame);
  const std::vector<int32_t>& lockedObstacleCells() const { return m_lockedCells; }

  // The grid objects, in the order the saved form writes them.
  std::vector<ObjectHandle> list;

 private:
  Scene& m_scene;
  const std::string& m_sceneName;
  uint32_t& m_sceneFlags;
  double m_lastUpdate = -1.0;
  std::vector<int32_t> m_lockedCells;
  std::vector<int32_t> m_newCells;
};
