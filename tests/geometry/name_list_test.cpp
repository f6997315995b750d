// Name lists: growth of the list, the groups it is filled from (file
// database, the scene's object lists, the NPC groups) and the name filter.
#include "geometry/name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "script/script_world_services.h"
#include "tests/files/database_fixture.h"
#include "tests/geometry/npc_scene_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Copies the entries into strings, so a result stays valid when the list is refilled afterwards.
std::vector<std::string> namesOf(const NameList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.count(); ++i) names.push_back(list.at(i));
  return names;
}

// Replaces the content of the list instead of adding to it. ASSERT needs a function returning
// void, and it leaves only this helper: a failed append marks the test as failed, but the caller
// goes on.
void fill(NameList& list, const std::vector<std::string>& names) {
  list.clear();
  for (const std::string& n : names) ASSERT_TRUE(list.append(n.c_str()));
}

// The scene's object lists as the game-world facade reports them; the
// facade counts list places from 1.
class ListFacade : public ScriptWorldFacade {
 public:
  // Keyed by the object type number. The scene group test below puts models under 1 and particles
  // under 0.
  std::map<int, std::vector<std::string>> lists;

  // A type without an entry counts as an empty list, so a test only has to fill in the types it
  // needs.
  int countObjectsOfType(int type) const override {
    auto it = lists.find(type);
    return it == lists.end() ? 0 : int(it->second.size());
  }
  // Place 1 is element 0 of the vector. A place outside 1 to the count returns a marker text
  // instead of failing, so a caller that counts from 0 or runs one too far leaves "<outside>" in
  // its list, where the comparison finds it.
  std::string objectNameAt(int type, int index) const override {
    auto it = lists.find(type);
    if (it == lists.end() || index < 1 || index > int(it->second.size())) return "<outside>";
    return it->second[size_t(index - 1)];
  }

  // From here on the answers are fixed and nothing is recorded; the content of `lists` is all a
  // test can steer.
  bool hasScene() const override { return true; }
  bool skyVisible() const override { return false; }
  void setSkyVisible(bool) override {}
  int sceneSkyLightMode() const override { return 1; }
  void setSkyLightMode(int) override {}
  int sceneSkyWeather() const override { return 0; }
  void setWeather(int) override {}
  bool setFixedCameraWaypoint(const char*, float) override { return false; }
  bool setCameraEffect(const char*) override { return false; }
  bool setSceneLightset(int, const char*, const char*) override { return false; }
  bool setMainCharacterByName(const char*) override { return false; }
  std::string actionModel() const override { return "none"; }
  std::string actionName() const override { return ""; }
  bool cursorInCurrentArea() const override { return false; }
  std::string actionLayer() const override { return "none"; }
  int findObjectIndex(int, const char*) const override { return 0; }
  bool pushSceneObject(lua_State*, SceneObjectKind, const char*) override { return false; }
  bool hasNearestWaypoint(const char*) override { return false; }
  bool showRain(bool) override { return false; }
  bool generateRainMap() override { return false; }
  bool updateAimPoint(const char*) override { return false; }
  bool alignDynamicWaypoint(const char*, const char*, const char*) override { return false; }
  bool customizeObjectsMatching(int, const char*, bool) override { return false; }
  bool findModel(const char*) override { return false; }
  bool linkModel(const char*, const char*, const char*) override { return false; }
  bool unlinkModel(const char*) override { return false; }
  bool getPose(const char*, Matrix34&) override { return false; }
};

// Puts a facade into the global script services for the length of a scope. The destructor also
// runs when an ASSERT returns early, so later tests do not meet a pointer to a dead local.
class FacadeInstalled {
 public:
  // The old pointer is saved in the initializer list, before the body overwrites it.
  explicit FacadeInstalled(ScriptWorldFacade* facade) : m_saved(scriptWorldServices().facade) {
    scriptWorldServices().facade = facade;
  }
  ~FacadeInstalled() { scriptWorldServices().facade = m_saved; }

 private:
  // Not owned, and it may be null; it is simply put back.
  ScriptWorldFacade* m_saved;
};

using NameListFilesTest = DatabaseTest;

}  // namespace

// The capacity goes from nothing to 1 and doubles only when the list is full: the third name takes
// it from 2 to 4, the fourth still fits, and the fifth takes it to 8.
TEST(NameList, AppendDoublesTheCapacityFromOneAndCutsLongNames) {
  NameList list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(list.append(("n" + std::to_string(i)).c_str()));
    capacities.push_back(list.capacity());
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 4, 8}), capacities);
  // The names are compared after three enlargements of a filled list, so this also shows that
  // growing carries the old entries over.
  EXPECT_EQ((std::vector<std::string>{"n0", "n1", "n2", "n3", "n4"}), namesOf(list));

  const std::string longName(200, 'x');
  ASSERT_TRUE(list.append(longName.c_str()));
  // The long name is the sixth entry, at index 5, and keeps its first 127 characters; the append
  // still succeeds.
  EXPECT_EQ(std::string(127, 'x'), list.at(5));
}

TEST(NameList, ResizeKeepsTheFirstEntriesAndZeroFillsTheRest) {
  NameList list;
  fill(list, {"a", "b", "c"});
  // Shrinking drops the entries from the end, here "c".
  ASSERT_TRUE(list.resize(2));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), namesOf(list));
  // Growing again within the capacity does not bring "c" back.
  ASSERT_TRUE(list.resize(6));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "", "", "", ""}), namesOf(list));
  // The whole buffer of each new entry is compared, `kNameMax` + 1 bytes, not just the text up to
  // the first zero. An entry with only its first character cleared would look empty and still
  // carry the rest of an old name.
  for (int32_t i = 2; i < 6; ++i) {
    const char* text = list.at(i);
    EXPECT_EQ(std::string(NameList::kNameMax + 1, '\0'), std::string(text, NameList::kNameMax + 1));
  }
  // A negative size is refused and changes nothing: the six entries are still there.
  EXPECT_FALSE(list.resize(-1));
  EXPECT_EQ(6, list.count());
  list.clear();
  EXPECT_EQ(0, list.count());
}

// The constructor of the helper does the filling, and `ok()` tells afterwards whether the group
// was known. An unknown group still clears the list, so a caller that does not ask cannot go on
// with the names of an earlier one.
TEST(StringHelper, AnUnknownGroupIsLoggedAndLeavesTheListEmpty) {
  for (int32_t group : {5, -1, 100}) {
    NameList list;
    fill(list, {"stale"});
    // Installed before the helper is made, because the message is logged from its constructor.
    LogCapture log;
    StringHelper helper(list, group);
    EXPECT_FALSE(helper.ok());
    EXPECT_EQ(0, list.count());
    EXPECT_TRUE(log.has("StringHelper: Group NOT supported")) << group;
  }
}

// The results are ordered by where the text is found, and names with equal positions keep their
// input order, as "walk_loop" and "walk_stop" do. A limit of 0 keeps all matches, a positive one
// keeps that many. A negative one does not limit the number but drops names where a separator
// follows the match. The return value tells whether matches were left out for lack of room; a name
// equal to the text is not a match, so {"a_walk", "walk"} with one place reports false.
TEST(StringHelper, FilterNamesByTextLimitAndExclusion) {
  const std::vector<std::string> walks = {"walk_loop", "walk", "old_walk", "walk_stop"};
  struct Case {
    std::vector<std::string> in;
    const char* text;
    bool exclude;
    int32_t limit;
    std::vector<std::string> out;
    bool cut;
  } cases[] = {
      // The text must not run on into a separator, and a name equal to it goes.
      {walks, "walk", false, -1, {"old_walk"}, false},
      // Without that rule: position 0 before position 4.
      {walks, "walk", false, 0, {"walk_loop", "walk_stop", "old_walk"}, false},
      // One place: the first name kept; later ones only take it with a
      // smaller position.
      {walks, "walk", false, 1, {"walk_loop"}, true},
      {{"old_walk", "a_walk", "walk_loop"}, "walk", false, 1, {"walk_loop"}, true},
      {{"old_walk", "xxwalk", "walk_a"}, "walk", false, 2, {"walk_a", "xxwalk"}, true},
      {{"a_walk", "walk"}, "walk", false, 1, {"a_walk"}, false},
      // Exclusion keeps the names without the text, in input order.
      {{"run", "walk_loop", "idle", "old_walk"}, "walk", true, 0, {"run", "idle"}, false},
      {walks, "walk", true, 0, {}, false},
      // With exclusion and a negative limit the character at the text's
      // length is tested.
      {{"idle_a", "runner", "jump"}, "walk", true, -1, {"runner", "jump"}, false},
      {{"abc"}, "x", false, 0, {}, false},
      {{}, "walk", false, 0, {}, false},
  };
  for (const Case& c : cases) {
    // The output starts with an old entry, so the cases that expect an empty result also show that
    // it is cleared first.
    NameList in, out;
    fill(in, c.in);
    fill(out, {"stale"});
    EXPECT_EQ(c.cut, StringHelper::filterNames(in, out, c.text, c.exclude, c.limit))
        << c.text << " " << c.limit;
    EXPECT_EQ(c.out, namesOf(out)) << c.text << " exclude " << c.exclude << " limit " << c.limit;
  }
}

// Nine characters count as separators. The dot is not among them, nor is a letter, so "walk.x" and
// "walkx" pass where "walk_x" is dropped.
TEST(StringHelper, EverySeparatorEndsAMatchUnderANegativeLimit) {
  for (char separator : std::string("_- #&~+|;")) {
    NameList in, out;
    fill(in, {std::string("walk") + separator + "x", "walk.x", "walkx"});
    StringHelper::filterNames(in, out, "walk", false, -1);
    EXPECT_EQ((std::vector<std::string>{"walk.x", "walkx"}), namesOf(out)) << separator;
    StringHelper::filterNames(in, out, "walk", false, 0);
    // With limit 0 the separator has no effect and the three names all stay.
    EXPECT_EQ(3, out.count()) << separator;
  }
}

// Input and output are the same list here. The filter must therefore have finished reading the
// names before it clears or overwrites the output, or it would lose its own input.
TEST(StringHelper, FilterMayWriteIntoItsInput) {
  NameList list;
  fill(list, {"old_walk", "walk_loop", "run"});
  StringHelper::filterNames(list, list, "walk", false, 0);
  EXPECT_EQ((std::vector<std::string>{"walk_loop", "old_walk"}), namesOf(list));
}

TEST_F(NameListFilesTest, FileGroupsListLooseFilesFirstThenPackages) {
  // The package is on disk before the database is initialised, and `init` is the only step that
  // picks it up; loose files are collected by a call of their own.
  writePackage("game.dat", {{".mh4@model", {{"crate", "h"}, {"chr_guard", "h"}}},
                            {".effect@fx", {{"sparks", "e"}}},
                            {".ani4@anim", {{"guard.stay", "a"}, {"guard.walk", "a"}}}});
  root.writeFile("loose/barrel.mh4", "loose header");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  ASSERT_TRUE(db.loose().collectFolderFiles(root.enginePath("loose"), root.enginePath("loose"), "",
                                            ".mh4", ".mh4@model", 0, 0));
  // The helper takes no database argument: it reaches the files through this global pointer, so
  // the pointer has to be set before the first helper is made.
  g_fileDatabase = &db;

  NameList list;
  // Making the helper fills the list. The same list serves each group in turn, so the checks below
  // also show that a new group replaces the names of the last.
  StringHelper models(list, NameGroup_MODELS);
  EXPECT_TRUE(models.ok());
  ASSERT_EQ(3, list.count());
  // The entry is the bare name, without its folder and without ".mh4".
  EXPECT_EQ("barrel", std::string(list.at(0)));
  std::vector<std::string> packed = {list.at(1), list.at(2)};
  // The order within the package is not part of what is promised, so the two names are sorted
  // before the comparison; only their place behind the loose file is fixed.
  std::sort(packed.begin(), packed.end());
  EXPECT_EQ((std::vector<std::string>{"chr_guard", "crate"}), packed);

  StringHelper effects(list, NameGroup_EFFECTS);
  EXPECT_TRUE(effects.ok());
  EXPECT_EQ((std::vector<std::string>{"sparks"}), namesOf(list));
  StringHelper animations(list, NameGroup_ANIMATIONS);
  EXPECT_EQ(2, list.count());

  // Without a database every file group is empty.
  g_fileDatabase = nullptr;
  StringHelper none(list, NameGroup_MODELS);
  // A missing database is not an error: the group is known, it just has no names.
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(0, list.count());
}

TEST_F(NameListFilesTest, TheModelGroupEndsWithTheScenesNpcGroups) {
  writePackage("game.dat", {{".mh4@model", {{"crate", "h"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  NpcScene scene(
      "npcrandomization.game.crowd.day = 1\n"
      "npcrandomization.game.guards.day = 1\n"
      "npcrandomization.other.farm.day = 1\n");
  NameList list;
  StringHelper models(list, NameGroup_MODELS);
  // The NPC groups come after the files and carry a "$" in front, which sets them apart from real
  // models. The scene starts out as "game", so "farm" is not listed yet.
  EXPECT_EQ((std::vector<std::string>{"crate", "$crowd", "$guards"}), namesOf(list));
  // The groups are looked up at each filling, so a change of scene name shows in the next list
  // without any other step.
  scene.world.sceneName = "other";
  StringHelper again(list, NameGroup_MODELS);
  EXPECT_EQ((std::vector<std::string>{"crate", "$farm"}), namesOf(list));
}

TEST(StringHelper, SceneGroupsListTheFacadesModelsAndParticles) {
  ListFacade facade;
  // "NULL" is an ordinary name to the list and is passed on, not filtered out.
  facade.lists[1] = {"crate_1", "NULL", "hero"};
  facade.lists[0] = {"sparks"};
  // Declared after the facade and so destroyed before it: the global pointer is put back while the
  // facade still exists.
  FacadeInstalled installed(&facade);
  NameList list;
  StringHelper models(list, NameGroup_SCENE_MODELS);
  EXPECT_TRUE(models.ok());
  EXPECT_EQ((std::vector<std::string>{"crate_1", "NULL", "hero"}), namesOf(list));
  StringHelper particles(list, NameGroup_SCENE_PARTICLES);
  EXPECT_EQ((std::vector<std::string>{"sparks"}), namesOf(list));
  facade.lists[0] = {std::string(150, 'p')};
  StringHelper cut(list, NameGroup_SCENE_PARTICLES);
  // Names from the scene are cut to 127 characters like those appended directly.
  EXPECT_EQ(std::string(127, 'p'), list.at(0));

  scriptWorldServices().facade = nullptr;
  StringHelper none(list, NameGroup_SCENE_MODELS);
  EXPECT_TRUE(none.ok());
  // Without a facade the scene groups behave like the file groups without a database: known, but
  // empty.
  EXPECT_EQ(0, list.count());
}
