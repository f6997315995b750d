// The scene camera as the application drives it, beyond what models read of
// it: its name, the object it follows, its shot blender and command stack,
// its effects, and the camera mode put into it. The camera kind is the
// placement kind models already read (10: the camera mode decides).
#pragma once

#include "camera/camera_shots.h"
#include "objects/model_services.h"
#include "objects/object_handle.h"

class GameCamera : public SceneCamera {
 public:
  virtual const char* cameraName() const = 0;
  // The object the camera follows; none when it follows nothing.
  virtual ObjectHandle targetHandle() const = 0;
  virtual CameraBlender& blender() = 0;
  virtual CameraCommandStack& commandHandler() = 0;
  // Selects the camera effect of that name; false when there is none.
  virtual bool setEffectByName(const char* name) = 0;
  // The application's camera mode changed (or is applied again): the camera
  // takes the set-up of the effective mode; `reset` restarts its motion.
  virtual void applyCameraMode(const TimeFrame& frame, bool reset) = 0;
};

// The scene camera's game side, or null for a camera that has none.
inline GameCamera* gameCameraOf(SceneCamera* camera) { return dynamic_cast<GameCamera*>(camera); }
