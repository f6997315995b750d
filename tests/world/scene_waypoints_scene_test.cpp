// The scene's waypoint set over its ".wp": loaded when the scene is
// initialised (here at its first frame), creating the poses' objects,
// pushed and popped with the scene, checked, deallocated and deleted with
// its release; a restored scene's poses finding their objects by name; a
// scene without a ".wp"; the manager's release taking the live objects;
// and damaged sources and files run through the whole life.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "objects/light.h"
#include "objects/model.h"
#include "render/world_data_managers.h"
#include "tests/support/stream_mutator.h"
#include "tests/world/pose_world_fixture.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

namespace {

using pose_world::lightPose;
using pose_world::modelPose;
using scene_world::at;

// crate_2 (a crate), door_1 (an action trigger), lamp_2 (a light of the
// crate's lamp resource) and the point spot_1.
std::string sceneWaypointsSource() {
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  auto door = modelPose("door_1", "^door", at(0, 0, -9));
  auto lamp = lightPose("lamp_2", "crate.lamp", at(2, 3, -6));
  ZelkPose_Point spot("spot_1", at(4, 0, 1));
  return pose_world::sourceText({crate2.get(), door.get(), lamp.get(), &spot});
}

TEST_F(PoseWorldTest, TheWaypointsLiveWithTheScene) {
  writePackage(sceneWaypointsSource());
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(scene.push());
  SceneWaypoints* set = scene.waypointSet().set();
  ASSERT_NE(nullptr, set);
  // Not loaded yet: the scene's push left it for its loading.
  EXPECT_FALSE(set->pushed());
  LogCapture log;
  TimeFrame frame;
  ASSERT_TRUE(scene.beginFrame(frame, 0));
  ASSERT_EQ(set, scene.waypointSet().set());
  EXPECT_TRUE(set->pushed());
  WaypointList* list = set->data();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(4u, list->poses.size());
  EXPECT_STREQ("crate_2", list->poses[0]->name());
  EXPECT_STREQ("spot_1", list->poses[3]->name());
  // The action trigger gets no object: reported, the others made.
  EXPECT_TRUE(log.has("Can't create model trigger: Expected action mode"));
  EXPECT_TRUE(log.has("Can't initialize waypoint door_1"));
  EXPECT_TRUE(log.has("Waypoints initialize: Can't load WP [game] data"));
  Model* crate2 = model("crate_2");
  ASSERT_NE(nullptr, crate2);
  EXPECT_TRUE(crate2->pushed());
  auto* lamp = dynamic_cast<Light*>(scene.findLight("lamp_2"));
  ASSERT_NE(nullptr, lamp);
  EXPECT_TRUE(lamp->pushed());

  // Loaded once: a later frame makes nothing again.
  log.clear();
  ASSERT_TRUE(scene.beginFrame(frame, 0));
  EXPECT_FALSE(log.has("Can't initialize waypoint door_1"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));

  // Lookups by exact name, whatever the kind asked for.
  Matrix34 where;
  ASSERT_TRUE(scene.findWaypoint("spot_1", where));
  EXPECT_FLOAT_EQ(4.0f, where.t.x);
  EXPECT_FALSE(scene.findWaypoint("SPOT_1", where));
  ZelkPose* cratePose = scene.findWaypointPose("crate_2", PoseType_ANY, false);
  ASSERT_NE(nullptr, cratePose);
  EXPECT_EQ(cratePose, scene.findWaypointPose("crate_2", PoseType_POINT, false));
  EXPECT_EQ(nullptr, scene.findWaypointPose("nowhere", PoseType_ANY, true));
  EXPECT_TRUE(log.has("Can't find waypoint [nowhere] in scene [game]"));

  // pop drops the poses' handles, leaving the objects with the scene; push
  // finds them again.
  auto* crateModelPose = dynamic_cast<ZelkPose_Model*>(cratePose);
  ASSERT_NE(nullptr, crateModelPose);
  ASSERT_TRUE(scene.pop(false));
  EXPECT_FALSE(set->pushed());
  EXPECT_EQ(0u, crateModelPose->object);
  EXPECT_EQ(crate2, model("crate_2"));
  ASSERT_TRUE(scene.push());
  EXPECT_TRUE(set->pushed());
  EXPECT_EQ(ObjectHandle(crate2).value(), crateModelPose->object);

  // The release pops the set and takes the poses' objects out before the
  // scene's own.
  log.clear();
  ASSERT_TRUE(scene.release());
  EXPECT_EQ(nullptr, scene.waypointSet().set());
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(nullptr, scene.findLight("lamp_2"));
  EXPECT_FALSE(log.has("Found unreleased waypoint data [game]"));
  EXPECT_FALSE(log.has("Can't deallocate waypoints data: Allocate first"));
  EXPECT_FALSE(log.has("Expected waypoint [crate_2] model [crate] release call before delete"));
  WaypointResource* resource = app.waypointData->request("game");
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(0, resource->referrerCount());
}

// A pose that can't make its object leaves the others made, and the set
// counts as allocated all the same, so that the deallocation takes their
// objects and clears their handles in the resource's data, which outlives
// the scene. Here the scene is released before it was ever pushed (as when
// its loading fails after its content was made), so no pop clears them
// either. A handle left there would name whatever object takes its slot
// next: the next scene over the data would refuse to make that waypoint's
// model.
TEST_F(PoseWorldTest, AFailedPoseLeavesNoHandleInTheDataForTheNextScene) {
  writePackage(sceneWaypointsSource());
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  EXPECT_FALSE(scene.waypointSet().load());
  EXPECT_TRUE(log.has("Can't initialize waypoint door_1"));
  ASSERT_NE(nullptr, scene.waypointSet().set());
  WaypointList* list = scene.waypointSet().set()->data();
  ASSERT_NE(nullptr, list);
  EXPECT_TRUE(list->allocated);
  auto* cratePose = dynamic_cast<ZelkPose_Model*>(list->find("crate_2"));
  ASSERT_NE(nullptr, cratePose);
  const uint32_t crateIndex = cratePose->object;
  ASSERT_NE(0u, crateIndex);
  log.clear();
  ASSERT_TRUE(scene.release());
  EXPECT_FALSE(log.has("Can't deallocate waypoints data: Allocate first"));
  EXPECT_EQ(0u, cratePose->object);
  EXPECT_FALSE(list->allocated);

  Scene next("game");
  setCurrentScene(&next);
  // Another model takes the crate's old slot.
  g_objects->setRequestedIndex(int32_t(crateIndex));
  Model* bystander = next.createModel("hero", "bystander", at(9, 0, 0), 0);
  ASSERT_NE(nullptr, bystander);
  ASSERT_EQ(crateIndex, ObjectHandle(bystander).value());
  log.clear();
  EXPECT_FALSE(next.waypointSet().load());
  EXPECT_FALSE(log.has("Model [crate_2]>[crate] already exist"));
  EXPECT_NE(nullptr, next.findModel("crate_2"));
  EXPECT_EQ(bystander, next.findModel("bystander"));
  setCurrentScene(&scene);
  next.release();
}

TEST_F(PoseWorldTest, ARestoredScenesPosesFindTheirObjectsByName) {
  writePackage(sceneWaypointsSource());
  ASSERT_TRUE(databaseReady);
  // As the saved game brought it back.
  Model* crate2 = scene.createModel("crate", "crate_2", at(7, 0, 0), 0);
  ASSERT_NE(nullptr, crate2);
  scene.waypointSet().setRestoredFromSave(true);
  ASSERT_TRUE(scene.push());
  LogCapture log;
  // The light was not saved with the scene: its pose's push fails, and so
  // does the loading's.
  EXPECT_FALSE(scene.waypointSet().load());
  EXPECT_TRUE(log.has("Can't push WP light [lamp_2]: Light NOT created"));
  EXPECT_TRUE(log.has("Waypoints PUSH: Can't load WP [game] data"));
  EXPECT_FALSE(log.has("Can't initialize waypoint door_1"));
  ASSERT_NE(nullptr, scene.waypointSet().set());
  SceneWaypoints* set = scene.waypointSet().set();
  auto* cratePose = dynamic_cast<ZelkPose_Model*>(set->find(PoseType_MODEL, "crate_2", false));
  ASSERT_NE(nullptr, cratePose);
  EXPECT_EQ(ObjectHandle(crate2).value(), cratePose->object);
  // It stays where the saved game put it.
  EXPECT_FLOAT_EQ(7.0f, crate2->worldTransform().t.x);
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  // Counted allocated, so the release takes what the push found.
  log.clear();
  ASSERT_TRUE(scene.release());
  EXPECT_FALSE(log.has("Can't deallocate waypoints data: Allocate first"));
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
}

TEST_F(PoseWorldTest, ASceneWithoutAWaypointFileHasNoWaypoints) {
  ASSERT_TRUE(databaseReady);
  // The set is made with the scene ...
  ASSERT_NE(nullptr, scene.waypointSet().set());
  LogCapture log;
  // ... and dropped, silently, when there is nothing to load.
  EXPECT_TRUE(scene.waypointSet().load());
  EXPECT_EQ(nullptr, scene.waypointSet().set());
  Matrix34 where;
  EXPECT_FALSE(scene.findWaypoint("spot_1", where));
  EXPECT_TRUE(log.texts().empty());
  // The scene goes on without: its push and pop succeed.
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(scene.pop(false));
}

// A set pushed while its scene is not (nothing pops it with the scene) is
// reported and popped when the scene is released.
TEST_F(PoseWorldTest, AnUnreleasedSetIsReportedAndPopped) {
  ZelkPose_Point spot("spot_1", at(4, 0, 1));
  writePackage(pose_world::sourceText({&spot}));
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(scene.waypointSet().load());
  SceneWaypoints* set = scene.waypointSet().set();
  ASSERT_NE(nullptr, set);
  ASSERT_TRUE(set->push());
  WaypointResource* resource = app.waypointData->request("game");
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(1, resource->referrerCount());
  LogCapture log;
  ASSERT_TRUE(scene.release());
  EXPECT_TRUE(log.has("Found unreleased waypoint data [game]"));
  EXPECT_EQ(0, resource->referrerCount());
}

// The manager's release frees the poses, their live objects first; the
// data comes back from the file without them.
TEST_F(PoseWorldTest, TheManagersReleaseTakesTheLiveObjects) {
  auto crate2 = modelPose("crate_2", "crate", at(2, 0, -6));
  writePackage(pose_world::sourceText({crate2.get()}));
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(scene.waypointSet().load());
  ASSERT_NE(nullptr, model("crate_2"));
  LogCapture log;
  app.waypointData->releaseAll();
  EXPECT_EQ(nullptr, model("crate_2"));
  EXPECT_TRUE(log.has("Release waypoints data [game]"));
  SceneWaypoints* set = scene.waypointSet().set();
  ASSERT_NE(nullptr, set);
  WaypointList* list = set->data();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->poses.size());
  EXPECT_FALSE(list->poses[0]->hasObject());
  EXPECT_FALSE(list->allocated);
  // Nothing is left for the scene's release to deallocate, and it says so.
  log.clear();
  ASSERT_TRUE(scene.release());
  EXPECT_TRUE(log.has("Can't deallocate waypoints data: Allocate first"));
}

}  // namespace

namespace {

// The life of a set over one resource of the given ".wp" bytes; whatever
// loads is found by name and leaves nothing behind.
void sceneWaypointsRunLife(Scene& scene, const std::string& bytes) {
  MemoryStream file(bytes.data(), int32_t(bytes.size()));
  WaypointResource resource("game");
  resource.holder.loadHeader(&file);
  SceneWaypoints set(resource, &scene);
  if (WaypointList* list = set.data()) {
    for (const std::unique_ptr<ZelkPose>& pose : list->poses) {
      if (pose->name()[0] == '\0') continue;
      const ZelkPose* found = set.find(PoseType_ANY, pose->name(), false);
      ASSERT_NE(nullptr, found);
      EXPECT_STREQ(pose->name(), found->name());
    }
  }
  set.load();
  set.push();
  set.pop();
  // Pushed again, the poses find their objects by name and the
  // deallocation takes them out; the check pops the set.
  set.push();
  set.updateModelLinks(true, true);
  set.deallocate();
  set.releaseCheck();
}

// Damaged sources (bytes changed, lines cut, the text ended early) and
// damaged ".wp" files.
TEST_F(PoseWorldTest, DamagedWaypointsRunThroughTheirLifeWithoutHarm) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sparks);
  auto particle = pose_world::particlePose("sparks--crate_2.hinge", "sparks", at(0, 1, 0));
  auto crowd = modelPose("visitor_1", "$crowd", at(2, 0, -6));
  ASSERT_TRUE(crowd->trajectory.resize(2));
  const std::string source =
      sceneWaypointsSource() + pose_world::sourceText({particle.get(), crowd.get()});
  const std::string compiled = pose_world::compiledWaypoints(source);
  const char kNoise[] = "\r\n \x00\xFF-$^#.typeTpose0F";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  StreamMutator mutator(0x3b1du);
  LogCapture log;
  for (int round = 0; round < 300; ++round) {
    std::string text = source;
    const int changes = 1 + int(next() % 8);
    for (int c = 0; c < changes; ++c) {
      const size_t where = next() % text.size();
      switch (next() % 3) {
        case 0:
          text[where] = kNoise[next() % (sizeof kNoise - 1)];
          break;
        case 1:
          text.erase(where, 1 + next() % 40);
          break;
        default:
          text.insert(where, 1, kNoise[next() % (sizeof kNoise - 1)]);
          break;
      }
      if (text.empty()) text = "type";
    }
    if (next() % 4 == 0) text.resize(next() % text.size());
    sceneWaypointsRunLife(scene, pose_world::compiledWaypoints(text));
    ASSERT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL)) << round;
    ASSERT_EQ(0, scene.countObjectsOfType(GameObjectType_PARTICLE)) << round;
    log.clear();
  }
  // A damaged file may name a pose twice (or out of order): two poses then
  // find one object by name, and the other stays with the scene until the
  // scene's release.
  for (int round = 0; round < 300; ++round) {
    sceneWaypointsRunLife(scene, mutator.mutate(compiled, 0));
    log.clear();
  }
  ASSERT_TRUE(scene.release());
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_PARTICLE));
}

}  // namespace
