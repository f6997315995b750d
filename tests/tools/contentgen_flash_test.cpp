// contentgen flash: written movies against bytes put down by hand from the
// movie format's field tables (the bit-packed records as bit strings, field
// by field), plain and compressed, and refused descriptions with their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Bit fields as written: "0011 01" packs from the highest bit of the first
// byte on; the last byte is padded with zeros. Blanks are only for reading.
std::string fftBits(const char* bits) {
  std::string out;
  int used = 0;
  for (const char* p = bits; *p; ++p) {
    if (*p == ' ') continue;
    if (*p != '0' && *p != '1') {
      ADD_FAILURE() << "not a bit in \"" << bits << "\"";
      return out;
    }
    if (used == 0) out += '\0';
    if (*p == '1') out.back() = char(uint8_t(out.back()) | (0x80 >> used));
    used = (used + 1) % 8;
  }
  return out;
}

std::string fftU32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}

// The frame rectangle 0..20 twips both ways (one pixel): five bits of
// field size 6, then 0, 20, 0, 20.
std::string fftOnePixel() { return fftBits("00110 000000 010100 000000 010100"); }

// The body after the 8-byte header: a one-pixel frame, 12 frames a second
// (8.8: 00 0C), the frame count, then `tags` and the End tag.
std::string fftBody(const std::string& tags, uint16_t frames) {
  return fftOnePixel() + hex("00 0C") + std::string(1, char(frames)) + std::string(1, '\0') + tags +
         hex("00 00");
}

std::string fftFws(const std::string& body) {
  return std::string("FWS") + '\x08' + fftU32(uint32_t(body.size() + 8)) + body;
}

// zlib data inflated (at most `limit` bytes); "(not zlib)" when it fails.
std::string fftInflate(const std::string& packed, int32_t limit) {
  MemoryStream stream(packed.data(), int32_t(packed.size()));
  MemoryStream inflated;
  if (!inflated.decompressFrom(stream, limit)) return "(not zlib)";
  std::string out(static_cast<size_t>(inflated.size()), '\0');
  inflated.seekTo(0);
  if (!out.empty()) inflated.read(&out[0], inflated.size());
  return out;
}

struct FftRun {
  int code = -1;
  std::string file, out, err;
};

FftRun fftWrite(const std::string& description) {
  TempDir dir;
  dir.writeFile("movie.txt", description);
  FftRun run;
  run.code = runContentgenCode({"flash", dir.hostPath("movie.txt"), dir.hostPath("o/m.flash")},
                               &run.out, &run.err);
  if (run.code == 0) run.file = readHostFile(dir.hostPath("o/m.flash"));
  return run;
}

// The movie written for `description` is `expected`.
void fftExpect(const std::string& description, const std::string& expected) {
  const FftRun run = fftWrite(description);
  ASSERT_EQ(0, run.code) << run.err;
  EXPECT_EQ(hexOf(expected), hexOf(run.file)) << description;
}

TEST(ContentgenFlash, TheSmallestMovieIsItsHeaderAFrameAndTheEnd) {
  const FftRun run = fftWrite("movie fws size 1 1 rate 12\nframe\n");
  ASSERT_EQ(0, run.code) << run.err;
  // "FWS", version 8, u32 length 20; RECT; rate; count 1; ShowFrame (1 x
  // 64 + 0); End.
  EXPECT_EQ(hexOf(hex("46 57 53 08  14 00 00 00  30 0A 00 A0  00 0C  01 00  40 00  00 00")),
            hexOf(run.file));
  EXPECT_NE(run.out.find("20 bytes, 1 frame"), std::string::npos) << run.out;
}

TEST(ContentgenFlash, TheMovieLineSetsVersionRectangleRateAndCount) {
  // rect -20 40 0 0: field size 7 (40 takes 7 signed bits); 24.5 frames a
  // second is 0x1880 in 8.8; the count given stands without any frame.
  const std::string body =
      fftBits("00111 1101100 0101000 0000000 0000000") + hex("80 18  05 00  00 00");
  EXPECT_EQ(5u, fftBits("00111 1101100 0101000 0000000 0000000").size());
  fftExpect("movie fws version 6 rect -20 40 0 0 rate 24.5 count 5\n",
            std::string("FWS") + '\x06' + fftU32(uint32_t(body.size() + 8)) + body);
}

TEST(ContentgenFlash, ACompressedMovieKeepsTheUncompressedLengthAndInflatesToThePlainBody) {
  const FftRun run = fftWrite("movie cws size 1 1\nframe\n");
  ASSERT_EQ(0, run.code) << run.err;
  ASSERT_GT(run.file.size(), 8u);
  EXPECT_EQ(hexOf(hex("43 57 53 08  14 00 00 00")), hexOf(run.file.substr(0, 8)));
  EXPECT_EQ(hexOf(hex("30 0A 00 A0  00 0C  01 00  40 00  00 00")),
            hexOf(fftInflate(run.file.substr(8), 12)));
  EXPECT_NE(run.out.find(", compressed"), std::string::npos) << run.out;
}

TEST(ContentgenFlash, AShapeOfKindThreeHasRgbaStylesEdgesAndACurve) {
  const std::string records = fftBits(
      "0 0 1 1 0 1  00000  1  1"                             // style change: line, fill1, move 0 0
      "1 1 0100 0 0 010100"                                  // straight, 6 bits, horizontal 20
      "1 1 0100 0 1 010100"                                  // straight, 6 bits, vertical 20
      "1 0 0100 110110 000000 110110 101100"                 // curve -10 0, -10 -20
      "000000");                                             // end
  const std::string shape = hex("01 00") + fftOnePixel() +   // id, bounds
                            hex("01  00 FF 00 00 80") +      // one solid RGBA fill
                            hex("01  14 00  00 FF 00 FF") +  // one line, 20 twips
                            hex("11") + records;             // 1 fill bit, 1 line bit
  ASSERT_EQ(30u, shape.size());
  fftExpect(
      "movie fws size 1 1\n"
      "shape 1 bounds 0 20 0 20\n"
      "fill solid ff000080\n"
      "line 20 00ff00\n"
      "style move 0 0 fill1 1 line 1\n"
      "edge 20 0\n"
      "edge 0 20\n"
      "curve -10 0 -10 -20\n"
      "frame\n",
      fftFws(fftBody(hex("1E 08") + shape + hex("40 00"), 1)));  // 32 x 64 + 30
}

TEST(ContentgenFlash, AShapeOfKindTwoHasRgbGradientsAndABitmapFill) {
  const std::string bitmapMatrix = fftBits(
      "1 10110 0101000000000000000000 0101000000000000000000"  // scale 20, 20 (16.16)
      "0 00000");                                              // no rotation, no move
  const std::string shape = hex("03 00") + hex("00") +         // id; empty bounds
                            hex("02") +                        // two fills
                            hex("10") + hex("00") +
                            hex("02  00 00 00 00  FF FF FF FF") +  // linear, 2 stops
                            hex("43 01 00") + bitmapMatrix +       // clipped, hard
                            hex("00") +                            // no lines
                            hex("20") +                            // 2 fill bits
                            fftBits("0 0 0 0 1 0  10  000000");    // fill0 2; end
  fftExpect(
      "movie fws size 1 1\n"
      "shape 3 bounds 0 0 0 0 kind 2\n"
      "fill linear stop 0 000000 stop 255 ffffff\n"
      "fill bitmap 1 clip hard matrix 20 20 0 0 0 0\n"
      "style fill0 2\n",
      fftFws(fftBody(hex("9D 05") + shape, 0)));  // 22 x 64 + 29
}

TEST(ContentgenFlash, PlaceObject2CarriesEveryOptionalField) {
  const std::string place =
      hex("6E  02 00  01 00") +  // clip, name, cxform, matrix, character; depth 2; char 1
      fftBits(
          "1 10011 0100000000000000000 0010000000000000000"  // scale 2, 1
          "0 01000 01100100 11011000") +                     // move 100, -40
      fftBits(
          "1 1 1010  0100000000 0100000000 0100000000 0010000000"  // mult 1 1 1 0.5
          "0010000000 0000000000 0000000000 0000000000") +         // add 128 0 0 0
      "spin" +
      hex("00") + hex("03 00");
  ASSERT_EQ(32u, place.size());
  fftExpect(
      "movie fws size 1 1\n"
      "place 2 char 1 matrix 2 1 0 0 100 -40 mult 1 1 1 0.5 add 128 0 0 0 name spin clip 3\n"
      "place 2 move at 0 0\n"
      "remove 2\n",
      fftFws(fftBody(hex("A0 06") + place +                    // 26 x 64 + 32
                         hex("84 06  05 02 00") + hex("00") +  // move, matrix: 7 zero bits
                         hex("02 07  02 00"),                  // RemoveObject2 depth 2
                     0)));
}

TEST(ContentgenFlash, ActionsPushTheirValuesAndTheCallsTheirArgumentsLastFirst) {
  const std::string push = hex("96 18 00") + hex("00") + "a" + hex("00") +  // "a"
                           hex("07 05 00 00 00") +                          // 5
                           hex("01 00 00 C0 3F") +                          // float 1.5
                           hex("05 01  05 00  02  03") +               // true false null undefined
                           hex("07 FF FF FF FF");                      // -1
  const std::string callf = hex("96 11 00") + hex("07 07 00 00 00") +  // the argument 7
                            hex("07 01 00 00 00") +                    // one argument
                            hex("00") + "trace" + hex("00") + hex("3D 17");
  const std::string rest = hex("81 02 00 02 00") + hex("06") + hex("00");
  const std::string actions = push + callf + rest;
  ASSERT_EQ(56u, actions.size());
  const std::string method = hex("96 1A 00") + hex("00") + "movie_started" + hex("00") +
                             hex("07 01 00 00 00") + hex("00") + "this" + hex("00") + hex("1C") +
                             hex("96 06 00 00") + "game" + hex("00") + hex("52 17") + hex("07") +
                             hex("00");
  ASSERT_EQ(43u, method.size());
  fftExpect(
      "movie fws size 1 1\n"
      "do\n"
      "push \"a\" 5 float 1.5 true false null undefined -1\n"
      "callf trace 7\n"
      "action 0x81 0200\n"
      "action 6\n"
      "do\n"
      "call this game \"movie_started\"\n"
      "stop\n"
      "frame\n",
      fftFws(fftBody(hex("38 03") + actions + hex("2B 03") + method + hex("40 00"), 1)));
}

TEST(ContentgenFlash, ASpriteHasItsOwnFramesAndEnd) {
  const std::string sprite = hex("05 00  02 00") +           // id 5, two frames
                             hex("85 06  02 01 00 01 00") +  // place 1 char 1
                             hex("40 00") + hex("02 07 01 00") + hex("40 00") + hex("00 00");
  ASSERT_EQ(21u, sprite.size());
  fftExpect(
      "movie fws size 1 1\n"
      "sprite 5\nplace 1 char 1\nframe\nremove 1\nframe\nendsprite\n"
      "place 1 char 5\nframe\n",
      fftFws(fftBody(hex("D5 09") + sprite + hex("85 06  02 01 00 05 00") + hex("40 00"), 1)));
}

TEST(ContentgenFlash, EngineTagsAndHeadersShortAndLong) {
  std::string jpeg61 = hex("07 00 FF D8") + std::string(57, '\0') + hex("FF D9");
  std::string jpeg60 = hex("08 00 FF D8") + std::string(56, '\0') + hex("FF D9");
  fftExpect(
      "movie fws size 1 1\n"
      "bitmap 1\n"
      "bitmap 2 text intro\n"
      "null 3\n"
      "jpeg2 7 bytes 61\n"
      "jpeg2 8 bytes 60\n"
      "tag 77 long 0102\n"
      "tag 77 0102\n",
      fftFws(fftBody(hex("02 FA  01 00") +                            // 1000 x 64 + 2
                         hex("08 FA  02 00") + "intro" + hex("00") +  // + 8
                         hex("C2 F9  03 00") +                        // 999 x 64 + 2
                         hex("7F 05  3F 00 00 00") + jpeg61 +         // 21 x 64 + 63, 63
                         hex("7E 05") + jpeg60 +                      // 21 x 64 + 62
                         hex("7F 13  02 00 00 00  01 02") +           // 77 x 64 + 63, 2
                         hex("42 13  01 02"),
                     0)));
}

TEST(ContentgenFlash, MediaTagsHaveTheirStandardFields) {
  fftExpect(
      "movie fws size 1 1\n"
      "jpeg 6\n"
      "jpeg3 4 alpha 2\n"
      "buttonsound 9\n"
      "soundhead samples 512\n"
      "soundhead2\n"
      "soundblock bytes 3\n"
      "video 4 frames 2 size 16 8\n"
      "videoframe 4 1 bytes 2\n",
      fftFws(fftBody(hex("86 01  06 00 FF D8 FF D9") +                           // DefineBits
                         hex("CC 08  04 00  04 00 00 00  FF D8 FF D9  FF FF") +  // JPEG3
                         hex("4A 04  09 00  00 00 00 00 00 00 00 00") +          // button sound
                         hex("84 04  0F 1F 00 02") + hex("44 0B  0F 1F 00 00") +
                         hex("C3 04  00 00 00") +                       // stream block
                         hex("0A 0F  04 00 02 00 10 00 08 00 00 02") +  // video stream
                         hex("46 0F  04 00 01 00 00 00"),               // video frame
                     0)));
}

// The inflated pixels of a lossless tag written alone: its fields before
// the zlib data are `fields`.
std::string fftLosslessPixels(const std::string& description, uint16_t code,
                              const std::string& fields) {
  const FftRun run = fftWrite("movie fws size 1 1\n" + description + "\n");
  EXPECT_EQ(0, run.code) << run.err;
  const size_t start = 8 + 4 + 4;  // header, rectangle, rate and count
  if (run.file.size() < start + 6 + fields.size() + 2) return "(too short)";
  const uint16_t header = uint16_t(uint8_t(run.file[start]) | uint8_t(run.file[start + 1]) << 8);
  EXPECT_EQ(code, header >> 6);
  const size_t length = (header & 63) == 63 ? size_t(uint8_t(run.file[start + 2])) : header & 63;
  const size_t body = start + ((header & 63) == 63 ? 6 : 2);
  EXPECT_EQ(hexOf(fields), hexOf(run.file.substr(body, fields.size())));
  return fftInflate(run.file.substr(body + fields.size(), length - fields.size()), 1024);
}

TEST(ContentgenFlash, LosslessBitmapsCarryTheirPixelsCompressed) {
  struct Case {
    const char* description;
    uint16_t code;
    const char* fields;
    const char* pixels;
  } cases[] = {
      // Colour-mapped: one RGB table entry, rows of 3 indices padded to 4.
      {"lossless 8 3 3 2 102030", 20, "08 00 03 03 00 02 00 00",
       "10 20 30  00 00 00 00  00 00 00 00"},
      // The same with an RGBA table entry.
      {"lossless2 8 3 1 1 10203040", 36, "08 00 03 01 00 01 00 00", "10 20 30 40  00 00 00 00"},
      // 15 bits: 0 rrrrr ggggg bbbbb high byte first, the row padded to 4.
      {"lossless 10 4 1 1 ff0000", 20, "0A 00 04 01 00 01 00", "7C 00 00 00"},
      // 24 bits: a reserved byte and RGB.
      {"lossless 11 5 2 1 a0b0c0", 20, "0B 00 05 02 00 01 00", "00 A0 B0 C0  00 A0 B0 C0"},
      // ARGB with the colour premultiplied by alpha 0x80.
      {"lossless2 12 5 1 1 ff008080", 36, "0C 00 05 01 00 01 00", "80 80 00 40"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexOf(hex(c.pixels)), hexOf(fftLosslessPixels(c.description, c.code, hex(c.fields))))
        << c.description;
  }
}

TEST(ContentgenFlash, RefusedDescriptionsNameTheirLine) {
  struct Case {
    const char* description;
    const char* message;
  } cases[] = {
      {"frame\n", "m.txt line 1: the movie line comes first"},
      {"# a comment\n\nmovie xws\n", "line 3: [xws] is not fws or cws"},
      {"movie fws\nmovie fws\n", "line 2: a second movie line"},
      {"movie fws rate 300\n", "line 1: [rate] is not from 0 to below 256"},
      {"movie fws\nfill solid ff0000\n", "line 2: [fill] outside a shape"},
      {"movie fws\npush 1\n", "line 2: [push] outside a do block"},
      {"movie fws\nshape 1\n", "line 2: the shape needs its bounds"},
      {"movie fws\nshape 1 bounds 0 1 0 1 kind 2\nfill solid ff000080\n",
       "line 3: a colour with alpha needs a shape of kind 3"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nfill solid red\n",
       "line 3: [red] is not a colour RRGGBB or RRGGBBAA (for fill)"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nfill gradient\n",
       "line 3: [gradient] is not solid, linear, radial or bitmap"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nfill linear\n", "line 3: a gradient has 1 to 8 stops"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nstyle fill0 2\n",
       "line 3: [2] is not from 0 to 0 (for fill0)"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nstyle\n", "line 3: a style change changes something"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nedge 70000 0\n",
       "line 3: [70000] is not from -65536 to 65535 (for edge)"},
      {"movie fws\nshape 1 bounds 0 1 0 1\nstyle move 0 0\nfill solid 000000\n",
       "line 4: the styles come before the shape's records"},
      {"movie fws\nsprite 2\nshape 3 bounds 0 1 0 1\n",
       "line 3: [shape] is not allowed inside a sprite"},
      {"movie fws\n\nsprite 2\nframe\n", "line 3: the sprite has no endsprite"},
      {"movie fws\nendsprite\n", "line 2: [endsprite] without a sprite"},
      {"movie fws\ndo\npush \"open\n", "line 3: [\"open] has no closing quote"},
      {"movie fws\ndo\naction 6 00\n", "line 3: an action below 0x80 has no payload"},
      {"movie fws\nplace 1 mult 1 1 1\n", "line 2: [mult] needs a number"},
      {"movie fws\nlossless2 1 4 1 1 000000\n", "line 2: lossless2 has no format 4"},
      {"movie fws\nframe extra\n", "line 2: unexpected [extra] after frame"},
      {"movie fws\nframe\x01\n", "line 2: a control character"},
      {"movie fws\nwobble\n", "line 2: unknown statement [wobble]"},
      {"# nothing\n", "m.txt: no movie line"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.writeFile("m.txt", c.description);
    EXPECT_TRUE(
        contentgenRefuses({"flash", dir.hostPath("m.txt"), dir.hostPath("m.flash")}, 1, c.message))
        << c.description;
  }
}

TEST(ContentgenFlash, TheCommandTakesADescriptionAndAFile) {
  EXPECT_TRUE(contentgenRefuses({"flash", "only.txt"}, 2, "usage: contentgen flash"));
  EXPECT_TRUE(contentgenRefuses({"flash", "/nonexistent/m.txt", "m.flash"}, 1, "m.txt"));
}

}  // namespace
