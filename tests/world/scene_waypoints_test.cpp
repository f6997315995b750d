// A scene's waypoint set over its resource: lookups by name (every type,
// the kind only names the message) and by distance (points and models,
// prefix, first of equals), the life of the live objects and of the
// registration with their messages, and the manager's import and export.
#include "world/scene_waypoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "files/file_database.h"
#include "geometry/zelk_pose.h"
#include "render/world_data_managers.h"
#include "tests/support/test_support.h"
#include "world/scene.h"
#include "world/waypoint_list.h"

namespace {

// The identity turn with only the translation set, so the distances the tests expect can be worked
// out from x, y and z alone.
Matrix34 waypointAt(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// The pose gets just a name and a placement. Whatever else its type holds stays as createPose left
// it, which is enough for tests that look at names, types and positions.
std::unique_ptr<ZelkPose> waypointOf(PoseType type, const char* name, const Matrix34& at) {
  std::unique_ptr<ZelkPose> pose(createPose(type));
  pose->setName(name);
  pose->transform = at;
  return pose;
}

// A resource "game" whose list holds the poses (any order: they are
// written out sorted and read back as a ".wp").
class SceneWaypointsTest : public ::testing::Test {
 protected:
  // Members are built before this body and destroyed after the destructor's body, so the reader is
  // installed once resource and set exist and uninstalled while they still do.
  SceneWaypointsTest() { installWaypointDataReader(); }
  ~SceneWaypointsTest() override { uninstallWaypointDataReader(); }

  // Takes the poses through both file forms: text, then a list, then ".wp" bytes, then the
  // resource's holder. The poses passed in die with the call, so tests must fetch what the
  // resource holds and compare names, not pointers. A failed ASSERT here leaves only this helper;
  // the calling test runs on.
  void load(std::vector<std::unique_ptr<ZelkPose>> poses) {
    WaypointList list;
    MemoryStream text;
    for (auto& pose : poses) ASSERT_GT(pose->writeText(text), 0);
    // The stream was just written and is now read, so it has to go back to its start; the same
    // holds for the bytes below.
    text.seekTo(0);
    list.readText(text, "game.txt");
    MemoryStream bytes;
    ASSERT_GT(list.write(bytes), 0);
    bytes.seekTo(0);
    ASSERT_TRUE(resource.holder.loadHeader(&bytes));
  }

  // Declared before set, whose initialiser takes it. Members are destroyed in reverse order, so
  // the set goes first. The set's scene is null, so poses that need one to make their object fail
  // to load.
  WaypointResource resource{"game"};
  SceneWaypoints set{resource, nullptr};
};

// The kind does not filter: the point "door" is found when a model is asked for, and the volume
// "2d:hall" when a point is. "CAM1" misses "cam1" because case counts. A null or empty name finds
// nothing and, with reporting off, logs nothing.
TEST_F(SceneWaypointsTest, FindByNameOverEveryType) {
  std::vector<std::unique_ptr<ZelkPose>> poses;
  poses.push_back(waypointOf(PoseType_POINT, "door", waypointAt(1, 0, 0)));
  poses.push_back(waypointOf(PoseType_CAMERA, "cam1", waypointAt(2, 0, 0)));
  poses.push_back(waypointOf(PoseType_VOLUME, "2d:hall", waypointAt(3, 0, 0)));
  load(std::move(poses));
  struct Case {
    int32_t kind;
    const char* name;
    bool report;
    const char* found;    // null: nothing
    const char* message;  // null: none
  } cases[] = {
      {PoseType_MODEL, "door", true, "door", nullptr},
      {PoseType_ANY, "cam1", true, "cam1", nullptr},
      {PoseType_POINT, "2d:hall", false, "2d:hall", nullptr},
      {PoseType_CAMERA, "CAM1", true, nullptr, "Can't find [Camera] with name [CAM1]"},
      {PoseType_ANY, "nowhere", true, nullptr, "Can't find [((ANY))] with name [nowhere]"},
      {PoseType_POINT, "nowhere", false, nullptr, nullptr},
      {PoseType_POINT, "", false, nullptr, nullptr},
      {PoseType_POINT, nullptr, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so a message left by an earlier lookup can't satisfy or spoil
    // this one.
    LogCapture log;
    ZelkPose* pose = set.find(c.kind, c.name, c.report);
    // Building a std::string from a null pointer is undefined, and one case has a null name.
    const std::string what = c.name ? c.name : "(null)";
    if (c.found) {
      ASSERT_NE(nullptr, pose) << what;
      EXPECT_STREQ(c.found, pose->name()) << what;
    } else {
      EXPECT_EQ(nullptr, pose) << what;
    }
    if (c.message) {
      EXPECT_EQ(1, log.count(c.message)) << what;
    } else {
      EXPECT_TRUE(log.texts().empty()) << what;
    }
  }
}

TEST_F(SceneWaypointsTest, TheCameraLookupTakesOnlyCameras) {
  std::vector<std::unique_ptr<ZelkPose>> poses;
  poses.push_back(waypointOf(PoseType_POINT, "door", waypointAt(1, 0, 0)));
  poses.push_back(waypointOf(PoseType_CAMERA, "cam1", waypointAt(2, 0, 0)));
  load(std::move(poses));
  ZelkPose* camera = set.findCamera("cam1", true);
  ASSERT_NE(nullptr, camera);
  EXPECT_STREQ("cam1", camera->name());
  LogCapture log;
  // A point of that name is found by name, but it is no camera.
  EXPECT_EQ(nullptr, set.findCamera("door", true));
  // Reporting was on, yet a name held by another type gives null silently; the message comes only
  // when the name is missing altogether.
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(nullptr, set.findCamera("nowhere", true));
  EXPECT_EQ(1, log.count("Can't find [Camera] with name [nowhere]"));
}

// Worked distances: from (2,0,0), wp_b is 1 away, wp_a 5 and wp_m about 5.4; from (0,0,4), wp_m is
// 1 away and the two points 5. From the origin wp_a and wp_b tie at 3.
TEST_F(SceneWaypointsTest, NearestAmongPointsAndModelsOfThePrefix) {
  std::vector<std::unique_ptr<ZelkPose>> poses;
  // Nearer than any point, but of the other types.
  for (PoseType type :
       {PoseType_TRIGGER, PoseType_CAMERA, PoseType_PARTICLE, PoseType_LIGHT, PoseType_VOLUME}) {
    // The names carry the "wp_" prefix and the type's digit, so it is the type, not the prefix,
    // that rules these poses out at distance 0.
    poses.push_back(waypointOf(type, (std::string("wp_other") + char('0' + type)).c_str(),
                               waypointAt(0, 0, 0)));
  }
  poses.push_back(waypointOf(PoseType_POINT, "wp_b", waypointAt(3, 0, 0)));
  // Added after wp_b on purpose for the tie: the expected wp_a shows that name order decides, not
  // the order of adding.
  poses.push_back(waypointOf(PoseType_POINT, "wp_a", waypointAt(-3, 0, 0)));
  poses.push_back(waypointOf(PoseType_MODEL, "wp_m", waypointAt(0, 0, 5)));
  // Only 0.5 from the origin, so it wins when the prefix is null or empty, and its absence from
  // the "wp_" results shows the prefix at work.
  poses.push_back(waypointOf(PoseType_POINT, "far", waypointAt(0, 0, 0.5f)));
  load(std::move(poses));
  // Kept in a named variable because the table stores only its c_str pointer. No pose name begins
  // with 128 letters, so the search must end in null.
  const std::string longPrefix(128, 'w');
  struct Case {
    const char* prefix;
    Vector3 point;
    const char* nearest;  // null: none
  } cases[] = {
      {"wp_", Vector3(0, 0, 0), "wp_a"},  // a tie: the first by name
      {"wp_", Vector3(2, 0, 0), "wp_b"},
      {"wp_", Vector3(0, 0, 4), "wp_m"},
      {"wp_b", Vector3(-9, 0, 0), "wp_b"},
      {nullptr, Vector3(0, 0, 0), "far"},
      {"", Vector3(0, 0, 0), "far"},
      {"none", Vector3(0, 0, 0), nullptr},
      {longPrefix.c_str(), Vector3(0, 0, 0), nullptr},
  };
  for (const Case& c : cases) {
    ZelkPose* pose = set.findNearest(c.prefix, c.point);
    const std::string what = c.prefix ? std::string(c.prefix).substr(0, 8) : "(null)";
    if (c.nearest) {
      ASSERT_NE(nullptr, pose) << what;
      EXPECT_STREQ(c.nearest, pose->name()) << what;
    } else {
      EXPECT_EQ(nullptr, pose) << what;
    }
  }
}

TEST_F(SceneWaypointsTest, AllocationAndRegistrationReportTheirMisuse) {
  std::vector<std::unique_ptr<ZelkPose>> poses;
  poses.push_back(waypointOf(PoseType_POINT, "spot", waypointAt(1, 0, 0)));
  // Without a scene no trigger can be made for it.
  poses.push_back(waypointOf(PoseType_TRIGGER, "gate", waypointAt(2, 0, 0)));
  load(std::move(poses));
  // Fetched before the steps and read again after them: the allocated flag lives in the resource's
  // list, not in the set.
  WaypointList* list = set.data();
  ASSERT_NE(nullptr, list);

  // The steps share one set and must run in this order, each starting from the state the last one
  // left. The first load fails because of the gate but still counts as allocated, which is why the
  // second is refused and the first deallocation is silent. The deallocate steps return a fixed
  // true, so only their messages are tested.
  struct Step {
    const char* what;
    std::function<bool()> run;
    bool result;
    std::vector<const char*> messages;
  } steps[] = {
      {"load",
       [&] { return set.load(); },
       false,
       {"Can't initialize waypoint gate", "Waypoints initialize: Can't load WP [game] data"}},
      {"load again",
       [&] { return set.load(); },
       false,
       {"Can't allocate waypoints data: Already allocated"}},
      {"push", [&] { return set.push(); }, true, {}},
      {"push again", [&] { return set.push(); }, false, {"Can't push waypoints data [game] twice"}},
      {"pop", [&] { return set.pop(); }, true, {}},
      {"pop again",
       [&] { return set.pop(); },
       false,
       {"Can't pop waypoints data [game]: push first"}},
      {"deallocate", [&] { return set.deallocate(), true; }, true, {}},
      {"deallocate again",
       [&] { return set.deallocate(), true; },
       true,
       {"Can't deallocate waypoints data: Allocate first"}},
  };
  for (const Step& step : steps) {
    LogCapture log;
    EXPECT_EQ(step.result, step.run()) << step.what;
    for (const char* message : step.messages) EXPECT_EQ(1, log.count(message)) << step.what;
    // An empty message list demands silence, while a filled one checks just the messages named.
    if (step.messages.empty()) {
      EXPECT_TRUE(log.texts().empty()) << step.what;
    }
  }
  // Pushing and allocating are separate states: the push that follows succeeds although the
  // objects have been deallocated.
  EXPECT_FALSE(list->allocated);

  // A set still pushed at the end is reported and popped.
  ASSERT_TRUE(set.push());
  LogCapture log;
  set.releaseCheck();
  EXPECT_EQ(1, log.count("Found unreleased waypoint data [game]"));
  EXPECT_FALSE(set.pushed());
}

TEST_F(SceneWaypointsTest, WithoutDataEveryOperationSaysSo) {
  // No header is ever loaded into this resource, so there is no list behind the set.
  WaypointResource missing("lost");
  SceneWaypoints lost(missing, nullptr);
  // One capture spans the calls below; each names its own stage in its message, so a count of 1
  // still tells them apart.
  LogCapture log;
  EXPECT_FALSE(lost.load());
  EXPECT_EQ(1, log.count("Waypoints initialize: Can't load WP [lost] data"));
  EXPECT_FALSE(lost.push());
  EXPECT_EQ(1, log.count("Waypoints PUSH: Can't load WP [lost] data"));
  EXPECT_FALSE(lost.pop());
  EXPECT_EQ(1, log.count("Waypoints POP: Can't load WP [lost] data"));
  EXPECT_EQ(nullptr, lost.find(PoseType_POINT, "spot", false));
  EXPECT_EQ(nullptr, lost.findNearest(nullptr, Vector3(0, 0, 0)));
  EXPECT_FALSE(lost.updateModelLinks(true, true));

  // The failed load marked the resource invalid: a scene's set over it is
  // made all the same, and that is reported.
  WaypointDataManager manager;
  // The set made below refers to this scene and to the resource. It is declared after both and so
  // destroyed before them.
  Scene scene("lost");
  log.clear();
  std::unique_ptr<SceneWaypoints> made(manager.createSceneWaypoints(missing, scene));
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(1, log.count("Can't crate waypoint resources [lost]"));
  EXPECT_EQ(&scene, made->scene());
  EXPECT_EQ(&missing, &made->resource());
}

// The import reads the text and builds the ".wp", but the engine's stream
// save refuses: it fails, leaving the destination as it was.
TEST(WaypointImport, SkipsVariantsAndLeavesTheDestinationAlone) {
  TempDir dir;
  ZelkPose_Point spot("spot", waypointAt(1, 2, 3));
  MemoryStream text;
  ASSERT_GT(spot.writeText(text), 0);
  dir.writeFile("game.txt",
                std::string(reinterpret_cast<const char*>(text.buffer()), size_t(text.size())));
  // Deliberately not a ".wp": it is only compared at the end, to show that the failed import did
  // not touch it.
  dir.writeFile("old.wp", "old content");
  WaypointDataManager manager;
  // The "street#01.txt" source is never written, yet its import succeeds without a message or an
  // output, so the variant is skipped before the source is opened. The quoted path gets as far as
  // the write failure, which shows the quotes are taken off before opening.
  struct Case {
    const char* what;
    std::string source;
    std::string destination;  // relative
    bool result;
    const char* message;
    bool destinationExists;
  } cases[] = {
      {"variant", dir.enginePath("street#01.txt"), "street.wp", true, nullptr, false},
      {"missing source", dir.enginePath("none.txt"), "none.wp", false,
       "Can't open waypoint source file [", false},
      {"existing destination", dir.enginePath("game.txt"), "old.wp", false,
       "Failed while write waypoints to file [", true},
      {"new destination", "\"" + dir.enginePath("game.txt") + "\"", "new.wp", false,
       "Failed while write waypoints to file [", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.result,
              manager.importText(c.source.c_str(), dir.enginePath(c.destination).c_str(), "game"))
        << c.what;
    if (c.message) {
      bool seen = false;
      // The expected texts stop at the bracket because a temporary path follows, so lines are
      // searched for the part instead of counted whole.
      for (const std::string& line : log.texts()) seen |= line.find(c.message) != std::string::npos;
      EXPECT_TRUE(seen) << c.what;
    } else {
      EXPECT_TRUE(log.texts().empty()) << c.what;
    }
    EXPECT_EQ(c.destinationExists, fileExists(dir.enginePath(c.destination))) << c.what;
  }
  EXPECT_EQ("old content", dir.readFile("old.wp"));
}

TEST_F(SceneWaypointsTest, ExportWritesTheTextFormOrFails) {
  std::vector<std::unique_ptr<ZelkPose>> poses;
  poses.push_back(waypointOf(PoseType_POINT, "spot", waypointAt(1, 0, 0)));
  poses.push_back(waypointOf(PoseType_CAMERA, "cam1", waypointAt(2, 0, 0)));
  load(std::move(poses));
  WaypointDataManager manager;
  // The manager's own resource of the name, loaded from the same bytes.
  WaypointResource* own = manager.request("game");
  ASSERT_NE(nullptr, own);
  // The manager looks resources up by name among its own, and the fixture's "game" is not one of
  // them, so its data is copied across as ".wp" bytes.
  MemoryStream bytes;
  ASSERT_GT(set.data()->write(bytes), 0);
  bytes.seekTo(0);
  ASSERT_TRUE(own->holder.loadHeader(&bytes));
  MemoryStream out;
  const int32_t written = manager.exportText(out, "game");
  ASSERT_GT(written, 0);
  // The return value is the number of bytes written, and the stream started empty, so the two must
  // agree.
  EXPECT_EQ(written, out.size());
  out.seekTo(0);
  WaypointList back;
  back.readText(out, "export.txt");
  ASSERT_EQ(2u, back.poses.size());
  // "spot" was added first, but the list is kept sorted by name, so "cam1" leads after the round
  // trip.
  EXPECT_STREQ("cam1", back.poses[0]->name());

  LogCapture log;
  MemoryStream none;
  // A resource without data gives -1 and a message, which callers can tell apart from a byte
  // count.
  EXPECT_EQ(-1, manager.exportText(none, "lost"));
  EXPECT_EQ(1, log.count("Can't export to file waypoint resource [lost]"));
}

}  // namespace
