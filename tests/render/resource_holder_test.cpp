// The load steps of a resource holder: header, data, device allocation,
// deallocation and release, with their flags and failure messages.
#include <gtest/gtest.h>

#include <functional>

#include "render/render_resource_kinds.h"
#include "tests/render/resource_fixture.h"

namespace {

using Flags = uint32_t;
// Header, data and allocated build up in this order as the steps succeed, so a holder that is
// ready for use carries all three.
constexpr Flags kHeader = ResourceHolderBase::kHeaderLoaded;
constexpr Flags kData = ResourceHolderBase::kDataInMemory;
constexpr Flags kAllocated = ResourceHolderBase::kAllocated;
// Here this is the mark a failed load step leaves behind: while it is set, the tests expect
// further steps to return false without logging.
constexpr Flags kBusy = ResourceHolderBase::kBusy;

// The call list at the end checks the order of the steps. The second allocate() adds no entry, and
// release() from the header state adds only the last two, because deallocate() has already given
// up the allocation and the data.
TEST_F(ResourceTest, FlagsFollowTheStepsThereAndBack) {
  TestHolder holder(kTestKind, "alpha");
  EXPECT_EQ(0u, holder.flags);
  ASSERT_TRUE(holder.loadHeader());
  EXPECT_EQ(kHeader, holder.flags);
  EXPECT_EQ("HEAD-A", holder.resource->header);
  ASSERT_TRUE(holder.loadData());
  EXPECT_EQ(kHeader | kData, holder.flags);
  EXPECT_EQ("DATA-A", holder.resource->data);
  ASSERT_TRUE(holder.allocate());
  EXPECT_EQ(kHeader | kData | kAllocated, holder.flags);
  EXPECT_TRUE(holder.allocate());  // already allocated: nothing more is done
  // Deallocation drops the data as well as the device allocation, so a later allocation has to
  // read the data again.
  EXPECT_TRUE(holder.deallocate(0));
  EXPECT_EQ(kHeader, holder.flags);
  LogCapture log;
  holder.release();
  EXPECT_EQ(0u, holder.flags);
  EXPECT_EQ(nullptr, holder.resource);
  EXPECT_TRUE(log.has("Release test data [alpha]"));
  EXPECT_EQ((std::vector<std::string>{"header alpha", "readData alpha", "allocate alpha",
                                      "releaseAllocation 0", "freeData", "prepareDelete alpha",
                                      "delete"}),
            calls());
}

TEST_F(ResourceTest, AllocateLoadsTheDataFirst) {
  TestHolder holder(kTestKind, "alpha");
  ASSERT_TRUE(holder.loadHeader());
  ASSERT_TRUE(holder.allocate());
  EXPECT_EQ(kHeader | kData | kAllocated, holder.flags);
  // Release from the allocated state goes through the deallocation.
  holder.flags |= ResourceHolderBase::kSecondAllocation;
  // Clearing here limits the comparison to what release() does. The second-allocation flag was set
  // by hand, and it is what brings in the "releaseSecond" call.
  calls().clear();
  holder.release();
  EXPECT_EQ((std::vector<std::string>{"releaseAllocation 0", "releaseSecond", "freeData",
                                      "prepareDelete alpha", "delete"}),
            calls());
}

// The package has no "ghost" header. The first load logs the reason and sets busy, and that flag
// alone turns away the three later steps.
TEST_F(ResourceTest, AMissingHeaderIsReportedOnceThenRefusedSilently) {
  TestHolder holder(kTestKind, "ghost");
  LogCapture log;
  EXPECT_FALSE(holder.loadHeader());
  EXPECT_EQ(1, log.count("Can't load test data resource [ghost] header: header resource not found"));
  EXPECT_EQ(kBusy, holder.flags);
  log.clear();
  EXPECT_FALSE(holder.loadHeader());
  EXPECT_FALSE(holder.loadData());
  EXPECT_FALSE(holder.allocate());
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(kBusy, holder.flags);
}

// Loading twice is a refused call and not a failed load: the holder keeps its header and does not
// become busy.
TEST_F(ResourceTest, ASecondHeaderLoadIsRefused) {
  TestHolder holder(kTestKind, "alpha");
  ASSERT_TRUE(holder.loadHeader());
  LogCapture log;
  EXPECT_FALSE(holder.loadHeader());
  EXPECT_TRUE(log.has("Can't twice load test data [alpha] header resource: Already in RAM"));
  EXPECT_EQ(kHeader, holder.flags);
}

TEST_F(ResourceTest, FailedStepsAreReportedAndLeaveTheHolderBusy) {
  // One failure: what to break in the script, which step meets it, the message expected and
  // whether the resource object survives.
  struct Case {
    const char* label;
    void (*script)(TestResourceScript&);
    bool loadHeaderFirst;
    const char* message;
    // readHeader stores the new object in the holder before it returns, so a result of -3 leaves
    // it there. A header that throws or creates nothing never gets that far. An exception in the
    // data step drops the object, while a data result of -1 keeps it.
    bool resourceLeft;
  };
  const Case cases[] = {
      {"header read fails", [](TestResourceScript& s) { s.headerResult = -3; }, false,
       "Fail read test data [alpha] header", true},
      {"header makes nothing", [](TestResourceScript& s) { s.headerCreates = false; }, false,
       "Fail while load test data [alpha] header", false},
      {"header throws", [](TestResourceScript& s) { s.headerThrows = true; }, false,
       "Exception: Failed to load test data [alpha] header", false},
      {"data read fails", [](TestResourceScript& s) { s.dataResult = -1; }, true,
       "Fail read test data [alpha] data", true},
      {"data throws", [](TestResourceScript& s) { s.dataThrows = true; }, true,
       "Exception: Failed to load test data [alpha] data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The script is one static object shared by all tests, so without this reset the previous
    // case's failure would carry over.
    testScript() = TestResourceScript();
    TestHolder holder(kTestKind, "alpha");
    if (c.loadHeaderFirst) {
      ASSERT_TRUE(holder.loadHeader());
    }
    // The failure is set only after the header step, so the data cases start from a header that
    // loaded properly.
    c.script(testScript());
    LogCapture log;
    EXPECT_FALSE(c.loadHeaderFirst ? holder.loadData() : holder.loadHeader());
    EXPECT_TRUE(log.has(c.message));
    EXPECT_EQ(LOG_KIND_RESOURCES, log.messages().back().kind);
    EXPECT_EQ(LOG_SYSERROR, log.messages().back().level);
    EXPECT_TRUE(holder.isBusy());
    EXPECT_EQ(c.resourceLeft, holder.resource != nullptr);
    log.clear();
    EXPECT_FALSE(holder.allocate());
    EXPECT_TRUE(log.messages().empty());
  }
}

// Calls made in the wrong order are refused and leave the holder usable. A data file that cannot
// be found is a failure and leaves it busy.
TEST_F(ResourceTest, DataStepRefusals) {
  LogCapture log;
  TestHolder noHeader(kTestKind, "alpha");
  EXPECT_FALSE(noHeader.loadData());
  EXPECT_TRUE(log.has("Can't load test data [alpha] data resource: First load header"));
  EXPECT_FALSE(noHeader.isBusy());

  TestHolder twice(kTestKind, "alpha");
  ASSERT_TRUE(twice.loadHeader());
  ASSERT_TRUE(twice.loadData());
  EXPECT_FALSE(twice.loadData());
  EXPECT_TRUE(log.has("Can't twice load test data [alpha] data resource: Already in RAM"));

  // "beta" has a header in the package but no data. allocate() runs the data step itself, so the
  // data message appears here.
  TestHolder noData(kTestKind, "beta");
  ASSERT_TRUE(noData.loadHeader());
  EXPECT_FALSE(noData.allocate());
  EXPECT_TRUE(log.has("Can't load test data resource [beta] data: resource not found"));
  EXPECT_TRUE(noData.isBusy());
}

TEST_F(ResourceTest, AKindWithoutDataExtensionReadsNoData) {
  TestHolder holder(kHeaderOnlyKind, "beta");
  ASSERT_TRUE(holder.loadHeader());
  ASSERT_TRUE(holder.loadData());
  // The data flag says that the step is done, not that bytes were read: it is set although
  // readData was never called.
  EXPECT_EQ(kHeader | kData, holder.flags);
  EXPECT_EQ((std::vector<std::string>{"header beta"}), calls());
}

TEST_F(ResourceTest, AFailedAllocationIsReportedAndMayBeTriedAgain) {
  TestHolder holder(kTestKind, "alpha");
  ASSERT_TRUE(holder.loadHeader());
  testScript().allocateOk = false;
  LogCapture log;
  EXPECT_FALSE(holder.allocate());
  EXPECT_TRUE(log.has("Can't allocate test data [alpha]: Allocation failed"));
  // Unlike a failed read, a failed allocation keeps header and data and does not set busy, which
  // is why the retry can succeed.
  EXPECT_EQ(kHeader | kData, holder.flags);
  testScript().allocateOk = true;
  EXPECT_TRUE(holder.allocate());
  EXPECT_TRUE(holder.isAllocated());
}

TEST_F(ResourceTest, EveryStepRestartsTheFirstRealTimeClock) {
  TestHolder holder(kTestKind, "alpha");
  // The steps stand in load order, since each needs the one before it.
  const std::function<bool()> steps[] = {[&] { return holder.loadHeader(); },
                                         [&] { return holder.loadData(); },
                                         [&] { return holder.allocate(); }};
  for (const auto& step : steps) {
    // Nonzero values are planted before each step so that the reset of real1 shows, and real3 must
    // keep its own.
    time.real1.counterFrequency = 1000;
    time.real1.delta = 0.5;
    time.real3.counterFrequency = 1000;
    EXPECT_TRUE(step());
    EXPECT_EQ(0u, time.real1.counterFrequency);
    EXPECT_EQ(0.0, time.real1.delta);
    EXPECT_EQ(1000u, time.real3.counterFrequency);
  }
}

TEST_F(ResourceTest, AGivenHeaderStreamIsReadInsteadOfTheFile) {
  // No such name is in the package, so the load can succeed only through the given stream.
  TestHolder holder(kTestKind, "nowhere");
  MemoryStream given;
  given.write("GIVEN", 5);
  given.seekTo(0);
  ASSERT_TRUE(holder.loadHeader(&given));
  EXPECT_EQ("GIVEN", holder.resource->header);
}

TEST_F(ResourceTest, NamesAreLowerCaseAndAtMost255Characters) {
  TestHolder holder(kTestKind, "ALPHA");
  EXPECT_STREQ("alpha", holder.name());
  EXPECT_TRUE(holder.loadHeader());
  const std::string longName(300, 'N');
  // 300 characters go in and 255 come out: a longer name is cut, not refused.
  holder.setName(longName.c_str());
  EXPECT_EQ(std::string(255, 'n'), holder.name());
}

TEST_F(ResourceTest, AMovieHeaderNeedsNoFile) {
  // The package holds nothing called "intro", yet the header step still makes an object bearing
  // that name, and allocate() goes through the data step too.
  ResourceHolder<MovieBinkData> holder(kMovieResourceKind, "intro");
  ASSERT_TRUE(holder.loadHeader());
  EXPECT_STREQ("intro", holder.resource->name());
  ASSERT_TRUE(holder.allocate());
  EXPECT_EQ(kHeader | kData | kAllocated, holder.flags);
}

}  // namespace
