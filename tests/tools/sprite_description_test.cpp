// The readable sprite description: what each statement gives, the lines it
// refuses, and the sprite data built from it.
#include "tools/contentgen/sprite_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geometry/zelk_model_sprite.h"

// Gives statements as text to parseSpriteDescription and checks either the elements that come out
// or the message that refuses them. In the accepted case buildSprite then turns the parsed
// description into sprite data, where the alpha and animated switches become bits of one flags
// field. A refused text has to return false and name the file and line in the error stream.
TEST(SpriteDescription, StatementsGiveElementsInTheirOrder) {
  // The text mixes a comment, an empty line, a \r\n ending, a leading tab and doubled blanks, none
  // of which may change what the statements give.
  const std::string text =
      "# a comment\n"
      "\n"
      "source_position 1 2.5 -3\r\n"
      "element bg-sky texture sky at -5 7 size 640 -160 depth 0.25 alpha animated\n"
      "\telement  door\ttexture Wood\n";
  SpriteDescription d;
  std::ostringstream err;
  ASSERT_TRUE(parseSpriteDescription(text, "screen.txt", d, err)) << err.str();
  EXPECT_EQ(Vector3(1.0f, 2.5f, -3.0f), d.sourcePosition);
  ASSERT_EQ(2u, d.elements.size());
  const SpriteElementDescription& sky = d.elements[0];
  EXPECT_EQ("bg-sky", sky.name);
  EXPECT_EQ("sky", sky.texture);
  EXPECT_EQ(-5, sky.x);
  EXPECT_EQ(7, sky.y);
  EXPECT_EQ(640, sky.dx);
  // A negative size is kept as it stands, here and in the built sprite; only the 16-bit range
  // limits it.
  EXPECT_EQ(-160, sky.dy);
  // 0.25 and 2.5 are exact in binary, so plain equality is enough.
  EXPECT_EQ(0.25f, sky.depth);
  EXPECT_TRUE(sky.alpha);
  EXPECT_TRUE(sky.animated);
  const SpriteElementDescription& door = d.elements[1];
  EXPECT_EQ("door", door.name);
  EXPECT_EQ("Wood", door.texture);
  // Options left out give zeros and false, not an error; only the texture is required.
  EXPECT_EQ(0, door.x);
  EXPECT_EQ(0.0f, door.depth);
  EXPECT_FALSE(door.alpha || door.animated);

  ZelkModelSprite sprite;
  buildSprite(d, sprite);
  EXPECT_EQ(Vector3(1.0f, 2.5f, -3.0f), sprite.sourcePosition());
  ASSERT_EQ(2, sprite.elementCount());
  // Equality rather than a bit test, so a stray third flag would fail too.
  EXPECT_EQ(SpriteElementData::kAnimated | SpriteElementData::kHasAlpha, sprite.elements[0].flags);
  EXPECT_EQ(-160, sprite.elements[0].dy);
  EXPECT_EQ(0u, sprite.elements[1].flags);
  EXPECT_EQ("Wood", sprite.elements[1].texture);
  sprite.release();
}

TEST(SpriteDescription, BadLinesAreRefusedWithTheirNumber) {
  // One character over the limit of 127.
  const std::string longName(128, 'a');
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"sprite x", "line 1: unknown statement [sprite]"},
      {"element door", "line 1: element [door] needs a texture"},
      {"element", "line 1: the element name is missing"},
      {"element Door texture t", "line 1: the element name [Door] has capitals"},
      {"element a texture t\nelement a texture u", "line 2: element [a] is listed twice"},
      {"element a texture t texture u", "the option [texture] is given twice"},
      {"element a texture t at 1", "[at] needs a whole number"},
      {"element a texture t at 1 32768", "[32768] is not from -32768 to 32767 (for at)"},
      {"element a texture t size -32769 0", "[-32769] is not from -32768 to 32767 (for size)"},
      {"element a texture t at 1.5 2", "[1.5] is not a whole number (for at)"},
      {"element a texture t at - 2", "[-] is not a whole number (for at)"},
      {"element a texture t depth x", "[x] is not a number (for depth)"},
      {"element a texture t depth inf", "[inf] is not a number (for depth)"},
      {"element a texture t shiny", "unknown option [shiny] for element"},
      {"source_position 1 2", "[source_position] needs a number"},
      {"source_position 1 2 3 4", "unexpected [4] after source_position"},
      {"source_position 0 0 0\nsource_position 0 0 0", "line 2: source_position is given twice"},
      {"element a texture t\x01", "line 1: a control character"},
  };
  // The range cases sit just outside 16 bits: 32768 is one above the top and -32769 one below the
  // bottom. Where a name or statement is repeated, the line reported is the second one, where the
  // clash shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SpriteDescription d;
    std::ostringstream err;
    EXPECT_FALSE(parseSpriteDescription(c.text, "bad.txt", d, err));
    EXPECT_NE(std::string::npos, err.str().find("contentgen: bad.txt line ")) << err.str();
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << err.str();
  }
  // The long name gets its own check because the table holds plain char pointers, while this text
  // is put together at run time.
  SpriteDescription d;
  std::ostringstream err;
  EXPECT_FALSE(parseSpriteDescription("element " + longName + " texture t", "bad.txt", d, err));
  EXPECT_NE(std::string::npos, err.str().find("is not 1 to 127 characters")) << err.str();
}
