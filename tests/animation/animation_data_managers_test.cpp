// The animation core's managers: animation items found or created by name
// (case kept), their header load, their instance lists and their messages,
// the passes the game core and the render core run over them, the other
// managers' descriptors and refusals, and the debug settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "animation/animation_data_managers.h"
#include "animation/animation_debug_settings.h"
#include "core/config_store.h"
#include "tests/animation/animation_fixture.h"

namespace {

using animation_fixture::ani4Bytes;

// Builds a package of small animation files and follows items from their creation by name to their
// release. An item is made by findOrCreate() and then goes through loadHeader(), loadData() and
// allocate(), while pushInstance() and popInstance() keep the list of its users. allocateAll() and
// releaseUnused() pick their items by that list and report progress to the fake game core. The
// later tests need no package: they check the other managers' descriptors and refusals, and the
// debug settings read through g_config.
class AnimationManagerTest : public AnimationDataTest {
 protected:
  void SetUp() override {
    AnimationDataTest::SetUp();
    // The frame count tells which file was read. The entry broken is found by name but has only
    // two bytes, so it fails while being read, unlike a name with no file.
    setUpPackage({{".ani4", {{"a.walk", ani4Bytes(10)},
                             {"a.run", ani4Bytes(20)},
                             {"b.idle", ani4Bytes(5)},
                             {"c.spare", ani4Bytes(3)},
                             {"broken", "\x01\x02"}}}});
  }
  // The test's instances are gone before the managers: their lists go first.
  void TearDown() override {
    // A release with entries left reports each by name, and the referrers, being locals of the
    // test body, no longer exist here.
    for (AnimationDataManager::Item* item : managers.animations->items) item->referrers.release();
    AnimationDataTest::TearDown();
  }

  AnimationDataManager& animations() { return *managers.animations; }
  // A new name creates its item, so even a lookup through this helper can raise count().
  AnimationResource& item(const char* name) {
    AnimationResource* found = animations().findOrCreate(name);
    EXPECT_NE(nullptr, found) << name;
    return *found;
  }
  // Registers a referrer with the item; the referrer keeps its flag word.
  struct Instance {
    explicit Instance(const char* name) : referrer(name) {}
    NamedReferrer referrer;
    // Carries kAnimationInstancePushed while the referrer is listed. Push and pop must be given
    // the same word, because pop refuses when the bit is not set.
    uint32_t flags = 0;
  };
  void push(const char* name, Instance& instance) {
    // ASSERT leaves only this helper; the calling test runs on after a failed push.
    ASSERT_TRUE(item(name).pushInstance(instance.referrer, instance.flags));
  }

  // Destroyed after TearDown() has run, but before the base class's db, gameCore and application.
  AnimationDataManagers managers;
};

TEST_F(AnimationManagerTest, FindsOrCreatesItemsSortedByNameWithTheCaseKept) {
  LogCapture log;
  AnimationResource& walk = item("a.walk");
  EXPECT_EQ(&walk, &item("a.walk"));
  AnimationResource& upper = item("A.walk");
  // A.walk is placed ahead of a.walk, yet the reference walk stays good because the list holds
  // pointers to its items.
  EXPECT_NE(&walk, &upper);
  ASSERT_EQ(2, animations().count());
  // Byte order: capitals first.
  EXPECT_STREQ("A.walk", animations().items[0]->holder.name());
  EXPECT_STREQ("a.walk", animations().items[1]->holder.name());
  EXPECT_FALSE(walk.holder.isBusy());
  // A name beyond the holder's 255 characters finds the item of its cut.
  const std::string longName(300, 'q');
  AnimationResource& cut = item(longName.c_str());
  EXPECT_EQ(&cut, &item(longName.substr(0, 255).c_str()));
  // a.walk, A.walk and the one cut name. Both q names are cut to the same 255 characters,
  // otherwise there would be four items.
  EXPECT_EQ(3, animations().count());
}

TEST_F(AnimationManagerTest, AMissingFileIsReportedOnceAndTheItemStaysInvalid) {
  LogCapture log;
  // Creating the item already looks for its file, so the message comes before a load is asked for.
  AnimationResource& missing = item("nowhere");
  EXPECT_EQ(1, log.count("Fail while create animation data [nowhere]: Resource file "
                         "[nowhere.ani4] not found"));
  // Busy marks the failed item. From here on loadHeader() answers false and loadedAnimation()
  // null, both without a second message.
  EXPECT_TRUE(missing.holder.isBusy());
  log.clear();
  EXPECT_FALSE(missing.holder.loadHeader());
  EXPECT_EQ(nullptr, animations().loadedAnimation("nowhere"));
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  EXPECT_FALSE(animations().hasAnimationFile("nowhere"));
  EXPECT_TRUE(animations().hasAnimationFile("a.walk"));
}

TEST_F(AnimationManagerTest, TheHeaderLoadsOnceAndASecondLoadKeepsTheFirstAnimation) {
  LogCapture log;
  AnimationResource& walk = item("a.walk");
  ASSERT_TRUE(walk.holder.loadHeader());
  ZelkAnimData* first = walk.data();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(10, first->frameCount);
  // False means refused here, not that the animation is absent: the one loaded first stays in
  // place. Callers that only want the animation can use loadedAnimation(), which accepts a loaded
  // header.
  EXPECT_FALSE(walk.holder.loadHeader());
  EXPECT_EQ(1, log.count("Can't twice load animation data [a.walk] header resource: Already "
                         "in RAM"));
  EXPECT_EQ(first, walk.data());
  // Two users of one name share the item and the animation.
  EXPECT_EQ(first, animations().loadedAnimation("a.walk"));
  EXPECT_EQ(first, animations().loadedAnimation("a.walk"));
  EXPECT_EQ(1, animations().count());
}

TEST_F(AnimationManagerTest, ABrokenFileFailsItsReadAndIsNeverTriedAgain) {
  LogCapture log;
  // This one call creates the item and tries its header. The failed item stays in the list marked
  // busy, which is why the second call below is silent.
  EXPECT_EQ(nullptr, animations().loadedAnimation("broken"));
  EXPECT_EQ(1, log.count("Fail read animation data [broken] header"));
  AnimationResource& broken = item("broken");
  EXPECT_TRUE(broken.holder.isBusy());
  EXPECT_FALSE(broken.holder.headerLoaded());
  log.clear();
  EXPECT_EQ(nullptr, animations().loadedAnimation("broken"));
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(AnimationManagerTest, TheDataStepNeedsTheHeaderAndReadsNothing) {
  LogCapture log;
  AnimationResource& run = item("a.run");
  // The order is header, data, allocate. Asking for the data too early is refused but does not
  // mark the item as failed, since its header still loads afterwards.
  EXPECT_FALSE(run.holder.loadData());
  EXPECT_EQ(1, log.count("Can't load animation data [a.run] data resource: First load header"));
  ASSERT_TRUE(run.holder.loadHeader());
  EXPECT_TRUE(run.holder.loadData());
  EXPECT_TRUE(run.holder.dataInMemory());
  EXPECT_FALSE(run.holder.loadData());
  EXPECT_EQ(1, log.count("Can't twice load animation data [a.run] data resource: Already in RAM"));
  // May be repeated, in contrast to loadHeader() and loadData(), which answer false the second
  // time.
  EXPECT_TRUE(run.holder.allocate());
  EXPECT_TRUE(run.holder.isAllocated());
  // Allocated already: true again, nothing more.
  EXPECT_TRUE(run.holder.allocate());
}

// What an instance list answers: the call, the instance's flags before it,
// whether it succeeds and the lines it logs.
struct InstanceCase {
  const char* name;
  std::function<bool(AnimationResource& walk, AnimationResource& missing, NamedReferrer& first,
                     uint32_t& flags)>
      call;
  bool ok;
  // Compared whole and in order, so an extra line fails the case too.
  std::vector<std::string> lines;
  uint32_t flagsAfter;
};

TEST_F(AnimationManagerTest, InstanceListsRefuseWithTheirMessages) {
  const InstanceCase cases[] = {
      {"push", [](AnimationResource& w, AnimationResource&, NamedReferrer& r,
                  uint32_t& f) { return w.pushInstance(r, f); },
       true, {}, kAnimationInstancePushed},
      {"push twice",
       [](AnimationResource& w, AnimationResource&, NamedReferrer& r, uint32_t& f) {
         // The first push sets the bit in f, so the second is refused on the flag word alone: one
         // line, and the bit stays set.
         w.pushInstance(r, f);
         return w.pushInstance(r, f);
       },
       false, {"Can't push animation data [first] twice"}, kAnimationInstancePushed},
      {"push onto an invalid item",
       [](AnimationResource&, AnimationResource& m, NamedReferrer& r, uint32_t& f) {
         return m.pushInstance(r, f);
       },
       false,
       {"Can't push animation data: resourse [nowhere] is invalid",
        "Can't push animation data instance to animation resource repository"},
       0},
      {"push a listed instance under another flag word",
       [](AnimationResource& w, AnimationResource&, NamedReferrer& r, uint32_t& f) {
         // The bit is set in other, not in f, so the flag check lets the second push through and
         // the list itself finds the duplicate. f stays 0.
         uint32_t other = 0;
         w.pushInstance(r, other);
         return w.pushInstance(r, f);
       },
       false,
       {"Can't push animation [first] to animation data [a.walk]: Already registered",
        "Can't push animation data instance to animation resource repository"},
       0},
      {"pop", [](AnimationResource& w, AnimationResource&, NamedReferrer& r,
                 uint32_t& f) { return w.pushInstance(r, f) && w.popInstance(r, f); },
       true, {}, 0},
      {"pop without push",
       [](AnimationResource& w, AnimationResource&, NamedReferrer& r, uint32_t& f) {
         return w.popInstance(r, f);
       },
       false, {"Can't pop animation data [first]: push first"}, 0},
      {"pop an unlisted instance",
       [](AnimationResource& w, AnimationResource&, NamedReferrer& r, uint32_t& f) {
         // With the bit set by hand the flag check passes and the search of the list fails. The
         // bit is cleared all the same, so the word ends at 0.
         f = kAnimationInstancePushed;
         return w.popInstance(r, f);
       },
       false,
       {"Can't delete animation [first] from animation data references list [a.walk]",
        "Can't pop animation data instance from animation resources repository"},
       0},
  };
  for (const InstanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own managers, so a push made in one cannot turn up as already registered
    // in the next.
    AnimationDataManagers own;
    AnimationResource* walk = own.animations->findOrCreate("a.walk");
    AnimationResource* missing = own.animations->findOrCreate("nowhere");
    ASSERT_TRUE(walk && missing);
    NamedReferrer first("first");
    uint32_t flags = 0;
    // Starts after the items are made; otherwise the missing file message for nowhere would be
    // among the lines compared.
    LogCapture log;
    EXPECT_EQ(c.ok, c.call(*walk, *missing, first, flags));
    EXPECT_EQ(c.lines, log.texts());
    EXPECT_EQ(c.flagsAfter, flags);
    // first is declared after own and so is destroyed before it. Emptying the list here keeps the
    // managers from holding a referrer that is gone.
    walk->referrers.release();
  }
}

TEST_F(AnimationManagerTest, ShutdownReportsTheInstancesStillRegistered) {
  Instance first("first"), second("second");
  push("a.walk", first);
  push("a.walk", second);
  ASSERT_NE(nullptr, animations().loadedAnimation("a.walk"));
  ASSERT_NE(nullptr, animations().loadedAnimation("b.idle"));
  LogCapture log;
  managers.release();
  // Both loaded animations are released before any lost reference is reported. b.idle has no
  // instance and so gets no such report, while a.walk lists its two in the order they were pushed.
  const std::vector<std::string> expected = {
      "Release animation data [a.walk]",
      "Release animation data [b.idle]",
      "Resource animation data [a.walk] has lost references to animation(s):",
      " [0]->first",
      " [1]->second",
  };
  EXPECT_EQ(expected, log.texts());
  EXPECT_EQ(0, animations().count());
}

TEST_F(AnimationManagerTest, TheDebugExitLeavesTheLostReferencesOut) {
  Instance first("first");
  push("a.walk", first);
  // The push is the same as in the test before; this flag alone silences both the heading and the
  // entries.
  application.debugExit = true;
  LogCapture log;
  managers.release();
  EXPECT_EQ(0, log.count("Resource animation data [a.walk] has lost references to animation(s):"));
  EXPECT_EQ(0, log.count(" [0]->first"));
}

TEST_F(AnimationManagerTest, AllocateAllAllocatesTheReferencedItemsWithStageTen) {
  Instance i1("i1"), i2("i2"), i3("i3"), i4("i4");
  push("a.run", i1);
  push("a.walk", i2);
  push("a.walk", i3);
  push("b.idle", i4);
  item("c.spare");  // nobody refers to it
  LogCapture log;
  // No header was loaded beforehand: the pass takes every referenced item through all its steps.
  EXPECT_TRUE(managers.allocateAll());
  // Progress counts items, not instances: a.walk counts once despite its two, and c.spare not at
  // all. Three items give 0/3, 1/3 and 2/3, then a closing 1.
  const std::vector<std::pair<int, float>> steps = {
      {10, 0.0f}, {10, 1.0f / 3.0f}, {10, 2.0f / 3.0f}, {10, 1.0f}};
  EXPECT_EQ(steps, gameCore.steps);
  for (const char* name : {"a.run", "a.walk", "b.idle"}) {
    EXPECT_TRUE(item(name).holder.isAllocated()) << name;
  }
  EXPECT_FALSE(item("c.spare").holder.isAllocated());
  EXPECT_FALSE(item("c.spare").holder.headerLoaded());
  EXPECT_TRUE(animations().loaded);
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  // Nothing left to allocate: the stage is finished at once.
  gameCore.steps.clear();
  EXPECT_TRUE(managers.allocateAll());
  EXPECT_EQ((std::vector<std::pair<int, float>>{{10, 1.0f}}), gameCore.steps);
}

TEST_F(AnimationManagerTest, AFailedAllocationIsReportedAndThePassGoesOn) {
  Instance i1("i1"), i2("i2");
  push("broken", i1);
  push("b.idle", i2);
  LogCapture log;
  // One failure makes the whole pass answer false and leaves loaded unset, but items that
  // succeeded stay allocated.
  EXPECT_FALSE(managers.allocateAll());
  EXPECT_EQ(1, log.count("Fail read animation data [broken] header"));
  EXPECT_EQ(1, log.count("Can't allocate animation data resource [broken]"));
  EXPECT_TRUE(item("b.idle").holder.isAllocated());
  EXPECT_FALSE(animations().loaded);
}

TEST_F(AnimationManagerTest, ReleaseUnusedReleasesTheAllocatedItemsWithoutInstances) {
  Instance keep("keep"), gone1("gone1"), gone2("gone2");
  push("a.walk", keep);
  push("a.run", gone1);
  push("b.idle", gone2);
  ASSERT_TRUE(managers.allocateAll());
  // Popping only empties the list; the animation stays allocated until releaseUnused() runs.
  ASSERT_TRUE(item("a.run").popInstance(gone1.referrer, gone1.flags));
  ASSERT_TRUE(item("b.idle").popInstance(gone2.referrer, gone2.flags));
  // Drops the stage 10 steps of allocateAll(), so that only the release pass is compared.
  gameCore.steps.clear();
  LogCapture log;
  // Two of the three allocated items have no instance left, so the steps of stage 4 are 0/2, 1/2
  // and a closing 1. a.walk is kept because its instance is still pushed.
  managers.releaseUnused();
  EXPECT_EQ((std::vector<std::string>{"Release animation data [a.run]",
                                      "Release animation data [b.idle]"}),
            log.texts());
  EXPECT_EQ((std::vector<std::pair<int, float>>{{4, 0.0f}, {4, 0.5f}, {4, 1.0f}}),
            gameCore.steps);
  EXPECT_TRUE(item("a.walk").holder.isAllocated());
  EXPECT_NE(nullptr, item("a.walk").data());
  EXPECT_FALSE(item("a.run").holder.headerLoaded());
  EXPECT_EQ(nullptr, item("a.run").data());
  // The items stay; a later use loads them again.
  EXPECT_NE(nullptr, animations().loadedAnimation("a.run"));
}

TEST_F(AnimationManagerTest, UnloadAllKeepsTheAnimationsInMemory) {
  Instance i1("i1"), i2("i2");
  push("a.walk", i1);
  push("b.idle", i2);
  ASSERT_TRUE(managers.allocateAll());
  // Compared again after the unload and after the next allocation pass: the same pointer shows
  // that the animation stayed in place.
  ZelkAnimData* walk = item("a.walk").data();
  ASSERT_NE(nullptr, walk);
  // Set by hand on one item, so that the check below also covers clearing this flag.
  item("a.walk").holder.flags |= ResourceHolderBase::kSecondAllocation;
  gameCore.steps.clear();
  AnimationDataManagers* saved = g_animation;
  // unloadAll() is static and finds the managers through this global, which is put back before the
  // checks.
  g_animation = &managers;
  LogCapture log;
  AnimationDataRepository::unloadAll();
  g_animation = saved;
  EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
  for (const char* name : {"a.walk", "b.idle"}) {
    const ResourceHolderBase& holder = item(name).holder;
    EXPECT_FALSE(holder.flags & (ResourceHolderBase::kAllocated |
                                 ResourceHolderBase::kSecondAllocation |
                                 ResourceHolderBase::kDataInMemory))
        << name;
    // Only the flags of the later steps are cleared. With the header still marked as loaded,
    // allocateAll() can start from the data step.
    EXPECT_TRUE(holder.headerLoaded()) << name;
  }
  EXPECT_EQ(walk, item("a.walk").data());
  EXPECT_EQ(10, walk->frameCount);
  EXPECT_EQ(1, walk->tracks.count());
  EXPECT_FALSE(animations().loaded);
  // Every item pumps the window messages.
  EXPECT_EQ((std::vector<std::pair<int, float>>{{16, 0.0f}, {16, 0.0f}}), gameCore.steps);
  // The next allocation pass takes them up again without reading.
  EXPECT_TRUE(managers.allocateAll());
  EXPECT_EQ(walk, item("a.walk").data());
  EXPECT_TRUE(item("a.walk").holder.isAllocated());
}

TEST(AnimationDataRepository, WithoutAnAnimationCoreNothingHappens) {
  AnimationDataManagers* saved = g_animation;
  g_animation = nullptr;
  // There is nothing to compare: the test passes when the call returns despite the null global.
  AnimationDataRepository::unloadAll();
  g_animation = saved;
}

TEST(AnimationDataManagers, TheOtherManagersDescribeTheirDatabases) {
  AnimationDataManagers managers;
  struct Row {
    // A reference, so managers must be declared before the rows and outlive them.
    const DataManager& manager;
    const char* source;
    const char* package;
    int kind;
    const char* title;
    int label;
  };
  const Row rows[] = {
      {*managers.morphs, ".trk", ".lip", 34, "Leap synchronization DB", 1},
      {*managers.trackerMaps, ".xls", ".amap", 44, "Game animation bones map DB", 0},
      {*managers.rules, ".xls", ".adb", 45, "Game animation rules DB", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_STREQ(row.source, row.manager.sourceExtension());
    EXPECT_STREQ(row.package, row.manager.packageExtension());
    EXPECT_EQ(row.kind, row.manager.kindNumber());
    EXPECT_STREQ(row.title, row.manager.title());
    EXPECT_EQ(row.label, row.manager.valueFlag());
    EXPECT_TRUE(row.manager.isEnabled());
    EXPECT_STREQ("", row.manager.group());
    EXPECT_STREQ("", row.manager.namePrefix());
  }
  EXPECT_TRUE(managers.init());
}

TEST(AnimationDataManagers, CompilingMapsAndRulesIsRefused) {
  AnimationDataManagers managers;
  MemoryStream out;
  LogCapture log;
  // The refusal gives two lines, first the reason and then the source path; the name passed last
  // appears in neither.
  EXPECT_FALSE(managers.trackerMaps->compileSource("maps\\npc.xls", out, "npc"));
  EXPECT_EQ((std::vector<std::string>{"Animation map compiler not work in game mode",
                                      "Can't compile animation map file [maps\\npc.xls]"}),
            log.texts());
  log.clear();
  EXPECT_FALSE(managers.rules->compileSource("rules\\npc.xls", out, "npc"));
  EXPECT_EQ((std::vector<std::string>{"animation rules compilation NOT possible in game",
                                      "Can't compile animation rules file [rules\\npc.xls]"}),
            log.texts());
  // Both calls were given the same stream, so this one check covers the two refusals.
  EXPECT_EQ(0, out.size());
}

TEST(AnimationDebugSettings, ReadFromSectionDebugWithTheirDefaults) {
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  // Values that differ from the defaults, so the names expected below can only come from the read
  // and not from what the settings held before.
  animationDebugSettings() = AnimationDebugSettings{"x", "y"};
  // Must run before parseText(): this read creates the variables that the parsed lines then
  // change.
  readAnimationDebugSettings();
  EXPECT_EQ("npc2.idle", animationDebugSettings().animationName);
  EXPECT_EQ("root", animationDebugSettings().boneName);
  // The first read made the variables locked: the options force them.
  config.parseText({"[debug]", "debug_animation_name = crate.lid_open", "debug_bone_name = hinge"},
                   true, false);
  readAnimationDebugSettings();
  EXPECT_EQ("crate.lid_open", animationDebugSettings().animationName);
  EXPECT_EQ("hinge", animationDebugSettings().boneName);
  // config is a local, so the global must stop pointing at it before the test ends. The settings
  // object is shared as well and is reset next.
  g_config = saved;
  animationDebugSettings() = AnimationDebugSettings();
}

}  // namespace
