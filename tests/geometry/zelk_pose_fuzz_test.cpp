// Deterministic mutation loops over the binary and text pose records: every
// mutated record is refused with a negative result or read within its bytes,
// without a crash, an out-of-bounds access, a huge allocation or a hang. Run
// under AddressSanitizer with -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/zelk_pose.h"
#include "tests/geometry/pose_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

std::string binaryOf(const ZelkPose& pose) {
  MemoryStream out;
  pose.saveBinary(out);
  return streamBytes(out);
}

std::string textOf(const ZelkPose& pose) {
  MemoryStream out;
  pose.writeText(out);
  return streamBytes(out);
}

// Where the u32 point count of a model or volume record lies: just before
// its points, which end the record.
size_t countOffset(const ZelkPose& pose, size_t size) {
  int32_t points = 0;
  if (auto* m = dynamic_cast<const ZelkPose_Model*>(&pose)) points = m->trajectory.count();
  if (auto* v = dynamic_cast<const ZelkPose_Volume*>(&pose)) points = v->outline.count();
  if (pose.poseType() != PoseType_MODEL && pose.poseType() != PoseType_VOLUME) return 0;
  return size - size_t(points) * 12 - 4;
}

// Text mutations on top of the byte mutations: line breaks, blanks, hex
// digits of both cases and field names where they do not belong.
std::string mutateText(StreamMutator& m, std::string data) {
  static const char* const pieces[] = {"\r\n",   "\n",      " ",      "\r",     "0",
                                       "f",      "F",       "type ",  "count ", "items ",
                                       "FFFFFFFF", "\r\n\r\ntype Volume\r\n", "trajectory "};
  for (int steps = 1 + int(m.next(3)); steps > 0; --steps) {
    size_t at = data.empty() ? 0 : m.next(uint32_t(data.size()));
    if (m.next(2)) {
      data.insert(at, pieces[m.next(sizeof pieces / sizeof pieces[0])]);
    } else {
      data = m.mutate(data, at);
    }
  }
  return data;
}

}  // namespace

TEST(PoseFuzz, BinaryRecords) {
  LogCapture quiet;  // the refusals are expected; keep them off stderr
  StreamMutator mutator(0x3261AEFE);
  std::vector<std::unique_ptr<ZelkPose>> seeds = samplePoses();
  for (int round = 0; round < 3500; ++round) {
    const ZelkPose& seed = *seeds[size_t(round) % seeds.size()];
    const std::string bytes = binaryOf(seed);
    const std::string data = mutator.mutate(bytes, countOffset(seed, bytes.size()));
    MemoryStream in(data.data(), int32_t(data.size()));
    ZelkPose* pose = nullptr;
    const int32_t r = loadPoseBinary(in, pose);
    std::unique_ptr<ZelkPose> owned(pose);
    ASSERT_LE(r, int32_t(data.size())) << "round " << round;
    ASSERT_LE(in.tell(), in.size());
    if (r >= 0) {
      ASSERT_NE(owned, nullptr);
      ASSERT_LE(std::strlen(owned->name()), ZelkPose::kNameMax);
      // What was read writes again.
      MemoryStream out;
      ASSERT_GT(owned->saveBinary(out), 0) << "round " << round;
    }
    if (owned) owned->forgetObject();
  }
}

TEST(PoseFuzz, TextRecords) {
  LogCapture quiet;
  StreamMutator mutator(2047);
  std::string all;
  for (const auto& pose : samplePoses()) all += textOf(*pose);
  for (int round = 0; round < 2500; ++round) {
    const std::string data = mutateText(mutator, all);
    MemoryStream in(data.data(), int32_t(data.size()));
    if (round % 2 == 0) {
      std::vector<std::unique_ptr<ZelkPose>> poses;
      const int32_t n = readPoses(in, poses, "fuzz");
      ASSERT_EQ(size_t(n), poses.size());
      // Only lines that hold no record may be left.
      ZelkPose* rest = nullptr;
      ASSERT_EQ(-2, readPose(in, rest, "fuzz")) << "the import stopped early in round " << round;
      for (const auto& pose : poses) {
        MemoryStream out;
        const int32_t w = pose->writeText(out);
        ASSERT_TRUE(w == -1 || w == out.size()) << "round " << round;
      }
      continue;
    }
    // Record by record: each result is a pose, a failure or the end.
    for (int reads = 0;; ++reads) {
      ASSERT_LT(reads, 10000) << "no end in round " << round;
      ZelkPose* pose = nullptr;
      const int32_t r = readPose(in, pose, "fuzz");
      std::unique_ptr<ZelkPose> owned(pose);
      ASSERT_LE(in.tell(), in.size());
      ASSERT_EQ(r >= 0, owned != nullptr) << "round " << round;
      if (r == -2) break;
      // A line that no record takes ends this reader's walk.
      if (r < 0 && !owned) {
        const int32_t at = in.tell();
        ZelkPose* again = nullptr;
        const int32_t r2 = readPose(in, again, "fuzz");
        delete again;
        if (r2 < 0 && in.tell() == at) break;
      }
    }
  }
}
