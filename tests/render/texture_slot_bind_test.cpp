// Binding texture slots through a fake render core: which frame's handler
// is set, the lazy load of texture caching, address modes, the sampler
// set's basic and full filters, stage lists and binding with allocation.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "render/texture_slot.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

using Names = std::vector<std::string>;

class TextureSlotBind : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"fire0000", "fire0001", "fire0002"}) services.add(n).loaded = true;
    slot.set(0, "fire", 1, 2, 1);
    ASSERT_TRUE(slot.allocate(1, 0, TextureSlot::kAnimated, true, false));
    services.textures.clear();
  }
  void TearDown() override { slot.release(0); }

  uint32_t sampler(int32_t stage, uint32_t type) {
    auto it = services.samplers.find({stage, type});
    return it == services.samplers.end() ? 99 : it->second;
  }

  FakeSlotServices services;
  TextureSlot slot;
};

TEST_F(TextureSlotBind, TheCurrentFrameSelectsTheHandlerAndAMissingFrameBindsNothing) {
  struct Case {
    int32_t frame;
    const char* bound;  // null: nothing
  } cases[] = {
      {0, "fire0000"}, {1, "fire0001"}, {2, "fire0002"}, {3, nullptr}, {-1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    services.textures.clear();
    services.samplers.clear();
    slot.currentFrame = c.frame;
    slot.bind(4, 0, false);
    if (c.bound) {
      EXPECT_EQ(Names{std::string("4 ") + c.bound}, services.textures);
    } else {
      EXPECT_TRUE(services.textures.empty());
      EXPECT_TRUE(services.samplers.empty());
    }
  }
  slot.currentFrame = 0;
  slot.enabled = false;
  slot.bind(4, 0, false);
  slot.enabled = true;
  slot.bind(16, 0, false);
  slot.bind(-1, 0, false);
  EXPECT_TRUE(services.textures.empty());
}

TEST_F(TextureSlotBind, AddressModesAndFilterTriples) {
  struct Case {
    const char* what;
    int32_t kind, addressU, addressV, samplerSet, details;
    bool full;
    uint32_t u, v, w, mip, min, mag, anisotropy;
  } cases[] = {
      {"basic", 0, 1, 2, 0, 2, false, 3, 1, 99, 1, 2, 2, 99},
      {"full", 0, 0, 3, 0, 2, true, 4, 2, 99, 2, 3, 3, 16},
      {"full at minimum details", 0, 0, 3, 0, 0, true, 4, 2, 99, 1, 2, 2, 99},
      {"other set full", 2, 3, 0, 1, 1, true, 2, 4, 99, 2, 2, 2, 99},
      {"cube wraps", 1, 0, 3, 1, 2, false, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
       0, 1, 1, 99},
      {"unknown set", 0, 1, 1, 7, 2, true, 3, 3, 99, 99, 99, 99, 99},
      {"index outside the table", 0, 4, -2, 0, 2, false, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 99,
       1, 2, 2, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.samplers.clear();
    services.videoProfile.details = c.details;
    slot.kind = c.kind;
    slot.addressU = c.addressU;
    slot.addressV = c.addressV;
    slot.bind(6, c.samplerSet, c.full);
    EXPECT_EQ(c.u, sampler(6, D3DSAMP_ADDRESSU));
    EXPECT_EQ(c.v, sampler(6, D3DSAMP_ADDRESSV));
    EXPECT_EQ(c.w, sampler(6, D3DSAMP_ADDRESSW));
    EXPECT_EQ(c.mip, sampler(6, D3DSAMP_MIPFILTER));
    EXPECT_EQ(c.min, sampler(6, D3DSAMP_MINFILTER));
    EXPECT_EQ(c.mag, sampler(6, D3DSAMP_MAGFILTER));
    EXPECT_EQ(c.anisotropy, sampler(6, D3DSAMP_MAXANISOTROPY));
  }
}

TEST_F(TextureSlotBind, WithCachingABindLoadsAnUnloadedHandlerAndStampsItsLastUse) {
  services.caching = true;
  services.now = 12.5;
  FakeSlotHandler& main = *services.find("fire0000");
  FakeSlotHandler& frame = *services.find("fire0001");
  main.loaded = false;
  slot.bind(0, 0, false);
  EXPECT_EQ(1, main.allocations);
  EXPECT_TRUE(main.loaded);
  EXPECT_EQ(12.5, main.lastUse);
  EXPECT_EQ(0u, main.state & DXTextureHandler::kStateLazyFailed);

  // A loaded handler is only stamped.
  services.now = 14.0;
  slot.currentFrame = 1;
  slot.bind(0, 0, false);
  EXPECT_EQ(0, frame.allocations);
  EXPECT_EQ(14.0, frame.lastUse);

  // A load that fails is marked and not tried again; the stage still gets
  // the handler (with no texture).
  FakeSlotHandler& broken = *services.find("fire0002");
  broken.loaded = false;
  broken.loadable = false;
  slot.currentFrame = 2;
  slot.bind(0, 0, false);
  slot.bind(0, 0, false);
  EXPECT_EQ(1, broken.allocations);
  EXPECT_NE(0u, broken.state & DXTextureHandler::kStateLazyFailed);
  EXPECT_EQ(-1.0, broken.lastUse);
  EXPECT_EQ((Names{"0 fire0000", "0 fire0001", "0 fire0002", "0 fire0002"}), services.textures);

  // Without caching nothing is loaded or stamped.
  services.caching = false;
  broken.state = 0;
  services.now = 20.0;
  slot.currentFrame = 0;
  slot.bind(0, 0, false);
  slot.currentFrame = 2;
  slot.bind(0, 0, false);
  EXPECT_EQ(12.5, main.lastUse);
  EXPECT_EQ(1, broken.allocations);
}

TEST_F(TextureSlotBind, StageListsEndAtANegativeEntryOrAfterEight) {
  const int32_t full[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  slot.bindToStages(full, 0, false);
  EXPECT_EQ(8u, services.textures.size());
  services.textures.clear();
  const int32_t ended[4] = {9, 3, -1, 10};
  slot.bindToStages(ended, 0, false);
  EXPECT_EQ((Names{"9 fire0000", "3 fire0000"}), services.textures);
  slot.bindToStages(nullptr, 0, false);
  EXPECT_EQ(2u, services.textures.size());
}

TEST(TextureSlotBindAllocating, AllocatesAnEnabledSlotWithoutHandlersFirst) {
  FakeSlotServices services;
  services.add("rock").loaded = true;
  TextureSlot slot;
  slot.set(0, "rock", 1, 1, 1);
  const int32_t stages[3] = {2, 5, -1};
  slot.bindAllocatingToStages(stages, 0, 0, false);
  EXPECT_EQ((Names{"rock"}), services.checked);  // allocated once
  EXPECT_EQ((Names{"2 rock", "5 rock"}), services.textures);

  TextureSlot missing;
  missing.set(0, "nothing", 1, 1, 1);
  LogCapture log;
  missing.bindAllocating(1, 0, 0, false);
  EXPECT_TRUE(log.has(" Cannot allocate  texture [nothing]: Not found"));
  EXPECT_EQ(2u, services.textures.size());
  slot.release(0);
}

}  // namespace
