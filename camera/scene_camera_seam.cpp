// The seam camera's placement: the frustum is rebuilt from the transform and
// its inverse at every move.
#include "camera/scene_camera_seam.h"

#include "core/text_helpers.h"
#include "objects/model.h"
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
