// The camera's walk through portals on small hand-built scenes: portals seen
// through portals only inside the view the first one leaves, a portal out
// of view, exclusion lists gathered along the way and cut back between ways,
// portals at the edge of the world, and the limits that keep damaged data
// from exhausting the stack or stalling a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera_visibility.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_sphere.h"
#include "tests/camera/scene_camera_fixture.h"
#include "world/pvs_areas.h"

namespace {

IntersectionOBBox walkTestBox(const Vector3& centre, const Vector3& half) {
  Matrix34 placement(1.0f);
  placement.t = centre;
  IntersectionOBBox box;
  box.setupHalfSizes(placement, half);
  return box;
}

void walkTestArea(PvsAreas& pvs, const Vector3& centre, const Vector3& half) {
  PvsAreaSet& area = pvs.addArea();
  area.name = "area" + std::to_string(pvs.areaCount() - 1);
  area.boxes.push_back(walkTestBox(centre, half));
}

// A portal joining areas a and b (b may be -1), listed by both.
PvsPortal& walkTestPortal(PvsAreas& pvs, int32_t a, int32_t b, const Vector3& centre,
                          const Vector3& half) {
  const int32_t index = pvs.portalCount();
  PvsPortal& portal = pvs.addPortal();
  portal.name = "portal" + std::to_string(index);
  portal.box = walkTestBox(centre, half);
  portal.sideA.area = a;
  portal.sideB.area = b;
  pvs.area(a).portals.append(index);
  if (b >= 0) pvs.area(b).portals.append(index);
  return portal;
}

// A camera at `position` looking along `forward`, 75 by 60 degrees.
void walkTestLook(CameraVisibility& visibility, PvsAreas& pvs, const Vector3& position,
                  const Vector3& forward = Vector3(0.0f, 0.0f, -1.0f)) {
  const Matrix34 world = cameraLookingAlong(position, forward);
  Matrix34 view;
  view.setInverse(world);
  IntersectionFrustum frustum;
  frustum.setupPerspective(75.0f, 60.0f, 0.1f, 1000.0f);
  frustum.setTransform(view, world);
  IntersectionSphere sphere;
  sphere.setupAt(position, 0.2f);
  visibility.update(pvs, sphere, frustum);
}

std::string walkTestAreas(const CameraVisibility& v) {
  std::string text;
  for (int32_t a = 0; a < v.areaCount(); ++a) text += v.areaState(a).visible ? '1' : '0';
  return text;
}

std::string walkTestPortals(const CameraVisibility& v) {
  std::string text;
  for (int32_t p = 0; p < v.portalCount(); ++p) text += v.portalState(p).visible ? '1' : '0';
  return text;
}

std::vector<int32_t> walkTestList(const IntList& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

TEST(CameraVisibilityWalk, APortalBeyondAPortalShowsOnlyInsideTheFirstOnesView) {
  // The camera at the origin looks down -z through a 2 x 2 opening at
  // z = -10; a second opening of the same size, 20 further on, leads on.
  // The view through the first widens to 6 x 6 there.
  struct Case {
    const char* what;
    Vector3 farPortal;
    const char* areas;
    const char* portals;
  } cases[] = {
      {"straight behind the first", Vector3(0.0f, 0.0f, -30.0f), "111", "11"},
      {"one corner inside the view", Vector3(3.8f, 0.0f, -30.0f), "111", "11"},
      {"in the frustum but beside the view", Vector3(10.0f, 0.0f, -30.0f), "110", "10"},
      {"above the view", Vector3(0.0f, 4.5f, -30.0f), "110", "10"},
      {"on the camera's side of the first", Vector3(0.0f, 0.0f, -6.0f), "110", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvsAreas pvs;
    walkTestArea(pvs, Vector3(0, 0, -5), Vector3(20, 10, 5.5f));
    walkTestArea(pvs, Vector3(0, 0, -25), Vector3(20, 10, 15));
    walkTestArea(pvs, Vector3(0, 0, -60), Vector3(20, 10, 20));
    walkTestPortal(pvs, 0, 1, Vector3(0, 0, -10), Vector3(1, 1, 0.25f));
    walkTestPortal(pvs, 1, 2, c.farPortal, Vector3(1, 1, 0.25f));
    CameraVisibility visibility;
    walkTestLook(visibility, pvs, Vector3(0, 0, 0));
    EXPECT_EQ(c.areas, walkTestAreas(visibility));
    EXPECT_EQ(c.portals, walkTestPortals(visibility));
    const bool seen = c.portals[1] == '1';
    // The way to the far portal went through the first.
    EXPECT_EQ(seen ? std::vector<int32_t>{0} : std::vector<int32_t>{},
              walkTestList(visibility.portalState(1).list));
    ASSERT_NE(nullptr, pvs.cameraView());
    EXPECT_EQ(std::string(c.areas) == "111", pvs.cameraView()->areaIsVisible(2));
  }
}

TEST(CameraVisibilityWalk, APortalOutOfViewShowsOnlyTheCamerasArea) {
  // Two rooms joined by one opening at z = -10.
  struct Case {
    const char* what;
    Vector3 forward;
    const char* areas;
  } cases[] = {
      {"looking at the opening", Vector3(0, 0, -1), "11"},
      {"looking away from it", Vector3(0, 0, 1), "10"},
      {"looking aside", Vector3(1, 0, 0), "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvsAreas pvs;
    walkTestArea(pvs, Vector3(0, 0, -4), Vector3(10, 5, 6));
    walkTestArea(pvs, Vector3(0, 0, -20), Vector3(10, 5, 10));
    walkTestPortal(pvs, 0, 1, Vector3(0, 0, -10), Vector3(2, 2, 0.25f));
    CameraVisibility visibility;
    walkTestLook(visibility, pvs, Vector3(0, 0, 0), c.forward);
    EXPECT_EQ(c.areas, walkTestAreas(visibility));
    EXPECT_EQ(std::vector<int32_t>{0}, walkTestList(visibility.cameraAreas()));
    EXPECT_FALSE(visibility.allVisible());
  }
}

TEST(CameraVisibilityWalk, ExclusionsGatherAlongAWayAndStayOnIt) {
  // Openings A (left) and B (right) lead into rooms L and R, and from each
  // an opening (C, D) leads on into the far room F. The two openings are
  // either those of the camera's room, or those of a hall that the camera
  // sees through one wide opening first. Areas and portals are listed from
  // the branching room (areas: it, L, R, F; portals: A, B, C, D).
  struct Case {
    const char* what;
    std::vector<int32_t> aExcludes, bExcludes, cExcludesPortals;  // F = 3, C = 2
    const char* areas;
    const char* portals;
  } cases[] = {
      {"both ways open", {}, {}, {}, "1111", "1111"},
      {"the left way does not enter the far room", {3}, {}, {}, "1111", "1101"},
      {"neither way enters the far room", {3}, {3}, {}, "1110", "1100"},
      {"an opening that excludes itself", {}, {}, {2}, "1111", "1101"},
  };
  for (bool hall : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (hall ? ", through a hall" : ""));
      PvsAreas pvs;
      const int32_t first = hall ? 1 : 0;
      const float z = hall ? -10.0f : 0.0f;
      if (hall) {
        walkTestArea(pvs, Vector3(0, 0, -4), Vector3(10, 5, 6));
        walkTestArea(pvs, Vector3(0, 0, -15), Vector3(10, 5, 5));
        walkTestPortal(pvs, 0, 1, Vector3(0, 0, -10), Vector3(9, 4, 0.25f));
      } else {
        walkTestArea(pvs, Vector3(0, 0, -4), Vector3(10, 5, 6));
      }
      walkTestArea(pvs, Vector3(-5, 0, z - 20), Vector3(5, 5, 10));
      walkTestArea(pvs, Vector3(5, 0, z - 20), Vector3(5, 5, 10));
      walkTestArea(pvs, Vector3(0, 0, z - 50), Vector3(10, 5, 20));
      const Vector3 half(2, 2, 0.25f);
      const int32_t room = first, left = first + 1, right = first + 2, far = first + 3;
      PvsPortal& gateA = walkTestPortal(pvs, room, left, Vector3(-3, 0, z - 10), half);
      PvsPortal& gateB = walkTestPortal(pvs, room, right, Vector3(3, 0, z - 10), half);
      PvsPortal& gateC = walkTestPortal(pvs, left, far, Vector3(-3, 0, z - 30), half);
      walkTestPortal(pvs, right, far, Vector3(3, 0, z - 30), half);
      for (int32_t v : c.aExcludes) gateA.blockedAreas.append(v + first);
      for (int32_t v : c.bExcludes) gateB.blockedAreas.append(v + first);
      for (int32_t v : c.cExcludesPortals) gateC.blockedPortals.append(v + first);
      CameraVisibility visibility;
      walkTestLook(visibility, pvs, Vector3(0, 0, 0));
      const std::string prefix = hall ? "1" : "";
      EXPECT_EQ(prefix + c.areas, walkTestAreas(visibility));
      EXPECT_EQ(prefix + c.portals, walkTestPortals(visibility));
      // Each far opening was reached through the near one on its own side:
      // from the far room the other way back lies outside the view.
      const bool leftSeen = c.portals[2] == '1', rightSeen = c.portals[3] == '1';
      const int32_t a = first, b = first + 1;
      EXPECT_EQ(leftSeen ? std::vector<int32_t>{a} : std::vector<int32_t>{},
                walkTestList(visibility.portalState(first + 2).list));
      EXPECT_EQ(rightSeen ? std::vector<int32_t>{b} : std::vector<int32_t>{},
                walkTestList(visibility.portalState(first + 3).list));
    }
  }
}

TEST(CameraVisibilityWalk, ExclusionsOfLaterPortalsJoinThoseBefore) {
  // Four rooms in a row down -z, openings 0, 1 and 2 between them.
  struct Case {
    const char* what;
    int32_t portal;
    std::vector<int32_t> blocksAreas, blocksPortals;
    const char* areas;
    const char* portals;
  } cases[] = {
      {"nothing excluded", 0, {}, {}, "1111", "111"},
      {"the first opening cuts the third", 0, {}, {2}, "1110", "110"},
      {"the second opening keeps out the last room", 1, {3}, {}, "1110", "110"},
      {"the third keeps out its own far side", 2, {3}, {}, "1110", "110"},
      {"an exclusion of a room not on the way", 1, {0}, {}, "1111", "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvsAreas pvs;
    for (int a = 0; a < 4; ++a) walkTestArea(pvs, Vector3(0, 0, -20.0f * a), Vector3(5, 5, 9.5f));
    for (int p = 0; p < 3; ++p) {
      walkTestPortal(pvs, p, p + 1, Vector3(0, 0, -10.0f - 20.0f * p), Vector3(5, 5, 0.5f));
    }
    for (int32_t v : c.blocksAreas) pvs.portal(c.portal).blockedAreas.append(v);
    for (int32_t v : c.blocksPortals) pvs.portal(c.portal).blockedPortals.append(v);
    CameraVisibility visibility;
    walkTestLook(visibility, pvs, Vector3(0, 0, 0));
    EXPECT_EQ(c.areas, walkTestAreas(visibility));
    EXPECT_EQ(c.portals, walkTestPortals(visibility));
  }
}

TEST(CameraVisibilityWalk, AnOpeningToTheEdgeOfTheWorldLeadsNowhere) {
  PvsAreas pvs;
  walkTestArea(pvs, Vector3(0, 0, -4), Vector3(10, 5, 6));
  walkTestArea(pvs, Vector3(0, 0, -20), Vector3(10, 5, 10));
  walkTestPortal(pvs, 0, -1, Vector3(0, 0, -10), Vector3(2, 2, 0.25f));
  walkTestPortal(pvs, 0, 1, Vector3(5, 0, -10), Vector3(2, 2, 0.25f));
  // An index the lists do not hold is passed over too.
  pvs.area(0).portals.append(7);
  CameraVisibility visibility;
  walkTestLook(visibility, pvs, Vector3(0, 0, 0));
  EXPECT_EQ("11", walkTestAreas(visibility));
  EXPECT_EQ("01", walkTestPortals(visibility));
}

TEST(CameraVisibilityWalk, WithoutAreasNoWalkRuns) {
  PvsAreas pvs;
  CameraVisibility visibility;
  walkTestLook(visibility, pvs, Vector3(0, 0, 0));
  EXPECT_TRUE(visibility.allVisible());
  EXPECT_EQ(0, visibility.lastWalkSteps());
  ASSERT_NE(nullptr, pvs.cameraView());
  EXPECT_EQ(1, pvs.cameraView()->noAreaInfo);
  // Areas, but the camera never in one: all visible, still no walk.
  walkTestArea(pvs, Vector3(0, 0, -20), Vector3(5, 5, 5));
  walkTestArea(pvs, Vector3(0, 0, -40), Vector3(5, 5, 5));
  walkTestPortal(pvs, 0, 1, Vector3(0, 0, -30), Vector3(2, 2, 0.25f));
  walkTestLook(visibility, pvs, Vector3(0, 0, 0));
  EXPECT_EQ("11", walkTestAreas(visibility));
  EXPECT_EQ("0", walkTestPortals(visibility));
  EXPECT_EQ(0, visibility.lastWalkSteps());
  EXPECT_TRUE(visibility.allVisible());
}

TEST(CameraVisibilityWalk, ALongChainStopsAtTheDepthLimit) {
  // Rooms 2 apart down -z, each opening as large as the last, so that every
  // one lies inside the view through those before it.
  const int32_t rooms = CameraVisibility::kMaxWalkDepth + 20;
  PvsAreas pvs;
  for (int32_t a = 0; a < rooms; ++a) walkTestArea(pvs, Vector3(0, 0, -2.0f * a), Vector3(5, 5, 1));
  for (int32_t p = 0; p + 1 < rooms; ++p) {
    walkTestPortal(pvs, p, p + 1, Vector3(0, 0, -1.0f - 2.0f * p), Vector3(5, 5, 0.1f));
  }
  CameraVisibility visibility;
  walkTestLook(visibility, pvs, Vector3(0, 0, 0.5f));
  const std::string areas = walkTestAreas(visibility);
  // The camera's room and one room for each opening on the way.
  const size_t seen = size_t(CameraVisibility::kMaxWalkDepth) + 1;
  EXPECT_EQ(std::string(seen, '1'), areas.substr(0, seen));
  EXPECT_EQ(std::string(areas.size() - seen, '0'), areas.substr(seen));
}

TEST(CameraVisibilityWalk, CountlessWaysStopAtTheStepLimit) {
  // Ten thick openings in one place between two overlapping rooms: without
  // exclusion lists every order of them is a way.
  PvsAreas pvs;
  walkTestArea(pvs, Vector3(0, 0, 0), Vector3(10, 10, 10));
  walkTestArea(pvs, Vector3(0, 0, -10), Vector3(10, 10, 10));
  for (int p = 0; p < 10; ++p) walkTestPortal(pvs, 0, 1, Vector3(0, 0, -6), Vector3(3, 3, 3));
  CameraVisibility visibility;
  walkTestLook(visibility, pvs, Vector3(0, 0, 0));
  EXPECT_EQ(CameraVisibility::kMaxWalkSteps, visibility.lastWalkSteps());
  EXPECT_EQ("11", walkTestAreas(visibility));
  EXPECT_EQ("1111111111", walkTestPortals(visibility));
}

}  // namespace
