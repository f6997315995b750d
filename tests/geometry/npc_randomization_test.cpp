// NPC randomisation: the candidates of a scene's tables, their weights by
// frequency and by distance from equal NPCs standing, the sequence player's
// choice, the NPC groups as model names, and the default animation guess.
#include "geometry/npc_randomization.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/random.h"
#include "geometry/name_list.h"
#include "platform/crt_random.h"
#include "tests/files/database_fixture.h"
#include "tests/geometry/npc_scene_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Two candidates with different textures. A frequency of 0 and the text "1;1" both end up as
// weight 1, so the pair is equally likely until an NPC stands nearby.
const char* const kCrowd =
    "table npcrandomization.game.crowd.day  anim           texture  face-anim      frequency\n"
    "  chr_guard                            \"guard.stay\"   0        \"guard.face\"   0\n"
    "  chr_farmer                           \"farmer.stay\"  1        \"farmer.face\"  \"1;1\"\n"
    "end\n";

// No rotation, only a position; the weights below depend on distance alone.
Matrix34 poseAt(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// Describes an NPC that already stands in the scene. Model name and texture set decide which
// candidate it counts against, the position decides how much.
PoseWorld::PlacedNpc standing(const char* resource, int32_t texture, float x, float y, float z) {
  PoseWorld::PlacedNpc npc;
  npc.resource = resource;
  npc.textureSet = texture;
  npc.position = Vector3(x, y, z);
  return npc;
}

// Seeds the program's generator and the C runtime's together, so a pick can be repeated whichever
// of the two the code draws from.
void seedBoth(uint32_t seed) {
  programRandom().seed(seed);
  platform::srand(seed);
}

// The models chosen for a pose at the origin over a run of seeds.
std::set<std::string> modelsChosen(const char* group) {
  // A set keeps only which models turned up, not how often, so the tests do not depend on exact
  // shares. Forty seeds are enough for two equally heavy candidates to both appear.
  std::set<std::string> chosen;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seedBoth(seed);
    if (NpcRandomizationRecord* r = chooseNpcForPose(group, poseAt(0, 0, 0))) {
      // The name is copied at once, so the set does not rely on the record staying unchanged
      // during the next call.
      chosen.insert(r->modelName);
    }
  }
  return chosen;
}

using DefaultAnimationTest = DatabaseTest;

}  // namespace

// With one candidate the choice is fixed and its record can be checked field by field. With no NPC
// around, the distance takes its upper bound of 2500, the square of 50 units, so frequency 3 gives
// a weight of 7500.
TEST(NpcRandomization, ACandidateCarriesItsModelAnimationsTextureAndWeight) {
  NpcScene scene(
      "table npcrandomization.game.solo.day  anim          texture  face-anim     frequency\n"
      "  chr_guard                           \"guard.walk\"  2        \"guard.face\"  3\n"
      "end\n");
  seedBoth(7);
  NpcRandomizationRecord* r = chooseNpcForPose("solo", poseAt(0, 0, 0));
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("chr_guard", r->modelName);
  EXPECT_STREQ("guard.walk", r->animation);
  EXPECT_STREQ("guard.face", r->faceAnimation);
  EXPECT_FLOAT_EQ(2.0f, r->texture);
  EXPECT_FLOAT_EQ(2500.0f, r->nearestSquaredDistance);
  EXPECT_FLOAT_EQ(3.0f * 2500.0f, r->weight);
}

// The table path is made of the scene name, the group and the time of day, and the light set mode
// picks the last part: 0 morning, 1 day, 2 evening, 3 nighttime. Each table holds one model of its
// own, so the name that comes back tells which table was read.
TEST(NpcRandomization, TheTableOfTheScenesTimeOfDayIsRead) {
  NpcScene scene(
      "table npcrandomization.game.g.morning    anim  texture  face-anim  frequency\n"
      "  m_morning  \"a\"  0  \"f\"  1\nend\n"
      "table npcrandomization.game.g.day        anim  texture  face-anim  frequency\n"
      "  m_day      \"a\"  0  \"f\"  1\nend\n"
      "table npcrandomization.game.g.evening    anim  texture  face-anim  frequency\n"
      "  m_evening  \"a\"  0  \"f\"  1\nend\n"
      "table npcrandomization.game.g.nighttime  anim  texture  face-anim  frequency\n"
      "  m_night    \"a\"  0  \"f\"  1\nend\n"
      "table npcrandomization.cellar.g.day      anim  texture  face-anim  frequency\n"
      "  m_cellar   \"a\"  0  \"f\"  1\nend\n");
  const std::pair<int32_t, const char*> modes[] = {
      {0, "m_morning"}, {1, "m_day"}, {2, "m_evening"}, {3, "m_night"}};
  for (const auto& mode : modes) {
    // The mode is read again at each call; nothing from the table of the previous turn may be
    // reused.
    scene.world.lightSetMode = mode.first;
    NpcRandomizationRecord* r = chooseNpcForPose("g", poseAt(0, 0, 0));
    ASSERT_NE(nullptr, r) << mode.first;
    EXPECT_STREQ(mode.second, r->modelName);
  }
  scene.world.lightSetMode = 1;
  // The same group and time under another scene name lead to another table.
  scene.world.sceneName = "cellar";
  NpcRandomizationRecord* r = chooseNpcForPose("g", poseAt(0, 0, 0));
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("m_cellar", r->modelName);
}

// The pose is at (10, 0, 0). An NPC at (13, 4, 0) is 3 and 4 units off, so the square is 9 + 16 =
// 25; a second one at (11, 0, 0) brings it down to 1, as only the nearest counts. At (70, 0, 0)
// the square would be 3600 and is held at 2500, and (50, 30, 0) lies exactly on that bound with
// 1600 + 900. Model names are compared with their case, so "CHR_GUARD" does not count.
TEST(NpcRandomization, WeightsAreFrequencyTimesTheNearestSquaredDistance) {
  NpcScene scene(
      "table npcrandomization.game.solo.day  anim          texture  face-anim     frequency\n"
      "  chr_guard                           \"guard.walk\"  1        \"guard.face\"  3\n"
      "end\n");
  struct Case {
    std::vector<PoseWorld::PlacedNpc> npcs;
    float nearest;
  } cases[] = {
      {{}, 2500.0f},
      {{standing("chr_guard", 1, 13, 4, 0)}, 25.0f},
      {{standing("chr_guard", 1, 13, 4, 0), standing("chr_guard", 1, 11, 0, 0)}, 1.0f},
      // At most 50 units away counts.
      {{standing("chr_guard", 1, 70, 0, 0)}, 2500.0f},
      {{standing("chr_guard", 1, 50, 30, 0)}, 2500.0f},
      // Another texture or another model is no equal NPC.
      {{standing("chr_guard", 0, 10, 0, 0)}, 2500.0f},
      {{standing("chr_farmer", 1, 10, 0, 0)}, 2500.0f},
      {{standing("CHR_GUARD", 1, 10, 0, 0)}, 2500.0f},
  };
  for (const Case& c : cases) {
    scene.world.npcs = c.npcs;
    // The only candidate is returned however small its weight, so the weight can be read from the
    // record in each case.
    NpcRandomizationRecord* r = chooseNpcForPose("solo", poseAt(10, 0, 0));
    ASSERT_NE(nullptr, r);
    EXPECT_FLOAT_EQ(c.nearest, r->nearestSquaredDistance) << c.npcs.size();
    EXPECT_FLOAT_EQ(3.0f * c.nearest, r->weight);
  }
}

TEST(NpcRandomization, AStandingNpcMakesItsEqualsLessLikely) {
  NpcScene scene(kCrowd);
  // Both candidates weigh 1 x 2500: both are picked over a run of seeds.
  EXPECT_EQ((std::set<std::string>{"chr_farmer", "chr_guard"}), modelsChosen("crowd"));
  // A guard on the pose weighs the guard 0.
  scene.world.npcs = {standing("chr_guard", 0, 0, 0, 0)};
  // The guard's weight is 1 x 0, and a candidate of weight 0 is not picked while another one has
  // some weight left.
  EXPECT_EQ((std::set<std::string>{"chr_farmer"}), modelsChosen("crowd"));
  // A farmer of another texture set does not count; of its own it does.
  scene.world.npcs = {standing("chr_farmer", 0, 0, 0, 0)};
  // The farmer candidate has texture 1 and the one standing has 0, so its distance is not taken
  // into account and both stay in the draw.
  EXPECT_EQ((std::set<std::string>{"chr_farmer", "chr_guard"}), modelsChosen("crowd"));
  scene.world.npcs = {standing("chr_farmer", 1, 0, 0, 0)};
  EXPECT_EQ((std::set<std::string>{"chr_guard"}), modelsChosen("crowd"));
}

// Both candidates have an equal NPC exactly on the pose, so the weights add up to 0 and there is
// nothing to draw from. The choice then falls back to the first candidate instead of null, the
// same for all 20 seeds.
TEST(NpcRandomization, AllWeightsZeroTakeTheFirstCandidate) {
  NpcScene scene(kCrowd);
  scene.world.npcs = {standing("chr_guard", 0, 5, 5, 5), standing("chr_farmer", 1, 5, 5, 5)};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    seedBoth(seed);
    NpcRandomizationRecord* r = chooseNpcForPose("crowd", poseAt(5, 5, 5));
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("chr_guard", r->modelName);
    EXPECT_FLOAT_EQ(0.0f, r->weight);
  }
}

// Separates a group that is simply not there, which is silent, from one that is there in the wrong
// shape, which is logged with its full path. "single" is a number where a table is expected;
// "noweight" and "noface" are tables that lack one column.
TEST(NpcRandomization, MissingOrMalformedTablesGiveNull) {
  NpcScene scene(
      "npcrandomization.game.single.day = 1\n"
      "table npcrandomization.game.noweight.day  anim  texture  face-anim\n"
      "  chr_guard  \"a\"  0  \"f\"\nend\n"
      "table npcrandomization.game.noface.day  anim  texture  frequency\n"
      "  chr_guard  \"a\"  0  1\nend\n"
      "table npcrandomization.game.empty.day  anim  texture  face-anim  frequency\nend\n");
  struct Case {
    const char* group;
    const char* message;  // null: nothing logged
  } cases[] = {
      {"absent", nullptr},
      {"single", "Expected NPC randomization array at [npcrandomization.game.single.day] for group "
                 "[single]"},
      {"noweight", "Expected NPC randomization field [frequency] at "
                   "[npcrandomization.game.noweight.day] for group [noweight]"},
      {"noface", "Expected NPC randomization field [face-anim] at "
                 "[npcrandomization.game.noface.day] for group [noface]"},
      // A table without candidates offers none.
      {"empty", nullptr},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a message from one cannot satisfy or spoil the check of the
    // next.
    LogCapture log;
    EXPECT_EQ(nullptr, chooseNpcForPose(c.group, poseAt(0, 0, 0))) << c.group;
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << c.message;
    } else {
      // A silent case must log nothing at all, so the whole message list is checked and not just
      // one text.
      EXPECT_TRUE(log.messages().empty()) << c.group;
    }
  }
  // Without a scene name or script variables there is nothing to read.
  scene.world.sceneName.clear();
  EXPECT_EQ(nullptr, chooseNpcForPose("crowd", poseAt(0, 0, 0)));
  g_scriptVariables = nullptr;
  EXPECT_EQ(nullptr, chooseNpcForPose("single", poseAt(0, 0, 0)));
}

// The first row of the table array gives the number of candidates. With it emptied there are none,
// even though the other rows still have their entries, and both ways of choosing return null
// without a message.
TEST(NpcRandomization, AnEmptyFirstRowGivesNoCandidate) {
  NpcScene scene(kCrowd);
  ScriptVariable* table = scene.vars.find(VAR_GLOBALS, -1, "npcrandomization.game.crowd.day");
  ASSERT_NE(nullptr, table);
  // Only the entries of the first row go; the row itself stays, so the table still has the fields
  // that are looked up by name.
  table->child(0).resizeChildren(0);
  LogCapture log;
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    seedBoth(seed);
    EXPECT_EQ(nullptr, chooseNpcForPose("crowd", poseAt(0, 0, 0)));
    EXPECT_EQ(nullptr, chooseNpcRandomization("crowd", "chr_guard", 0, false));
  }
  EXPECT_TRUE(log.messages().empty());
}

// The rows are read side by side by position, so a row that ends early must not be read past its
// end. "face-anim" keeps only the guard's entry, "frequency" keeps none.
TEST(NpcRandomization, ARowShorterThanTheFirstReadsAsEmpty) {
  NpcScene scene(kCrowd);
  ScriptVariable* table = scene.vars.find(VAR_GLOBALS, -1, "npcrandomization.game.crowd.day");
  ASSERT_NE(nullptr, table);
  table->findChild("face-anim")->resizeChildren(1);
  table->findChild("frequency")->resizeChildren(0);
  // The guard on the pose has weight 0, which forces the choice to the farmer, the candidate whose
  // entries are missing.
  scene.world.npcs = {standing("chr_guard", 0, 0, 0, 0)};
  seedBoth(3);
  NpcRandomizationRecord* r = chooseNpcForPose("crowd", poseAt(0, 0, 0));
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("chr_farmer", r->modelName);
  // The farmer is at position 1, behind the end of the shortened row, and gets an empty text.
  EXPECT_STREQ("", r->faceAnimation);
  EXPECT_FLOAT_EQ(2500.0f, r->weight);  // missing frequency: weight 1
}

// Here the caller already knows the model and looks for its animations. Name and texture set must
// match, a negative texture in the table matches any set, and neither the time of the draw nor
// distances matter. The table has no "frequency" column, which this way of choosing does not need.
TEST(NpcRandomization, TheSequencePlayerChoosesByModelAndTexture) {
  NpcScene scene(
      "table npcrandomization.game.crowd.day  anim           texture  face-anim\n"
      "  chr_guard                            \"guard.stay\"   0        \"guard.face\"\n"
      "  chr_farmer                           \"farmer.stay\"  -1       \"farmer.face\"\n"
      "  chr_smith                            \"smith.stay\"   2        \"smith.face\"\n"
      "end\n");
  struct Case {
    const char* model;
    int32_t textureSet;
    const char* animation;  // null: no candidate
    const char* face;
  } cases[] = {
      {"chr_guard", 0, "guard.stay", "guard.face"},
      {"chr_guard", 1, nullptr, nullptr},
      {"chr_farmer", 7, "farmer.stay", "farmer.face"},  // a negative texture takes any set
      {"chr_smith", 2, "smith.stay", "smith.face"},
      {"chr_smith", 0, nullptr, nullptr},
      {"CHR_GUARD", 0, nullptr, nullptr},
      {"chr_nobody", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A model has one entry at most in this table, so taking the first match and taking any match
    // must agree.
    for (bool firstOnly : {true, false}) {
      NpcRandomizationRecord* r = chooseNpcRandomization("crowd", c.model, c.textureSet, firstOnly);
      if (!c.animation) {
        EXPECT_EQ(nullptr, r) << c.model << " " << c.textureSet;
        continue;
      }
      ASSERT_NE(nullptr, r) << c.model;
      EXPECT_STREQ(c.animation, r->animation);
      EXPECT_STREQ(c.face, r->faceAnimation);
      // The model name stays empty in the record: the caller passed it in, and only a choice for a
      // pose fills it.
      EXPECT_STREQ("", r->modelName);
      // A texture of -1 means any set and is not handed on as a number; the farmer's record
      // reports 0, as checked after the loop.
      EXPECT_GE(r->texture, 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(0.0f, chooseNpcRandomization("crowd", "chr_farmer", 7, true)->texture);
  EXPECT_FLOAT_EQ(2.0f, chooseNpcRandomization("crowd", "chr_smith", 2, true)->texture);
}

TEST(NpcRandomization, FirstOnlyTakesTheFirstMatchOtherwiseAnyMatch) {
  NpcScene scene(
      "table npcrandomization.game.crowd.day  anim          texture  face-anim\n"
      "  chr_guard                            \"guard.stay\"  0        \"f1\"\n"
      "end\n");
  // A second guard column, as a table built by a script may have.
  ScriptVariable* table = scene.vars.find(VAR_GLOBALS, -1, "npcrandomization.game.crowd.day");
  ASSERT_NE(nullptr, table);
  // The same name is added to each of the three rows, so that the entries at one position still
  // belong together. The second guard has texture -1 and therefore matches set 0 just as the first
  // one does.
  table->findChild("anim")->appendChild("chr_guard", 0).setString("guard.walk");
  table->findChild("texture")->appendChild("chr_guard", 0).setNumber(-1);
  table->findChild("face-anim")->appendChild("chr_guard", 0).setString("f2");

  // Collected over 40 seeds: with `firstOnly` the seed must make no difference, without it both
  // entries have to turn up.
  std::set<std::string> first, any;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seedBoth(seed);
    first.insert(chooseNpcRandomization("crowd", "chr_guard", 0, true)->animation);
    any.insert(chooseNpcRandomization("crowd", "chr_guard", 0, false)->animation);
  }
  EXPECT_EQ((std::set<std::string>{"guard.stay"}), first);
  EXPECT_EQ((std::set<std::string>{"guard.stay", "guard.walk"}), any);
}

// Uses the same wording as the choice for a pose, for a value that is no table and for a missing
// "texture" column.
TEST(NpcRandomization, TheSequencePlayerReportsLikeThePose) {
  NpcScene scene(
      "npcrandomization.game.single.day = \"x\"\n"
      "table npcrandomization.game.notex.day  anim  face-anim\n"
      "  chr_guard  \"a\"  \"f\"\nend\n");
  LogCapture log;
  EXPECT_EQ(nullptr, chooseNpcRandomization("single", "chr_guard", 0, true));
  EXPECT_TRUE(log.has(
      "Expected NPC randomization array at [npcrandomization.game.single.day] for group [single]"));
  EXPECT_EQ(nullptr, chooseNpcRandomization("notex", "chr_guard", 0, true));
  EXPECT_TRUE(log.has("Expected NPC randomization field [texture] at "
                      "[npcrandomization.game.notex.day] for group [notex]"));
}

// The groups are the children of the scene's entry, whatever times of day they have: "guards" has
// only an evening table and is still listed. The names are appended, so "crate" stays in front.
TEST(NpcRandomization, TheScenesGroupsAreOfferedAsModelNames) {
  NpcScene scene(
      "npcrandomization.game.crowd.day = 1\n"
      "npcrandomization.game.guards.evening = 1\n"
      "npcrandomization.cellar = 4\n");
  NameList list;
  ASSERT_TRUE(list.append("crate"));
  readNpcRandomizationGroups(list);
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.count(); ++i) names.push_back(list.at(i));
  EXPECT_EQ((std::vector<std::string>{"crate", "$crowd", "$guards"}), names);

  // Not an array, or no such scene: nothing.
  for (const char* sceneName : {"cellar", "attic", ""}) {
    // In turn a scene whose entry is a plain number, one with no entry, and no scene name; each
    // leaves the new list empty.
    scene.world.sceneName = sceneName;
    NameList other;
    readNpcRandomizationGroups(other);
    EXPECT_EQ(0, other.count()) << sceneName;
  }
}

TEST(NpcRandomization, LongGroupNamesAreCut) {
  const std::string group(200, 'g');
  // The joined text is a temporary that lives until the constructor of the scene has returned.
  NpcScene scene(("npcrandomization.game." + group + ".day = 1\n").c_str());
  NameList list;
  readNpcRandomizationGroups(list);
  ASSERT_EQ(1, list.count());
  // The "$" counts towards the 127 characters, which leaves room for 126 of the group name.
  EXPECT_EQ("$" + std::string(126, 'g'), list.at(0));
}

// Among the animations that match the name, one with "stay" is taken first, then one with "speak";
// those with "face" are passed over for both. Two failures differ: if animations match but none is
// suitable, the result is an empty text, and if nothing matches at all, the buffer is left alone.
// The name is shortened until something is found, so both "old_guard" and "guardian" arrive at
// "guard", while three letters are too few to start with.
TEST_F(DefaultAnimationTest, TheStayAnimationWithoutFaceElseSpeak) {
  struct Case {
    const char* name;
    std::vector<std::string> animations;
    const char* out;  // from "keep"
  } cases[] = {
      {"guard", {"guard.stay.face", "guard.x.stay", "guard.speak", "farmer.stay"}, "guard.x.stay"},
      {"guard", {"guard.stay", "guard.walk"}, "guard.stay"},
      {"guard", {"guard.face.stay", "guard.speak"}, "guard.speak"},
      {"guard", {"guard.face.stay", "guard.face.speak"}, ""},
      {"guard", {"guard.walk", "guard.run"}, ""},
      // Nothing matches: out stays as it was.
      {"guard", {"farmer.stay"}, "keep"},
      // The name must not run on into a separator.
      {"guard", {"guard_old.stay"}, "keep"},
      // Shorter parts of the name are tried: its end, then its start.
      {"old_guard", {"guard.stay"}, "guard.stay"},
      {"guardian", {"guard.stay", "guard.speak"}, "guard.stay"},
      // Too short a name to search.
      {"gua", {"gua.stay"}, "keep"},
      {"", {"x.stay"}, "keep"},
  };
  for (const Case& c : cases) {
    std::vector<FixtureFile> files;
    for (const std::string& a : c.animations) files.emplace_back(a, "a");
    // Each case writes its own package and opens a new database, so the animations of an earlier
    // case are not found.
    writePackage("game.dat", {{".ani4@anim", files}});
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    // Filled beforehand, so a buffer that was not touched can be told from one that was set to an
    // empty text.
    char out[128] = "keep";
    defaultCharacterAnimation(c.name, out);
    EXPECT_STREQ(c.out, out) << c.name << " " << c.animations[0];
    // The database ends with this turn of the loop, so the global pointer is cleared before it
    // would dangle.
    g_fileDatabase = nullptr;
  }
}

// A name of 300 characters is longer than the 128-byte buffers used for names here and longer than
// the animation in the package. It must be cut without harm, and its shorter parts must still lead
// to the 50 letters that are stored.
TEST_F(DefaultAnimationTest, ALongNameIsCut) {
  const std::string name(300, 'a');
  writePackage("game.dat", {{".ani4@anim", {{std::string(50, 'a') + ".stay", "a"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  // Starts with "keep" as above, so the final check also shows that a match was really written.
  char out[128] = "keep";
  defaultCharacterAnimation(name.c_str(), out);
  EXPECT_EQ(std::string(50, 'a') + ".stay", out);
}
