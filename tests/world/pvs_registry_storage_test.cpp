// How the object registry keeps its entries: element records inside the
// entry or in a block of their own, and saved states of many slots (more
// than one block of entries, objects of many elements) read and written
// back byte for byte, with the slots read before a failure kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/pvs_areas.h"

namespace {

// Record i of a list names area i + 1 and is visible when i is odd.
void mark(PvsElementList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].areas.release();
    list[i].areas.append(int32_t(i + 1));
    list[i].visible = uint8_t(i % 2);
  }
}

// The first `kept` records are marked, the rest empty and not visible.
void expectMarked(const PvsElementList& list, size_t kept) {
  size_t i = 0;
  for (const PvsElementAreas& element : list) {
    SCOPED_TRACE("record " + std::to_string(i));
    if (i < kept) {
      ASSERT_EQ(1, element.areas.count());
      EXPECT_EQ(int32_t(i + 1), element.areas[0]);
      EXPECT_EQ(uint8_t(i % 2), element.visible);
    } else {
      EXPECT_TRUE(element.areas.empty());
      EXPECT_EQ(0, element.visible);
    }
    ++i;
  }
  EXPECT_EQ(list.size(), i);
}

TEST(PvsElementList, ResizeKeepsTheFirstRecordsAndEmptiesTheRest) {
  struct Case {
    size_t from, to;
  };
  // Inside the entry, across its edge both ways, and within a block.
  const Case cases[] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {0, 5}, {3, 5}, {5, 3},
                        {5, 2}, {3, 1}, {2, 0}, {5, 0}, {2, 2}, {5, 5}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    PvsElementList list;
    list.resize(c.from);
    mark(list);
    list.resize(c.to);
    ASSERT_EQ(c.to, list.size());
    EXPECT_EQ(c.to == 0, list.empty());
    expectMarked(list, std::min(c.from, c.to));
    // Growing again shows empty records past those kept, never old ones.
    list.resize(6);
    expectMarked(list, std::min(c.from, c.to));
  }
}

TEST(PvsElementList, CopiesAndMovesCarryEveryRecord) {
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7)}) {
    SCOPED_TRACE(std::to_string(n) + " records");
    PvsElementList source;
    source.resize(n);
    mark(source);

    PvsElementList copy(source);
    expectMarked(copy, n);
    expectMarked(source, n);
    if (n > 0) {
      // The copy is its own: changing it leaves the source as it was.
      copy[0].areas.append(99);
      EXPECT_EQ(1, source[0].areas.count());
    }
    PvsElementList assigned;
    assigned.resize(4);
    assigned = source;
    expectMarked(assigned, n);

    PvsElementList moved(std::move(assigned));
    expectMarked(moved, n);
    EXPECT_TRUE(assigned.empty());
    PvsElementList target;
    target.resize(3);
    mark(target);
    target = std::move(moved);
    expectMarked(target, n);
    EXPECT_TRUE(moved.empty());
    // What was moved from is an empty list that grows like a new one.
    moved.resize(4);
    expectMarked(moved, 0);
  }
}

constexpr int32_t kAreas = 3;

// A saved state of three areas without boxes or portals and `slots`
// registry slots: every ninth one (from slot 4) emptied, slot i holding
// handle i + 1 and i % 6 elements whose area lists and flags vary with the
// slot, and hidden-in and shown-in lists on some. `badSlot` names a slot
// whose first listed area is `badArea`, an area the state does not have;
// `offsets` receives where each slot starts.
std::string manySlots(int32_t slots, int32_t badSlot, std::vector<size_t>* offsets = nullptr,
                      int32_t badArea = 9) {
  MemoryStream out;
  FieldWriter w(out);
  w.u32(uint32_t(kAreas));
  for (const char* name : {"a", "b", "c"}) w.u8(1).bytes(name, 1).u32(0).u32(0).u32(0).u32(0);
  w.u32(0);
  w.u32(uint32_t(slots));
  for (int32_t i = 0; i < slots; ++i) {
    if (offsets) offsets->push_back(size_t(out.tell()));
    bool bad = i == badSlot;
    if (i % 9 == 4 && !bad) {
      w.u32(0);
      continue;
    }
    w.u32(uint32_t(i + 1)).u32(uint32_t(i % 6));
    for (int32_t e = 0; e < i % 6; ++e) {
      const int32_t listed = bad ? 1 : (i + e) % 3;
      w.u32(uint32_t(listed));
      for (int32_t k = 0; k < listed; ++k) w.i32(bad ? badArea : (e + k) % kAreas);
      bad = false;
      w.u8(uint8_t((i + e) % 2));
    }
    if (i % 4 == 0) {
      w.u32(1).i32(1);
    } else {
      w.u32(0);
    }
    if (i % 5 == 0) {
      w.u32(2).i32(2).i32(0);
    } else {
      w.u32(0);
    }
  }
  return streamBytes(out);
}

TEST(PvsStateStorage, ManySlotsReadAndWriteBackByteForByte) {
  const int32_t kSlots = 150;
  const std::string state = manySlots(kSlots, -1);
  PvsAreas pvs;
  // Read twice: a second read replaces what the first one left.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    MemoryStream in(state.data(), int32_t(state.size()));
    ASSERT_EQ(int32_t(state.size()), pvs.readState(in));
    ASSERT_EQ(kAreas, pvs.areaCount());
    ASSERT_EQ(kSlots, pvs.registry().count());
  }
  for (int32_t i = 0; i < kSlots; ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    const PvsObjectEntry* entry = pvs.registry().entry(i);
    if (i % 9 == 4) {
      EXPECT_EQ(nullptr, entry);
      continue;
    }
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(uint32_t(i + 1), entry->handle.value());
    ASSERT_EQ(size_t(i % 6), entry->elements.size());
    for (int32_t e = 0; e < i % 6; ++e) {
      const PvsElementAreas& element = entry->elements[size_t(e)];
      ASSERT_EQ((i + e) % 3, element.areas.count());
      for (int32_t k = 0; k < element.areas.count(); ++k) {
        EXPECT_EQ((e + k) % kAreas, element.areas[k]);
      }
      EXPECT_EQ(uint8_t((i + e) % 2), element.visible);
    }
    EXPECT_EQ(i % 4 == 0 ? 1 : 0, entry->hiddenIn.count());
    EXPECT_EQ(i % 5 == 0 ? 2 : 0, entry->shownIn.count());
  }
  MemoryStream out;
  EXPECT_EQ(int32_t(state.size()), pvs.writeState(out));
  EXPECT_EQ(hexOf(state), hexOf(streamBytes(out)));
}

TEST(PvsStateStorage, TheSlotsBeforeAFailureStay) {
  const int32_t kSlots = 150;
  std::vector<size_t> offsets;
  const std::string whole = manySlots(kSlots, -1, &offsets);
  struct Case {
    const char* what;
    int32_t slot;  // the slot that fails
    bool cut;      // the state ends inside the slot; else it names `area`
    int32_t area = 9;
  };
  const Case cases[] = {
      {"bad area in the first slot", 1, false},
      {"bad area in a slot of the second block", 70, false},
      {"bad area in the last slot", kSlots - 1, false},
      {"the area count in the first slot", 1, false, kAreas},
      {"the area count in a slot of the second block", 70, false, kAreas},
      {"cut inside a slot of the first block", 20, true},
      {"cut inside a slot of the third block", 131, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string state = c.cut ? whole.substr(0, offsets[size_t(c.slot)] + 6)
                              : manySlots(kSlots, c.slot, nullptr, c.area);
    PvsAreas pvs;
    LogCapture log;
    MemoryStream in(state.data(), int32_t(state.size()));
    EXPECT_EQ(-1, pvs.readState(in));
    EXPECT_EQ(c.slot, pvs.registry().count());
    EXPECT_EQ(nullptr, pvs.registry().entry(c.slot));
    const PvsObjectEntry* last = pvs.registry().entry(c.slot - 1);
    if ((c.slot - 1) % 9 != 4) {
      ASSERT_NE(nullptr, last);
      EXPECT_EQ(uint32_t(c.slot), last->handle.value());
    }
    EXPECT_TRUE(log.contains("Can't read visibility state: it breaks off"));
  }
}

}  // namespace
