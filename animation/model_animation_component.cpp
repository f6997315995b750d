// The model animation component: its layers and sequences, the skeleton's
// bones entering and leaving the bone table, the bone map's rebuild and what
// the model and its script class read of the bones and layers.
#include "animation/model_animation_component.h"

#include <cstring>
#include <string>

#include "core/block_pool.h"
#include "core/log.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"

// Keeps a model's two animation layers and its bone table in step. Binding a skeleton adds its
// bones and can mark the table dirty; rebuildBoneMap later settles the order and then maps the
// pushed meshes and the animation instances against it. Sequences, given compiled or as text, go
// to one layer and mark the component active, which is what advance looks at. The bone getters
// that take an index check it first and answer false, -1 or null when it is out of range.
void clearPoseTransform(PoseTransform& pose) {
  for (float& v : pose.rotation) v = 0.0f;
  for (float& v : pose.position) v = 0.0f;
  for (float& v : pose.scale) v = 0.0f;
}

namespace {

using ComponentPool = BlockPool<sizeof(ModelAnimationComponent), 4096>;

}  // namespace

void* ModelAnimationComponent::operator new(size_t size) {
  return ComponentPool::allocate(size);
}

// Deleting through a ModelAnimation pointer still ends here, because the destructor is virtual,
// and size is then that of the whole component.
void ModelAnimationComponent::operator delete(void* block, size_t size) {
  ComponentPool::deallocate(block, size);
}

ModelAnimationComponent::ModelAnimationComponent(Model& model)
    : m_model(model),
      m_boneTable(&model),
      m_layers{AnimationLayer(model), AnimationLayer(model)} {
  // All ten values are zero, the scale and the rotation's w included: rootMotion adds 1 to the
  // stored w, so an empty accumulator reads as no turn.
  clearPoseTransform(m_rootMotion);
}

ModelAnimationComponent::~ModelAnimationComponent() {
  // A scene's release frees its models' components one after another, cold:
  // resetting each layer's timers and pending sequence would write lines
  // that are freed right after.
  for (auto& layer : m_layers) layer.destroyAll();
}

bool ModelAnimationComponent::playSequence(const AnimationSequence& sequence, int32_t layer,
                                           int32_t sequenceId, bool startFlag, bool replace,
                                           bool entryOption) {
  if (layer != 0 && layer != 1) return false;
  // The id picks one of the five weights of every bone.
  if (sequenceId < 0 || sequenceId >= int32_t(AnimationLayer::kChannelCount)) return false;
  // The layer takes an append flag, the reverse of replace, hence the negation.
  const bool result = m_layers[layer].addSequence(sequence, uint32_t(sequenceId), startFlag,
                                                   !replace, entryOption);
  // Without this bit advance returns early unless a recompute is wanted. It is set even when the
  // layer refuses the sequence; advance then drops it again if neither layer holds an instance or
  // a pending entry.
  m_flags |= kLayersActive;
  return result;
}

bool ModelAnimationComponent::isAnyLayerBusy() const {
  return m_layers[0].isBusy() || m_layers[1].isBusy();
}

bool ModelAnimationComponent::prepareLayers() {
  // Both calls run before their answers are joined. Written directly into the && below, a failing
  // body layer would keep the face layer from being pushed.
  const bool body = m_layers[0].pushAll();
  const bool face = m_layers[1].pushAll();
  return body && face;
}

bool ModelAnimationComponent::finishLayers() {
  // Kept apart from the && for the same reason as in prepareLayers: the face layer has to be
  // popped even when the body layer answers false.
  const bool body = m_layers[0].popAll();
  const bool face = m_layers[1].popAll();
  return body && face;
}

void ModelAnimationComponent::stopLayers() {
  for (auto& layer : m_layers) {
    layer.stop();
  }
  // The bones go last, since the layers' instances carry track maps onto them.
  m_boneTable.releaseBones();
}

void ModelAnimationComponent::applyLayerSettings(const ModelAnimation& other) {
  // The cast gives null for another kind of ModelAnimation; nothing is copied then, nor when the
  // source is this component.
  const auto* source = dynamic_cast<const ModelAnimationComponent*>(&other);
  if (!source || source == this) return;
  for (int32_t i = 0; i < 2; ++i) m_layers[i].copyState(source->m_layers[i]);
}

bool ModelAnimationComponent::bindSkeleton(const ZelkMesh& skeleton, bool markDirty) {
  const bool added = m_boneTable.addSkeleton(skeleton);
  // The mark doesn't depend on what addSkeleton answered. The rebuild itself waits for the next
  // rebuildBoneMap, so several meshes bound in a row share one.
  if (markDirty) m_boneTable.flags |= BoneTable::kDirty;
  return added;
}

void ModelAnimationComponent::releaseSkeleton(const ZelkMesh& skeleton) {
  m_boneTable.releaseSkeleton(skeleton);
}

bool ModelAnimationComponent::bindMesh(ZelkMesh& mesh, bool) {
  // A mesh without bones has nothing to add and counts as bound.
  if (mesh.bones.empty()) return true;
  return bindSkeleton(mesh, true);
}

void ModelAnimationComponent::unbindMesh(ZelkMesh& mesh) {
  if (!mesh.bones.empty()) releaseSkeleton(mesh);
}

void ModelAnimationComponent::remapPushedMeshes() {
  ZelkModelDefault* data = m_model.data();
  if (!data) return;
  for (const std::unique_ptr<ModelElement>& element : m_model.elements) {
    if (!element) continue;
    const int32_t index = element->index();
    // An element's index may have no data behind it; such elements are passed over, which keeps
    // the dereference below valid.
    if (index < 0 || index >= int32_t(data->elements.size()) || !data->elements[size_t(index)]) {
      continue;
    }
    ModelElementData& elementData = *data->elements[size_t(index)];
    for (int32_t lod = 0; lod < ModelElement::kLods; ++lod) {
      ModelElementLod& level = element->lods[lod];
      if (!level.pushed()) continue;
      m_boneTable.remapMeshSkeleton(elementData.meshes[lod], level.boneIndices,
                                    elementData.name.c_str());
    }
  }
}

void ModelAnimationComponent::rebuildBoneMap() {
  // advance and computeBones both call this on entry, so the usual case, an unchanged bone set,
  // has to leave at once.
  if (!m_boneTable.dirty()) return;
  // Ordering comes before the remapping below, which works from its result.
  m_boneTable.order();
  // Cleared ahead of the model data check, so a model without data doesn't order its bones again
  // on each call.
  m_boneTable.flags &= ~BoneTable::kDirty;
  // Without the default model data (missing, broken or another kind) no
  // mesh and no instance is remapped.
  if (!m_model.data()) return;
  remapPushedMeshes();
  for (auto& layer : m_layers) {
    for (int32_t i = 0; i < layer.instanceCount(); ++i) {
      if (AnimationInstance* instance = layer.instance(i)) instance->bindBones();
    }
  }
}

bool ModelAnimationComponent::buildAnimationMap(const ZelkAnimData& data, IntList& trackMap,
                                                int32_t channel) {
  return m_boneTable.buildAnimationMap(data, trackMap, channel);
}

int32_t ModelAnimationComponent::findBone(const char* name) const {
  return name ? m_boneTable.find(name) : -1;
}

int32_t ModelAnimationComponent::boneCount() const { return m_boneTable.boneCount(); }

bool ModelAnimationComponent::boneMatrix(int32_t bone, Matrix34& out, bool second) const {
  if (bone < 0 || bone >= m_boneTable.boneCount()) return false;
  const BoneRecord& record = m_boneTable.bones[size_t(bone)];
  // modelMatrix is what computeBones last wrote for this bone; a bone outside the posed part of
  // the order keeps its earlier matrix.
  out = second ? record.bindMatrix : record.modelMatrix;
  return true;
}

bool ModelAnimationComponent::boneRestHeight(int32_t bone, float& height) const {
  if (bone < 0 || bone >= m_boneTable.boneCount()) return false;
  const BoneRecord& record = m_boneTable.bones[size_t(bone)];
  // A record stays in the table while a skeleton uses it: that is the
  // bone's presence.
  if (record.refCount <= 0) return false;
  // This is the y of the rest position, not of the current pose, so playing animations don't
  // change it.
  height = record.rest.position[1];
  return true;
}

int32_t ModelAnimationComponent::boneParent(int32_t bone) const {
  if (bone < 0 || bone >= m_boneTable.boneCount()) return -1;
  const int32_t parent = m_boneTable.bones[size_t(bone)].parent;
  // A stored parent outside the table is reported as -1, in line with computeBones, which treats
  // such a bone as a root.
  return parent >= 0 && parent < m_boneTable.boneCount() ? parent : -1;
}

int32_t ModelAnimationComponent::mappedBone(int32_t entry) const {
  if (entry < 0 || entry >= int32_t(m_boneTable.ordered.size())) return -1;
  // The argument is a place in the order and the answer is an index into the bone records: with an
  // order of {4, 2}, entry 1 gives bone 2.
  return m_boneTable.ordered[size_t(entry)];
}

const char* ModelAnimationComponent::boneName(int32_t bone) const {
  if (bone < 0 || bone >= m_boneTable.boneCount()) return nullptr;
  return m_boneTable.bones[size_t(bone)].name;
}

int32_t ModelAnimationComponent::animationCount() const {
  return m_layers[0].instanceCount() + m_layers[1].instanceCount();
}

const char* ModelAnimationComponent::animationName(int32_t index) const {
  if (index < 0) return nullptr;
  for (const auto& layer : m_layers) {
    // One index runs through both layers. With 3 body instances, index 4 fails here, is lowered by
    // 3 and finds instance 1 of the face layer.
    if (index < layer.instanceCount()) {
      const AnimationInstance* instance = layer.instance(index);
      return instance ? instance->name : nullptr;
    }
    index -= layer.instanceCount();
  }
  return nullptr;
}

float ModelAnimationComponent::bodyPeriod() const { return float(m_layers[0].queueEnd()); }

float ModelAnimationComponent::activeSpeed(int32_t key) const {
  // A negative key has to be caught before the cast, which would turn -1 into 4294967295.
  return key < 0 ? 0.0f : m_layers[0].activeSpeed(uint32_t(key));
}

float ModelAnimationComponent::activeDirection(int32_t key) const {
  return key < 0 ? 0.0f : m_layers[0].activeDirection(uint32_t(key));
}

float ModelAnimationComponent::blendedPosition(int32_t key) const {
  return key < 0 ? 0.0f : m_layers[0].blendedPosition(uint32_t(key));
}

bool ModelAnimationComponent::playSequence(const char* text, int32_t channel, int32_t mode) {
  if (channel != kBody && channel != kFace) return false;
  const char* given = text ? text : "";
  // Declared outside the block below because given may point into it, and that text must live
  // until parse has read it.
  std::string wrapped;
  // A bare name is wrapped; a text of blanks only is an empty sequence, not
  // an animation without a name.
  if (std::strspn(given, " \r\n") < std::strlen(given) && !std::strchr(given, '[')) {
    wrapped = std::string("[x* ") + given + "]";
    given = wrapped.c_str();
  }
  AnimationSequence sequence;
  // A text that doesn't parse leaves before the layer is touched, so the layer keeps what it had.
  if (!sequence.parse(given)) return false;
  const int32_t weightChannel = channel == kFace ? 3 : 0;
  // The channel doubles as the layer index. Only kAppend keeps the earlier entries, so an idle
  // sequence replaces them too.
  return playSequence(sequence, channel, weightChannel, mode == kIdle, mode != kAppend, false);
}

std::unique_ptr<ModelAnimation> createModelAnimationComponent(Model& model) {
  return std::make_unique<ModelAnimationComponent>(model);
}
