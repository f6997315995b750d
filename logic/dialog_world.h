// What dialogs ask of the game world above them: the current scene's
// objects by name, voices and scene sounds, teleports, showing and hiding,
// particles, poses and links, the scene camera's shots and stack, the
// camera mode and the script event queue. The application connects its
// game-world operations; until it does, every answer is the default below
// (nothing found, nothing plays, nothing is queued).
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "objects/object_handle.h"

class CameraShotList;
class SceneSound;
class ScriptCall;

class DialogWorld {
 public:
  virtual ~DialogWorld() = default;

  // A particle of the current scene by name, silently; none when absent.
  virtual ObjectHandle findParticle(const char* name) { return ObjectHandle(); }
  // A game object of the current scene by name; "Can't find game object
  // with name [%s]" when `report`.
  virtual ObjectHandle findObject(const char* name, bool report) { return ObjectHandle(); }
  virtual ObjectHandle mainCharacter() { return ObjectHandle(); }

  // A model's voice track: start, test and stop.
  virtual bool objectVoice(ObjectHandle model, const char* voice) { return false; }
  virtual bool testVoice(ObjectHandle model) { return false; }
  virtual bool stopVoice(ObjectHandle model) { return false; }
  // The current scene's sounds of a channel by name.
  virtual bool playSceneSound(int32_t channel, const char* name, const char* source,
                              uint32_t flags) {
    return false;
  }
  virtual SceneSound* findSceneSound(int32_t channel, const char* name) { return nullptr; }
  virtual bool deleteSceneSound(int32_t channel, const char* name) { return false; }

  virtual bool teleportObject(ObjectHandle object, const char* destination) { return false; }
  // Shows or hides the object (one element of a model when named).
  virtual bool customizeObject(ObjectHandle object, bool shown, const char* element) {
    return false;
  }
  virtual bool setParticlePlaying(ObjectHandle particle, bool play) { return false; }
  virtual bool resetParticle(ObjectHandle particle) { return false; }

  // The world transform of a named object's bone (or of a waypoint).
  virtual bool getPose(Matrix34& out, const char* name, const char* bone) { return false; }
  // The slave follows the master.
  virtual void linkObjects(ObjectHandle slave, ObjectHandle master) {}

  // The current scene camera: run shots through its blender, or empty its
  // stack (which returns the view to the game camera).
  virtual bool runCameraShots(const CameraShotList& shots, const TimeFrame& frame) {
    return false;
  }
  virtual bool clearCameraStack(const TimeFrame& frame) { return false; }
  // The camera mode is Stillframe and the forced-player flag is off.
  virtual bool stillFrameMode() const { return false; }

  // Queues the call under the label, logging "<label>: Add script event
  // <call>".
  virtual bool queueScriptEvent(const ScriptCall& call, const char* label) { return false; }
};

// Null restores the defaults.
void setDialogWorld(DialogWorld* world);
// The connected implementation, or one that gives the defaults.
DialogWorld& dialogWorld();
// Whether an implementation is connected (not the defaults).
bool dialogWorldConnected();
