// The seam camera's walk over visibility areas: the areas that hold it,
// the portals its frustum meets, the blocked lists gathered on the way, a
// ring of portals, and the view kept when it leaves every area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/scene_camera_seam.h"
#include "world/pvs_areas.h"

namespace {

IntersectionOBBox boxAt(float z, float halfZ) {
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 0.0f, z);
  IntersectionOBBox box;
  box.setupHalfSizes(placement, Vector3(5.0f, 5.0f, halfZ));
  return box;
}

// Areas 0, 1 and 2 in a row ahead of the camera (along -z), 20 apart, and
// portal i joining areas i and i + 1.
void addRow(PvsAreas& pvs) {
  for (int a = 0; a < 3; ++a) {
    PvsAreaSet& area = pvs.addArea();
    area.name = "room" + std::to_string(a);
    area.boxes.push_back(boxAt(-20.0f * float(a), 5.0f));
  }
  for (int p = 0; p < 2; ++p) {
    PvsPortal& portal = pvs.addPortal();
    portal.box = boxAt(-10.0f - 20.0f * float(p), 0.5f);
    portal.sideA.area = p;
    portal.sideB.area = p + 1;
    pvs.area(p).portals.append(p);
    pvs.area(p + 1).portals.append(p);
  }
}

std::string visibleText(const PvsAreas& pvs) {
  std::string text;
  const PvsView* view = pvs.cameraView();
  for (int32_t a = 0; a < pvs.areaCount(); ++a) text += view && view->areaIsVisible(a) ? '1' : '0';
  return text;
}

TEST(SceneCameraVisibility, TheWalkFollowsPortalsUnlessABlockedListForbids) {
  struct Case {
    const char* what;
    std::vector<int32_t> blockedAreas;   // on portal 0
    std::vector<int32_t> blockedPortals;  // on portal 0
    float cameraZ;
    const char* visible;
  } cases[] = {
      {"every room in a row", {}, {}, 0.0f, "111"},
      {"the first portal blocks the last room", {2}, {}, 0.0f, "110"},
      {"the first portal blocks the second portal", {}, {1}, 0.0f, "110"},
      {"portals behind the camera are not followed", {}, {}, -40.0f, "001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvsAreas pvs;
    addRow(pvs);
    for (int32_t a : c.blockedAreas) pvs.portal(0).blockedAreas.append(a);
    for (int32_t p : c.blockedPortals) pvs.portal(0).blockedPortals.append(p);
    SceneCameraSeam camera("walker");
    Matrix34 placement(1.0f);
    placement.t = Vector3(0.0f, 0.0f, c.cameraZ);
    camera.place(placement);
    camera.updateVisibility(pvs);
    EXPECT_EQ(c.visible, visibleText(pvs));
    ASSERT_NE(nullptr, pvs.cameraView());
    EXPECT_EQ(0, pvs.cameraView()->noAreaInfo);
  }
}

TEST(SceneCameraVisibility, ARingOfPortalsEndsTheWalk) {
  PvsAreas pvs;
  addRow(pvs);
  PvsPortal& back = pvs.addPortal();
  back.box = boxAt(-20.0f, 1.0f);
  back.sideA.area = 2;
  back.sideB.area = 0;
  pvs.area(2).portals.append(2);
  pvs.area(0).portals.append(2);
  SceneCameraSeam camera("walker");
  camera.updateVisibility(pvs);
  EXPECT_EQ("111", visibleText(pvs));
}

TEST(SceneCameraVisibility, WithoutAreasEveryAreaIsVisibleAndTheLastAreasStay) {
  PvsAreas pvs;
  addRow(pvs);
  SceneCameraSeam camera("walker");
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 0.0f, 50.0f);
  camera.place(placement);
  // Never in an area: no area information, every area visible.
  camera.updateVisibility(pvs);
  EXPECT_EQ("111", visibleText(pvs));
  EXPECT_EQ(1, pvs.cameraView()->noAreaInfo);
  // In room 2, then out again: the walk still starts from room 2.
  placement.t = Vector3(0.0f, 0.0f, -40.0f);
  camera.place(placement);
  camera.updateVisibility(pvs);
  placement.t = Vector3(0.0f, 0.0f, -100.0f);
  camera.place(placement);
  camera.updateVisibility(pvs);
  EXPECT_EQ("001", visibleText(pvs));
  EXPECT_EQ(0, pvs.cameraView()->noAreaInfo);
  ASSERT_EQ(1, pvs.cameraView()->cameraAreas.count());
  EXPECT_EQ(2, pvs.cameraView()->cameraAreas[0]);
  // The scene's areas gone, the view knows none.
  pvs.free();
  camera.updateVisibility(pvs);
  EXPECT_EQ(1, pvs.cameraView()->noAreaInfo);
  EXPECT_TRUE(pvs.cameraView()->cameraAreas.empty());
}

}  // namespace
