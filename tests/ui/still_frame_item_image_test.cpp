// An item's image slot without a render device: defaults, the empty-name
// refusal, the atlas prefix, the release of the name, the animated-texture
// clock, the layer kept for the end of an animation, and the slot block
// with its hit-area record.
#include "ui/still_frame_item_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/memory_stream.h"
#include "render/dx_texture_handler.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using SlotSource = StillFrameImageSource;

// A slot with every stored field a value of its own.
void slotTestNumber(StillFrameItemImage& slot) {
  // Each number is exact in binary floating point, so the tests may compare with EXPECT_EQ and the
  // atlas coordinates print without rounding. Nearly every field differs from its neighbours, so
  // two fields swapped in the stored order would show up in the bytes.
  slot.x = 0.25f;
  slot.y = 0.5f;
  slot.dx = 2.0f;
  slot.dy = -1.0f;
  // These three flags together are the 0x1401 in the expected block, and the two atlas flags below
  // are the 3 after it.
  slot.source.flags = SlotSource::kWrapU | SlotSource::kAdditive | SlotSource::kSecondPass;
  slot.source.atlasFlags = SlotSource::kAtlasOn | SlotSource::kAtlasRotated;
  const float atlas[4] = {0.125f, 0.25f, 0.75f, 1.0f};
  std::memcpy(slot.source.atlas, atlas, sizeof atlas);
  // The name goes in with a capital and is expected back as "ring" in the block. The numbers after
  // it are stored as address modes 1 and 2 and alpha flag 1. currentFrame is set on its own
  // because set() takes no frame.
  slot.source.texture.set(0, "Ring", 1, 2, 1);
  slot.source.texture.currentFrame = 3;
  StillFrameHitArea& hit = slot.source.hitArea;
  hit.setName("ring");
  hit.marginLeft = 0.5f;
  hit.marginRight = 1.5f;
  hit.marginTop = 2.5f;
  hit.marginBottom = 3.5f;
  hit.cx = 0.25f;
  hit.cy = 0.75f;
  slot.source.frameValue = 7;
  slot.time = 1.5;
  slot.scrollMult = 2.0f;
  slot.sx = 0.5f;
  slot.sy = -0.5f;
  slot.sdx = 0.125f;
  slot.sdy = 4.0f;
  slot.stripFrame = 2;
  slot.stripFps = 12;
  slot.stripCount = 8;
  slot.anim.loop = true;
  slot.anim.fps = 24.0f;
  slot.anim.pos = 0.375f;
}

// The block of that numbered slot, by the field table, with the hit area's
// stored flags and name given.
std::string slotTestExpected(uint32_t hitFlags = 1, const std::string& hitName = "ring") {
  // The bytes are spelled out by hand instead of being taken from write(), so a change of order or
  // width in the writer fails a comparison. Adding a stored field means changing this builder, the
  // size sum and the frame offset used for the mutations.
  LeBytes b;
  // The leading 1 marks a filled slot. An empty slot stores a single 0 here and nothing after it.
  b.u8(1);
  b.f32(0.25f).f32(0.5f).f32(2.0f).f32(-1.0f);
  b.u32(0x1401).u32(3).f32(0.125f).f32(0.25f).f32(0.75f).f32(1.0f);
  // The texture slot: enabled, frame, kind, address modes, alpha flag, name.
  b.u8(1).i32(3).u32(0).u32(1).u32(2).u8(1).text("ring");
  // The hit area: flags, name, margins, hit point.
  b.u32(hitFlags).text(hitName);
  b.f32(0.5f).f32(1.5f).f32(2.5f).f32(3.5f).f32(0.25f).f32(0.75f);
  // The time is a double and takes eight bytes, while the other fractional fields are four-byte
  // floats.
  b.i32(7).f64(1.5);
  b.f32(2.0f).f32(0.5f).f32(-0.5f).f32(0.125f).f32(4.0f);
  b.i32(2).i32(12).i32(8);
  b.u8(1).f32(24.0f).f32(0.375f);
  return b.bytes;
}

// Besides returning the bytes, this checks on each call that write() reports exactly the number of
// bytes that reached the stream.
std::string slotTestWrite(const StillFrameItemImage& slot) {
  MemoryStream stream;
  const int32_t written = slot.write(stream);
  EXPECT_EQ(int32_t(stream.size()), written);
  return streamBytes(stream);
}

// The result is read()'s own: the count of bytes consumed, or a negative number when the block is
// refused.
int32_t slotTestRead(StillFrameItemImage& slot, const std::string& bytes) {
  MemoryStream stream;
  fillStream(stream, bytes);
  return slot.read(stream);
}

// A layer of an interface module as the slot reads it.
struct SlotTestLayer : StillFrameAnimLayer {
  // The layer keeps the bare name pointer and copies nothing, so the text must outlive it. The
  // tests pass string literals.
  SlotTestLayer(const char* name, float fps) : name(name), fps(fps) {}
  const char* animTextureName() const override { return name; }
  float animFps() const override { return fps; }
  const char* name;
  float fps;
};

class StillFrameItemImageTest : public ::testing::Test {
 protected:
  // Frame handlers 1..n in the slot's frame array, grown by doubling as the
  // texture code grows it, so that the array holds empty entries past them.
  void giveFrames(StillFrameItemImage& slot, int32_t n) {
    // For 9 frames the capacity goes 1, 2, 4, 8, 16 and leaves seven empty entries; for 0 frames
    // it stays at 1 with one empty entry. Code that took the array size for the frame count would
    // fail on both.
    int32_t capacity = 1;
    while (capacity < n) capacity *= 2;
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(slot.source.texture.frameHandlers.resize(capacity));
    // The entries point into the fixture's own sixteen handlers, so n must not exceed 16. The
    // tests that use this release the pointer array again before their slot goes out of scope.
    for (int32_t i = 0; i < n; ++i) slot.source.texture.frameHandlers[i] = &handlers[i];
  }

  LogCapture log;
  DXTextureHandler handlers[16];
  StillFrameScriptDataItem item{"owner"};
};

TEST_F(StillFrameItemImageTest, AFreshSlotHasTheDefaultsAndWritesOneZeroByte) {
  StillFrameItemImage slot;
  EXPECT_EQ(0.0f, slot.x);
  EXPECT_EQ(1.0f, slot.dx);
  EXPECT_EQ(1.0f, slot.dy);
  EXPECT_EQ(1.0f, slot.scrollMult);
  EXPECT_TRUE(slot.source.empty());
  EXPECT_EQ(0.5f, slot.source.hitArea.cx);
  EXPECT_EQ(0.5f, slot.source.hitArea.cy);
  EXPECT_EQ("00", hexOf(slotTestWrite(slot)));
}

TEST_F(StillFrameItemImageTest, ResetRestoresTheDefaultsAndClearsOnlyTheWrapBits) {
  StillFrameItemImage slot;
  slotTestNumber(slot);
  // With all 32 bits set beforehand, the later value 0xFFFFFFFC shows that reset() clears the two
  // lowest bits and leaves the other thirty alone.
  slot.source.flags = 0xFFFFFFFFu;
  slot.source.flash = &slot;
  SlotTestLayer layer("flames", 12.0f);
  slot.anim.pendingLayer = &layer;
  slot.reset();
  // Both slots write just the one zero byte here, so equal bytes say nothing about the single
  // fields. That is why the checks below look at them one by one.
  EXPECT_EQ(hexOf(slotTestWrite(StillFrameItemImage())), hexOf(slotTestWrite(slot)));
  EXPECT_EQ(0xFFFFFFFCu, slot.source.flags);
  EXPECT_FALSE(slot.source.texture.enabled);
  EXPECT_STREQ("", slot.source.texture.setupName);
  EXPECT_EQ(0u, slot.source.hitArea.flags);
  EXPECT_EQ("", slot.source.hitArea.name);
  EXPECT_EQ(0.5f, slot.source.hitArea.cx);
  EXPECT_EQ(nullptr, slot.source.flash);
  EXPECT_EQ(0.0, slot.time);
  EXPECT_EQ(0, slot.stripCount);
  EXPECT_FALSE(slot.anim.loop);
  EXPECT_EQ(0.0f, slot.anim.fps);
  EXPECT_EQ(0.0f, slot.anim.pos);
  EXPECT_EQ(nullptr, slot.anim.pendingLayer);
}

TEST_F(StillFrameItemImageTest, AnEmptyNameIsRefusedWithTheKindAndLeavesTheSource) {
  const struct {
    uint32_t flags;
    const char* kind;
  } cases[] = {
      {0, "texture"},
      {SlotSource::kAnimated, "animated texture"},
      {SlotSource::kVideo, "video"},
      {SlotSource::kVideo | SlotSource::kAnimated, "video"},
  };
  // The message names the kind of source from the flags. The last case sets both bits and expects
  // "video", so the video flag has to be looked at before the animated one.
  for (const auto& c : cases) {
    StillFrameItemImage slot;
    slot.source.texture.set(0, "kept", 0, 0, 0);
    slot.source.flags = c.flags;
    // The cast gives both entries the type const char*; a bare nullptr beside a string literal
    // would leave the list without a common type to deduce.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
      log.clear();
      EXPECT_FALSE(slot.source.setSource(item, empty, 0, nullptr)) << c.kind;
      EXPECT_TRUE(log.has(std::string("Can't set empty ") + c.kind + " name for stillframe [owner]"))
          << c.kind;
      // A refusal must come before the source is touched, so the name set earlier is still there.
      EXPECT_STREQ("kept", slot.source.texture.name);
    }
  }
}

TEST_F(StillFrameItemImageTest, ANameIsStoredLowerCasedWithItsFunctionsAndHitName) {
  StillFrameItemImage slot;
  // Moved away from the default 0.5 so that the last check can tell a reset hit area from one that
  // was left alone.
  slot.source.hitArea.cx = 0.0f;
  slot.source.setSource(item, "Ring", 4, "clamp");
  EXPECT_TRUE(slot.source.texture.enabled);
  EXPECT_STREQ(">clamp>ring", slot.source.texture.name);
  EXPECT_EQ(4, slot.source.frameValue);
  EXPECT_FALSE(slot.source.isFlash());
  const StillFrameHitArea& hit = slot.source.hitArea;
  EXPECT_EQ(">clamp>ring", hit.name);
  EXPECT_EQ(StillFrameHitArea::kHasName, hit.flags);
  EXPECT_TRUE(hit.needsRebuild());
  EXPECT_EQ(0.5f, hit.cx);  // reset
}

TEST_F(StillFrameItemImageTest, TheAtlasTextLeadsTheFunctionsWhileTheAtlasIsOn) {
  const struct {
    uint32_t atlasFlags;
    const char* functions;
    const char* name;
    uint32_t atlasAfter;
  } cases[] = {
      {0, "clamp", ">clamp>ring", 0},
      {SlotSource::kAtlasOn, "clamp", ">atlas=0.125000,0.250000,0.750000,1.000000,0;clamp>ring", 5},
      {SlotSource::kAtlasOn | SlotSource::kAtlasRotated, nullptr,
       ">atlas=0.125000,0.250000,0.750000,1.000000,1;>ring", 7},
  };
  // While the atlas is on, the prefix carries the four coordinates with six decimals and then 0 or
  // 1 for the rotated flag. Writing it also adds 4 to the atlas flags: 3 becomes 7, and with the
  // atlas off they stay 0. Null functions leave the text after the semicolon empty.
  for (const auto& c : cases) {
    StillFrameItemImage slot;
    slotTestNumber(slot);
    slot.source.atlasFlags = c.atlasFlags;
    slot.source.setAtlas(c.functions);
    EXPECT_STREQ(c.name, slot.source.texture.name);
    EXPECT_STREQ(c.name, slot.source.texture.setupName);
    EXPECT_EQ(c.atlasAfter, slot.source.atlasFlags);
    // A second prefix replaces the first.
    slot.source.atlasFlags = 0;
    // With the atlas off again, ">mono>ring" proves that the old prefix was stripped down to the
    // plain name first. Otherwise prefixes would pile up with each call.
    slot.source.setAtlas("mono");
    EXPECT_STREQ(">mono>ring", slot.source.texture.name);
  }
}

TEST_F(StillFrameItemImageTest, AReleaseRestoresTheFirstNameUnlessItKeepsIt) {
  for (bool keep : {false, true}) {
    StillFrameItemImage slot;
    slot.source.texture.set(0, "first", 0, 0, 0);
    ASSERT_TRUE(handlers[0].attach(0, slot.source.texture, 0));
    // Only the current name is overwritten after the attach, so a release that restores "first"
    // must take it from somewhere other than this buffer.
    std::strcpy(slot.source.texture.name, "rewritten");
    if (keep) slot.source.flags |= SlotSource::kKeepName;
    EXPECT_TRUE(slot.source.release());
    EXPECT_STREQ(keep ? "rewritten" : "first", slot.source.texture.name) << keep;
    EXPECT_EQ(nullptr, slot.source.texture.mainHandler);
    // The handler's reference count must return to zero with or without kKeepName; the flag
    // affects the name and nothing else checked here.
    EXPECT_EQ(0, handlers[0].references);
  }
}

TEST_F(StillFrameItemImageTest, TheDurationCountsOnlyTheFramesThatAreThere) {
  const struct {
    int32_t frames;
    float fps;
    float duration;
  } cases[] = {
      {9, 20.0f, 500.0f},  // the array holds 16 entries
      {0, 4.0f, 250.0f},
      {3, 0.0f, 0.0f},
      {5, -12.0f, -500.0f},
  };
  // The main texture counts as one image beside the frames, so the duration in milliseconds is
  // (frames + 1) * 1000 / fps. Nine frames at 20 give 10 * 1000 / 20 = 500, and none at 4 give
  // 250. A negative rate gives a negative duration, and a rate of 0 gives 0 instead of a division
  // by zero.
  for (const auto& c : cases) {
    StillFrameItemImage slot;
    giveFrames(slot, c.frames);
    slot.anim.fps = c.fps;
    EXPECT_EQ(c.frames, slot.source.frameCount());
    EXPECT_FLOAT_EQ(c.duration, slot.animDuration()) << c.frames << " frames at " << c.fps;
    slot.source.texture.frameHandlers.release();
  }
}

TEST_F(StillFrameItemImageTest, TheClockStepsWrapsOrStopsAtTheEnds) {
  const struct {
    bool loop;
    float fps;
    int32_t frames;
    float from;
    double dt;
    float to;
    bool passedEnd;
  } cases[] = {
      {false, 2.0f, 0, 0.0f, 0.25, 0.5f, false},
      {false, 4.0f, 3, 0.25f, 0.5, 0.75f, false},  // 4 frames in all
      {true, 2.0f, 0, 0.75f, 0.25, 0.25f, true},
      {false, 2.0f, 0, 0.75f, 0.25, 1.0f, true},
      {true, -2.0f, 0, 0.25f, 0.25, 0.25f, true},
      {false, -2.0f, 0, 0.25f, 0.25, 0.0f, true},
      {true, 2.0f, 0, 0.0f, 1.75, 0.5f, true},  // several passes in one step
      {true, 0.0f, 0, 0.5f, 1.0, 0.5f, false},  // no clock
  };
  // The position is a fraction of the whole run and moves by dt * fps / (frames + 1). With 3
  // frames at 4 fps, 0.5 s adds 0.5 * 4 / 4 = 0.5, so 0.25 becomes 0.75. Without a loop, 0.75 +
  // 0.5 stops at 1; with one, it wraps to 0.25. A step of 3.5 passes leaves 0.5.
  for (const auto& c : cases) {
    StillFrameItemImage slot;
    giveFrames(slot, c.frames);
    slot.anim.loop = c.loop;
    slot.anim.fps = c.fps;
    slot.anim.pos = c.from;
    EXPECT_EQ(c.passedEnd, slot.stepAnimation(c.dt)) << c.fps << " from " << c.from;
    EXPECT_FLOAT_EQ(c.to, slot.anim.pos) << c.fps << " from " << c.from;
    slot.source.texture.frameHandlers.release();
  }
}

TEST_F(StillFrameItemImageTest, TheClockShowsTheMainTextureThenEachFrame) {
  StillFrameItemImage slot;
  giveFrames(slot, 3);
  const struct {
    float pos;
    int32_t frame;
  } cases[] = {{0.0f, 0},  {0.24f, 0}, {0.25f, 1}, {0.49f, 1},
               {0.5f, 2},  {0.99f, 3}, {1.0f, 3},  {-0.5f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  // Three frames and the main texture make four images, so the index is the whole part of pos * 4,
  // held within 0 to 3. 0.24 gives 0.96 and so 0, 0.99 gives 3.96 and so 3, while 1.0 would give 4
  // and is held at 3. A negative or NaN position falls back to 0.
  for (const auto& c : cases) {
    slot.anim.pos = c.pos;
    EXPECT_EQ(c.frame, slot.animFrame()) << c.pos;
  }
  slot.source.texture.frameHandlers.release();
}

TEST_F(StillFrameItemImageTest, AWaitingLayerIsKeptWhileAnAnimationRuns) {
  // The slot keeps a waiting layer by address, so the layers are declared first and are destroyed
  // after it.
  SlotTestLayer first("Flames", 12.0f), second("smoke", 6.0f);
  StillFrameItemImage slot;
  // Nothing runs: the layer is applied even when asked to wait.
  EXPECT_TRUE(slot.setAnimatedSource(item, &first, true, true));
  EXPECT_STREQ("flames", slot.source.texture.name);
  EXPECT_NE(0u, slot.source.flags & SlotSource::kAnimated);
  EXPECT_EQ(12.0f, slot.anim.fps);
  EXPECT_TRUE(slot.anim.loop);
  EXPECT_EQ(nullptr, slot.anim.pendingLayer);
  // A position away from the start makes it visible whether the next calls leave the clock alone
  // or restart it.
  slot.anim.pos = 0.5f;

  // False means the layer was put off: only pendingLayer changes, while name and position stay
  // with the running animation.
  EXPECT_FALSE(slot.setAnimatedSource(item, &second, false, true));
  EXPECT_EQ(&second, slot.anim.pendingLayer);
  EXPECT_STREQ("flames", slot.source.texture.name);
  EXPECT_EQ(0.5f, slot.anim.pos);

  // Without the wait flag the layer is applied at once, although an animation runs, and the clock
  // restarts at 0.
  EXPECT_TRUE(slot.setAnimatedSource(item, &second, false, false));
  EXPECT_STREQ("smoke", slot.source.texture.name);
  EXPECT_EQ(6.0f, slot.anim.fps);
  EXPECT_FALSE(slot.anim.loop);
  EXPECT_EQ(0.0f, slot.anim.pos);
}

TEST_F(StillFrameItemImageTest, TheBlockListsItsFieldsInStoredOrder) {
  StillFrameItemImage slot;
  slotTestNumber(slot);
  const std::string expected = slotTestExpected();
  // The terms follow the block: presence byte, placement, flags with atlas, texture slot, hit
  // area, frame value, time, scroll multiplier with the s-fields, strip fields and clock. Each
  // name counts as 2 length bytes plus its 4 letters. The sum is 152 bytes.
  ASSERT_EQ(1u + 16 + 24 + (1 + 17 + 2 + 4) + (4 + 2 + 4 + 24) + 4 + 8 + 20 + 12 + 9,
            expected.size());
  EXPECT_EQ(hexOf(expected), hexOf(slotTestWrite(slot)));
}

TEST_F(StillFrameItemImageTest, ABlockReadsBackByteForByte) {
  StillFrameItemImage source;
  slotTestNumber(source);
  const std::string bytes = slotTestWrite(source);
  StillFrameItemImage target;
  // The old texture is there to show that reading replaces what the slot held.
  target.source.texture.set(0, "old", 0, 0, 0);
  EXPECT_EQ(int32_t(bytes.size()), slotTestRead(target, bytes));
  EXPECT_EQ(hexOf(bytes), hexOf(slotTestWrite(target)));
  EXPECT_STREQ("ring", target.source.texture.setupName);
  EXPECT_EQ(3, target.source.texture.currentFrame);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameItemImageTest, AnEmptyBlockEmptiesTheSlot) {
  StillFrameItemImage slot;
  slotTestNumber(slot);
  EXPECT_EQ(1, slotTestRead(slot, hex("00")));
  EXPECT_FALSE(slot.hasName());
  EXPECT_EQ(1.0f, slot.dx);
  EXPECT_EQ("00", hexOf(slotTestWrite(slot)));
}

TEST_F(StillFrameItemImageTest, ReadingDropsTheBuildStateOfTheHitArea) {
  StillFrameItemImage slot;
  // Of the stored flags 0x37 only 0x01 may survive; the bits in 0x36 must be dropped so that the
  // area is built again after loading.
  EXPECT_GT(slotTestRead(slot, slotTestExpected(0x37)), 0);
  EXPECT_EQ(0x01u, slot.source.hitArea.flags);
  EXPECT_TRUE(slot.source.hitArea.needsRebuild());
}

TEST_F(StillFrameItemImageTest, ALongHitNameIsCutAndItsSurplusSkipped) {
  const struct {
    std::string stored;
    std::string kept;
  } cases[] = {
      {std::string(300, 'h'), std::string(255, 'h')},
      {std::string(255, 'h'), std::string(255, 'h')},
      {std::string("ab\0cd", 5), "ab"},
      {"", ""},
  };
  // Names keep at most 255 characters and end at an embedded zero. The case with the zero passes
  // its length of 5 explicitly, because the string would otherwise be cut to "ab" before it was
  // ever stored.
  for (const auto& c : cases) {
    const std::string bytes = slotTestExpected(1, c.stored);
    StillFrameItemImage slot;
    // The whole stored length must be consumed, even when less of it is kept.
    EXPECT_EQ(int32_t(bytes.size()), slotTestRead(slot, bytes)) << c.stored.size();
    EXPECT_EQ(c.kept, slot.source.hitArea.name);
    // The fields after the name are where they were written.
    EXPECT_EQ(0.75f, slot.source.hitArea.cy);
    EXPECT_EQ(7, slot.source.frameValue);
    EXPECT_EQ(0.375f, slot.anim.pos);
  }
}

TEST_F(StillFrameItemImageTest, EveryTruncatedBlockFailsWithAMessage) {
  const std::string bytes = slotTestExpected();
  // The lengths run from 0 to one byte short of the full block, so a cut inside each field is
  // tried.
  for (size_t n = 0; n < bytes.size(); ++n) {
    StillFrameItemImage slot;
    log.clear();
    EXPECT_LT(slotTestRead(slot, bytes.substr(0, n)), 0) << n << " bytes";
    EXPECT_FALSE(log.messages().empty()) << n << " bytes";
  }
}

TEST_F(StillFrameItemImageTest, MutatedBlocksNeverReadPastTheirBytes) {
  const std::string bytes = slotTestExpected();
  // The texture slot's frame index, a 32-bit field inside the block.
  const size_t frameAt = 1 + 16 + 24 + 1;
  StreamMutator mutator(0x5107);
  for (int i = 0; i < 3000; ++i) {
    const std::string mutated = mutator.mutate(bytes, frameAt);
    StillFrameItemImage slot;
    const int32_t result = slotTestRead(slot, mutated);
    // A refusal is a fair answer to a damaged block; only accepted ones are examined further.
    if (result < 0) continue;
    EXPECT_LE(result, int32_t(mutated.size()));
    // What was read writes a block that reads back as itself.
    const std::string again = slotTestWrite(slot);
    // Reading may cut a name or drop flags, so the rewritten bytes can differ from the mutated
    // ones. The comparison therefore starts from the rewritten block, which must be stable.
    StillFrameItemImage copy;
    EXPECT_EQ(int32_t(again.size()), slotTestRead(copy, again));
    EXPECT_EQ(hexOf(again), hexOf(slotTestWrite(copy)));
    // Whatever the clock holds steps without trouble.
    slot.stepAnimation(0.04);
    slot.animFrame();
  }
}

}  // namespace
