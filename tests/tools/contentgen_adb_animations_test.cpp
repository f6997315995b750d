// The rules command against a folder of animations: the compiled entries
// take the durations and looping flags of the ".ani4" files there, an
// animation without a file stays one second long, and the sample's visitor
// rules loop their idle and walk.
#include <gtest/gtest.h>

#include <string>

#include "animation/anim_ctrl_rules.h"
#include "animation/animation_sequence.h"
#include "core/memory_stream.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// No lookup of the engine's: what the command reads is all there is.
class ContentgenAdbAnimations : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = animationDataLookup();
    setAnimationDataLookup(nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(nullptr, animationDataLookup()) << "the command restores the lookup";
    setAnimationDataLookup(saved);
  }

  // The rules the command wrote; false when they cannot be read.
  static bool readRules(const std::string& bytes, AnimCtrlRulesData& rules) {
    MemoryStream stream;
    stream.write(bytes.data(), int32_t(bytes.size()));
    stream.seekTo(0);
    return rules.read(stream) == int32_t(bytes.size());
  }

 private:
  AnimationDataLookup* saved = nullptr;
};

TEST_F(ContentgenAdbAnimations, EntriesTakeTheDurationAndLoopingOfTheFolderAnimations) {
  TempDir dir;
  // 26 frames (one second), looping; 11 frames (0.4 seconds), played once.
  dir.writeFile("walk.txt", "frames 26\nflags loop\ntrack root\n  position x keys 0 1\n");
  dir.writeFile("wave.txt", "frames 11\ntrack root\n  position x keys 0\n");
  for (const char* name : {"walk", "wave"}) {
    ASSERT_EQ(0, runContentgenCode({"anim", dir.hostPath(std::string(name) + ".txt"),
                                    dir.hostPath(std::string("anims/") + name + ".ani4")}));
  }
  dir.writeFile("rules.txt",
                "rule 0 * walk * * * 0.3[walk x1000]\n"
                "rule 0 * idle * * * [wave] [missing]\n");

  const struct {
    const char* name;
    bool withFolder;
    double walkDuration;
    bool walkLoops;
    double waveDuration;
  } cases[] = {
      {"with the folder", true, 1.0, true, 0.4},
      {"without it", false, 1.0, false, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"adb", dir.hostPath("rules.txt"), dir.hostPath("npc.adb")};
    if (c.withFolder) {
      words.push_back("--animations");
      words.push_back(dir.hostPath("anims"));
    }
    std::string errors;
    ASSERT_EQ(0, runContentgenCode(words, nullptr, &errors)) << errors;
    AnimCtrlRulesData rules;
    ASSERT_TRUE(readRules(dir.readFile("npc.adb"), rules));
    ASSERT_EQ(2u, rules.tables[0].size());
    const AnimationSequenceEntry& walk = rules.tables[0][0].sequence.entries[0];
    EXPECT_NEAR(c.walkDuration, walk.duration, 1e-9);
    EXPECT_EQ(c.walkLoops, (walk.flags & AnimationSequenceEntry::kLooping) != 0);
    EXPECT_DOUBLE_EQ(1000.0, walk.length);
    EXPECT_NEAR(0.3, walk.blendPeriod, 1e-6) << "kept as a float";
    const AnimationSequence& idle = rules.tables[0][1].sequence;
    ASSERT_EQ(2, idle.entries.count());
    EXPECT_NEAR(c.waveDuration, idle.entries[0].duration, 1e-9);
    EXPECT_EQ(0u, idle.entries[0].flags & AnimationSequenceEntry::kLooping);
    // An animation the folder lacks is tolerated as one second long.
    EXPECT_DOUBLE_EQ(1.0, idle.entries[1].duration);
  }
}

TEST_F(ContentgenAdbAnimations, TheOptionNeedsItsFolder) {
  TempDir dir;
  dir.writeFile("rules.txt", "rule 0 * * * * * [idle]\n");
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"adb", dir.hostPath("rules.txt"), dir.hostPath("x.adb"),
                                 "--animations"},
        std::vector<std::string>{"adb", dir.hostPath("rules.txt"), dir.hostPath("x.adb"),
                                 "--anims", dir.host()}}) {
    EXPECT_TRUE(contentgenRefuses(words, 2, "usage: contentgen adb RULES.txt FILE.adb"));
  }
}

// The sample's visitor rules, compiled against the sample's animations as
// the build does: the idle and the walk loop, so they play on for as long
// as the animator keeps its state.
TEST_F(ContentgenAdbAnimations, TheSampleVisitorRulesLoopTheirAnimations) {
  const std::string source = std::string(testSourceDir()) + "/sample/source/";
  TempDir dir;
  for (const char* name : {"npc2.idle", "npc2.walk"}) {
    ASSERT_EQ(0, runContentgenCode({"anim", source + ".animation/" + name + ".txt",
                                    dir.hostPath(std::string("shared/") + name + ".ani4")}));
  }
  std::string errors;
  ASSERT_EQ(0, runContentgenCode({"adb", source + ".adb/crate.visitor.txt",
                                  dir.hostPath("crate.visitor.adb"), "--animations",
                                  dir.hostPath("shared")},
                                 nullptr, &errors))
      << errors;
  AnimCtrlRulesData rules;
  ASSERT_TRUE(readRules(dir.readFile("crate.visitor.adb"), rules));
  EXPECT_STREQ("crate.visitor", rules.name);
  ASSERT_FALSE(rules.tables[0].empty());
  for (const AnimCtrlRule& rule : rules.tables[0]) {
    ASSERT_GT(rule.sequence.entries.count(), 0);
    const AnimationSequenceEntry& entry = rule.sequence.entries[0];
    SCOPED_TRACE(entry.name);
    EXPECT_NE(0u, entry.flags & AnimationSequenceEntry::kLooping);
    // The idle has 50 frames, the walk 25.
    const double frames = std::string(entry.name) == "npc2.idle" ? 50.0 : 25.0;
    EXPECT_NEAR((frames - 1.0) * 0.04, entry.duration, 1e-9);
  }
}

}  // namespace
