// The device allocation of a resource waits for the game core's section.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "tests/render/resource_fixture.h"

namespace {

std::atomic<int> g_fiveMillisecondSleeps{0};
std::atomic<int> g_otherSleeps{0};

void countSleep(uint32_t milliseconds) {
  if (milliseconds == 5) {
    ++g_fiveMillisecondSleeps;
  } else {
    ++g_otherSleeps;
  }
}

TEST_F(ResourceTest, AllocationWaitsWhileAnotherThreadHoldsTheGameCoreSection) {
  // Under the fake clock the sleeps return at once, so the test counts them
  // instead of waiting.
  platform::test::installFakeClock(0.0);
  platform::test::setSleepHook(countSleep);
  g_fiveMillisecondSleeps = 0;
  g_otherSleeps = 0;

  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
  std::thread other([&] {
    gameCore.section.enter();
    held = true;
    // Hold on until the allocating thread has spun a few times (or, should
    // it not spin, long enough for the test to see it did not wait).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_fiveMillisecondSleeps < 3 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    released = true;
    gameCore.section.leave();
  });
  while (!held) std::this_thread::yield();

  TestHolder holder(kTestKind, "alpha");
  ASSERT_TRUE(holder.loadHeader());
  ASSERT_TRUE(holder.loadData());
  bool allocatedAfterRelease = false;
  bool sectionHeldDuringAllocation = false;
  testScript().onAllocate = [&] {
    allocatedAfterRelease = released;
    // The section is recursive for its owner; another thread cannot enter.
    std::thread probe([&] {
      sectionHeldDuringAllocation = !gameCore.section.tryEnter();
      if (!sectionHeldDuringAllocation) gameCore.section.leave();
    });
    probe.join();
  };
  EXPECT_TRUE(holder.allocate());
  other.join();

  platform::test::setSleepHook(nullptr);
  platform::test::removeFakeClock();
  EXPECT_TRUE(allocatedAfterRelease);
  EXPECT_TRUE(sectionHeldDuringAllocation);
  EXPECT_GE(g_fiveMillisecondSleeps.load(), 3);
  EXPECT_EQ(0, g_otherSleeps.load());
  EXPECT_TRUE(holder.isAllocated());
  EXPECT_FALSE(holder.isBusy());
  // The section was left: it can be taken again at once.
  EXPECT_TRUE(gameCore.section.tryEnter());
  gameCore.section.leave();
}

TEST_F(ResourceTest, WithoutAGameCoreTheAllocationTakesNoLock) {
  resourceServices().gameCore = nullptr;
  TestHolder holder(kTestKind, "alpha");
  ASSERT_TRUE(holder.loadHeader());
  EXPECT_TRUE(holder.allocate());
}

}  // namespace
