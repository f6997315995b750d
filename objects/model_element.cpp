// A model element's life: construction from the model data, showing and
// hiding, push and pop of its three levels of detail, the level choice by
// camera distance, its boxes and visibility, skinning and wave parameters.
#include "objects/model_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/block_pool.h"
#include "core/log.h"
#include "geometry/light_set.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_resource.h"

// The instancing groups set and clear the element's flag by this value.
static_assert(ModelElement::kInstanced == kElementFlagInstanced, "instanced flag differs");

// Returned by reference so that callers can switch the extra messages on as well as read the
// setting; it starts switched off.
bool& modelVerboseLog() {
  static bool verbose = false;
  return verbose;
}

namespace {

// Enough for the elements of a few thousand models.
using ElementPool = BlockPool<sizeof(ModelElement), 8192>;

}  // namespace

// Each block has the size of a ModelElement. Memory taken here has to go back through the operator
// delete below, to the same pool.
void* ModelElement::operator new(size_t size) {
  return ElementPool::allocate(size);
}

void ModelElement::operator delete(void* block, size_t size) {
  ElementPool::deallocate(block, size);
}

// When the model has no data, or none for this index, the element is still made but stays hidden;
// name() then returns "NULL" and mesh() null, so both can still be called.
ModelElement::ModelElement(Model& model, int32_t index) : m_model(model), m_index(index) {
  ZelkModelDefault* data = model.data();
  if (!data || index < 0 || index >= int32_t(data->elements.size()) ||
      !data->elements[size_t(index)]) {
    return;
  }
  const ModelElementData& elementData = *data->elements[size_t(index)];
  if (elementData.flags & ModelElementData::kHidden) {
    if (modelVerboseLog()) {
      logInfo("Hide custom model [%s] element [%s]", model.instanceName(),
              elementData.name.c_str());
    }
  } else {
    flags |= kShown;
  }
  // One such element marks the whole model, and building its other elements does not clear the bit
  // again.
  if (elementData.flags & ModelElementData::kNoRootBone) model.flags |= Model::kNoRootBone;
}

// Only reports what was left undone. release() clears both the shown bit and the light handles, so
// it has to run before deletion; the instanced bit is not cleared by it.
ModelElement::~ModelElement() {
  if (shown() || !lightHandles.empty()) {
    logError(" Can't right delete model [%s] element: Release first", m_model.instanceName());
  }
  if (flags & kInstanced) {
    logError("Can't release model [%s] element [%s]: Release static instance first",
             m_model.instanceName(), name());
  }
  // Each level releases itself as it goes.
}

// Gives the text "NULL" and not a null pointer, so the result can go straight into a log format.
// The name belongs to the model data and must not be kept beyond it.
const char* ModelElement::name() const {
  ZelkModelDefault* data = m_model.data();
  if (!data || m_index < 0 || m_index >= int32_t(data->elements.size()) ||
      !data->elements[size_t(m_index)]) {
    return "NULL";
  }
  return data->elements[size_t(m_index)]->name.c_str();
}

ZelkMesh* ModelElement::mesh(int32_t lod) const {
  ZelkModelDefault* data = m_model.data();
  if (!data || lod < 0 || lod >= kLods || m_index < 0 ||
      m_index >= int32_t(data->elements.size()) || !data->elements[size_t(m_index)]) {
    return nullptr;
  }
  return &data->elements[size_t(m_index)]->meshes[lod];
}

bool ModelElement::setShown(bool show) {
  logInfo("%s object element [%s.%s] (%s)", show ? "Show" : "Hide", m_model.instanceName(), name(),
          m_model.resource().name());
  if (show) {
    flags |= kShown;
    // Whole receivers and grid models do not become visible here, because the scene's own switches
    // decide that in updateVisibility.
    const bool wholeReceiver = (m_model.flags & Model::kShadowReceiver) &&
                               !(m_model.flags & Model::kPartialReceiver);
    if (!wholeReceiver && !(m_model.flags & Model::kGridDebug)) flags |= kVisible;
  } else {
    flags &= ~(kShown | kVisible);
  }
  // For a model that is not shown and present, only the flags change.
  if (!m_model.shownAndPresent()) return true;
  if (!show) return pop(false);
  // A model not yet registered pushes its shown elements itself; pushing
  // here too would push them twice.
  if (!m_model.pushed()) return true;
  const bool result = push();
  // A newly pushed element needs its bones and material parameters brought up to date, so both are
  // marked due, whatever push() returned.
  m_model.flags |= Model::kSkinningDue | Model::kMaterialsDue;
  return result;
}

bool ModelElement::push() {
  // Cleared before the levels are pushed because it is read again after them; a bit left from an
  // earlier push would be taken for a new reflection.
  flags &= ~kReflective;
  bool result = true;
  if (ZelkModelDefault* data = m_model.data()) {
    for (int32_t lod = 0; lod < kLods; ++lod) {
      // A failing level does not stop the others. The levels that succeeded stay pushed, and pop()
      // later asks each one separately.
      if (!lods[lod].push(*this, *data, m_index, lod, textureSet())) result = false;
    }
  }
  if (result && current().lit()) {
    flags |= kLit;
  } else {
    flags &= ~kLit;
  }
  if (result) {
    flags |= kPushed;
  } else {
    flags &= ~kPushed;
  }
  if (flags & kReflective) {
    logInfo("Connected reflection for %s:%s (%s)", m_model.instanceName(), name(),
            m_model.resource().name());
  }
  return result;
}

bool ModelElement::pop(bool flag) {
  bool result = true;
  if (ZelkModelDefault* data = m_model.data()) {
    for (int32_t lod = 0; lod < kLods; ++lod) {
      // Skips levels that were not pushed, so this also undoes a push that succeeded only in part.
      // A failure is remembered while the remaining levels are still popped.
      if (lods[lod].pushed() && !lods[lod].pop(*this, data, m_index, lod, flag)) result = false;
    }
  }
  for (ModelElementLod& lod : lods) lod.boneIndices.clear();
  // Cleared even when a level failed to pop, so the context stops collecting the element either
  // way.
  flags &= ~kPushed;
  return result;
}

void ModelElement::release() {
  if (flags & kInstanced) {
    logError("Can't release model [%s] element [%s]: Release static instance first",
             m_model.instanceName(), name());
  }
  flags &= ~kShown;
  lightHandles.clear();
  for (ModelElementLod& lod : lods) lod.release();
}

bool ModelElement::validate() const {
  // Only three levels exist: an index of 3 would read past them.
  if (currentLod < 0 || currentLod >= kLods) {
    return logError("Object element lod index is invalid");
  }
  return true;
}

// The ranges are compared with d2 as they stand, so both must be in the same measure. A level
// range of 0 or less is switched off. With lod1 400, lod2 1600 and hide 10000, a d2 of 2500 picks
// level 2, or 0 when level 2 has no parts, since level 1 is tried next.
void ModelElement::chooseLod(float d2, const float ranges[kRangeCount]) {
  const bool has1 = lods[1].partCount() > 0;
  const bool has2 = lods[2].partCount() > 0;
  const float lod1 = ranges[kRangeLod1], lod2 = ranges[kRangeLod2], hide = ranges[kRangeHide];
  int32_t lod = 0;
  if (hide > 0.0f && hide <= d2) {
    // Past the hide range the coarsest level that has parts is kept as current, while kBeyondHide
    // makes updateVisibility leave the element unseen.
    lod = has2 ? 2 : has1 ? 1 : 0;
    flags |= kBeyondHide;
  } else {
    if (lod2 > 0.0f && lod2 <= d2 && has2) {
      lod = 2;
    } else if (lod1 > 0.0f && lod1 <= d2 && has1) {
      lod = 1;
    }
    flags &= ~kBeyondHide;
  }
  // The model's bits are raised only on a real change, so an element that stays at its level
  // causes no new work.
  if (lod != currentLod) {
    currentLod = lod;
    flags |= kLodChanged;
    m_model.flags |=
        Model::kAreaDue | Model::kBoundsChanged | Model::kSkinningDue | Model::kMaterialsDue;
  }
  const float textureLod = ranges[kRangeTextureLod];
  // Here 0 is a working range and only a negative one switches it off. Grouped elements never get
  // the bit, because collectGroups would skip them and collectWhole does not take them.
  if (textureLod >= 0.0f && textureLod < d2 && !(flags & kInstanced)) {
    flags |= kBeyondTextureLod;
  } else {
    flags &= ~kBeyondTextureLod;
  }
}

// Scales the three axes and leaves the position alone, so a scale of 2 on x doubles the first axis
// without moving the model.
Matrix34 ModelElement::drawTransform() const {
  Matrix34 world = m_model.worldTransform();
  const Vector3& scale = m_model.scale();
  world.axes.row[0].scaleVector3(scale.x);
  world.axes.row[1].scaleVector3(scale.y);
  world.axes.row[2].scaleVector3(scale.z);
  return world;
}

namespace {

// The box in world space: the mesh box's own placement, then its bone's
// current matrix when it follows one, then the model.
void placeBox(IntersectionOBBox& out, const MeshBoundingBox& box, const ZelkMesh& mesh,
              const ModelElementLod& lod, const Matrix34& world, bool widen) {
  Matrix34 m = box.transform;
  // The bone must exist both in the mesh and among the level's current matrices; otherwise the box
  // is placed by the model alone.
  if (box.boneIndex >= 0 && size_t(box.boneIndex) < mesh.bones.size() &&
      size_t(box.boneIndex) < lod.boneMatrices.size()) {
    Matrix34 bone = lod.boneMatrices[size_t(box.boneIndex)];
    mesh.bones[size_t(box.boneIndex)].bind.transform(bone);
    bone.transform(m);
  }
  world.transform(m);
  Vector3 half = box.halfSize;
  if (widen) {
    // The box scales its half sizes by the axis lengths; the widening is
    // meant in world units.
    float* h[3] = {&half.x, &half.y, &half.z};
    for (int i = 0; i < 3; ++i) {
      // With an axis length of 2 the half size grows by 0.25, which the axis turns into 0.5 world
      // units. An axis of length 0 adds 0.5 directly and avoids a division by zero.
      const float length = m.axes.row[i].length();
      *h[i] += length > 0.0f ? 0.5f / length : 0.5f;
    }
  }
  out.setupHalfSizes(m, half);
}

}  // namespace

// Only the current level gets new boxes. They follow the bone matrices the level holds at this
// moment, so the bones have to be updated first for the boxes to match the pose.
void ModelElement::updateBoxes() {
  ModelElementLod& lod = current();
  const bool grid = (m_model.flags & Model::kGridDebug) != 0;
  if (grid) {
    // A grid model gets a fixed box reaching 1000 units each way from the world origin, whatever
    // the model's own placement.
    lod.box.setupHalfSizes(Matrix34(1.0f), Vector3(1000.0f, 1000.0f, 1000.0f));
    for (std::unique_ptr<ModelElementPart>& part : lod.materials) {
      part->box.setupHalfSizes(Matrix34(1.0f), Vector3(1000.0f, 1000.0f, 1000.0f));
    }
  } else if (ZelkMesh* m = mesh(clampedLod())) {
    const Matrix34 world = drawTransform();
    const bool widen = (m_model.flags & Model::kWidenBoxes) != 0;
    placeBox(lod.box, m->box, *m, lod, world, widen);
    // The level and the mesh may differ in their number of parts, so the smaller count limits the
    // loop.
    const size_t parts = std::min(lod.materials.size(), m->parts.size());
    for (size_t i = 0; i < parts; ++i) {
      if (m->parts[i]) placeBox(lod.materials[i]->box, m->parts[i]->box, *m, lod, world, widen);
    }
  }

  if (flags & kLodChanged) {
    flags &= ~kLodChanged;
    flags |= kBoxesRecomputed;
  }
  // While the model still has an area update due, the element keeps its bit and hands the request
  // on at a later call; chooseLod raises that same model bit when the level changes.
  if ((flags & kBoxesRecomputed) && !(m_model.flags & Model::kAreaDue)) {
    m_model.flags |=
        Model::kAreaDue | Model::kLightSetDue | Model::kBoundsChanged | Model::kLightsDue;
    flags &= ~kBoxesRecomputed;
  }

  sortKey = 0;
  ModelScene* scene = m_model.owner();
  SceneCameraView* camera = scene ? scene->currentCamera() : nullptr;
  if (camera && camera->assignedToScreen()) {
    Vector3 d = lod.box.centre();
    d.subtract(camera->transform().t);
    const double distance = d.length();
    // Nearer boxes get larger keys: a distance of 10 gives 99,900,000 and 250.5 gives 97,495,000.
    double key = 100000000.0 - 10000.0 * distance;
    // Far boxes would leave the integer range; they sort last anyway.
    if (key < -2147483648.0) key = -2147483648.0;
    // The upper end needs no limit, since a distance is never negative and the key cannot exceed
    // 100,000,000.
    sortKey = int32_t(key);
  }
}

void ModelElement::updateVisibility() {
  if (!shown()) return;
  ModelScene* scene = m_model.owner();
  SceneCameraView* camera = scene ? scene->currentCamera() : nullptr;
  if (!camera) return;
  flags |= kInView | kVisible;
  ModelElementLod& lod = current();
  for (std::unique_ptr<ModelElementPart>& part : lod.materials) {
    // Cleared before any of the returns below, so no part keeps a mark from the previous update.
    part->flags &= ~(ModelElementPart::kVisible | ModelElementPart::kMarked);
  }

  const bool wholeReceiver = (m_model.flags & Model::kShadowReceiver) &&
                             !(m_model.flags & Model::kPartialReceiver);
  // For these the scene's switch alone decides; no box is tested and their parts stay unmarked.
  if (wholeReceiver || (m_model.flags & Model::kGridDebug)) {
    const bool seen = wholeReceiver ? scene->showsShadowReceivers() : scene->showsPathGrid();
    if (!seen) flags &= ~(kInView | kVisible);
    return;
  }

  // A camera on the screen tests the element's box, any other asks the scene about the model's
  // area. With a negative area index the element stays in view.
  if (camera->assignedToScreen()) {
    if (!camera->frustum().intersects(&lod.box)) flags &= ~kInView;
  } else if (m_model.areaIndex >= 0) {
    if (!scene->areaShowsElement(m_model.areaIndex, m_index)) flags &= ~kInView;
  }
  // From here the element counts as visible only if at least one part passes both tests below.
  flags &= ~kVisible;
  if (!(flags & kInView) || (flags & kBeyondHide)) return;
  for (std::unique_ptr<ModelElementPart>& part : lod.materials) {
    if (!camera->areaAccepts(part->box) || !camera->frustum().intersects(&part->box)) continue;
    part->flags |= ModelElementPart::kVisible;
    // A part with opacity 0 still makes the element visible but is not marked.
    if (part->material.opacity != 0.0f) part->flags |= ModelElementPart::kMarked;
    flags |= kVisible;
  }
}

void ModelElement::updateBones(bool forced) {
  ZelkMesh* m = mesh(clampedLod());
  if (!m || !current().pushed()) return;
  current().updateBones(*this, *m, forced, clampedLod());
}

void ModelElement::applyMaterialParameters() {
  // One block per element from the model's names, shared by its parts.
  MaterialInstance block;
  block.readWaveParameters(m_model.instanceName(), name(), m_model.resource().name());
  // Only the parts of the current level are written, so a change of level needs this again;
  // chooseLod marks the materials due for that.
  for (std::unique_ptr<ModelElementPart>& part : current().materials) {
    part->material.waves = block.waves;
  }
}

void ModelElement::describe(MeshInstanceKey& info) const {
  info.flags = uint32_t(textureSet());
  // The visibility registry does not list lights per element yet: none.
  info.light = 0xFFFFFFFFu;
  // Names are cut to 127 characters. A missing light set and one with an empty name both give
  // "UNDEFINED", so such elements can share a group.
  info.name = lightSet && lightSet->name[0] ? std::string(lightSet->name).substr(0, 127)
                                            : std::string("UNDEFINED");
}

MeshInstanceKey ModelElement::instanceKey(int32_t) const {
  // Elements share a group only when they look alike.
  MeshInstanceKey key;
  describe(key);
  return key;
}

// The mesh's own transform is applied first, then the model's scaled world transform; swapped, the
// mesh offset would be neither scaled nor turned with the model.
Matrix34 ModelElement::meshWorldTransform(const Matrix34& meshTransform) const {
  Matrix34 m = meshTransform;
  drawTransform().transform(m);
  return m;
}

// The index is ignored because one element has one set of flags. The instancing groups' flag value
// goes in unchanged, which is why it has to equal kInstanced.
void ModelElement::setElementFlag(int32_t, uint32_t flag, bool on) {
  if (on) {
    flags |= flag;
  } else {
    flags &= ~flag;
  }
}

const char* ModelElement::memberName() const { return m_model.instanceName(); }

const char* ModelElement::elementName(int32_t) const { return name(); }
