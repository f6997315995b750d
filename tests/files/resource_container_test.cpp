// The resource container: named items of one resource file.
#include <gtest/gtest.h>

#include "files/resource_container.h"

#include <cstring>
#include "tests/files/database_fixture.h"
#include "tests/support/golden_bytes.h"

namespace {

using ResourceContainerTest = DatabaseTest;

// Lays the items out with stream writes alone and never through ResourceContainer, so the reader
// is tested against bytes its own writer did not produce. The item {"a", "AAA"} takes 10 bytes: 2
// for the name length, 1 for the name, 4 for the data length and 3 for the data. No limit on names
// or sizes is applied here, which lets tests build forms the reader must refuse.
std::string containerBytes(const std::vector<std::pair<std::string, std::string>>& items) {
  MemoryStream s;
  s.writeValue(uint32_t(items.size()));
  for (const auto& item : items) {
    s.writeString16(item.first);
    s.writeValue(uint32_t(item.second.size()));
    s.write(item.second.data(), int32_t(item.second.size()));
  }
  return bytesOf(s);
}

}  // namespace

TEST_F(ResourceContainerTest, LoadsAndFindsItemsByName) {
  writePackage("game.dat", {{".sbin", {{"shaders_0002", containerBytes({{"a", "AAA"}, {"c", ""}, {"e", "EEEEE"}}), true},
                                       {"shaders_0003", containerBytes({})}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // The container is given only a label and a path slot, so the database has to be published here
  // before load() can look the file up.
  g_fileDatabase = &db;
  // The slot holds the name with its extension, while the package lists the same file under the
  // group ".sbin" as "shaders_0002".
  paths.set(PATH_SHADER_PACKAGE, "shaders_0002.sbin");
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_TRUE(container.load());
  ASSERT_EQ(3u, container.items().size());
  MemoryStream* a = container.find("a", true);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ("AAA", bytesOf(*a));
  // An item without data is still an item: find() returns a stream of size 0 for it, and a null
  // pointer is kept for names that do not exist.
  ASSERT_NE(nullptr, container.find("c", false));
  EXPECT_EQ(0, container.find("c", false)->size());
  LogCapture log;
  // The missing name sorts between the present "a" and "c", so a lookup that settles for a
  // neighbour would show. The second argument decides whether a miss is logged. Of the two misses
  // only the first may leave a message, which the two counts of 1 below prove together.
  EXPECT_EQ(nullptr, container.find("b", true));
  EXPECT_EQ(nullptr, container.find("b", false));
  EXPECT_EQ(1, log.count("Container render shaders: can't find resource [b] in database"));
  EXPECT_EQ(1u, log.messages().size());

  // Loading again replaces the items; a container of 0 items finds nothing.
  paths.set(PATH_SHADER_PACKAGE, "shaders_0003.sbin");
  ASSERT_TRUE(container.load());
  EXPECT_TRUE(container.items().empty());
  EXPECT_EQ(nullptr, container.find("a", false));
}

TEST_F(ResourceContainerTest, RefusesMissingAndBrokenFiles) {
  // The whole form has 25 bytes: 4 for the count, 10 for "a" and 11 for "b". Without its last two
  // bytes, "b" still claims 4 data bytes but only 2 follow. "huge" is a bare count of 0xFFFFFFFF
  // with no item behind it, and "longname" has a name of 128 characters, which the reader does not
  // accept even though its bytes are complete.
  std::string good = containerBytes({{"a", "AAA"}, {"b", "BBBB"}});
  writePackage("game.dat", {{".sbin", {{"cut", good.substr(0, good.size() - 2)},
                                       {"huge", std::string("\xff\xff\xff\xff", 4)},
                                       {"longname", containerBytes({{std::string(128, 'n'), "x"}})}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  paths.set(PATH_SHADER_PACKAGE, "missing.sbin");
  {
    // Each capture lives for one load, so a message left by an earlier file cannot satisfy the
    // check for a later one.
    LogCapture log;
    EXPECT_FALSE(container.load());
    EXPECT_TRUE(log.has("Container render shaders: Can't open source file [missing.sbin]"));
  }
  // These files can be found and opened, so the failure has to be reported as unreadable data,
  // unlike the missing file above. One container serves all three loads and must be empty after
  // each.
  for (const char* name : {"cut.sbin", "huge.sbin", "longname.sbin"}) {
    LogCapture log;
    paths.set(PATH_SHADER_PACKAGE, name);
    EXPECT_FALSE(container.load()) << name;
    EXPECT_TRUE(log.has("Container render shaders: Can't read data from memory file")) << name;
    EXPECT_TRUE(container.items().empty());
  }
}

TEST_F(ResourceContainerTest, SaveIsRefusedAndTheTargetKeepsItsContent) {
  std::string bytes = containerBytes({{"a", "AAA"}});
  // The package records the source folder of the file: the target of a save.
  root.writeFile("shaders_0001.sbin", bytes);
  root.writeFile("game.dat", makePackage({{".sbin", {{"shaders_0001", bytes}}}}, {root.engine()}));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  paths.set(PATH_SHADER_PACKAGE, "shaders_0001.sbin");
  // The folder recorded in the package and the program folder are the same here, so the expected
  // target path is the same whichever of them a save uses.
  paths.set(PATH_EXE_DIR, root.engine());
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_TRUE(container.load());
  // Capturing starts after the load, so the messages checked below come from the saves alone.
  LogCapture log;
  EXPECT_FALSE(container.save());
  EXPECT_TRUE(log.has("Stream save not possible in release exe"));
  std::string target = joinPath(root.engine(), "shaders_0001.sbin");
  EXPECT_TRUE(log.has("Container render shaders: Can't write data to file [" + target + "]"));
  // The refusal must come before the target is changed: a save that emptied the file first and
  // failed afterwards would return the same false but lose these bytes.
  EXPECT_EQ(bytes, root.readFile("shaders_0001.sbin"));

  // This name was put neither into the package nor into the folder. The save now ends at opening
  // the file, with another message than the refused write above.
  paths.set(PATH_SHADER_PACKAGE, "other.sbin");
  EXPECT_FALSE(container.save());
  EXPECT_TRUE(log.has("Container render shaders: Can't open file [" +
                      joinPath(root.engine(), "other.sbin") + "]"));
}

namespace {

// Two items in the container form, field by field.
const std::string kTwoItems =
    hex("02 00 00 00") +   // item count
    hex("02 00") + "ps" +  // name
    hex("03 00 00 00") +   // data length
    "PPP" +                // data
    hex("02 00") + "vs" +  // name
    hex("00 00 00 00");    // data length: no data

}  // namespace

TEST(ResourceContainerForm, GoldenItemsReadAndWriteTheirBytes) {
  // Guards the hand-written form itself: 4 bytes of count, 11 for "ps" (2 + 2 + 4 + 3) and 8 for
  // "vs" (2 + 2 + 4) make 23.
  ASSERT_EQ(23u, kTwoItems.size());
  MemoryStream in(kTwoItems.data(), int32_t(kTwoItems.size()));
  ResourceContainer container("golden", PATH_SHADER_PACKAGE);
  // read() returns the number of bytes it consumed, so 23 also says that nothing was left over at
  // the end.
  ASSERT_EQ(23, container.read(in));
  ASSERT_EQ(2u, container.items().size());
  EXPECT_EQ("ps", container.items()[0].name);
  ASSERT_NE(nullptr, container.items()[0].data);
  EXPECT_EQ("PPP", bytesOf(*container.items()[0].data));
  EXPECT_EQ("vs", container.items()[1].name);
  // A data length of 0 still gives the item a stream of its own kind, so callers can use `data`
  // without telling empty items apart.
  ASSERT_NE(nullptr, container.items()[1].data);
  EXPECT_EQ(0, container.items()[1].data->size());

  MemoryStream out;
  EXPECT_EQ(23, container.write(out));
  // Compared as hex text, so a mismatch prints readable bytes even though the form contains zeros.
  EXPECT_EQ(hexOf(kTwoItems), hexOf(bytesOf(out)));
}

TEST(ResourceContainerForm, GoldenItemsCutAnywhereAreRefused) {
  // The count of 2 stands first, so no shorter piece of the form is complete in itself. The first
  // item ends at byte 15; cuts from 15 to 22 therefore hold one whole item and must still leave
  // the list empty, because a read either keeps everything or nothing.
  for (size_t cut = 0; cut < kTwoItems.size(); ++cut) {
    MemoryStream in(kTwoItems.data(), int32_t(cut));
    ResourceContainer container("golden", PATH_SHADER_PACKAGE);
    EXPECT_EQ(-1, container.read(in)) << cut;
    EXPECT_TRUE(container.items().empty()) << cut;
  }
}

TEST(ResourceContainerItems, ItemsOfTheSameBytesShareOneBuffer) {
  // "c" has the length of "a" but differs in its last byte, so equal length must not be enough to
  // share. "e" repeats "a" after two other items, so sharing has to reach further back than the
  // item just before.
  const std::string file =
      containerBytes({{"a", "XYZW"}, {"b", "XYZW"}, {"c", "XYZV"}, {"d", ""}, {"e", "XYZW"}});
  MemoryStream in;
  ASSERT_TRUE(in.assign(file.data(), int32_t(file.size())));
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_GE(container.read(in), 0);
  MemoryStream* a = container.find("a", false);
  MemoryStream* c = container.find("c", false);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, c);
  // The pointers are compared, not the bytes: the names lead to one and the same MemoryStream.
  // Whoever moves the position or changes the content through one name does so for the others too.
  EXPECT_EQ(a, container.find("b", false));
  EXPECT_EQ(a, container.find("e", false));
  EXPECT_NE(a, c);
  EXPECT_EQ("XYZV", bytesOf(*c));
  // Written back, every item has its own bytes again.
  MemoryStream out;
  ASSERT_GE(container.write(out), 0);
  EXPECT_EQ(file, bytesOf(out));
}

namespace {

// A container large enough to unpack over many reads: 60 items of 3 KB,
// every third one the same bytes as the one before it.
std::vector<std::pair<std::string, std::string>> streamedItems() {
  std::vector<std::pair<std::string, std::string>> items;
  // A fixed start value gives the same items on every run, so the places cut or damaged further
  // down stay the same as well.
  uint32_t noise = 11;
  for (int i = 0; i < 60; ++i) {
    std::string bytes(3000, '\0');
    for (char& c : bytes) {
      noise = noise * 1103515245u + 12345u;
      // The shift keeps the top five bits, so the bytes range from 0 to 31. They still compress,
      // but have too little pattern to shrink to almost nothing.
      c = char(noise >> 27);
    }
    // Runs for items 2, 5, 8 and so on, so an earlier item always exists. Item 2 takes the bytes
    // of item 1, and its own noise is drawn and dropped.
    if (i % 3 == 2) bytes = items.back().second;
    char name[16];
    std::snprintf(name, sizeof name, "item%02d", i);
    items.emplace_back(name, bytes);
  }
  return items;
}

// `content` as a compressed block, the header's two lengths given.
std::string blockOf(const std::string& deflated, uint32_t stored, uint32_t uncompressed) {
  std::string block(9, '\0');
  block[0] = 1;
  std::memcpy(&block[1], &stored, 4);
  std::memcpy(&block[5], &uncompressed, 4);
  return block + deflated;
}

}  // namespace

// The container is read while its resource unpacks; whatever is wrong with
// the block or its content, the load ends as reading the whole resource
// first would, with the same messages, and never keeps items of a failed
// load.
TEST_F(ResourceContainerTest, AStreamedLoadEndsAsAWholeReadWould) {
  const auto items = streamedItems();
  const std::string content = containerBytes(items);
  MemoryStream packed;
  ASSERT_TRUE(packed.assign(content.data(), int32_t(content.size())));
  ASSERT_TRUE(packed.compress(9));
  const std::string deflated = bytesOf(packed);
  const uint32_t full = uint32_t(content.size());
  MemoryStream cutContent;
  {
    // This half is cut before it is compressed, so it unpacks without error and only the container
    // form is incomplete. Half of 180724 is 90362, while the 30th item would end at 90364, so its
    // data lacks two bytes. `cut` below is the opposite case: the packed data itself breaks off.
    const std::string half = content.substr(0, content.size() / 2);
    ASSERT_TRUE(cutContent.assign(half.data(), int32_t(half.size())));
    ASSERT_TRUE(cutContent.compress(9));
  }
  const std::string cut = deflated.substr(0, deflated.size() / 2);
  // The last bytes of the data: the end of the deflate stream and its
  // checksum.
  std::string damagedEnd = deflated;
  damagedEnd[deflated.size() - 6] ^= 0x21;
  const std::string shortByOne = deflated.substr(0, deflated.size() - 1);
  const std::string shortByTwo = deflated.substr(0, deflated.size() - 2);
  const std::string withTail = deflated + "\x01\x02";
  std::string flipped = deflated;
  // The XOR changes one bit a third of the way in, far from both the start and the checksum.
  flipped[deflated.size() / 3] ^= 0x40;
  struct Case {
    const char* name;
    std::string block;
    bool loads;
    std::vector<std::string> messages;  // among the logged texts
  };
  // The unpacked length in the header acts as an upper limit. A claim of 100 bytes too many still
  // loads, while one byte too few is refused. A length beyond anything the stored bytes could give
  // is turned down with its own message: 0x7FFFFFF0 is the 2147483632 in the expected text.
  const std::vector<Case> cases = {
      {"whole", blockOf(deflated, uint32_t(deflated.size()), full), true, {}},
      {"length claims more", blockOf(deflated, uint32_t(deflated.size()), full + 100), true, {}},
      {"data cut in the middle", blockOf(cut, uint32_t(cut.size()), full), false,
       {"Failed decompress memory stream (-3)", "Can't decompress memory stream data",
        "\t\tFailed load resource [\\src\\data\\damaged.sbin]: READ FAILED",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      {"content cut in the middle",
       blockOf(bytesOf(cutContent), uint32_t(cutContent.size()), full / 2), false,
       {"Container render shaders: Can't read data from memory file"}},
      {"unpacks past its length", blockOf(deflated, uint32_t(deflated.size()), full - 10), false,
       {"Failed decompress memory stream (-5)",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      // The last bytes of the content lie one or two bytes past the
      // length, with the data intact or damaged there.
      {"unpacks one byte past its length",
       blockOf(deflated, uint32_t(deflated.size()), full - 1), false,
       {"Failed decompress memory stream (-5)", "Can't decompress memory stream data",
        "\t\tFailed load resource [\\src\\data\\damaged.sbin]: READ FAILED",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      {"unpacks two bytes past its length",
       blockOf(deflated, uint32_t(deflated.size()), full - 2), false,
       {"Failed decompress memory stream (-5)",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      {"damaged past its length", blockOf(damagedEnd, uint32_t(damagedEnd.size()), full - 1),
       false, {"Container render shaders: Can't open source file [damaged.sbin]"}},
      {"the checksum cut by one byte", blockOf(shortByOne, uint32_t(shortByOne.size()), full),
       false,
       {"Failed decompress memory stream (-5)",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      {"the checksum cut by two bytes", blockOf(shortByTwo, uint32_t(shortByTwo.size()), full),
       false, {"Container render shaders: Can't open source file [damaged.sbin]"}},
      // Bytes after the data's end inside the block are not read; after the
      // block they make the resource bare bytes, which are no container.
      {"two bytes after the data's end", blockOf(withTail, uint32_t(withTail.size()), full),
       true, {}},
      {"one byte after the block",
       blockOf(deflated, uint32_t(deflated.size()), full) + std::string(1, '\x5A'), false,
       {"Container render shaders: Can't read data from memory file"}},
      {"two bytes after the block",
       blockOf(deflated, uint32_t(deflated.size()), full) + std::string(2, '\x5A'), false,
       {"Container render shaders: Can't read data from memory file"}},
      {"a length its bytes cannot give", blockOf(cut, uint32_t(cut.size()), 0x7FFFFFF0), false,
       {"Failed decompress memory stream: bad length 2147483632 for " +
            std::to_string(cut.size()) + " bytes",
        "Container render shaders: Can't open source file [damaged.sbin]"}},
      {"a bit flipped", blockOf(flipped, uint32_t(flipped.size()), full), false,
       {"Container render shaders: Can't open source file [damaged.sbin]"}},
  };
  paths.set(PATH_SHADER_PACKAGE, "damaged.sbin");
  for (const Case& c : cases) {
    // Every case rewrites the same package under the same resource name. The database is therefore
    // created anew after the write, and the global is set again to the object of this pass.
    writePackage("game.dat", {{".sbin", {{"damaged", c.block}}}});
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    // What reading the whole resource first gives.
    std::vector<std::string> wholeMessages;
    ResourceContainer whole("render shaders", PATH_SHADER_PACKAGE);
    bool wholeLoads = false;
    {
      // This capture has to end before the one for the streamed load begins, so that the two sets
      // of messages stay apart. The texts are copied out because the capture does not outlive the
      // block.
      LogCapture log;
      MemoryStream bytes;
      wholeLoads = db.loadResource(bytes, ".sbin", "damaged", nullptr) && whole.read(bytes) >= 0;
      wholeMessages = log.texts();
    }
    ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
    LogCapture log;
    EXPECT_EQ(c.loads, container.load()) << c.name;
    // The table's expectation is held against both ways of loading. A wrong entry in the table
    // thus fails here too, and not just a difference between the two.
    EXPECT_EQ(wholeLoads, c.loads) << c.name;
    for (const std::string& m : c.messages) EXPECT_TRUE(log.has(m)) << c.name << ": " << m;
    // The streamed load logs what the whole read logged, then its own line.
    std::vector<std::string> texts = log.texts();
    // Must stop the test when it fails: the range built next would otherwise run past the end of
    // `texts`.
    ASSERT_GE(texts.size(), wholeMessages.size()) << c.name;
    EXPECT_EQ(wholeMessages, std::vector<std::string>(texts.begin(),
                                                      texts.begin() + wholeMessages.size()))
        << c.name;
    if (!c.loads) {
      EXPECT_TRUE(container.items().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(items.size(), container.items().size()) << c.name;
    for (size_t i = 0; i < items.size(); ++i) {
      MemoryStream* data = container.find(items[i].first.c_str(), false);
      ASSERT_NE(nullptr, data) << items[i].first;
      EXPECT_EQ(items[i].second, bytesOf(*data)) << items[i].first;
      if (i % 3 == 2) {
        // Sharing must also work while the data arrives in pieces: item 2 has to return the very
        // stream of item 1. The index i - 1 is valid because i is at least 2 here.
        EXPECT_EQ(container.find(items[i - 1].first.c_str(), false), data);
      }
    }
  }
}
