// The image cache on a small package of ".jpg" and ".png" images made in the
// test: the decode of each file combination, derived names, the busy rule
// after a failure, the ageing on an injected world clock, and a mutation
// loop over the image bytes.
#include "render/targa_image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/database_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kPng = TargaImageCacheItem::kPngExists;
constexpr uint32_t kJpg = TargaImageCacheItem::kJpgExists;
constexpr uint32_t kDerived = TargaImageCacheItem::kDerived;
constexpr uint32_t kAlpha = TargaImageCacheItem::kAlpha;

// Alpha of pixel (x, y) in the test images: distinct per pixel.
uint8_t alphaAt(int x, int y) { return uint8_t(17 + 40 * x + 90 * y); }

// A flat-coloured image (JPEG keeps flat colour nearly exact).
std::string jpegBytes(int w, int h) {
  ImageBuffer image;
  EXPECT_TRUE(image.allocate(w, h, 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      p[0] = 40;  // B, G, R
      p[1] = 120;
      p[2] = 200;
    }
  }
  std::vector<uint8_t> out;
  EXPECT_TRUE(image.encodeJpeg(95, out));
  return std::string(out.begin(), out.end());
}

// A four-byte image with the test alpha; `alphaOnly` writes a grey PNG of
// the alpha, otherwise the whole image.
std::string pngBytes(int w, int h, bool alphaOnly) {
  ImageBuffer image;
  EXPECT_TRUE(image.allocateFormat(w, h, true, false));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 77;
      p[3] = alphaAt(x, y);
    }
  }
  MemoryStream out;
  EXPECT_TRUE(image.savePng(out, alphaOnly));
  return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
}

std::vector<uint8_t> headerOf(const ImageBuffer& image) {
  return std::vector<uint8_t>(image.block(), image.block() + ImageBuffer::kHeaderSize);
}

// The header of a plain top-down TGA of 4 x 2 pixels, field by field.
std::vector<uint8_t> tgaHeader4x2(uint8_t bits, uint8_t descriptor) {
  return {0, 0, 2,          // id length, no colour map, type 2 (plain)
          0, 0, 0, 0, 0,    // colour map: first, length, entry size
          0, 0, 0, 0,       // x and y origin
          4, 0, 2, 0,       // width 4, height 2
          bits, descriptor};
}

class ImageCacheTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    savedTime = g_gameTime;
    g_gameTime = &time;
    savedStartup = clockStartupMode();
    setClockStartupMode(false);
    cache.ageAccumulator = 0.0;
  }
  void TearDown() override {
    cache.destroyEntries();
    setClockStartupMode(savedStartup);
    g_gameTime = savedTime;
    DatabaseTest::TearDown();
  }

  void usePackage(std::vector<FixtureFile> jpgs, std::vector<FixtureFile> pngs) {
    writePackage("game.dat", {{".jpg", std::move(jpgs)}, {".png", std::move(pngs)}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  // One pass of the ageing at world time `now`.
  void agePass(double now) {
    time.real1.total = now;
    time.real1.delta = 1.0;
    cache.ageCache();
  }

  FileDatabase db;
  GameTime time;
  TargaImageCacheManager cache;
  LogCapture log;

 private:
  GameTime* savedTime = nullptr;
  bool savedStartup = true;
};

struct DecodeCase {
  const char* name;
  bool ok;
  int32_t width, height, bytesPerPixel;
  uint32_t flags;
  const char* message;  // a line the decode logs, or ""
};

TEST_F(ImageCacheTest, DecodesEachFileCombination) {
  usePackage({{"both", jpegBytes(4, 2)},
              {"jpgonly", jpegBytes(4, 2)},
              {"mismatch", jpegBytes(4, 2)},
              {"badjpg", "not an image at all"},
              {"packed", jpegBytes(4, 2), true}},
             {{"both", pngBytes(4, 2, true)},
              {"packed", pngBytes(4, 2, true), true},
              {"pngonly", pngBytes(4, 2, false)},
              {"mismatch", pngBytes(3, 2, true)},
              {"badpng", "\x89PNG\r\n\x1a\n broken"},
              {"fakepng", jpegBytes(4, 2)}});
  const DecodeCase cases[] = {
      {"both", true, 4, 2, 4, kPng | kJpg | kAlpha, ""},
      {"jpgonly", true, 4, 2, 3, kJpg, ""},
      // Stored as compressed blocks in the package.
      {"packed", true, 4, 2, 4, kPng | kJpg | kAlpha, ""},
      {"pngonly", true, 4, 2, 4, kPng | kAlpha, ""},
      {"mismatch", true, 4, 2, 3, kPng | kJpg | kAlpha,
       "Can't load alpha channel data from file mismatch.png"},
      {"missing", false, 0, 0, 0, 0, "Missed texture [missing] (.jpg) or (.png)"},
      {"badjpg", false, 0, 0, 0, 0, "Fail read TGA Cache item [badjpg] header"},
      {"badpng", false, 0, 0, 0, 0, "Fail read TGA Cache item [badpng] header"},
      // A ".png" alone must hold a PNG.
      {"fakepng", false, 0, 0, 0, 0, "Fail read TGA Cache item [fakepng] header"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    TargaImageCacheItem* item = cache.acquire(c.name);
    if (*c.message) {
      EXPECT_TRUE(log.has(c.message));
    }
    if (!c.ok) {
      EXPECT_EQ(item, nullptr);
      EXPECT_TRUE(log.has(std::string("Fail read TGA Cache item [") + c.name + "] header"));
      continue;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags, c.flags);
    EXPECT_EQ(item->image.width(), c.width);
    EXPECT_EQ(item->image.height(), c.height);
    ASSERT_EQ(item->image.bytesPerPixel(), c.bytesPerPixel);
    const uint8_t bits = uint8_t(8 * c.bytesPerPixel);
    EXPECT_EQ(headerOf(item->image), tgaHeader4x2(bits, c.bytesPerPixel == 4 ? 0x28 : 0x20));
    EXPECT_EQ(cache.findEntry(c.name)->useCount, 1);
  }
}

TEST_F(ImageCacheTest, JpegTakesItsAlphaFromThePng) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {{"grass", pngBytes(4, 2, true)}});
  TargaImageCacheItem* item = cache.acquire("grass");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->image.bytesPerPixel(), 4);
  EXPECT_TRUE(item->image.hasAlpha());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = item->image.pixelAt(x, y);
      EXPECT_EQ(p[3], alphaAt(x, y)) << x << "," << y;
      // The colour comes from the JPEG, not the PNG (whose red is 77).
      EXPECT_NEAR(p[2], 200, 6);
      EXPECT_NEAR(p[1], 120, 6);
    }
  }
}

TEST_F(ImageCacheTest, PngAloneIsTheWholeImage) {
  usePackage({}, {{"icon", pngBytes(4, 2, false)}});
  TargaImageCacheItem* item = cache.acquire("icon");
  ASSERT_NE(item, nullptr);
  const uint8_t* p = item->image.pixelAt(3, 1);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[2], 77);
  EXPECT_EQ(p[3], alphaAt(3, 1));
}

TEST_F(ImageCacheTest, MixedCaseNamesShareTheLowerCaseEntry) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {});
  TargaImageCacheItem* item = cache.acquire("Grass");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(cache.acquire("grass"), item);
  EXPECT_EQ(cache.count(), 1);
  EXPECT_EQ(cache.findEntry("GRASS")->useCount, 2);
}

TEST_F(ImageCacheTest, DerivedNameAppliesItsFunctionsAndDropsTheBaseUse) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {{"grass", pngBytes(4, 2, true)}});
  TargaImageCacheItem* item = cache.acquire(">mono;>grass");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->flags, kPng | kJpg | kAlpha | kDerived);
  ASSERT_EQ(item->image.bytesPerPixel(), 1);
  ASSERT_EQ(item->image.width(), 4);
  ASSERT_EQ(item->image.height(), 2);
  EXPECT_EQ(*item->image.pixelAt(2, 1), alphaAt(2, 1));
  TargaImageCacheEntry* base = cache.findEntry("grass");
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->holder.headerLoaded());
  EXPECT_EQ(base->useCount, 0);
  EXPECT_EQ(cache.findEntry(">mono;>grass")->useCount, 1);
  // The entries stay sorted by name.
  EXPECT_STREQ(cache.entryAt(0)->holder.name(), ">mono;>grass");
  EXPECT_STREQ(cache.entryAt(1)->holder.name(), "grass");
}

TEST_F(ImageCacheTest, FailedFunctionsOrBaseFailTheDerivedEntry) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {});
  // Mono of a three-byte image is fine; an atlas of nothing is not.
  EXPECT_EQ(cache.acquire(">atlas=0.5,0,0.5,1,0;>grass"), nullptr);
  EXPECT_TRUE(log.has("Fail while load TGA Cache item [>atlas=0.5,0,0.5,1,0;>grass] header"));
  EXPECT_EQ(cache.acquire(">mono;>nothing"), nullptr);
  EXPECT_TRUE(log.has("Fail read TGA Cache item [>mono;>nothing] header"));
  EXPECT_EQ(cache.acquire(">foo;>grass"), nullptr);
  EXPECT_TRUE(log.has("Fail read TGA Cache item [>foo;>grass] header"));
}

TEST_F(ImageCacheTest, FailedEntryAnswersNullWithoutAnotherAttempt) {
  usePackage({{"broken", "garbage bytes"}}, {});
  for (const char* name : {"missing", "broken", ">mono;>missing"}) {
    SCOPED_TRACE(name);
    log.clear();
    EXPECT_EQ(cache.acquire(name), nullptr);
    const size_t first = log.messages().size();
    EXPECT_GT(first, 0u);
    EXPECT_TRUE(cache.findEntry(name)->holder.isBusy());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.acquire(name), nullptr);
    // No second decode: nothing more was logged.
    EXPECT_EQ(log.messages().size(), first);
    EXPECT_EQ(cache.findEntry(name)->useCount, 0);
  }
}

TEST_F(ImageCacheTest, UseCountsFollowAcquireReleaseAndReset) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {});
  cache.acquire("grass");
  cache.acquire("grass");
  cache.releaseUse("grass");
  TargaImageCacheEntry* entry = cache.findEntry("grass");
  EXPECT_EQ(entry->useCount, 1);
  entry->deadline = 12.0;
  cache.resetUse("grass");
  EXPECT_EQ(entry->useCount, 0);
  EXPECT_EQ(entry->deadline, 0.0);
  // Unknown names are ignored.
  cache.releaseUse("nobody");
  cache.resetUse("nobody");
  EXPECT_EQ(cache.count(), 1);
}

TEST_F(ImageCacheTest, DilationMaskComesFromTheCacheWithoutKeepingAUse) {
  usePackage({}, {{"halo", pngBytes(4, 2, false)}});
  const ImageBuffer* mask = cache.dilationMask("halo");
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width(), 4);
  EXPECT_EQ(cache.findEntry("halo")->useCount, 0);
  EXPECT_EQ(cache.dilationMask("nothing"), nullptr);
}

TEST_F(ImageCacheTest, AlphaDilationOfADerivedNameReadsItsMaskFromTheCache) {
  usePackage({{"grass", jpegBytes(4, 2)}},
             {{"grass", pngBytes(4, 2, true)}, {"halo", pngBytes(4, 2, false)}});
  TextureFunctionList::setImageSource(&cache);
  TargaImageCacheItem* item = cache.acquire(">alphadilation=halo;>grass");
  TextureFunctionList::setImageSource(nullptr);
  ASSERT_NE(item, nullptr);
  // Padded by the mask's size.
  EXPECT_EQ(item->image.width(), 8);
  EXPECT_EQ(item->image.height(), 4);
  ASSERT_NE(cache.findEntry("halo"), nullptr);
  EXPECT_EQ(cache.findEntry("halo")->useCount, 0);
  EXPECT_FALSE(log.contains("Required dilation mask image"));

  // A cache that goes away takes itself out as the mask source.
  {
    TargaImageCacheManager passing;
    TextureFunctionList::setImageSource(&passing);
  }
  EXPECT_EQ(TextureFunctionList::imageSource(), nullptr);
}

TEST_F(ImageCacheTest, AgeingReleasesAnUnusedEntryThirtySecondsAfterFindingIt) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {});
  ASSERT_NE(cache.acquire("grass"), nullptr);
  TargaImageCacheEntry* entry = cache.findEntry("grass");

  agePass(100.0);  // in use: no deadline
  EXPECT_EQ(entry->deadline, 0.0);
  entry->deadline = 5.0;
  agePass(101.0);  // in use clears a stale deadline
  EXPECT_EQ(entry->deadline, 0.0);

  cache.releaseUse("grass");
  agePass(200.0);
  EXPECT_EQ(entry->deadline, 230.0);
  agePass(230.0);  // not yet past
  EXPECT_TRUE(entry->holder.headerLoaded());
  entry->holder.flags |= ResourceHolderBase::kAllocated | ResourceHolderBase::kDataInMemory;
  log.clear();
  agePass(230.5);
  EXPECT_FALSE(entry->holder.headerLoaded());
  EXPECT_EQ(entry->holder.resource, nullptr);
  EXPECT_EQ(entry->holder.flags, 0u);
  EXPECT_TRUE(log.has("Release TGA Cache item [grass]"));

  // A released entry decodes again on the next acquire.
  TargaImageCacheItem* again = cache.acquire("grass");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->image.width(), 4);
  EXPECT_EQ(entry->deadline, 0.0);
}

TEST_F(ImageCacheTest, AgeingRunsOncePerSecondOfWorldTime) {
  usePackage({}, {});
  cache.findOrCreate("a");
  time.real1.total = 50.0;
  time.real1.delta = 0.5;
  cache.ageCache();
  EXPECT_EQ(cache.findEntry("a")->deadline, 0.0);
  cache.ageCache();  // the second half second completes one
  EXPECT_EQ(cache.findEntry("a")->deadline, 80.0);
  EXPECT_EQ(cache.ageAccumulator, 0.0);
  time.real1.delta = 5.0;  // a long frame gives one pass and is then dropped
  cache.ageCache();
  EXPECT_EQ(cache.ageAccumulator, 0.0);
}

TEST_F(ImageCacheTest, AgeingVisitsAQuarterOfTheEntriesAndAtMostFifty) {
  usePackage({}, {});
  const struct {
    int entries;
    int visits;
  } cases[] = {{1, 1}, {3, 1}, {4, 2}, {8, 3}, {100, 26}, {199, 50}, {200, 50}, {400, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    cache.destroyEntries();
    for (int i = 0; i < c.entries; ++i) {
      cache.findOrCreate(("e" + std::to_string(1000 + i)).c_str());
    }
    agePass(10.0);
    int counting = 0;
    for (int i = 0; i < cache.count(); ++i) counting += cache.entryAt(i)->deadline != 0.0 ? 1 : 0;
    EXPECT_EQ(counting, c.visits);
    // The next pass continues where this one stopped.
    if (c.entries >= 2 * c.visits) {
      EXPECT_EQ(cache.entryAt(c.visits)->deadline, 0.0);
      agePass(11.0);
      EXPECT_EQ(cache.entryAt(c.visits)->deadline, 41.0);
    }
  }
}

TEST_F(ImageCacheTest, DestroyReleasesEveryEntry) {
  usePackage({{"grass", jpegBytes(4, 2)}}, {});
  ASSERT_NE(cache.acquire(">mono;>grass"), nullptr);
  log.clear();
  cache.destroyEntries();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_TRUE(log.has("Release TGA Cache item [grass]"));
  EXPECT_TRUE(log.has("Release TGA Cache item [>mono;>grass]"));
}

// Mutated image bytes through the decode: every entry ends with an image
// whose header matches it, or with null and a logged failure.
TEST_F(ImageCacheTest, MutatedImageBytesNeverCrashTheDecode) {
  const std::string seeds[] = {jpegBytes(4, 2), pngBytes(4, 2, true), pngBytes(4, 2, false)};
  std::mt19937 random(2604);
  std::vector<FixtureFile> jpgs;
  std::vector<FixtureFile> pngs;
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    std::string bytes = seeds[random() % 3];
    const int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = char(random()); break;
        case 1: bytes.resize(std::max<size_t>(1, at)); break;
        default: bytes.insert(at, std::string(1 + random() % 8, char(random()))); break;
      }
    }
    const std::string name = "m" + std::to_string(1000 + i);
    names.push_back(name);
    // Mutated colour with a sound alpha, sound colour with a mutated alpha,
    // or a mutated image alone.
    switch (i % 3) {
      case 0:
        jpgs.emplace_back(name, bytes);
        pngs.emplace_back(name, seeds[1]);
        break;
      case 1:
        jpgs.emplace_back(name, seeds[0]);
        pngs.emplace_back(name, bytes);
        break;
      default: pngs.emplace_back(name, bytes); break;
    }
  }
  usePackage(jpgs, pngs);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    log.clear();
    TargaImageCacheItem* item = cache.acquire(name.c_str());
    if (!item) {
      EXPECT_TRUE(log.contains("[" + name + "]"));
      continue;
    }
    const ImageBuffer& image = item->image;
    ASSERT_NE(image.block(), nullptr);
    EXPECT_EQ(image.block()[12] | image.block()[13] << 8, image.width());
    EXPECT_EQ(image.block()[16], 8 * image.bytesPerPixel());
    // A derived view of it must decode or fail cleanly too.
    cache.acquire((">clamp;mono;>" + name).c_str());
  }
}

}  // namespace
