// What poses ask of the world above geometry: the live objects of trigger,
// model, particle and light poses (finding, creating, placing and releasing
// them in the current scene, with the messages of those steps), and what
// the NPC choice reads of the current scene. The world implements it and
// the application connects it; until then no pose has a live object: every
// push and create succeeds without one, and there is no current scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vector3.h"

class ZelkPose_Light;
class ZelkPose_Model;
class ZelkPose_Particle;
class ZelkPose_Trigger;

class PoseWorld {
 public:
  virtual ~PoseWorld() = default;

  // The life of each kind's live object; the pose's operations of the same
  // names forward here.
  virtual bool push(ZelkPose_Trigger& pose) { return (void)pose, true; }
  virtual bool create(ZelkPose_Trigger& pose, uint32_t flags) { return (void)pose, (void)flags, false; }
  virtual void release(ZelkPose_Trigger& pose) { (void)pose; }

  virtual bool push(ZelkPose_Model& pose) { return (void)pose, true; }
  virtual bool create(ZelkPose_Model& pose, uint32_t flags) { return (void)pose, (void)flags, true; }
  virtual void release(ZelkPose_Model& pose) { (void)pose; }
  virtual bool refresh(ZelkPose_Model& pose) { return (void)pose, true; }
  virtual void apply(ZelkPose_Model& pose, bool withAnimations) { (void)pose, (void)withAnimations; }
  virtual void clearObjectMark(ZelkPose_Model& pose) { (void)pose; }

  virtual bool push(ZelkPose_Particle& pose) { return (void)pose, true; }
  virtual bool create(ZelkPose_Particle& pose, uint32_t flags) { return (void)pose, (void)flags, true; }
  virtual void release(ZelkPose_Particle& pose) { (void)pose; }
  virtual bool refresh(ZelkPose_Particle& pose) { return (void)pose, true; }
  virtual void apply(ZelkPose_Particle& pose, bool withAnimations) { (void)pose, (void)withAnimations; }
  virtual void clearObjectMark(ZelkPose_Particle& pose) { (void)pose; }

  virtual bool push(ZelkPose_Light& pose) { return (void)pose, true; }
  virtual bool create(ZelkPose_Light& pose, uint32_t flags) { return (void)pose, (void)flags, true; }
  virtual void release(ZelkPose_Light& pose) { (void)pose; }
  virtual bool refresh(ZelkPose_Light& pose) { return (void)pose, true; }
  virtual void apply(ZelkPose_Light& pose, bool withAnimations) { (void)pose, (void)withAnimations; }

  // The current scene as the NPC choice reads it: its name ("" without
  // one), its light-set mode (0 morning, 1 day, 2 evening, 3 nighttime) and
  // the randomized NPCs standing in it.
  struct PlacedNpc {
    std::string resource;
    int32_t textureSet = 0;
    Vector3 position;
  };
  virtual std::string currentSceneName() { return std::string(); }
  virtual int32_t currentLightSetMode() { return 1; }
  virtual std::vector<PlacedNpc> randomizedNpcs() { return {}; }
};

// Null restores the answers without a world.
void setPoseWorld(PoseWorld* world);
PoseWorld& poseWorld();
// Whether a world is connected (not the answers without one).
bool poseWorldConnected();
