// The render core's seven resource managers and the particle manager's
// second role as a data manager.
#include <gtest/gtest.h>

#include <memory>

#include "render/render_resources.h"
#include "tests/render/world_data_fixture.h"

namespace {

class RenderResourcesTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    writePackage("art.dat", {{".mh4", {{"barrel", "M"}}},
                             {".mx4", {{"barrel", "MX"}}},
                             {".sprite", {{"smoke", "S"}}},
                             {".effect", {{"fire", "E"}}},
                             {".ms4", {{"harbour", "SC"}}},
                             {".font4", {{"main", "F"}}}});
    ASSERT_TRUE(db.init(false));
  }

  // Scene data has no reader of its own yet.
  ScopedWorldReader<SceneDataBase> sceneReader;

  // Adds an item of the kind and loads its header.
  template <typename Manager>
  void addLoaded(Manager& manager, const ResourceKind& kind, const char* name) {
    using Resource = typename std::remove_pointer<decltype(manager.items[0]->holder.resource)>::type;
    auto* item = new ResourceItem<Resource>(kind, name);
    ASSERT_TRUE(manager.insert(item));
    MemoryStream header;
    ASSERT_TRUE(kind.headerExtension[0] ? item->holder.loadHeader()
                                        : item->holder.loadHeader(&header))
        << name;
  }
};

TEST_F(RenderResourcesTest, TheKindsLoadThroughTheirOwnFiles) {
  RenderResources r;
  NamedReferrer user("user");
  addLoaded(*r.modelData, kModelResourceKind, "barrel");
  addLoaded(*r.spriteData, kSpriteResourceKind, "smoke");
  addLoaded(*r.movieData, kMovieResourceKind, "intro");  // no file
  addLoaded(*r.particleData, kParticleResourceKind, "fire");
  addLoaded(*r.sceneData, kSceneResourceKind, "harbour");
  addLoaded(*r.lightData, kLightResourceKind, "lamp");
  addLoaded(*r.fontData, kFontResourceKind, "main");
  r.modelData->items[0]->referrers.append(&user);
  LogCapture log;
  EXPECT_TRUE(r.modelData->allocateAll(true));  // reads ".mx4"
  EXPECT_TRUE(r.modelData->items[0]->holder.isAllocated());
  EXPECT_TRUE(log.messages().empty()) << log.texts()[0];
  r.modelData->items[0]->referrers.release();
}

TEST_F(RenderResourcesTest, DestroyedInReverseOrderOfConstruction) {
  auto r = std::make_unique<RenderResources>();
  addLoaded(*r->lightData, kLightResourceKind, "lamp");
  addLoaded(*r->modelData, kModelResourceKind, "barrel");
  addLoaded(*r->spriteData, kSpriteResourceKind, "smoke");
  addLoaded(*r->movieData, kMovieResourceKind, "intro");
  addLoaded(*r->particleData, kParticleResourceKind, "fire");
  addLoaded(*r->sceneData, kSceneResourceKind, "harbour");
  addLoaded(*r->fontData, kFontResourceKind, "main");
  LogCapture log;
  r.reset();
  // A light goes without a line.
  EXPECT_EQ((std::vector<std::string>{"Release font data [main]", "Release scene data [harbour]",
                                      "Release particle data [fire]", "Release movie data [intro]",
                                      "Release sprite data [smoke]", "Release model [barrel]"}),
            log.texts());
}

TEST_F(RenderResourcesTest, TheParticleManagerIsAlsoADataManager) {
  ParticleDataManager particles;
  DataManager& data = particles;
  EXPECT_STREQ(".xls", data.sourceExtension());
  EXPECT_STREQ(".txt", data.packageExtension());
  EXPECT_EQ(14, data.kindNumber());
  EXPECT_STREQ("Particles Database", data.title());
  EXPECT_FALSE(data.hasSingleFile());
  EXPECT_TRUE(data.afterLoadInit());
  MemoryStream stream;
  EXPECT_EQ(-1, data.readItem(stream, "fire", 0));
  EXPECT_EQ(0, data.exportItem(stream, "fire"));
  EXPECT_EQ(0, data.writeSinglePackage(stream, "fire"));
  EXPECT_FALSE(data.compileSource("fire.xls", stream, "fire"));

  NamedReferrer user("user");
  addLoaded(particles, kParticleResourceKind, "fire");
  particles.items[0]->referrers.append(&user);
  ASSERT_TRUE(particles.allocateAll(false));
  // The device release of the render core's passes keeps the item.
  static_cast<ParticleDataManager::Resources&>(particles).releaseAll();
  ASSERT_EQ(1, particles.count());
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, particles.items[0]->holder.flags);
  // The data manager's release at shutdown destroys the items.
  particles.items[0]->referrers.release();
  data.releaseAll();
  EXPECT_EQ(0, particles.count());
}

TEST_F(RenderResourcesTest, ReleasingDeviceDataTwiceIsHarmless) {
  RenderResources r;
  NamedReferrer user("user");
  addLoaded(*r.spriteData, kSpriteResourceKind, "smoke");
  r.spriteData->items[0]->referrers.append(&user);
  ASSERT_TRUE(r.spriteData->allocateAll(false));
  r.spriteData->releaseAll();
  r.spriteData->releaseAll();
  EXPECT_EQ(ResourceHolderBase::kHeaderLoaded, r.spriteData->items[0]->holder.flags);
  r.spriteData->items[0]->referrers.release();
}

}  // namespace
