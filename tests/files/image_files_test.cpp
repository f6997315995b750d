// Image files: the format recognised from the bytes, saving to files with
// their default extensions, and the export settings.
#include "files/image_files.h"

#include <gtest/gtest.h>

#include "core/config_store.h"
#include "core/file_mapping.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;
using imagetest::fill;
using imagetest::pattern;

namespace {

// Encodes the image in memory and returns the bytes. A gtest ASSERT needs a void function, so a
// failed save is only recorded here, and the bytes written so far are still returned.
Bytes saved(ImageBuffer& image, int kind) {
  MemoryStream out;
  EXPECT_TRUE(image.save(out, kind, 90));
  return Bytes(out.buffer(), out.buffer() + out.size());
}

}  // namespace

TEST(ImageFiles, TheFormatComesFromTheBytes) {
  ImageBuffer source;
  fill(source, 6, 4, 4, pattern);
  struct Case {
    int kind;
    int bytesPerPixel;
  } cases[] = {{ImageBuffer::SAVE_TGA, 4}, {ImageBuffer::SAVE_PNG, 4}, {ImageBuffer::SAVE_JPEG, 3}};
  for (const Case& c : cases) {
    Bytes file = saved(source, c.kind);
    ImageBuffer image;
    // Neither a name nor a kind is passed in, so the content alone has to tell the format.
    ASSERT_TRUE(image.loadFromMemory(file.data(), int32_t(file.size()), false)) << c.kind;
    EXPECT_EQ(6, image.width());
    EXPECT_EQ(4, image.height());
    EXPECT_EQ(c.bytesPerPixel, image.bytesPerPixel()) << c.kind;
    MemoryStream stream(file.data(), int32_t(file.size()));
    ImageBuffer again;
    ASSERT_TRUE(again.loadFromStream(stream, true));
    // Only a JPEG takes the alpha wish: it becomes four bytes per pixel.
    EXPECT_EQ(c.kind == ImageBuffer::SAVE_JPEG ? 4 : c.bytesPerPixel, again.bytesPerPixel());
    EXPECT_EQ(6, again.width());
  }
}

TEST(ImageFiles, LoadsFromMappedViews) {
  TempDir dir;
  ImageBuffer colour, mask;
  fill(colour, 6, 4, 3, pattern);
  fill(mask, 6, 4, 4, pattern);
  // The name has no extension; saving adds .tga, which is why the mapping below opens colour.tga.
  ASSERT_TRUE(colour.saveToFile(dir.enginePath("colour"), ImageBuffer::SAVE_TGA, 0));
  ASSERT_TRUE(mask.saveToFile(dir.enginePath("mask"), ImageBuffer::SAVE_PNG, 0));

  FileMapView view;
  ImageBuffer image;
  EXPECT_FALSE(image.loadFromMap(view, false));  // nothing mapped
  EXPECT_FALSE(image.loadAlphaFromView(view, false));
  ASSERT_TRUE(view.ownMapping().open(dir.enginePath("colour.tga"), false));
  ASSERT_TRUE(view.map(0, 0));
  ASSERT_TRUE(image.loadFromMap(view, false));
  EXPECT_EQ(imagetest::pixelBytes(colour), imagetest::pixelBytes(image));
  // The same view serves the second file, so the first one is let go before the next open.
  view.release();

  ASSERT_TRUE(view.ownMapping().open(dir.enginePath("mask.png"), false));
  ASSERT_TRUE(view.map(0, 0));
  // The image still holds the three-byte colours loaded above. Taking the alpha widens it to four
  // bytes and must not touch those colours, so the order of the two loads matters.
  ASSERT_TRUE(image.loadAlphaFromView(view, false));
  EXPECT_EQ(4, image.bytesPerPixel());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      Bytes want = imagetest::pixel(colour, x, y);
      // The expected pixel joins the three colour bytes of one file with the fourth byte of the
      // other.
      want.push_back(imagetest::pixel(mask, x, y)[3]);
      EXPECT_EQ(want, imagetest::pixel(image, x, y));
    }
  }
}

TEST(ImageFiles, UnknownAndTinyDataFail) {
  struct Case {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {{1, 2, 3}, "PNG READER: File could not be read"},
      {Bytes(40, 0x33), "Can't load image: unknown format of [40] bytes"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ImageBuffer image;
    EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), int32_t(c.bytes.size()), false));
    EXPECT_TRUE(log.has(c.message)) << c.message;
  }
  LogCapture log;
  ImageBuffer image;
  // No data at all must fail too and leave some message; the wording is left open.
  EXPECT_FALSE(image.loadFromMemory(nullptr, 0, false));
  EXPECT_FALSE(log.messages().empty());
}

TEST(ImageFiles, SaveToFileAddsTheDefaultExtension) {
  TempDir dir;
  ImageBuffer image;
  fill(image, 5, 3, 4, pattern);
  struct Case {
    const char* name;
    int kind;
    const char* extension;
    const char* written;
  } cases[] = {
      {"shot", ImageBuffer::SAVE_PNG, nullptr, "shot.png"},
      {"shot", ImageBuffer::SAVE_TGA, nullptr, "shot.tga"},
      {"shot", ImageBuffer::SAVE_JPEG, nullptr, "shot.jpg"},
      {"named.png", ImageBuffer::SAVE_PNG, nullptr, "named.png"},
      {"other", ImageBuffer::SAVE_PNG, ".dat", "other.dat"},
      {"given.dat", ImageBuffer::SAVE_PNG, ".dat", "given.dat"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(image.saveToFile(dir.enginePath(c.name), c.kind, 80, c.extension)) << c.name;
    std::string file = dir.readFile(c.written);
    ASSERT_FALSE(file.empty()) << c.written;
    // Only PNG is loaded back and compared byte for byte; JPEG is lossy and could not pass such a
    // check.
    if (c.kind == ImageBuffer::SAVE_PNG) {
      ImageBuffer back;
      ASSERT_TRUE(back.loadFromMemory(file.data(), int32_t(file.size()), false));
      EXPECT_EQ(imagetest::pixelBytes(image), imagetest::pixelBytes(back)) << c.written;
    }
  }
  // An empty result means there is no such file: the default extension was not added twice.
  EXPECT_TRUE(dir.readFile("shot.png.png").empty());
  EXPECT_STREQ(".tga", defaultImageExtension(0));
  // A kind past the known ones has no default extension, and callers get null.
  EXPECT_EQ(nullptr, defaultImageExtension(3));
}

TEST(ImageFiles, SaveToFileFailures) {
  TempDir dir;
  ImageBuffer image;
  fill(image, 2, 2, 3, pattern);
  LogCapture log;
  EXPECT_FALSE(image.saveToFile(dir.enginePath("x"), 7, 80));
  EXPECT_TRUE(log.contains("unknown kind [7]"));
  // A file stands where a folder of the path would have to be made.
  dir.writeFile("plain", "x");
  EXPECT_FALSE(image.saveToFile(dir.enginePath("plain\\folder\\x"), 2, 80));
  EXPECT_TRUE(log.contains("Can't create image file"));
}

TEST(ImageFiles, SaveToFileMakesFoldersAndWritesTheEncodedBytesAlone) {
  TempDir dir;
  ImageBuffer image;
  fill(image, 3, 2, 4, pattern);
  const Bytes expected = saved(image, ImageBuffer::SAVE_TGA);
  // The old file is three times as long as the new content, so a save that overwrote it without
  // shortening it would leave a tail of z bytes.
  dir.writeFile("old.tga", std::string(expected.size() * 3, 'z'));
  // Neither folder exists yet; saving has to make both levels.
  ASSERT_TRUE(image.saveToFile(dir.enginePath("new\\sub\\pic"), ImageBuffer::SAVE_TGA, 0));
  ASSERT_TRUE(image.saveToFile(dir.enginePath("old"), ImageBuffer::SAVE_TGA, 0));
  // Engine paths use backslashes, while the same files are read back here through host paths with
  // forward slashes.
  for (const char* name : {"new/sub/pic.tga", "old.tga"}) {
    const std::string file = readHostFile(dir.hostPath(name));
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected) << name;
  }
}

TEST(ExportSettings, CodeDefaultsBuiltInValuesAndEvenHitSize) {
  // The settings are read through this global pointer. The test puts its own values in it and sets
  // the old one back at the end, because `store` is a local object and would leave the pointer
  // dangling.
  ConfigStore* saved = g_config;
  // Without a store the defaults written in the code apply.
  g_config = nullptr;
  readExportSettings();
  EXPECT_EQ(90.0f, g_exportSettings.jpgQuality);
  EXPECT_EQ(800.0f, g_exportSettings.flashLosslessMaxSide);
  EXPECT_EQ(90.0f, g_exportSettings.flashJpgQuality);
  EXPECT_FALSE(g_exportSettings.flashLossless);
  EXPECT_EQ(255, g_exportSettings.cursorCenterTexelAlpharef);
  EXPECT_EQ(8, g_exportSettings.minHitSize);

  ConfigStore store;
  g_config = &store;
  // Now the values come from the store's built-in defaults, which differ from those in the code:
  // 78 instead of 90 for the JPEG quality.
  ASSERT_TRUE(store.loadDefaults());
  readExportSettings();
  EXPECT_EQ(78.0f, g_exportSettings.jpgQuality);
  EXPECT_EQ(300.0f, g_exportSettings.flashLosslessMaxSide);
  EXPECT_EQ(78.0f, g_exportSettings.flashJpgQuality);
  EXPECT_TRUE(g_exportSettings.flashLossless);

  struct Case {
    const char* line;
    int minHitSize;
  } cases[] = {{"min_hit_size = 9", 8}, {"min_hit_size = 12", 12}, {"min_hit_size = 1", 0}};
  for (const Case& c : cases) {
    // Clearing removes the built-in values and the previous case's line, so the flash quality has
    // no value of its own and has to come from jpg_quality.
    store.clear();
    store.parseText({"[export]", "jpg_quality = 55", c.line}, true, true);
    readExportSettings();
    EXPECT_EQ(c.minHitSize, g_exportSettings.minHitSize) << c.line;
    EXPECT_EQ(55.0f, g_exportSettings.flashJpgQuality);  // follows jpg_quality
  }
  g_config = saved;
}
