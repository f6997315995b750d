// The live objects of trigger, model, particle and light poses in the
// current scene: what poses ask of the world (geometry/pose_world.h),
// with the messages of each step. The poses keep handle values; they are
// resolved quietly here, since a pose expects its object to be gone at
// times (a script may delete it) and treats that as "no object".
#pragma once

#include "geometry/pose_world.h"

class GameObject;

class ScenePoseWorld : public PoseWorld {
 public:
  bool push(ZelkPose_Trigger& pose) override;
  bool create(ZelkPose_Trigger& pose, uint32_t flags) override;
  void release(ZelkPose_Trigger& pose) override;

  bool push(ZelkPose_Model& pose) override;
  bool create(ZelkPose_Model& pose, uint32_t flags) override;
  void release(ZelkPose_Model& pose) override;
  bool refresh(ZelkPose_Model& pose) override;
  void apply(ZelkPose_Model& pose, bool withAnimations) override;
  void clearObjectMark(ZelkPose_Model& pose) override;

  bool push(ZelkPose_Particle& pose) override;
  bool create(ZelkPose_Particle& pose, uint32_t flags) override;
  void release(ZelkPose_Particle& pose) override;
  bool refresh(ZelkPose_Particle& pose) override;
  void apply(ZelkPose_Particle& pose, bool withAnimations) override;
  void clearObjectMark(ZelkPose_Particle& pose) override;

  bool push(ZelkPose_Light& pose) override;
  bool create(ZelkPose_Light& pose, uint32_t flags) override;
  void release(ZelkPose_Light& pose) override;
  bool refresh(ZelkPose_Light& pose) override;
  void apply(ZelkPose_Light& pose, bool withAnimations) override;

  std::string currentSceneName() override;
  int32_t currentLightSetMode() override;
  std::vector<PlacedNpc> randomizedNpcs() override;
};

// The object of a stored handle value, or null for 0, a freed slot or an
// index outside the repository - without a message.
GameObject* resolvePoseObject(uint32_t value);

// Connects the scene's pose world, and disconnects it (poses then
// have no live objects).
void connectScenePoseWorld();
void disconnectScenePoseWorld();
