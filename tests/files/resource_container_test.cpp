// The resource container: named items of one resource file.
#include <gtest/gtest.h>

#include "files/resource_container.h"
#include "tests/files/database_fixture.h"
#include "tests/support/golden_bytes.h"

namespace {

using ResourceContainerTest = DatabaseTest;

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
  g_fileDatabase = &db;
  paths.set(PATH_SHADER_PACKAGE, "shaders_0002.sbin");
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_TRUE(container.load());
  ASSERT_EQ(3u, container.items().size());
  MemoryStream* a = container.find("a", true);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ("AAA", bytesOf(*a));
  ASSERT_NE(nullptr, container.find("c", false));
  EXPECT_EQ(0, container.find("c", false)->size());
  LogCapture log;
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
    LogCapture log;
    EXPECT_FALSE(container.load());
    EXPECT_TRUE(log.has("Container render shaders: Can't open source file [missing.sbin]"));
  }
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
  paths.set(PATH_EXE_DIR, root.engine());
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_TRUE(container.load());
  LogCapture log;
  EXPECT_FALSE(container.save());
  EXPECT_TRUE(log.has("Stream save not possible in release exe"));
  std::string target = joinPath(root.engine(), "shaders_0001.sbin");
  EXPECT_TRUE(log.has("Container render shaders: Can't write data to file [" + target + "]"));
  EXPECT_EQ(bytes, root.readFile("shaders_0001.sbin"));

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
  ASSERT_EQ(23u, kTwoItems.size());
  MemoryStream in(kTwoItems.data(), int32_t(kTwoItems.size()));
  ResourceContainer container("golden", PATH_SHADER_PACKAGE);
  ASSERT_EQ(23, container.read(in));
  ASSERT_EQ(2u, container.items().size());
  EXPECT_EQ("ps", container.items()[0].name);
  ASSERT_NE(nullptr, container.items()[0].data);
  EXPECT_EQ("PPP", bytesOf(*container.items()[0].data));
  EXPECT_EQ("vs", container.items()[1].name);
  ASSERT_NE(nullptr, container.items()[1].data);
  EXPECT_EQ(0, container.items()[1].data->size());

  MemoryStream out;
  EXPECT_EQ(23, container.write(out));
  EXPECT_EQ(hexOf(kTwoItems), hexOf(bytesOf(out)));
}

TEST(ResourceContainerForm, GoldenItemsCutAnywhereAreRefused) {
  for (size_t cut = 0; cut < kTwoItems.size(); ++cut) {
    MemoryStream in(kTwoItems.data(), int32_t(cut));
    ResourceContainer container("golden", PATH_SHADER_PACKAGE);
    EXPECT_EQ(-1, container.read(in)) << cut;
    EXPECT_TRUE(container.items().empty()) << cut;
  }
}

TEST(ResourceContainerItems, ItemsOfTheSameBytesShareOneBuffer) {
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
  EXPECT_EQ(a, container.find("b", false));
  EXPECT_EQ(a, container.find("e", false));
  EXPECT_NE(a, c);
  EXPECT_EQ("XYZV", bytesOf(*c));
  // Written back, every item has its own bytes again.
  MemoryStream out;
  ASSERT_GE(container.write(out), 0);
  EXPECT_EQ(file, bytesOf(out));
}
