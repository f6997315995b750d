// The content writer's rules command: the ".adb" bytes against the file's
// field table (the sequences in their own stream form), the engine reading
// them back, and the description's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/anim_ctrl_rules.h"
#include "animation/animation_sequence.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "platform/files.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tools/contentgen/adb_command.h"

namespace {

const char* const kRules =
    "# a visitor\n"
    "name visitor\n"
    "rule 0 stand idle * * middle [idle]\n"
    "rule 3 *  * * speak,listen * 0.2[talk x2]\n"
    "rule 0 stand_item,stand walk,run fw none low,high [walk] [walk_b]\n";

// Animations are not at hand: every one counts as one second long.
class ContentgenAdb : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = animationDataLookup();
    setAnimationDataLookup(nullptr);
  }
  void TearDown() override { setAnimationDataLookup(saved); }

  static std::string sequenceBytes(const char* text) {
    AnimationSequence sequence;
    EXPECT_TRUE(sequence.parse(text, true));
    MemoryStream s;
    EXPECT_GT(sequence.write(s), 0);
    return streamBytes(s);
  }

 private:
  AnimationDataLookup* saved = nullptr;
};

}  // namespace

TEST_F(ContentgenAdb, WritesTheNameTablesMasksAndCompiledSequences) {
  TempDir dir;
  dir.writeFile("rules.txt", kRules);
  std::string output, errors;
  ASSERT_EQ(0, runContentgenCode({"adb", dir.hostPath("rules.txt"), dir.hostPath("npc.adb")},
                                 &output, &errors))
      << errors;
  EXPECT_NE(std::string::npos, output.find("3 rules")) << output;

  MemoryStream expected;
  FieldWriter w(expected);
  w.u8(7).bytes("visitor", 7);
  w.i32(2);
  w.u32(0x2).u32(0x1).u32(0x1ff).u32(0x7ffff).u32(0x2);
  const std::string idle = sequenceBytes("[idle]");
  w.bytes(idle.data(), int32_t(idle.size()));
  w.u32(0x6).u32(0xc).u32(0x2).u32(0x1).u32(0x5);
  const std::string walk = sequenceBytes("[walk] [walk_b]");
  w.bytes(walk.data(), int32_t(walk.size()));
  w.i32(0).i32(0).i32(1);
  w.u32(0x7).u32(0x7f).u32(0x1ff).u32(0x300).u32(0x7);
  const std::string talk = sequenceBytes("0.2[talk x2]");
  w.bytes(talk.data(), int32_t(talk.size()));
  w.i32(0);
  const std::string bytes = dir.readFile("npc.adb");
  EXPECT_EQ(hexOf(streamBytes(expected)), hexOf(bytes));

  AnimCtrlRulesData back;
  MemoryStream in;
  fillStream(in, bytes);
  ASSERT_EQ(int32_t(bytes.size()), back.read(in));
  EXPECT_STREQ("visitor", back.name);
  ASSERT_EQ(2u, back.tables[0].size());
  ASSERT_EQ(2, back.tables[0][1].sequence.entries.count());
  EXPECT_STREQ("walk_b", back.tables[0][1].sequence.entries[1].name);
}

TEST_F(ContentgenAdb, WithoutANameLineTheFileNamesTheRules) {
  TempDir dir;
  dir.writeFile("rules.txt", "rule 0 * * * * * [idle]\n");
  ASSERT_EQ(0, runContentgenCode({"adb", dir.hostPath("rules.txt"), dir.hostPath("npc2.adb")}));
  const std::string bytes = dir.readFile("npc2.adb");
  EXPECT_EQ(hex("04") + "npc2", bytes.substr(0, 5));
}

TEST_F(ContentgenAdb, RefusesWhatItCannotWrite) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rule 5 * * * * * [idle]\n", "line 1: the table [5] is not 0 to 4"},
      {"rule 0 sit * * * * [idle]\n", "line 1: unknown stance value [sit]"},
      {"rule 0 * walk,swim * * * [idle]\n", "line 1: unknown movement value [swim]"},
      {"rule 0 * * * * \n", "line 1: the look mask is missing"},
      {"rule 0 * * * * *\n", "line 1: the sequence is missing"},
      {"rule 0 * * * * * [idle\n", "line 1: the sequence [[idle] does not compile"},
      {"name a\nname b\n", "line 2: the rules are named twice"},
      {"anim x\n", "line 1: unknown statement [anim]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.writeFile("rules.txt", c.first);
    std::string errors;
    LogCapture log;
    EXPECT_EQ(1, runContentgenCode({"adb", dir.hostPath("rules.txt"), dir.hostPath("x.adb")},
                                   nullptr, &errors))
        << c.first;
    EXPECT_NE(std::string::npos, errors.find(c.second)) << c.first << errors;
  }
  EXPECT_EQ(2, runContentgenCode({"adb", "rules.txt", "x.amap"}));
}
