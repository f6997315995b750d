// Model action items: the binary record and the XML element.
#include "geometry/model_action_item.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "core/xml_writer.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

// Sample shared by the tests. Its record takes 89 bytes: 2 + 8 for the name, 48 for the matrix, 12
// for each of the two vectors and 2 + 5 for the bone.
ModelActionItemData useDoor() {
  ModelActionItemData item;
  item.name = "use_door";
  item.action2parent = Matrix34(1.0f);
  item.action2parent.t = Vector3(0.0f, 1.0f, 2.0f);
  item.size = Vector3(0.5f, 1.0f, 2.0f);
  item.spot2action = Vector3(0.0f, 0.0f, -1.0f);
  item.bone = "hinge";
  return item;
}

// Twelve little-endian floats: the three unit rows, then the translation (0, 1, 2), where 0000803f
// is 1 and 00000040 is 2.
const char* kDoorMatrix =
    "0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f "
    "00000000 0000803f 00000040";

std::string writtenItem(const ModelActionItemData& item) {
  MemoryStream out;
  EXPECT_GT(writeModelActionItem(item, out), 0);
  return streamBytes(out);
}

}  // namespace

TEST(ModelActionItem, RecordWritesTheFieldTable) {
  // A text is a 16-bit little-endian length and its characters, with no terminator: 0800 is 8 for
  // "use_door". In the record size comes before spot2action.
  const std::string expected = hex("0800") + "use_door" + hex(kDoorMatrix) +
                               hex("0000003f 0000803f 00000040") +
                               hex("00000000 00000000 000080bf") + hex("0500") + "hinge";
  const std::string bytes = writtenItem(useDoor());
  EXPECT_EQ(hexOf(expected), hexOf(bytes));

  MemoryStream in;
  fillStream(in, bytes);
  ModelActionItemData back;
  // The reader returns the number of bytes it took, so equality with the size shows that nothing
  // was left over.
  ASSERT_EQ(int32_t(bytes.size()), readModelActionItem(back, in));
  EXPECT_EQ("use_door", back.name);
  EXPECT_EQ("hinge", back.bone);
  EXPECT_EQ(Vector3(0.0f, 1.0f, 2.0f), back.action2parent.t);
  // Writing the item again covers the fields not compared one by one, such as both vectors and the
  // matrix rows.
  EXPECT_EQ(bytes, writtenItem(back));
}

TEST(ModelActionItem, EmptyBoneIsALengthOfZero) {
  ModelActionItemData item = useDoor();
  item.bone.clear();
  const std::string bytes = writtenItem(item);
  EXPECT_EQ(hexOf(hex("0000")), hexOf(bytes.substr(bytes.size() - 2)));
  MemoryStream in;
  fillStream(in, bytes);
  ModelActionItemData back;
  // Old text in the target shows that a length of zero overwrites the bone and does not merely
  // skip it.
  back.bone = "stale";
  EXPECT_EQ(int32_t(bytes.size()), readModelActionItem(back, in));
  EXPECT_EQ("", back.bone);
}

TEST(ModelActionItem, CutRecordsFailWithTheBoneZeroFilled) {
  const std::string bytes = writtenItem(useDoor());
  // Inside the name, inside the matrix, inside the vectors, inside the bone.
  for (size_t cut : {size_t(1), size_t(5), size_t(10 + 20), size_t(10 + 48 + 14),
                     bytes.size() - 1}) {
    // For this 89-byte record the cuts fall in the name's length (1), its characters (5), the
    // matrix (30), the second vector (72, as the vectors start at 58) and the last letter of the
    // bone (88).
    SCOPED_TRACE(cut);
    MemoryStream in;
    fillStream(in, bytes.substr(0, cut));
    ModelActionItemData back;
    back.bone = "stale";
    back.name = "stale";
    EXPECT_LT(readModelActionItem(back, in), 0);
    // The bone is emptied even when reading stops long before it, so a caller never sees the old
    // one. The name is left unchecked.
    EXPECT_EQ("", back.bone);
  }
}

TEST(ModelActionItem, LongTextsAreCutAndTheSurplusSkipped) {
  std::string bytes = writtenItem(useDoor());
  // Swaps the 10 bytes of the name for a length of 200 (c8) and 200 letters. The reader keeps 127
  // and has to step over the other 73, or size and bone would be read from the wrong place.
  bytes.replace(0, 2 + 8, hex("c800") + std::string(200, 'n'));
  MemoryStream in;
  fillStream(in, bytes);
  ModelActionItemData back;
  ASSERT_EQ(int32_t(bytes.size()), readModelActionItem(back, in));
  EXPECT_EQ(std::string(127, 'n'), back.name);
  EXPECT_EQ(Vector3(0.5f, 1.0f, 2.0f), back.size);
  EXPECT_EQ("hinge", back.bone);

  // A name too long for its field is written cut.
  ModelActionItemData longName = useDoor();
  longName.name = std::string(300, 'w');
  const std::string cut = writtenItem(longName);
  // The stored length is that of the cut text, 127 (7f), not 300, so the record stays consistent.
  EXPECT_EQ(hexOf(hex("7f00")), hexOf(cut.substr(0, 2)));
}

TEST(ModelActionItem, XmlElementIsNamedAfterTheItem) {
  XmlNode root("actions");
  // The number passed in ends up in the "No" attribute.
  useDoor().writeXml(root, 3);
  ASSERT_EQ(1u, root.children().size());
  const XmlNode& item = *root.children()[0];
  EXPECT_EQ("use_door", item.name());
  ASSERT_EQ(2u, item.attributes().size());
  EXPECT_EQ("No", item.attributes()[0].name);
  EXPECT_EQ("3", item.attributes()[0].value);
  EXPECT_EQ("bone", item.attributes()[1].name);
  EXPECT_EQ("hinge", item.attributes()[1].value);
  ASSERT_EQ(3u, item.children().size());
  const XmlNode& matrix = *item.children()[0];
  EXPECT_EQ("action2parent", matrix.name());
  ASSERT_EQ(4u, matrix.children().size());
  EXPECT_EQ("v-x", matrix.children()[0]->name());
  EXPECT_EQ("c", matrix.children()[3]->name());
  // The first attribute of a vector element is not a component, so index 3 is z: the 2 of the
  // translation (0, 1, 2), printed with six decimals.
  EXPECT_EQ("2.000000", matrix.children()[3]->attributes()[3].value);
  // The XML puts spot2action before size, the reverse of the binary record.
  EXPECT_EQ("spot2action", item.children()[1]->name());
  EXPECT_EQ("size", item.children()[2]->name());
  const auto& size = item.children()[2]->attributes();
  ASSERT_EQ(4u, size.size());
  EXPECT_EQ("Vector", size[0].value);
  EXPECT_EQ("0.500000", size[1].value);
}

TEST(ModelActionItem, MutatedRecordsEndInAnErrorOrARecord) {
  const std::string seed = writtenItem(useDoor());
  // The generator starts from a fixed value, so a failing round can be repeated. The shift drops
  // the low bits, which repeat quickly in a generator of this form.
  uint32_t state = 99u;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int i = 0; i < 500; ++i) {
    std::string bytes = seed;
    // The new length lies between 0 and five bytes more than the record; added bytes all get one
    // value.
    bytes.resize(next() % (bytes.size() + 6), char(next()));
    // One to four bytes are overwritten. The check for an empty string also keeps the modulo below
    // from dividing by zero.
    for (int flips = 1 + int(next() % 4); flips > 0 && !bytes.empty(); --flips) {
      bytes[next() % bytes.size()] = char(next());
    }
    MemoryStream in;
    fillStream(in, bytes);
    ModelActionItemData back;
    int32_t result = readModelActionItem(back, in);
    // A negative result is fine here; a positive one may not claim more bytes than there were.
    EXPECT_LE(result, int32_t(bytes.size()));
    EXPECT_LE(back.name.size(), 127u);
    EXPECT_LE(back.bone.size(), 127u);
  }
}

TEST(ModelActionItem, ListCountIsCheckedAgainstTheBytesLeft) {
  ModelActionItemData second = useDoor();
  second.name = "open_box";
  second.bone.clear();
  MemoryStream out;
  const int32_t size = writeModelActionItems({useDoor(), second}, out);
  ASSERT_GT(size, 0);
  const std::string bytes = streamBytes(out);
  // The list opens with a 32-bit little-endian count, and the records follow without a gap.
  EXPECT_EQ(hexOf(hex("02000000")), hexOf(bytes.substr(0, 4)));

  MemoryStream in;
  fillStream(in, bytes);
  std::vector<ModelActionItemData> items;
  ASSERT_EQ(size, readModelActionItems(items, in));
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ("open_box", items[1].name);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first two cases keep the records and change only the count. The cut of 3 takes the second
  // item's empty bone length and the last byte of spot2action; the last case has half a count.
  const Case cases[] = {
      {"a count far beyond the bytes", hex("ffffff7f") + bytes.substr(4)},
      {"one more than present", hex("03000000") + bytes.substr(4)},
      {"cut inside the second item", bytes.substr(0, bytes.size() - 3)},
      {"no count", hex("0200")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream bad;
    fillStream(bad, c.bytes);
    // The list starts with one item, so an empty list afterwards proves that a failed read clears
    // it.
    items.assign(1, useDoor());
    EXPECT_LT(readModelActionItems(items, bad), 0);
    EXPECT_TRUE(items.empty());
  }
  MemoryStream empty;
  fillStream(empty, hex("00000000"));
  // A count of zero is a complete list, and its four bytes are all that is read.
  EXPECT_EQ(4, readModelActionItems(items, empty));
  EXPECT_TRUE(items.empty());
}
