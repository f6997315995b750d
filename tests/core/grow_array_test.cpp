// The growable array: its exact capacity rules, inserts, sorted tables and
// its stream form.
#include "core/grow_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Two 4-byte fields, so a record takes 8 bytes in the stream and an array of two takes 4 + 2 * 8 =
// 20 with its count.
struct Record {
  int32_t id;
  float weight;
};

// An array of `count` elements 1..count inside a block of `capacity`.
GrowArray<int32_t> make(int32_t count, int32_t capacity) {
  GrowArray<int32_t> a;
  // Fills the block to its capacity and then removes from the end, because removeAt keeps the
  // block while resizing down would reallocate it to the smaller size.
  EXPECT_TRUE(a.resize(capacity));
  for (int32_t i = 0; i < capacity; ++i) a[i] = i + 1;
  while (a.count() > count) a.removeAt(a.count() - 1);
  return a;
}

TEST(GrowArray, EmptyArray) {
  GrowArray<int32_t> a;
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.capacity(), 0);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
}

// A new count above the old one and below the capacity stays in the block, and an unchanged count
// does nothing. Other counts reallocate to exactly the size asked for, even when the block would
// have been large enough.
TEST(GrowArray, ResizeRules) {
  struct Case {
    int32_t count, capacity, n;
    int32_t wantCapacity;
    bool sameBlock;
  };
  const Case cases[] = {
      {3, 8, 5, 8, true},    // grows inside the block
      {3, 8, 8, 8, false},   // reaching the capacity reallocates exactly
      {3, 8, 3, 8, true},    // same count: nothing happens
      {3, 8, 2, 2, false},   // shrinking reallocates too
      {3, 8, 12, 12, false},
      {3, 8, 0, 0, false},
      {0, 0, 1, 1, false},
  };
  for (const auto& c : cases) {
    GrowArray<int32_t> a = make(c.count, c.capacity);
    ASSERT_EQ(a.count(), c.count);
    ASSERT_EQ(a.capacity(), c.capacity);
    // Dirty the unused part of the block: a resize must zero-fill it.
    for (int32_t i = c.count; i < c.capacity; ++i) a.data()[i] = -7;
    const int32_t* before = a.data();
    ASSERT_TRUE(a.resize(c.n));
    EXPECT_EQ(a.count(), c.n) << c.n;
    EXPECT_EQ(a.capacity(), c.wantCapacity) << c.n;
    // Only a kept block is checked by address. A reallocation may be given the same address again,
    // so a test for a different one could fail by chance.
    if (c.sameBlock) {
      EXPECT_EQ(a.data(), before) << c.n;
    }
    for (int32_t i = 0; i < c.n; ++i) {
      // Old elements survive and new ones read 0. For 3 elements resized to 5 in a block of 8,
      // indexes 3 and 4 held -7 before the call and must be 0 after it.
      EXPECT_EQ(a[i], i < c.count ? i + 1 : 0) << "element " << i << " after resize to " << c.n;
    }
    if (c.n == 0) {
      EXPECT_EQ(a.data(), nullptr);
    }
  }
  GrowArray<int32_t> a;
  EXPECT_FALSE(a.resize(-1));
}

// Unlike resize, assign reallocates only when the count exceeds the capacity: 8 elements in a
// block of 8 stay where they are, and 12 get a block of exactly 12.
TEST(GrowArray, TruncateAndAssignKeepABlockThatIsLargeEnough) {
  struct Case {
    int32_t count, capacity, n;
    int32_t wantCapacity;
    bool sameBlock;
  };
  const Case cases[] = {
      {3, 8, 5, 8, true},    // inside the block
      {3, 8, 8, 8, true},    // exactly the block
      {8, 8, 2, 8, true},    // fewer: the block stays
      {3, 8, 0, 8, true},    // none
      {3, 8, 12, 12, false}, // more: exactly what is asked
      {0, 0, 1, 1, false},
      {0, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.capacity) + " -> " +
                 std::to_string(c.n));
    GrowArray<int32_t> a = make(c.count, c.capacity);
    const int32_t* before = a.data();
    ASSERT_TRUE(a.assign(c.n, -5));
    EXPECT_EQ(a.count(), c.n);
    EXPECT_EQ(a.capacity(), c.wantCapacity);
    if (c.sameBlock) {
      EXPECT_EQ(a.data(), before);
    }
    // The elements that were there before are overwritten as well, not just the added ones.
    for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(a[i], -5) << "element " << i;

    // Truncating keeps the block; appending refills it without growing.
    const int32_t* block = a.data();
    const int32_t capacity = a.capacity();
    a.truncate();
    EXPECT_EQ(a.count(), 0);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), capacity);
    EXPECT_EQ(a.data(), block);
    // Append returns the index of the new element. Filling up to the capacity must not grow the
    // block, so the last append still fits.
    for (int32_t i = 0; i < capacity; ++i) EXPECT_EQ(a.append(i * 3), i);
    EXPECT_EQ(a.capacity(), capacity);
    EXPECT_EQ(a.data(), block);
    for (int32_t i = 0; i < capacity; ++i) EXPECT_EQ(a[i], i * 3);
  }
  GrowArray<int32_t> a;
  EXPECT_FALSE(a.assign(-1, 0));
  EXPECT_EQ(a.count(), 0);
}

TEST(GrowArray, AppendDoublesTheCapacity) {
  GrowArray<Record> a;
  // The block grows at the 1st, 2nd, 3rd, 5th and 9th append, each time the old one is full: 0 to
  // 1, then doubled to 2, 4, 8 and 16.
  const int32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(a.append(Record{i, i * 0.5f}), i);
    EXPECT_EQ(a.capacity(), expected[i]) << "after " << i + 1 << " appends";
  }
  ASSERT_EQ(a.count(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(a[i].id, i);
    EXPECT_EQ(a[i].weight, i * 0.5f);
  }
  // Release gives the block itself up, where truncate would keep it for reuse.
  a.release();
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.capacity(), 0);
}

TEST(GrowArray, InsertAndRemove) {
  GrowArray<int32_t> a;
  // Positions from 0 to the count are valid, and inserting at the count appends. The contents go
  // 20; 10 20; 10 20 40; 10 20 30 40. With four elements, position 5 would leave a gap and is
  // refused with -1.
  EXPECT_EQ(a.insert(0, 20), 0);
  EXPECT_EQ(a.insert(0, 10), 0);
  EXPECT_EQ(a.insert(2, 40), 2);
  EXPECT_EQ(a.insert(2, 30), 2);
  EXPECT_EQ(a.insert(5, 99), -1);
  EXPECT_EQ(a.insert(-1, 99), -1);
  ASSERT_EQ(a.count(), 4);
  EXPECT_EQ(a.capacity(), 4);
  EXPECT_EQ((std::vector<int32_t>(a.begin(), a.end())), (std::vector<int32_t>{10, 20, 30, 40}));

  EXPECT_TRUE(a.removeAt(1));
  // Three elements are left after the removal, so index 3 is now one past the end.
  EXPECT_FALSE(a.removeAt(3));
  EXPECT_FALSE(a.removeAt(-1));
  EXPECT_EQ((std::vector<int32_t>(a.begin(), a.end())), (std::vector<int32_t>{10, 30, 40}));
  EXPECT_EQ(a.capacity(), 4);
}

TEST(GrowArray, SortedTableByBisection) {
  struct Named {
    char name[16];
    int32_t value;
  };
  // The comparison takes the element first and the key second, and its sign steers the bisection;
  // swapping the two would reverse the order.
  auto byName = [](const Named& n, const char* key) { return std::strcmp(n.name, key); };
  GrowArray<Named> table;
  for (const char* name : {"mouse", "alpha", "zeta", "game", "beta"}) {
    int32_t at = -1;
    // A miss returns -1 but stores in `at` the place where the key belongs, and inserting there
    // keeps the table sorted. An empty table must give 0, or the first insert would be refused.
    // The five names go in at 0, 0, 2, 1 and 1.
    ASSERT_EQ(table.findSorted(name, byName, &at), -1);
    Named n{};
    std::strcpy(n.name, name);
    n.value = int32_t(std::strlen(name));
    ASSERT_EQ(table.insert(at, n), at);
  }
  std::vector<std::string> order;
  for (const auto& n : table) order.push_back(n.name);
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "beta", "game", "mouse", "zeta"}));

  int32_t at = -1;
  EXPECT_EQ(table.findSorted("game", byName, &at), 2);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(table.findSorted("zz", byName, &at), -1);
  // A key greater than all the names belongs at the end, so the place equals the count of 5.
  EXPECT_EQ(at, 5);
  EXPECT_EQ(table.findSorted("a", byName), -1);
}

TEST(GrowArray, CopyAndMove) {
  GrowArray<int32_t> a;
  for (int32_t v : {1, 2, 3}) a.append(v);
  GrowArray<int32_t> b = a;
  ASSERT_EQ(b.count(), 3);
  // A copy has its own block, so writing to b leaves a unchanged. A move empties its source
  // instead.
  EXPECT_NE(b.data(), a.data());
  b[0] = 9;
  EXPECT_EQ(a[0], 1);

  GrowArray<int32_t> c = std::move(b);
  EXPECT_EQ(b.count(), 0);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(c[0], 9);
  c = a;
  EXPECT_EQ(c[0], 1);
  a = std::move(c);
  EXPECT_EQ(a.count(), 3);
}

TEST(GrowArray, StreamFormRoundTrip) {
  IntList list;
  for (int32_t v : {7, -1, 65536}) list.append(v);
  MemoryStream s;
  EXPECT_EQ(list.save(s), 16);
  // The count comes first, then the values, each as four little-endian bytes: 65536 is 00 00 01
  // 00. That makes 4 + 3 * 4 = 16 bytes.
  const uint8_t expected[] = {3, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0};
  ASSERT_EQ(s.size(), 16);
  EXPECT_EQ(std::memcmp(s.buffer(), expected, 16), 0);

  ASSERT_TRUE(s.seekTo(0));
  IntList back;
  back.append(42);  // replaced by the load
  EXPECT_EQ(back.load(s), 16);
  EXPECT_EQ((std::vector<int32_t>(back.begin(), back.end())), (std::vector<int32_t>{7, -1, 65536}));
}

TEST(GrowArray, RecordsGoThroughTheirOwnReaders) {
  GrowArray<Record> a;
  a.append(Record{1, 0.25f});
  a.append(Record{2, 4.0f});
  auto writeRecord = [](DataStream& s, const Record& r) {
    int32_t total = 0;
    // Stops at the first field that fails, so the weight is not written after a failed id.
    if (!addCount(total, s.writeValue(r.id))) return total;
    addCount(total, s.writeValue(r.weight));
    return total;
  };
  auto readRecord = [](DataStream& s, Record& r) {
    int32_t total = 0;
    if (!addCount(total, s.readValue(r.id))) return total;
    addCount(total, s.readValue(r.weight));
    return total;
  };
  MemoryStream s;
  EXPECT_EQ(a.save(s, writeRecord), 20);
  ASSERT_TRUE(s.seekTo(0));
  GrowArray<Record> b;
  EXPECT_EQ(b.load(s, 8, readRecord), 20);
  ASSERT_EQ(b.count(), 2);
  EXPECT_EQ(b[1].id, 2);
  EXPECT_EQ(b[1].weight, 4.0f);

  // A record cut short fails the whole load.
  MemoryStream cut(s.buffer(), 18);
  LogCapture log;
  // The 18 bytes hold the count, the first record and 6 of the second's 8 bytes, so its id can be
  // read but its weight cannot. The two records that b held before are gone as well.
  EXPECT_LT(b.load(cut, 1, readRecord), 0);
  EXPECT_EQ(b.count(), 0);
}

TEST(IntList, LoadEdgeCases) {
  struct Case {
    std::string bytes;
    int32_t result;
    int32_t count;
    bool logged;
  };
  const Case cases[] = {
      {std::string("\0\0\0\0", 4), 4, 0, false},                      // count 0
      {std::string("\x01\0\0\0\x05\0\0\0", 8), 8, 1, false},          // one value
      {std::string("\x02\0\0", 3), -1, 0, false},                     // half a count
      {std::string("\x02\0\0\0\x05\0\0\0", 8), -1, 0, true},          // values cut short
      {std::string("\xFF\xFF\xFF\xFF\x05\0\0\0", 8), -1, 0, true},    // a count far too large
      {std::string("\x00\x00\x00\x40", 4), -1, 0, true},              // count * 4 overflows
  };
  for (const auto& c : cases) {
    LogCapture log;
    // The length is passed along because the bytes contain zeros, at which a plain C string would
    // end.
    MemoryStream s(c.bytes.data(), int32_t(c.bytes.size()));
    IntList list;
    // One element is there beforehand, so a count of 0 afterwards shows that a failed load empties
    // the list too. In the last case 0x40000000 * 4 is 2^32, which wraps to 0 in 32 bits and would
    // slip past a size check done on the product.
    list.append(1);
    EXPECT_EQ(list.load(s), c.result) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(list.count(), c.count) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(log.contains("Stored array of"), c.logged) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace

namespace {

// Two records in the stream form, field by field.
const std::string kTwoRecords =
    hex("02 00 00 00") +  // count
    hex("01 00 00 00") +  // id 1
    hex("00 00 80 3e") +  // weight 0.25
    hex("02 00 00 00") +  // id 2
    hex("00 00 80 40");   // weight 4

int32_t writeRecordFields(DataStream& s, const Record& r) {
  int32_t total = 0;
  if (!addCount(total, s.writeValue(r.id))) return total;
  addCount(total, s.writeValue(r.weight));
  return total;
}

// Reads the fields in the order in which writeRecordFields puts them out; the two have to change
// together.
int32_t readRecordFields(DataStream& s, Record& r) {
  int32_t total = 0;
  if (!addCount(total, s.readValue(r.id))) return total;
  addCount(total, s.readValue(r.weight));
  return total;
}

}  // namespace

// Saving and loading are each held against fixed bytes, because a plain round trip would miss the
// same mistake made on both sides.
TEST(GrowArray, GoldenRecordsSaveAndLoadTheirBytes) {
  GrowArray<Record> a;
  a.append(Record{1, 0.25f});
  a.append(Record{2, 4.0f});
  MemoryStream s;
  EXPECT_EQ(20, a.save(s, writeRecordFields));
  EXPECT_EQ(hexOf(kTwoRecords),
            hexOf(std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()))));

  MemoryStream in(kTwoRecords.data(), int32_t(kTwoRecords.size()));
  GrowArray<Record> b;
  EXPECT_EQ(20, b.load(in, 8, readRecordFields));
  ASSERT_EQ(2, b.count());
  EXPECT_EQ(1, b[0].id);
  EXPECT_EQ(0.25f, b[0].weight);
  EXPECT_EQ(2, b[1].id);
  EXPECT_EQ(4.0f, b[1].weight);
}

TEST(GrowArray, AnElementReadersErrorIsTheLoadsResult) {
  MemoryStream in(kTwoRecords.data(), int32_t(kTwoRecords.size()));
  GrowArray<Record> b;
  int calls = 0;
  // The reader's own code must come back unchanged, not as a general -1. The second call fails, so
  // no third one follows, and the first record, though read in full, is not kept.
  EXPECT_EQ(-7, b.load(in, 8, [&calls](DataStream& s, Record& r) {
    ++calls;
    return calls == 2 ? -7 : readRecordFields(s, r);
  }));
  EXPECT_EQ(2, calls);
  EXPECT_EQ(0, b.count());
  // A failing element writer's error is the save's result.
  GrowArray<Record> a;
  a.append(Record{1, 0.25f});
  MemoryStream out;
  EXPECT_EQ(-9, a.save(out, [](DataStream&, const Record&) { return -9; }));
}
