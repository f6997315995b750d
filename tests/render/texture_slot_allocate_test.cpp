// Texture slot allocation against a fake texture manager: the file names
// built from the base name and the order they are tried in, animated
// sequences, the messages, loading the held handlers, release, copies,
// validity, the alpha flag and the function prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/texture_slot.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

TEST(TextureSlotAllocate, TriesQualityAndMipVariantsInOrderAndKeepsTheFirstThatExists) {
  struct Case {
    const char* what;
    int32_t quality, mip;
    Names existing;
    Names tried;
    const char* kept;
  } cases[] = {
      {"high mip 1, only the plain name", 2, 1, {"grass"},
       {"grass-m01-high", "grass-m01", "grass-high", "grass"}, "grass"},
      {"high mip 1, all present", 2, 1, {"grass", "grass-high", "grass-m01", "grass-m01-high"},
       {"grass-m01-high"}, "grass-m01-high"},
      {"high mip 1, normal mip present", 2, 1, {"grass", "grass-m01"},
       {"grass-m01-high", "grass-m01"}, "grass-m01"},
      {"low mip 0", 0, 0, {"grass-low", "grass"}, {"grass-low"}, "grass-low"},
      {"low mip 0 falls back", 0, 0, {"grass"}, {"grass-low", "grass"}, "grass"},
      {"normal mip 2", 1, 2, {"grass"}, {"grass-m02", "grass"}, "grass"},
      {"normal mip 0", 1, 0, {"grass-high", "grass-low"}, {"grass"}, nullptr},
      {"high mip 12", 2, 12, {"grass-high"}, {"grass-m12-high", "grass-m12", "grass-high"},
       "grass-high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSlotServices services;
    for (const std::string& n : c.existing) services.add(n);
    TextureSlot slot;
    slot.set(0, "Grass", 1, 1, 1);
    LogCapture log;
    EXPECT_EQ(c.kept != nullptr, slot.allocate(c.quality, c.mip, 0, true, false));
    EXPECT_EQ(c.tried, services.checked);
    for (int32_t request : services.requests) EXPECT_EQ(TextureSlot::kRequestAutomatic, request);
    if (c.kept) {
      ASSERT_NE(nullptr, slot.mainHandler);
      EXPECT_EQ(c.kept, slot.mainHandler->name);
      EXPECT_EQ(1, slot.mainHandler->references);
      EXPECT_TRUE(log.messages().empty());
    } else {
      EXPECT_EQ(nullptr, slot.mainHandler);
      EXPECT_EQ(Names{" Cannot allocate  texture [grass]: Not found"}, log.texts());
    }
    // The built names were only asked for: the slot keeps its own.
    EXPECT_STREQ("grass", slot.name);
    EXPECT_STREQ("grass", slot.setupName);
    slot.release(0);
  }
}

TEST(TextureSlotAllocate, WithoutTheExistenceCheckTheManagerIsAskedToAttachEachVariant) {
  FakeSlotServices services;
  services.add("rock");
  TextureSlot slot;
  slot.set(0, "rock", 0, 0, 1);
  EXPECT_TRUE(slot.allocate(2, 0, TextureSlot::kMovie, false, false));
  EXPECT_TRUE(services.checked.empty());
  EXPECT_EQ((Names{"0 rock-high", "0 rock"}), services.attached);
  EXPECT_EQ(TextureSlot::kMovie, services.find("rock")->options);
  slot.release(0);

  // A movie slot asks whether its name exists as a compressed texture.
  slot.allocate(1, 0, TextureSlot::kMovie, true, true);
  EXPECT_EQ(std::vector<int32_t>{TextureSlot::kRequestCompressed}, services.requests);
  slot.release(0);
}

TEST(TextureSlotAllocate, AnAnimatedSlotCollectsNumberedFramesUntilTheFirstGap) {
  struct Case {
    Names existing;
    Names frames;  // main handler first
  } cases[] = {
      {{"fire0000", "fire0001", "fire0002", "fire0004"}, {"fire0000", "fire0001", "fire0002"}},
      {{"fire0000"}, {"fire0000"}},
      {{"fire0000", "fire0001-high", "fire0002"}, {"fire0000", "fire0001-high", "fire0002"}},
      {{"fire0001", "fire"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing.front());
    FakeSlotServices services;
    for (const std::string& n : c.existing) services.add(n);
    TextureSlot slot;
    slot.set(0, "fire", 1, 1, 1);
    LogCapture log;
    EXPECT_EQ(!c.frames.empty(), slot.allocate(2, 0, TextureSlot::kAnimated, true, false));
    Names held;
    if (slot.mainHandler) held.push_back(slot.mainHandler->name);
    for (DXTextureHandler* h : slot.frameHandlers) {
      if (h) held.push_back(h->name);
    }
    EXPECT_EQ(c.frames, held);
    if (c.frames.empty()) {
      EXPECT_EQ(Names{" Cannot allocate animated texture [fire]: Not found"}, log.texts());
    } else {
      EXPECT_TRUE(log.messages().empty());
    }
    slot.release(0);
    for (auto& entry : services.handlers) EXPECT_EQ(0, entry.second->references);
  }
}

TEST(TextureSlotAllocate, QuietSuppressesOnlyTheNotFoundMessage) {
  FakeSlotServices services;
  TextureSlot slot;
  slot.set(0, "fire", 1, 1, 1);
  LogCapture log;
  EXPECT_FALSE(slot.allocate(1, 0, TextureSlot::kAnimated, true, true));
  EXPECT_FALSE(slot.allocate(3, 0, 0, true, true));
  EXPECT_FALSE(slot.allocate(-1, 0, 0, true, true));
  EXPECT_EQ((Names{"Invalid texture quality value", "Invalid texture quality value"}),
            log.texts());
  EXPECT_EQ(Names{"fire0000"}, services.checked);
}

TEST(TextureSlotAllocate, ASecondAllocationIsReportedAndKeepsTheHandler) {
  FakeSlotServices services;
  FakeSlotHandler& grass = services.add("grass");
  TextureSlot slot;
  slot.set(0, "grass", 1, 1, 1);
  ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
  LogCapture log;
  EXPECT_TRUE(slot.allocate(1, 0, 0, true, false));
  EXPECT_TRUE(log.has(" Try to allocate texture [grass] twice"));
  EXPECT_TRUE(log.has(" Texture [grass] already allocated. Possible reference overload"));
  EXPECT_EQ(&grass, slot.mainHandler);
  EXPECT_EQ(1, grass.references);
  slot.release(0);
}

TEST(TextureSlotAllocate, ADisabledSlotAllocatesNothing) {
  FakeSlotServices services;
  TextureSlot slot;
  EXPECT_TRUE(slot.allocate(1, 0, 0, true, false));
  EXPECT_TRUE(slot.allocateForQuality(0));
  EXPECT_TRUE(services.checked.empty());
}

TEST(TextureSlotAllocate, AllocateForQualityTakesTheProfilesQualityFrom800PixelsUp) {
  struct Case {
    int32_t resWidth, quality;
    const char* first;
  } cases[] = {
      {640, 2, "grass-low"}, {799, 1, "grass-low"}, {800, 2, "grass-high"},
      {1024, 1, "grass"},    {1024, 0, "grass-low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.resWidth) + " " + std::to_string(c.quality));
    FakeSlotServices services;
    services.videoProfile.resWidth = c.resWidth;
    services.videoProfile.quality = c.quality;
    TextureSlot slot;
    slot.set(0, "grass", 1, 1, 1);
    EXPECT_FALSE(slot.allocateForQuality(0, true));
    ASSERT_FALSE(services.checked.empty());
    EXPECT_EQ(c.first, services.checked.front());
  }
}

// Names are at most 255 characters; a suffix that would push one past
// that is not tried, rather than tried cut short (which would be another
// texture's name).
TEST(TextureSlotAllocate, BuiltNamesThatWouldNotFitAreSkipped) {
  const std::string base252(252, 'a');
  const std::string base253(253, 'b');
  FakeSlotServices services;
  services.add(base252);
  services.add(base252 + "-high");
  services.add(base252.substr(0, 250) + "-high");
  TextureSlot slot;
  slot.set(0, base252.c_str(), 1, 1, 1);
  EXPECT_TRUE(slot.allocate(2, 1, 0, true, false));
  EXPECT_EQ(Names{base252}, services.checked);
  EXPECT_EQ(base252, slot.mainHandler->name);
  slot.release(0);

  services.checked.clear();
  TextureSlot animated;
  animated.set(0, base253.c_str(), 1, 1, 1);
  LogCapture log;
  EXPECT_FALSE(animated.allocate(1, 0, TextureSlot::kAnimated, true, false));
  EXPECT_TRUE(services.checked.empty());
  EXPECT_EQ(1, log.count(" Cannot allocate animated texture [" + base253 + "]: Not found"));
}

TEST(TextureSlotAllocate, AllocateHandlersLoadsEveryHeldHandlerOrDisablesTheSlot) {
  FakeSlotServices services;
  FakeSlotHandler& f0 = services.add("fire0000");
  FakeSlotHandler& f1 = services.add("fire0001");
  FakeSlotHandler& f2 = services.add("fire0002");
  TextureSlot slot;
  slot.set(0, "fire", 1, 1, 1);
  ASSERT_TRUE(slot.allocate(1, 0, TextureSlot::kAnimated, true, false));
  f1.loaded = true;
  LogCapture log;
  EXPECT_TRUE(slot.allocateHandlers());
  EXPECT_EQ(1, f0.allocations);
  EXPECT_EQ(0, f1.allocations);  // already loaded
  EXPECT_EQ(1, f2.allocations);
  EXPECT_TRUE(log.messages().empty());

  f2.loaded = false;
  f2.loadable = false;
  EXPECT_FALSE(slot.allocateHandlers());
  EXPECT_EQ((Names{"Can't allocate texture 2) [fire]", "Fail to allocate texture handler [fire]"}),
            log.texts());
  EXPECT_FALSE(slot.enabled);
  slot.release(0);

  // Nothing held at all fails as well.
  TextureSlot empty;
  empty.set(0, "sky", 1, 1, 1);
  log.clear();
  EXPECT_FALSE(empty.allocateHandlers());
  EXPECT_EQ(Names{"Fail to allocate texture handler [sky]"}, log.texts());
  EXPECT_FALSE(empty.enabled);
}

TEST(TextureSlotAllocate, ReleaseGivesEveryHandlerBackAndRestoresTheName) {
  struct Case {
    const char* what;
    int32_t mode;
    bool movie;
    bool releasedNow;
  } cases[] = {
      {"mode 0 keeps the textures", 0, false, false},
      {"mode 1 releases them", 1, false, true},
      {"a movie is released in any mode", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSlotServices services;
    FakeSlotHandler& f0 = services.add("fire0000");
    FakeSlotHandler& f1 = services.add("fire0001");
    FakeSlotHandler& f2 = services.add("fire0002");
    f0.movie = c.movie;
    TextureSlot slot;
    slot.set(0, "fire", 1, 1, 1);
    ASSERT_TRUE(slot.allocate(1, 0, TextureSlot::kAnimated, true, false));
    slot.currentFrame = 2;
    std::snprintf(slot.name, sizeof slot.name, ">mono>fire");
    LogCapture log;
    slot.release(c.mode);
    EXPECT_TRUE(log.messages().empty());
    for (FakeSlotHandler* h : {&f0, &f1, &f2}) {
      EXPECT_EQ(0, h->references) << h->name;
      EXPECT_EQ(c.releasedNow ? 1 : 0, h->releases) << h->name;
    }
    EXPECT_EQ(nullptr, slot.mainHandler);
    EXPECT_EQ(0, slot.frameHandlers.count());
    EXPECT_EQ(0, slot.currentFrame);
    EXPECT_STREQ("fire", slot.name);
  }
}

// An empty frame entry does not end the release: frames after it still
// hold references that must go back.
TEST(TextureSlotAllocate, ReleaseGoesOnPastAnEmptyFrameEntry) {
  FakeSlotServices services;
  FakeSlotHandler& main = services.add("water");
  FakeSlotHandler& f1 = services.add("water1");
  FakeSlotHandler& f3 = services.add("water3");
  TextureSlot slot;
  slot.set(0, "water", 1, 1, 1);
  ASSERT_TRUE(main.attach(0, slot, 0));
  ASSERT_TRUE(f1.attach(1, slot, 0));
  ASSERT_TRUE(f3.attach(3, slot, 0));
  ASSERT_EQ(nullptr, slot.frameHandlers[1]);
  LogCapture log;
  slot.release(1);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(0, f3.references);
  EXPECT_EQ(1, f3.releases);
  EXPECT_EQ(0, main.references);
  EXPECT_EQ(0, f1.references);
}

TEST(TextureSlotAllocate, AssignCopiesEveryFieldAndCountsItsOwnReferences) {
  FakeSlotServices services;
  FakeSlotHandler& f0 = services.add("fire0000");
  FakeSlotHandler& f1 = services.add("fire0001");
  TextureSlot source;
  source.set(2, "fire", 3, 2, 1);
  ASSERT_TRUE(source.allocate(1, 0, TextureSlot::kAnimated, true, false));
  source.currentFrame = 1;
  TextureSlot copy;
  copy.assign(source);
  EXPECT_TRUE(copy.enabled);
  EXPECT_EQ(2, copy.kind);
  EXPECT_EQ(3, copy.addressU);
  EXPECT_EQ(2, copy.addressV);
  EXPECT_EQ(1, copy.flag);
  EXPECT_EQ(1, copy.currentFrame);
  EXPECT_STREQ("fire", copy.name);
  EXPECT_STREQ("fire", copy.setupName);
  EXPECT_EQ(&f0, copy.mainHandler);
  ASSERT_EQ(1, copy.frameHandlers.count());
  EXPECT_EQ(&f1, copy.frameHandlers[0]);
  EXPECT_EQ(2, f0.references);
  EXPECT_EQ(2, f1.references);
  source.release(0);
  EXPECT_EQ(1, f0.references);
  EXPECT_EQ(&f1, copy.currentHandler());
  copy.release(0);
  EXPECT_EQ(0, f0.references);
  EXPECT_EQ(0, f1.references);
}

TEST(TextureSlotAllocate, ValidityAlphaFlagAndFunctionPrefix) {
  FakeSlotServices services;
  FakeSlotHandler& grass = services.add("grass");
  TextureSlot slot;
  EXPECT_TRUE(slot.isValid());  // no name at all
  slot.set(0, "grass", 1, 1, 0);
  EXPECT_TRUE(slot.isValid());
  slot.set(0, "nothing", 1, 1, 0);
  EXPECT_FALSE(slot.isValid());

  slot.set(0, "grass", 1, 1, 0);
  slot.copyAlphaFlag();  // nothing without a main handler
  EXPECT_EQ(0, slot.flag);
  ASSERT_TRUE(slot.allocate(1, 0, 0, true, false));
  grass.state = DXTextureHandler::kStateAlpha;
  slot.copyAlphaFlag();
  EXPECT_EQ(1, slot.flag);
  grass.state = DXTextureHandler::kStateProbed;
  slot.copyAlphaFlag();
  EXPECT_EQ(0, slot.flag);
  slot.release(0);

  struct Case {
    const char* name;
    const char* functions;
    const char* result;
  } cases[] = {
      {"grass", "mono", ">mono>grass"},
      {">clamp;mono;>grass", "blurx=3", ">blurx=3>grass"},
      {">foo;>grass", "mono", ">mono>"},  // a prefix that does not parse loses the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureSlot named;
    named.set(0, c.name, 1, 1, 0);
    named.setFunctionName(c.functions);
    EXPECT_STREQ(c.result, named.name);
    EXPECT_STREQ(c.result, named.setupName);
  }
}

}  // namespace
