// The texture manager: the sorted handler array and its lookups, attaching
// to slots, the import of external images, allocate-all with its progress,
// the releases, the ageing on an injected clock, and the procedural
// handlers.
#include "core/missing_resources.h"
#include "render/texture_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "core/path_table.h"
#include "render/proc_hdr.h"
#include "render/targa_image_cache.h"
#include "render/texture_function_list.h"
#include "tests/render/texture_manager_fixture.h"

using namespace platform;

namespace {

using ProgressSteps = std::vector<std::pair<int, float>>;

class TextureManagerPassesTest : public TextureManagerTest {
 protected:
  // A packed handler with an 8 x 8 ".dds" behind it.
  DXTextureHandler* texture(const std::string& name) {
    textures.files[name + ".dds"] = ddsFile(DdsKind::Argb, 8, 8);
    DXTextureHandler* handler =
        textures.getHandler(name.c_str(), DXTextureHandler::kRequestAutomatic, false);
    // As the first slot of kind 0 would leave it.
    if (handler) handler->textureType = DXTextureHandler::kType2D;
    return handler;
  }
  // The handler attached to a slot entry of its own with `options`.
  DXTextureHandler* attached(const std::string& name, uint32_t options = 0) {
    DXTextureHandler* handler = texture(name);
    slots.push_back(std::make_unique<TextureSlot>());
    slots.back()->set(0, name.c_str(), 0, 0, 0);
    EXPECT_TRUE(textures.attachToSlot(0, name.c_str(), *slots.back(), options));
    return handler;
  }
  void TearDown() override {
    // A file refused as damaged stays so for the run: the next test's is
    // another run.
    clearMissingResources();
    for (auto& slot : slots) {
      if (slot->mainHandler) slot->mainHandler->detach(0, *slot, false);
    }
    slots.clear();
    TextureManagerTest::TearDown();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < textures.count(); ++i) out.push_back(textures.handlerAt(i)->name);
    return out;
  }

  std::vector<std::unique_ptr<TextureSlot>> slots;
};

TEST_F(TextureManagerPassesTest, HandlersAreKeptSortedByteWise) {
  for (const char* name : {"grass", "Rock", "apple", "_x", "Rock2"}) {
    ASSERT_NE(texture(name), nullptr) << name;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"Rock", "Rock2", "_x", "apple", "grass"}));
  // A second request answers the handler already there, whatever the kind.
  DXTextureHandler* grass = textures.findHandler("grass");
  EXPECT_EQ(textures.getHandler("grass", DXTextureHandler::kRequestCompressed, false), grass);
  EXPECT_EQ(textures.findHandler("GRASS"), nullptr);
  EXPECT_EQ(textures.count(), 5);
}

TEST_F(TextureManagerPassesTest, ExistsOnlyCreatesNothing) {
  DXTextureHandler* rock = texture("rock");
  textures.files["leaf.png"] = {1};
  textures.files["bark.dds"] = {1};
  struct Case {
    const char* name;
    int32_t request;
    bool exists;
  } cases[] = {
      {"rock", 6, true},  {"leaf", 6, true},  {"bark", 6, true}, {">mono;>leaf", 6, true},
      {">mono;>bark", 6, false}, {"none", 6, false}, {"none", 2, true}, {"none", 9, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textures.getHandler(c.name, c.request, true) != nullptr, c.exists) << c.name;
  }
  EXPECT_EQ(textures.getHandler("rock", 6, true), rock);
  EXPECT_EQ(names(), (std::vector<std::string>{"rock"}));
  EXPECT_EQ(textures.getHandler(std::string(256, 'a').c_str(), 2, false), nullptr);
  EXPECT_TRUE(log.contains("name too long"));
  EXPECT_NE(textures.getHandler(std::string(255, 'a').c_str(), 2, false), nullptr);
}

TEST_F(TextureManagerPassesTest, AttachingToSlotsPicksTheKindByOption) {
  textures.files["leaf.jpg"] = {1};
  TextureSlot disabled;
  EXPECT_FALSE(textures.attachToSlot(0, "leaf", disabled, 0));
  EXPECT_EQ(textures.count(), 0);

  TextureSlot movie;
  movie.set(0, "intro", 0, 0, 0);
  ASSERT_TRUE(textures.attachToSlot(0, "intro", movie, DXTextureHandler::kOptionMovie));
  EXPECT_EQ(movie.mainHandler->kind(), 2);
  EXPECT_EQ(movie.mainHandler->references, 1);
  movie.mainHandler->detach(0, movie, false);

  TextureSlot missing;
  missing.set(0, "nothing", 0, 0, 0);
  EXPECT_FALSE(textures.attachToSlot(0, "nothing", missing, 0));
  EXPECT_EQ(missing.mainHandler, nullptr);

  TextureSlot image;
  image.set(0, "leaf", 0, 0, 0);
  ASSERT_TRUE(textures.attachToSlot(0, "leaf", image, 0));
  DXTextureHandler* leaf = image.mainHandler;
  EXPECT_EQ(leaf->kind(), 2);
  EXPECT_EQ(leaf->references, 1);
  // Not allocated yet: attaching makes no texture.
  EXPECT_EQ(leaf->texture, nullptr);
  leaf->detach(0, image, false);
}

TEST_F(TextureManagerPassesTest, ImportRefusesWhatItMustAndRegistersTheRest) {
  paths.set(PATH_EXTERNAL_ROOT, folder.engine());
  folder.writeFile("assets/logo.png", "bytes");
  folder.writeFile("x.png", "bytes");
  textures.files["logo.dds"] = {1};
  struct Case {
    const char* path;
    bool expected;
    bool answer;
    std::string logged;
  } cases[] = {
      {"assets\\logo.png", false, false,
       "Can't register external texture [assets\\logo.png]: Texture already registered in game "
       "DB"},
      {"..\\x.png", false, false,
       "Can't import external texture [..\\x.png]: the name leaves the game folder"},
      {"C:\\x.png", false, false,
       "Can't import external texture [C:\\x.png]: the name leaves the game folder"},
      {"absent.png", false, false, ""},
      {"absent.png", true, false,
       "Texture import failed: Expected external texture [" + folder.engine() + "\\absent.png]"},
      {"x.png", false, true, "Import external texture [x.png]."},
      {"x.png", false, false,
       "Can't register external texture [x.png]: Texture already registered in game DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    log.clear();
    EXPECT_EQ(textures.importExternalTexture(c.path, c.expected), c.answer);
    if (c.logged.empty()) {
      EXPECT_TRUE(log.messages().empty());
    } else {
      EXPECT_TRUE(log.has(c.logged)) << ::testing::PrintToString(log.texts());
    }
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"x"}));
  auto* file = dynamic_cast<DXFileTextureHandler*>(textures.findHandler("x"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path, folder.engine() + "\\x.png");
}

TEST_F(TextureManagerPassesTest, AllocateAllTakesOnlyEligibleHandlers) {
  textures.registerProceduralHandlers();
  DXTextureHandler* referenced = attached("referenced");
  DXTextureHandler* unreferenced = texture("unreferenced");
  DXTextureHandler* manual = attached("manual", DXTextureHandler::kOptionManualAllocation);
  // A render target sized as the HDR set-up sizes it, attached as a render
  // target.
  auto* target = dynamic_cast<ProcHDR*>(textures.findHandler("prochdr1"));
  ASSERT_NE(target, nullptr);
  target->sizeFromBackBuffer(0);
  slots.push_back(std::make_unique<TextureSlot>());
  slots.back()->set(0, "prochdr1", 0, 0, 0);
  ASSERT_TRUE(textures.attachToSlot(0, "prochdr1", *slots.back(),
                                    DXTextureHandler::kOptionRenderTarget));

  // Not forced: only the render target; the progress counts every
  // eligible handler.
  ASSERT_TRUE(textures.allocateAll(false, true));
  EXPECT_TRUE(textures.allocated);
  EXPECT_NE(target->texture, nullptr);
  EXPECT_EQ(referenced->texture, nullptr);
  EXPECT_EQ(progress.steps, (ProgressSteps{{14, 0.5f}, {14, 1.0f}, {14, 1.0f}}));

  progress.steps.clear();
  ASSERT_TRUE(textures.allocateAll(true, false));
  EXPECT_NE(referenced->texture, nullptr);
  EXPECT_EQ(unreferenced->texture, nullptr);
  EXPECT_EQ(manual->texture, nullptr);
  EXPECT_TRUE(progress.steps.empty());

  // A failure is reported and fails the pass; the others still go on.
  referenced->release();
  DXTextureHandler* broken = attached("broken");
  textures.files["broken.dds"] = {'D', 'D', 'S'};
  broken->release();
  EXPECT_FALSE(textures.allocateAll(true, false));
  EXPECT_TRUE(log.has("Can't allocate texture handler [broken]"));
  EXPECT_NE(referenced->texture, nullptr);
}

TEST_F(TextureManagerPassesTest, WithCachingOnlyHandlersBoundOnceAreAllocated) {
  textureSettings().enableTextureCaching = true;
  DXTextureHandler* neverBound = attached("never");
  DXTextureHandler* bound = attached("bound");
  bound->lastUse = 5.0;
  ASSERT_TRUE(textures.allocateAll(true, false));
  EXPECT_EQ(neverBound->texture, nullptr);
  EXPECT_NE(bound->texture, nullptr);
}

TEST_F(TextureManagerPassesTest, ReleasesLeaveTheAllocatedState) {
  DXTextureHandler* kept = attached("kept");
  DXTextureHandler* idle = texture("idle");
  ASSERT_TRUE(textures.allocateAll(true, false));
  idle->ageingDeadline = 7.0;
  textures.releaseUnused();
  EXPECT_FALSE(textures.allocated);
  EXPECT_NE(kept->texture, nullptr);
  EXPECT_EQ(idle->ageingDeadline, 0.0);
  EXPECT_EQ(progress.steps, (ProgressSteps{{0, 1.0f}, {0, 1.0f}}));

  ASSERT_TRUE(textures.allocateAll(true, false));
  setDebugSwitches(DEBUG_RESOURCE_LOG);
  textures.releaseAllTextures();
  setDebugSwitches(0);
  EXPECT_FALSE(textures.allocated);
  EXPECT_EQ(kept->texture, nullptr);
  EXPECT_EQ(kept->references, 1);
  EXPECT_EQ(log.count("Deallocate all textures"), 1);
}

TEST_F(TextureManagerPassesTest, AnUnreferencedTextureGoesMoreThanTheKeepTimeAfterItWasFound) {
  TextureSlot slot;
  slot.set(0, "rock", 0, 0, 0);
  DXTextureHandler* rock = texture("rock");
  ASSERT_TRUE(textures.allocateAll(true, false));
  ASSERT_TRUE(textures.attachToSlot(0, "rock", slot, 0));
  ASSERT_NE(rock->texture, nullptr);
  clock.real1.total = 100.0;
  // Referenced, it stays however long it waits.
  for (int i = 0; i < 40; ++i) ageFor(1.0);
  EXPECT_NE(rock->texture, nullptr);
  ASSERT_TRUE(rock->detach(0, slot, false));

  ageFor(1.0);  // found unused at 141: kept until after 156
  EXPECT_EQ(rock->ageingDeadline, 156.0);
  for (int i = 0; i < 15; ++i) ageFor(1.0);
  EXPECT_NE(rock->texture, nullptr);
  ageFor(1.0);
  EXPECT_EQ(rock->texture, nullptr);
  EXPECT_EQ(rock->ageingDeadline, 0.0);
}

TEST_F(TextureManagerPassesTest, AgeingWaitsForASecondAndTheAllocatedState) {
  DXTextureHandler* rock = texture("rock");
  ASSERT_TRUE(textures.allocateAll(true, false));
  ASSERT_TRUE(rock->allocate());
  clock.real1.total = 10.0;
  ageFor(0.5);
  EXPECT_EQ(rock->ageingDeadline, 0.0);  // not a second yet
  ageFor(0.5);
  EXPECT_EQ(rock->ageingDeadline, 26.0);
  textures.allocated = false;
  for (int i = 0; i < 30; ++i) ageFor(1.0);
  EXPECT_NE(rock->texture, nullptr);
}

TEST_F(TextureManagerPassesTest, WithCachingABoundTextureGoesAfterTheCacheTime) {
  textureSettings().enableTextureCaching = true;
  textureSettings().textureRenderCacheTime = 30.0;
  DXTextureHandler* cached = attached("cached");
  DXTextureHandler* manual = attached("manual", DXTextureHandler::kOptionManualAllocation);
  clock.real1.total = 200.0;
  cached->lastUse = 200.0;  // as the bind stamps it
  ASSERT_TRUE(textures.allocateAll(true, false));
  ASSERT_TRUE(cached->allocate());
  ASSERT_TRUE(manual->allocate());
  for (int i = 0; i < 30; ++i) ageFor(1.0);
  EXPECT_NE(cached->texture, nullptr);
  ageFor(1.0);
  EXPECT_EQ(cached->texture, nullptr);
  EXPECT_EQ(cached->references, 1);
  EXPECT_EQ(cached->lastUse, -1.0);
  EXPECT_NE(manual->texture, nullptr);
}

TEST_F(TextureManagerPassesTest, ProceduralHandlersKeepTheirFirstRegistration) {
  textures.registerProceduralHandlers();
  std::vector<std::string> expected = {
      "procwhitemap", "procdepth",      "prochdr1",    "prochdr2",    "prochdr3",
      "prochdr4",     "prochdr5",       "procpoissondof", "procshadow1", "procshadow2",
      "procrainmap",  "procscreenshot"};
  std::sort(expected.begin(), expected.end());
  for (const std::string& name : expected) {
    DXTextureHandler* handler = textures.findHandler(name.c_str());
    ASSERT_NE(handler, nullptr) << name;
    EXPECT_EQ(handler->kind(), 4) << name;
  }
  const int32_t registered = textures.count();
  DXTextureHandler* first = textures.findHandler("prochdr3");
  textures.registerProceduralHandlers();
  EXPECT_EQ(textures.findHandler("prochdr3"), first);
  EXPECT_EQ(textures.count(), registered);

  textures.destroyHandlers();
  EXPECT_EQ(textures.count(), 0);
  EXPECT_EQ(textures.findHandler("prochdr3"), nullptr);
}

}  // namespace

// Texture functions that name a dilation mask find it in the manager's own
// image cache, and only while the manager lives.
TEST(TextureManagerImageSource, TheImageCacheServesDilationMasksWhileTheManagerLives) {
  {
    TextureManager manager;
    EXPECT_EQ(TextureFunctionList::imageSource(),
              static_cast<TextureFunctionImageSource*>(&manager.imageCache()));
  }
  EXPECT_EQ(TextureFunctionList::imageSource(), nullptr);
}
