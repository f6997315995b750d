// What scene objects ask of the application above them when they play
// something or look at the current scene as a whole: the free-camera flag,
// the current screen's hidden lists, point waypoints, sounds, particle
// effects and the script-event queue. The application connects its
// implementation; until it does, every answer is the default below
// (no free camera, everything in screen, no waypoint, nothing plays, no
// event is queued).
#pragma once

#include <cstdint>

#include "core/matrix34.h"
#include "core/vector3.h"

class GameObject;
class ScriptCall;
class ZelkPose;

class WorldEffects {
 public:
  virtual ~WorldEffects() = default;

  // The application's free-camera flag: visibility by the camera frustum
  // instead of the scene's visibility areas.
  virtual bool freeCameraView() const { return false; }
  // False when the current screen sprite lists the object as hidden (a
  // model in its hidden objects, a particle in its hidden particles).
  virtual bool isObjectAllowedOnScreen(const GameObject& object) const {
    (void)object;
    return true;
  }
  // The current scene's point waypoint of that name; false when none.
  virtual bool findPointWaypoint(const char* name, Matrix34& out) {
    (void)name, (void)out;
    return false;
  }
  // The current scene's waypoint pose of that name, or null (the scene's
  // own lookup logs the miss when `report` is set).
  virtual ZelkPose* findWaypointPose(const char* name, bool report) {
    (void)name, (void)report;
    return nullptr;
  }
  // A sound alias at a world position; `tag` groups sounds for a later stop
  // (0: none). True when it plays.
  virtual bool play3dSound(const char* name, const Vector3& position, uintptr_t tag) {
    (void)name, (void)position, (void)tag;
    return false;
  }
  // Stops the sound effects started under the group name; false when
  // nothing can stop them.
  virtual bool stopSoundEffects(const char* group) {
    (void)group;
    return false;
  }
  virtual bool playGlobalSound(const char* name, float volume) {
    (void)name, (void)volume;
    return false;
  }
  // Starts a particle effect at a world transform in the current scene.
  virtual bool play3dParticle(const char* name, const Matrix34& transform) {
    (void)name, (void)transform;
    return false;
  }
  // Copies the call into the script engine's queue under the label.
  virtual bool queueScriptEvent(const ScriptCall& call, const char* label) {
    (void)call, (void)label;
    return false;
  }
};

// Null restores the defaults.
void setWorldEffects(WorldEffects* effects);
// The connected implementation, or one that gives the defaults.
WorldEffects& worldEffects();
// Whether an implementation is connected (not the defaults).
bool worldEffectsConnected();
