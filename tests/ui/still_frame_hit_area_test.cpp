// Hit areas over images of a small package made in the test, taken through
// the render core's image cache: the alpha test against "alpharef", images
// without alpha and slots without images, dilated masks with their margins,
// the atlas mapping, the lazy build and its rebuild, the uses given back,
// the module's no-hit state, the stored record and the dilation setting.
#include "ui/still_frame_hit_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"
#include "tests/files/database_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/ui/test_item_module.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

using Area = StillFrameHitArea;
using Item = StillFrameScriptDataItem;

// A four-byte PNG whose alpha is `alpha(x, y)`.
std::string hitPng(int w, int h, const std::function<uint8_t(int, int)>& alpha) {
  ImageBuffer image;
  EXPECT_TRUE(image.allocateFormat(w, h, true, false));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      p[0] = p[1] = p[2] = 90;
      p[3] = alpha(x, y);
    }
  }
  MemoryStream out;
  EXPECT_TRUE(image.savePng(out));
  return bytesOf(out);
}

// A JPEG: three bytes a pixel, no alpha.
std::string hitJpeg(int w, int h) {
  ImageBuffer image;
  EXPECT_TRUE(image.allocate(w, h, 3, -1));
  std::fill(image.pixels(), image.pixels() + image.size(), uint8_t(128));
  std::vector<uint8_t> out;
  EXPECT_TRUE(image.encodeJpeg(90, out));
  return std::string(out.begin(), out.end());
}

// Alphas of the 4 x 1 image "dots", pixel by pixel.
constexpr uint8_t kHitAreaDots[4] = {0, 5, 6, 255};
// Alpha of pixel (x, y) of the 4 x 4 image "sheet": distinct per pixel.
uint8_t hitSheetAlpha(int x, int y) { return uint8_t(10 + 16 * y + x); }

class StillFrameHitAreaTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    savedCore = g_renderCore;
    g_renderCore = &core;
    savedAlphaRef = stillFrameSettings().alphaRef;
    stillFrameSettings().alphaRef = 5.0f;
    const std::vector<FixtureFile> pngs = {
        {"dots", hitPng(4, 1, [](int x, int) { return kHitAreaDots[x]; })},
        {"sheet", hitPng(4, 4, hitSheetAlpha)},
        // Opaque only in its first column.
        {"button", hitPng(100, 50, [](int x, int) { return uint8_t(x == 0 ? 255 : 0); })},
        {"$hit_area_dilation", hitPng(10, 10, [](int, int) { return uint8_t(255); })},
    };
    writePackage("game.dat", {{".png", pngs}, {".jpg", {{"photo", hitJpeg(8, 8)}}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  void TearDown() override {
    stillFrameSettings().alphaRef = savedAlphaRef;
    g_renderCore = savedCore;
    // The core's owner lets its smoother go before the core is destroyed.
    core.debugCore.smoother.release();
    DatabaseTest::TearDown();
  }

  TargaImageCacheManager& cache() { return core.textureManager->imageCache(); }
  int32_t uses(const char* name) {
    const TargaImageCacheEntry* entry = cache().findEntry(name);
    return entry ? entry->useCount : -1000;
  }
  // An item of 40 x 10 at the origin showing `image` (null: none).
  Item& item(const char* image, uint32_t flags) {
    items.push_back(std::make_unique<Item>("probe"));
    Item& made = *items.back();
    made.setItemRect(0.0f, 0.0f, 40.0f, 10.0f);
    made.flags |= flags;
    if (image) made.image().source.setSource(made, image, 0, nullptr);
    return made;
  }

  RenderCore core;
  FileDatabase db;
  LogCapture log;
  std::vector<std::unique_ptr<Item>> items;

 private:
  RenderCore* savedCore = nullptr;
  float savedAlphaRef = 0.0f;
};

TEST_F(StillFrameHitAreaTest, AlphaTestedItemsAreHitWhereTheAlphaPassesAlpharef) {
  // Pixel k of "dots" covers x in [10k, 10k + 10) of the item.
  const struct {
    float alphaRef;
    int32_t x;
    bool hit;
  } cases[] = {
      {5.0f, 25, true},    // alpha 6 over the built-in 5
      {5.99f, 25, true},   //
      {6.0f, 25, false},   // not above
      {10.0f, 25, false},  // the code's default
      {5.0f, 15, false},   // alpha 5
      {4.0f, 15, true},    //
      {0.0f, 5, false},    // fully transparent: nothing is below 0
      {250.0f, 35, true},  // opaque
      {5.0f, 45, false},   // off the item
      {5.0f, -1, false},   //
  };
  for (const auto& c : cases) {
    stillFrameSettings().alphaRef = c.alphaRef;
    EXPECT_EQ(c.hit, item("dots", Item::kAlphaTest).hitTest(c.x, 5)) << c.alphaRef << " at " << c.x;
  }
  // Without "alpha_test" the rectangle counts, transparent or not.
  EXPECT_TRUE(item("dots", 0).hitTest(5, 5));
  EXPECT_FALSE(item("dots", 0).hitTest(45, 5));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameHitAreaTest, AnImageWithoutAlphaAndASlotWithoutImageAreSolid) {
  for (const char* image : {"photo", static_cast<const char*>(nullptr)}) {
    const char* label = image ? image : "no image";
    Item& probe = item(image, Item::kAlphaTest);
    for (int32_t x : {0, 20, 39}) EXPECT_TRUE(probe.hitTest(x, 5)) << label << " at " << x;
    EXPECT_FALSE(probe.hitTest(41, 5)) << label;
    EXPECT_FALSE(probe.hitTest(20, 11)) << label;
    EXPECT_TRUE(probe.image().source.hitArea.solid()) << label;
  }
  // The slot without an image looked nothing up.
  EXPECT_EQ(nullptr, cache().findEntry(""));
  EXPECT_EQ(1, uses("photo"));
}

TEST_F(StillFrameHitAreaTest, AModuleThatSaysSoIsNeverHitAndItsMatrixMovesTheItems) {
  const struct {
    uint32_t state;
    uint32_t flags;
    int32_t x;
    bool hit;
  } cases[] = {
      {0, 0, 105, true},  // the module's transform moves the item by 100
      {0, 0, 5, false},
      {0, Item::kDisableModule, 5, true},
      {0, Item::kDisableModule, 105, false},
      {StillFrameItemModule::kStateNoHit, 0, 105, false},
      {StillFrameItemModule::kStateNoHit, Item::kDisableModule, 5, false},
      {StillFrameItemModule::kStateNoHit, Item::kAlphaTest, 135, false},
      {StillFrameItemModule::kStateLoaded, Item::kAlphaTest, 135, true},
  };
  TestItemModule module;
  module.rect[2] = module.rect[3] = 2000.0f;
  module.world.t.x = 100.0f;
  for (const auto& c : cases) {
    module.state = c.state;
    Item& probe = item("dots", c.flags);
    probe.module = &module;
    EXPECT_EQ(c.hit, probe.hitTest(c.x, 5))
        << std::hex << c.state << " " << c.flags << " at " << std::dec << c.x;
  }
}

TEST_F(StillFrameHitAreaTest, AnAtlasSlotReadsItsRectangleOfTheSheet) {
  // The top-right quarter of the 4 x 4 sheet: columns 2..3, rows 0..1.
  const float atlas[4] = {0.5f, 0.0f, 1.0f, 0.5f};
  const uint32_t on = Area::kAtlasOn;
  const struct {
    uint32_t atlasFlags;
    float u, v;
    int column, row;
  } cases[] = {
      {0, 0.1f, 0.1f, 0, 0},  // no atlas: the whole sheet
      {on, 0.1f, 0.1f, 2, 0},
      {on, 0.9f, 0.9f, 3, 1},
      {on, 0.6f, 0.3f, 3, 0},
      // Rotated: u runs down the rectangle, v across it.
      {on | Area::kAtlasRotated, 0.1f, 0.9f, 3, 0},
      {on | Area::kAtlasRotated, 0.9f, 0.1f, 2, 1},
      // The atlas text is part of the name: the image is the rectangle.
      {on | Area::kAtlasWritten, 0.9f, 0.1f, 3, 0},
      // The right and bottom ends are the last texels.
      {0, 1.0f, 1.0f, 3, 3},
      {on | Area::kAtlasRotated, 0.0f, 1.0f, 3, 0},
  };
  for (const auto& c : cases) {
    Area area;
    area.setName("sheet");
    EXPECT_EQ(hitSheetAlpha(c.column, c.row), area.alphaAt(c.u, c.v, c.atlasFlags, atlas, false))
        << c.atlasFlags << " at " << c.u << "," << c.v;
    area.releaseImage();
  }
  EXPECT_EQ(0, uses("sheet"));
}

TEST_F(StillFrameHitAreaTest, ADilatedMaskHasMarginsAroundThePlainImage) {
  // "button" is 100 x 50 and the kernel 10 x 10, so the dilated image is
  // 110 x 60 (60 x 35 and the like for a part of it).
  const float half[4] = {0.0f, 0.0f, 1.0f, 0.5f};
  const uint32_t on = Area::kAtlasOn;
  const struct {
    const char* name;
    uint32_t atlasFlags;
    const char* resolved;
    float horizontal, vertical;
  } cases[] = {
      {"button", 0, ">mono;alphadilation=$hit_area_dilation;>button", 0.05f, 0.1f},
      {"button", on,
       ">mono;atlas=0.000000,0.000000,1.000000,0.500000,0;"
       "alphadilation=$hit_area_dilation;>button",
       0.05f, 0.2f},
      // The rectangle turned: 25 x 100, dilated 35 x 110.
      {"button", on | Area::kAtlasRotated,
       ">mono;atlas=0.000000,0.000000,1.000000,0.500000,1;alphadilation=$hit_area_dilation;"
       ">button",
       0.2f, 0.05f},
      // The name holds the atlas already: the plain image is the rectangle.
      {">atlas=0,0,1,0.5,0;>button", on | Area::kAtlasWritten,
       ">mono;atlas=0.000000,0.000000,1.000000,0.500000,0;"
       "alphadilation=$hit_area_dilation;>button",
       0.05f, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolved);
    Area area;
    area.setName(c.name);
    ASSERT_TRUE(area.build(true, c.atlasFlags, half));
    EXPECT_EQ(c.resolved, area.resolvedName);
    EXPECT_EQ(Area::kHasName | Area::kBuilt | Area::kBuiltDilated, area.flags);
    EXPECT_FLOAT_EQ(c.horizontal, area.marginLeft);
    EXPECT_FLOAT_EQ(c.horizontal, area.marginRight);
    EXPECT_FLOAT_EQ(c.vertical, area.marginTop);
    EXPECT_FLOAT_EQ(c.vertical, area.marginBottom);
    // The plain image's use went back at once; the mask keeps its own.
    EXPECT_EQ(0, uses(c.name));
    EXPECT_EQ(1, uses(c.resolved));
    area.releaseImage();
    EXPECT_EQ(0, uses(c.resolved));
  }
}

TEST_F(StillFrameHitAreaTest, ADilatedMaskIsHitInItsMargins) {
  // u = 0 lands on column 0.05 / 1.1 x 110 = 5 of the dilated mask, the
  // plain image's opaque first column; the kernel (value 90, its first
  // byte) reaches five columns to the left of it and five to the right.
  const struct {
    float u;
    bool extend;
    uint8_t alpha;
  } cases[] = {
      {0.0f, true, 255}, {0.0f, false, 255}, {-0.04f, true, 90}, {-0.04f, false, 0},
      {0.03f, true, 90}, {0.03f, false, 0},  {0.065f, true, 0},  {0.5f, true, 0},
  };
  Area area;
  area.setName("button");
  for (const auto& c : cases) {
    EXPECT_EQ(c.alpha, area.alphaAt(c.u, 0.5f, 0, nullptr, c.extend)) << c.u << " " << c.extend;
  }
  area.releaseImage();
}

TEST_F(StillFrameHitAreaTest, TheMaskIsBuiltAgainWhenTheExtendSettingChanges) {
  const std::string dilated = ">mono;alphadilation=$hit_area_dilation;>button";
  Area area;
  area.setName("button");
  EXPECT_TRUE(area.needsRebuild());
  EXPECT_EQ(255, area.alphaAt(0.0f, 0.5f, 0, nullptr, false));
  EXPECT_EQ(Area::kHasName | Area::kBuilt | Area::kBuiltPlain, area.flags);
  EXPECT_EQ("button", area.resolvedName);
  EXPECT_EQ(1, uses("button"));

  EXPECT_EQ(255, area.alphaAt(0.0f, 0.5f, 0, nullptr, true));
  EXPECT_EQ(Area::kHasName | Area::kBuilt | Area::kBuiltDilated, area.flags);
  EXPECT_EQ(dilated, area.resolvedName);
  EXPECT_EQ(0, uses("button"));
  EXPECT_EQ(1, uses(dilated.c_str()));
  // The same setting again keeps the mask.
  EXPECT_EQ(90, area.alphaAt(-0.04f, 0.5f, 0, nullptr, true));
  EXPECT_EQ(1, uses(dilated.c_str()));

  EXPECT_EQ(0, area.alphaAt(-0.04f, 0.5f, 0, nullptr, false));
  EXPECT_EQ("button", area.resolvedName);
  EXPECT_EQ(0.0f, area.marginLeft);
  EXPECT_EQ(1, uses("button"));
  EXPECT_EQ(0, uses(dilated.c_str()));

  // An image without alpha built solid follows the setting as well.
  Area photo;
  photo.setName("photo");
  EXPECT_EQ(255, photo.alphaAt(0.5f, 0.5f, 0, nullptr, false));
  EXPECT_TRUE(photo.solid());
  EXPECT_EQ(255, photo.alphaAt(0.5f, 0.5f, 0, nullptr, true));
  EXPECT_NE(0u, photo.flags & Area::kBuiltDilated);
  EXPECT_GT(photo.marginLeft, 0.0f);
  EXPECT_EQ(0, uses("photo"));
  photo.releaseImage();
  area.releaseImage();
}

TEST_F(StillFrameHitAreaTest, PointsFarOffAnUnbuiltMaskAreRefusedWithoutBuilding) {
  const float nan = std::nanf("");
  const struct {
    float u, v;
    bool builds;
  } cases[] = {
      {-0.2f, 0.5f, false}, {0.5f, 1.2f, false},  {nan, 0.5f, false}, {0.5f, -0.11f, false},
      {-0.1f, 0.5f, true},  {1.05f, 1.05f, true}, {0.5f, 0.5f, true},
  };
  for (const auto& c : cases) {
    Area area;
    area.setName("sheet");
    const uint8_t alpha = area.alphaAt(c.u, c.v, 0, nullptr, false);
    EXPECT_EQ(c.builds, !area.needsRebuild()) << c.u << "," << c.v;
    EXPECT_EQ(c.builds ? 1 : -1000, uses("sheet")) << c.u << "," << c.v;
    if (!(c.u >= 0.0f && c.u <= 1.0f && c.v >= 0.0f && c.v <= 1.0f)) {
      EXPECT_EQ(0, alpha) << c.u << "," << c.v;
    }
    area.releaseImage();
    // A built mask answers off its image too, with nothing there.
    if (c.builds) {
      area.alphaAt(0.5f, 0.5f, 0, nullptr, false);
      EXPECT_EQ(0, area.alphaAt(-0.2f, 0.5f, 0, nullptr, false));
      EXPECT_FALSE(area.needsRebuild());
      area.releaseImage();
    }
  }
}

TEST_F(StillFrameHitAreaTest, AMissingImageIsHitNowhereAndNotLookedForAgain) {
  // A name without a file, and one whose prefix does not parse.
  for (const char* name : {"nowhere", ">foo;>x"}) {
    for (bool extend : {false, true}) {
      Area area;
      area.setName(name);
      log.clear();
      EXPECT_EQ(0, area.alphaAt(0.5f, 0.5f, 0, nullptr, extend)) << name << " " << extend;
      EXPECT_FALSE(area.solid()) << name << " " << extend;
      EXPECT_TRUE(area.needsRebuild()) << name << " " << extend;
      // The failure was reported once; further tests stay quiet and fail.
      const size_t reported = log.messages().size();
      EXPECT_GT(reported, 0u) << name << " " << extend;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(0, area.alphaAt(0.5f, 0.5f, 0, nullptr, extend));
      EXPECT_EQ(reported, log.messages().size()) << name << " " << extend;
      EXPECT_FALSE(area.build(extend, 0, nullptr)) << name << " " << extend;
      area.releaseImage();
    }
  }
  // No cache entry was made for a text that names no image.
  EXPECT_EQ(nullptr, cache().findEntry(""));
  // Without an image cache nothing can be built.
  g_renderCore = nullptr;
  Area area;
  area.setName("dots");
  EXPECT_EQ(0, area.alphaAt(0.5f, 0.5f, 0, nullptr, false));
  g_renderCore = &core;
}

TEST_F(StillFrameHitAreaTest, EveryWayOfLettingTheMaskGoGivesItsUseBack) {
  const std::function<void(Item&)> drops[] = {
      [](Item& probe) { probe.image().source.hitArea.releaseImage(); },
      [](Item& probe) { probe.image().source.hitArea.reset(); },
      [](Item& probe) { probe.image().source.release(); },
      [](Item& probe) { probe.image().source.setSource(probe, "photo", 0, nullptr); },
      [](Item& probe) { probe.clear(); },
  };
  for (const auto& drop : drops) {
    Item& probe = item("dots", Item::kAlphaTest);
    ASSERT_TRUE(probe.hitTest(35, 5));
    EXPECT_EQ(1, uses("dots"));
    ASSERT_NE(nullptr, probe.image().source.hitArea.image);
    drop(probe);
    EXPECT_EQ(0, uses("dots"));
    EXPECT_EQ(nullptr, probe.image().source.hitArea.image);
    EXPECT_TRUE(probe.image().source.hitArea.needsRebuild());
  }
}

// The record of an area, field by field: flags 0x37, "ring", margins 0.5,
// 0.25, 1 and 2, hit point (0.125, 0.75).
std::string hitAreaGolden(const char* flags) {
  return hex(flags) + hex("04 00") + "ring" +
         hex("00 00 00 3f  00 00 80 3e  00 00 80 3f  00 00 00 40  00 00 00 3e  00 00 40 3f");
}

int32_t hitAreaRead(Area& area, const std::string& bytes) {
  MemoryStream stream;
  fillStream(stream, bytes);
  return area.load(stream);
}

TEST_F(StillFrameHitAreaTest, TheRecordHoldsItsFieldsInOrderAndReadsBackWithoutTheBuild) {
  Area area;
  area.setName("sheet");
  ASSERT_EQ(hitSheetAlpha(0, 0), area.alphaAt(0.0f, 0.0f, 0, nullptr, false));
  const std::string stored = hitAreaGolden("37 00 00 00");
  ASSERT_EQ(34u, stored.size());
  EXPECT_EQ(34, hitAreaRead(area, stored));
  // Reading let the built mask go and kept only the name bit.
  EXPECT_EQ(0, uses("sheet"));
  EXPECT_EQ(nullptr, area.image);
  EXPECT_EQ(0x01u, area.flags);
  EXPECT_EQ("ring", area.name);
  EXPECT_EQ(0.5f, area.marginLeft);
  EXPECT_EQ(0.25f, area.marginRight);
  EXPECT_EQ(1.0f, area.marginTop);
  EXPECT_EQ(2.0f, area.marginBottom);
  EXPECT_EQ(0.125f, area.cx);
  EXPECT_EQ(0.75f, area.cy);
  MemoryStream out;
  EXPECT_EQ(34, area.save(out));
  EXPECT_EQ(hexOf(hitAreaGolden("01 00 00 00")), hexOf(streamBytes(out)));
}

TEST_F(StillFrameHitAreaTest, TruncatedAndMutatedRecordsFailCleanly) {
  const std::string stored = hitAreaGolden("01 00 00 00");
  for (size_t n = 0; n < stored.size(); ++n) {
    Area area;
    log.clear();
    EXPECT_LT(hitAreaRead(area, stored.substr(0, n)), 0) << n;
    EXPECT_TRUE(log.has("StillFrame hit area record is truncated")) << n;
  }
  StreamMutator mutator(0x5112);
  int readable = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string mutated = mutator.mutate(stored, 0);
    Area area;
    const int32_t result = hitAreaRead(area, mutated);
    if (result < 0) continue;
    ++readable;
    EXPECT_LE(result, int32_t(mutated.size()));
    EXPECT_EQ(0u, area.flags & Area::kBuildState);
    EXPECT_LE(area.name.size(), Area::kNameMax);
    // Whatever was read writes a record that reads back as itself, and
    // tests without trouble.
    MemoryStream again;
    const int32_t written = area.save(again);
    Area copy;
    EXPECT_EQ(written, hitAreaRead(copy, streamBytes(again)));
    MemoryStream twice;
    copy.save(twice);
    EXPECT_EQ(hexOf(streamBytes(again)), hexOf(streamBytes(twice)));
    area.alphaAt(0.5f, 0.5f, 0, nullptr, i % 2 == 0);
    area.releaseImage();
  }
  EXPECT_GT(readable, 100);
}

TEST_F(StillFrameHitAreaTest, TheDilationImageIsReadJustBeforeTheModuleSettings) {
  ConfigStore config;
  config.loadDefaults();
  config.parseText({"[game]", "hit_dilation_image = kernel5"}, true, true);
  ConfigStore* savedConfig = g_config;
  g_config = &config;
  ASSERT_TRUE(connectRenderSettingsReader("readHitDilationSetting", readHitDilationSetting));
  std::vector<std::string> readers;
  setRenderSettingsReaderTrace([&](const char* name) { readers.push_back(name); });
  loadRenderSettings();
  setRenderSettingsReaderTrace(nullptr);
  EXPECT_EQ("kernel5", hitDilationImage());
  const auto at = std::find(readers.begin(), readers.end(), "readHitDilationSetting");
  ASSERT_TRUE(at != readers.end() && at + 1 != readers.end());
  EXPECT_EQ("readSfModuleSettings", *(at + 1));

  // The dilated mask names that kernel.
  Area area;
  area.setName("button");
  area.build(true, 0, nullptr);
  EXPECT_EQ(">mono;alphadilation=kernel5;>button", area.resolvedName);
  area.releaseImage();

  // Without the key the default name comes back.
  ConfigStore defaults;
  defaults.loadDefaults();
  g_config = &defaults;
  readHitDilationSetting();
  EXPECT_EQ("$hit_area_dilation", hitDilationImage());
  connectRenderSettingsReader("readHitDilationSetting", nullptr);
  g_config = savedConfig;
}

}  // namespace
