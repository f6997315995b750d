// The name and path queries of module layers and groups.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "modules/sf_module_data.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/support/test_support.h"

namespace {

using namespace sf_bytes;

// root "top": layer "btn_ok"; group "house" with layer "door" and group
// "room" with layer "lamp" (order 9).
class SFModuleQueries : public ::testing::Test {
 protected:
  // Groups are values and are copied into their parent, so each one must be complete before it is
  // added: room, then house, then root. The tree is written to bytes and read back, so the tests
  // see the parent links that read() sets.
  void SetUp() override {
    Group root;
    root.name = "top";
    root.layers = {frameLayer("btn_ok", "", 0, 0, 0, 0, 0)};
    root.layers[0].main.order = 3;
    root.index = {0};
    Group house;
    house.name = "house";
    house.layers = {frameLayer("door", "", 0, 0, 0, 0, 0)};
    house.index = {0};
    Group room;
    room.name = "room";
    room.layers = {frameLayer("lamp", "", 0, 0, 0, 0, 0)};
    room.layers[0].main.order = 9;
    room.index = {0};
    house.children = {room};
    root.children = {house};
    const std::string bytes = file("m", "m", root);
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(data.read(stream, "m"), int32_t(bytes.size()));
  }

  const ZelkSFLayer& btnOk() const { return *data.root->layers[0]; }
  const SFModuleDataGroup& houseGroup() const { return *data.root->children[0]; }
  const ZelkSFLayer& door() const { return *houseGroup().layers[0]; }
  const ZelkSFLayer& lamp() const { return *houseGroup().children[0]->layers[0]; }

  SFModuleDataHeader data;
};

// Depth 0 is the layer's own name, 1 its group, and so on outwards. For the lamp that gives room,
// house and top at 1 to 3; 4 is past the root and, like a negative depth, gives the error text and
// not null.
TEST_F(SFModuleQueries, ParentNameWalksOutToTheRoot) {
  struct Case {
    const ZelkSFLayer* layer;
    int32_t depth;
    const char* name;
  };
  const Case cases[] = {
      {&btnOk(), 0, "btn_ok"}, {&btnOk(), 1, "top"},   {&btnOk(), 2, "INVALID PARENT DEPTH"},
      {&lamp(), 1, "room"},    {&lamp(), 2, "house"},  {&lamp(), 3, "top"},
      {&lamp(), 4, "INVALID PARENT DEPTH"}, {&lamp(), -1, "INVALID PARENT DEPTH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_STREQ(c.layer->parentName(c.depth), c.name);
  }
}

// One "*" at the end of the prefix is dropped before comparing, so "btn_*" gives "ok" and "*" the
// whole id. In "btn**" one star remains and has to match literally, which fails. A prefix equal to
// the id gives an empty text, which is different from null.
TEST_F(SFModuleQueries, ValueAfterGivesTheRestOfTheId) {
  struct Case {
    const char* prefix;
    const char* rest;  // null: nothing
  };
  const Case cases[] = {{"btn", "_ok"},   {"x*", nullptr}, {"btn_ok", ""},     {"btn_*", "ok"},
                        {"btn_ok_", nullptr}, {"", "btn_ok"}, {"*", "btn_ok"}, {"btn**", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const char* rest = btnOk().valueAfter(c.prefix);
    if (c.rest) {
      ASSERT_NE(rest, nullptr);
      EXPECT_STREQ(rest, c.rest);
    } else {
      EXPECT_EQ(rest, nullptr);
    }
  }
}

// The asking group's own name is left out, so the lamp is "house.room.lamp" from the root but
// "room.lamp" from the house. A layer that is not below the asking group gives false.
TEST_F(SFModuleQueries, ItemPathNamesTheGroupsBelowTheAskingGroup) {
  char path[128];
  ASSERT_TRUE(data.root->itemPath(path, door()));
  EXPECT_STREQ(path, "house.door");
  ASSERT_TRUE(data.root->itemPath(path, lamp()));
  EXPECT_STREQ(path, "house.room.lamp");
  ASSERT_TRUE(houseGroup().itemPath(path, lamp()));
  EXPECT_STREQ(path, "room.lamp");
  ASSERT_TRUE(data.root->itemPath(path, btnOk()));
  EXPECT_STREQ(path, "btn_ok");
  EXPECT_FALSE(houseGroup().itemPath(path, btnOk()));
}

TEST_F(SFModuleQueries, GroupPathJoinsTheEnclosingGroups) {
  // The root's name stands first with no "." after it.
  EXPECT_STREQ(lamp().groupPath(), "tophouse.room");
  // Unlike itemPath, this walks up from the layer to the root and includes the root's name,
  // without the layer's own.
  EXPECT_STREQ(door().groupPath(), "tophouse");
  EXPECT_STREQ(btnOk().groupPath(), "top");
}

TEST_F(SFModuleQueries, MaxOrderLooksBelowTheGroup) {
  // The lamp's 9, two groups down, wins over the 3 of btn_ok in the root itself.
  EXPECT_EQ(data.root->maxOrder(), 9);
  EXPECT_EQ(houseGroup().children[0]->maxOrder(), 9);
}

TEST(SFModulePaths, APathPastTheBufferLeavesOutWhatDoesNotFit) {
  Group root;
  Group* at = &root;
  for (char c : {'a', 'b', 'c'}) {
    // The vector is sized before its element's address is taken and is not resized again, so `at`
    // stays valid while the chain root, a, b, c is built.
    at->children.resize(1);
    at = &at->children[0];
    at->name = std::string(50, c);
  }
  at->layers = {frameLayer("leaf", "", 0, 0, 0, 0, 0)};
  at->index = {0};
  const std::string bytes = file("m", "m", root);
  SFModuleDataHeader data;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_GT(data.read(stream, "m"), 0);
  const ZelkSFLayer& leaf = *data.root->children[0]->children[0]->children[0]->layers[0];
  LogCapture log;
  char path[128];
  ASSERT_TRUE(data.root->itemPath(path, leaf));
  // "ccc...c." and "bbb...b." fit (107 characters); "aaa...a." does not.
  EXPECT_EQ(std::string(path), std::string(50, 'b') + "." + std::string(50, 'c') + ".leaf");
  EXPECT_EQ(log.count("Can't add string to start : Out of pre-allocated buffer size"), 1);
  // Clears the first message so the count below belongs to groupPath alone.
  log.clear();
  EXPECT_EQ(std::string(leaf.groupPath()), std::string(50, 'b') + "." + std::string(50, 'c'));
  EXPECT_EQ(log.count("Can't add string to start : Out of pre-allocated buffer size"), 1);
}

}  // namespace
