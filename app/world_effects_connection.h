// What scene objects ask of the application when they play something or
// look at the current scene as a whole, answered by the application's
// game-world operations and its script-event queue.
#pragma once

#include "objects/world_effects.h"

class ApplicationWorldEffects : public WorldEffects {
 public:
  // The application's free-camera flag (APP_FLAG_2D_CAMERA).
  bool freeCameraView() const override;
  // False when the current scene's screen sprite lists the object as hidden.
  bool isObjectAllowedOnScreen(const GameObject& object) const override;
  // The current scene's point waypoint; false without a scene or one.
  bool findPointWaypoint(const char* name, Matrix34& out) override;
  // GameWorld::findWaypointPose ("Can't search waypoints: Create scene
  // first" without a scene).
  ZelkPose* findWaypointPose(const char* name, bool report) override;
  // Recorded by the current scene; false without one.
  bool play3dSound(const char* name, const Vector3& position, uintptr_t tag) override;
  // GameWorld::stopSoundEffects; false without the application.
  bool stopSoundEffects(const char* group) override;
  bool playGlobalSound(const char* name, float volume) override;
  // A one-shot particle in the current scene; "Can't play 3d particle [%s]:
  // scene not loaded" without one.
  bool play3dParticle(const char* name, const Matrix34& transform) override;
  // GameWorldCameras::addScriptEvent; false without the application.
  bool queueScriptEvent(const ScriptCall& call, const char* label) override;
};

// Connects the application's answers, with its main-character hand-over
// and ray test for the scene, and disconnects them (the defaults come
// back).
void connectWorldEffects();
void disconnectWorldEffects();
