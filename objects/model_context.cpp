// The model resource's render context: readiness, the collection of draw
// entries, the drawing of runs and the depth and top-down area passes.
#include "objects/model_context.h"

#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_instance.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "render/element_passes.h"
#include "render/render_lists.h"
#include "render/video_system.h"

namespace {

// All three bits must be set at once, since drawable() compares the masked flags with the whole
// mask. A model with only two of them is passed over by collection and by the depth pass.
constexpr uint64_t kDrawable = Model::kShown | Model::kVisible | Model::kPresent;
// The mask is 0x300 and filedPart wants both bits, so a material with only one of them gets no
// entry of its own.
constexpr uint32_t kPartFeatures = 0x100 | 0x200;

bool drawable(const Model* model) { return model && (model->flags & kDrawable) == kDrawable; }

// Element indices also come back from filed entries, where -1 marks a shadow receiver, so they are
// checked against this model's own list. The slot itself may hold null, and callers have to test
// the result.
ModelElement* elementOf(Model* model, int32_t j) {
  if (!model || j < 0 || j >= int32_t(model->elements.size())) return nullptr;
  return model->elements[size_t(j)].get();
}

// Bits 1 and 5 and the level being collected.
bool ready(const ModelElement& e, int32_t lod) {
  const uint32_t bits = ModelElement::kVisible | ModelElement::kPushed;
  // An element is ready for one level only: with currentLod 1 it is passed over while levels 0 and
  // 2 are collected, so it is not filed once per level.
  return (e.flags & bits) == bits && e.currentLod == lod;
}

ZelkMesh* meshOf(const ZelkModelDefault& data, int32_t j, int32_t i) {
  if (j < 0 || j >= int32_t(data.elements.size()) || i < 0 || i >= ModelElement::kLods) {
    return nullptr;
  }
  ModelElementData* element = data.elements[size_t(j)].get();
  return element ? &element->meshes[i] : nullptr;
}

// The collecting loops count the parts of the mesh, while this looks in the element's own level,
// so k is checked against that level and not against the mesh.
ModelElementPart* partOf(ModelElement& e, int32_t lod, int32_t k) {
  if (lod < 0 || lod >= ModelElement::kLods) return nullptr;
  ModelElementLod& level = e.lods[lod];
  if (k < 0 || k >= level.partCount()) return nullptr;
  return level.materials[size_t(k)].get();
}

// A group holds its members by their base type. A null member, or one that is not a model element,
// gives null and is skipped by the callers.
ModelElement* memberElement(MeshInstanceMember* member) {
  return dynamic_cast<ModelElement*>(member);
}

bool receiversShown() {
  return g_video && g_video->profile().details != 0 && g_video->profile().shadows != 0;
}

}  // namespace

// clear() only resets m_used, so slots from earlier runs are overwritten before the array grows:
// after a run of 5, a run of 7 reuses five slots and appends two. When the append fails the
// candidate is dropped and the count stays as it was.
bool ModelContextCandidates::add(const ModelContext::Candidate& candidate) {
  if (m_used < m_items.count()) {
    m_items[m_used++] = candidate;
    return true;
  }
  if (m_items.append(candidate) < 0) return false;
  ++m_used;
  return true;
}

// A run must be cleared, filled and filed before the next one starts, because the next clear()
// discards whatever was not yet filed.
ModelContextCandidates& ModelContextCandidates::shared() {
  static ModelContextCandidates list;
  return list;
}

ModelContext::~ModelContext() { instances.release(); }

// This is a measure for ordering, not the squared distance to the surface: a centre 10 away with
// radius 6 gives 100 - 36 = 64, though the surface is 4 away. An eye inside the sphere gives 0.
float ModelContext::partDistance(const ModelElementPart& part, const Vector3& eye) {
  const BoundingSphere& sphere = part.box.boundingSphere();
  const Vector3& c = sphere.centre();
  const Vector3 d(c.x - eye.x, c.y - eye.y, c.z - eye.z);
  return std::max(0.0f, dot(d, d) - sphere.squaredRadius);
}

// Null means "not now" as well as "not drawable": a busy holder is left alone and asked again at
// the next call. The header has to be loaded before allocation is tried.
ZelkModelDefault* ModelContext::readyData() {
  auto& holder = resource.holder;
  if (!holder.isAllocated()) {
    if (holder.isBusy()) return nullptr;
    if (!holder.headerLoaded() && !holder.loadHeader()) return nullptr;
    if (!holder.allocate()) return nullptr;
  }
  if (!holder.headerLoaded() && !holder.isBusy() && !holder.loadHeader()) return nullptr;
  // Both the class and the stored kind must match. The cast also yields null when the holder has
  // no resource yet.
  auto* data = dynamic_cast<ZelkModelDefault*>(holder.resource);
  if (!data || data->modelKind() != ZelkModelKind_Default) return nullptr;
  return data;
}

ModelElementPart* ModelContext::filedPart(Model* model, int32_t j, int32_t i, int32_t k,
                                          int32_t& row, int32_t& key) const {
  ModelElement* e = elementOf(model, j);
  if (!e) return nullptr;
  ModelElementPart* part = partOf(*e, i, k);
  if (!part) return nullptr;
  const MaterialInstance& m = part->material;
  // Only an opacity of exactly 0 drops the part; 0.01 is still filed. On every null return row and
  // key stay as the caller set them.
  if ((m.flags & kPartFeatures) != kPartFeatures || m.header.opacity == 0.0f) return nullptr;
  // Wide enough that a counter near the int range cannot wrap into a key.
  const int64_t sum = int64_t(m.stateCounter) + int64_t(e->sortKey);
  // Negative sums are dropped too. The element's sort key falls below 0 beyond 10000 units from
  // the camera: at 10001 it is -10000, and a counter of 5 leaves -9995, so the part is not filed.
  if (sum < 0 || sum > INT32_MAX) return nullptr;
  row = m.blendActive ? 1 : 0;
  key = int32_t(sum);
  return part;
}

// The entry stores its values in the order element, part, level, and renderRange reads them back
// in that order. Each entry gets the run's nearest distance besides its own: candidates at 400 and
// 900 both carry 400. An empty list files nothing.
void ModelContext::fileRun(int32_t j, int32_t k, int32_t i, float nearest) {
  ModelContextCandidates& list = ModelContextCandidates::shared();
  if (!g_renderLists) return;
  for (int32_t c = 0; c < list.count(); ++c) {
    const Candidate& candidate = list[c];
    const RenderDrawEntry entry{owner, candidate.instance, {j, k, i}, nearest, candidate.distance};
    g_renderLists->fileEntry(candidate.row, candidate.key, entry);
  }
}

void ModelContext::collectGroups(const ZelkModelDefault& data, const Vector3& eye, int32_t i,
                                 int32_t j, int32_t k) {
  ZelkMesh* mesh = meshOf(data, j, i);
  if (!mesh || mesh->instanceGroups.empty()) return;
  ModelContextCandidates& list = ModelContextCandidates::shared();
  list.clear();
  float nearest = kFarthest;
  for (size_t l = 0; l < mesh->instanceGroups.size(); ++l) {
    MeshInstance* group = mesh->instanceGroups[l].get();
    if (!group) continue;
    for (MeshInstanceMember* member : group->members) {
      ModelElement* me = memberElement(member);
      if (!me) continue;
      Model* model = &me->model();
      if (!drawable(model)) continue;
      ModelElement* e = elementOf(model, j);
      if (!e || !(e->flags & ModelElement::kInstanced) ||
          (e->flags & ModelElement::kBeyondTextureLod) || !ready(*e, i)) {
        continue;
      }
      int32_t row = 0, key = 0;
      ModelElementPart* part = filedPart(model, j, i, k, row, key);
      if (!part) continue;
      const float distance = partDistance(*part, eye);
      // The complement keeps group numbers apart from model indices: group 0 becomes -1 and group
      // 3 becomes -4. renderRange takes a negative instance as a group and complements it again.
      list.add(Candidate{row, key, ~int32_t(l), distance});
      nearest = std::min(nearest, distance);
      // The first member that passes stands for the whole group and supplies its row, key and
      // distance; later members are not looked at, even when nearer. Without this break the group
      // would be filed once per member.
      break;
    }
  }
  fileRun(j, k, i, nearest);
}

void ModelContext::collectPlain(const Vector3& eye, int32_t i, int32_t j, int32_t k) {
  ModelContextCandidates& list = ModelContextCandidates::shared();
  list.clear();
  float nearest = kFarthest;
  for (int32_t n = 0; n < instances.count(); ++n) {
    Model* model = instances[n];
    if (!drawable(model)) continue;
    ModelElement* e = elementOf(model, j);
    // Grouped elements belong to collectGroups and those past the texture distance to
    // collectWhole. Letting either through here would file it a second time.
    if (!e || (e->flags & (ModelElement::kInstanced | ModelElement::kBeyondTextureLod)) ||
        !ready(*e, i)) {
      continue;
    }
    int32_t row = 0, key = 0;
    ModelElementPart* part = filedPart(model, j, i, k, row, key);
    if (!part) continue;
    const float distance = partDistance(*part, eye);
    // The entry keeps the model's index, not a pointer, so instances must not be reordered between
    // collecting and drawing.
    list.add(Candidate{row, key, n, distance});
    nearest = std::min(nearest, distance);
  }
  fileRun(j, k, i, nearest);
}

void ModelContext::collectWhole(const Vector3& eye, int32_t i, int32_t j) {
  ModelContextCandidates& list = ModelContextCandidates::shared();
  list.clear();
  float nearest = kFarthest;
  for (int32_t n = 0; n < instances.count(); ++n) {
    Model* model = instances[n];
    if (!drawable(model)) continue;
    ModelElement* e = elementOf(model, j);
    if (!e || (e->flags & ModelElement::kInstanced) ||
        !(e->flags & ModelElement::kBeyondTextureLod) || !ready(*e, i)) {
      continue;
    }
    const ModelElementPart* first = partOf(*e, e->currentLod, 0);
    // An element with no part at this level counts as distance 0, which also makes 0 the nearest
    // distance of the run.
    const float distance = first ? partDistance(*first, eye) : 0.0f;
    // Row 1 and key 0 are fixed, because a whole element does not go through filedPart; neither
    // its materials' feature bits nor their opacity are tested.
    list.add(Candidate{1, 0, n, distance});
    nearest = std::min(nearest, distance);
  }
  fileRun(j, -1, i, nearest);
}

void ModelContext::collectReceivers() {
  if (!receiversShown() || !g_renderLists) return;
  for (int32_t n = 0; n < instances.count(); ++n) {
    Model* model = instances[n];
    if (!model || !(model->flags & Model::kShadowReceiver)) continue;
    // Element -1 tells renderRange to update the model's shadow receivers instead of drawing.
    // Neither the drawable bits nor a level are asked for here.
    const RenderDrawEntry entry{owner, n, {-1, -1, -1}, 0.0f, 0.0f};
    g_renderLists->fileEntry(0, kReceiverKey, entry);
  }
}

void ModelContext::collect(const Matrix34& camera) {
  ZelkModelDefault* data = readyData();
  if (!data) return;
  // The owner's visibility holds back only the drawn parts; the receivers are filed after this
  // block in either case.
  if (owner && owner->visible()) {
    const Vector3 eye = camera.t;
    const int32_t elementCount = int32_t(data->elements.size());
    for (int32_t i = 0; i < ModelElement::kLods; ++i) {
      for (int32_t j = 0; j < elementCount; ++j) {
        ZelkMesh* mesh = meshOf(*data, j, i);
        if (!mesh) continue;
        for (int32_t k = 0; k < mesh->partCount(); ++k) {
          collectGroups(*data, eye, i, j, k);
          collectPlain(eye, i, j, k);
        }
        // Called once per element and level, outside the part loop, since its entry covers all
        // parts together.
        collectWhole(eye, i, j);
      }
    }
  }
  collectReceivers();
}

bool ModelContext::updateInstances() {
  bool any = false;
  for (int32_t n = 0; n < instances.count(); ++n) {
    // No early return on the first true: updateRenderState has to run for the remaining models as
    // well.
    if (instances[n] && instances[n]->updateRenderState()) any = true;
  }
  return any;
}

// Draws entries for as long as they belong to this context's owner and returns the first index
// past them, where the caller goes on. The step may be negative to walk the bucket backwards,
// which is why the index is also tested against 0.
int32_t ModelContext::renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) {
  auto inRun = [&](int32_t at) {
    return at >= 0 && at < bucket.count && bucket.entries[at].link == owner;
  };
  ZelkModelDefault* data = readyData();
  if (!data) {
    while (inRun(index)) index += step;
    return index;
  }
  ZelkMesh* mesh = nullptr;
  // -2 matches no filed element or level, as -1 is already used as a marker, so the first group
  // entry looks up its mesh. Later entries with the same element and level reuse it.
  int32_t meshElement = -2, meshLod = -2;
  while (inRun(index)) {
    const RenderDrawEntry entry = bucket.entries[index];
    index += step;
    const int32_t j = entry.values[0], k = entry.values[1], i = entry.values[2];
    if (entry.instance < 0) {
      if (j != meshElement || i != meshLod) {
        mesh = meshOf(*data, j, i);
        meshElement = j;
        meshLod = i;
      }
      const int32_t g = ~entry.instance;
      if (!mesh || g >= int32_t(mesh->instanceGroups.size())) continue;
      MeshInstance* group = mesh->instanceGroups[size_t(g)].get();
      if (!group || group->members.empty()) continue;
      ModelElement* first = memberElement(group->members.front());
      ModelElement* e = first ? elementOf(&first->model(), j) : nullptr;
      if (e) e->renderPart(0.0f, this, k, 0, g);
      continue;
    }
    // The list may have become shorter since the entry was filed, so the index is tested again
    // before use.
    if (entry.instance >= instances.count()) continue;
    Model* model = instances[entry.instance];
    if (!model) continue;
    if (j == -1) {
      if (ModelScene* scene = model->owner()) scene->updateShadowReceivers(*model);
      continue;
    }
    ModelElement* e = elementOf(model, j);
    if (!e) continue;
    // Part -1 together with a real level is the mark set by collectWhole.
    if (k == -1 && i >= 0) {
      e->renderWhole(entry.extra, this, 0);
    } else {
      e->renderPart(entry.extra, this, k, 0);
    }
  }
  return index;
}

bool ModelContext::renderDepthPass() {
  ZelkModelDefault* data = readyData();
  if (!data || instances.empty()) return true;
  const int32_t elementCount = int32_t(data->elements.size());
  const uint32_t shownBits = ModelElement::kVisible | ModelElement::kPushed;
  for (int32_t a = 0; a < ModelElement::kLods; ++a) {
    for (int32_t j = 0; j < elementCount; ++j) {
      bool drawn = false;
      for (int32_t n = 0; n < instances.count(); ++n) {
        Model* model = instances[n];
        if (!drawable(model)) continue;
        const uint64_t f = model->flags;
        // Shadow receivers and grid models stay out of the depth pass, unless the model is only
        // partly a receiver.
        if (!(f & Model::kPartialReceiver) && (f & (Model::kShadowReceiver | Model::kGridDebug))) {
          continue;
        }
        ModelElement* e = elementOf(model, j);
        if (!e || (e->flags & shownBits) != shownBits || (e->flags & ModelElement::kReflective) ||
            e->currentLod != a) {
          continue;
        }
        // A grouped element is drawn with its group below.
        if (!(e->flags & ModelElement::kInstanced)) e->renderDepth(this);
        // Set for grouped elements too, though they are not drawn in this loop; otherwise a level
        // holding nothing but grouped elements would never reach the groups below.
        drawn = true;
      }
      if (!drawn) continue;
      ZelkMesh* mesh = meshOf(*data, j, a);
      if (!mesh) continue;
      for (const std::unique_ptr<MeshInstance>& group : mesh->instanceGroups) {
        if (!group) continue;
        for (MeshInstanceMember* member : group->members) {
          ModelElement* me = memberElement(member);
          ModelElement* e = me ? elementOf(&me->model(), j) : nullptr;
          if (!e || (e->flags & shownBits) != shownBits) continue;
          e->renderDepth(this);
          // One member's depth draw serves the whole group, so the search ends at the first that
          // is visible and pushed.
          break;
        }
      }
    }
  }
  return true;
}

bool ModelContext::renderShadowPass(float x, float z, float a) {
  (void)x, (void)z, (void)a;
  // Unlike readyData this starts no loading: without a loaded header the pass reports false and
  // draws nothing.
  if (!resource.holder.headerLoaded()) return false;
  auto* data = dynamic_cast<ZelkModelDefault*>(resource.holder.resource);
  if (!data) return false;
  const int32_t elementCount = int32_t(data->elements.size());
  for (int32_t level = 0; level < ModelElement::kLods; ++level) {
    for (int32_t j = 0; j < elementCount; ++j) {
      ZelkMesh* mesh = meshOf(*data, j, level);
      if (!mesh) continue;
      for (int32_t p = 0; p < mesh->partCount(); ++p) {
        for (int32_t n = 0; n < instances.count(); ++n) {
          ModelElement* e = elementOf(instances[n], j);
          if (!e || !e->shown() || e->currentLod != level) continue;
          ModelElementPart* part = partOf(*e, level, p);
          if (!part) continue;
          ElementPassArgs args;
          args.context = this;
          // Points at the element's own material, which has to stay in place for the length of the
          // call.
          args.material = &part->material;
          args.element = e;
          args.lod = level;
          args.part = p;
          renderElementContextPass(args);
        }
      }
    }
  }
  return true;
}

bool ModelContext::checkReleased() {
  if (instances.empty()) return true;
  logError("Not all model references release for model [%s]", resource.name());
  for (int32_t i = 0; i < instances.count(); ++i) {
    logInfo("%2i) %s", int(i), instances[i] ? instances[i]->instanceName() : "NULL");
  }
  return false;
}

bool ModelContext::removeInstance(Model* model) {
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] != model) continue;
    // The order of the list is not kept. With models A, B, C, removing A leaves C, B, so C's index
    // changes from 2 to 0 and entries filed earlier with index 0 now mean C. Removing the last
    // model copies it onto itself first, which does no harm.
    instances[i] = instances[instances.count() - 1];
    instances.removeAt(instances.count() - 1);
    return true;
  }
  return false;
}
