// The saved-game records of the pointer, the camera-motion accumulator and
// the button table: golden bytes written by hand from the field tables, the
// round trip, refusals, and a mutation loop over the three in the order the
// input's section holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory_stream.h"
#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "input/input_virtual_pointer.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Checks the binary form in which the pointer, the camera-motion accumulator and the button table
// are saved. Each section is written to a memory stream, compared with hand-written hex, then
// rewound and read into a second object. write and read return the number of bytes handled; read
// returns a negative value when it refuses its input, and the log says why. The last test chains
// the three sections in one stream, where each read starts at the place the one before it stopped.
class SavedSectionsTest : public ::testing::Test {
 protected:
  LogCapture log;
  InputSetup setup;
};

TEST_F(SavedSectionsTest, PointerGoldenBytes) {
  InputVirtualPointer p(&setup);
  p.enabled = 1;
  p.x = 100.0f;
  p.y = 50.0f;
  p.setLimits(0.0f, 0.0f, 1024.0f, 768.0f);
  p.limitItem = "lim";
  MemoryStream s;
  // One byte for enabled, six floats of 4 bytes, then two names, each a 16-bit length followed by
  // its characters without a terminator: 1 + 24 + (2 + 3) + 2 = 32.
  EXPECT_EQ(32, p.write(s));
  // Numbers are little-endian: 100.0f is 0x42C80000, stored as 00 00 c8 42. Both sides go through
  // hexOf so that a mismatch prints as readable hex.
  EXPECT_EQ(hexOf(hex("01"            // enabled
                      "0000c842"      // x 100
                      "00004842"      // y 50
                      "00000000"      // minX 0
                      "00000000"      // minY 0
                      "00008044"      // maxX 1024
                      "00004044"      // maxY 768
                      "0300") +
                  "lim" + hex("0000")),  // limit item, empty rotation item
            hexOf(streamBytes(s)));

  InputVirtualPointer back(&setup);
  // An empty stored name must replace what the object held, not leave it alone.
  back.rotationLimitItem = "stale";
  s.seekTo(0);
  EXPECT_EQ(32, back.read(s));
  EXPECT_EQ(1, back.enabled);
  EXPECT_EQ(50.0f, back.y);
  EXPECT_EQ(1024.0f, back.maxX);
  EXPECT_EQ("lim", back.limitItem);
  EXPECT_TRUE(back.rotationLimitItem.empty());
}

TEST_F(SavedSectionsTest, PointerRefusals) {
  const std::string head = hex("00 0000c842 00004842 00000000 00000000 00008044 00004044");
  struct Case {
    std::string bytes;
    const char* message;
  };
  // Each row breaks one rule: a length of 0x80, one over the limit of 127; a second name declared
  // as 127 characters with 126 present; an x of 0xFFC00000, which is NaN; and a stream that ends
  // one byte into minX.
  const Case cases[] = {
      {head + hex("8000") + std::string(128, 'n') + hex("0000"),
       "Invalid pointer limit name length [128] in saved data"},
      {head + hex("0000 7f00") + std::string(126, 'n'), "Pointer section is truncated in saved data"},
      {hex("01 0000c0ff") + head.substr(5) + hex("0000 0000"), "Invalid pointer value in saved data"},
      {head.substr(0, 10), "Pointer section is truncated in saved data"},
  };
  for (const Case& c : cases) {
    InputVirtualPointer p(&setup);
    p.limitItem = "before";
    p.x = 7.0f;
    MemoryStream s;
    fillStream(s, c.bytes);
    // Two rows expect the same truncation message, so one left in the log could pass the later
    // row.
    log.clear();
    EXPECT_LT(p.read(s), 0) << c.message;
    EXPECT_TRUE(log.has(c.message)) << c.message;
    EXPECT_TRUE(p.limitItem.empty());  // the names are cleared first
    // The first two rows carry a good x of 100 and fail later, at a name, so the numbers are taken
    // over after the whole section has passed.
    EXPECT_EQ(7.0f, p.x);
  }
  // 127 characters are fine.
  InputVirtualPointer p(&setup);
  MemoryStream s;
  fillStream(s, head + hex("7f00") + std::string(127, 'n') + hex("0000"));
  // 25 bytes of head, a length and its 127 characters, and an empty second name: 156 bytes.
  EXPECT_EQ(int32_t(head.size() + 2 + 127 + 2), p.read(s));
}

TEST_F(SavedSectionsTest, AccumulatorGoldenBytes) {
  CameraMotionAccumulator a(&setup);
  a.enabled = 1;
  a.dx = 1.0f;
  a.dy = -2.0f;
  a.dz = 0.5f;
  MemoryStream s;
  EXPECT_EQ(13, a.write(s));
  EXPECT_EQ(hexOf(hex("01 0000803f 000000c0 0000003f")), hexOf(streamBytes(s)));
  CameraMotionAccumulator back(&setup);
  s.seekTo(0);
  EXPECT_EQ(13, back.read(s));
  EXPECT_EQ(-2.0f, back.dy);
  // 5 of the 13 bytes: the flag and dx.
  MemoryStream shortStream;
  fillStream(shortStream, hex("01 0000803f"));
  EXPECT_LT(back.read(shortStream), 0);
  EXPECT_TRUE(log.has("Camera motion section is truncated in saved data"));
  MemoryStream infinite;
  fillStream(infinite, hex("00 0000807f 00000000 00000000"));
  EXPECT_LT(back.read(infinite), 0);
  EXPECT_TRUE(log.has("Invalid camera motion value in saved data"));
  // The refused stream held 0 here; the 1 comes from the first read, so a refusal leaves the flag
  // alone.
  EXPECT_EQ(1, back.enabled);
}

TEST_F(SavedSectionsTest, ButtonTableGoldenBytes) {
  InputVirtualButton b(&setup);
  // Non-zero on purpose: the first expected byte is still 00.
  b.reserved = 9;  // never stored
  b.capture = 1;
  b.moveModeToggle = 1;
  b.capturedInput = 0x85;
  b.handlers[HANDLER_CATCH] = "c";
  b.handlers[HANDLER_ACTION] = "ab";
  b.handlers[HANDLER_QUIT] = "q";
  b.bindDefaults();
  MemoryStream s;
  // 7 bytes of state, 65 names with a 32-bit length each, and 4 characters: 7 + 260 + 4 = 271.
  EXPECT_EQ(271, b.write(s));
  std::string expected = hex("00 01 01 85000000") + hex("01000000") + "c" + hex("02000000") + "ab";
  // Handlers 0 and 1 are spelled out above and Quit follows the loop; the names between them are
  // empty and leave a zero length each.
  for (int i = 2; i < HANDLER_QUIT; ++i) expected += hex("00000000");
  expected += hex("01000000") + "q";
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));

  InputVirtualButton back(&setup);
  s.seekTo(0);
  EXPECT_EQ(271, back.read(s));
  EXPECT_EQ(1, back.capture);
  EXPECT_EQ(1, back.moveModeToggle);
  EXPECT_EQ(0x85u, back.capturedInput);
  EXPECT_EQ("ab", back.handlers[HANDLER_ACTION]);
  EXPECT_EQ("q", back.handlers[HANDLER_QUIT]);
  EXPECT_EQ(0u, back.entries[BTN_FORWARD].flags);  // bindings are not part of it
  MemoryStream again;
  back.write(again);
  EXPECT_EQ(streamBytes(s), streamBytes(again));
}

TEST_F(SavedSectionsTest, ButtonTableRefusals) {
  InputVirtualButton b(&setup);
  b.handlers[HANDLER_ACTION] = "kept";
  std::string tooLong = hex("00 00 00 00000000") + hex("00080000") + std::string(2048, 'x');
  MemoryStream s;
  fillStream(s, tooLong);
  EXPECT_LT(b.read(s), 0);
  EXPECT_TRUE(log.has("Invalid button handler name length [2048] in saved data"));
  // The refusal came at the first name, before this one was reached. Unlike the pointer's read,
  // this one does not clear the names up front.
  EXPECT_EQ("kept", b.handlers[HANDLER_ACTION]);
  // 2047 characters are fine.
  std::string longest = hex("00 00 00 00000000") + hex("ff070000") + std::string(2047, 'x');
  for (int i = 1; i < HANDLER_COUNT; ++i) longest += hex("00000000");
  MemoryStream ok;
  fillStream(ok, longest);
  EXPECT_EQ(int32_t(longest.size()), b.read(ok));
  EXPECT_EQ(2047u, b.handlers[HANDLER_CATCH].size());
  EXPECT_TRUE(b.handlers[HANDLER_ACTION].empty());
  MemoryStream truncated;
  // Two bytes less cuts the last length field in half.
  fillStream(truncated, longest.substr(0, longest.size() - 2));
  EXPECT_LT(b.read(truncated), 0);
  EXPECT_TRUE(log.has("Button section is truncated in saved data"));
}

// The pointer, the accumulator and the button table one after another, as
// the input's part of a saved game holds them; mutated copies must be read
// or refused without a crash, and what reads must write back the same size.
TEST_F(SavedSectionsTest, MutatedSectionsReadSafely) {
  InputVirtualPointer pointer(&setup);
  CameraMotionAccumulator camera(&setup);
  InputVirtualButton buttons(&setup);
  pointer.limitItem = "frame";
  camera.enabled = 1;
  camera.dx = 3.0f;
  for (int i = 0; i < HANDLER_COUNT; ++i) buttons.handlers[i] = buttonHandlerName(i);
  MemoryStream seedStream;
  pointer.write(seedStream);
  camera.write(seedStream);
  buttons.write(seedStream);
  const std::string seed = streamBytes(seedStream);
  // The first handler name's u32 length.
  const size_t countAt = 32 + 2 + 13 + 7;

  StreamMutator mutator(1901);
  for (int round = 0; round < 3000; ++round) {
    // countAt works out to 54: the pointer section takes 34 bytes, as "frame" has two letters more
    // than "lim", the accumulator 13, and 7 bytes of button state come before the first length.
    const std::string bytes = mutator.mutate(seed, countAt);
    MemoryStream s;
    fillStream(s, bytes);
    InputVirtualPointer p(&setup);
    CameraMotionAccumulator a(&setup);
    InputVirtualButton b(&setup);
    int32_t total = p.read(s);
    // A refused section leaves no known start for the next one, so the reads are nested and stop
    // at the first refusal.
    if (total >= 0) {
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.maxY));
      ASSERT_LE(p.limitItem.size(), 127u);
      MemoryStream back;
      // Equal size, not equal bytes, is what is asked of a mutated section that still reads.
      ASSERT_EQ(total, p.write(back));
      const int32_t more = a.read(s);
      if (more >= 0) {
        ASSERT_TRUE(std::isfinite(a.dx) && std::isfinite(a.dz));
        const int32_t last = b.read(s);
        if (last >= 0) {
          MemoryStream buttonsBack;
          ASSERT_EQ(last, b.write(buttonsBack));
        }
      }
    }
    log.clear();
  }
}

}  // namespace
