// Where a model is and how it is moved: its transforms, bones and bounds as
// others ask for them, placement with and without the controller, turning,
// teleporting to a waypoint and following its link.
#include <cmath>

#include "core/log.h"
#include "geometry/particle_attachment.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"

namespace {

bool differs(float a, float b) { return std::fabs(a - b) > 0.001f; }

bool differs(const Vector3& a, const Vector3& b) {
  return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

constexpr float kBoundsStart = 10000.0f;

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
  for (int i = 0; i < 8; ++i) {
    Vector3 p((i & 1) ? box.halfSize.x : -box.halfSize.x,
              (i & 2) ? box.halfSize.y : -box.halfSize.y,
              (i & 4) ? box.halfSize.z : -box.halfSize.z);
    box.transform.transformPoint(p);
    p = Vector3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    transform.transformPoint(p);
    widen(min, max, p);
  }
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

void Model::getHeadTransform(Matrix34& out) {
  const int32_t head = findBone("bip01 head");
  if (head < 0 || !getBoneWorldTransform(out, head)) out = m_world;
}

void Model::getFacingBasis(Matrix34& out) const {
  out = m_world;
  out.axes.row[0] = m_world.axes.row[2];
  out.axes.row[2] = m_world.axes.row[0];
  out.axes.row[2].scaleVector3(-1.0f);
}

bool Model::attachmentWorldTransform(Matrix34& out, const ParticleAttachment& attachment) const {
  Matrix34 scaled = m_world;
  scaled.axes.row[0].scaleVector3(m_scale.x);
  scaled.axes.row[1].scaleVector3(m_scale.y);
  scaled.axes.row[2].scaleVector3(m_scale.z);
  out = attachment.local;
  scaled.transform(out);
  return true;
}

bool Model::getLookTarget(Vector3& target, Matrix34& head) {
  if (!m_controller || !m_controller->lookTarget(target)) return false;
  getHeadTransform(head);
  return true;
}

bool Model::isAnimating() const { return m_animation && m_animation->isPlaying(); }

float Model::getEyeHeight(bool second) {
  ZelkModelDefault* model = data();
  if (!model) return 0.0f;
  if (m_controller && m_controller->kind() == ModelControllerType_CHARACTER && m_animation) {
    int32_t bone = m_animation->findBone("eyel");
    if (bone < 0) bone = m_animation->findBone("bip01 head");
    Matrix34 matrix(1.0f);
    if (bone >= 0 && m_animation->boneMatrix(bone, matrix, second)) {
      return matrix.t.y * m_scale.y + 0.15f;
    }
  }
  return model->computeSize().y;
}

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
  for (auto& element : elements) {
    const IntersectionOBBox& box = element->current().box;
    for (int i = 0; i < 8; ++i) widen(min, max, box.corner(i));
    any = true;
  }
  return any;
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

bool Model::setTransformWithController(const Matrix34& transform, const TimeFrame& frame) {
  flags |= kLightSetDue | kAreaDue | kLightsDue | kBoundsChanged;
  const bool moved = setWorldTransform(transform);
  if (m_controller) {
    m_controller->takeTransform(transform, frame);
    m_controller->resetPositionSmoother(transform.t);
  }
  return moved;
}

void Model::moveTo(const Matrix34& transform, const TimeFrame& frame) {
  setTransformWithController(transform, frame);
}

void Model::placeAt(const Matrix34& transform, const TimeFrame& frame) {
  setTransformWithController(transform, frame);
  if (m_controller) m_controller->resetMotion();
}

void Model::setScale(const Vector3& scale) {
  m_scale = scale;
  setWorldTransform(m_world);
  if (m_controller) m_controller->scaleChanged(m_scale);
}

bool Model::setTransformNormalized(const Matrix34& transform) {
  Matrix34 unit = transform;
  float lengths[3];
  for (int i = 0; i < 3; ++i) {
    lengths[i] = transform.axes.row[i].length();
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
  Vector3 offset = pose.axes.row[0];
  pose.t.addVector3(offset.scaleVector3(distance));
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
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
