// The groups and names behind the script global "animations", listed from
// the ".ani4" entries of the file groups "shared" and "levels".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/animation_data_manager_script.h"
#include "tests/files/database_fixture.h"

namespace {

// Publishes a package with three file groups through g_fileDatabase and drives one
// AnimationDataManagerScript over it. groupCount() builds the group list of the current file
// group, selectGroup() looks a name up in that list, and count() and name() answer from a name
// list narrowed to the selection. That is why tests call groupCount() before selecting; one checks
// what happens without it. The last test leaves the fixture out and runs with a null database.
class AnimationGroupsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // a.walk is written before a.run but expected after it, so listings go by name, not by package
    // order. The group other must show up in neither list.
    writePackage("game.dat", {{".ani4@shared", {{"a.walk", "A"}, {"b.idle", "B"}, {"a.run", "C"}}},
                              {".ani4@levels", {{"lvl.door", "D"}, {"x.y", "E"}, {"lvl.gate", "F"}}},
                              {".ani4@other", {{"o.ignored", "G"}}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  std::vector<std::string> allNames() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < a.count(); ++i) out.push_back(a.name(i));
    return out;
  }

  FileDatabase db;
  AnimationDataManagerScript a;
};

TEST_F(AnimationGroupsTest, GroupsAreTheNamesUpToTheirFirstDot) {
  EXPECT_EQ(-1, a.selected);
  EXPECT_TRUE(a.shared());
  EXPECT_EQ(2, a.groupCount());
  EXPECT_EQ("a.", a.groupName(0));
  EXPECT_EQ("b.", a.groupName(1));
  // Without a selection every file of the group is listed.
  EXPECT_EQ((std::vector<std::string>{"a.run", "a.walk", "b.idle"}), allNames());
  EXPECT_EQ("", a.group());
}

TEST_F(AnimationGroupsTest, SelectingAGroupListsItsAnimations) {
  a.groupCount();
  a.selectGroup("a.");
  EXPECT_EQ("a.", a.group());
  EXPECT_EQ((std::vector<std::string>{"a.run", "a.walk"}), allNames());
  a.selectGroup("b.");
  EXPECT_EQ((std::vector<std::string>{"b.idle"}), allNames());
}

TEST_F(AnimationGroupsTest, AnUnknownGroupIsReportedAndTheSelectionKept) {
  a.groupCount();
  a.selectGroup("b.");
  LogCapture log;
  a.selectGroup("q.");
  EXPECT_EQ((std::vector<std::string>{"Can't select animation group q.: NOT found"}), log.texts());
  EXPECT_EQ("b.", a.group());
  EXPECT_EQ(1, a.count());
}

TEST_F(AnimationGroupsTest, AnEmptyNameDeselectsWithoutRebuildingTheNames) {
  a.groupCount();
  a.selectGroup("a.");
  ASSERT_EQ(2, a.count());
  a.selectGroup("");
  EXPECT_EQ(-1, a.selected);
  EXPECT_EQ("", a.group());
  // Still the two names of a.; a rebuild would have given all three shared files.
  EXPECT_EQ(2, a.count());
  a.selectGroup(nullptr);
  EXPECT_EQ(-1, a.selected);
}

TEST_F(AnimationGroupsTest, SelectingBeforeTheGroupsAreListedFindsNothing) {
  LogCapture log;
  a.selectGroup("a.");
  EXPECT_EQ(1, log.count("Can't select animation group a.: NOT found"));
  EXPECT_EQ(-1, a.selected);
  // The names were rebuilt: every file.
  EXPECT_EQ(3, a.count());
}

TEST_F(AnimationGroupsTest, IndexesOutsideTheListsAreAnswered) {
  ASSERT_EQ(2, a.groupCount());
  // Two groups make 0 and 1 the valid indexes, so 2 is the first past the end.
  const int32_t badGroups[] = {-1, 2, INT32_MAX, INT32_MIN};
  for (int32_t index : badGroups) {
    LogCapture log;
    EXPECT_EQ("INVALID INDEX", a.groupName(index));
    EXPECT_EQ((std::vector<std::string>{"Invalid animation group index [" +
                                        std::to_string(index) + "]"}),
              log.texts());
  }
  // Nothing is selected, so the three shared names sit at 0 to 2. Unlike groupName(), name() logs
  // nothing here.
  for (int32_t index : {-1, 3, INT32_MAX}) {
    LogCapture log;
    EXPECT_EQ("Invalid INDEX", a.name(index));
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST_F(AnimationGroupsTest, FindGroupTriesTheNameAndItsTails) {
  // No groupCount() is needed first, unlike for selectGroup(). Case is ignored, and npc_B fits
  // only once its front is cut off, leaving B plus the dot.
  const std::pair<const char*, const char*> cases[] = {
      {"x_a", "a."}, {"a", "a."}, {"A", "a."}, {"npc_B", "b."}, {"zzz", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, a.findGroup(c.first)) << c.first;
  // The name and its dot are cut to 127 characters: a long name loses the
  // dot and matches no group.
  EXPECT_EQ("", a.findGroup(std::string(500, 'a').c_str()));
  // 125 letters and the dot make 126 characters, so the dot survives and the last tail is a.
  // itself.
  EXPECT_EQ("a.", a.findGroup(std::string(125, 'a').c_str()));
  EXPECT_EQ("", a.findGroup(nullptr));
}

TEST_F(AnimationGroupsTest, SwitchingTheFileGroupListsTheLevels) {
  a.groupCount();
  a.selectGroup("a.");
  a.setShared(true);  // unchanged: nothing happens
  EXPECT_EQ("a.", a.group());
  a.setShared(false);
  EXPECT_FALSE(a.shared());
  EXPECT_EQ(-1, a.selected);
  EXPECT_EQ(2, a.groupCount());
  EXPECT_EQ("lvl.", a.groupName(0));
  EXPECT_EQ("x.", a.groupName(1));
  EXPECT_EQ((std::vector<std::string>{"lvl.door", "lvl.gate", "x.y"}), allNames());
  a.selectGroup("lvl.");
  EXPECT_EQ((std::vector<std::string>{"lvl.door", "lvl.gate"}), allNames());
}

TEST(AnimationGroups, WithoutAFileDatabaseTheListsAreEmpty) {
  FileDatabase* saved = g_fileDatabase;
  g_fileDatabase = nullptr;
  AnimationDataManagerScript a;
  EXPECT_EQ(0, a.groupCount());
  EXPECT_EQ(0, a.count());
  EXPECT_EQ("", a.findGroup("a"));
  // The checks above are EXPECT, which do not leave the test, so the global is put back even when
  // one fails.
  g_fileDatabase = saved;
}

}  // namespace
