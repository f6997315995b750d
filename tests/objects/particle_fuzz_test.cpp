// A deterministic mutation loop over saved particle payloads: flipped,
// truncated, stretched and re-counted records loaded into particles made
// for loading. Every load either succeeds within the bytes it was given or
// fails with a negative result, and what it leaves can still run and save.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "tests/objects/particle_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

TEST_F(ParticleObjectTest, MutatedPayloadsNeverCrash) {
  ParticleResource& fx = resource("fx", 2);
  Particle& original = sceneParticle(fx, "spark");
  ASSERT_TRUE(original.push());
  runFrames(original, 0.1, 4);
  ASSERT_GT(pointCount(original), 0);
  MemoryStream seedStream;
  ASSERT_GT(original.save(seedStream), 0);
  const std::string seed = streamBytes(seedStream);
  // The layer count follows the name, the placement, the reserved name,
  // the visibility index and the flags.
  const size_t countAt = 2 + 5 + ParticlePlacement::kBytes + 2 + 4 + 4;

  StreamMutator mutator(20261217);
  LogCapture log;
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    MemoryStream stream;
    fillStream(stream, mutator.mutate(seed, countAt));
    std::unique_ptr<Particle> p(fx.createParticle(&scene, nullptr, true));
    const int32_t result = p->load(stream);
    EXPECT_LE(result, stream.size());
    EXPECT_FALSE(p->pushed());
    if (result >= 0) {
      ++loaded;
      EXPECT_EQ(2, p->layerCount());
      // What a load accepted runs a frame and saves again.
      if (p->push()) runFrame(*p, 0.05);
      MemoryStream again;
      EXPECT_GE(p->save(again), 0);
    } else {
      EXPECT_EQ(0, p->layerCount());
    }
    p->release();
    log.clear();
  }
  // Some mutations leave a loadable record (a changed point or float).
  EXPECT_GT(loaded, 0);
}

}  // namespace
