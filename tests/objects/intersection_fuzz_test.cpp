// A deterministic mutation loop over volume records, which come from saved
// games: every mutated record loads cleanly or fails with a logged error,
// without a crash or a read outside its bytes (run under AddressSanitizer with
// -DENGINE_SANITIZE=ON), and a loaded volume can be tested at once.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

class VolumeRecordMutator {
 public:
  explicit VolumeRecordMutator(uint32_t seed) : m_random(seed) {}

  std::string mutate(std::string data) {
    for (int steps = 1 + int(next(4)); steps > 0; --steps) {
      const size_t at = data.empty() ? 0 : next(uint32_t(data.size()));
      switch (next(5)) {
        case 0:  // flip a byte, often in the type word
          if (!data.empty()) data[next(2) ? at : at % 4] = char(next(256));
          break;
        case 1: {  // float patterns that arithmetic dislikes
          static const std::string special[] = {
              std::string("\x00\x00\xc0\x7f", 4),  // not a number
              std::string("\x00\x00\x80\x7f", 4),  // infinity
              std::string("\x00\x00\x00\x00", 4),  // zero (a degenerate axis)
          };
          data.replace(at - at % 4, 4, special[next(3)]);
          break;
        }
        case 2:  // truncate
          data.resize(at);
          break;
        case 3:  // erase a chunk
          if (!data.empty()) data.erase(at, next(16));
          break;
        default:  // insert random bytes
          for (uint32_t n = next(8); n > 0; --n) data.insert(at, 1, char(next(256)));
          break;
      }
    }
    return data;
  }

 private:
  uint32_t next(uint32_t bound) { return bound ? uint32_t(m_random() % bound) : 0; }
  std::mt19937 m_random;
};

std::string seedRecordOf(const Intersection* volume) {
  MemoryStream s;
  saveIntersection(s, volume);
  return streamBytes(s);
}

TEST(IntersectionRecordFuzz, MutatedRecordsLoadOrFailWithALoggedError) {
  IntersectionOBBox box;
  box.setupHalfSizes(Matrix34(1.0f), {1, 2, 3});
  IntersectionSphere sphere;
  sphere.setupAt({0, 0, -4}, 2.0f);
  IntersectionFrustum frustum;
  frustum.setupPerspective(70.0f, 50.0f, 0.5f, 80.0f);
  frustum.setTransform(Matrix34(1.0f), Matrix34(1.0f));
  const std::vector<std::string> seeds = {seedRecordOf(&box), seedRecordOf(&sphere),
                                          seedRecordOf(&frustum), seedRecordOf(nullptr)};
  const Intersection* const probes[] = {&box, &sphere, &frustum};

  VolumeRecordMutator mutator(24);
  for (int run = 0; run < 3000; ++run) {
    const std::string bytes = mutator.mutate(seeds[size_t(run) % seeds.size()]);
    LogCapture log;
    MemoryStream s;
    fillStream(s, bytes);
    std::unique_ptr<Intersection> loaded;
    const int32_t n = loadIntersection(s, loaded);
    if (n < 0) {
      EXPECT_EQ(loaded, nullptr) << "run " << run;
      EXPECT_FALSE(log.texts().empty()) << "run " << run;
      continue;
    }
    ASSERT_EQ(n, s.tell()) << "run " << run;
    if (!loaded) {
      EXPECT_EQ(n, 4) << "run " << run;
      continue;
    }
    for (const Intersection* probe : probes) {
      loaded->intersects(probe);
      probe->intersects(loaded.get());
    }
    loaded->setTransform(loaded->transform());
    loaded->radius();
  }
}

}  // namespace
