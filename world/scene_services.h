// What a scene asks of the subsystems above the world: its cameras (made by
// the camera subsystem through a factory the application installs), the
// launch mode, and what the game core calls when it releases its scenes.
// Each service has a stand-in of the least the scene needs.
#pragma once

#include <cstdint>
#include <memory>

class Scene;
class SceneActionDataManager;
class SceneCamera;
class SkyDataManager;

// The data managers a scene takes its sky and its screen actions from;
// connected by the application (none: a scene gets neither).
struct SceneDataManagers {
  SkyDataManager* sky = nullptr;
  SceneActionDataManager* actions = nullptr;
};
SceneDataManagers& sceneDataManagers();

// One camera of a scene, made with the scene and a name.
class SceneCameraObject {
 public:
  virtual ~SceneCameraObject() = default;
  virtual const char* name() const = 0;
  virtual bool push() = 0;
  virtual bool pop() = 0;
  virtual void release() = 0;
  // What models and lights read of the camera.
  virtual SceneCamera* camera() = 0;
};

// Makes a camera of the scene; null when it cannot be made.
using SceneCameraFactory = std::unique_ptr<SceneCameraObject> (*)(Scene& scene, const char* name);
void setSceneCameraFactory(SceneCameraFactory factory);
// The installed factory's camera, or null without a factory.
std::unique_ptr<SceneCameraObject> createSceneCamera(Scene& scene, const char* name);

// The launch mode the application was started in; the scene tests it for 4
// (no waypoints pushed, screen-action failures tolerated). The application
// sets it once it has read its launch configuration.
int32_t sceneLaunchMode();
void setSceneLaunchMode(int32_t mode);

// The interface's share of releasing the game core's scenes: every
// interface item released and deleted, and the modules that are not kept
// deleted (the kept ones reset).
class SceneReleaseService {
 public:
  virtual ~SceneReleaseService() = default;
  virtual void clearStillFrame() = 0;
  virtual void releaseModules(int32_t flag) = 0;
};

// Null until the application connects one; the callers then do nothing.
SceneReleaseService* sceneReleaseService();
void setSceneReleaseService(SceneReleaseService* service);
