// What the game camera asks of the scene camera it serves: that camera's
// pose and screen mapping, and of its scene the main character, the
// waypoint set and the pointer's ray. The scene camera answers from its
// scene; a camera without a scene has none of them.
#pragma once

#include "core/matrix34.h"
#include "core/vector3.h"

class SceneWaypoints;

// The main character as the game camera follows it.
struct GameCameraCharacter {
  Matrix34 world{1.0f};        // rows x (the facing axis), y, z, position
  Matrix34 facingBasis{1.0f};  // the world transform with x := z and z := minus x
  float eyeHeight = 0.0f;      // above the position
};

class GameCameraOwner {
 public:
  virtual ~GameCameraOwner() = default;
  // The scene camera's pose (rows x, y, z, position; it looks along minus z).
  virtual const Matrix34& currentPose() const = 0;
  // Still-frame pixels of a world point.
  virtual bool worldToScreen(const Vector3& point, float& x, float& y) const = 0;
  // False without a main character.
  virtual bool mainCharacter(GameCameraCharacter& out) = 0;
  // The scene's waypoints, sorted by name; null without a waypoint set.
  virtual SceneWaypoints* waypointSet() = 0;
  // The pointer's ray into the scene: the aim point in `out.t`; false when
  // it meets nothing.
  virtual bool pointerRay(Matrix34& out) = 0;
};
