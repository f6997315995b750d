// The pool of same-sized blocks: freed blocks come back to the next
// request, and no more than its bound are kept.
#include "core/block_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Each test has a pool of its own (a pool is one per size and bound).
TEST(BlockPool, AFreedBlockIsHandedOutAgain) {
  using SmallPool = BlockPool<48, 3>;
  void* first = SmallPool::take();
  ASSERT_NE(nullptr, first);
  std::memset(first, 0xAB, 48);  // the whole block is the caller's
  SmallPool::give(first);
  EXPECT_EQ(1u, SmallPool::kept());
  EXPECT_EQ(first, SmallPool::take());
  EXPECT_EQ(0u, SmallPool::kept());
  SmallPool::give(first);
  SmallPool::give(nullptr);
  EXPECT_EQ(1u, SmallPool::kept());
  SmallPool::give(SmallPool::take());
}

TEST(BlockPool, KeepsNoMoreThanItsBound) {
  using SmallPool = BlockPool<56, 3>;
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(SmallPool::take());
  EXPECT_EQ(6u, std::set<void*>(blocks.begin(), blocks.end()).size());
  for (void* block : blocks) SmallPool::give(block);
  EXPECT_EQ(3u, SmallPool::kept());
  // The blocks kept are the first three given back, the latest first.
  EXPECT_EQ(blocks[2], SmallPool::take());
  EXPECT_EQ(blocks[1], SmallPool::take());
  EXPECT_EQ(blocks[0], SmallPool::take());
  EXPECT_EQ(0u, SmallPool::kept());
  for (int i = 0; i < 3; ++i) SmallPool::give(blocks[size_t(i)]);
}

// What a class's operator new and delete pass on: its own size goes through
// the pool, another size (a derived class) straight to the heap.
TEST(BlockPool, OnlyBlocksOfItsSizeGoThroughThePool) {
  using SmallPool = BlockPool<40, 3>;
  void* own = SmallPool::allocate(40);
  void* larger = SmallPool::allocate(64);
  ASSERT_NE(nullptr, own);
  ASSERT_NE(nullptr, larger);
  std::memset(larger, 0xCD, 64);
  SmallPool::deallocate(larger, 64);
  EXPECT_EQ(0u, SmallPool::kept());
  SmallPool::deallocate(own, 40);
  EXPECT_EQ(1u, SmallPool::kept());
  EXPECT_EQ(own, SmallPool::allocate(40));
  SmallPool::deallocate(own, 40);
}

#if defined(__SANITIZE_ADDRESS__)
// A kept block is out of bounds until it is handed out again, so that an
// object used after its release is caught as on the heap.
TEST(BlockPool, AKeptBlockIsOutOfBoundsToTheSanitizer) {
  using SmallPool = BlockPool<32, 2>;
  void* block = SmallPool::take();
  SmallPool::give(block);
  EXPECT_TRUE(__asan_address_is_poisoned(block));
  EXPECT_EQ(block, SmallPool::take());
  EXPECT_FALSE(__asan_address_is_poisoned(block));
  SmallPool::give(block);
}
#endif

}  // namespace
