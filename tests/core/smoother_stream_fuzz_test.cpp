// Deterministic mutation loops over the saved forms of the vector and
// quaternion smoothers. Each mutated record must be refused or read without
// a crash, an out-of-bounds access or a hang; a record that reads must leave
// finite output and write back to as many bytes as it took. Run under
// AddressSanitizer with -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory_stream.h"
#include "core/quad_smoother.h"
#include "core/vector_smoother.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

std::string contentOf(MemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
}

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

TEST(SmootherStreamFuzz, VectorRecords) {
  LogCapture quiet;  // the refusals are expected
  VectorSmoother seed;
  seed.resize(4, 0.1f, 0.2f);
  seed.reset(Vector3(1, 2, 3), frameAt(5.0));
  seed.setStage(0, Vector3(-4, 0.5f, 9), frameAt(5.25));
  seed.update(frameAt(5.25));
  MemoryStream seedStream;
  ASSERT_GT(seed.write(seedStream), 0);
  seed.release();
  const std::string seedBytes = contentOf(seedStream);

  StreamMutator mutator(20240917);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::string data = mutator.mutate(seedBytes, 20);
    MemoryStream in(data.data(), int32_t(data.size()));
    VectorSmoother s;
    s.resize(2, 0.1f, 0.1f);
    const int32_t result = s.read(in);
    ASSERT_LE(in.tell(), in.size());
    if (result < 0) {
      ASSERT_EQ(0, s.stageCount());
    } else {
      ++accepted;
      ASSERT_EQ(in.tell(), result);
      ASSERT_LE(s.stageCount(), 64);
      MemoryStream out;
      ASSERT_EQ(result, s.write(out));
      s.update(frameAt(7.0));
      s.setStage(0, Vector3(1, 1, 1), frameAt(7.5));
      s.update(frameAt(7.5));
      ASSERT_TRUE(finite(s.output()));
    }
    s.release();
  }
  EXPECT_GT(accepted, 0) << "the mutations should leave some records readable";
}

TEST(SmootherStreamFuzz, QuaternionRecords) {
  LogCapture quiet;
  const float delays[] = {0.0f, 0.1f, 0.3f, 0.6f};
  QuadSmoother seed(4, delays);
  seed.setAll(Quaternion(0, 0.6f, 0, 0.8f), frameAt(5.0));
  seed.turn(30.0f, -12.0f, frameAt(5.25));
  seed.follow(frameAt(5.25));
  MemoryStream seedStream;
  ASSERT_GT(seed.write(seedStream), 0);
  seed.release();
  const std::string seedBytes = contentOf(seedStream);

  StreamMutator mutator(20240918);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::string data = mutator.mutate(seedBytes, 60);
    MemoryStream in(data.data(), int32_t(data.size()));
    QuadSmoother s(2);
    const int32_t result = s.read(in);
    ASSERT_LE(in.tell(), in.size());
    if (result < 0) {
      ASSERT_EQ(0, s.stageCount());
    } else {
      ++accepted;
      ASSERT_EQ(in.tell(), result);
      ASSERT_LE(s.stageCount(), 64);
      MemoryStream out;
      ASSERT_EQ(result, s.write(out));
      s.follow(frameAt(7.0));
      ASSERT_TRUE(finite(s.output()));
    }
    // Whatever the target holds, turning must stay inside the chain.
    s.turn(float(round % 50) - 25.0f, float(round % 90) - 45.0f, frameAt(8.0));
    s.follow(frameAt(8.5));
    s.release();
  }
  EXPECT_GT(accepted, 0) << "the mutations should leave some records readable";
}
