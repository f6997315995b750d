// The device work the resource manager's passes leave to the holders they
// allocate, release or age: run from the marks, the allocated and data
// marks kept as the pass set them.
#include "render/holder_device_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/render/resource_fixture.h"

namespace {

// A test resource that also has element work on the device; its calls go
// to the same record as the resource's own.
class WorkingResource : public TestResource, public HolderDeviceWork {
 public:
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<WorkingResource>& holder) {
    testScript().calls.push_back(std::string("header ") + name);
    auto* resource = new WorkingResource();
    holder.resource = resource;
    return stream.size();
  }
  void allocateElements(int32_t argument) override {
    testScript().calls.push_back("allocateElements " + std::to_string(argument));
  }
  void checkElementsReady() override { testScript().calls.push_back("ready"); }
  void resetElements() override { testScript().calls.push_back("reset"); }
};

using WorkingItem = ResourceItem<WorkingResource>;
using WorkingManager = ZelkResourceManager<WorkingResource>;

constexpr uint32_t kHeaderFlag = ResourceHolderBase::kHeaderLoaded;
constexpr uint32_t kDataFlag = ResourceHolderBase::kDataInMemory;
constexpr uint32_t kAllocatedFlag = ResourceHolderBase::kAllocated;
constexpr uint32_t kSecondFlag = ResourceHolderBase::kSecondAllocation;

class HolderDeviceWorkTest : public ResourceTest {
 protected:
  // "alpha" (header and data in the package), referred to by `user`; its
  // device allocation also leaves the second allocation mark.
  WorkingItem* addUsedItem(WorkingManager& manager) {
    auto* item = new WorkingItem(kTestKind, "alpha");
    EXPECT_TRUE(manager.insert(item));
    item->referrers.append(&user);
    testScript().onAllocate = [item] { item->holder.flags |= kSecondFlag; };
    return item;
  }
  // The calls after the resource's device allocation.
  std::vector<std::string> callsAfterAllocate() {
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& call : calls()) {
      if (seen) after.push_back(call);
      if (call == "allocate alpha") seen = true;
    }
    return after;
  }

  NamedReferrer user{"user"};
};

TEST_F(HolderDeviceWorkTest, AnAllocationPassRunsThePendingWorkAndKeepsTheMarks) {
  WorkingManager manager;
  WorkingItem* item = addUsedItem(manager);
  ASSERT_TRUE(manager.allocateAll(false));
  EXPECT_EQ((std::vector<std::string>{"allocateElements 0", "ready", "reset"}),
            callsAfterAllocate());
  // Allocated, its data in memory; only the second mark is spent.
  EXPECT_EQ(kHeaderFlag | kDataFlag | kAllocatedFlag, item->holder.flags);
  EXPECT_TRUE(item->holder.isAllocated());

  // An allocated item is not walked again, so its work is not run twice.
  calls().clear();
  ASSERT_TRUE(manager.allocateAll(false));
  EXPECT_TRUE(calls().empty());
  item->referrers.release();
}

TEST_F(HolderDeviceWorkTest, ReleasePassesLeaveNoWorkPending) {
  WorkingManager manager;
  WorkingItem* item = addUsedItem(manager);
  ASSERT_TRUE(manager.allocateAll(false));

  // The release-all pass takes the device part and the data: nothing is
  // left for the elements, and the holder looks unallocated.
  calls().clear();
  manager.releaseAll();
  EXPECT_EQ((std::vector<std::string>{"releaseAllocation 1", "freeData"}), calls());
  EXPECT_EQ(kHeaderFlag, item->holder.flags);

  // Allocated again, then released as unreferenced: the resource is gone.
  ASSERT_TRUE(manager.allocateAll(false));
  item->referrers.release();
  calls().clear();
  manager.releaseUnreferenced(false);
  EXPECT_EQ(0u, item->holder.flags);
  for (const char* work : {"allocateElements 0", "ready", "reset"}) {
    EXPECT_EQ(calls().end(), std::find(calls().begin(), calls().end(), work)) << work;
  }
}

TEST_F(HolderDeviceWorkTest, TheAgeingLeavesNoWorkPending) {
  WorkingManager manager;
  WorkingItem* item = addUsedItem(manager);
  ASSERT_TRUE(manager.allocateAll(false));
  item->referrers.release();
  calls().clear();
  time.real3.delta = 1.0;
  manager.ageAccumulator = 0.0;
  manager.age();
  EXPECT_EQ(0u, item->holder.flags);
  EXPECT_EQ(nullptr, item->holder.resource);
  for (const char* work : {"allocateElements 0", "ready", "reset"}) {
    EXPECT_EQ(calls().end(), std::find(calls().begin(), calls().end(), work)) << work;
  }
}

}  // namespace
