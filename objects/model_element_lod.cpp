// One level of detail of a model element: its push (materials with their
// textures, bone matrices, the CPU-skinned instance in fixed-function mode,
// instancing groups), its pop and release, and its skinning update.
#include <cmath>
#include <cstring>

#include "core/game_time.h"
#include "core/log.h"
#include "core/random.h"
#include "geometry/mesh_anim_instance.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/model_settings.h"
#include "platform/crt_random.h"
#include "render/video_system.h"

namespace {

// Builds one level of detail of an element, keeps its bone matrices current and takes it down
// again. The push sizes the bone tables, makes a material instance for each mesh part, creates a
// CPU-skinned copy where a fixed-function device needs one, and may join the mesh's instancing
// groups. The pop undoes this and has to come before a release or another push. Between the two,
// updateBones plays the mesh's baked track or builds the matrices from the model's animation, then
// feeds the CPU copy if there is one.
bool fixedFunctionVideo() { return g_video && g_video->device.isFixedFunction(); }

// Materials drawn with per-light passes: every shaded kind but the unlit
// ones, the sprite kinds and the plain kind.
bool litMaterial(const MaterialInstance& m) {
  const int32_t type = m.type();
  return type >= 0 && type <= 57 && type != 16 && type != 17;
}

// The water kinds draw a mirrored view of the scene.
bool reflectiveMaterial(const MaterialInstance& m) {
  const int32_t type = m.type();
  return type >= 26 && type <= 28;
}

// Both tests matter: updateBones computes frames - 1 in unsigned arithmetic, which would wrap
// around for a count of zero.
bool hasBakedAnimation(const ZelkMesh& mesh) {
  return (mesh.flags & ZelkMesh::kBakedAnimation) != 0 && mesh.baked.frames > 0;
}

// Static props join the meshes' instancing groups: something opaque to
// draw, no bones, no reflection, no skeleton and no special draw.
bool joinsInstanceGroups(ModelElement& element, const ZelkMesh& mesh) {
  Model& model = element.model();
  bool opaquePart = false;
  for (const std::unique_ptr<MeshPart>& part : mesh.parts) {
    if (part && part->material.header.opacity != 0.0f) opaquePart = true;
  }
  if (!opaquePart || !mesh.bones.empty()) return false;
  // The push sets this flag from the level's materials before it asks, so that order must stay.
  if (element.flags & ModelElement::kReflective) return false;
  if (model.flags & (Model::kHasSkeleton | Model::kShadowReceiver | Model::kGridDebug)) return false;
  ModelAnimation* animation = model.animation();
  return !(animation && animation->findBone("bip01") >= 0);
}

}  // namespace

ModelElementLod::~ModelElementLod() {
  // The element's release has usually emptied the level already; only what
  // it would still report or free is looked at again (the vectors free
  // their own memory).
  if (pushed() || !materials.empty() || animInstance) release();
}

// A failure comes in two kinds. A bad index, or a level that is still filled, returns before
// anything is built. A material that cannot be allocated also gives false, but the level is then
// pushed with everything else in place, so it still needs its pop.
bool ModelElementLod::push(ModelElement& element, ZelkModelDefault& data, int32_t elementIndex,
                           int32_t lod, int32_t textureSet) {
  randomPhase = float(randomUnit());
  // Narrowing to float can round up to 1: 0.99999999 becomes 1.0f. The phase is kept in 0 up to
  // but not including 1.
  if (randomPhase >= 1.0f) randomPhase = 0.0f;
  if (pushed() || !materials.empty()) {
    return logError("Can't PUSH model element lod: POP first");
  }
  if (elementIndex < 0 || elementIndex >= int32_t(data.elements.size()) ||
      !data.elements[size_t(elementIndex)] || lod < 0 || lod >= ModelElement::kLods) {
    return false;
  }
  ModelElementData& elementData = *data.elements[size_t(elementIndex)];
  ZelkMesh& mesh = elementData.meshes[lod];
  Model& model = element.model();
  bool result = true;

  flags |= kPushed;
  // A fresh counter draws its random start at the first thinned update.
  setCounter(1);
  boneMatrices.assign(mesh.bones.size(), Matrix34(1.0f));
  // -1 marks a bone that the animation does not have; updateBones then leaves that bone at its
  // mesh offset.
  boneIndices.assign(mesh.bones.size(), -1);
  if (ModelAnimation* animation = model.animation()) {
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
      boneIndices[i] = animation->findBone(mesh.bones[i].name.c_str());
    }
  }

  const bool baked = hasBakedAnimation(mesh);
  if (!baked && fixedFunctionVideo()) {
    // An element whose name starts with "bg_" gets no CPU copy, so in fixed-function mode drawPart
    // draws it from the shared mesh without skinning.
    if (std::strncmp(elementData.name.c_str(), "bg_", 3) == 0) {
      logInfo("FFP optimization: Disable animations on object [%s](%i)", model.instanceName(),
              int(lod));
    } else if (!mesh.bones.empty()) {
      MeshAnimInstance* instance = data.createAnimInstance(elementIndex, lod);
      bool ok = instance != nullptr;
      if (ok) {
        ModelResource& resource = model.resource();
        // The holder is asked to allocate only when neither the data nor the holder is allocated
        // yet. If that fails too, the instance is kept unallocated, which is why the pop tests
        // allocated() before it deallocates.
        const bool allocated = data.allocated || resource.holder.isAllocated() ||
                               resource.holder.allocate();
        if (allocated) ok = instance->allocate(model.instanceName(), elementData.name.c_str());
      }
      if (ok) {
        animInstance = instance;
        animMesh = &mesh;
      } else {
        // The mesh's list owns the instance, so the mesh must destroy it. animInstance stays null,
        // drawPart falls back to the mesh, and the push does not fail for this.
        if (instance) {
          if (instance->allocated()) instance->deallocate(0);
          mesh.destroyAnimInstance(instance);
        }
        logError("Can't create element lod mesh instance [%i:%i]", int(elementIndex), int(lod));
      }
    }
  }

  flags &= ~(kLit | kReflective);
  maxOrder = 0;
  materials.clear();
  materials.reserve(mesh.parts.size());
  // Each mesh part gets an entry, even a null one or one whose material failed, so that a part
  // index means the same in materials and in the mesh.
  for (size_t i = 0; i < mesh.parts.size(); ++i) {
    auto part = std::make_unique<ModelElementPart>();
    if (mesh.parts[i]) part->material.setup(mesh.parts[i]->material);
    MaterialInstance& material = part->material;
    if (!material.allocated && !material.allocate(textureSet)) {
      logError("Can't allocate material %i for element [%s] texture %i", int(i),
               elementData.name.c_str(), int(textureSet));
      result = false;
    }
    if (litMaterial(material)) flags |= kLit;
    if (reflectiveMaterial(material)) flags |= kReflective;
    if (material.stateCounter > maxOrder) maxOrder = material.stateCounter;
    materials.push_back(std::move(part));
  }
  if (reflective()) element.flags |= ModelElement::kReflective;

  // The pop unbinds under the same baked test, which keeps the two calls paired.
  if (!baked) {
    if (ModelAnimation* animation = model.animation()) {
      animation->bindMesh(mesh, fixedFunctionVideo());
    }
  }
  // Decided once: the pop leaves exactly the groups this push joined.
  m_instanced = joinsInstanceGroups(element, mesh);
  if (m_instanced) mesh.registerInstance(element, elementIndex);

  element.flags |= ModelElement::kLodChanged | ModelElement::kBoxesRecomputed;
  if (result) {
    flags |= kPushedOk;
  } else {
    flags &= ~kPushedOk;
  }
  return result;
}

bool ModelElementLod::pop(ModelElement& element, ZelkModelDefault* data, int32_t elementIndex,
                          int32_t lod, bool flag) {
  if (!pushed()) return logError("Can't pop model LOD element: push first");
  flags &= ~(kPushedOk | kPushed);
  // Empty matrices also switch updateBones off for this level, since it returns when their count
  // differs from the mesh's bones.
  boneMatrices.clear();
  boneMatrices.shrink_to_fit();
  // The copy has to go back through the mesh that owns it, deallocated first; the pointers are
  // then cleared so that neither drawPart nor the destructor sees a destroyed instance.
  if (animInstance && animMesh) {
    if (animInstance->allocated()) animInstance->deallocate(0);
    animMesh->destroyAnimInstance(animInstance);
  }
  animInstance = nullptr;
  animMesh = nullptr;
  for (std::unique_ptr<ModelElementPart>& part : materials) {
    if (part) part->material.release(flag ? 1 : 0);
  }
  materials.clear();

  // The mesh is found again through the data, which may be null. The materials and the CPU copy
  // have been given back by then, and only the unbinding and the leaving of groups need the mesh.
  ZelkMesh* mesh = nullptr;
  if (data && elementIndex >= 0 && elementIndex < int32_t(data->elements.size()) &&
      data->elements[size_t(elementIndex)] && lod >= 0 && lod < ModelElement::kLods) {
    mesh = &data->elements[size_t(elementIndex)]->meshes[lod];
  }
  if (mesh) {
    if (!hasBakedAnimation(*mesh)) {
      if (ModelAnimation* animation = element.model().animation()) animation->unbindMesh(*mesh);
    }
    if (m_instanced) mesh->unregisterInstance(element, elementIndex);
  }
  m_instanced = false;
  flags &= ~(1u << 0 | 1u << 1 | kLit);
  return true;
}

// Reports what a missed pop left behind and empties the containers. Giving back the CPU copy, the
// animation binding and the group membership is the pop's work, so the pop comes first.
void ModelElementLod::release() {
  if (pushed()) logError("Pop model element lod before releasing");
  if (!materials.empty()) logError("Model lod materials not deallocated");
  if (animInstance) logError("Model lod instance not deallocated");
  materials.clear();
  boneMatrices.clear();
  boneIndices.clear();
}

void ModelElementLod::updateBones(ModelElement& element, ZelkMesh& mesh, bool forced, int32_t lod) {
  const size_t bones = mesh.bones.size();
  if (bones == 0 || boneMatrices.size() != bones) return;
  Model& model = element.model();

  if (hasBakedAnimation(mesh)) {
    const MeshBakedAnimation& baked = mesh.baked;
    const uint32_t frames = baked.frames;
    // The track stores all frames of bone 0, then all of bone 1, and so on, so frames times bones
    // matrices must be there before any is read.
    if (baked.matrices.size() < size_t(frames) * bones) return;
    const double time = g_gameTime ? g_gameTime->total : 0.0;
    // The position is a fraction of one loop, shifted by the level's phase so that copies of a
    // model do not move in step. With rate 0.5, time 3.25 and phase 0 it is 0.625; five frames
    // scale that to 2.5, which blends frames 2 and 3 with t = 0.5. fmod keeps the sign of its
    // input, hence the correction for negative values.
    double position = std::fmod(double(baked.rate) * time + double(randomPhase), 1.0);
    if (position < 0.0) position += 1.0;
    position *= double(frames - 1);
    uint32_t first = uint32_t(position);
    if (first >= frames) first = frames - 1;
    // With a single frame the position is 0 and both ends of the blend are frame 0.
    const uint32_t second = first + 1 >= frames ? 0 : first + 1;
    const float t = float(position - double(first));
    for (size_t b = 0; b < bones; ++b) {
      const Matrix34* track = &baked.matrices[b * frames];
      lerpTransform(t, track[first], track[second], boneMatrices[b]);
    }
    element.flags |= ModelElement::kLodChanged | ModelElement::kBoxesRecomputed;
    return;
  }
  // A newly computed pose must reach the skin as much as a forced refresh.
  // The programmable path draws the mesh with these matrices as its bone
  // palette, so they follow the pose with or without a CPU-skinned copy.
  if (forced || (model.flags & Model::kPoseComputed)) {
    ModelAnimation* animation = model.animation();
    for (size_t b = 0; b < bones; ++b) {
      // The offset is the starting point and the animation's matrix is applied on top of it; a
      // bone the animation cannot supply keeps the offset alone.
      boneMatrices[b] = mesh.bones[b].offset;
      Matrix34 current;
      if (animation && boneIndices.size() == bones && boneIndices[b] >= 0 &&
          animation->boneMatrix(boneIndices[b], current)) {
        current.transform(boneMatrices[b]);
      }
    }
    element.flags |= ModelElement::kLodChanged | ModelElement::kBoxesRecomputed;
  }
  if (!animInstance) return;

  // Only the CPU skinning is skipped for a hidden element; its matrices above have already
  // followed the pose.
  if (!(element.flags & ModelElement::kVisible) || !(model.flags & Model::kVisible) ||
      !model.shownAndPresent()) {
    return;
  }
  const ModelSettings& settings = modelSettings();
  if (settings.enableFfpAnimationLodUpdate) {
    const int32_t n = settings.ffpAnimationLodUpdatePeriod[lod];
    const uint32_t c = counter();
    // A counter of 0 or 1 draws a random start from 1 to 200, which spreads the elements over
    // different frames. It then counts up to 199 and returns to 1, so the next update draws a new
    // start. The counter has to fit in the top byte of the flags.
    const uint32_t v = c <= 1 ? 1u + uint32_t(platform::rand()) % 200u : c;
    setCounter(v + 1 >= 200 ? 1 : v + 1);
    // With a period of 4, only counts such as 4, 8 and 12 skin the mesh; a period of 1 or less
    // skips nothing. The counter has already advanced, so a skipped update still brings the next
    // one closer.
    if (n > 1 && v % uint32_t(n) != 0) return;
  }
  if (animInstance->update(boneMatrices)) animInstance->uploadAll();
}
