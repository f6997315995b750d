// The camera's walk over visibility areas (the areas that hold it, the
// portals its frustum meets, the blocked lists gathered on the way, a ring
// of portals, the areas kept when it leaves every area) and its saved
// record, checked against bytes laid out by hand, including damaged data;
// what was read is sized to the scene before the walk uses it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_visibility.h"
#include "core/memory_stream.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_sphere.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/pvs_areas.h"

namespace {

IntersectionOBBox visibilityBoxAt(float z, float halfZ) {
  Matrix34 placement(1.0f);
  placement.t = Vector3(0.0f, 0.0f, z);
  IntersectionOBBox box;
  box.setupHalfSizes(placement, Vector3(5.0f, 5.0f, halfZ));
  return box;
}

// Areas 0, 1 and 2 in a row ahead of a camera at the origin (it looks
// along -z), 20 apart, and portal i joining areas i and i + 1.
void visibilityAddRow(PvsAreas& pvs) {
  for (int a = 0; a < 3; ++a) {
    PvsAreaSet& area = pvs.addArea();
    area.name = "room" + std::to_string(a);
    area.boxes.push_back(visibilityBoxAt(-20.0f * float(a), 5.0f));
  }
  for (int p = 0; p < 2; ++p) {
    PvsPortal& portal = pvs.addPortal();
    portal.box = visibilityBoxAt(-10.0f - 20.0f * float(p), 0.5f);
    portal.sideA.area = p;
    portal.sideB.area = p + 1;
    pvs.area(p).portals.append(p);
    pvs.area(p + 1).portals.append(p);
  }
}

// A camera's view sphere and frustum at a point, looking along -z.
struct VisibilityEye {
  IntersectionSphere sphere;
  IntersectionFrustum frustum;

  explicit VisibilityEye(float z) {
    Matrix34 world(1.0f);
    world.t = Vector3(0.0f, 0.0f, z);
    Matrix34 view;
    view.setInverse(world);
    frustum.setupPerspective(75.0f, 60.0f, 0.1f, 1000.0f);
    frustum.setTransform(view, world);
    sphere.setupAt(world.t, 0.2f);
  }
};

void visibilityWalkAt(CameraVisibility& visibility, PvsAreas& pvs, float z) {
  const VisibilityEye eye(z);
  visibility.update(pvs, eye.sphere, eye.frustum);
}

// The areas the scene's camera view shows, one digit each.
std::string visibilityViewText(const PvsAreas& pvs) {
  std::string text;
  const PvsView* view = pvs.cameraView();
  for (int32_t a = 0; a < pvs.areaCount(); ++a) text += view && view->areaIsVisible(a) ? '1' : '0';
  return text;
}

std::string visibilityAreaText(const CameraVisibility& v) {
  std::string text;
  for (int32_t a = 0; a < v.areaCount(); ++a) text += v.areaState(a).visible ? '1' : '0';
  return text;
}

std::string visibilityPortalText(const CameraVisibility& v) {
  std::string text;
  for (int32_t p = 0; p < v.portalCount(); ++p) text += v.portalState(p).visible ? '1' : '0';
  return text;
}

std::vector<int32_t> visibilityValues(const IntList& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

TEST(CameraVisibility, TheWalkFollowsPortalsUnlessABlockedListForbids) {
  struct Case {
    const char* what;
    std::vector<int32_t> blockedAreas;    // on portal 0
    std::vector<int32_t> blockedPortals;  // on portal 0
    float cameraZ;
    const char* areas;
    const char* portals;
    std::vector<int32_t> portal1ReachedThrough;
  } cases[] = {
      {"every room in a row", {}, {}, 0.0f, "111", "11", {0}},
      {"the first portal blocks the last room", {2}, {}, 0.0f, "110", "10", {}},
      {"the first portal blocks the second portal", {}, {1}, 0.0f, "110", "10", {}},
      {"portals behind the camera are not followed", {}, {}, -40.0f, "001", "00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvsAreas pvs;
    visibilityAddRow(pvs);
    for (int32_t a : c.blockedAreas) pvs.portal(0).blockedAreas.append(a);
    for (int32_t p : c.blockedPortals) pvs.portal(0).blockedPortals.append(p);
    CameraVisibility visibility;
    visibilityWalkAt(visibility, pvs, c.cameraZ);
    EXPECT_EQ(c.areas, visibilityViewText(pvs));
    EXPECT_EQ(c.areas, visibilityAreaText(visibility));
    EXPECT_EQ(c.portals, visibilityPortalText(visibility));
    EXPECT_TRUE(visibility.portalState(0).list.empty());
    EXPECT_EQ(c.portal1ReachedThrough, visibilityValues(visibility.portalState(1).list));
    EXPECT_FALSE(visibility.allVisible());
    EXPECT_TRUE(visibility.sized());
    ASSERT_NE(nullptr, pvs.cameraView());
    EXPECT_EQ(0, pvs.cameraView()->noAreaInfo);
    EXPECT_EQ(visibilityValues(visibility.cameraAreas()),
              visibilityValues(pvs.cameraView()->cameraAreas));
  }
}

TEST(CameraVisibility, EveryUpdateStartsTheStatesAfresh) {
  PvsAreas pvs;
  visibilityAddRow(pvs);
  CameraVisibility visibility;
  visibilityWalkAt(visibility, pvs, 0.0f);
  ASSERT_EQ("11", visibilityPortalText(visibility));
  // From the last room nothing lies ahead: the flags and lists of the first
  // walk are gone.
  visibilityWalkAt(visibility, pvs, -40.0f);
  EXPECT_EQ("001", visibilityAreaText(visibility));
  EXPECT_EQ("00", visibilityPortalText(visibility));
  EXPECT_TRUE(visibility.portalState(1).list.empty());
  EXPECT_EQ(std::vector<int32_t>{2}, visibilityValues(visibility.cameraAreas()));
}

TEST(CameraVisibility, ARingOfPortalsEndsTheWalk) {
  PvsAreas pvs;
  visibilityAddRow(pvs);
  PvsPortal& back = pvs.addPortal();
  back.box = visibilityBoxAt(-20.0f, 1.0f);
  back.sideA.area = 2;
  back.sideB.area = 0;
  pvs.area(2).portals.append(2);
  pvs.area(0).portals.append(2);
  CameraVisibility visibility;
  visibilityWalkAt(visibility, pvs, 0.0f);
  EXPECT_EQ("111", visibilityViewText(pvs));
  EXPECT_EQ("111", visibilityPortalText(visibility));
}

TEST(CameraVisibility, WithoutAreasEveryAreaIsVisibleAndTheLastAreasStay) {
  PvsAreas pvs;
  visibilityAddRow(pvs);
  CameraVisibility visibility;
  // Never in an area: no area information, every area visible, no walk.
  visibilityWalkAt(visibility, pvs, 50.0f);
  EXPECT_EQ("111", visibilityViewText(pvs));
  EXPECT_EQ("111", visibilityAreaText(visibility));
  EXPECT_EQ("00", visibilityPortalText(visibility));
  EXPECT_TRUE(visibility.allVisible());
  EXPECT_EQ(1, pvs.cameraView()->noAreaInfo);
  // In room 2, then out again: the walk still starts from room 2.
  visibilityWalkAt(visibility, pvs, -40.0f);
  visibilityWalkAt(visibility, pvs, -100.0f);
  EXPECT_EQ("001", visibilityViewText(pvs));
  EXPECT_FALSE(visibility.allVisible());
  EXPECT_EQ(0, pvs.cameraView()->noAreaInfo);
  EXPECT_EQ(std::vector<int32_t>{2}, visibilityValues(visibility.cameraAreas()));
  EXPECT_EQ(std::vector<int32_t>{2}, visibilityValues(pvs.cameraView()->cameraAreas));
  // The scene's areas gone: the states follow the scene and know no area.
  pvs.free();
  visibilityWalkAt(visibility, pvs, -100.0f);
  EXPECT_TRUE(visibility.allVisible());
  EXPECT_EQ(0, visibility.areaCount());
  EXPECT_EQ(0, visibility.portalCount());
  EXPECT_TRUE(visibility.cameraAreas().empty());
  EXPECT_EQ(1, pvs.cameraView()->noAreaInfo);
  EXPECT_TRUE(pvs.cameraView()->cameraAreas.empty());
}

TEST(CameraVisibility, ResizeKeepsStatesZeroesNewOnesAndReleaseFreesOnlyLists) {
  PvsAreas pvs;
  visibilityAddRow(pvs);
  CameraVisibility visibility;
  EXPECT_FALSE(visibility.sized());
  visibilityWalkAt(visibility, pvs, 0.0f);
  ASSERT_EQ(1, visibility.portalState(1).list.count());

  visibility.resize(4, 3);
  EXPECT_TRUE(visibility.sized());
  EXPECT_EQ("1110", visibilityAreaText(visibility));
  EXPECT_EQ("110", visibilityPortalText(visibility));
  EXPECT_TRUE(visibility.portalState(2).list.empty());
  EXPECT_EQ(1, visibility.portalState(1).list.count());

  visibility.releaseLists();
  EXPECT_EQ(0, visibility.portalState(1).list.count());
  EXPECT_EQ(nullptr, visibility.portalState(1).list.data());
  EXPECT_EQ("110", visibilityPortalText(visibility));
  EXPECT_TRUE(visibility.sized());

  visibility.resize(-1, -5);
  EXPECT_EQ(0, visibility.areaCount());
  EXPECT_EQ(0, visibility.portalCount());
}

// Little-endian fields of the saved record, laid out by hand.
std::string visibilityI32(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xff);
  return out;
}

// Two areas (the first visible), one visible portal reached through
// portals 7 and 9, the camera in area 0.
const std::string& visibilityGolden() {
  static const std::string bytes =
      hex("00") +                          // allVisible 0
      hex("01") +                          // sized 1
      hex("02 00 00 00") +                 // area state count 2
      hex("01") + hex("00 00 00 00") +     // area 0: visible, no list
      hex("00") + hex("00 00 00 00") +     // area 1: not visible, no list
      hex("01 00 00 00") +                 // portal state count 1
      hex("01") + hex("02 00 00 00") +     // portal 0: visible, 2 values
      hex("07 00 00 00 09 00 00 00") +     //   7, 9
      hex("01 00 00 00 00 00 00 00");      // camera areas: 1 value, 0
  return bytes;
}

TEST(CameraVisibility, TheRecordReadsAndWritesItsFieldsInOrder) {
  MemoryStream in;
  fillStream(in, visibilityGolden());
  CameraVisibility visibility;
  ASSERT_EQ(int32_t(visibilityGolden().size()), visibility.read(in));
  EXPECT_FALSE(visibility.allVisible());
  EXPECT_TRUE(visibility.sized());
  EXPECT_EQ("10", visibilityAreaText(visibility));
  EXPECT_EQ("1", visibilityPortalText(visibility));
  EXPECT_EQ((std::vector<int32_t>{7, 9}), visibilityValues(visibility.portalState(0).list));
  EXPECT_EQ(std::vector<int32_t>{0}, visibilityValues(visibility.cameraAreas()));

  MemoryStream out;
  ASSERT_EQ(int32_t(visibilityGolden().size()), visibility.write(out));
  EXPECT_EQ(hexOf(visibilityGolden()), hexOf(streamBytes(out)));
}

TEST(CameraVisibility, AWalkIsWrittenAsItsStates) {
  PvsAreas pvs;
  visibilityAddRow(pvs);
  CameraVisibility visibility;
  visibilityWalkAt(visibility, pvs, 0.0f);
  const std::string expected =
      hex("00 01") +                                            // allVisible 0, sized 1
      visibilityI32(3) +                                        // three areas, all visible
      hex("01") + visibilityI32(0) + hex("01") + visibilityI32(0) + hex("01") + visibilityI32(0) +
      visibilityI32(2) +                                        // two portals
      hex("01") + visibilityI32(0) +                            // portal 0 from the camera's area
      hex("01") + visibilityI32(1) + visibilityI32(0) +         // portal 1 through portal 0
      visibilityI32(1) + visibilityI32(0);                      // camera in area 0
  MemoryStream out;
  ASSERT_EQ(int32_t(expected.size()), visibility.write(out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  // Read back into another camera, the same bytes come out.
  out.seekTo(0);
  CameraVisibility copy;
  ASSERT_EQ(int32_t(expected.size()), copy.read(out));
  MemoryStream again;
  copy.write(again);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(again)));
}

void visibilityExpectEmpty(const CameraVisibility& v) {
  EXPECT_EQ(0, v.areaCount());
  EXPECT_EQ(0, v.portalCount());
  EXPECT_TRUE(v.cameraAreas().empty());
  EXPECT_FALSE(v.sized());
  EXPECT_TRUE(v.allVisible());
}

TEST(CameraVisibility, CountsTheBytesCannotHoldAreRefusedBeforeSizing) {
  const std::string head = hex("00 01");
  const std::string oneArea = visibilityI32(1) + hex("01") + visibilityI32(0);
  const std::string noPortals = visibilityI32(0);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative area count", head + visibilityI32(-1) + noPortals + visibilityI32(0)},
      {"area count beyond the bytes", head + visibilityI32(3) + hex("01") + visibilityI32(0)},
      {"huge area count", head + visibilityI32(0x7fffffff) + noPortals + visibilityI32(0)},
      {"negative portal count", head + oneArea + visibilityI32(-2) + visibilityI32(0)},
      {"negative list count", head + visibilityI32(1) + hex("01") + visibilityI32(-1)},
      {"list count beyond the bytes", head + visibilityI32(1) + hex("01") + visibilityI32(4) +
                                          visibilityI32(5) + noPortals + visibilityI32(0)},
      {"camera areas beyond the bytes", head + oneArea + noPortals + visibilityI32(1000)},
      {"negative camera area count", head + oneArea + noPortals + visibilityI32(-7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream in;
    fillStream(in, c.bytes);
    CameraVisibility visibility;
    visibility.resize(2, 2);
    LogCapture log;
    EXPECT_LT(visibility.read(in), 0);
    EXPECT_TRUE(log.contains("does not fit the saved data"));
    visibilityExpectEmpty(visibility);
  }
}

TEST(CameraVisibility, EveryCutOfTheRecordFailsAndLeavesItEmpty) {
  const std::string& golden = visibilityGolden();
  for (size_t n = 0; n < golden.size(); ++n) {
    SCOPED_TRACE(n);
    MemoryStream in;
    fillStream(in, golden.substr(0, n));
    CameraVisibility visibility;
    visibility.resize(1, 1);
    LogCapture log;
    EXPECT_LT(visibility.read(in), 0);
    visibilityExpectEmpty(visibility);
  }
}

TEST(CameraVisibility, DamagedRecordsReadCleanly) {
  StreamMutator mutator(0x5eed1106u);
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    // The area count sits after the two flag bytes.
    const std::string bytes = mutator.mutate(visibilityGolden(), 2);
    MemoryStream in;
    fillStream(in, bytes);
    CameraVisibility visibility;
    LogCapture log;
    const int32_t result = visibility.read(in);
    if (result < 0) {
      visibilityExpectEmpty(visibility);
      continue;
    }
    ++accepted;
    EXPECT_LE(result, int32_t(bytes.size()));
    // What was accepted writes back as the bytes it was read from.
    MemoryStream out;
    ASSERT_EQ(result, visibility.write(out));
    EXPECT_EQ(hexOf(bytes.substr(0, size_t(result))), hexOf(streamBytes(out)));
  }
  EXPECT_GT(accepted, 0);
}

// A record of `areas` area states with empty lists, portal states with the
// lists given, and the camera areas given.
std::string visibilityRecord(int32_t areas, const std::vector<std::vector<int32_t>>& portals,
                             const std::vector<int32_t>& cameraAreas) {
  std::string bytes = hex("00 01") + visibilityI32(areas);
  for (int32_t a = 0; a < areas; ++a) bytes += hex("01") + visibilityI32(0);
  bytes += visibilityI32(int32_t(portals.size()));
  for (const std::vector<int32_t>& list : portals) {
    bytes += hex("01") + visibilityI32(int32_t(list.size()));
    for (int32_t v : list) bytes += visibilityI32(v);
  }
  bytes += visibilityI32(int32_t(cameraAreas.size()));
  for (int32_t v : cameraAreas) bytes += visibilityI32(v);
  return bytes;
}

TEST(CameraVisibility, WhatWasReadIsSizedToTheSceneBeforeTheWalkUsesIt) {
  // The row of three rooms; the camera stands behind them, in none, so the
  // walk starts from the areas that were read.
  struct Case {
    const char* what;
    std::string record;
    std::vector<int32_t> cameraAreas;
    const char* areas;
    const char* portals;
  } cases[] = {
      {"more states than the scene, areas outside it and twice",
       visibilityRecord(5, {{3, 1, 9}, {}, {2}, {0}}, {4, 2, 2, -1}),
       {2},
       "011",
       "01"},
      {"fewer states than the scene", visibilityRecord(1, {}, {0}), {0}, "111", "11"},
      {"no stored area the scene holds", visibilityRecord(2, {{0}}, {7, -3}), {}, "111", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream in;
    fillStream(in, c.record);
    CameraVisibility visibility;
    ASSERT_EQ(int32_t(c.record.size()), visibility.read(in));
    PvsAreas pvs;
    visibilityAddRow(pvs);
    visibilityWalkAt(visibility, pvs, 50.0f);
    EXPECT_EQ(3, visibility.areaCount());
    EXPECT_EQ(2, visibility.portalCount());
    EXPECT_EQ(c.cameraAreas, visibilityValues(visibility.cameraAreas()));
    EXPECT_EQ(c.cameraAreas, visibilityValues(pvs.cameraView()->cameraAreas));
    EXPECT_EQ(c.cameraAreas.empty(), visibility.allVisible());
    EXPECT_EQ(c.areas, visibilityViewText(pvs));
    EXPECT_EQ(c.portals, visibilityPortalText(visibility));
  }
}

TEST(CameraVisibility, ResizeDropsWhatTheNewCountsDoNotHold) {
  MemoryStream in;
  fillStream(in, visibilityGolden());
  CameraVisibility visibility;
  ASSERT_GT(visibility.read(in), 0);
  // Portal 0 was reached through portals 7 and 9; the camera is in area 0.
  visibility.resize(2, 9);
  EXPECT_EQ(std::vector<int32_t>{7}, visibilityValues(visibility.portalState(0).list));
  EXPECT_EQ(std::vector<int32_t>{0}, visibilityValues(visibility.cameraAreas()));
  visibility.resize(0, 9);
  EXPECT_TRUE(visibility.cameraAreas().empty());
  EXPECT_EQ(std::vector<int32_t>{7}, visibilityValues(visibility.portalState(0).list));
  visibility.resize(2, 1);
  EXPECT_TRUE(visibility.portalState(0).list.empty());
  EXPECT_EQ("00", visibilityAreaText(visibility));
}

TEST(CameraVisibility, DamagedRecordsWalkCleanly) {
  StreamMutator mutator(0x5eed2206u);
  const std::string seed = visibilityRecord(3, {{0, 1}, {0}}, {2, 0});
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    MemoryStream in;
    fillStream(in, mutator.mutate(seed, 2));
    CameraVisibility visibility;
    LogCapture log;
    visibility.read(in);
    PvsAreas pvs;
    visibilityAddRow(pvs);
    visibilityWalkAt(visibility, pvs, round % 2 ? 50.0f : -20.0f);
    ASSERT_EQ(3, visibility.areaCount());
    ASSERT_EQ(2, visibility.portalCount());
    for (int32_t a : visibility.cameraAreas()) {
      EXPECT_TRUE(a >= 0 && a < 3) << a;
    }
    for (int32_t p = 0; p < 2; ++p) {
      for (int32_t v : visibility.portalState(p).list) EXPECT_TRUE(v >= 0 && v < 2) << v;
    }
    MemoryStream out;
    EXPECT_GT(visibility.write(out), 0);
  }
}

}  // namespace
