// The model's animation component while animation data cannot be played:
// the skeleton is taken from the model data's bones (every element mesh's
// bones, once each, sorted by name) and sequence texts are compiled and
// kept, but no layer advances and no pose is computed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_sequence.h"
#include "objects/model_services.h"

class ModelAnimationSeam : public ModelAnimation {
 public:
  struct Bone {
    std::string name;
    Matrix34 modelSpace{1.0f};  // the bone's bind transform
    Matrix34 second{1.0f};      // its offset transform
    int32_t parent = -1;        // the bone records carry no hierarchy
  };

  explicit ModelAnimationSeam(Model& model);

  int32_t findBone(const char* name) const override;
  int32_t boneCount() const override;
  bool boneMatrix(int32_t bone, Matrix34& out, bool second) const override;

  bool update(const TimeFrame&, bool) override { return true; }
  bool computePose(const TimeFrame&, bool, bool) override { return true; }
  bool prepareLayers() override { return true; }
  bool finishLayers() override { return true; }
  // A text without "[" is a bare animation name and plays as "[x* name]".
  bool playSequence(const char* text, int32_t channel, int32_t mode) override;
  bool bindMesh(ZelkMesh& mesh, bool fixedFunction) override;
  void unbindMesh(ZelkMesh& mesh) override;

  // The bone map maps entry k to skeleton bone k; it is empty until the
  // first rebuild. The seam holds no animations and no layer values: the
  // list is empty and every value 0.
  void rebuildBoneMap() override;
  int32_t mappedBone(int32_t entry) const override;
  const char* boneName(int32_t bone) const override;

  // Nothing of the layers is kept in a saved game yet.
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  // What each channel was last given to play (body 0, face 1).
  const AnimationSequence& sequence(int32_t channel) const { return m_sequences[channel]; }
  int32_t boundMeshCount() const { return int32_t(m_bound.size()); }

 private:
  // Builds the skeleton once the model data is ready.
  const std::vector<Bone>& skeleton() const;

  Model& m_model;
  mutable std::vector<Bone> m_bones;
  mutable bool m_built = false;
  std::vector<int32_t> m_boneMap;
  AnimationSequence m_sequences[2];
  std::vector<ZelkMesh*> m_bound;
};

// The factory the application connects (setModelAnimationFactory).
std::unique_ptr<ModelAnimation> createModelAnimationSeam(Model& model);
