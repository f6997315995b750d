// The seam camera's placement: the frustum is rebuilt from the transform and
// its inverse at every move.
#include "camera/scene_camera_seam.h"

#include <cmath>

#include "core/text_helpers.h"
#include "objects/model.h"
#include "render/proc_mirror.h"
#include "render/video_system.h"

SceneCameraSeam::SceneCameraSeam(const char* name) : m_name(name ? name : "") {
  if (m_name.size() > kNameFieldSize - 1) m_name.resize(kNameFieldSize - 1);
  m_frustum.setupPerspective(kHorizontalFov, kVerticalFov, kNear, kFar);
  place(Matrix34(1.0f));
}

void SceneCameraSeam::place(const Matrix34& transform) {
  m_transform = transform;
  Matrix34 view;
  view.setInverse(transform);
  m_frustum.setTransform(view, transform);
}

void SceneCameraSeam::setFov(float horizontalDegrees) {
  if (!(horizontalDegrees > 0.0f) || horizontalDegrees >= 180.0f) {
    m_fov = kHorizontalFov;
    m_frustum.setupPerspective(kHorizontalFov, kVerticalFov, kNear, kFar);
  } else {
    m_fov = horizontalDegrees;
    // The vertical angle keeps the screen's aspect: tan(v/2) = tan(h/2) / aspect.
    float aspect = 4.0f / 3.0f;
    if (g_video && g_video->device.backBufferHeight > 0) {
      aspect = float(g_video->device.backBufferWidth) / float(g_video->device.backBufferHeight);
    }
    const float halfH = horizontalDegrees * 0.5f * 3.14159265f / 180.0f;
    const float vertical = 2.0f * std::atan(std::tan(halfH) / aspect) * 180.0f / 3.14159265f;
    m_frustum.setupPerspective(horizontalDegrees, vertical, kNear, kFar);
  }
  place(m_transform);
}

void SceneCameraSeam::beginReflection(float planeY) {
  if (!m_reflecting) m_savedTransform = m_transform;
  m_reflecting = true;
  // Mirroring at y = planeY negates every axis' y and moves the position
  // to the other side of the plane.
  Matrix34 mirrored = m_savedTransform;
  for (int r = 0; r < 3; ++r) mirrored.axes.row[r].y = -mirrored.axes.row[r].y;
  mirrored.t.y = 2.0f * planeY - mirrored.t.y;
  place(mirrored);
}

void SceneCameraSeam::endReflection() {
  if (!m_reflecting) return;
  m_reflecting = false;
  place(m_savedTransform);
}

bool SceneCameraSeam::worldToScreen(const Vector3& point, float& x, float& y) const {
  x = y = 0.0f;
  if (!g_video) return false;
  const float width = g_video->device.backBufferWidth;
  const float height = g_video->device.backBufferHeight;
  Vector3 local = point;
  m_frustum.view().transformPoint(local);
  // The camera looks along its negative z axis: w is the depth.
  const float* p = m_frustum.projection();
  const float w = -local.z;
  if (!(w > 0.0f)) return false;
  const float nx = local.x * p[0] / w;
  const float ny = local.y * p[5] / w;
  x = (nx + 1.0f) * 0.5f * width;
  y = (1.0f - ny) * 0.5f * height;
  return true;
}

bool SceneCameraSeam::screenToRay(float x, float y, Vector3& origin, Vector3& direction) const {
  if (!g_video) return false;
  const float width = g_video->device.backBufferWidth;
  const float height = g_video->device.backBufferHeight;
  const float* p = m_frustum.projection();
  if (!(width > 0.0f) || !(height > 0.0f) || p[0] == 0.0f || p[5] == 0.0f) return false;
  // Back from pixels to the projection's unit square, then to the view
  // direction at depth 1 (the camera looks along its negative z axis).
  const float nx = 2.0f * x / width - 1.0f;
  const float ny = 1.0f - 2.0f * y / height;
  Vector3 local(nx / p[0], ny / p[5], -1.0f);
  const float length = std::sqrt(local.x * local.x + local.y * local.y + 1.0f);
  local = Vector3(local.x / length, local.y / length, local.z / length);
  // The near plane lies kNear along the axis, so the ray meets it at
  // kNear / cos of its angle to the axis.
  origin = Vector3(local.x * kNear * length, local.y * kNear * length, -kNear);
  m_transform.transformPoint(origin);
  direction = local;
  m_transform.rotateVector(direction);
  return true;
}

void SceneCameraSeam::applyCameraMode(const TimeFrame& frame, bool reset) {
  (void)frame;
  ++m_modeApplications;
  m_lastModeReset = reset;
}

void SceneCameraSeam::offerActionPoint(Model& model, int32_t index) {
  if (m_offers.size() >= kMaxOffers) m_offers.erase(m_offers.begin());
  m_offers.push_back(ActionOffer{model.handle(), index});
}

void SceneCameraSeam::setActionRange(float range, float second) {
  m_actionRange = range;
  m_secondActionRange = second;
}

void SceneCameraSeam::resetActionRange() {
  m_actionRange = m_ownActionRange;
  m_secondActionRange = 0.0f;
}

void SceneCameraSeam::updateReflection(const Intersection&, const Matrix34& attachment) {
  ProcMirror* mirror = reflectionTarget();
  if (!mirror) return;
  const float point[3] = {attachment.t.x, attachment.t.y, attachment.t.z};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  mirror->setCamera(point, up);
}
