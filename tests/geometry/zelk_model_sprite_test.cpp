// Sprite model data: the ".sprite" header and its element records against
// bytes written from the field table, refusals of damaged bodies, the XML
// description and the sprite kind's resource object.
#include "geometry/zelk_model_sprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "geometry/model_files.h"
#include "render/render_resources.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Magic, kind 1, header word 0x01020304, a header block whose last three
// floats (the source position) are 1, 2, 3.
const std::string kCommonHeader =
    hex("97 00 84 fa  01 00 00 00  04 03 02 01") + std::string(36, '\0') +
    hex("00 00 80 3f  00 00 00 40  00 00 40 40");

// Two elements: "door" shown by "wood" at x 1, y -2, dx 300, dy -1, depth
// 0.5, animated and with alpha; then one with empty texts and zero fields.
const std::string kBody = hex("02 00 00 00") +
                          hex("04 00") + "door" + hex("04 00") + "wood" +
                          hex("01 00  fe ff  2c 01  ff ff  00 00 00 3f  03 00 00 00") +
                          hex("00 00  00 00") + std::string(16, '\0');

// Builds the sprite that kCommonHeader and kBody spell out in bytes; a change to one side needs
// the same change in the other. The header block is 12 floats, of which the byte string zeroes the
// first nine, so the source position falls on entries 9 to 11.
void fillSample(ZelkModelSprite& sprite) {
  sprite.headerWord = 0x01020304u;
  sprite.headerBlock[9] = 1.0f;
  sprite.headerBlock[10] = 2.0f;
  sprite.headerBlock[11] = 3.0f;
  SpriteElementData door;
  door.name = "door";
  door.texture = "wood";
  door.x = 1;
  // Negative values test the signed 16-bit fields: -2 is stored as fe ff. The 300 below does not
  // fit in one byte and is stored low byte first, as 2c 01.
  door.y = -2;
  door.dx = 300;
  door.dy = -1;
  door.depth = 0.5f;
  door.flags = SpriteElementData::kAnimated | SpriteElementData::kHasAlpha;
  sprite.elements.push_back(door);
  sprite.elements.push_back(SpriteElementData());
}

// Reads the body alone, without the common model header in front. The result is the number of
// bytes taken, or a negative value when the body is refused.
int32_t readBody(ZelkModelSprite& sprite, const std::string& bytes, bool headerMode = true) {
  MemoryStream in;
  fillStream(in, bytes);
  return sprite.read(in, headerMode, "screen");
}

std::string writtenNode(const XmlNode& node) {
  MemoryStream stream;
  EXPECT_GT(node.write(stream, 0), 0);
  return streamBytes(stream);
}

}  // namespace

TEST(ZelkModelSprite, HeaderIsWrittenAsTheFieldTableSays) {
  ZelkModelSprite sprite;
  fillSample(sprite);
  MemoryStream out;
  const std::string expected = kCommonHeader + kBody;
  // The result counts the common header and the body together: 12 bytes of leading words, 48 of
  // header block, then 4 for the count, 28 for the door and 20 for the empty element, 112 in
  // total.
  EXPECT_EQ(int32_t(expected.size()), writeModelHeader(sprite, out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));
}

TEST(ZelkModelSprite, HeaderReadsBackEveryField) {
  MemoryStream in;
  const std::string bytes = kCommonHeader + kBody;
  fillStream(in, bytes);
  ZelkModel* model = nullptr;
  ASSERT_EQ(int32_t(bytes.size()), readModelHeader("screen", in, model));
  // The reader hands over a model that the caller must delete, so it goes into a smart pointer
  // before the checks that may leave the test early.
  std::unique_ptr<ZelkModel> owned(model);
  ASSERT_EQ(1u, model->modelKind());
  // The static cast relies on the kind asserted just above; with another kind it would be
  // undefined behaviour.
  auto& sprite = static_cast<ZelkModelSprite&>(*model);
  EXPECT_EQ(0x01020304u, sprite.headerWord);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), sprite.sourcePosition());
  ASSERT_EQ(2, sprite.elementCount());
  const SpriteElementData& door = *sprite.element(0);
  EXPECT_EQ("door", door.name);
  EXPECT_EQ("wood", door.texture);
  EXPECT_EQ(1, door.x);
  EXPECT_EQ(-2, door.y);
  EXPECT_EQ(300, door.dx);
  EXPECT_EQ(-1, door.dy);
  EXPECT_EQ(0.5f, door.depth);
  EXPECT_EQ(3u, door.flags);
  EXPECT_EQ("", sprite.element(1)->name);
  // An index past the end or below zero gives null rather than a neighbour's record, so callers
  // can probe without checking the count first.
  EXPECT_EQ(nullptr, sprite.element(2));
  EXPECT_EQ(nullptr, sprite.element(-1));

  // And writes the same bytes again.
  MemoryStream out;
  ASSERT_GE(writeModelHeader(sprite, out), 0);
  EXPECT_EQ(hexOf(bytes), hexOf(streamBytes(out)));
  EXPECT_TRUE(sprite.release());
  EXPECT_EQ(0, sprite.elementCount());
}

TEST(ZelkModelSprite, EmptyBodiesAndEmptyElements) {
  ZelkModelSprite sprite;
  // The count of zero is the whole body, and its 4 bytes are still reported as read.
  EXPECT_EQ(4, readBody(sprite, hex("00 00 00 00")));
  EXPECT_EQ(0, sprite.elementCount());

  // An element with empty name and texture: two zero lengths and 16 bytes.
  sprite.elements.resize(1);
  MemoryStream out;
  // 4 bytes of count, then 20 for the smallest possible record: two 2-byte text lengths of zero
  // and the 16 bytes of fixed fields.
  EXPECT_EQ(4 + 20, sprite.write(out, true));
  EXPECT_EQ(hexOf(hex("01 00 00 00  00 00 00 00") + std::string(16, '\0')),
            hexOf(streamBytes(out)));
}

TEST(ZelkModelSprite, DataModeMovesNothing) {
  ZelkModelSprite sprite;
  fillSample(sprite);
  MemoryStream in;
  fillStream(in, kBody);
  // A sprite is stored wholly in the header pass. The data pass must return 0, leave the stream
  // where it was and keep the elements already held; taking bytes here would put whatever follows
  // out of step.
  EXPECT_EQ(0, sprite.read(in, false, "screen"));
  EXPECT_EQ(0, in.tell());
  EXPECT_EQ(2, sprite.elementCount());
  MemoryStream out;
  EXPECT_EQ(0, sprite.write(out, false));
  EXPECT_EQ(0, out.size());
}

TEST(ZelkModelSprite, DamagedBodiesAreRefused) {
  const std::string oneEmpty = hex("00 00 00 00") + std::string(16, '\0');
  // The cuts follow the layout of kBody. 7 bytes end after the "d" of "door"; 20 bytes end 4 bytes
  // into the door's 16 fixed ones, which start at 16; dropping 20 bytes removes exactly the second
  // element. For the count of 2, the bytes left are 20 + 19 = 39 where two records need at least
  // 40. The last case announces a name of 65535 characters and supplies two.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no count", hex("02 00")},
      {"cut in the first name", kBody.substr(0, 7)},
      {"cut in the fixed fields", kBody.substr(0, 20)},
      {"second element missing", kBody.substr(0, kBody.size() - 20)},
      {"cut by one byte", kBody.substr(0, kBody.size() - 1)},
      {"huge count", hex("ff ff ff ff") + oneEmpty},
      {"count beyond the bytes left", hex("02 00 00 00") + oneEmpty + std::string(19, '\0')},
      {"name longer than the bytes left", hex("01 00 00 00  ff ff") + "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelkModelSprite sprite;
    EXPECT_LT(readBody(sprite, c.bytes), 0);
    // Released even after a refusal, so that elements read before the damage do not stay in the
    // sprite.
    sprite.release();
  }
}

TEST(ZelkModelSprite, LongTextsAreCutAndTheRecordStaysInStep) {
  // 130 is the 82 00 of the length field. The name is cut to 127 characters, but the reader still
  // has to step over the whole 130; if it stopped at 127, the three leftover letters would be
  // taken for the start of the texture text and each later field would be wrong.
  const std::string longName(130, 'n');
  const std::string bytes = hex("01 00 00 00  82 00") + longName + hex("03 00") + "sky" +
                            hex("05 00 06 00 07 00 08 00  00 00 80 3f  02 00 00 00");
  ZelkModelSprite sprite;
  EXPECT_EQ(int32_t(bytes.size()), readBody(sprite, bytes));
  ASSERT_EQ(1, sprite.elementCount());
  EXPECT_EQ(std::string(127, 'n'), sprite.elements[0].name);
  EXPECT_EQ("sky", sprite.elements[0].texture);
  // The four 16-bit fields hold 5, 6, 7 and 8, so a dy of 8 shows that the reader was still in
  // step after the cut name.
  EXPECT_EQ(8, sprite.elements[0].dy);
  EXPECT_EQ(2u, sprite.elements[0].flags);

  // What is written back stays within the field.
  sprite.elements[0].name = std::string(200, 'w');
  MemoryStream out;
  ASSERT_GE(sprite.write(out, true), 0);
  // The limit holds on writing too: of the 200 characters set above, 127 are written, and the
  // length field says 7f, which matches what follows it.
  EXPECT_EQ(hexOf(hex("01 00 00 00  7f 00")), hexOf(streamBytes(out).substr(0, 6)));
}

TEST(ZelkModelSprite, FindsElementsByExactName) {
  ZelkModelSprite sprite;
  // The names are close on purpose. "Background" must be found at 2 and not at 0, so case counts,
  // and the prefix "doo" must not match "door".
  for (const char* name : {"background", "bg-sky", "Background", "door"}) {
    SpriteElementData element;
    element.name = name;
    sprite.elements.push_back(element);
  }
  EXPECT_EQ(0, sprite.findElement("background"));
  EXPECT_EQ(2, sprite.findElement("Background"));
  EXPECT_EQ(3, sprite.findElement("door"));
  EXPECT_EQ(-1, sprite.findElement("doo"));
  EXPECT_EQ(-1, sprite.findElement(nullptr));
  sprite.release();
}

TEST(ZelkModelSprite, DescribesItsElements) {
  ZelkModelSprite sprite;
  fillSample(sprite);
  XmlNode root("model");
  // Flags become empty child tags, so the element with no flags closes itself. Empty texts are
  // still written as attributes, and the depth has six decimals.
  sprite.describeXml(root);
  EXPECT_EQ(
      "\r\n<model>"
      "\r\n  <elements>"
      "\r\n    <count>2</count>"
      "\r\n    <sprite id='door' texture='wood' x='1' y='-2' dx='300' dy='-1' depth='0.500000'>"
      "\r\n      <animated/>"
      "\r\n      <has-alpha/>"
      "\r\n    </sprite>"
      "\r\n    <sprite id='' texture='' x='0' y='0' dx='0' dy='0' depth='0.000000'/>"
      "\r\n  </elements>"
      "\r\n</model>",
      writtenNode(root));
  // The size is zero even with elements present: their positions do not add up to an extent in
  // space. The calls after it succeed without a device or a render core having been set up.
  EXPECT_EQ(Vector3(), sprite.computeSize());
  EXPECT_TRUE(sprite.allocate("screen"));
  EXPECT_TRUE(sprite.registerLights("screen"));
  EXPECT_TRUE(sprite.validateTextures());
  sprite.release();
}

TEST(ZelkModelSprite, MutatedBodiesNeverReadPastTheirBytes) {
  // The fixed seed makes the 3000 mutations the same on each run, so a failure can be repeated.
  StreamMutator mutator(0x5b1e);
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(kCommonHeader + kBody, kCommonHeader.size());
    MemoryStream in;
    fillStream(in, bytes);
    ZelkModel* model = nullptr;
    const int32_t result = readModelHeader("screen", in, model);
    std::unique_ptr<ZelkModel> owned(model);
    if (result < 0) {
      // A refused header hands back no model, so the caller has nothing to free. A refused pose
      // body behaves differently and does return its pose.
      EXPECT_EQ(nullptr, model);
      continue;
    }
    // The result may be smaller than the input: a mutation that lowers the element count leaves
    // bytes behind the last record, and these are not an error.
    EXPECT_LE(result, int32_t(bytes.size()));
    ASSERT_NE(nullptr, model);
    // Whatever was read writes back within the field limits.
    MemoryStream out;
    EXPECT_GE(writeModelHeader(*model, out), 0);
    model->release();
  }
}

// The sprite kind's holders read their header through the model header
// reader and keep the model; only a kind-1 model is sprite data.
TEST(ZelkModelSprite, SpriteHoldersKeepTheModelOfTheirHeader) {
  LogCapture log;
  // The reader is installed in a static slot shared by the whole program. The last line of the
  // test empties it again, so that later tests do not inherit it.
  installSpriteHeaderReader();
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    bool isSprite;
  } cases[] = {
      {"sprite", kCommonHeader + kBody, true, true},
      {"default model", hex("97 00 84 fa 00 00 00 00 00 00 00 00") + std::string(48, '\0') +
                            hex("05 fa 3f 98") + std::string(28, '\0'),
       true, false},
      {"cut sprite", kCommonHeader + kBody.substr(0, 10), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceHolder<ZelkSpriteData> holder(kSpriteResourceKind, "screen");
    MemoryStream in;
    fillStream(in, c.bytes);
    EXPECT_EQ(c.loads, holder.loadHeader(&in));
    // Gives null both when the load failed and left no sprite, and when the header held a model of
    // another kind. The "default model" case is the second: its kind word is 0, so it loads but is
    // no sprite data.
    ZelkModelSprite* sprite = spriteModelOf(holder.resource);
    EXPECT_EQ(c.isSprite, sprite != nullptr);
    if (sprite) {
      EXPECT_EQ(0, sprite->findElement("door"));
      EXPECT_TRUE(holder.allocate());
    }
    holder.release();
    // release() must also clear the resource pointer, otherwise the holder would keep pointing at
    // a model that is gone.
    EXPECT_EQ(nullptr, holder.resource);
  }
  EXPECT_EQ(nullptr, spriteModelOf(nullptr));
  ZelkSpriteData::headerReader() = nullptr;
}
