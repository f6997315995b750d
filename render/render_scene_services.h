// What the render core's frame and passes ask of the subsystems built after
// it: the current scene's camera (its view and depth-of-field records and its
// scene and depth drawing), the scene's soft shadows and model marks, the
// sky system, and the application's camera mode and activity. The
// application connects the implementations; while one is not connected the
// core sees no scene, no sky and the application's default camera mode.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix34.h"

struct TimeFrame;

// The camera of the current scene as the frame uses it.
class RenderSceneCamera {
 public:
  virtual ~RenderSceneCamera() = default;
  // Sets up the camera for this frame (before the lists prepare).
  virtual void prepareFrame() = 0;
  // The view record the render lists copy at every prepare.
  virtual const Matrix34& viewRecord() const = 0;
  // d0..d3, d1 the focus distance; read by the depth pass.
  virtual const float* depthOfField() const = 0;
  // Draws the scene; reaches `RenderLists::drawScene` and
  // `RenderLists::resetFixedFunctionShaders`.
  virtual void drawScene() = 0;
  // Draws the depth pass; reaches `RenderLists::drawDepthPass`.
  virtual void drawDepthPass() = 0;

  // The mirror's and the screenshot's use of the camera. A camera without
  // these draws the plain scene and keeps its lens.
  // Turns the camera into its reflection at the horizontal plane through
  // `point` (with `normal`) and makes that plane the device's clip plane;
  // `restoreClipPlanes` undoes both.
  virtual void computeClipPlanes(const float point[3], const float normal[3],
                                 const TimeFrame& frame) {}
  virtual void restoreClipPlanes() {}
  // Draws the scene through the camera: `reflection` for the mirror's view;
  // mode 10 the current camera mode, 7 the render path of screen scenes.
  virtual void renderScene(bool reflection, int32_t mode) { drawScene(); }
  // The field of view (-1: the mode's default), the visibility, the
  // per-frame update, and the reset to the mode's lens.
  virtual void setFov(const TimeFrame& frame, float fov) {}
  virtual void updateVisibility() {}
  virtual bool update(const TimeFrame& frame) { return true; }
  virtual void reset(int32_t fov, int32_t flag) {}
};

// One caster of the scene's soft shadows.
class RenderShadowCaster {
 public:
  virtual ~RenderShadowCaster() = default;
  // Draws the caster into the shadow target that is being drawn.
  virtual void shadowBoneAnchor() = 0;
};

class RenderSceneService {
 public:
  virtual ~RenderSceneService() = default;
  // Null without a current scene, without a camera and while a scene loads.
  virtual RenderSceneCamera* currentCamera() = 0;
  // The soft shadows of the camera's scene, once per frame after the prepare.
  virtual void renderSoftShadows(RenderSceneCamera& camera) = 0;
  // Marks the current scene's models dirty after the render data came back.
  virtual void markSceneModelsDirty() = 0;
  // The casters of each group of the current scene's soft shadows, group by
  // group; none without a scene or soft shadows.
  virtual std::vector<std::vector<RenderShadowCaster*>> softShadowCasterGroups() = 0;
};

class RenderApplicationService {
 public:
  virtual ~RenderApplicationService() = default;
  // 11 while the application forces the player camera, else its camera mode.
  virtual int32_t effectiveCameraMode() = 0;
  // Whether the current activity allows post effects.
  virtual bool activityAllowsPostEffects() = 0;
  // Switches the camera mode (0..11) for the given frame.
  virtual void setCameraMode(int32_t mode, const TimeFrame& frame) {}
  // The application's player-view flag (0x10) and game-view flag (0x20).
  virtual bool playerView() { return false; }
  virtual bool gameView() { return false; }
  // Whether the current scene shows a screen sprite (its name is not empty).
  virtual bool hasScreenImage() { return false; }
};

// The sky system, a member of the render core made by the world.
class SkySystem {
 public:
  virtual ~SkySystem() = default;
  // The 3D sky's buffers ("init misc objects").
  virtual bool allocate() = 0;
  // Device objects again after a device recreation ("load misc render objects").
  virtual bool restore() = 0;
  virtual void releaseAll() = 0;
  // Everything, at shutdown.
  virtual void release() = 0;
  virtual void resetRenderer() = 0;
  // The sky and 2D renderer's queued batch primitives.
  virtual bool hasPendingBatch() = 0;
  virtual void drawPendingBatch() = 0;
  // The three bloom values of the current sky settings, which the bright
  // pass of the post effects reads.
  virtual void bloomValues(float values[3]) = 0;
};

struct RenderCoreServices {
  RenderSceneService* scene = nullptr;
  RenderApplicationService* application = nullptr;
};

RenderCoreServices& renderCoreServices();
