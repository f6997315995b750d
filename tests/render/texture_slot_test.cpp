// Texture slots: set-up of the names, the current handler and the
// destructor's report of a handler that was not released.
#include "render/texture_slot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/dx_texture_handler.h"
#include "render/resource_services.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

namespace {

// Checks the half-open range from..to, so an empty range (from equal to to) counts as all zero
// without reading a byte.
bool allZero(const char* buffer, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (buffer[i] != 0) return false;
  }
  return true;
}

// Makes the slot's destructor believe the program is in its debug exit, once a test installs it as
// the application service.
class DebugExit : public ResourceApplicationService {
 public:
  bool inDebugExit() const override { return true; }
};

class TextureSlotTest : public ::testing::Test {
 protected:
  // The service table is global and outlives each test. A test may leave a pointer to one of its
  // own locals there, as with DebugExit, so the table is emptied before the next test can reach
  // it.
  void TearDown() override {
    resourceServices() = ResourceServices{};
  }
};

TEST_F(TextureSlotTest, ConstructorLeavesAnEmptyDisabledSlot) {
  TextureSlot slot;
  EXPECT_FALSE(slot.enabled);
  EXPECT_EQ(slot.kind, 0);
  EXPECT_EQ(slot.flag, 0);
  EXPECT_EQ(slot.currentFrame, 0);
  EXPECT_EQ(slot.mainHandler, nullptr);
  EXPECT_EQ(slot.frameHandlers.count(), 0);
  EXPECT_TRUE(allZero(slot.name, 0, TextureSlot::kNameSize));
  EXPECT_TRUE(allZero(slot.setupName, 0, TextureSlot::kNameSize));
  EXPECT_EQ(slot.currentHandler(), nullptr);
}

TEST_F(TextureSlotTest, SetStoresTheLowerCasedNameCutTo255InBothBuffers) {
  const std::string longName(300, 'A');
  struct Case {
    std::string given;
    std::string stored;
  } cases[] = {
      {"ProcHDR1", "prochdr1"},
      {longName, std::string(255, 'a')},
      {std::string(255, 'B'), std::string(255, 'b')},
      {"Textures\\Sky_01.DDS", "textures\\sky_01.dds"},
      {"\xC0\xC1\xDF", "\xE0\xE1\xFF"},  // Cyrillic capitals of the code page fold too
      {"", ""},
  };
  for (const Case& c : cases) {
    // The trace keeps 20 characters, so the 300-character case does not flood a failure message.
    SCOPED_TRACE(c.given.substr(0, 20));
    TextureSlot slot;
    // A longer earlier name must not leave bytes behind.
    slot.set(0, std::string(280, 'z').c_str(), 0, 0, 0);
    slot.set(1, c.given.c_str(), 2, 3, 1);
    EXPECT_TRUE(slot.enabled);
    EXPECT_EQ(std::string(slot.name), c.stored);
    EXPECT_EQ(std::string(slot.setupName), c.stored);
    // For "prochdr1" end is 8, so the checks cover the terminator and the bytes where the earlier
    // run of z stood.
    const int end = int(c.stored.size());
    EXPECT_TRUE(allZero(slot.name, end, TextureSlot::kNameSize));
    EXPECT_TRUE(allZero(slot.setupName, end, TextureSlot::kNameSize));
    EXPECT_EQ(slot.kind, 1);
    EXPECT_EQ(slot.addressU, 2);
    EXPECT_EQ(slot.addressV, 3);
    EXPECT_EQ(slot.flag, 1);
  }
}

// Frame 0 is the main handler and frame n is entry n - 1 of the frame list. An index outside the
// list falls back to the main handler: with two frames, 2 gives frame2, while 3 and -1 give
// mainTexture.
TEST_F(TextureSlotTest, CurrentHandlerFollowsTheFrameIndex) {
  DXTextureHandler mainTexture, frame1, frame2;
  struct Case {
    bool withMain;
    int frames;
    int currentFrame;
    DXTextureHandler* expected;
  } cases[] = {
      {true, 2, 0, &mainTexture},  {true, 2, 1, &frame1},       {true, 2, 2, &frame2},
      {true, 2, 3, &mainTexture},  {true, 2, -1, &mainTexture}, {true, 0, 1, &mainTexture},
      {false, 0, 0, nullptr},      {false, 2, 2, &frame2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, current " + std::to_string(c.currentFrame));
    TextureSlot slot;
    slot.mainHandler = c.withMain ? &mainTexture : nullptr;
    if (c.frames > 0) slot.frameHandlers.append(&frame1);
    if (c.frames > 1) slot.frameHandlers.append(&frame2);
    slot.currentFrame = c.currentFrame;
    EXPECT_EQ(slot.currentHandler(), c.expected);
    // The handlers are locals of the test, so the main one is detached before the slot's
    // destructor can report and release it.
    slot.mainHandler = nullptr;
  }
}

TEST_F(TextureSlotTest, DestroyingAnUnreleasedSlotReportsOnceAndReleases) {
  FakeSlotServices services;
  FakeSlotHandler& texture = services.add("water_normal");
  LogCapture log;
  {
    // The inner block ends the slot's life while the services and the log capture still exist to
    // record what the destructor does.
    TextureSlot slot;
    slot.set(0, "Water_Normal", 1, 1, 1);
    ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
    EXPECT_EQ(1, texture.references);
  }
  EXPECT_EQ(log.count("Unreleased texture handler to [water_normal]. re-Call release from "
                      "destructor"),
            1);
  // The total is checked as well as the text, so a second message of another wording would also
  // fail.
  EXPECT_EQ(log.messages().size(), 1u);
  // Released with mode 0: the reference is given back, the texture kept.
  EXPECT_EQ(0, texture.references);
  EXPECT_EQ(0, texture.releases);
}

TEST_F(TextureSlotTest, DestructorIsQuietWhenReleasedOrInTheDebugExit) {
  FakeSlotServices services;
  FakeSlotHandler& texture = services.add("b");
  DebugExit debugExit;
  LogCapture log;
  { TextureSlot released; released.set(0, "a", 0, 0, 1); }
  // Installed only after the first slot is gone, so that slot stays quiet because it holds no
  // handler, not because of the debug exit.
  resourceServices().application = &debugExit;
  {
    TextureSlot slot;
    slot.set(0, "b", 0, 0, 1);
    ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
  }
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(1, texture.references);  // nobody releases during the debug exit
}

TEST_F(TextureSlotTest, WithoutTextureCodeAReleaseDropsHandlersAndRestoresTheName) {
  DXTextureHandler texture, frame;
  TextureSlot slot;
  slot.set(0, "Sky", 0, 0, 1);
  // Only name is overwritten; setupName still holds "sky", which is what the release copies back.
  std::snprintf(slot.name, sizeof slot.name, ">clamp>sky");
  slot.mainHandler = &texture;
  slot.frameHandlers.append(&frame);
  slot.release(1);
  EXPECT_EQ(slot.mainHandler, nullptr);
  EXPECT_EQ(slot.frameHandlers.count(), 0);
  EXPECT_STREQ(slot.name, "sky");
  // Capture starts after the release, so the check below covers the failed allocation alone:
  // without texture services it returns false and logs nothing.
  LogCapture log;
  EXPECT_FALSE(slot.allocateForQuality(0));
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
