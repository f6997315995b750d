// The scene camera while the camera modes are not built: one placement with
// its view frustum, an action range and a placement kind, which models read
// for their detail distances, view tests and action points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/game_camera.h"
#include "objects/intersection_frustum.h"

class PvsAreas;

class SceneCameraSeam : public GameCamera {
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
  // The lens: a horizontal field of view in degrees with the vertical one
  // from the back buffer's aspect; a negative value puts back the seam's
  // own lens. `fov` is the current horizontal field of view.
  void setFov(float horizontalDegrees);
  float fov() const { return m_fov; }
  // Turns the camera into its mirror image at the horizontal plane at
  // height `planeY`; `endReflection` puts the placement back. A second
  // begin before the end keeps the first saved placement.
  void beginReflection(float planeY);
  void endReflection();
  bool reflecting() const { return m_reflecting; }
  // The camera's own action range, which `resetActionRange` restores.
  void setOwnActionRange(float range) { m_ownActionRange = m_actionRange = range; }
  void setPlacementKind(int32_t kind) { m_placementKind = kind; }
  void setAssignedToScreen(bool assigned) { m_assignedToScreen = assigned; }
  const char* name() const { return m_name.c_str(); }
  // At most 127 characters are kept (a camera read back from a save).
  void setName(const char* name) {
    m_name = name ? name : "";
    if (m_name.size() > 127) m_name.resize(127);
  }

  // The game side: the seam camera follows nothing, its blender and command
  // stack hold nothing and it has no effects; each application of the
  // camera mode is only counted, with the last reset flag.
  const char* cameraName() const override { return m_name.c_str(); }
  ObjectHandle targetHandle() const override { return ObjectHandle(); }
  CameraBlender& blender() override { return m_blender; }
  CameraCommandStack& commandHandler() override { return m_commands; }
  bool setEffectByName(const char* name) override {
    (void)name;
    return false;
  }
  void applyCameraMode(const TimeFrame& frame, bool reset) override;
  int32_t modeApplications() const { return m_modeApplications; }
  bool lastModeReset() const { return m_lastModeReset; }

  const Matrix34& transform() const override { return m_transform; }
  float actionRange() const override { return m_actionRange; }
  const Intersection& frustum() const override { return m_frustum; }
  const IntersectionFrustum& viewFrustum() const { return m_frustum; }
  int32_t placementKind() const override { return m_placementKind; }
  bool assignedToScreen() const override { return m_assignedToScreen; }

  // Action points: a perspective projection of the frustum onto the back
  // buffer; offers are recorded, newest last, for whoever chooses a target.
  struct ActionOffer {
    ObjectHandle model;
    int32_t index = 0;
  };
  static constexpr size_t kMaxOffers = 256;
  bool worldToScreen(const Vector3& point, float& x, float& y) const override;
  // The inverse: the ray from the near plane through the back-buffer pixel,
  // false without a back buffer.
  bool screenToRay(float x, float y, Vector3& origin, Vector3& direction) const override;
  void offerActionPoint(Model& model, int32_t index) override;
  void setActionRange(float range, float second) override;
  void resetActionRange() override;
  // A reflective element gives the mirror target its plane: the horizontal
  // plane through the element's attachment point.
  void updateReflection(const Intersection& box, const Matrix34& attachment) override;
  const std::vector<ActionOffer>& offers() const { return m_offers; }
  void clearOffers() { m_offers.clear(); }
  float secondActionRange() const { return m_secondActionRange; }
  // The automatic camera's in-area flag: the seam camera has no areas, so
  // it answers false for every transform unless a test sets it.
  bool evaluateArea(const Matrix34&, const TimeFrame&) override { return m_inArea; }
  void setInArea(bool inArea) { m_inArea = inArea; }

  // The visibility walk over a scene's areas from the camera's position:
  // fills the PVS's camera view and refreshes the visible flags of every
  // registered object.
  void updateVisibility(PvsAreas& pvs) const;

 private:
  std::string m_name;
  Matrix34 m_transform{1.0f};
  Matrix34 m_savedTransform{1.0f};
  bool m_reflecting = false;
  float m_fov = kHorizontalFov;
  IntersectionFrustum m_frustum;
  float m_actionRange = kDefaultActionRange;
  float m_ownActionRange = kDefaultActionRange;
  float m_secondActionRange = 0.0f;
  std::vector<ActionOffer> m_offers;
  int32_t m_placementKind = kPlacementByMode;
  bool m_assignedToScreen = false;
  bool m_inArea = false;
  CameraBlender m_blender;
  CameraCommandStack m_commands;
  int32_t m_modeApplications = 0;
  bool m_lastModeReset = false;
};
