// `Grid`: the game object (kind 12) through which one walker uses its scene's
// path grid - the cells under its start and goal, the route between them as
// cell ids and as a dense smoothed path, and every step the direction to
// move, the direction to look and the distance left. Its life as an object
// (creation by its resource, push and pop, saved record, release) is in
// grid_object.cpp and grid_object_save.cpp, the path operations in
// grid_path.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "objects/game_object.h"
#include "render/resource_item.h"

class GridResource;
class PathGrid;
class Scene;

class Grid : public GameObject, public ResourceReferrer {
 public:
  static constexpr size_t kNameMax = 127;
  // The flag word.
  static constexpr uint32_t kShown = 0x2;      // the path holds points
  static constexpr uint32_t kPathBuilt = 0x4;
  static constexpr uint32_t kPushed = 0x2000;  // in the resource's instance list

  // Made by its resource (`GridResource::createGrid`); a null name leaves
  // the grid unnamed, as the saved-game loader makes it.
  Grid(GridResource& resource, Scene* scene, const char* name);
  // Pops a grid still pushed (reported), releases and frees the paths.
  ~Grid() override;

  // GameObject.
  GameObjectType objectType() const override { return GameObjectType_GRID; }
  uint32_t creationParameter() const override { return 0; }
  const char* instanceName() const override { return m_name; }
  ObjectHandle ownerHandle() const override;
  bool push() override;
  bool pop(bool keep) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  bool isHidden() const override { return (flags & kShown) == 0; }
  bool isDisplayed() const override { return false; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  // Hidden, the smoothed path emptied and the cell path freed.
  bool release() override;

  // ResourceReferrer.
  const char* referrerName() const override { return m_name; }

  // --- path operations (grid_path.cpp) ---
  // Cell ids of the scene's path grid; 0 for none. Each operation that needs
  // the grid data reports "Can't find grid [%s]" when it is missing.
  uint32_t findCellNear(const Vector3& point);
  // The cell under a goal point as seen from `other` (the walker).
  uint32_t findCellUnder(const Vector3& other, const Vector3& point);
  bool cellPosition(uint32_t cell, Vector3& out);
  // Searches the cell path (no search when the two centres lie farther
  // apart than `limit`) and builds the smoothed path from it; true when it
  // holds points.
  bool findPath(uint32_t start, uint32_t goal, float limit);
  // A path of explicit points; a negative step is the grid's cell size.
  void setPathPoints(const std::vector<Vector3>& points, float step);
  // Rebuilds an empty smoothed path from the cell path; the shown flag.
  bool buildSmoothedPath();
  void startPath(const Matrix34& pose);
  bool setAim(const Vector3& target);
  // Rebuilt first when it is empty and the cell path is not.
  const std::vector<Vector3>& smoothedPath();
  void updateProgress(const Vector3& walker);
  bool checkObstacles();
  // The remaining distance; sets moveDirection and lookDirection.
  float steer(const Vector3& walker);

  GridResource* resource() const { return m_resource; }
  Scene* scene() const { return m_scene; }
  // The grid resource is going away: the grid keeps working without data.
  void detachResource() { m_resource = nullptr; }

  uint32_t flags = 0;
  Matrix34 aimPose = Matrix34(1.0f);
  std::vector<uint32_t> cellPath;
  int32_t progress = 0;
  Vector3 moveDirection;
  Vector3 lookDirection;

 private:
  // The scene's path grid, or null after "Can't find grid [%s]".
  PathGrid* gridData();
  // Drops a cell path that names cells the grid lacks (a saved game taken
  // with another grid file); false when it was dropped.
  bool verifyCellPath(const PathGrid& grid);
  void clearName() { for (char& c : m_name) c = 0; }

  GridResource* m_resource;
  Scene* m_scene;
  char m_name[kNameMax + 1] = {};
  std::vector<Vector3> m_smoothedPath;
  // The cell path was checked against the grid since it was last loaded.
  bool m_cellPathVerified = true;
};

// The dense smoothed path through the points: each segment cut into
// pieces of `step` / details, every point averaged with its neighbours by
// the weight table, then raised by 0.05. Stops densifying, with a logged
// error, at a million points.
void smoothPath(const std::vector<Vector3>& points, float step, std::vector<Vector3>& out);
