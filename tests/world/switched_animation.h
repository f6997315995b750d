// Door models for visibility tests: an animation that plays while the test
// says so (every one, or the ones listed), which opens the portal of the
// model that runs it, and the boxes the test scenes are built of.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "objects/model.h"
#include "tests/world/scene_world_fixture.h"

class SwitchedAnimation : public ModelAnimation {
 public:
  int32_t findBone(const char*) const override { return -1; }
  int32_t boneCount() const override { return 0; }
  bool boneMatrix(int32_t, Matrix34&, bool) const override { return false; }
  bool update(const TimeFrame&, bool) override { return true; }
  bool computePose(const TimeFrame&, bool, bool) override { return true; }
  bool prepareLayers() override { return true; }
  bool finishLayers() override { return true; }
  bool playSequence(const char*, int32_t, int32_t) override { return true; }
  bool isPlaying() const override {
    return allPlay || std::find(listed.begin(), listed.end(), this) != listed.end();
  }
  bool bindMesh(ZelkMesh&, bool) override { return true; }
  void unbindMesh(ZelkMesh&) override {}
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  // Every animation plays; else only the listed ones.
  static inline bool allPlay = false;
  static inline std::vector<const ModelAnimation*> listed;
};

inline std::unique_ptr<ModelAnimation> makeSwitchedAnimation(Model&) {
  return std::make_unique<SwitchedAnimation>();
}

// A box of those half sizes around the centre.
inline IntersectionOBBox boxAround(const Vector3& centre, const Vector3& half) {
  IntersectionOBBox box;
  box.setupHalfSizes(scene_world::at(centre.x, centre.y, centre.z), half);
  return box;
}
