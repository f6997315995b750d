// The poses of a waypoint resource: the ".wp" layout against bytes written
// from its field table, the text source (sorted, first of two names wins,
// bad records skipped), the kind's header reader, and a mutation loop.
#include "world/waypoint_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "render/world_data_managers.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

namespace {

// Replaces the stream's content by the bytes, read from the start.
void waypointListFill(MemoryStream& stream, const std::string& bytes) {
  stream.write(bytes.data(), int32_t(bytes.size()));
  // Without going back to the start, a following read would begin behind the bytes just written.
  stream.seekTo(0);
}

// Takes the whole buffer from its beginning, whatever the stream's current position.
std::string waypointListBytes(MemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// Trigger "gate" with half sizes (0.5, 1, 2) at (4, 0, 0), then point
// "spot" at (1, 2, 3): count, then per pose magic, type, u8-length name,
// transform (axes, translation) and the type's payload.
std::string waypointListGolden() {
  LeBytes b;
  // The leading count must match the number of poses that follow.
  b.u32(2);
  b.u32(0x3261AEFE).u32(1).text8("gate").matrix(1, 1, 1, 4, 0, 0);
  // Only the trigger has a payload: three half sizes and a closing zero word. The point ends with
  // its transform.
  b.f32(0.5f).f32(1.0f).f32(2.0f).u32(0);
  b.u32(0x3261AEFE).u32(0).text8("spot").matrix(1, 1, 1, 1, 2, 3);
  return b.str();
}

// Reads the hand-written bytes, checks the fields, and writes the list again; equal bytes show
// that reader and writer agree with the layout and not merely with each other.
TEST(WaypointListFormat, GoldenBytesRoundTrip) {
  const std::string golden = waypointListGolden();
  MemoryStream in;
  waypointListFill(in, golden);
  WaypointList list;
  // A successful read returns the number of bytes consumed, so this also shows that nothing was
  // left over.
  ASSERT_EQ(int32_t(golden.size()), list.read(in));
  ASSERT_EQ(2u, list.poses.size());
  EXPECT_EQ(PoseType_TRIGGER, list.poses[0]->poseType());
  EXPECT_STREQ("gate", list.poses[0]->name());
  Vector3 size;
  ASSERT_TRUE(list.poses[0]->getSize(size));
  EXPECT_FLOAT_EQ(2.0f, size.z);
  // The lookup by name returns the very object that the list owns, not a copy.
  EXPECT_EQ(list.poses[1].get(), list.find("spot"));
  EXPECT_FLOAT_EQ(3.0f, list.find("spot")->transform.t.z);

  MemoryStream out;
  ASSERT_EQ(int32_t(golden.size()), list.write(out));
  EXPECT_EQ(golden, waypointListBytes(out));
}

// Each case breaks one part of the layout, and each must give a negative result with an empty
// list.
TEST(WaypointListFormat, BadLayoutsFailAndLeaveNothing) {
  const std::string golden = waypointListGolden();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"count beyond the bytes", LeBytes().u32(1000).str() + golden.substr(4)},
      {"cut in the second pose", golden.substr(0, golden.size() - 5)},
      {"other magic",
       LeBytes().u32(1).u32(0x12345678).u32(0).text8("a").matrix(1, 1, 1, 0, 0, 0).str()},
      {"unknown type",
       LeBytes().u32(1).u32(0x3261AEFE).u32(9).text8("a").matrix(1, 1, 1, 0, 0, 0).str()},
  };
  for (const Case& c : cases) {
    MemoryStream in;
    waypointListFill(in, c.bytes);
    WaypointList list;
    EXPECT_LT(list.read(in), 0) << c.what;
    // This matters most for the cut file: its first pose is complete, yet it must not survive the
    // failure of the second.
    EXPECT_TRUE(list.poses.empty()) << c.what;
  }
  // No poses at all is a good file.
  MemoryStream none;
  waypointListFill(none, LeBytes().u32(0).str());
  WaypointList list;
  // The four bytes are the count itself, so an empty list is told apart from an error by its
  // positive result.
  EXPECT_EQ(4, list.read(none));
}

// Four records with three different names go in unsorted. The list must come out sorted, keep the
// earlier of the two "spot" records and log the dropped one.
TEST(WaypointListText, SortedFirstOfTwoNamesWins) {
  ZelkPose_Point second("spot", Matrix34(1.0f));
  second.transform.t = Vector3(9, 0, 0);
  ZelkPose_Point first("spot", Matrix34(1.0f));
  first.transform.t = Vector3(1, 0, 0);
  ZelkPose_Point alpha("alpha", Matrix34(1.0f));
  ZelkPose_Point upper("Zed", Matrix34(1.0f));
  MemoryStream text;
  // The record at x = 1 is written before the one at x = 9, so the x checked below tells which of
  // the two was kept.
  const ZelkPose* order[] = {&first, &alpha, &second, &upper};
  for (const ZelkPose* pose : order) {
    ASSERT_GT(pose->writeText(text), 0);
  }
  text.seekTo(0);
  LogCapture log;
  WaypointList list;
  EXPECT_GT(list.readText(text, "game.txt"), 0);
  ASSERT_EQ(3u, list.poses.size());
  // Byte order: upper case first.
  EXPECT_STREQ("Zed", list.poses[0]->name());
  EXPECT_STREQ("alpha", list.poses[1]->name());
  // Finding 1 and not 9 proves that the first record in the text won, even though sorting moved
  // the records around.
  EXPECT_FLOAT_EQ(1.0f, list.find("spot")->transform.t.x);
  EXPECT_EQ(1, log.count("Ignore waypoint name duplicate [spot]"));

  // The text form goes back out in list order and reads the same.
  MemoryStream again;
  ASSERT_GT(list.writeText(again), 0);
  again.seekTo(0);
  WaypointList copy;
  EXPECT_GT(copy.readText(again, "copy.txt"), 0);
  ASSERT_EQ(3u, copy.poses.size());
  EXPECT_STREQ("Zed", copy.poses[0]->name());

  // An empty source reads as nothing.
  MemoryStream empty;
  WaypointList none;
  // An empty text is not an error: the result is zero, where the binary reader gives a negative
  // value for an empty file.
  EXPECT_EQ(0, none.readText(empty, "empty.txt"));
  EXPECT_TRUE(none.poses.empty());
}

// The first record has an unknown type. It must cost only itself: reading picks up again at the
// next record and still returns a positive result.
TEST(WaypointListText, ABadRecordIsSkippedAndReadingGoesOn) {
  ZelkPose_Point spot("spot", Matrix34(1.0f));
  MemoryStream good;
  ASSERT_GT(spot.writeText(good), 0);
  const std::string text = "type Nowhere\r\nid lost\r\n" + waypointListBytes(good);
  MemoryStream in;
  waypointListFill(in, text);
  LogCapture log;
  WaypointList list;
  EXPECT_GT(list.readText(in, "bad.txt"), 0);
  ASSERT_EQ(1u, list.poses.size());
  EXPECT_STREQ("spot", list.poses[0]->name());
}

// A line that no record takes is reported once and passed over.
TEST(WaypointListText, ALineNoRecordTakesIsPassedOver) {
  ZelkPose_Point first("alpha", Matrix34(1.0f));
  ZelkPose_Point second("beta", Matrix34(1.0f));
  second.transform.t = Vector3(2, 0, 0);
  MemoryStream one;
  MemoryStream two;
  ASSERT_GT(first.writeText(one), 0);
  ASSERT_GT(second.writeText(two), 0);
  // The stray line sits between two good records, so the test covers both keeping the one before
  // it and finding the one after it.
  const std::string text = waypointListBytes(one) + "garbage 0123\r\n" + waypointListBytes(two);
  MemoryStream in;
  waypointListFill(in, text);
  LogCapture log;
  WaypointList list;
  EXPECT_GT(list.readText(in, "game.txt"), 0);
  ASSERT_EQ(2u, list.poses.size());
  ASSERT_NE(nullptr, list.find("alpha"));
  ASSERT_NE(nullptr, list.find("beta"));
  // The x of 2 shows that the record after the stray line was read with its fields and not just
  // its name.
  EXPECT_FLOAT_EQ(2.0f, list.find("beta")->transform.t.x);
  int reports = 0;
  for (const std::string& line : log.texts()) {
    // The comparison adds 1 for each log line that contains the message, so a reader that reports
    // the same line repeatedly fails the check below.
    reports += line.find("Expected [type] field, but found [garbage]") != std::string::npos;
  }
  EXPECT_EQ(1, reports);
}

// Uses one holder for a good read and then a bad one, so the second half also checks that a failed
// read doesn't leave the earlier list in place.
TEST(WaypointListReader, TheHolderGetsAListOrNone) {
  ResourceHolder<WaypointDataInstance> holder(kWaypointResourceKind, "game");
  const std::string golden = waypointListGolden();
  MemoryStream good;
  waypointListFill(good, golden);
  EXPECT_EQ(int32_t(golden.size()), readWaypointData("game", good, holder));
  auto* list = dynamic_cast<WaypointList*>(holder.resource);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(2u, list->poses.size());
  MemoryStream bad;
  // Ten bytes hold the count, the first magic and only two of the type's four bytes, so the read
  // fails inside the first pose.
  waypointListFill(bad, golden.substr(0, 10));
  EXPECT_LT(readWaypointData("game", bad, holder), 0);
  EXPECT_EQ(nullptr, holder.resource);
}

// The seed is fixed, so a failing input comes up again on the next run. A mutated file may be
// accepted or refused, but a refusal must leave the list empty.
TEST(WaypointListFuzz, MutatedFilesReadCleanly) {
  const std::string golden = waypointListGolden();
  StreamMutator mutator(0x57a9u);
  LogCapture log;
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(golden, 0);
    MemoryStream in;
    waypointListFill(in, bytes);
    WaypointList list;
    const int32_t result = list.read(in);
    if (result < 0) {
      EXPECT_TRUE(list.poses.empty());
      continue;
    }
    // A reader that claims more bytes than the stream holds has run past its end.
    EXPECT_LE(result, int32_t(bytes.size()));
    MemoryStream out;
    // Whatever the reader accepts, the writer must be able to store.
    EXPECT_GE(list.write(out), 0);
  }
}

}  // namespace

namespace {

// Mutated text sources end, and what they give is sorted with no name twice
// (only unnamed poses may repeat).
TEST(WaypointListFuzz, MutatedTextReadsSortedAndUnique) {
  // Four kinds of pose go into the seed text, so mutations reach the fields of each kind and not
  // only those of a point.
  ZelkPose_Camera cam;
  cam.setName("cam1.pair");
  ZelkPose_Volume area;
  area.setName("2d:hall");
  area.outline.resize(3);
  ZelkPose_Model model;
  model.setName("visitor_1");
  copyPoseText(model.modelName, "$crowd");
  ZelkPose_Point spot("spot", Matrix34(1.0f));
  MemoryStream text;
  const ZelkPose* poses[] = {&cam, &area, &model, &spot};
  for (const ZelkPose* pose : poses) ASSERT_GT(pose->writeText(text), 0);
  const std::string seed = waypointListBytes(text);
  StreamMutator mutator(0x7e47u);
  LogCapture log;
  for (int i = 0; i < 1500; ++i) {
    MemoryStream in;
    waypointListFill(in, mutator.mutate(seed, 0));
    WaypointList list;
    // Damaged text is skipped record by record, so even a badly mutated source must not give a
    // negative result.
    EXPECT_GE(list.readText(in, "fuzz.txt"), 0);
    for (size_t k = 1; k < list.poses.size(); ++k) {
      const char* name = list.poses[k]->name();
      // Unnamed poses may repeat, so a pair whose second name is empty is not compared.
      if (name[0] == '\0') continue;
      // The strict comparison checks two things at once: equal neighbours would be a duplicate,
      // and a greater one before a smaller would break the order.
      EXPECT_LT(std::strcmp(list.poses[k - 1]->name(), name), 0);
    }
  }
}

}  // namespace
