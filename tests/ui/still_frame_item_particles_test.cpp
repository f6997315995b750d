// An item's particle system on a running render core: setting and removing
// it, its order key, the emission points its mask gives, its block of the
// item record (by hand, truncated and flipped), its draw inside the walk,
// its share of the forget test and the style keys that drive it.
#include "ui/still_frame_item_particles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/zelk_particle_data.h"
#include "render/render_resources.h"
#include "render/still_frame_draw_record.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"
#include "script/script_variables.h"
#include "script/variable_source.h"
#include "tests/objects/particle_fixture.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

// The records queued, as they were queued.
class ParticleDrawCapture : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    if (!(record.alpha > 0.001f)) return false;
    records.push_back(record);
    return true;
  }
  void flushDrawQueue() override {}
  std::vector<StillFrameDrawRecord> records;
};

// Little-endian bytes of a value, for blocks written by hand.
template <typename T>
std::string sfpBytes(T value) {
  std::string out(sizeof value, '\0');
  std::memcpy(&out[0], &value, sizeof value);
  return out;
}
std::string sfpText16(const std::string& text) { return sfpBytes(uint16_t(text.size())) + text; }

class ItemParticlesTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    connectStillFrameDrawQueue(&capture);
    savedVariables = g_scriptVariables;
    EXPECT_TRUE(variables.loadDefaults());
    g_scriptVariables = &variables;
    readParticleMaskSetting();
    // An emitting effect whose layers draw with the texture "glow".
    host = addItem("glow", 1);
    ASSERT_NE(host, nullptr);
    effect("fx", 1);
  }
  void TearDown() override {
    // The systems go before the resources they were made of.
    for (size_t i = 0; i < data().itemCount(); ++i) data().itemAt(i)->particles.release();
    connectStillFrameDrawQueue(items);
    g_scriptVariables = savedVariables;
    core.particleData().destroyItems();
  }

  StillFrameData& data() { return items->data(); }

  // A resource entered in the core's particle manager with `layers` layers
  // that emit ten particles a second.
  ParticleResource& effect(const std::string& name, int layers) {
    auto made = std::make_unique<ZelkParticleData>();
    made->kind = ParticleEffectKind_System;
    made->name = name;
    for (int i = 0; i < layers; ++i) {
      made->layers.push_back(std::make_unique<ParticleLayerData>());
      fillEmittingLayer(*made->layers.back(), name + "_" + std::to_string(i), 10.0, 100.0, 0.0);
      made->layers.back()->frames.texture.set(0, "glow", 0, 0, 1);
    }
    auto* resource = new ParticleResource(name.c_str());
    resource->holder.resource = made.release();
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    EXPECT_TRUE(core.particleData().insert(resource));
    return *resource;
  }

  // An image of the cache under `name`, `bpp` bytes a pixel, each pixel's
  // bytes from `pixel(x, y)`.
  template <typename F>
  void cacheImage(const char* name, int32_t w, int32_t h, int32_t bpp, F pixel) {
    TargaImageCacheEntry* entry = core.textureManager->imageCache().findOrCreate(name);
    ASSERT_NE(entry, nullptr);
    auto* item = new TargaImageCacheItem();
    ASSERT_TRUE(item->image.allocate(w, h, bpp, 0));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = item->image.pixelAt(x, y);
        for (int32_t c = 0; c < bpp; ++c) p[c] = pixel(x, y, c);
      }
    }
    delete entry->holder.resource;
    entry->holder.resource = item;
    entry->holder.flags |= ResourceHolderBase::kHeaderLoaded;
  }

  // A bare item of 32 x 16 pixels whose image is named `texture` (not
  // loaded).
  StillFrameScriptDataItem* maskedItem(const char* name, const char* texture) {
    StillFrameScriptDataItem* item = data().create(name);
    item->setItemRect(100.0f, 100.0f, 32.0f, 16.0f);
    item->image().source.texture.set(0, texture, 0, 0, 1);
    return item;
  }

  // One item update with that delta on the game clock.
  static TimeFrame frameOf(double delta, double total = 10.0) {
    TimeFrame frame = frameAt(total);
    frame.setDeltas(delta);
    return frame;
  }
  static void updateItem(StillFrameScriptDataItem& item, double delta = 0.05) {
    item.flags2 &= ~StillFrameScriptDataItem::kUpdated;
    item.update(frameOf(delta));
  }

  std::string blockOf(const StillFrameScriptDataItem& item) {
    MemoryStream s;
    EXPECT_GT(item.particles.write(s), 0);
    return streamBytes(s);
  }
  // Reads `bytes` as a particle block into `item`; the result of the read.
  static int32_t readBlock(StillFrameScriptDataItem& item, const std::string& bytes) {
    MemoryStream s;
    fillStream(s, bytes);
    return item.particles.read(s);
  }

  ParticleDrawCapture capture;
  ScriptVariables variables;
  ScriptVariables* savedVariables = nullptr;
  StillFrameScriptDataItem* host = nullptr;
};

TEST_F(ItemParticlesTest, SettingTheCurrentNameKeepsTheSystemAndAnEmptyOneRemovesIt) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  Particle* system = host->particles.particle();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->pushed());
  EXPECT_STREQ(system->instanceName(), "glow");
  EXPECT_EQ(system->itemText, host->image().source.texture.name);
  host->particles.order = 5;
  EXPECT_TRUE(host->particles.setParticle("FX"));
  EXPECT_EQ(host->particles.particle(), system);
  EXPECT_EQ(host->particles.order, 5);
  EXPECT_TRUE(host->particles.setParticle(""));
  EXPECT_FALSE(host->particles.hasParticle());
  // Removing nothing is no failure either.
  EXPECT_TRUE(host->particles.setParticle(""));
}

TEST_F(ItemParticlesTest, OnlyNamesEndingInBgAskForTheBackgroundRefresh) {
  struct Case {
    const char* name;
    bool background;
  };
  const Case cases[] = {
      {"sparks_bg", true}, {"_bg", true}, {"bg", false}, {"sparks", false}, {"bg_sparks", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect(c.name, 1);
    ASSERT_TRUE(host->particles.setParticle(c.name));
    EXPECT_EQ(c.background,
              (host->particles.particle()->flags & Particle::kPreSimulationRequest) != 0);
  }
}

TEST_F(ItemParticlesTest, AFailedCreationIsLoggedAndLeavesNoSystem) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  LogCapture log;
  // No effect file of that name: the resource is entered but invalid.
  EXPECT_FALSE(host->particles.setParticle("Missing_FX"));
  EXPECT_TRUE(log.has("SF[glow]->setParticle: Can't create particle [Missing_FX]"));
  EXPECT_FALSE(host->particles.hasParticle());
}

TEST_F(ItemParticlesTest, TheParticleKeyFollowsTheItemKeyByItsOrder) {
  int64_t next = 0;
  // Without a system nothing is drawn or reported.
  EXPECT_FALSE(host->particles.orderKey(0, next));
  EXPECT_EQ(next, StillFrameItemParticles::kNoKey);

  ASSERT_TRUE(host->particles.setParticle("fx"));
  host->link.localOrder = 3;
  const int64_t itemKey = host->renderKey(host->link.effectiveOrder(true));
  EXPECT_EQ(host->particles.order, 1);
  EXPECT_FALSE(host->particles.orderKey(itemKey, next));
  EXPECT_EQ(next, itemKey + 512);
  EXPECT_TRUE(host->particles.orderKey(itemKey + 512, next));
  EXPECT_EQ(next, StillFrameItemParticles::kNoKey);
  EXPECT_FALSE(host->particles.orderKey(itemKey + 513, next));
  EXPECT_EQ(next, StillFrameItemParticles::kNoKey);
  host->particles.order = 0;
  EXPECT_TRUE(host->particles.orderKey(itemKey, next));
}

TEST_F(ItemParticlesTest, MaskTexelsDecideWhichCellsEmit) {
  // A 4 x 2 mask over a 32 x 16 item: 8 x 4 cells, the left half of the
  // cells reading the left two texel columns.
  struct Case {
    const char* texture;
    int32_t bpp;
    uint8_t left, right;  // the alpha (1 byte) or fourth byte of each half
    size_t points;
  };
  const Case cases[] = {
      {"mono_9", 1, 9, 10, 16},   // 9 emits nothing, 10 does
      {"mono_0", 1, 0, 0, 0},     // nothing opaque
      {"rgba_9", 4, 9, 255, 16},  // the fourth byte of four
      {"rgb_0", 3, 0, 0, 32},     // three bytes have no alpha: no mask
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    cacheImage(c.texture, 4, 2, c.bpp, [&](int32_t x, int32_t, int32_t channel) {
      if (c.bpp == 4 && channel < 3) return uint8_t(200);
      return x < 2 ? c.left : c.right;
    });
    StillFrameScriptDataItem* item = maskedItem(c.texture, c.texture);
    ASSERT_TRUE(item->particles.setParticle("fx"));
    item->particles.mask.flags |= StillFrameParticleMask::kEmit;
    item->particles.mask.power = 0.5f;
    item->particles.relX = 0.25f;
    updateItem(*item);
    Particle& system = *item->particles.particle();
    EXPECT_EQ(system.emissionPoints.size(), c.points);
    EXPECT_TRUE(item->particles.mask.flags & StillFrameParticleMask::kPointsMade);
    EXPECT_FLOAT_EQ(system.densityValue, 0.5f);
    // Emitting from the mask places the system on the item's centre.
    EXPECT_FLOAT_EQ(item->particles.relX, 0.0f);
    EXPECT_NEAR(system.placement.world.t.x, 1.16f, 1e-5f);
    EXPECT_NEAR(system.placement.world.t.y, (768.0f - 108.0f) * 0.01f, 1e-5f);
    if (c.points == 16) {
      // Cells from the centre rightwards: x from -2 pixels on.
      for (const Vector3& p : system.emissionPoints) EXPECT_GE(p.x, -0.0201f);
    }
    // The points are made once for a mask.
    system.emissionPoints.clear();
    updateItem(*item);
    EXPECT_TRUE(system.emissionPoints.empty());
  }
}

TEST_F(ItemParticlesTest, ARectangleBeyondTheImageReadsItsEdgeTexels) {
  // One opaque texel, the bottom right one, of a 4 x 2 mask.
  cacheImage("corner", 4, 2, 1,
             [](int32_t x, int32_t y, int32_t) { return uint8_t(x == 3 && y == 1 ? 255 : 0); });
  struct Case {
    float x, y, dx, dy;
    size_t points;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f, 1.0f, 4},     // the cells over that texel
      {0.75f, 0.75f, 1.0f, 1.0f, 32},  // everything past it reads it
      {2.75f, 1.75f, 1.0f, 1.0f, 32},  // the same, reduced into 0..1
      {-3.0f, -3.0f, 1.0f, 1.0f, 0},   // everything before it
      {0.0f, 0.0f, 40.0f, 9.0f, 4},    // 1 after the reduction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.dx << " " << c.dy);
    StillFrameScriptDataItem* item = maskedItem("cornered", "corner");
    item->image().x = c.x;
    item->image().y = c.y;
    item->image().dx = c.dx;
    item->image().dy = c.dy;
    ASSERT_TRUE(item->particles.setParticle("fx"));
    item->particles.mask.flags |= StillFrameParticleMask::kEmit;
    updateItem(*item);
    EXPECT_EQ(item->particles.particle()->emissionPoints.size(), c.points);
    data().deleteByName("cornered");
  }
}

TEST_F(ItemParticlesTest, TheMaskNameCarriesTheAtlasAndTheDilation) {
  StillFrameScriptDataItem* item = maskedItem("named", "sheet");
  EXPECT_EQ(item->particles.maskImageName(), "sheet");
  StillFrameImageSource& source = item->image().source;
  source.atlasFlags = StillFrameImageSource::kAtlasOn | StillFrameImageSource::kAtlasRotated;
  const float atlas[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  std::copy(atlas, atlas + 4, source.atlas);
  item->particles.mask.border = 3;
  EXPECT_EQ(item->particles.maskImageName(),
            ">atlas=0.000000,0.250000,0.500000,1.000000,1;alphadilation=3;>sheet");
  // Functions of the name stay, in the canonical order.
  source.atlasFlags = 0;
  source.texture.set(0, ">clamp;mono;>sheet", 0, 0, 1);
  EXPECT_EQ(item->particles.maskImageName(), ">mono;clamp;alphadilation=3;>sheet");

  // The mask is taken from the image cache under that name, and given back.
  cacheImage(">mono;clamp;alphadilation=3;>sheet", 2, 2, 1,
             [](int32_t, int32_t, int32_t) { return uint8_t(255); });
  ASSERT_NE(item->particles.maskImage(), nullptr);
  EXPECT_TRUE(item->particles.mask.flags & StillFrameParticleMask::kMade);
  TargaImageCacheEntry* entry =
      core.textureManager->imageCache().findEntry(">mono;clamp;alphadilation=3;>sheet");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->useCount, 1);
  item->particles.releaseMask();
  EXPECT_EQ(entry->useCount, 0);
  EXPECT_EQ(item->particles.mask.texture, nullptr);
}

TEST_F(ItemParticlesTest, TheBlockIsWrittenFieldByField) {
  // Without a system: the present byte alone.
  EXPECT_EQ(blockOf(*host), std::string(1, '\0'));

  ASSERT_TRUE(host->particles.setParticle("fx"));
  StillFrameItemParticles& p = host->particles;
  p.maskStamp = 2.5;
  p.order = 3;
  p.relX = 0.25f;
  p.relY = -0.5f;
  p.mask.flags = StillFrameParticleMask::kEmit | StillFrameParticleMask::kMade |
                 StillFrameParticleMask::kPointsMade;
  p.mask.name = "mask_a";
  p.mask.border = 2;
  p.mask.power = 0.75f;
  p.reserved[0] = 7;
  p.reserved[1] = 9;
  // The system's own record is the particle object's.
  MemoryStream own;
  ASSERT_GT(p.particle()->save(own), 0);
  const std::string expected = std::string("\x01\x02\x00", 3) + "fx" + streamBytes(own) +
                               std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8) +  // 2.5
                               std::string("\x03\x00\x00\x00", 4) +                  // order
                               std::string("\x00\x00\x80\x3e", 4) +                  // 0.25
                               std::string("\x00\x00\x00\xbf", 4) +                  // -0.5
                               std::string("\x05\x00\x00\x40", 4) +                  // mask flags
                               std::string("\x06\x00", 2) + "mask_a" +               //
                               std::string("\x02\x00\x00\x00", 4) +                  // border
                               std::string("\x00\x00\x40\x3f", 4) +                  // 0.75
                               std::string("\x07\x00\x00\x00\x09\x00\x00\x00", 8);   // reserved
  const std::string written = blockOf(*host);
  EXPECT_EQ(written, expected);

  // Read into another item: a system of the same resource, named after it.
  StillFrameScriptDataItem* other = data().create("other");
  EXPECT_EQ(readBlock(*other, written), int32_t(written.size()));
  ASSERT_TRUE(other->particles.hasParticle());
  EXPECT_STREQ(other->particles.particle()->resourceName(), "fx");
  EXPECT_EQ(other->particles.particle()->itemText, other->image().source.texture.name);
  const StillFrameItemParticles& q = other->particles;
  EXPECT_DOUBLE_EQ(q.maskStamp, 2.5);
  EXPECT_EQ(q.order, 3);
  EXPECT_FLOAT_EQ(q.relX, 0.25f);
  EXPECT_FLOAT_EQ(q.relY, -0.5f);
  // The mask and its points are to be made again.
  EXPECT_EQ(q.mask.flags, StillFrameParticleMask::kEmit);
  EXPECT_EQ(q.mask.name, "mask_a");
  EXPECT_EQ(q.mask.border, 2);
  EXPECT_FLOAT_EQ(q.mask.power, 0.75f);
  EXPECT_EQ(q.reserved[1], 9u);
  // It is pushed with the item's resources.
  EXPECT_FALSE(q.particle()->pushed());
  EXPECT_TRUE(other->allocate(false));
  EXPECT_TRUE(q.particle()->pushed());
  other->releaseResources();
  EXPECT_FALSE(q.particle()->pushed());
}

TEST_F(ItemParticlesTest, ABlockWithoutASystemLeavesTheTargetsSystem) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  Particle* system = host->particles.particle();
  EXPECT_EQ(readBlock(*host, std::string(1, '\0')), 1);
  EXPECT_EQ(host->particles.particle(), system);
}

TEST_F(ItemParticlesTest, StoredTextsLongerThanTheirFieldsAreCut) {
  const std::string longName(127, 'p');
  effect(longName, 1);
  StillFrameScriptDataItem* source = data().create("source");
  ASSERT_TRUE(source->particles.setParticle(longName.c_str()));
  source->particles.mask.name = "m";
  source->particles.mask.border = 4;
  std::string block = blockOf(*source);
  // The stored name gains 20 characters beyond the field, the mask name
  // 300 in all.
  block.replace(1, 2 + 127, sfpText16(longName + std::string(20, 'x')));
  const size_t maskAt = block.size() - 4 * 4 - 3;
  ASSERT_EQ(block.substr(maskAt), sfpText16("m") + block.substr(maskAt + 3));
  block.replace(maskAt, 3, sfpText16(std::string(300, 'k')));

  StillFrameScriptDataItem* target = data().create("target");
  EXPECT_EQ(readBlock(*target, block), int32_t(block.size()));
  ASSERT_TRUE(target->particles.hasParticle());
  EXPECT_EQ(target->particles.particle()->resourceName(), longName);
  EXPECT_EQ(target->particles.mask.name, std::string(255, 'k'));
  // What follows the cut texts is read in its place.
  EXPECT_EQ(target->particles.mask.border, 4);
}

TEST_F(ItemParticlesTest, ABlockWhoseSystemCannotBeMadeFailsTheRead) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  std::string block = blockOf(*host);
  block.replace(1, 4, sfpText16("zz"));  // no such effect
  StillFrameScriptDataItem* target = data().create("target");
  ASSERT_TRUE(target->particles.setParticle("fx"));
  LogCapture log;
  EXPECT_LT(readBlock(*target, block), 0);
  EXPECT_TRUE(log.has("SF[target]->load: Can't create particle [zz]"));
  // The old system went first.
  EXPECT_FALSE(target->particles.hasParticle());
}

TEST_F(ItemParticlesTest, DamagedBlocksFailCleanly) {
  effect("fx2", 2);
  ASSERT_TRUE(host->particles.setParticle("fx2"));
  host->particles.mask.name = "mask";
  // Some particles in the layers, so that their records carry points.
  for (int i = 0; i < 5; ++i) {
    int64_t key = host->renderKey(host->link.effectiveOrder(true)) + 512;
    host->renderPass(key, frameOf(0.2));
  }
  const std::string block = blockOf(*host);
  StillFrameScriptDataItem* target = data().create("target");
  LogCapture log;
  for (size_t cut = 0; cut < block.size(); ++cut) {
    EXPECT_LT(readBlock(*target, block.substr(0, cut)), 0) << cut;
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = block;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      bytes[(seed >> 8) % bytes.size()] ^= char(1u << ((seed >> 4) % 8));
    }
    const int32_t result = readBlock(*target, bytes);
    EXPECT_TRUE(result < 0 || result == int32_t(bytes.size()) || result == 1) << round;
  }
}

TEST_F(ItemParticlesTest, TheWalkDrawsTheParticlesAtTheirKeyIntoTheQueue) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  host->link.localOrder = 2;
  StillFrameWaveTerm grid, element;
  grid.kind = 6;
  element.kind = 4;
  host->transform.waves = {grid, element};
  const int64_t itemKey = host->renderKey(host->link.effectiveOrder(true));
  int64_t key = itemKey;
  // The item's round: the item is drawn, the particles' key is next.
  EXPECT_TRUE(host->renderPass(key, frameOf(0.2)));
  EXPECT_EQ(key, itemKey + 512);
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_FALSE(capture.records[0].flags & StillFrameDrawRecord::kFlagHasParticles);
  // The particles' round, a few frames on: their quads are queued.
  for (int i = 0; i < 4; ++i) {
    capture.records.clear();
    key = itemKey + 512;
    EXPECT_FALSE(host->renderPass(key, frameOf(0.2)));
  }
  ASSERT_FALSE(capture.records.empty());
  const StillFrameDrawRecord& record = capture.records.back();
  EXPECT_TRUE(record.flags & StillFrameDrawRecord::kFlagHasParticles);
  EXPECT_GT(record.quadCount, 0);
  EXPECT_EQ(record.key, itemKey + 512);
  EXPECT_EQ(std::string(record.texture->setupName), "glow");
  // The item's colour and alpha, and only the waves that move elements.
  EXPECT_FLOAT_EQ(record.alpha, 1.0f);
  EXPECT_FLOAT_EQ(record.colour[0], 1.0f);
  ASSERT_EQ(record.effectCount, 1);
  EXPECT_EQ(record.effects[0].kind, 4);
  // The item's centre (10 + 50, 10 + 25).
  EXPECT_FLOAT_EQ(record.transform.t.x, 60.0f);
  EXPECT_FLOAT_EQ(record.transform.t.y, 35.0f);

  // The registry's walk visits both keys.
  capture.records.clear();
  ASSERT_TRUE(data().render(0));
  ASSERT_GE(capture.records.size(), 2u);
  EXPECT_EQ(capture.records.front().key, itemKey);
  EXPECT_EQ(capture.records.back().key, itemKey + 512);
}

// The particles' quads are in virtual pixels where the particles are; the
// batcher puts each vertex through the record's local transform, then its
// final one (the item's matrix). The pair must leave the pixels as they are,
// so the quads land on the item (10, 10, 100 x 50), where the still
// particles were emitted.
TEST_F(ItemParticlesTest, TheParticleQuadsLandWhereTheParticlesAre) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  const int64_t particleKey = host->renderKey(host->link.effectiveOrder(true)) + 512;
  for (int i = 0; i < 4; ++i) {
    capture.records.clear();
    int64_t key = particleKey;
    host->renderPass(key, frameOf(0.2));
  }
  ASSERT_FALSE(capture.records.empty());
  const StillFrameDrawRecord& record = capture.records.back();
  ASSERT_TRUE(record.flags & StillFrameDrawRecord::kFlagHasParticles);
  ASSERT_GT(record.quadCount, 0);
  // The elements take the local transform, not their own rotation.
  EXPECT_FALSE(record.flags & StillFrameDrawRecord::kFlagKeepRotation);
  for (uint16_t i = 0; i < record.quadCount; ++i) {
    const ParticleQuad& quad = record.quads[i];
    const float corners[2][2] = {{quad.left, quad.firstY}, {quad.right, quad.secondY}};
    for (const auto& corner : corners) {
      Vector3 at(corner[0], corner[1], 0.0f);
      record.inverseTransform.transformPoint(at);
      record.transform.transformPoint(at);
      EXPECT_NEAR(corner[0], at.x, 1e-3f) << "quad " << i;
      EXPECT_NEAR(corner[1], at.y, 1e-3f) << "quad " << i;
    }
    const float cx = (quad.left + quad.right) * 0.5f, cy = (quad.firstY + quad.secondY) * 0.5f;
    EXPECT_GE(cx, 10.0f) << i;
    EXPECT_LE(cx, 110.0f) << i;
    EXPECT_GE(cy, 10.0f) << i;
    EXPECT_LE(cy, 60.0f) << i;
  }
}

TEST_F(ItemParticlesTest, AnItemWithoutAnImageStillDrawsItsParticles) {
  StillFrameScriptDataItem* bare = data().create("bare");
  bare->setItemRect(0.0f, 0.0f, 64.0f, 64.0f);
  ASSERT_TRUE(bare->particles.setParticle("fx"));
  bare->particles.order = 0;
  const int64_t itemKey = bare->renderKey(bare->link.effectiveOrder(true));
  for (int i = 0; i < 4; ++i) {
    int64_t key = itemKey;
    bare->renderPass(key, frameOf(0.2));
  }
  ASSERT_FALSE(capture.records.empty());
  for (const StillFrameDrawRecord& r : capture.records) {
    EXPECT_TRUE(r.flags & StillFrameDrawRecord::kFlagHasParticles);
  }
}

TEST_F(ItemParticlesTest, TheForgetTestWaitsForDrawnParticles) {
  // Without particles the item decides alone.
  EXPECT_TRUE(host->particles.testForget());
  ASSERT_TRUE(host->particles.setParticle("fx"));
  Particle& system = *host->particles.particle();
  int64_t key = host->renderKey(host->link.effectiveOrder(true)) + 512;
  for (int i = 0; i < 4; ++i) {
    key = host->renderKey(host->link.effectiveOrder(true)) + 512;
    host->renderPass(key, frameOf(0.2));
  }
  ASSERT_TRUE(system.inView());
  ASSERT_FALSE(system.flags & Particle::kDrawnIntoRecord);
  host->colour[3] = 0.0f;
  EXPECT_TRUE(host->testForget());
  host->colour[3] = 1.0f;
  EXPECT_FALSE(host->particles.testForget());
  EXPECT_FALSE(host->testForget());
  // The test stops the emission.
  EXPECT_TRUE(system.isPaused());
  // Once no layer drew anything, the particles let the item go.
  system.flags |= Particle::kDrawnIntoRecord;
  EXPECT_TRUE(host->particles.testForget());
}

TEST_F(ItemParticlesTest, SwitchesNeedASystem) {
  EXPECT_FALSE(host->particles.restart());
  EXPECT_FALSE(host->particles.setPaused(true));
  EXPECT_TRUE(host->particles.push());
  ASSERT_TRUE(host->particles.setParticle("fx"));
  Particle& system = *host->particles.particle();
  LogCapture log;
  EXPECT_TRUE(host->particles.setPaused(true));
  EXPECT_TRUE(system.isPaused());
  EXPECT_TRUE(host->particles.setPaused(false));
  EXPECT_FALSE(system.isPaused());
  EXPECT_TRUE(host->particles.restart());
  // Quietly, and a second push is no error.
  EXPECT_TRUE(host->particles.push());
  EXPECT_TRUE(log.messages().empty());
  host->particles.pop();
  EXPECT_FALSE(system.pushed());
  // The update pushes a shown system again.
  updateItem(*host);
  EXPECT_TRUE(system.pushed());
}

TEST_F(ItemParticlesTest, PlacesComeFromLettersAndPixels) {
  struct Case {
    const char* letters;
    float x, y;
  };
  const Case cases[] = {{"", 0.0f, 0.0f},
                        {"lt", -0.5f, -0.5f},
                        {"rb", 0.5f, 0.5f},
                        {"bx", 0.0f, 0.5f},
                        {"lr", 0.5f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    host->particles.relX = host->particles.relY = 0.3f;
    EXPECT_TRUE(host->particles.setRelativeLetters(c.letters));
    EXPECT_FLOAT_EQ(host->particles.relX, c.x);
    EXPECT_FLOAT_EQ(host->particles.relY, c.y);
  }
  EXPECT_FALSE(host->particles.setRelativeLetters(nullptr));
  host->particles.setRelX(25.0f);  // of 100 pixels
  host->particles.setRelY(-5.0f);  // of 50
  EXPECT_FLOAT_EQ(host->particles.relX, 0.25f);
  EXPECT_FLOAT_EQ(host->particles.relY, -0.1f);
}

TEST_F(ItemParticlesTest, ResetAndClearTakeTheSystemAway) {
  ASSERT_TRUE(host->particles.setParticle("fx"));
  host->particles.relX = 0.5f;
  host->particles.mask.border = 3;
  host->clear();
  EXPECT_FALSE(host->particles.hasParticle());
  ASSERT_TRUE(host->particles.setParticle("fx"));
  host->init();
  EXPECT_FALSE(host->particles.hasParticle());
  EXPECT_FLOAT_EQ(host->particles.relX, 0.0f);
  EXPECT_EQ(host->particles.mask.border, 0);
  EXPECT_EQ(host->particles.order, 0);
}

TEST_F(ItemParticlesTest, TheMaskPeriodIsReadFromTheParticleSection) {
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  ASSERT_TRUE(config.loadDefaults());
  readStillFrameSettings();
  EXPECT_FLOAT_EQ(particleMaskUpdatePeriod(), 0.3f);
  config.parseText({"[particle]", "sf_particle_mask_update_period = 2"}, true, true);
  readStillFrameSettings();
  EXPECT_FLOAT_EQ(particleMaskUpdatePeriod(), 2.0f);
  g_config = saved;
  readParticleMaskSetting();
  EXPECT_FLOAT_EQ(particleMaskUpdatePeriod(), 0.3f);
}

class ItemParticleStyleTest : public ItemParticlesTest {
 protected:
  // One column "s" of table "t" with the given rows among the globals.
  void column(const std::string& rows) {
    ScriptVariable parsed;
    std::string error;
    ASSERT_TRUE(
        readVariableSource("table style.text.t  s\n" + rows + "end\n", "test", parsed, error))
        << error;
    ScriptVariable* from = ScriptVariable::findByPath(&parsed, "style.text");
    ASSERT_NE(nullptr, from);
    ScriptVariable* root = variables.root(VAR_GLOBALS);
    ASSERT_TRUE(ScriptVariable::createPath(root, "style.text"));
    ScriptVariable* to = ScriptVariable::findByPath(root, "style.text");
    to->children().clear();
    for (ScriptVariable& table : from->children()) to->adoptChild(std::move(table));
  }
  bool apply(StillFrameScriptDataItem& item) {
    return item.setStyle(-1.0f, "t.s", nullptr, nullptr, nullptr, nullptr, nullptr, true);
  }
};

TEST_F(ItemParticleStyleTest, TheParticleKeysSetAndDriveTheSystem) {
  column(
      "  particle \"fx\"\n  particle_order 4\n  particle_power 0.5\n"
      "  particle_border 2.7\n  particle_mask true\n  particle_root \"rt\"\n"
      "  particle_pause true\n  particle_play_effect \"glow\"\n");
  ASSERT_TRUE(apply(*host));
  ASSERT_TRUE(host->particles.hasParticle());
  EXPECT_EQ(host->particles.order, 4);
  EXPECT_FLOAT_EQ(host->particles.mask.power, 0.5f);
  EXPECT_EQ(host->particles.mask.border, 2);
  EXPECT_TRUE(host->particles.mask.flags & StillFrameParticleMask::kEmit);
  EXPECT_FLOAT_EQ(host->particles.relX, 0.5f);
  EXPECT_FLOAT_EQ(host->particles.relY, -0.5f);
  EXPECT_TRUE(host->particles.particle()->isPaused());

  // A column without "particle_mask" turns the mask off.
  column("  particle_pause false\n");
  ASSERT_TRUE(apply(*host));
  EXPECT_FALSE(host->particles.mask.flags & StillFrameParticleMask::kEmit);
  EXPECT_FALSE(host->particles.particle()->isPaused());
}

TEST_F(ItemParticleStyleTest, ParticleKeysNeedParticlesAndTextItemsGetNone) {
  StillFrameScriptDataItem* label = data().create("label");
  label->text.symbols.assign(2, ParticleQuad{});
  column("  particle \"fx\"\n  particle_order 4\n");
  ASSERT_TRUE(apply(*label));
  EXPECT_FALSE(label->particles.hasParticle());
  EXPECT_EQ(label->particles.order, 0);

  LogCapture log;
  column("  particle \"nothing_here\"\n");
  EXPECT_FALSE(apply(*host));
  EXPECT_TRUE(
      log.has("Fail execute string func [this->particle.setParticle] for stillframe [glow]"));
}

}  // namespace
