// The seam camera: its frustum follows the placement, so boxes in front of
// the camera are seen and boxes behind it are not, wherever it stands.
#include "camera/scene_camera_seam.h"

#include <gtest/gtest.h>

#include "objects/intersection_obbox.h"

namespace {

IntersectionOBBox unitBoxAt(const Vector3& centre) {
  Matrix34 placement(1.0f);
  placement.t = centre;
  IntersectionOBBox box;
  box.setupHalfSizes(placement, Vector3(0.5f, 0.5f, 0.5f));
  return box;
}

TEST(SceneCameraSeamTest, TheFrustumSeesWhatLiesAheadOfThePlacement) {
  SceneCameraSeam camera("camera");
  // The camera looks along its negative z axis.
  const struct {
    Vector3 cameraAt;
    Vector3 boxAt;
    bool seen;
  } cases[] = {
      {Vector3(0, 0, 0), Vector3(0, 0, -10), true},
      {Vector3(0, 0, 0), Vector3(0, 0, 10), false},
      {Vector3(0, 0, 0), Vector3(0, 0, -2000), false},  // beyond the far distance
      {Vector3(0, 0, 0), Vector3(40, 0, -10), false},   // far off to the side
      {Vector3(100, 0, 0), Vector3(100, 0, -10), true},
      {Vector3(100, 0, 0), Vector3(0, 0, -10), false},
  };
  for (const auto& c : cases) {
    Matrix34 placement(1.0f);
    placement.t = c.cameraAt;
    camera.place(placement);
    const IntersectionOBBox box = unitBoxAt(c.boxAt);
    EXPECT_EQ(c.seen, camera.frustum().intersects(&box))
        << "camera x " << c.cameraAt.x << ", box " << c.boxAt.x << " " << c.boxAt.z;
  }
}

TEST(SceneCameraSeamTest, KeepsItsSettingsAndCutsItsName) {
  SceneCameraSeam camera(std::string(200, 'c').c_str());
  EXPECT_EQ(std::string(127, 'c'), camera.name());
  EXPECT_EQ(SceneCameraSeam::kPlacementByMode, camera.placementKind());
  EXPECT_FLOAT_EQ(SceneCameraSeam::kDefaultActionRange, camera.actionRange());
  camera.setOwnActionRange(6.5f);
  camera.setPlacementKind(7);
  camera.setAssignedToScreen(true);
  EXPECT_FLOAT_EQ(6.5f, camera.actionRange());
  EXPECT_EQ(7, camera.placementKind());
  EXPECT_TRUE(camera.assignedToScreen());
}

// Without areas of its own the seam camera answers the area flag a test
// sets, for every transform.
TEST(SceneCameraSeamTest, TheAreaFlagIsFalseUntilSet) {
  SceneCameraSeam camera("camera");
  Matrix34 far(1.0f);
  far.t = Vector3(100.0f, 0.0f, 0.0f);
  const TimeFrame frame;
  EXPECT_FALSE(camera.evaluateArea(Matrix34(1.0f), frame));
  camera.setInArea(true);
  EXPECT_TRUE(camera.evaluateArea(Matrix34(1.0f), frame));
  EXPECT_TRUE(camera.evaluateArea(far, frame));
  camera.setInArea(false);
  EXPECT_FALSE(camera.evaluateArea(far, frame));
}

}  // namespace
