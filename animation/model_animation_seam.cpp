// The seam animation: the skeleton gathered from the element meshes and the
// sequence texts compiled per channel.
#include "animation/model_animation_seam.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"

// Builds a name-sorted bone list on demand from the model's element meshes and answers bone
// queries from it, while playback is limited to parsing sequence text and storing the result per
// channel. The bone queries all go through skeleton(), which caches its list in mutable members,
// so even const calls may fill it. A bone's number is its position in that list. The bone map is a
// separate table that stays empty until rebuildBoneMap runs.
ModelAnimationSeam::ModelAnimationSeam(Model& model) : m_model(model) {}

const std::vector<ModelAnimationSeam::Bone>& ModelAnimationSeam::skeleton() const {
  if (m_built) return m_bones;
  const ZelkModelDefault* data = m_model.data();
  if (!data) return m_bones;  // asked again once the data is there
  for (const auto& element : data->elements) {
    if (!element) continue;
    for (const ZelkMesh& mesh : element->meshes) {
      for (const MeshBone& bone : mesh.bones) {
        // Meshes can share bones, so a name is taken only once and the first mesh that has it
        // supplies both matrices; later duplicates are dropped.
        const bool known = std::any_of(m_bones.begin(), m_bones.end(),
                                       [&](const Bone& b) { return b.name == bone.name; });
        if (!known) m_bones.push_back(Bone{bone.name, bone.bind, bone.offset, -1});
      }
    }
  }
  // findBone bisects with the same strcmp order, so the two must change together. Sorting also
  // settles the bone numbers, so it has to happen before any index is handed out.
  std::sort(m_bones.begin(), m_bones.end(),
            [](const Bone& a, const Bone& b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
  // Set even when no bone was found: from here on the list is fixed, and bone numbers and name
  // pointers taken from it stay good.
  m_built = true;
  return m_bones;
}

int32_t ModelAnimationSeam::findBone(const char* name) const {
  if (!name) return -1;
  const std::vector<Bone>& bones = skeleton();
  int32_t low = 0;
  int32_t high = int32_t(bones.size()) - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int order = std::strcmp(bones[size_t(middle)].name.c_str(), name);
    if (order == 0) return middle;
    if (order < 0) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

int32_t ModelAnimationSeam::boneCount() const { return int32_t(skeleton().size()); }

bool ModelAnimationSeam::boneMatrix(int32_t bone, Matrix34& out, bool second) const {
  const std::vector<Bone>& bones = skeleton();
  if (bone < 0 || bone >= int32_t(bones.size())) return false;
  out = second ? bones[size_t(bone)].second : bones[size_t(bone)].modelSpace;
  return true;
}

void ModelAnimationSeam::rebuildBoneMap() {
  const std::vector<Bone>& bones = skeleton();
  m_boneMap.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) m_boneMap[i] = int32_t(i);
}

int32_t ModelAnimationSeam::mappedBone(int32_t entry) const {
  if (entry < 0 || entry >= int32_t(m_boneMap.size())) return -1;
  return m_boneMap[size_t(entry)];
}

const char* ModelAnimationSeam::boneName(int32_t bone) const {
  const std::vector<Bone>& bones = skeleton();
  if (bone < 0 || bone >= int32_t(bones.size())) return nullptr;
  return bones[size_t(bone)].name.c_str();
}

bool ModelAnimationSeam::playSequence(const char* text, int32_t channel, int32_t mode) {
  if (channel != kBody && channel != kFace) return false;
  const char* given = text ? text : "";
  std::string wrapped;
  // A bare name such as walk becomes [x* walk]; empty text is passed to the parser as it is. The
  // wrapped string lives outside this block because given points into it.
  if (*given && !std::strchr(given, '[')) {
    wrapped = std::string("[x* ") + given + "]";
    given = wrapped.c_str();
  }
  // Parsing goes into a local first, so text that fails to parse leaves the channel's current
  // sequence untouched.
  AnimationSequence parsed;
  if (!parsed.parse(given)) return false;
  AnimationSequence& current = m_sequences[channel];
  if (mode == kAppend) {
    for (const AnimationSequenceEntry& entry : parsed.entries) current.entries.append(entry);
  } else {
    current = parsed;
  }
  return true;
}

bool ModelAnimationSeam::bindMesh(ZelkMesh& mesh, bool) {
  // A mesh is listed once however often it is bound, so a single unbind removes it. Only the
  // address is kept, not ownership.
  if (std::find(m_bound.begin(), m_bound.end(), &mesh) == m_bound.end()) m_bound.push_back(&mesh);
  return true;
}

void ModelAnimationSeam::unbindMesh(ZelkMesh& mesh) {
  m_bound.erase(std::remove(m_bound.begin(), m_bound.end(), &mesh), m_bound.end());
}

std::unique_ptr<ModelAnimation> createModelAnimationSeam(Model& model) {
  return std::make_unique<ModelAnimationSeam>(model);
}
