// The visibility-area block: the golden bytes of its record tables, the
// deep copy a scene takes, the index and count checks, long names and the
// mutation loops.
#include "world/pvs_areas.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"

namespace {

// Returns what read returns. On success that is the number of bytes used, so comparing it with the
// block's size shows that the whole block was consumed; a failed read gives a negative value.
int32_t readBlock(PvsAreas& pvs, const std::string& bytes) {
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return pvs.read(stream);
}

// Each value is followed by a space, so a list holding 7 gives "7 " and an empty list gives "".
// One string comparison then checks count, order and values together.
std::string listText(const IntList& list) {
  std::string text;
  for (int32_t v : list) text += std::to_string(v) + " ";
  return text;
}

TEST(PvsAreas, ReadsTheBlockFieldForFieldAndWritesItBack) {
  const std::string bytes = onePortalBlock();
  PvsAreas pvs;
  // The counts are asserted, not merely expected, because the lines below index area 0, portal 0
  // and box 0.
  ASSERT_EQ(int32_t(bytes.size()), readBlock(pvs, bytes));
  ASSERT_EQ(1, pvs.areaCount());
  ASSERT_EQ(1, pvs.portalCount());

  const PvsAreaSet& hall = pvs.area(0);
  EXPECT_EQ(&pvs, hall.owner());
  EXPECT_EQ("hall", hall.name);
  ASSERT_EQ(1u, hall.boxes.size());
  EXPECT_EQ(Vector3(0, 1, -5), hall.boxes[0].centre());
  EXPECT_EQ(Vector3(4, 2, 6), hall.boxes[0].halfSizes());
  // The half sizes 4 2 6 have a length of about 7.48, so 7.5 can only come from the block: a read
  // keeps the stored radius, while copyFrom derives it anew.
  EXPECT_FLOAT_EQ(7.5f, hall.boxes[0].radius());
  EXPECT_EQ("0 ", listText(hall.portals));
  ASSERT_EQ(1u, hall.excluded.size());
  // A reference carries an index and a name. An index of -1 is kept as read and does not fail the
  // range checks that area and portal indexes go through.
  EXPECT_EQ(-1, hall.excluded[0].index);
  EXPECT_EQ("statue", hall.excluded[0].name);
  EXPECT_TRUE(hall.hidden.empty());

  const PvsPortal& gate = pvs.portal(0);
  EXPECT_EQ(&pvs, gate.owner());
  EXPECT_EQ("gate", gate.name);
  EXPECT_EQ(Vector3(0, 1, 1), gate.box.centre());
  EXPECT_EQ(Vector3(1, 2, 0.25f), gate.box.halfSizes());
  // Both sides name area 0, the only one there is, so a portal may join an area to itself.
  EXPECT_EQ(0, gate.sideA.area);
  EXPECT_EQ("7 ", listText(gate.sideA.carried));
  EXPECT_EQ(0, gate.sideB.area);
  EXPECT_TRUE(gate.sideB.carried.empty());
  EXPECT_EQ(3, gate.linked.index);
  EXPECT_EQ("door", gate.linked.name);
  EXPECT_EQ(1u, gate.carried[0]);
  EXPECT_EQ(2u, gate.carried[1]);
  EXPECT_EQ(3u, gate.carried[2]);
  EXPECT_TRUE(gate.blockedAreas.empty());
  EXPECT_EQ("0 ", listText(gate.blockedPortals));

  MemoryStream out;
  EXPECT_EQ(int32_t(bytes.size()), pvs.write(out));
  // Comparing the bytes also covers what the field checks above pass over, such as the portal
  // box's stored radius. Both sides go through hexOf so that a mismatch prints readably.
  EXPECT_EQ(hexOf(bytes), hexOf(streamBytes(out)));
}

TEST(PvsAreas, AnEmptyBlockIsEightBytesAndAReadReplacesTheLists) {
  PvsAreas pvs;
  // Fills the lists first, so that the zero counts after the next read show that old areas and
  // portals were dropped.
  ASSERT_EQ(int32_t(onePortalBlock().size()), readBlock(pvs, onePortalBlock()));
  // The eight bytes are two 32-bit counts, areas and portals, both zero.
  EXPECT_EQ(8, readBlock(pvs, emptyBlock()));
  EXPECT_EQ(0, pvs.areaCount());
  EXPECT_EQ(0, pvs.portalCount());
  MemoryStream out;
  EXPECT_EQ(8, pvs.write(out));
  EXPECT_EQ(hex("00 00 00 00 00 00 00 00"), streamBytes(out));
}

TEST(PvsAreas, CopyIsDeepAndSetsTheBoxesUpAgain) {
  PvsAreas source;
  ASSERT_GT(readBlock(source, onePortalBlock()), 0);
  PvsAreas copy;
  // This area must vanish in the copy: the count checked below is 1, not 2.
  copy.addArea().name = "left over";
  copy.copyFrom(source);
  ASSERT_EQ(1, copy.areaCount());
  ASSERT_EQ(1, copy.portalCount());
  // The owner must be the copy itself. A pointer carried over from the source would refer to the
  // wrong block and could outlive it.
  EXPECT_EQ(&copy, copy.area(0).owner());
  EXPECT_EQ(&copy, copy.portal(0).owner());
  EXPECT_EQ("hall", copy.area(0).name);
  EXPECT_EQ("0 ", listText(copy.area(0).portals));
  EXPECT_EQ("statue", copy.area(0).excluded[0].name);
  EXPECT_EQ(-1, copy.area(0).excluded[0].index);
  EXPECT_EQ("gate", copy.portal(0).name);
  EXPECT_EQ("door", copy.portal(0).linked.name);
  EXPECT_EQ(3, copy.portal(0).linked.index);
  EXPECT_EQ("7 ", listText(copy.portal(0).sideA.carried));
  EXPECT_EQ(2u, copy.portal(0).carried[1]);
  EXPECT_EQ("0 ", listText(copy.portal(0).blockedPortals));

  // The stored sphere radius (7.5) is not taken: the set-up derives it from
  // the half sizes 4 2 6.
  const IntersectionOBBox& box = copy.area(0).boxes[0];
  EXPECT_EQ(Vector3(0, 1, -5), box.centre());
  EXPECT_EQ(Vector3(4, 2, 6), box.halfSizes());
  // The square root of 16 + 4 + 36 is about 7.483, far enough from 7.5 for the float comparison to
  // tell a derived radius from a stored one.
  EXPECT_FLOAT_EQ(Vector3(4, 2, 6).length(), box.radius());
  // Here the square root of 1 + 4 + 0.0625 is exactly 2.25.
  EXPECT_FLOAT_EQ(Vector3(1, 2, 0.25f).length(), copy.portal(0).box.radius());

  // Nothing is shared with the source.
  source.area(0).portals[0] = 9;
  source.area(0).excluded[0].name = "changed";
  source.portal(0).sideA.carried[0] = 9;
  // Freed after the edits, so a shared list would show up either as a changed value or as storage
  // that is gone.
  source.free();
  EXPECT_EQ("0 ", listText(copy.area(0).portals));
  EXPECT_EQ("statue", copy.area(0).excluded[0].name);
  EXPECT_EQ("7 ", listText(copy.portal(0).sideA.carried));
}

// A block of `areas` areas (each named "aN", no boxes, naming `areaPortal`)
// and one portal with the given sides and blocked lists.
std::string indexedBlock(int areas, std::initializer_list<int32_t> areaPortal, int32_t sideA,
                         int32_t sideB, std::initializer_list<int32_t> blockedAreas,
                         std::initializer_list<int32_t> blockedPortals) {
  LeBytes b;
  b.u32(uint32_t(areas));
  for (int i = 0; i < areas; ++i) {
    // An area is its name, box count, portal list, excluded count and hidden count, in that order.
    // Every area gets the same portal list, so a bad index is in all of them and the error names
    // the first, a0.
    b.text8("a" + std::to_string(i)).u32(0).list(areaPortal).u32(0).u32(0);
  }
  b.u32(1).text8("p").box(0, 0, 0, 1, 1, 1, 2);
  // After name and box come the two sides, each an area index and its carried list, then the
  // linked object, three carried words and the two blocked lists.
  b.i32(sideA).list({}).i32(sideB).list({}).ref(-1, "").u32(0).u32(0).u32(0);
  b.list(blockedAreas).list(blockedPortals);
  return b.str();
}

TEST(PvsAreas, AnIndexOutsideTheListsFailsTheRead) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // empty: the read succeeds
  };
  // Valid indexes run from 0 to count - 1, so the count itself is the first bad value: with two
  // areas, side A may be 0 or 1 and 2 fails. With no areas even 0 is outside.
  const Case cases[] = {
      {"all inside", indexedBlock(2, {0}, 0, 1, {1}, {0}), ""},
      {"area names portal 1 of 1", indexedBlock(2, {1}, 0, 1, {}, {}),
       "Can't read visibility areas: area [a0] names portal 1 of 1"},
      {"area names portal -1", indexedBlock(1, {-1}, 0, 0, {}, {}),
       "Can't read visibility areas: area [a0] names portal -1 of 1"},
      {"side A outside", indexedBlock(2, {}, 2, 0, {}, {}),
       "Can't read visibility areas: portal [p] joins area 2 of 2"},
      {"side B negative", indexedBlock(2, {}, 0, -1, {}, {}),
       "Can't read visibility areas: portal [p] joins area -1 of 2"},
      {"no area at all", indexedBlock(0, {}, 0, 0, {}, {}),
       "Can't read visibility areas: portal [p] joins area 0 of 0"},
      {"blocked area outside", indexedBlock(2, {}, 0, 1, {5}, {}),
       "Can't read visibility areas: portal [p] blocks area 5 of 2"},
      {"blocked portal outside", indexedBlock(2, {}, 0, 1, {}, {1}),
       "Can't read visibility areas: portal [p] blocks portal 1 of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    PvsAreas pvs;
    const int32_t result = readBlock(pvs, c.bytes);
    if (*c.message) {
      EXPECT_EQ(-1, result);
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    } else {
      EXPECT_EQ(int32_t(c.bytes.size()), result);
      EXPECT_TRUE(log.texts().empty());
    }
  }
}

TEST(PvsAreas, ACountTheBlockCannotHoldFailsBeforeAnythingIsSized) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Each count promises more than the remaining bytes can hold, such as three boxes with data for
  // one. 0xFFFFFFFF must be reported as 4294967295, so counts are treated as unsigned and not as
  // -1.
  const Case cases[] = {
      {"areas", LeBytes().u32(0x7FFFFFFF).u32(0).str(),
       "Can't read visibility areas: area count 2147483647 is more than the block holds"},
      {"boxes", LeBytes().u32(1).text8("a").u32(3).box(0, 0, 0, 1, 1, 1, 1).str(),
       "Can't read visibility areas: box count 3 is more than the block holds"},
      {"excluded",
       LeBytes().u32(1).text8("a").u32(0).list({}).u32(0xFFFFFFFF).raw(std::string(20, 0)).str(),
       "Can't read visibility areas: excluded object count 4294967295 is more than the block "
       "holds"},
      {"portals", LeBytes().u32(0).u32(2).text8("p").box(0, 0, 0, 1, 1, 1, 1).str(),
       "Can't read visibility areas: portal count 2 is more than the block holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    PvsAreas pvs;
    EXPECT_LT(readBlock(pvs, c.bytes), 0);
    // The message shows that the count check itself stopped the read, rather than the data running
    // out later.
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
}

TEST(PvsAreas, ANameAbove127IsCutAndTheRestSkipped) {
  const std::string longName(200, 'n');
  LeBytes b;
  // The length byte says 200, of which 127 characters are kept. The other 73 must still be
  // skipped, or the counts after the name would be read from the middle of it.
  b.u32(1).u8(200).raw(longName).u32(0).list({}).u32(0).u32(0);
  b.u32(0);
  PvsAreas pvs;
  ASSERT_EQ(int32_t(b.size()), readBlock(pvs, b.str()));
  ASSERT_EQ(1, pvs.areaCount());
  EXPECT_EQ(std::string(127, 'n'), pvs.area(0).name);

  // A reference name fills its field to the last byte: the terminator wins.
  LeBytes full;
  full.u32(1).text8("a").u32(0).list({}).u32(1).ref(4, std::string(128, 'x')).u32(0).u32(0);
  PvsAreas refs;
  ASSERT_EQ(int32_t(full.size()), readBlock(refs, full.str()));
  EXPECT_EQ(std::string(127, 'x'), refs.area(0).excluded[0].name);
  EXPECT_EQ(4, refs.area(0).excluded[0].index);
}

TEST(PvsAreas, TruncationsAtEveryLengthFailWithALoggedError) {
  const std::string bytes = onePortalBlock();
  // Stops one short of the full size, which reads successfully. Length 0 is included: a block
  // without even an area count is an error, not an empty block.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    LogCapture log;
    PvsAreas pvs;
    EXPECT_LT(readBlock(pvs, bytes.substr(0, n)), 0);
    EXPECT_FALSE(log.texts().empty());
  }
}

TEST(PvsAreas, MutatedBlocksEndInALoggedErrorOrACleanRead) {
  const std::string seed = onePortalBlock();
  StreamMutator mutator(0x9A70);
  for (int i = 0; i < 1500; ++i) {
    // The area count and, every other round, a list count deeper in.
    const std::string bytes = mutator.mutate(seed, i % 2 ? 0 : 5 + 4 + 112);
    LogCapture log;
    PvsAreas pvs;
    const int32_t result = readBlock(pvs, bytes);
    // A failed read must say why in the log; only a successful one goes on to the checks of its
    // contents.
    if (result < 0) {
      EXPECT_FALSE(log.texts().empty()) << hexOf(bytes);
      continue;
    }
    // A changed count can make the block end early, so fewer bytes than given may be used, but
    // never more.
    EXPECT_LE(result, int32_t(bytes.size()));
    for (int32_t a = 0; a < pvs.areaCount(); ++a) {
      EXPECT_LE(pvs.area(a).name.size(), 127u);
      for (int32_t p : pvs.area(a).portals) EXPECT_LT(p, pvs.portalCount());
    }
    for (int32_t p = 0; p < pvs.portalCount(); ++p) {
      EXPECT_LT(pvs.portal(p).sideA.area, pvs.areaCount());
      EXPECT_LT(pvs.portal(p).sideB.area, pvs.areaCount());
    }
  }
}

}  // namespace
