// Mutation loops over the character's and the stepper's records: cut
// records and random byte changes must fail or load, never read out of
// bounds or hang (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/fps_controller.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "tests/characters/character_fixture.h"
#include "tests/support/test_support.h"

namespace {

class CharacterFuzzTest : public CharacterTest {
 protected:
  // A record with every part in use: keys, a walk with a target, a turn
  // collected, speeds and handlers.
  std::string richRecord() {
    character->flipRun();
    character->setItem(true);
    holdKeys("fr");
    character->stepper().accumulate(Vector3(0.5f, 0.0f, 0.5f), Quaternion(0, 0.1f, 0, 0));
    character->go2waypoint("door", false);
    character->setEvent("onmovedone", "arrived");
    character->setEvent("onbeforemovedone", "nearly");
    MemoryStream s;
    EXPECT_GT(character->save(s), 0);
    return bytesOf(s);
  }
};

// Loads the bytes into a fresh character and saves it again when the load
// succeeded; the result of the load.
int32_t loadInto(Model& model, const std::string& bytes) {
  Character target(model);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  const int32_t read = target.load(in);
  if (read >= 0) {
    MemoryStream out;
    EXPECT_GE(target.save(out), 0);
  }
  target.stopNow();
  return read;
}

TEST_F(CharacterFuzzTest, CutAndMutatedCharacterRecords) {
  ASSERT_TRUE(ready());
  const std::string good = richRecord();
  character->stopNow();
  LogCapture quiet;
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_LT(loadInto(*model, good.substr(0, n)), 0) << n;
  }
  std::mt19937 random(47);
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = good;
    const int changes = 1 + int(random() % 6);
    for (int i = 0; i < changes; ++i) {
      bytes[random() % bytes.size()] = char(random() & 0xFF);
    }
    if (round % 5 == 0) bytes.resize(random() % (bytes.size() + 1));
    loadInto(*model, bytes);
  }
  // Random bytes of every length up to a full record.
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % (good.size() + 8), '\0');
    for (char& c : bytes) c = char(random() & 0xFF);
    loadInto(*model, bytes);
  }
}

TEST_F(CharacterFuzzTest, CutAndMutatedStepperRecords) {
  ASSERT_TRUE(ready());
  FpsController& s = character->stepper();
  s.accumulate(Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.1f, 0.2f, 0.3f, 0.4f));
  MemoryStream out;
  ASSERT_EQ(FpsController::kRecordSize, s.save(out));
  const std::string good = bytesOf(out);
  LogCapture quiet;
  std::mt19937 random(105);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    bytes[random() % bytes.size()] = char(random() & 0xFF);
    bytes.resize(random() % (bytes.size() + 1));
    FpsController loaded(*character);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    const int32_t read = loaded.load(in);
    if (read >= 0) {
      EXPECT_EQ(FpsController::kRecordSize, read);
      EXPECT_TRUE(std::isfinite(loaded.move.x) && std::isfinite(loaded.rotationDelta.w));
      EXPECT_LE(loaded.foot, 1);
    }
  }
}

}  // namespace
