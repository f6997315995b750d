// The scene camera while the camera modes are not built: one placement with
// its view frustum, an action range and a placement kind, which models read
// for their detail distances, view tests and action points.
#pragma once

#include <cstdint>
#include <string>

#include "objects/intersection_frustum.h"
#include "objects/model_services.h"

class SceneCameraSeam : public SceneCamera {
 public:
  // The lens of the seam camera until the camera modes bring their own.
  static constexpr float kHorizontalFov = 75.0f;
  static constexpr float kVerticalFov = 60.0f;
  static constexpr float kNear = 0.1f;
  static constexpr float kFar = 1000.0f;
  static constexpr float kDefaultActionRange = 3.0f;
  // The game camera mode decides where the camera goes.
  static constexpr int32_t kPlacementByMode = 10;

  explicit SceneCameraSeam(const char* name);

  // Moves the camera; the frustum follows.
  void place(const Matrix34& transform);
  void setActionRange(float range) { m_actionRange = range; }
  void setPlacementKind(int32_t kind) { m_placementKind = kind; }
  void setAssignedToScreen(bool assigned) { m_assignedToScreen = assigned; }
  const char* name() const { return m_name.c_str(); }

  const Matrix34& transform() const override { return m_transform; }
  float actionRange() const override { return m_actionRange; }
  const Intersection& frustum() const override { return m_frustum; }
  int32_t placementKind() const override { return m_placementKind; }
  bool assignedToScreen() const override { return m_assignedToScreen; }

 private:
  std::string m_name;
  Matrix34 m_transform{1.0f};
  IntersectionFrustum m_frustum;
  float m_actionRange = kDefaultActionRange;
  int32_t m_placementKind = kPlacementByMode;
  bool m_assignedToScreen = false;
};
