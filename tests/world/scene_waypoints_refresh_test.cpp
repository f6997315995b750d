// The refresh of the models of "$" waypoints: which models are made again
// (seen and not on screen; on screen with allowVisible; any shown one with
// force), and what the new model keeps of the old (its handle and its
// first action item's ranges), and the sound lock it waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/model_action_points.h"
#include "platform/process.h"
#include "render/render_list_services.h"
#include "script/script_variables.h"
#include "tests/world/pose_world_fixture.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

namespace {

// A set over a resource of one "$crowd" model waypoint "visitor_1", loaded
// (the visitor made) in the scene; the crate model has an action item.
class WaypointRefreshTest : public PoseWorldTest {
 protected:
  void SetUp() override {
    ModelActionItemData item;
    item.name = "use";
    crate->actionItems.push_back(item);
    writePackage("");
    ASSERT_TRUE(databaseReady);
    ASSERT_TRUE(app.scriptVariables->loadDefaults());
    // The application has installed the kind's reader.
    auto visitor = pose_world::modelPose("visitor_1", "$crowd", scene_world::at(-2, 0, -7));
    WaypointList source;
    source.poses.push_back(std::move(visitor));
    MemoryStream bytes;
    ASSERT_GT(source.write(bytes), 0);
    bytes.seekTo(0);
    ASSERT_TRUE(resource.holder.loadHeader(&bytes));
    set = std::make_unique<SceneWaypoints>(resource, &scene);
    ASSERT_TRUE(set->load());
    pose = static_cast<ZelkPose_Model*>(set->data()->poses[0].get());
  }
  void TearDown() override {
    if (set) set->deallocate();
  }

  WaypointResource resource{"game"};
  std::unique_ptr<SceneWaypoints> set;
  ZelkPose_Model* pose = nullptr;
};

TEST_F(WaypointRefreshTest, RandomisedModelsAreMadeAgainWhenTheirFlagsAllow) {
  struct Case {
    const char* what;
    uint64_t set;    // flags the model gets before the refresh
    uint64_t clear;  // flags it loses
    bool allowVisible;
    bool force;
    bool remade;
  } cases[] = {
      {"seen, off screen", 0, Model::kInView | Model::kPlacedUnseen, false, false, true},
      {"on screen", Model::kInView, Model::kPlacedUnseen, false, false, false},
      {"on screen, allowed", Model::kInView, Model::kPlacedUnseen, true, false, true},
      {"on screen, forced", Model::kInView, Model::kPlacedUnseen, false, true, true},
      {"not yet seen", Model::kPlacedUnseen, Model::kInView, true, false, false},
      {"not yet seen, forced", Model::kPlacedUnseen, Model::kInView, false, true, true},
      {"hidden", 0, Model::kShown | Model::kInView | Model::kPlacedUnseen, true, true, false},
      {"absent", 0, Model::kPresent | Model::kInView | Model::kPlacedUnseen, true, true, false},
  };
  for (const Case& c : cases) {
    Model* old = model("visitor_1");
    ASSERT_NE(nullptr, old) << c.what;
    const uint32_t handle = pose->object;
    ASSERT_FALSE(old->actionPoints.entries.empty()) << c.what;
    old->actionPoints.entries[0].maxRange3d = 7.5f;
    old->actionPoints.entries[0].minSize2d = 0.25f;
    // A mark that a model made again does not carry.
    old->flags |= Model::kShown | Model::kPresent | Model::kGridDebug;
    old->flags = (old->flags | c.set) & ~c.clear;
    ASSERT_TRUE(set->updateModelLinks(c.allowVisible, c.force)) << c.what;
    Model* now = model("visitor_1");
    ASSERT_NE(nullptr, now) << c.what;
    EXPECT_EQ(handle, pose->object) << c.what;
    EXPECT_EQ(handle, ObjectHandle(now).value()) << c.what;
    const bool fresh = (now->flags & Model::kGridDebug) == 0;
    EXPECT_EQ(c.remade, fresh) << c.what;
    if (fresh) {
      EXPECT_TRUE(now->flags & Model::kPlacedUnseen) << c.what;
    }
    ASSERT_FALSE(now->actionPoints.entries.empty()) << c.what;
    EXPECT_FLOAT_EQ(7.5f, now->actionPoints.entries[0].maxRange3d) << c.what;
    EXPECT_FLOAT_EQ(0.25f, now->actionPoints.entries[0].minSize2d) << c.what;
    EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL)) << c.what;
    // The next case starts from a shown model.
    now->flags = (now->flags | Model::kShown | Model::kPresent) & ~Model::kGridDebug;
  }
  set->deallocate();
  EXPECT_EQ(nullptr, model("visitor_1"));
}

// The model is released and made again only inside the sound lock: while
// another thread holds it, the refresh waits.
TEST_F(WaypointRefreshTest, TheRefreshWaitsForTheSoundLock) {
  Model* old = model("visitor_1");
  ASSERT_NE(nullptr, old);
  // Seen and off screen, marked so that a new model shows.
  old->flags = (old->flags | Model::kShown | Model::kPresent | Model::kGridDebug) &
               ~(Model::kInView | Model::kPlacedUnseen);
  std::atomic<bool> held{false}, letGo{false}, refreshed{false};
  std::thread holder([&] {
    platform::CriticalSection& section = renderListSection();
    section.enter();
    held = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    section.leave();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  LogCapture log;
  std::thread refresher([&] {
    set->updateModelLinks(false, false);
    refreshed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(old, model("visitor_1"));
  EXPECT_TRUE(old->flags & Model::kGridDebug);
  letGo = true;
  holder.join();
  refresher.join();
  EXPECT_TRUE(refreshed);
  Model* now = model("visitor_1");
  ASSERT_NE(nullptr, now);
  EXPECT_FALSE(now->flags & Model::kGridDebug);
}

}  // namespace
