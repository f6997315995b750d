// The image buffer: allocation and fills, copies and rectangles, alpha and
// channel operations, 32-bit conversion, the row helpers and cursors.
#include "files/image_buffer.h"

#include <gtest/gtest.h>

#include "platform/cursor.h"
#include "tests/files/image_test_util.h"
#include "tests/support/test_support.h"

using imagetest::Bytes;
using imagetest::fill;
using imagetest::pattern;
using imagetest::pixel;

// The fill value has no effect on three-byte pixels: none of the 48 bytes may come out as 0x7F.
// The pitch is 4 * 3 = 12, with no padding.
TEST(ImageBufferAllocate, ThreeBytePixelsAreNotFilled) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(4, 4, 3, 0x7F));
  EXPECT_EQ(48, image.size());
  EXPECT_EQ(12, image.pitch());
  EXPECT_FALSE(image.hasAlpha());
  for (uint8_t b : imagetest::pixelBytes(image)) EXPECT_NE(0x7F, b);
}

TEST(ImageBufferAllocate, FillsOneAndFourBytePixels) {
  ImageBuffer four;
  ASSERT_TRUE(four.allocate(4, 4, 4, 0x11223344));
  EXPECT_EQ(64, four.size());
  EXPECT_TRUE(four.hasAlpha());
  for (int i = 0; i < 16; ++i) {
    // The fill is laid down low byte first, so its top byte, 0x11, lands in the fourth byte, the
    // alpha.
    EXPECT_EQ((Bytes{0x44, 0x33, 0x22, 0x11}), pixel(four, i % 4, i / 4));
  }
  ImageBuffer one;
  // One-byte pixels take the low byte of the fill: 0x17F becomes 0x7F.
  ASSERT_TRUE(one.allocate(3, 2, 1, 0x17F));
  EXPECT_TRUE(one.hasAlpha());
  EXPECT_EQ(Bytes(6, 0x7F), imagetest::pixelBytes(one));
}

TEST(ImageBufferAllocate, KeepsTheBytesItHeldAndFreesAtZero) {
  ImageBuffer image;
  ASSERT_TRUE(image.allocate(2, 1, 4, 0x01020304));
  // No fill value is passed, so the bytes already held stay. The width is still 2, and pixel (1,
  // 0) remains at bytes 4 to 7.
  ASSERT_TRUE(image.allocate(2, 2, 4));
  EXPECT_EQ((Bytes{4, 3, 2, 1}), pixel(image, 1, 0));
  // A zero side counts as success, but it releases the block and leaves a null pointer.
  ASSERT_TRUE(image.allocate(0, 5, 4));
  EXPECT_EQ(0, image.size());
  EXPECT_EQ(nullptr, image.block());
}

TEST(ImageBufferAllocate, RefusesImpossibleSizes) {
  struct Case {
    int w, h, bpp;
  } cases[] = {{-1, 4, 4}, {4, -1, 4}, {4, 4, 2}, {4, 4, 0}, {8193, 8192, 4}};
  for (const Case& c : cases) {
    LogCapture log;
    ImageBuffer image;
    EXPECT_FALSE(image.allocate(c.w, c.h, c.bpp)) << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_TRUE(log.contains("Can't allocate image"));
    // A refused allocation leaves the new image without dimensions.
    EXPECT_EQ(0, image.width());
  }
}

TEST(ImageBufferCopy, CopyFromAndCopyPixelsTakeFormatAndBytes) {
  ImageBuffer source;
  fill(source, 3, 2, 4, pattern);
  ImageBuffer a, b;
  ASSERT_TRUE(a.copyFrom(source));
  ASSERT_TRUE(b.copyPixels(source));
  // Both copies start as empty images, so size, format and flags must come from the source along
  // with the bytes.
  for (const ImageBuffer* copy : {&a, &b}) {
    EXPECT_EQ(3, copy->width());
    EXPECT_EQ(2, copy->height());
    EXPECT_EQ(4, copy->bytesPerPixel());
    EXPECT_EQ(source.flags(), copy->flags());
    EXPECT_EQ(imagetest::pixelBytes(source), imagetest::pixelBytes(*copy));
  }
  ImageBuffer empty;
  ASSERT_TRUE(b.copyPixels(empty));  // nothing to copy: unchanged
  EXPECT_EQ(3, b.width());
}

TEST(ImageBufferCopy, RectanglesWithAndWithoutTranspose) {
  ImageBuffer source;
  fill(source, 5, 4, 3, pattern);
  for (bool transpose : {false, true}) {
    ImageBuffer part;
    // The size of `part` sets the size of the rectangle. Its sides differ, so swapped axes can't
    // go unnoticed.
    part.allocate(2, 3, 3);
    ASSERT_TRUE(source.copyRect(part, 1, 1, transpose));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 2; ++c) {
        // With transpose a row of `part` runs down the source: pixel (c, r) comes from (1 + r, 1 +
        // c), and the 2 x 3 part covers columns 1 to 3 and rows 1 to 2.
        int sx = transpose ? 1 + r : 1 + c;
        int sy = transpose ? 1 + c : 1 + r;
        EXPECT_EQ(pixel(source, sx, sy), pixel(part, c, r)) << transpose << " " << c << "," << r;
      }
    }
    ImageBuffer canvas;
    canvas.allocate(6, 6, 3);
    // Pasting swaps the axes the same way as copying. The canvas was allocated without a fill, so
    // only the pasted pixels are compared.
    ASSERT_TRUE(part.pasteInto(canvas, 2, 1, transpose));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 2; ++c) {
        int dx = transpose ? 2 + r : 2 + c;
        int dy = transpose ? 1 + c : 1 + r;
        EXPECT_EQ(pixel(part, c, r), pixel(canvas, dx, dy));
      }
    }
  }
}

TEST(ImageBufferCopy, RectanglesOutsideTheImageAreRefused) {
  ImageBuffer source, part, wrongFormat;
  fill(source, 4, 4, 4, pattern);
  part.allocate(3, 2, 4);
  wrongFormat.allocate(2, 2, 3);
  // The part is 3 wide and 2 high: columns 2 to 4 would pass the last column, 3.
  EXPECT_FALSE(source.copyRect(part, 2, 0, false));
  EXPECT_TRUE(source.copyRect(part, 2, 0, true));  // 2 wide after transpose: fits
  // Ending exactly at the right and bottom edges is allowed: 1 + 3 = 4 and 2 + 2 = 4.
  EXPECT_TRUE(source.copyRect(part, 1, 2, false));
  EXPECT_FALSE(source.copyRect(part, -1, 0, false));
  EXPECT_FALSE(source.copyRect(wrongFormat, 0, 0, false));
  // The whole 4 x 4 source would have to fit into the 3 x 2 part.
  EXPECT_FALSE(source.pasteInto(part, 0, 0, false));
}

TEST(ImageBufferCopy, AddBorderSurroundsWithZeros) {
  ImageBuffer source, out;
  fill(source, 2, 2, 3, pattern);
  // The output needs no allocation beforehand. It grows by one pixel on each side, so source pixel
  // (0, 0) moves to (1, 1).
  ASSERT_TRUE(source.addBorder(out));
  EXPECT_EQ(4, out.width());
  EXPECT_EQ(4, out.height());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(inside ? pixel(source, x - 1, y - 1) : Bytes(3, 0), pixel(out, x, y));
    }
  }
}

TEST(ImageBufferAlpha, SetAlphaChannelAddsAndDrops) {
  ImageBuffer image;
  fill(image, 2, 2, 3, pattern);
  Bytes bgr = pixel(image, 1, 1);
  // Adding alpha widens each pixel from three to four bytes; the colours must stay with their
  // pixels while the data is spread out.
  ASSERT_TRUE(image.setAlphaChannel(true, 0x80, false));
  EXPECT_EQ(4, image.bytesPerPixel());
  EXPECT_TRUE(image.hasAlpha());
  EXPECT_EQ((Bytes{bgr[0], bgr[1], bgr[2], 0x80}), pixel(image, 1, 1));
  EXPECT_FALSE(image.setAlphaChannel(true, 0x10, false));  // has alpha already
  ASSERT_TRUE(image.setAlphaChannel(false, 0, false));
  EXPECT_EQ(3, image.bytesPerPixel());
  EXPECT_FALSE(image.hasAlpha());
  EXPECT_EQ(bgr, pixel(image, 1, 1));
  EXPECT_FALSE(image.setAlphaChannel(false, 0, false));  // no alpha to drop

  // The last argument set to true keeps the alpha alone: the three-byte image becomes one byte per
  // pixel, and its colours are gone.
  ASSERT_TRUE(image.setAlphaChannel(true, 0x33, true));
  EXPECT_EQ(1, image.bytesPerPixel());
  EXPECT_EQ(Bytes(4, 0x33), imagetest::pixelBytes(image));
}

TEST(ImageBufferAlpha, ExtractAlphaByPixelSize) {
  ImageBuffer four, three, one, out;
  fill(four, 2, 2, 4, pattern);
  fill(three, 2, 2, 3, pattern);
  fill(one, 2, 2, 1, pattern);
  ASSERT_TRUE(four.extractAlpha(out));
  EXPECT_EQ(1, out.bytesPerPixel());
  // The result depends on the pixel size: the fourth byte of four, 255 for pixels without alpha,
  // and the byte itself for one-byte pixels. The same `out` is passed to all three calls.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(four, i % 2, i / 2)[3], out.pixels()[i]);
  ASSERT_TRUE(three.extractAlpha(out));
  EXPECT_EQ(Bytes(4, 255), imagetest::pixelBytes(out));
  ASSERT_TRUE(one.extractAlpha(out));
  EXPECT_EQ(imagetest::pixelBytes(one), imagetest::pixelBytes(out));
}

TEST(ImageBufferAlpha, CopyAlphaFromOtherImages) {
  ImageBuffer four, mask, mask2;
  fill(four, 2, 2, 4, pattern);
  // Each mask pixel has its own value, 200 to 203, so a misplaced one shows; pixel (1, 0) is 201.
  fill(mask, 2, 2, 1, [](int x, int y, int) { return uint8_t(200 + x + 2 * y); });
  Bytes colours = pixel(four, 1, 0);
  ASSERT_TRUE(four.copyAlphaFrom(mask));
  EXPECT_EQ((Bytes{colours[0], colours[1], colours[2], 201}), pixel(four, 1, 0));
  mask2.allocate(2, 2, 1, 0);
  // In a one-byte image the pixel is the alpha, so the mask replaces all of it.
  ASSERT_TRUE(mask2.copyAlphaFrom(mask));
  EXPECT_EQ(imagetest::pixelBytes(mask), imagetest::pixelBytes(mask2));
  ImageBuffer small;
  small.allocate(1, 1, 1, 0);
  // The sizes must match; a smaller mask is not stretched or repeated.
  EXPECT_FALSE(four.copyAlphaFrom(small));
}

TEST(ImageBufferAlpha, ThresholdReplaceAndBinarize) {
  // The values sit on both sides of each limit: thresholdAlpha turns 49 into 0 and 50 into 1,
  // binarizeAlpha turns 5 into 0 and 6 into 255, and replaceAlphaValue changes only the value 1.
  const Bytes input = {0, 1, 5, 6, 49, 50, 200, 255};
  struct Case {
    const char* name;
    void (*apply)(ImageBuffer&);
    Bytes expected;
  } cases[] = {
      {"threshold", [](ImageBuffer& i) { i.thresholdAlpha(); }, {0, 0, 0, 0, 0, 1, 1, 1}},
      {"replace", [](ImageBuffer& i) { i.replaceAlphaValue(77); }, {0, 77, 5, 6, 49, 50, 200, 255}},
      {"binarize", [](ImageBuffer& i) { i.binarizeAlpha(); }, {0, 0, 0, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    for (int bpp : {1, 4}) {
      ImageBuffer image;
      // Alpha is the last byte of a pixel, byte 0 of one or byte 3 of four. Colour bytes get 9.
      fill(image, 8, 1, bpp, [&](int x, int, int ch) { return ch == bpp - 1 ? input[x] : 9; });
      c.apply(image);
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(c.expected[x], image.pixelAt(x, 0)[bpp - 1]) << c.name << " bpp " << bpp << " " << x;
        // Colour must survive the operation. With one byte per pixel, byte 0 is the alpha itself
        // and there is no colour to check.
        if (bpp == 4) {
          EXPECT_EQ(9, image.pixelAt(x, 0)[0]);
        }
      }
    }
  }
}

TEST(ImageBufferConvert, ToBgra32ByPixelSize) {
  struct Case {
    int bpp;
    Bytes pixel;
    Bytes expected;
  } cases[] = {
      {1, {0x40}, {255, 255, 255, 0x40}},
      {3, {1, 2, 3}, {1, 2, 3, 255}},
      {4, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    ImageBuffer image;
    fill(image, 2, 1, c.bpp, [&](int, int, int ch) { return c.pixel[ch]; });
    // The caller supplies the room: two pixels at four bytes each, whatever the source format.
    Bytes out(8);
    ASSERT_TRUE(image.toBgra32(out.data()));
    EXPECT_EQ(imagetest::concat(c.expected, c.expected), out) << c.bpp;
  }
}

TEST(ImageBufferConvert, RowHelpersSwapToRgb) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60};
  ImageBuffer three, four;
  three.allocate(2, 2, 3, 0);
  four.allocate(2, 2, 4, 0);
  three.setRowFromRgb(1, rgb.data());
  four.setRowFromRgbOpaque(0, rgb.data());
  // Pixels are stored blue first, so 10, 20, 30 goes in as 30, 20, 10. Reading the row back
  // reverses it again.
  EXPECT_EQ((Bytes{30, 20, 10}), pixel(three, 0, 1));
  EXPECT_EQ((Bytes{60, 50, 40}), pixel(three, 1, 1));
  EXPECT_EQ((Bytes{30, 20, 10, 255}), pixel(four, 0, 0));
  // Only the row that was named is written; the other keeps its zero fill.
  EXPECT_EQ((Bytes{0, 0, 0, 0}), pixel(four, 0, 1));
  Bytes back(6);
  three.getRowRgb(1, back.data());
  EXPECT_EQ(rgb, back);
  // Reading a four-byte row drops the alpha: two pixels give six bytes.
  four.getRowRgb(0, back.data());
  EXPECT_EQ(rgb, back);
}

TEST(ImageBufferConvert, OneBytePixelsReadBackAsGrey) {
  ImageBuffer grey;
  fill(grey, 3, 1, 1, [](int x, int, int) { return uint8_t(x + 1); });
  // The 0xEE filler would show up wherever a byte was left unwritten.
  Bytes back(9, 0xEE);
  grey.getRowRgb(0, back.data());
  EXPECT_EQ((Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3}), back);
}

TEST(ImageBufferCursor, TwentyByTenBecomesThirtyTwoSquare) {
  int bitmapsBefore = platform::test::liveBitmapCount();
  ImageBuffer image;
  fill(image, 20, 10, 4, pattern);
  platform::HCURSOR cursor = image.toIcon(3, 4);
  ASSERT_NE(nullptr, cursor);
  auto info = platform::test::cursorInfo(cursor);
  ASSERT_TRUE(info.valid);
  EXPECT_FALSE(info.icon);
  EXPECT_EQ(32, info.width);
  EXPECT_EQ(32, info.height);
  EXPECT_EQ(3, info.hotspotX);
  EXPECT_EQ(4, info.hotspotY);
  ASSERT_EQ(size_t(32 * 32 * 4), info.pixels.size());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      Bytes got(info.pixels.begin() + (y * 32 + x) * 4, info.pixels.begin() + (y * 32 + x) * 4 + 4);
      // The image sits in the top left corner, and the rest of the 32 x 32 square is fully
      // transparent black.
      EXPECT_EQ(x < 20 && y < 10 ? pixel(image, x, y) : Bytes(4, 0), got) << x << "," << y;
    }
  }
  // The bitmaps made on the way must be gone while the cursor is still alive.
  EXPECT_EQ(bitmapsBefore, platform::test::liveBitmapCount());
  EXPECT_TRUE(platform::DestroyCursor(cursor));
  EXPECT_FALSE(platform::test::cursorInfo(cursor).valid);
}

TEST(ImageBufferCursor, SideIsThePowerOfTwoFromEight) {
  struct Case {
    int w, h, side;
  } cases[] = {{1, 1, 8}, {8, 3, 8}, {9, 2, 16}, {5, 33, 64}};
  for (const Case& c : cases) {
    ImageBuffer image;
    image.allocate(c.w, c.h, 4, -1);
    platform::HCURSOR cursor = image.toIcon(0, 0);
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(c.side, platform::test::cursorInfo(cursor).width);
    EXPECT_EQ(c.side, platform::test::cursorInfo(cursor).height);
    // The caller owns the cursor that toIcon returns and has to destroy it.
    platform::DestroyCursor(cursor);
  }
}

TEST(ImageBufferCursor, FailuresGiveNoCursorAndLeakNothing) {
  ImageBuffer image, three;
  image.allocate(4, 4, 4, 0);
  three.allocate(4, 4, 3, 0);
  {
    LogCapture log;
    EXPECT_EQ(nullptr, three.toIcon(0, 0));
    EXPECT_TRUE(log.contains("Can't make cursor"));
  }
  // Counted before the failures are set, so whatever is alive already doesn't disturb the
  // comparison.
  int cursors = platform::test::liveCursorCount();
  int bitmaps = platform::test::liveBitmapCount();
  struct Case {
    bool dc, dib, mask;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    // One step is made to fail at a time, so that each way out of toIcon has to release what the
    // steps before it made.
    platform::test::setGdiFailures(c.dc, c.dib, c.mask);
    EXPECT_EQ(nullptr, image.toIcon(0, 0));
    EXPECT_EQ(cursors, platform::test::liveCursorCount());
    EXPECT_EQ(bitmaps, platform::test::liveBitmapCount());
  }
  // The switches outlive this test and would break later cursor tests. The loop uses EXPECT, which
  // carries on after a failure, so this line is still reached.
  platform::test::setGdiFailures(false, false, false);
}
