// The update phases the scene runs over a model: the motion step (levels of
// detail, root motion), the animation step (links, following the main
// character, the controller, the pose), the once-a-frame step, the
// preparation for drawing and the per-frame render-state update.
#include <cmath>

#include "core/config_store.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"

namespace {

// Bit 6, value 64. It keeps work going for a model out of view: updateStep does not report it as
// out of view, and updateRenderState returns true for it.
constexpr uint64_t kLodChangedModel = 1ull << 6;

// The companion settings of the character section; read when a follower
// needs them, so a model that follows nobody never touches the store.
float companionSetting(const char* key, float def) {
  return g_config ? g_config->readFloat("character", key, def) : def;
}

// The object type is tested before the cast, so a link to something other than a model gives null,
// as do an empty link and a deleted target.
Model* linkedModel(Model& model) {
  if (model.link().target().isNull()) return nullptr;
  GameObject* target = model.link().target().get();
  return target && target->objectType() == GameObjectType_MODEL ? static_cast<Model*>(target)
                                                                : nullptr;
}

}  // namespace

void Model::updateReflections() {
  SceneCameraView* camera = m_owner ? m_owner->currentCamera() : nullptr;
  if (!camera) return;
  for (auto& element : elements) {
    // Comparing with the whole mask demands both bits; a plain `&` test would accept either one.
    const uint32_t wanted = ModelElement::kVisible | ModelElement::kReflective;
    if ((element->flags & wanted) == wanted) {
      camera->updateReflection(element->current().box, element->drawTransform());
    }
  }
}

void Model::chooseLods() {
  if (!m_resource->rangesApply || !m_owner || elements.empty()) return;
  SceneCameraView* camera = m_owner->currentCamera();
  if (!camera) return;
  const Vector3& eye = camera->transform().t;
  const float dx = eye.x - m_world.t.x;
  const float dy = eye.y - m_world.t.y;
  const float dz = eye.z - m_world.t.z;
  // Left squared to spare a root: an eye 3 and 4 units away on two axes gives 25. The single
  // distance, taken from the model's origin, serves all elements, and chooseLod must expect it
  // squared.
  const float distanceSquared = dx * dx + dy * dy + dz * dz;
  for (auto& element : elements) {
    if (element->shown()) element->chooseLod(distanceSquared, m_resource->ranges);
  }
}

// The bits of `stagger` spread the costly work over calls: bit 0 makes light collection due, bit 1
// updates reflections, and bit 3 allows the full pose in animateStep. A value of 3 does the first
// two.
bool Model::updateStep(const TimeFrame& frame, uint32_t stagger) {
  flags &= ~kMoved;
  if (offView()) return true;
  if (m_morph && m_animation) m_morph->sample(*m_animation, frame);
  if (!shownAndPresent()) return true;
  // This is the result of an earlier updateRenderState, since visibility is decided in that phase
  // and not here.
  const bool wasVisible = (flags & kVisible) != 0;
  if (wasVisible && ((flags & kCollectLightsAlways) || (stagger & 1u))) flags |= kLightsDue;
  chooseLods();
  if ((stagger & 2u) && wasVisible) updateReflections();
  if (!m_animation) return true;
  const bool outOfView = !(flags & (kInView | kLodChangedModel | kAlwaysEvaluate));
  m_animation->update(frame, outOfView);

  // The root motion carries a model that follows no link; taken or not, it
  // is used up here.
  Vector3 translation;
  Quaternion rotation;
  if (m_animation->rootMotion(translation, rotation) && link().target().isNull()) {
    // The root translation and turn are in model space: the step is scaled
    // and turned with the model, the turn made about the model's own axes.
    Vector3 step(translation.x * m_scale.x, translation.y * m_scale.y, translation.z * m_scale.z);
    // Scaling comes before turning because the scale runs along the model's own axes: a
    // translation of (0, 0, 1) at scale 2 is (0, 0, 2) before the turn.
    m_world.rotateVector(step);
    Matrix34 moved = m_world;
    moved.t.addVector3(step);
    moved.axes = quaternionToMatrix3(rotation).multiply(moved.axes);
    setWorldTransform(moved);
  }
  m_animation->clearRootMotion();
  return true;
}

// Placement comes first (link, then following), then the controller, and the pose last, so that
// computePose works from what the earlier steps of this call have set.
bool Model::animateStep(const TimeFrame& frame, uint32_t stagger) {
  if (!shownAndPresent() || offView()) return true;
  // A positive value is an end time in game time. Once passed, as with 12.0 at time 12.5, it
  // becomes -1 and this test no longer fires.
  if (fadeEnd > 0.0 && fadeEnd < frame.game().total) fadeEnd = -1.0;
  if (!link().target().isNull()) updateLink(frame);
  if (m_controller && walkDistance >= 0.0f && !(m_owner && m_owner->mainDialogActive())) {
    followMainCharacter();
  }
  Vector3 translation;
  Quaternion rotation;
  const bool rooted = m_animation && m_animation->rootMotion(translation, rotation);
  if (m_controller &&
      ((flags & (kNoRootBone | kHasSkeleton | (1ull << 15) | kHasController)) || rooted)) {
    m_controller->update(frame);
  }
  if (m_animation) {
    Model* carrier = linkedModel(*this);
    if ((flags & kInView) && carrier && carrier->animation()) {
      // The carrier's layer settings must be taken over before computePose below, or this pose
      // would be made without them.
      m_animation->applyLayerSettings(*carrier->animation());
    }
    // A stagger of 8 can give the full pose, 7 cannot; kUpdateInViewOnly rules it out whatever the
    // other flags say.
    const bool full = (stagger & 8u) && (flags & (kLodChangedModel | kHasSkeleton)) &&
                      !(flags & kUpdateInViewOnly);
    m_animation->computePose(frame, full, (flags & kMainCharacter) != 0);
  }
  if ((flags & kVisible) && shownAndPresent()) {
    actionPoints.update();
  }
  return true;
}

bool Model::beginFrame(const TimeFrame& frame, uint32_t stagger) {
  (void)stagger;
  // Forced visibility lasts only until the next call of this step, so whoever wants it longer has
  // to set the flag again.
  flags &= ~kForceVisible;
  if (m_animation) m_animation->updateTracker(frame, (flags & kMainCharacter) != 0);
  return true;
}

bool Model::prepareRender(const TimeFrame& frame, uint32_t stagger) {
  (void)frame, (void)stagger;
  if (offView() || !shownAndPresent()) return true;
  if ((flags & kVisible) && (flags & kMaterialsDue)) applyModelMaterialParameters(*this);
  updateModelSkinning(*this);
  if ((flags & kLightSetDue) || ((flags & kVisible) && (flags & kNoRootBone))) refreshLighting();
  if ((flags & kInView) && (flags & kLightsDue)) {
    // Cleared only while in view: a model out of sight keeps the request pending until it is seen.
    flags &= ~kLightsDue;
    if (m_owner) {
      for (auto& element : elements) {
        if (element->current().lit())
          m_owner->collectLightsInRange(*element, element->lightHandles);
      }
    }
  }
  return true;
}

// Rebuilds the model's kInView and kVisible from nothing on each call. The early exits differ in
// what they leave: a hidden model returns false with both clear, a forced one returns true with
// both set.
bool Model::updateRenderState() {
  const bool wasVisible = (flags & kVisible) != 0;
  flags &= ~(kInView | kVisible);
  if (!shownAndPresent()) return false;

  if (flags & kForceVisible) {
    flags |= kInView | kVisible;
    for (auto& element : elements) {
      element->flags |= ModelElement::kInView | ModelElement::kVisible;
      for (auto& part : element->current().materials) {
        part->flags |= ModelElementPart::kVisible | ModelElementPart::kMarked;
      }
    }
    return true;
  }
  Model* carrier = linkedModel(*this);
  // A linked model is dropped along with its carrier. The carrier's flag is read as it stands, so
  // the result depends on whether the carrier has already been updated in this pass.
  if (carrier && !(carrier->flags & kInView)) return false;

  SceneCameraView* camera = m_owner ? m_owner->currentCamera() : nullptr;
  if (camera && camera->assignedToScreen()) {
    if (!m_owner->isObjectAllowedOnScreen(*this)) return false;
  } else if ((flags & kMainCharacter) && m_owner && m_owner->mainCharacterAlwaysDrawn()) {
    flags |= kLightSetDue;
    if (m_controller && m_controller->kind() == ModelControllerType_CHARACTER) {
      for (auto& element : elements) element->updateBoxes();
      // Returns true with kInView and kVisible still clear, as the element tests below are not
      // reached. Other controller kinds go on to those tests.
      return true;
    }
  }

  for (auto& element : elements) element->updateBoxes();
  if (flags & kAreaDue) {
    flags &= ~kAreaDue;
    if (m_owner) m_owner->markAreaActive(areaIndex);
  }
  for (auto& element : elements) {
    element->updateVisibility();
    if (element->flags & ModelElement::kVisible) {
      // One visible element is enough to make the whole model visible.
      flags |= kVisible;
      flags &= ~kPlacedUnseen;
    }
    if (element->flags & ModelElement::kInView) flags |= kInView;
  }
  if (!wasVisible && (flags & kVisible) && m_animation) {
    // The first drawn frame shows the pose of now, not of the last step
    // the model took while out of sight.
    TimeFrame now;
    // Without a game clock the pose is computed for a default time frame.
    if (g_gameTime) now.capture(*g_gameTime);
    m_animation->computePose(now, true, (flags & kMainCharacter) != 0);
  }
  return (flags & kVisible) || (flags & kLodChangedModel);
}

// The sign of walkDistance is the state: positive follows, zero asks for one stop, negative is
// idle. An unseen follower that has fallen too far behind is moved near the leader first; only
// then is the controller given orders.
void Model::followMainCharacter() {
  Model* leader = m_owner ? m_owner->mainCharacter() : nullptr;
  if (walkDistance > 0.0f && !(flags & kMainCharacter) && leader && leader != this) {
    const bool seen = (flags & kVisible) && shownAndPresent();
    if (!seen) {
      Matrix34 mine(1.0f);
      Matrix34 theirs(1.0f);
      getBoneWorldTransform(mine, 0);
      leader->getBoneWorldTransform(theirs, 0);
      const float dx = theirs.t.x - mine.t.x;
      const float dz = theirs.t.z - mine.t.z;
      const float limit = companionSetting("pathfind_companion_distance", 15.0f);
      Vector3 place;
      // Height is ignored. With the default limit of 15, offsets of 9 and 12 give exactly 15 and
      // the model stays; 12 and 16 give 20 and a place is sought.
      if (std::sqrt(dx * dx + dz * dz) > limit &&
          m_owner->findCompanionPlace(*this, *leader, place)) {
        Matrix34 pose = m_world;
        pose.t = place;
        const Vector3 offset(leader->worldTransform().t.x - place.x, 0.0f,
                             leader->worldTransform().t.z - place.z);
        const float length = offset.length();
        // At zero length there is no direction to divide out, so the old axes are kept.
        if (length > 0.0f) {
          const Vector3 x(offset.x / length, 0.0f, offset.z / length);
          // The x axis points at the leader and y stays upright. For x = (0, 0, 1) the third row
          // becomes (-1, 0, 0), at right angles to both.
          pose.axes.row[0] = x;
          pose.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
          pose.axes.row[2] = Vector3(-x.z, 0.0f, x.x);
        }
        TimeFrame frame;
        if (g_gameTime) frame.capture(*g_gameTime);
        placeAt(pose, frame);
      }
    }
  }
  if (!m_controller || !controllerFollowsMainCharacter(m_controller->kind())) return;
  if (walkDistance > 0.0f) {
    // A controller that is already active is left to finish; a new follow order is given only when
    // it is idle.
    if (m_controller->isActive() || !leader || leader == this) return;
    const float coefficient = companionSetting("distance_walk_companion_coeff", 0.25f);
    if (!m_controller->follow(leader->instanceName(), 1.0f, walkDistance * coefficient)) {
      // A refused order ends the following: animateStep skips negative distances until
      // walkDistance is set again.
      walkDistance = -1.0f;
    }
  } else if (walkDistance == 0.0f) {
    m_controller->standStill();
    // Leaving zero here makes the stop happen once instead of at every step.
    walkDistance = -1.0f;
  }
}

void Model::forceUpdate(const TimeFrame& frame) {
  // The flags go up first because the phases below skip work without them. They do not override
  // offView or shownAndPresent, and updateRenderState at the end decides kInView and kVisible
  // afresh.
  flags |=
      kInView | kVisible | kLodChangedModel | kLightSetDue | kAreaDue | kLightsDue | kSkinningDue;
  updateStep(frame, 0);
  animateStep(frame, 0);
  prepareRender(frame, 0);
  for (auto& element : elements) {
    element->flags |= ModelElement::kLodChanged;
    element->updateBoxes();
  }
  updateRenderState();
}
