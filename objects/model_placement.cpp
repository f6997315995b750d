// Where a model is and how it is moved: its transforms, bones and bounds as
// others ask for them, placement with and without the controller, turning,
// teleporting to a waypoint and following its link; its push into the
// active scene and pop out of it; and its lighting.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "geometry/particle_attachment.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/model_settings.h"
#include "objects/name_prefix.h"
#include "render/material_instance.h"
#include "render/video_system.h"

namespace {

// Values up to 0.001 apart count as equal, so setWorldTransform does not take rounding noise for
// movement: 1.0 and 1.0005 are the same.
bool differs(float a, float b) { return std::fabs(a - b) > 0.001f; }

bool differs(const Vector3& a, const Vector3& b) {
  return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

// An empty box starts inverted, min at +10000 and max at -10000, so that the first point widened
// into it sets both ends. This holds for coordinates within that range.
constexpr float kBoundsStart = 10000.0f;

// With fmin and fmax a NaN coordinate leaves the bound as it was instead of spreading into it.
void widen(Vector3& min, Vector3& max, const Vector3& p) {
  min.x = std::fmin(min.x, p.x);
  min.y = std::fmin(min.y, p.y);
  min.z = std::fmin(min.z, p.z);
  max.x = std::fmax(max.x, p.x);
  max.y = std::fmax(max.y, p.y);
  max.z = std::fmax(max.z, p.z);
}

// The eight corners of a box of the mesh, in model space with the scale
// on the axes, carried by `transform`.
void addBoxCorners(const MeshBoundingBox& box, const Vector3& scale, const Matrix34& transform,
                   Vector3& min, Vector3& max) {
  // Each bit of i picks the sign of one axis: i = 5 (binary 101) gives +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    Vector3 p((i & 1) ? box.halfSize.x : -box.halfSize.x,
              (i & 2) ? box.halfSize.y : -box.halfSize.y,
              (i & 4) ? box.halfSize.z : -box.halfSize.z);
    box.transform.transformPoint(p);
    // The scale belongs to the model's axes, so it comes after the box's own transform and before
    // the outer one. Applied earlier, it would stretch a rotated box along the wrong axes.
    p = Vector3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    transform.transformPoint(p);
    widen(min, max, p);
  }
}

}  // namespace

// Gives the placement alone; m_scale is kept apart and is not folded in.
bool Model::getWorldTransform(Matrix34& out) {
  out = m_world;
  return true;
}

int32_t Model::findBone(const char* boneName) {
  return m_animation && boneName ? m_animation->findBone(boneName) : -1;
}

// With no animation or a negative bone, the matrix the caller passed in is still carried into
// world space and false is returned. Callers therefore start from a known matrix or replace the
// result on failure, as getHeadTransform does.
bool Model::getBoneWorldTransform(Matrix34& out, int32_t bone) {
  bool found = false;
  if (bone >= 0 && m_animation) found = m_animation->boneMatrix(bone, out);
  // The position goes through the scaled placement, the axes through the
  // unscaled rotation.
  Vector3 position(out.t.x * m_scale.x, out.t.y * m_scale.y, out.t.z * m_scale.z);
  // With a scale of 2 and an unrotated model at (5, 0, 0), a bone at (0, 1, 0) ends at (5, 2, 0).
  m_world.transformPoint(position);
  m_world.rotateAxes(out);
  // The position was worked out before the axes were turned and is written back last, so nothing
  // rotateAxes does to the matrix can disturb it.
  out.t = position;
  return found;
}

bool Model::getParentBoneWorldTransform(Matrix34& out, int32_t bone) {
  const int32_t parent = m_animation ? m_animation->boneParent(bone) : -1;
  // A bone without a parent leaves the output untouched.
  if (parent < 0) return false;
  return getBoneWorldTransform(out, parent);
}

void Model::getHeadTransform(Matrix34& out) {
  const int32_t head = findBone("bip01 head");
  // Falling back to the model's placement also overwrites whatever a failed bone lookup left in
  // the output.
  if (head < 0 || !getBoneWorldTransform(out, head)) out = m_world;
}

void Model::getFacingBasis(Matrix34& out) const {
  out = m_world;
  // The first axis becomes the world's third and the third becomes the negated first. For an
  // unrotated model the rows are (0, 0, 1), (0, 1, 0) and (-1, 0, 0); the negation keeps the
  // handedness.
  out.axes.row[0] = m_world.axes.row[2];
  out.axes.row[2] = m_world.axes.row[0];
  out.axes.row[2].scaleVector3(-1.0f);
}

bool Model::attachmentWorldTransform(Matrix34& out, const ParticleAttachment& attachment) const {
  // The scale goes onto the axes of a copy, so m_world stays unscaled and the model's own position
  // is not multiplied.
  Matrix34 scaled = m_world;
  scaled.axes.row[0].scaleVector3(m_scale.x);
  scaled.axes.row[1].scaleVector3(m_scale.y);
  scaled.axes.row[2].scaleVector3(m_scale.z);
  out = attachment.local;
  scaled.transform(out);
  return true;
}

bool Model::getLookTarget(Vector3& target, Matrix34& head) {
  // The head matrix is written only when the controller has a target, so both outputs are valid
  // only on true.
  if (!m_controller || !m_controller->lookTarget(target)) return false;
  getHeadTransform(head);
  return true;
}

bool Model::isAnimating() const { return m_animation && m_animation->isPlaying(); }

// The height is measured from the model's origin, not in world space. Characters take it from the
// eye bone or, failing that, the head; everything else uses the height of the model data.
float Model::getEyeHeight(bool second) {
  ZelkModelDefault* model = data();
  if (!model) return 0.0f;
  if (m_controller && m_controller->kind() == ModelControllerType_CHARACTER && m_animation) {
    int32_t bone = m_animation->findBone("eyel");
    if (bone < 0) bone = m_animation->findBone("bip01 head");
    Matrix34 matrix(1.0f);
    if (bone >= 0 && m_animation->boneMatrix(bone, matrix, second)) {
      // The 0.15 is added after scaling: a bone at 1.6 gives 1.75 at scale 1 and 3.35 at scale 2.
      return matrix.t.y * m_scale.y + 0.15f;
    }
  }
  return model->computeSize().y;
}

// Works from the mesh boxes of the shown elements at their current level, under the transform
// given and not m_world, so bounds can be asked for another placement. On false the box is still
// inverted and must not be used.
bool Model::computeBounds(const Matrix34& transform, Vector3& min, Vector3& max) {
  min = Vector3(kBoundsStart, kBoundsStart, kBoundsStart);
  max = Vector3(-kBoundsStart, -kBoundsStart, -kBoundsStart);
  if (!shownAndPresent()) return false;
  bool any = false;
  for (auto& element : elements) {
    if (!element->shown()) continue;
    const ZelkMesh* mesh = element->mesh(element->currentLod);
    if (!mesh) continue;
    for (const auto& part : mesh->parts) {
      if (!part) continue;
      addBoxCorners(part->box, m_scale, transform, min, max);
      any = true;
    }
  }
  return any;
}

bool Model::computeWorldBounds(Vector3& min, Vector3& max) {
  min = Vector3(kBoundsStart, kBoundsStart, kBoundsStart);
  max = Vector3(-kBoundsStart, -kBoundsStart, -kBoundsStart);
  // A whole-model shadow receiver or the path-grid debug object has no
  // bounds of its own worth reporting.
  if (!(flags & kPartialReceiver) && (flags & (kShadowReceiver | kGridDebug))) return false;
  bool any = false;
  // Unlike computeBounds, this counts hidden elements too. It reads the boxes that
  // setWorldTransform refreshes through updateBoxes.
  for (auto& element : elements) {
    const IntersectionOBBox& box = element->current().box;
    for (int i = 0; i < 8; ++i) widen(min, max, box.corner(i));
    any = true;
  }
  return any;
}

bool Model::setWorldTransform(const Matrix34& transform) {
  // The comparison has to run before m_world is overwritten. A shift of 0.0005 is still stored,
  // together with its inverse, but reports no movement and marks nothing as due.
  bool moved = differs(transform.t, m_world.t);
  for (int i = 0; i < 3 && !moved; ++i) moved = differs(transform.axes.row[i], m_world.axes.row[i]);
  m_world = transform;
  m_inverseWorld.setInverse(m_world);
  if (!moved) return false;
  flags |= kMoved;
  // Only a model that already has an area is marked to have it looked up again.
  if (areaIndex >= 0) flags |= kAreaDue;
  flags |= kLightsDue | kLightSetDue | kBoundsChanged;
  for (auto& element : elements) element->updateBoxes();
  return true;
}

bool Model::setTransformWithController(const Matrix34& transform, const TimeFrame& frame) {
  // These flags are set even if the transform turns out unchanged, whereas setWorldTransform sets
  // them only on movement. An explicit placement thus always gets its lighting and area worked out
  // again.
  flags |= kLightSetDue | kAreaDue | kLightsDue | kBoundsChanged;
  const bool moved = setWorldTransform(transform);
  if (m_controller) {
    m_controller->takeTransform(transform, frame);
    // The smoother is put at the new position so that it does not glide there from the old one.
    m_controller->resetPositionSmoother(transform.t);
  }
  return moved;
}

// Leaves the controller's motion running, which suits steady following such as updateLink; placeAt
// is the variant that stops it.
void Model::moveTo(const Matrix34& transform, const TimeFrame& frame) {
  setTransformWithController(transform, frame);
}

void Model::placeAt(const Matrix34& transform, const TimeFrame& frame) {
  setTransformWithController(transform, frame);
  // The reset comes after the controller has taken the new transform.
  if (m_controller) m_controller->resetMotion();
}

void Model::setScale(const Vector3& scale) {
  m_scale = scale;
  setWorldTransform(m_world);
  if (m_controller) m_controller->scaleChanged(m_scale);
}

// Splits a scaled transform into unit axes and a scale. An axis of (0, 3, 0) becomes (0, 1, 0)
// with 3 as its scale. The result tells only whether the unit transform moved, not whether the
// scale changed.
bool Model::setTransformNormalized(const Matrix34& transform) {
  Matrix34 unit = transform;
  float lengths[3];
  for (int i = 0; i < 3; ++i) {
    lengths[i] = transform.axes.row[i].length();
    // A zero-length axis is left as it is, which avoids dividing by zero; its scale becomes 0.
    if (lengths[i] > 0.0f) unit.axes.row[i].scaleVector3(1.0f / lengths[i]);
  }
  // The transform goes in first so that the scale's own re-setting finds
  // it unchanged.
  const bool moved = setWorldTransform(unit);
  setScale(Vector3(lengths[0], lengths[1], lengths[2]));
  return moved;
}

bool Model::faceDirection(const Vector3& direction) {
  Vector3 x(direction.x, 0.0f, direction.z);
  const float length = x.length();
  // A vertical or zero direction has no heading to take.
  if (length <= 0.0f) return false;
  x.scaleVector3(1.0f / length);
  Matrix34 turned = m_world;
  turned.axes.row[0] = x;
  turned.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  // The third axis is the cross product of the first two. Direction (3, 5, 4) flattens to (3, 0,
  // 4) with length 5, giving (0.6, 0, 0.8) as the first axis and (-0.8, 0, 0.6) as the third. Any
  // tilt is dropped and the position is kept.
  turned.axes.row[2] = Vector3(-x.z, 0.0f, x.x);
  return setWorldTransform(turned);
}

bool Model::teleport(const char* waypoint, float distance) {
  if (!waypoint || !*waypoint) {
    logScriptError("Fail teleport object to empty destination: [%s]->NULL", m_instanceName);
    return false;
  }
  Matrix34 pose(1.0f);
  if (!m_owner || !m_owner->findWaypoint(waypoint, pose)) {
    return logError("Required waypoint with name [%s] to execute TELEPORT for object [%s]",
                    waypoint, m_instanceName);
  }
  // A copy is scaled, since scaleVector3 works in place and would otherwise change the length of
  // the pose's own axis. A negative distance goes to the opposite side of the waypoint.
  Vector3 offset = pose.axes.row[0];
  pose.t.addVector3(offset.scaleVector3(distance));
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  // placeAt, unlike moveTo, also resets the controller's motion, so movement from before the jump
  // does not carry on at the waypoint.
  placeAt(pose, frame);
  return true;
}

bool Model::updateLink(const TimeFrame& frame) {
  if (link().target().isNull()) {
    return logError("Can't update model link [%s]: link not initialized", m_instanceName);
  }
  Matrix34 world;
  // A hidden carrier gives no transform: the model stays where it is.
  if (!link().evaluate(world)) return false;
  moveTo(world, frame);
  return true;
}

// Pushing a model into the active scene and popping it out: the NPC
// optimisation by video details, the render context, the elements, the
// shadow sets, the animation layers, the controller and the lights; and
// the lighting: the light set, the elements' lights and the soft-shadow
// sets the model leaves.
namespace {

enum NpcRank { kNotNpc = 0, kNpc = 1, kSecondRankNpc = 2 };

// The order of the tests does not matter: "npc2_" does not begin with "npc_", so a name can match
// one rank only.
NpcRank npcRank(const char* name) {
  if (startsWith(name, "npc_") || startsWith(name, "pb_npc_")) return kNpc;
  if (startsWith(name, "npc2_") || startsWith(name, "pb_npc2_")) return kSecondRankNpc;
  return kNotNpc;
}

// Without a video system the level is 2, which keeps the second-rank rule for level 1 from
// applying.
int currentDetails() { return g_video ? g_video->profile().details : 2; }

}  // namespace

// Brings the model in step by step and goes on after a failure, collecting the outcome in ok. A
// false result can therefore leave the model partly pushed.
bool Model::push() {
  if (pushed()) return logError("Can't push object [%s] twice", m_instanceName);

  const NpcRank rank = npcRank(m_instanceName);
  if (rank != kNotNpc) {
    const int details = currentDetails();
    if (details == kDetailsMinimum || (details == 1 && rank == kSecondRankNpc)) {
      logInfo("NPC optimization: Hide object [%s]", m_instanceName);
      flags &= ~kPresent;
      updatePresence();
      // True here means the request was dealt with, not that the model was pushed: nothing below
      // has run.
      return true;
    }
    if (!shownAndPresent()) {
      logInfo("NPC optimization: Restore object [%s]", m_instanceName);
      // This restores presence only. A model hidden for another reason still fails the check
      // below.
      flags |= kPresent;
    }
  }
  if (!shownAndPresent()) {
    return logError("Can't push invisible model: push only at visible phase");
  }

  bool ok = m_resource->pushModel(*this);
  if (areaIndex >= 0 && m_owner) m_owner->markAreaActive(areaIndex);
  // Runs before the elements are pushed, so each has its kReceivesShadows flag settled by then.
  registerShadowReceiver(decideShadowReceiver());
  for (size_t i = 0; i < elements.size(); ++i) {
    ModelElement& element = *elements[i];
    if (element.shown() && !element.push()) {
      logError("Can't push %i element from model [%s]", int32_t(i), m_instanceName);
      ok = false;
    }
  }
  registerShadowCaster(decideShadowCaster());

  const bool skeleton = m_animation && m_animation->findBone("bip01") >= 0;
  // Models with a "bip01" bone count as characters unless their name marks them as an NPC;
  // kHasSkeleton below is set for both.
  if (skeleton && rank == kNotNpc) flags |= kCharacter;
  if (m_morph && !m_morph->push()) ok = false;
  if (m_animation && !m_animation->prepareLayers()) ok = false;
  if (m_controller && !m_controller->push()) ok = false;
  attachments.setLightsShown(true);

  flags = ok ? (flags | kLastPushOk) : (flags & ~kLastPushOk);
  if (areaIndex >= 0) flags |= kAreaDue;
  flags |= kLightsDue | kLightSetDue | kBoundsChanged | kInView;
  if (skeleton) flags |= kHasSkeleton;
  // A rule that was waiting is played only now, with the layers prepared, the controller pushed
  // and kInView set.
  if (flags & kRuleDue) playInitialRule();
  flags |= kMaterialsDue;
  return ok;
}

// Undoes push, again carrying on after a failure so that one bad element does not keep the others
// in the scene.
bool Model::pop(bool flag) {
  if (!pushed()) return logError("Can't pop object [%s]: push first", m_instanceName);
  flags &= ~kLastPushOk;
  bool ok = m_resource->popModel(*this);
  // Hidden elements are popped as well, since one may have been hidden after it was pushed.
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i]->pop(flag)) {
      logError(" Can't pop %i element from model [%s]", int32_t(i), m_instanceName);
      ok = false;
    }
  }
  registerShadowCaster(false);
  registerShadowReceiver(false);
  if (m_morph && !m_morph->pop()) ok = false;
  if (m_animation && !m_animation->finishLayers()) ok = false;
  if (m_controller && !m_controller->pop()) ok = false;
  attachments.setLightsShown(false);
  // With kInView cleared, collectLights adds nothing more from this model.
  flags &= ~(kInView | kVisible | kPlacedUnseen);
  return ok;
}

bool Model::decideShadowReceiver() {
  // Old marks are cleared first because the elements keep their flags between pushes.
  for (auto& element : elements) element->flags &= ~ModelElement::kReceivesShadows;
  bool any = false;
  if (startsWith(m_instanceName, "shadow_")) {
    for (auto& element : elements) element->flags |= ModelElement::kReceivesShadows;
    return !elements.empty();
  }
  ZelkModelDefault* model = data();
  if (!model) return false;
  // The model and its data may hold different numbers of elements, so only indices present in both
  // are read.
  const size_t count = std::min(elements.size(), model->elements.size());
  bool all = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t dataFlags = model->elements[i]->flags;
    // One data element with this flag is enough to make every element of the model a receiver.
    if (dataFlags & ModelElementData::kAllReceiveShadow) all = true;
    if (dataFlags & ModelElementData::kReceivesShadow) {
      // This flag also lets computeWorldBounds report bounds for a receiver it would otherwise
      // turn down.
      flags |= kPartialReceiver;
      elements[i]->flags |= ModelElement::kReceivesShadows;
      any = true;
    }
  }
  // Done after the loop so that it also reaches elements beyond the shared count.
  if (all) {
    for (auto& element : elements) element->flags |= ModelElement::kReceivesShadows;
    any = !elements.empty();
  }
  return any;
}

bool Model::decideShadowCaster() {
  // A model already registered stays a caster. Otherwise a body skeleton decides, then a flag or a
  // "castshadow_" name on any data element.
  if (flags & kShadowCaster) return true;
  if (m_animation && (m_animation->findBone("bip01") >= 0 || m_animation->findBone("body") >= 0)) {
    return true;
  }
  ZelkModelDefault* model = data();
  if (!model) return false;
  for (const auto& element : model->elements) {
    if (element->flags & ModelElementData::kCastsShadow) return true;
    if (startsWith(element->name.c_str(), "castshadow_")) return true;
  }
  return false;
}

void Model::registerShadowSet(bool on, uint64_t bit, const char* kind, ShadowSetCall add,
                              ShadowSetCall remove) {
  // Asking for the current state does nothing, so the scene is told once per change and callers
  // may repeat a request freely.
  if (on == ((flags & bit) != 0)) return;
  flags = on ? (flags | bit) : (flags & ~bit);
  if (modelVerboseLog()) {
    logInfo("%s shadows %s [%s] (%s)", on ? "Register" : "Unregister", kind, m_instanceName,
            resourceName());
  }
  // Without an owner the bit still changes, but no scene set is touched.
  if (m_owner) (m_owner->*(on ? add : remove))(handle());
}

void Model::registerShadowReceiver(bool receiver) {
  registerShadowSet(receiver, kShadowReceiver, "receiver", &ModelScene::addShadowReceiver,
                    &ModelScene::removeShadowReceiver);
}

void Model::registerShadowCaster(bool caster) {
  registerShadowSet(caster, kShadowCaster, "caster", &ModelScene::addShadowCaster,
                    &ModelScene::removeShadowCaster);
}

// How a model chooses and applies its light set, gathers the lights of its
// elements, and leaves the scene's soft-shadow sets.
namespace {

// A light set's colours as the tints of the materials: entry 0 for the
// exterior, entry 1 for the interior material. Each term goes to the tint
// of its name; the specular term is the tint added to the ambient colour.
void lightSetColours(const LightSet& set, ElementColourSet out[2]) {
  const LightSetTerms* terms[2] = {&set.exterior, &set.interior};
  for (int i = 0; i < 2; ++i) {
    const LightSetTerms& t = *terms[i];
    // The position in this list decides which tint a colour lands in, so it has to match the tint
    // order: main, for example, goes to tint 4.
    const LightSetColour* order[6] = {&t.ambient, &t.specular, &t.diffuse,
                                      &t.env,     &t.main,     &t.global};
    for (int k = 0; k < 6; ++k) {
      out[i].tints[k][0] = order[k]->r;
      out[i].tints[k][1] = order[k]->g;
      out[i].tints[k][2] = order[k]->b;
    }
  }
}

// The point whose light area lights the model: the pelvis or the body bone
// (lowered by its offset when the bone is marked for it) when the skeleton
// has one, else the model's position.
Vector3 lightProbe(Model& model) {
  // The pelvis is tried first; "body" is used only if the pelvis is missing or has no matrix.
  for (const char* bone : {"bip01 pelvis", "body"}) {
    const int32_t index = model.findBone(bone);
    if (index < 0) continue;
    Matrix34 world(1.0f);
    if (!model.getBoneWorldTransform(world, index)) continue;
    float offset = 0.0f;
    // Only the height changes: a bone at y 1.2 with an offset of 0.9 probes at 0.3.
    if (model.animation() && model.animation()->probeOffset(index, offset)) world.t.y -= offset;
    return world.t;
  }
  return model.worldTransform().t;
}

}  // namespace

// Picks the light set in order of precedence: that of the model it is linked to, then the
// property's rule for the scene's light rule, then the light area around the probe.
bool Model::refreshLighting() {
  // Cleared before anything can fail, so a failed choice is not tried again until something marks
  // it as due.
  flags &= ~kLightSetDue;
  const int32_t rule = m_owner ? m_owner->lightRule() : 1;
  std::string candidate;
  // A rule outside the table leaves the candidate empty, which leads to the light area.
  if (rule >= 0 && rule < ModelProperty::kTimesOfDay) candidate = property.lightRules[rule];
  for (char& c : candidate) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (GameObject* carrier = link().target().isNull() ? nullptr : link().target().get()) {
    if (carrier->objectType() == GameObjectType_MODEL) {
      // The carrier's name replaces the rule's even when it is empty, and then the light area
      // decides.
      candidate = static_cast<Model*>(carrier)->currentLightSet();
    }
  }

  std::string chosen;
  if (!candidate.empty()) {
    // Without a light-set library (tools, tests of the model alone) the
    // name is kept as it is; there is nothing to check it against.
    if (g_lightSets) {
      LightSet* set = g_lightSets->request(candidate.c_str(), true);
      if (!set) {
        return logError("Cannot find lightset with name [%s] for object [%s] (model [%s])",
                        candidate.c_str(), m_instanceName, resourceName());
      }
      chosen = set->name;
    } else {
      chosen = candidate;
    }
  } else {
    const char* area = m_owner
                           ? m_owner->lightAreaSet(lightProbe(*this),
                                                   modelSettings().lightAreaTestSphereRadius, rule)
                           : nullptr;
    if (!area) return logError("Can't setup dynamic lightset for model [%s]", m_instanceName);
    chosen = area;
  }
  if (chosen.empty()) {
    return logSystemError("Try to set model [%s] lightset to %s", m_instanceName, "NULL");
  }
  // Reached only after every check, so a failed choice keeps the previous name.
  copyToNameBuffer(m_currentLightSet, chosen.c_str());
  return applyLightset();
}

// Stores the name without applying it. Null clears it, after which applyLightset returns false; a
// later refreshLighting may replace it.
void Model::setLightSetName(const char* name) {
  copyToNameBuffer(m_currentLightSet, name ? name : "");
}

bool Model::applyLightset() {
  if (!m_currentLightSet[0]) return false;
  // Without a library the chosen name stands; the elements keep the light
  // set they have.
  if (!g_lightSets) return true;
  LightSet* set = g_lightSets->request(m_currentLightSet, true);
  if (!set) return false;
  ElementColourSet colours[2];
  lightSetColours(*set, colours);
  // Hidden elements and all levels of detail are coloured too, so showing an element or switching
  // its level needs no new pass.
  for (auto& element : elements) {
    element->lightSet = set;
    for (ModelElementLod& lod : element->lods) {
      for (auto& part : lod.materials) part->material.applyElementColours(colours, 2);
    }
  }
  // The model's lights take its light set at their next relight.
  for (ObjectHandle handle : attachments.lightHandles) {
    if (handle.isNull()) continue;
    if (Light* light = dynamic_cast<Light*>(handle.get())) light->refreshLighting();
  }
  return true;
}

bool Model::collectLights(std::vector<ObjectHandle>& list) {
  // The result tells whether the list holds anything, including lights gathered before this call,
  // and not whether this model added some.
  if (!shownAndPresent() || !(flags & kInView)) return !list.empty();
  for (auto& element : elements) {
    if (!element->shown()) continue;
    for (ObjectHandle light : element->lightHandles) {
      if (light.isNull()) continue;
      const Light* object = dynamic_cast<const Light*>(light.get());
      if (!object || !object->shownAndActive()) continue;
      // A light shared by several elements, or already in the caller's list, is entered once.
      if (std::find(list.begin(), list.end(), light) == list.end()) list.push_back(light);
    }
  }
  return !list.empty();
}

// Clearing the caster bit also makes the next push decide afresh, because decideShadowCaster keeps
// a model whose bit is set.
void Model::unregisterShadows() {
  registerShadowCaster(false);
  registerShadowReceiver(false);
}
