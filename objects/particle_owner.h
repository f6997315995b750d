// What a particle layer reads of the particle that runs it and the flags it
// sets there. The particle object implements it; the layer never owns it.
#pragma once

#include <cstdint>

#include "core/matrix34.h"
#include "core/vector3.h"

class SceneCameraView;
class ZelkParticleData;

class ParticleOwner {
 public:
  virtual ~ParticleOwner() = default;

  // The effect data, or null while it is not available (not loaded and not
  // loadable now).
  virtual const ZelkParticleData* effectData() = 0;

  // Placement: the world transform and its orthonormal inverse.
  virtual const Matrix34& worldTransform() const = 0;
  virtual const Matrix34& inverseWorldTransform() const = 0;

  // Paused particles do not emit; their particles still move and age.
  virtual bool isPaused() const = 0;
  // An interface particle: every point counts as in view and the layer
  // draws into interface draw records.
  virtual bool isInterfaceParticle() const = 0;

  // Points the interface item spreads emission over (normally none), and
  // the density that scales emission when there are some.
  virtual int32_t emissionPointCount() const = 0;
  virtual const Vector3& emissionPoint(int32_t index) const = 0;
  virtual float density() const = 0;

  // Visibility. The scene camera, or null when there is none.
  virtual SceneCameraView* sceneCamera() = 0;
  // The application's free-camera flag: visibility by the camera frustum
  // instead of the scene's visibility areas.
  virtual bool freeCameraView() const = 0;
  // Whether the layer's box lies in a visible area by the scene's
  // visibility registry; true when the owner is not registered there or
  // has no scene.
  virtual bool layerInVisibleArea(int32_t layerIndex) = 0;

  // Flags the layer sets or clears on its owner.
  virtual void setEmittedThisFrame() = 0;
  virtual void requestRegistryUpdate() = 0;
  virtual void clearDrawnIntoRecord() = 0;
};
