// The world-data managers: their descriptors, the header step through the
// kinds' reader seams, the rain map's data and device steps, allocate-all,
// the releases and the lost-references report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/missing_resources.h"
#include "tests/render/world_data_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The bytes of a compiled sky with the built-in records.
std::string builtInSky() {
  // A default-constructed sky is written to memory and copied with an explicit size, so zero bytes
  // inside the compiled form do not cut the string short.
  MemoryStream bytes;
  ZelkSkyDataInstance().write(bytes);
  return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
}

// A rain map that records what its holder asks of it.
class TestRainMap : public ZelkRainMapData {
 public:
  // Keeps a reference to the caller's list, which must outlive the map because even the destructor
  // adds an entry. `allocateOk` fixes the answer of every later allocate call.
  TestRainMap(std::vector<std::string>& calls, bool allocateOk)
      : m_calls(calls), m_allocateOk(allocateOk) {}
  ~TestRainMap() override { m_calls.push_back("delete"); }

  // Records the name together with the bytes read, so an entry such as "data bay BAY-DATA" shows
  // which resource the stream was opened on. An empty stream is not read at all. The full size is
  // returned because a negative result would count as a failed read.
  int32_t readData(DataStream& stream, const char* name) override {
    std::string bytes(size_t(stream.size()), '\0');
    if (!bytes.empty()) stream.read(&bytes[0], stream.size());
    m_calls.push_back(std::string("data ") + name + " " + bytes);
    return stream.size();
  }
  bool allocate(const char* name) override {
    // Recorded before the answer is given, so a refused allocation appears in the list just like a
    // successful one.
    m_calls.push_back(std::string("allocate ") + name);
    return m_allocateOk;
  }
  void releaseAllocation(int flag) override {
    // The flag is part of the entry because the two kinds of release differ in it: 1 when the
    // header is kept, 0 when the item is destroyed.
    m_calls.push_back("deallocate " + std::to_string(flag));
  }
  void freeData() override { m_calls.push_back("freeData"); }

 private:
  std::vector<std::string>& m_calls;
  bool m_allocateOk;
};

// Gives each test a small package of compiled items and a rain map reader that is installed as
// long as the fixture lives. The maps made by that reader write into calls(), so a test can
// compare the exact order of header, data, allocation and release steps.
class WorldDataManagersTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // Only the sky holds real content, as it is read by its own reader; the other entries are
    // plain marker text. "dry" has a .rain header but no .raindata entry, and the missing-data
    // test depends on that gap.
    writePackage("art.dat", {{".ms4", {{"harbour", "SCENE"}}},
                             {".as", {{"harbour", "ACTIONS"}}},
                             {".sky", {{"harbour", builtInSky()}}},
                             {".wp", {{"harbour", "WAYPOINTS"}}},
                             {".rain", {{"bay", "RB"}, {"cove", "RC"}, {"dry", "RD"}}},
                             {".raindata", {{"bay", "BAY-DATA"}, {"cove", "COVE-DATA"}}}});
    // Comes after the package is written, since the database has to find the file on disk.
    ASSERT_TRUE(db.init(false));
  }
  void TearDown() override {
    // The record of missing resources is reached through a free function and does not belong to
    // the fixture, so what one test leaves there would otherwise be seen by the next.
    clearMissingResources();
    ResourceTest::TearDown();
  }

  // Rain maps that allocate unless their name is `failing`.
  ScopedWorldReader<ZelkRainMapData> rainReader{
      [this](const char* name, DataStream& stream, ResourceHolder<ZelkRainMapData>& holder) {
        calls().push_back(std::string("header ") + name);
        // The name is compared by content when the header is read, and the outcome is stored in
        // the map. Changing `failing` after that has no effect on a map that already exists.
        holder.resource = new TestRainMap(calls(), failing != name);
        return stream.size();
      }};
  // Empty means that every map allocates. It is declared after the reader that uses it, which
  // works because the reader's function runs only when a header is loaded, long after
  // construction.
  std::string failing;
};

TEST_F(WorldDataManagersTest, EachKindCarriesItsDescriptors) {
  struct Case {
    const ResourceKind& kind;
    const char* label;
    const char* item;
    const char* header;
    const char* data;
    const char* source;
  };
  const Case cases[] = {
      {kSceneResourceKind, "scene data", "scene", ".ms4", "", ""},
      {kSceneActionResourceKind, "actions data", "actions", ".as", "", ".txt"},
      {kRainMapResourceKind, "rain data", "rain", ".rain", ".raindata", ".xls"},
      {kSkyResourceKind, "sky data", "sky", ".sky", "", ".txt"},
      {kWaypointResourceKind, "waypoints data", "waypoints", ".wp", "", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_STREQ(c.label, c.kind.title);
    EXPECT_STREQ(c.item, c.kind.referrerWord);
    EXPECT_STREQ(c.header, c.kind.headerExtension);
    EXPECT_STREQ(c.data, c.kind.dataExtension);
    EXPECT_STREQ(c.source, c.kind.sourceExtension);
  }
  // Sky, screen actions and waypoints are checked with the application's
  // other data managers; the rain map manager is made by its owner.
  RainMapDataManager rain;
  // The checks go through the base class to show what code that knows only a DataManager gets from
  // the rain map manager.
  DataManager& data = rain;
  EXPECT_STREQ(".xls", data.sourceExtension());
  EXPECT_STREQ(".rain", data.packageExtension());
  EXPECT_EQ(52, data.kindNumber());
  EXPECT_STREQ("Rain map database", data.title());
  MemoryStream stream;
  // This manager does not read single items from a stream, and it answers with the negative
  // failure value.
  EXPECT_EQ(-1, data.readItem(stream, "bay", 0));
  EXPECT_TRUE(data.afterLoadInit());
  EXPECT_EQ(30.0, rain.keepTime);
  // A new manager does not count as loaded; the flag follows the result of allocateAll.
  EXPECT_FALSE(rain.loaded);
}

// A first request makes the item and a later one finds it again. As the name is lowered before the
// lookup, "Harbour" and "HARBOUR" reach the same item and the count stays at 1.
TEST_F(WorldDataManagersTest, ItemsAreRequestedByTheirLowerCasedName) {
  WaypointDataManager waypoints;
  WaypointResource* waypoint = waypoints.request("Harbour");
  ASSERT_NE(nullptr, waypoint);
  EXPECT_STREQ("harbour", waypoint->holder.name());
  EXPECT_EQ(waypoint, waypoints.request("HARBOUR"));
  EXPECT_EQ(1, waypoints.count());
  // A name held by an item of another make is not handed out as a set.
  auto* plain = new ResourceItem<WaypointDataInstance>(kWaypointResourceKind, "plain");
  // The insert accepts any item of the kind, so the name is taken by an object that is not a
  // WaypointResource. The request then gives null instead of treating it as one, and callers must
  // be ready for that.
  ASSERT_TRUE(waypoints.insert(plain));
  EXPECT_EQ(nullptr, waypoints.request("plain"));
}

// Skies have their scenes' names, which keep their case.
TEST_F(WorldDataManagersTest, SkiesAreRequestedByTheirNameAsGiven) {
  SkyDataManager skies;
  SkyResource* upper = skies.request("Harbour");
  // Differs from the first request in case only and still makes a second item, where waypoints
  // would return the first. Code that asks for a sky must spell the scene's name exactly.
  SkyResource* lower = skies.request("harbour");
  ASSERT_NE(nullptr, upper);
  ASSERT_NE(nullptr, lower);
  EXPECT_NE(upper, lower);
  EXPECT_STREQ("Harbour", upper->holder.name());
  EXPECT_EQ(upper, skies.request("Harbour"));
  EXPECT_EQ(2, skies.count());
  auto* plain = new ResourceItem<ZelkSkyDataInstance>(kSkyResourceKind, "plain");
  ASSERT_TRUE(skies.insert(plain));
  EXPECT_EQ(nullptr, skies.request("plain"));
}

TEST_F(WorldDataManagersTest, ASecondSkyHeaderLoadIsRefused) {
  SkyDataManager skies;
  ResourceHolder<ZelkSkyDataInstance>& holder = skies.request("harbour")->holder;
  LogCapture log;
  // No test reader is needed here: the sky kind has its own, and the package holds bytes that it
  // can read.
  ASSERT_TRUE(holder.loadHeader());
  EXPECT_FALSE(holder.loadHeader());
  EXPECT_EQ((std::vector<std::string>{
                "Can't twice load sky data [harbour] header resource: Already in RAM"}),
            log.texts());
  // The refused call reports false but does no harm to the first load: the flag and the resource
  // stay as they were. False here does not mean that the holder became invalid.
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, holder.flags);
  ASSERT_NE(nullptr, holder.resource);
}

// Until the scene and dialog code install their readers, every world-data
// header but the sky's fails to read and its holder stays invalid.
TEST_F(WorldDataManagersTest, WithoutItsReaderAKindFailsOnceAndStaysInvalid) {
  SceneDataManager scenes;
  SceneActionDataManager actions;
  WaypointDataManager waypoints;
  // The scene item is put in by hand and then looked up with find, while the other two kinds are
  // made by request.
  scenes.insert(new ResourceItem<SceneDataBase>(kSceneResourceKind, "harbour"));
  struct Case {
    ResourceHolderBase& holder;
    std::function<bool()> load;
    const char* expected;
  };
  ResourceHolder<SceneDataBase>& scene = scenes.find("harbour")->holder;
  ResourceHolder<ZelkSceneActionData>& action = actions.request("harbour")->holder;
  ResourceHolder<WaypointDataInstance>& waypoint = waypoints.request("harbour")->holder;
  const Case cases[] = {
      {scene, [&] { return scene.loadHeader(); }, "Fail read scene data [harbour] header"},
      {action, [&] { return action.loadHeader(); }, "Fail read actions data [harbour] header"},
      {waypoint, [&] { return waypoint.loadHeader(); },
       "Fail read waypoints data [harbour] header"},
  };
  // Runs parallel to `cases`: the entry for a case is found by its position in the array, so both
  // lists must keep the same order.
  const char* const damaged[] = {
      "Resource file [harbour.ms4] is damaged: its scene data header could not be read",
      "Resource file [harbour.as] is damaged: its actions data header could not be read",
      "Resource file [harbour.wp] is damaged: its waypoints data header could not be read",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    LogCapture log;
    EXPECT_FALSE(c.load());
    // The file the reader refused is named as damaged.
    EXPECT_EQ((std::vector<std::string>{c.expected, damaged[&c - cases]}), log.texts());
    // The holder stays busy after the failure. That state is what makes the next load return false
    // without a word.
    EXPECT_TRUE(c.holder.isBusy());
    // No second read and no second message.
    log.clear();
    EXPECT_FALSE(c.load());
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST_F(WorldDataManagersTest, AFailedHeaderReadIsNotRetried) {
  struct Case {
    int32_t result;
    bool creates;
    const char* expected;
  };
  // Two ways to fail: a negative result is a read error, while a positive one without a resource
  // in the holder is a load error with a message of its own.
  const Case cases[] = {
      {-3, false, "Fail read waypoints data [harbour] header"},
      {3, false, "Fail while load waypoints data [harbour] header"},
  };
  const std::vector<std::string> damaged = {
      "Resource file [harbour.wp] is damaged: its waypoints data header could not be read"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Made before the manager, so it is destroyed after it and stays installed while the holder is
    // in use. At the end of each round the reader that was installed before is put back.
    ScopedWorldReader<WaypointDataInstance> reader(
        [&c](const char*, DataStream&, ResourceHolder<WaypointDataInstance>& holder) {
          if (c.creates) holder.resource = new WaypointDataInstance();
          return c.result;
        });
    WaypointDataManager waypoints;
    ResourceHolder<WaypointDataInstance>& holder = waypoints.request("harbour")->holder;
    LogCapture log;
    EXPECT_FALSE(holder.loadHeader());
    EXPECT_FALSE(holder.loadHeader());
    // A reader's failure is the file's damage; a reader that made nothing
    // is not.
    std::vector<std::string> expected{c.expected};
    if (c.result < 0) expected.insert(expected.end(), damaged.begin(), damaged.end());
    // The log covers both loadHeader calls, so this also proves that the second one added no
    // message.
    EXPECT_EQ(expected, log.texts());
    // One read for two calls: the second load was stopped before it reached the reader.
    EXPECT_EQ(1, reader.reads);
  }
}

TEST_F(WorldDataManagersTest, TheRainMapReadsItsDataFromTheRaindataResource) {
  RainMapDataManager rain;
  ResourceHolder<ZelkRainMapData>& bay = rain.request("bay")->holder;
  ASSERT_TRUE(bay.loadHeader());
  // Data is a separate step after the header: it opens the resource of the same name with the data
  // extension and adds its own flag to the header's.
  ASSERT_TRUE(bay.loadData());
  EXPECT_EQ((std::vector<std::string>{"header bay", "data bay BAY-DATA"}), calls());
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory, bay.flags);

  ResourceHolder<ZelkRainMapData>& dry = rain.request("dry")->holder;
  ASSERT_TRUE(dry.loadHeader());
  LogCapture log;
  // The header of "dry" was read without trouble, so the failure comes from the missing .raindata
  // entry alone.
  EXPECT_FALSE(dry.loadData());
  EXPECT_EQ(
      (std::vector<std::string>{"Can't load rain data resource [dry] data: resource not found"}),
      log.texts());
  // The holder stays invalid: allocation fails without another read.
  EXPECT_TRUE(dry.isBusy());
  log.clear();
  EXPECT_FALSE(dry.allocate());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(WorldDataManagersTest, AllocateAllLoadsAndAllocatesTheReferredRainMaps) {
  struct Case {
    const char* failing;
    bool result;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"", true, {}},
      {"cove",
       false,
       {"Can't allocate rain data [cove]: Allocation failed",
        "Can't allocate rain data resource [cove]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // Set before the maps are requested, because the reader looks at it when allocateAll loads the
    // headers.
    failing = c.failing;
    calls().clear();
    gameCore.steps.clear();
    RainMapDataManager rain;
    FlaggedReferrer bayRain("bay rain"), coveRain("cove rain");
    ASSERT_TRUE(rain.request("bay")->pushInstance(bayRain, bayRain.flags));
    ASSERT_TRUE(rain.request("cove")->pushInstance(coveRain, coveRain.flags));
    rain.request("dry");  // nobody refers to it: left alone
    LogCapture log;
    // A failure does not end the pass early or undo the rest: with "cove" failing, "bay" remains
    // allocated, yet the call returns false and `loaded` stays false.
    EXPECT_EQ(c.result, rain.allocateAll(false));
    EXPECT_EQ(c.result, rain.loaded);
    EXPECT_EQ(c.log, log.texts());
    EXPECT_EQ((std::vector<std::string>{"header bay", "data bay BAY-DATA", "allocate bay",
                                        "header cove", "data cove COVE-DATA", "allocate cove"}),
              calls());
    // The progress is pumped once per rain map taken on.
    EXPECT_EQ(
        (std::vector<std::pair<int, float>>{{kProgressPumpOnly, 0.0f}, {kProgressPumpOnly, 0.0f}}),
        gameCore.steps);
    EXPECT_TRUE(rain.find("bay")->holder.isAllocated());
    EXPECT_EQ(c.result, rain.find("cove")->holder.isAllocated());
    EXPECT_FALSE(rain.find("dry")->holder.headerLoaded());
    // The referrers were declared after the manager and are destroyed before it. Their references
    // are dropped while they still exist, or the manager's destructor would report them as lost
    // and ask dead objects for their names.
    for (ResourceItem<ZelkRainMapData>* item : rain.items) item->referrers.release();
  }
}

TEST_F(WorldDataManagersTest, ReleasesDropTheDevicePartAndDataThenTheResource) {
  RainMapDataManager rain;
  FlaggedReferrer bayRain("bay rain");
  ASSERT_TRUE(rain.request("bay")->pushInstance(bayRain, bayRain.flags));
  ASSERT_TRUE(rain.allocateAll(false));
  calls().clear();
  // The render passes' device release keeps the header.
  static_cast<RainMapDataManager::Resources&>(rain).releaseAll();
  // The device part goes before the data, and there is no "delete": the resource itself survives.
  EXPECT_EQ((std::vector<std::string>{"deallocate 1", "freeData"}), calls());
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, rain.find("bay")->holder.flags);
  // Works on the kept header: the data and the device part are brought back, which puts the map in
  // the full state that the second release starts from.
  ASSERT_TRUE(rain.allocateAll(false));
  // Taken back before the manager's release; a reference still held would add lost-reference lines
  // to the log compared below.
  ASSERT_TRUE(rain.request("bay")->popInstance(bayRain, bayRain.flags));
  calls().clear();
  LogCapture log;
  // The data manager's release destroys every item.
  static_cast<DataManager&>(rain).releaseAll();
  EXPECT_EQ((std::vector<std::string>{"deallocate 0", "freeData", "delete"}), calls());
  EXPECT_EQ((std::vector<std::string>{"Release rain data [bay]"}), log.texts());
  EXPECT_EQ(0, rain.count());
}

TEST_F(WorldDataManagersTest, ScreenActionsAndWaypointsReleaseTheirResourcesButKeepTheItems) {
  // Without a function these readers make a bare resource and report the stream's size, which is
  // enough for a successful header load in kinds that have no reader of their own.
  ScopedWorldReader<ZelkSceneActionData> actionReader;
  ScopedWorldReader<WaypointDataInstance> waypointReader;
  SceneActionDataManager actions;
  WaypointDataManager waypoints;
  ASSERT_TRUE(actions.request("harbour")->holder.loadHeader());
  ASSERT_TRUE(waypoints.request("harbour")->holder.loadHeader());
  LogCapture log;
  actions.releaseAll();
  waypoints.releaseAll();
  EXPECT_EQ((std::vector<std::string>{"Release actions data [harbour]",
                                      "Release waypoints data [harbour]"}),
            log.texts());
  // Unlike the rain map manager, which ends with a count of 0, these two keep their items, so
  // pointers from earlier requests still lead to an item. The check is an assertion because the
  // first element is used next.
  ASSERT_EQ(1, actions.count());
  ASSERT_EQ(1, waypoints.count());
  // No flag is left, the header's included, so the kept item no longer claims to hold a resource.
  EXPECT_EQ(0u, actions.items[0]->holder.flags);
  EXPECT_EQ(0u, waypoints.items[0]->holder.flags);
}

TEST_F(WorldDataManagersTest, AManagerDestroyedWithReferrersReportsTheLostReferences) {
  // Held by pointer so that the manager can be destroyed on demand while the referrer is still
  // alive. Left to the end of the scope, `dome` would go first and the report would read its name
  // from a dead object.
  auto skies = std::make_unique<SkyDataManager>();
  SkyResource* sky = skies->request("harbour");
  ASSERT_TRUE(sky->holder.loadHeader());
  FlaggedReferrer dome("harbour dome");
  // Pushed and deliberately not popped; this one reference is what the report has to find.
  ASSERT_TRUE(sky->pushInstance(dome, dome.flags));
  LogCapture log;
  // From here `sky` points to a destroyed item and must not be used.
  skies.reset();
  // The resource is released first and the references are reported afterwards, each with its index
  // and the name the referrer gives.
  EXPECT_EQ((std::vector<std::string>{
                "Release sky data [harbour]",
                "Resource sky data [harbour] has lost references to sky(s):", " [0]->harbour dome",
                "Found 1 unreferenced instanced. Require release"}),
            log.texts());
}

}  // namespace
