// A model's transforms and bones as others ask for them, its placement, and
// the update phases the scene runs. The phases do what the present
// subsystems allow: the motion step chooses the levels of detail and lets
// the animation advance; the animation step follows links and computes the
// pose.
#include <cctype>
#include <cmath>
#include <string>

#include "core/log.h"
#include "core/text_helpers.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"

namespace {

bool differs(float a, float b) { return std::fabs(a - b) > 0.001f; }

bool differs(const Vector3& a, const Vector3& b) {
  return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

}  // namespace

bool Model::getWorldTransform(Matrix34& out) {
  out = m_world;
  return true;
}

int32_t Model::findBone(const char* boneName) {
  return m_animation && boneName ? m_animation->findBone(boneName) : -1;
}

bool Model::getBoneWorldTransform(Matrix34& out, int32_t bone) {
  bool found = false;
  if (bone >= 0 && m_animation) found = m_animation->boneMatrix(bone, out);
  // The position goes through the scaled placement, the axes through the
  // unscaled rotation.
  Vector3 position(out.t.x * m_scale.x, out.t.y * m_scale.y, out.t.z * m_scale.z);
  m_world.transformPoint(position);
  m_world.rotateAxes(out);
  out.t = position;
  return found;
}

bool Model::getParentBoneWorldTransform(Matrix34& out, int32_t bone) {
  const int32_t parent = m_animation ? m_animation->boneParent(bone) : -1;
  if (parent < 0) return false;
  return getBoneWorldTransform(out, parent);
}

bool Model::setWorldTransform(const Matrix34& transform) {
  bool moved = differs(transform.t, m_world.t);
  for (int i = 0; i < 3 && !moved; ++i) moved = differs(transform.axes.row[i], m_world.axes.row[i]);
  m_world = transform;
  m_inverseWorld.setInverse(m_world);
  if (!moved) return false;
  flags |= kMoved;
  if (areaIndex >= 0) flags |= kAreaDue;
  flags |= kLightsDue | kLightSetDue | kBoundsChanged;
  for (auto& element : elements) element->updateBoxes();
  return true;
}

void Model::setScale(const Vector3& scale) {
  m_scale = scale;
  setWorldTransform(m_world);
  if (m_controller) m_controller->scaleChanged(m_scale);
}

bool Model::updateLink(const TimeFrame& frame) {
  if (link().target().isNull()) {
    return logError("Can't update model link [%s]: link not initialized", m_instanceName);
  }
  Matrix34 world;
  if (!link().evaluate(world)) return false;
  flags |= kLightSetDue | kAreaDue | kLightsDue | kBoundsChanged;
  setWorldTransform(world);
  if (m_controller) {
    m_controller->takeTransform(world, frame);
    m_controller->resetPositionSmoother(world.t);
  }
  return true;
}

void Model::chooseLods() {
  if (!m_resource->rangesApply || !m_owner || elements.empty()) return;
  SceneCamera* camera = m_owner->currentCamera();
  if (!camera) return;
  const Vector3& eye = camera->transform().t;
  const float dx = eye.x - m_world.t.x;
  const float dy = eye.y - m_world.t.y;
  const float dz = eye.z - m_world.t.z;
  const float distanceSquared = dx * dx + dy * dy + dz * dz;
  for (auto& element : elements) {
    if (element->shown()) element->chooseLod(distanceSquared, m_resource->ranges);
  }
}

bool Model::updateStep(const TimeFrame& frame, uint32_t stagger) {
  flags &= ~kMoved;
  if (offView() || !shownAndPresent()) return true;
  if ((flags & kVisible) && ((flags & kCollectLightsAlways) || (stagger & 1u))) {
    flags |= kLightsDue;
  }
  chooseLods();
  if (m_animation) {
    const bool outOfView = !(flags & kInView) && !(flags & (1ull << 6));
    m_animation->update(frame, outOfView);
  }
  return true;
}

bool Model::animateStep(const TimeFrame& frame, uint32_t stagger) {
  if (!shownAndPresent() || offView()) return true;
  if (fadeEnd > 0.0 && fadeEnd < frame.game().total) fadeEnd = -1.0;
  if (!link().target().isNull()) updateLink(frame);
  if (m_animation) {
    const bool full = (stagger & 8u) && (flags & ((1ull << 6) | kHasSkeleton)) &&
                      !(flags & kUpdateInViewOnly);
    m_animation->computePose(frame, full, (flags & kMainCharacter) != 0);
  }
  return true;
}

bool Model::beginFrame(const TimeFrame& frame, uint32_t stagger) {
  flags &= ~kForceVisible;
  return true;
}

bool Model::prepareRender(const TimeFrame& frame, uint32_t stagger) {
  if (offView() || !shownAndPresent()) return true;
  if ((flags & kVisible) && (flags & kMaterialsDue)) applyModelMaterialParameters(*this);
  updateModelSkinning(*this);
  if ((flags & kLightSetDue) || ((flags & kVisible) && (flags & kNoRootBone))) refreshLighting();
  return true;
}

bool Model::refreshLighting() {
  flags &= ~kLightSetDue;
  const int32_t rule = m_owner ? m_owner->lightRule() : 1;
  std::string candidate;
  if (rule >= 0 && rule < ModelProperty::kTimesOfDay) candidate = property.lightRules[rule];
  for (char& c : candidate) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (GameObject* carrier = link().target().isNull() ? nullptr : link().target().get()) {
    if (carrier->objectType() == GameObjectType_MODEL) {
      candidate = static_cast<Model*>(carrier)->currentLightSet();
    }
  }
  // The light sets themselves are applied once the scene's light areas and
  // the element lighting exist; the model keeps the name it chose.
  if (!candidate.empty()) copyToNameBuffer(m_currentLightSet, candidate.c_str());
  return true;
}
