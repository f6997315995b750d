// The resource manager's passes: allocate-all, release-all, the release of
// unreferenced items, the ageing, and the destruction of items that are
// still referred to.
#include <gtest/gtest.h>

#include <memory>

#include "tests/render/resource_fixture.h"

namespace {

// Adds helpers for filling a manager and counting what is still loaded. The items are header-only,
// so they can be allocated under any name without a data file. They are created with new and left
// to the manager, which destroys them; no test deletes an inserted item.
class ManagerTest : public ResourceTest {
 protected:
  // An item whose header comes from a given stream, so any name will do.
  TestItem* addItem(TestManager& manager, const std::string& name, bool loadHeader) {
    auto* item = new TestItem(kHeaderOnlyKind, name.c_str());
    EXPECT_TRUE(manager.insert(item));
    if (loadHeader) {
      // An empty stream is enough: readHeader creates the resource, skips the read and returns 0,
      // which passes as success because the resource exists.
      MemoryStream header;
      EXPECT_TRUE(item->holder.loadHeader(&header));
    }
    return item;
  }
  // Ageing frees an item down to its header, so this count tells how many items it has spared.
  static int headersLoaded(const TestManager& manager) {
    int n = 0;
    for (const TestItem* item : manager.items) n += item->holder.headerLoaded() ? 1 : 0;
    return n;
  }
};

TEST_F(ManagerTest, ItemsAreKeptSortedAndFoundByName) {
  TestManager manager;
  // The names go in out of order, so the sorted result must come from insert().
  for (const char* name : {"mid", "zeta", "alpha", "beta"}) addItem(manager, name, false);
  std::vector<std::string> names;
  for (const TestItem* item : manager.items) names.push_back(item->holder.name());
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "mid", "zeta"}), names);
  ASSERT_NE(nullptr, manager.find("mid"));
  EXPECT_STREQ("mid", manager.find("mid")->holder.name());
  EXPECT_EQ(nullptr, manager.find("gamma"));
  // A refused item stays with the caller, hence the unique_ptr: the manager did not take it and
  // will not delete it.
  auto duplicate = std::make_unique<TestItem>(kHeaderOnlyKind, "beta");
  EXPECT_FALSE(manager.insert(duplicate.get()));
  EXPECT_EQ(4, manager.count());
}

TEST_F(ManagerTest, TheAgeingAccumulatorStartsAtARandomPointBelowOne) {
  TestManager a, b;
  EXPECT_GE(a.ageAccumulator, 0.0);
  EXPECT_LE(a.ageAccumulator, 1.0);
  // Two managers with different starting points reach their first pass at different times.
  EXPECT_NE(a.ageAccumulator, b.ageAccumulator);
  EXPECT_EQ(30.0, a.keepTime);
  EXPECT_FALSE(a.loaded);
  EXPECT_EQ(0, a.cursor);
}

TEST_F(ManagerTest, AgeingVisitsAQuarterOfTheItemsAtMostFiftyPerSecond) {
  struct Case {
    int items;
    // The manager's ageAccumulator before the frame, in seconds; the frame's real3 delta is added
    // to it.
    double accumulator;
    double delta;
    int released;         // items freed by this frame's ageing
    double accumulatorAfter;
  };
  // A pass runs once the sum reaches 1 and visits min(items / 4 + 1, 50) items: 7 give 2, 199 give
  // 49 + 1 = 50, and 200 would give 51 but are held to 50. One second is then taken off, so 0.5 +
  // 1.25 leaves 0.75. With 0.2 + 3.0 more than a second would remain, and the accumulator goes to
  // 0 instead of running further passes.
  const Case cases[] = {
      {0, 0.5, 0.6, 0, 0.1},   // nothing to visit, the second is spent
      {7, 0.0, 1.0, 2, 0.0},   // 7 / 4 + 1
      {7, 0.2, 0.7, 0, 0.9},   // below a second: no pass
      {7, 0.5, 1.25, 2, 0.75},
      {7, 0.2, 3.0, 2, 0.0},   // a long frame gives one pass and resets
      {199, 0.0, 1.0, 50, 0.0},
      {200, 0.0, 1.0, 50, 0.0},
      {800, 0.0, 1.0, 50, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    TestManager manager;
    for (int i = 0; i < c.items; ++i) addItem(manager, "item" + std::to_string(1000 + i), true);
    // This replaces the random starting point, which would make the number of passes
    // unpredictable.
    manager.ageAccumulator = c.accumulator;
    time.real3.delta = c.delta;
    time.real1.delta = 100.0;  // the ageing runs on real time only
    manager.age();
    EXPECT_EQ(c.items - c.released, headersLoaded(manager));
    EXPECT_NEAR(c.accumulatorAfter, manager.ageAccumulator, 1e-12);
  }
}

// With 7 items each pass visits 7 / 4 + 1 = 2. The passes take items 0 and 1, 2 and 3, 4 and 5,
// then 6 and 0, so the cursor wraps round to 1.
TEST_F(ManagerTest, AgeingGoesRoundTheItemsAndSparesReferencedOnes) {
  TestManager manager;
  NamedReferrer user("user");
  for (int i = 0; i < 7; ++i) {
    TestItem* item = addItem(manager, "item" + std::to_string(i), true);
    if (i == 1) item->referrers.append(&user);
  }
  time.real3.delta = 1.0;
  std::vector<int> cursors;
  for (int pass = 0; pass < 4; ++pass) {
    manager.ageAccumulator = 0.0;
    manager.age();
    cursors.push_back(manager.cursor);
  }
  EXPECT_EQ((std::vector<int>{2, 4, 6, 1}), cursors);
  EXPECT_EQ(1, headersLoaded(manager));
  EXPECT_TRUE(manager.find("item1")->holder.headerLoaded());
  // The referrer is declared after the manager and so is destroyed before it. The reference has to
  // go first, or the manager's destructor would ask a dead object for its name.
  manager.find("item1")->referrers.release();
}

TEST_F(ManagerTest, AllocateAllSkipsUnreferencedItemsAndAgeingFreesThem) {
  TestManager manager;
  NamedReferrer user("user");
  // Neither item has a header yet, so allocateAll() must take "alpha" through all the steps, while
  // the unreferenced "beta" is not even given a header.
  auto* used = new TestItem(kTestKind, "alpha");
  auto* unused = new TestItem(kTestKind, "beta");
  manager.insert(used);
  manager.insert(unused);
  used->referrers.append(&user);
  EXPECT_TRUE(manager.allocateAll(false));
  EXPECT_TRUE(manager.loaded);
  EXPECT_TRUE(used->holder.isAllocated());
  EXPECT_EQ(0u, unused->holder.flags);

  // Once nobody refers to it, the ageing takes it off the device and frees it.
  used->referrers.release();
  time.real3.delta = 1.0;
  LogCapture log;
  // Two items give 2 / 4 + 1 = 1 visit per pass, so two passes reach both wherever the cursor
  // stands.
  for (int pass = 0; pass < 2; ++pass) {
    manager.ageAccumulator = 0.0;
    manager.age();
  }
  EXPECT_EQ(0u, used->holder.flags);
  EXPECT_EQ(nullptr, used->holder.resource);
  EXPECT_TRUE(log.has("Release test data [alpha]"));
}

TEST_F(ManagerTest, AllocateAllReportsFailuresAndGoesOn) {
  TestManager manager;
  NamedReferrer user("user");
  // "ghost" fails at its header and "beta" at its data. "beta" sorts before "ghost", which sets
  // the order of the messages in the second pass.
  for (const char* name : {"alpha", "ghost", "beta"}) {
    auto* item = new TestItem(kTestKind, name);
    manager.insert(item);
    item->referrers.append(&user);
  }
  LogCapture log;
  EXPECT_FALSE(manager.allocateAll(false));
  // One failed item is enough to keep the manager from counting as loaded, even though "alpha" is
  // on the device.
  EXPECT_FALSE(manager.loaded);
  EXPECT_TRUE(manager.find("alpha")->holder.isAllocated());
  EXPECT_TRUE(log.has("Can't allocate test data resource [ghost]"));
  EXPECT_TRUE(log.has("Can't allocate test data resource [beta]"));  // its data is missing
  // The failed holders stay busy: the next pass reports them again, silently
  // otherwise.
  log.clear();
  EXPECT_FALSE(manager.allocateAll(false));
  EXPECT_EQ((std::vector<std::string>{"Can't allocate test data resource [beta]",
                                      "Can't allocate test data resource [ghost]"}),
            log.texts());
  for (TestItem* item : manager.items) item->referrers.release();
}

// The flag passed to allocateAll() and releaseUnreferenced() selects the manager's own stages, 8
// and 2 from its template arguments. Without it, allocateAll() reports stage 16 with fraction 0,
// as releaseAll() does.
TEST_F(ManagerTest, ProgressOfThePasses) {
  using Steps = std::vector<std::pair<int, float>>;
  TestManager manager;
  NamedReferrer user("user");
  for (const char* name : {"alpha", "beta", "gamma"}) {
    TestItem* item = addItem(manager, name, true);
    if (std::string(name) != "gamma") item->referrers.append(&user);
  }
  EXPECT_TRUE(manager.allocateAll(true));
  // Only the two referenced items count: 0/2, 1/2, then a closing 1.0. "gamma" has no referrer and
  // adds no step.
  EXPECT_EQ((Steps{{8, 0.0f}, {8, 0.5f}, {8, 1.0f}}), gameCore.steps);
  gameCore.steps.clear();
  EXPECT_TRUE(manager.allocateAll(true));  // nothing left to allocate
  EXPECT_EQ((Steps{{8, 1.0f}}), gameCore.steps);

  gameCore.steps.clear();
  manager.releaseAll();
  // One step for each of the three items, including "gamma", which was never allocated.
  EXPECT_EQ((Steps{{16, 0.0f}, {16, 0.0f}, {16, 0.0f}}), gameCore.steps);
  gameCore.steps.clear();
  EXPECT_TRUE(manager.allocateAll(false));
  // One step for each item allocated, with no closing step of 1.0.
  EXPECT_EQ((Steps{{16, 0.0f}, {16, 0.0f}}), gameCore.steps);

  for (TestItem* item : manager.items) item->referrers.release();
  gameCore.steps.clear();
  manager.releaseUnreferenced(true);
  // "alpha" and "beta" are still allocated and have just lost their referrer, so the total is
  // again two.
  EXPECT_EQ((Steps{{2, 0.0f}, {2, 0.5f}, {2, 1.0f}}), gameCore.steps);
  gameCore.steps.clear();
  manager.releaseUnreferenced(false);
  EXPECT_TRUE(gameCore.steps.empty());
}

TEST_F(ManagerTest, ReleaseAllKeepsHeadersAndAllocateAllReadsTheDataAgain) {
  // Counts the calls to the two hooks and lets the test choose what onAllocatedAll() answers.
  struct Counting : TestManager {
    bool onAllocatedAll() override {
      ++allocated;
      return allocatedResult;
    }
    void onReleasedAll() override { ++released; }
    int allocated = 0;
    int released = 0;
    bool allocatedResult = true;
  } manager;
  NamedReferrer user("user");
  auto* item = new TestItem(kTestKind, "alpha");
  manager.insert(item);
  item->referrers.append(&user);
  ASSERT_TRUE(manager.allocateAll(false));
  calls().clear();
  manager.releaseAll();
  EXPECT_FALSE(manager.loaded);
  EXPECT_EQ(1, manager.released);
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, item->holder.flags);
  // releaseAll() passes 1 to releaseAllocation, where the holder tests' deallocate(0) and
  // release() pass 0.
  EXPECT_EQ((std::vector<std::string>{"releaseAllocation 1", "freeData"}), calls());
  calls().clear();
  // The hook's answer becomes part of the result: allocateAll() returns false although the item
  // itself was allocated.
  manager.allocatedResult = false;
  EXPECT_FALSE(manager.allocateAll(false));
  EXPECT_EQ(2, manager.allocated);
  EXPECT_TRUE(item->holder.isAllocated());
  // There is no "header alpha" entry, because the header outlived releaseAll() and only the data
  // is read again.
  EXPECT_EQ((std::vector<std::string>{"readData alpha", "allocate alpha"}), calls());
  item->referrers.release();
}

TEST_F(ManagerTest, ReleaseUnreferencedFreesOnlyAllocatedItemsNobodyUses) {
  TestManager manager;
  NamedReferrer user("user");
  TestItem* kept = addItem(manager, "kept", true);
  TestItem* freed = addItem(manager, "freed", true);
  // This one has a header but no allocation. It is spared although nobody refers to it, whereas
  // the ageing would free it.
  TestItem* loadedOnly = addItem(manager, "loaded", true);
  kept->referrers.append(&user);
  ASSERT_TRUE(kept->holder.allocate());
  ASSERT_TRUE(freed->holder.allocate());
  // Set by hand so that the change to false can be seen: after items are freed the manager no
  // longer counts as fully loaded.
  manager.loaded = true;
  manager.releaseUnreferenced(false);
  EXPECT_FALSE(manager.loaded);
  EXPECT_TRUE(kept->holder.isAllocated());
  EXPECT_EQ(0u, freed->holder.flags);
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, loadedOnly->holder.flags);
  kept->referrers.release();
}

// A render context that records its release check and its deletion.
class ReleaseCheckedContext : public ObjectContext {
 public:
  // The list passed in is the one the test resource writes to, so the entries of both sides end up
  // in one sequence.
  ReleaseCheckedContext(RenderObjectLink* owner, std::vector<std::string>& calls)
      : ObjectContext(owner), m_calls(calls) {}
  ~ReleaseCheckedContext() override { m_calls.push_back("delete context"); }
  void collect(const Matrix34&) override {}
  // The answer is false, yet the test expects the context to be deleted all the same.
  bool checkReleased() override {
    m_calls.push_back("check released");
    return false;
  }

 private:
  std::vector<std::string>& m_calls;
};

TEST_F(ManagerTest, DestroyItemsReleasesDetachesAndDeletesEveryItem) {
  TestManager manager;
  TestItem* alpha = addItem(manager, "alpha", true);
  // The item's render side asks its context to report what is still
  // registered before it goes.
  ASSERT_TRUE(alpha->link.attach(new ReleaseCheckedContext(&alpha->link, calls())));
  calls().clear();
  manager.destroyItems();
  EXPECT_EQ(0, manager.count());
  // The array must give back its storage too, not just drop its elements.
  EXPECT_EQ(0, manager.items.capacity());
  // The resource goes first, then the render side: its context reports
  // what is still registered before it is deleted.
  EXPECT_EQ((std::vector<std::string>{"prepareDelete alpha", "delete", "check released",
                                      "delete context"}),
            calls());
}

TEST_F(ManagerTest, ItemsStillReferredToReportTheirLostReferences) {
  // Declared before the manager so that it outlives it: the destructor asks each referrer for its
  // name.
  NamedReferrer hero("hero");
  auto manager = std::make_unique<TestManager>();
  TestItem* item = addItem(*manager, "alpha", false);
  item->referrers.append(&hero);
  // A null referrer is accepted as an entry and is printed as "NULL".
  item->referrers.append(nullptr);
  LogCapture log;
  manager.reset();
  // One error line names the resource, then each entry gets a line with its index. The kind's
  // second string supplies the word "thing".
  ASSERT_EQ(3u, log.messages().size());
  EXPECT_EQ("Resource test header [alpha] has lost references to thing(s):", log.texts()[0]);
  EXPECT_EQ(LOG_KIND_RESOURCES, log.messages()[0].kind);
  EXPECT_EQ(LOG_SYSERROR, log.messages()[0].level);
  EXPECT_EQ(" [0]->hero", log.texts()[1]);
  EXPECT_EQ(" [1]->NULL", log.texts()[2]);
  EXPECT_EQ(LOG_KIND_GENERAL, log.messages()[2].kind);
  EXPECT_EQ(LOG_INFO, log.messages()[2].level);
}

TEST_F(ManagerTest, AfterTheDebugExitLostReferencesAreNotReported) {
  NamedReferrer hero("hero"), door("door");
  auto manager = std::make_unique<TestManager>();
  TestItem* item = addItem(*manager, "alpha", false);
  item->referrers.append(&hero);
  item->referrers.append(&door);
  // The references are left in place as before, so this flag alone accounts for the empty log.
  application.debugExit = true;
  LogCapture log;
  manager.reset();
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
