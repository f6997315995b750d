// The stream form of texture slots: bytes written by hand from the field
// table, byte-exact round trips, the refusals of broken forms, and a
// deterministic mutation loop over slot streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "render/texture_slot.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// enabled, current frame 3, kind 2, address U 1, address V 3, alpha 1,
// name "grass" with a u16 length.
const std::string kGrass = hex("01 03000000 02000000 01000000 03000000 01 0500") + "grass";

std::string written(TextureSlot& slot) {
  MemoryStream out;
  EXPECT_EQ(int(slot.enabled ? 20 + std::strlen(slot.name) : 1), slot.write(out));
  return streamBytes(out);
}

int readFrom(TextureSlot& slot, const std::string& bytes) {
  MemoryStream in;
  fillStream(in, bytes);
  return slot.read(in);
}

TEST(TextureSlotStream, WritesTheFieldTableAndReadsItBackByteExact) {
  TextureSlot slot;
  slot.set(2, "Grass", 1, 3, 1);
  slot.currentFrame = 3;
  EXPECT_EQ(hexOf(kGrass), hexOf(written(slot)));

  TextureSlot back;
  ASSERT_EQ(int(kGrass.size()), readFrom(back, kGrass));
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(3, back.currentFrame);
  EXPECT_EQ(2, back.kind);
  EXPECT_EQ(1, back.addressU);
  EXPECT_EQ(3, back.addressV);
  EXPECT_EQ(1, back.flag);
  EXPECT_STREQ("grass", back.name);
  EXPECT_STREQ("grass", back.setupName);
  EXPECT_EQ(hexOf(kGrass), hexOf(written(back)));

  // A disabled slot is its one byte; reading it disables the slot.
  TextureSlot disabled;
  EXPECT_EQ("00", hexOf(written(disabled)));
  EXPECT_EQ(1, readFrom(back, hex("00")));
  EXPECT_FALSE(back.enabled);

  // The longest name round-trips too.
  TextureSlot longest;
  longest.set(0, std::string(255, 'x').c_str(), 0, 0, 0);
  const std::string bytes = written(longest);
  EXPECT_EQ(hexOf(hex("01 00000000 00000000 00000000 00000000 00 ff00") + std::string(255, 'x')),
            hexOf(bytes));
  TextureSlot again;
  EXPECT_EQ(int(bytes.size()), readFrom(again, bytes));
  EXPECT_EQ(bytes, written(again));
}

TEST(TextureSlotStream, BrokenFormsAreRefused) {
  const std::string head = hex("01 00000000");
  const std::string tail = hex("01 0300") + "sky";
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* message;
  } cases[] = {
      {"kind 3", head + hex("03000000 00000000 00000000") + tail, -1,
       "Texture handler format broken"},
      {"negative frame", hex("01 ffffffff 00000000 00000000 00000000") + tail, -1,
       "Texture handler format broken"},
      {"address U 4", head + hex("00000000 04000000 00000000") + tail, -1,
       "Texture handler format broken"},
      {"address V -1", head + hex("00000000 00000000 ffffffff") + tail, -1,
       "Texture handler format broken"},
      {"name of 256", head + hex("00000000 00000000 00000000 01 0001") + std::string(256, 'n'),
       -1, "Texture handler format broken"},
      {"name cut short", head + hex("00000000 00000000 00000000 01 0500") + "sk", -1,
       "Texture handler format broken"},
      {"fields cut short", head + hex("0000"), -1, "Texture handler format broken"},
      {"nothing at all", "", -1, "Texture handler format broken"},
      {"empty name", head + hex("00000000 00000000 00000000 01 0000"), TextureSlot::kEmptyName,
       " Found empty texture handler!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSlotServices services;
    FakeSlotHandler& held = services.add("rock");
    TextureSlot slot;
    slot.set(0, "rock", 1, 1, 1);
    ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
    LogCapture log;
    EXPECT_EQ(c.result, readFrom(slot, c.bytes));
    EXPECT_EQ(std::vector<std::string>{c.message}, log.texts());
    // Reading released the slot first; a broken form leaves it released
    // and disabled.
    EXPECT_EQ(0, held.references);
    EXPECT_EQ(nullptr, slot.mainHandler);
    EXPECT_FALSE(slot.enabled);
  }
}

TEST(TextureSlotStream, ReadingReleasesTheSlotFirst) {
  FakeSlotServices services;
  FakeSlotHandler& held = services.add("rock");
  TextureSlot slot;
  slot.set(0, "rock", 1, 1, 1);
  ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
  ASSERT_EQ(int(kGrass.size()), readFrom(slot, kGrass));
  EXPECT_EQ(0, held.references);
  EXPECT_EQ(1, held.releases);  // release mode 1
  EXPECT_STREQ("grass", slot.setupName);
}

// Whatever the bytes, a read ends in a usable slot or a clean refusal and
// never reads past the data (run under AddressSanitizer in CI).
TEST(TextureSlotStream, MutatedStreamsReadSafely) {
  const std::string seeds[] = {kGrass, hex("00"),
                               hex("01 01000000 01000000 00000000 02000000 00 0c00") +
                                   ">mono>fire01"};
  StreamMutator mutator(222);
  FakeSlotServices services;
  LogCapture log;
  for (int round = 0; round < 3000; ++round) {
    const std::string& seed = seeds[round % 3];
    const std::string bytes = mutator.mutate(seed, 5);
    TextureSlot slot;
    const int result = readFrom(slot, bytes);
    if (result >= 0) {
      ASSERT_LE(result, int(bytes.size()));
      if (slot.enabled) {
        EXPECT_GE(slot.currentFrame, 0);
        EXPECT_LE(slot.kind, 2);
        EXPECT_GE(slot.addressU, 0);
        EXPECT_LT(slot.addressU, 4);
        EXPECT_GE(slot.addressV, 0);
        EXPECT_LT(slot.addressV, 4);
        EXPECT_LE(std::strlen(slot.name), 255u);
        EXPECT_GT(std::strlen(slot.name), 0u);
      }
    } else {
      EXPECT_TRUE(result == -1 || result == TextureSlot::kEmptyName) << result;
      EXPECT_FALSE(slot.enabled);
    }
    log.clear();
  }
}

}  // namespace
