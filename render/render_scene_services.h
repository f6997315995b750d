// What the render core's frame and passes ask of the subsystems built after
// it: the current scene's camera (its view and depth-of-field records and its
// scene and depth drawing), the scene's soft shadows and model marks, the
// sky system, and the application's camera mode and activity. The
// application connects the implementations; while one is not connected the
// core sees no scene, no sky and the application's default camera mode.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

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
};

class RenderApplicationService {
 public:
  virtual ~RenderApplicationService() = default;
  // 11 while the application forces the player camera, else its camera mode.
  virtual int32_t effectiveCameraMode() = 0;
  // Whether the current activity allows post effects.
  virtual bool activityAllowsPostEffects() = 0;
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
};

struct RenderCoreServices {
  RenderSceneService* scene = nullptr;
  RenderApplicationService* application = nullptr;
};

RenderCoreServices& renderCoreServices();
