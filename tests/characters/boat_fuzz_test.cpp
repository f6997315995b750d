// Deterministic mutation loops over saved boats, boat steppers and boat
// animators: every mutated record either fails or loads into a boat that
// saves again and swims on without reading outside its data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/boat_control.h"
#include "core/memory_stream.h"
#include "tests/characters/boat_fixture.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

class BoatFuzz : public BoatTest {
 protected:
  // Seeds: an idle boat, a swimming one with handlers and an action target,
  // and one that arrived.
  std::vector<std::string> seeds(std::string (*part)(BoatControl&)) {
    std::vector<std::string> out;
    out.push_back(part(*boat));
    world.addPoint("dock", Vector3(7.5f, 0.0f, 4.5f));
    boat->go2waypoint("{dock==open}", false);
    boat->setEvent("onmovedone", "Moored");
    boat->setEvent("onactiondone", "Opened");
    boat->setMoveForward(true);
    runUntil(BoatAnimatorState_SWIM, 10);
    animator().update(nextStep());
    out.push_back(part(*boat));
    placeAt(Vector3(7.5f, 0.0f, 4.5f));
    runUntil(BoatAnimatorState_EXECUTE_ACTION, 20);
    out.push_back(part(*boat));
    return out;
  }

  static std::string boatRecord(BoatControl& b) {
    return bytesOf([&](DataStream& s) { return b.save(s); });
  }
  static std::string stepperRecord(BoatControl& b) {
    return bytesOf([&](DataStream& s) { return b.stepper().save(s); });
  }
  static std::string animatorRecord(BoatControl& b) {
    return bytesOf([&](DataStream& s) { return b.animator().save(s); });
  }
  template <typename Save>
  static std::string bytesOf(Save save) {
    MemoryStream stream;
    EXPECT_GT(save(stream), 0);
    return streamBytes(stream);
  }

  // Mutates the seeds and loads each result with `load` into a fresh boat,
  // then saves it and lets it swim a few steps.
  template <typename Load>
  void fuzz(const std::vector<std::string>& seedList, uint32_t seed, Load load) {
    LogCapture quiet;
    StreamMutator mutator(seed);
    int loaded = 0;
    for (int round = 0; round < 600; ++round) {
      const std::string bytes = mutator.mutate(seedList[size_t(round) % seedList.size()], 4);
      MemoryStream stream;
      fillStream(stream, bytes);
      BoatControl copy(*model);
      const int32_t result = load(copy, stream);
      if (result >= 0) {
        ++loaded;
        EXPECT_LE(result, int32_t(bytes.size()));
        MemoryStream again;
        EXPECT_GE(copy.save(again), 0);
      }
      for (int i = 0; i < 3; ++i) copy.update(nextStep());
      copy.animator().release();
    }
    // Mutations that leave the record readable reach the loaded boat too.
    EXPECT_GT(loaded, 0);
  }
};

TEST_F(BoatFuzz, MutatedBoatRecordsFailOrLoadIntoUsableBoats) {
  ASSERT_TRUE(boat);
  fuzz(seeds(&BoatFuzz::boatRecord), 61,
       [](BoatControl& b, DataStream& s) { return b.load(s); });
}

TEST_F(BoatFuzz, MutatedStepperRecordsFailOrLoad) {
  ASSERT_TRUE(boat);
  fuzz(seeds(&BoatFuzz::stepperRecord), 62,
       [](BoatControl& b, DataStream& s) { return b.stepper().load(s); });
}

TEST_F(BoatFuzz, MutatedAnimatorRecordsFailOrLoadIntoUsableAnimators) {
  ASSERT_TRUE(boat);
  fuzz(seeds(&BoatFuzz::animatorRecord), 63,
       [](BoatControl& b, DataStream& s) { return b.animator().load(s); });
}

}  // namespace
