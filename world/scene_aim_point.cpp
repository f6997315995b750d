// The pointer's ray into the scene and the aim point that follows it: a
// dynamic waypoint placed where the ray meets the world, moved onto a free
// grid cell when navigation finds one, facing away from the main character.
#include <cmath>

#include "geometry/zelk_pose.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "world/scene.h"
#include "world/scene_grid_service.h"
#include "world/scene_services.h"

namespace {

SceneRayCaster* g_rayCaster = nullptr;

// The pointer's ray reaches this far and tests these collision groups.
constexpr float kPointerRayLength = 50.0f;
constexpr uint32_t kPointerRayMask = 129;

// The horizontal part of the vector, normalised; false when it has no
// length or is not a number.
bool horizontalUnit(const Vector3& v, Vector3& out) {
  const float length = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  out = Vector3(v.x / length, 0.0f, v.z / length);
  return true;
}

}  // namespace

SceneRayCaster& sceneRayCaster() {
  static SceneRayCaster none;
  return g_rayCaster ? *g_rayCaster : none;
}

void setSceneRayCaster(SceneRayCaster* caster) { g_rayCaster = caster; }
bool sceneRayCasterConnected() { return g_rayCaster != nullptr; }

bool Scene::pointerRay(Matrix34& out) {
  SceneCameraView* camera = currentCamera();
  if (!camera || !g_input) return false;
  const InputVirtualPointer& pointer = g_input->pointer();
  Vector3 origin;
  Vector3 direction;
  if (!camera->screenToRay(pointer.x, pointer.y, origin, direction)) return false;
  float distance = kPointerRayLength;
  // A test that gives no normal leaves the up axis as the hit's normal.
  Vector3 normal(0.0f, 1.0f, 0.0f);
  sceneRayCaster().castRay(origin, direction, kPointerRayLength, kPointerRayMask, distance, &normal);
  if (!(distance < kPointerRayLength)) return false;
  out.t = origin;
  out.t.addVector3(direction.scaleVector3(distance));
  out.axes.row[1] = normal;
  return true;
}

bool Scene::updateAimPoint(const char* name) {
  ZelkPose_Point* waypoint = m_dynamicWaypoints.dynamicWaypointFor(name);
  if (!waypoint) return false;
  Matrix34 ray(1.0f);
  if (!pointerRay(ray)) return false;
  const Vector3 hit = ray.t;
  Vector3 aim = hit;

  if (matrixHasNaN(waypoint->transform)) waypoint->transform = Matrix34(1.0f);
  Vector3 facing(1.0f, 0.0f, 0.0f);
  horizontalUnit(waypoint->transform.axes.row[0], facing);

  Model* character = mainCharacter();
  const bool characterPlaced = character && !matrixHasNaN(character->worldTransform());
  if (characterPlaced) {
    const Matrix34& pose = character->worldTransform();
    Vector3 away = aim;
    away.subtract(pose.t);
    if (!horizontalUnit(away, facing)) horizontalUnit(pose.axes.row[0], facing);
  }

  // Without a grid resource the grid is not made, and its creation failure
  // is reported on every update.
  if (GameObject* grid = createGrid("aimPoint")) {
    const Vector3 from = characterPlaced ? character->worldTransform().t : hit;
    Vector3 centre;
    SceneGridService* service = sceneGridService();
    if (service && service->cellCentreUnder(*grid, from, hit, centre)) {
      aim = centre;
      Vector3 offset = hit;
      offset.subtract(centre);
      horizontalUnit(offset, facing);
    }
    removeGrid(grid);
  }

  Matrix34& placed = waypoint->transform;
  placed.axes.row[0] = facing;
  placed.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  placed.axes.row[2] = Vector3(-facing.z, 0.0f, facing.x);
  placed.t = aim;
  return true;
}
