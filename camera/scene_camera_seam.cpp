// The seam camera's placement: the frustum is rebuilt from the transform and
// its inverse at every move.
#include "camera/scene_camera_seam.h"

#include "core/text_helpers.h"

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
