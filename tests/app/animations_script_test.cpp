// Scripts browse the animation files of the running engine through the
// global "animations": the groups of the file group "shared" (or "levels"),
// the animations of a selected group, finding a group for a name, and the
// answers to indexes outside the lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "tests/app/packaged_script_run.h"
#include "tests/app/script_run.h"
#include "tests/files/package_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

namespace {

// Gives each case the same four animation files. A group is the part of a name up to and including
// its dot: a.walk and a.run share the group a. and b.idle is alone in b., so shared has two
// groups, and levels has one, dock.
class AnimationsScriptRun : public PackagedScriptRun {
 protected:
  AnimationsScriptRun()
      : PackagedScriptRun({{".ani4@shared", {{"a.walk", "W"}, {"a.run", "R"}, {"b.idle", "I"}}},
                          {".ani4@levels", {{"dock.crane", "C"}}}}) {}
};

class AnimationsScriptTest : public AnimationsScriptRun,
                             public ::testing::WithParamInterface<ScriptCase> {};

// Each row is a test name, a script body and the log lines expected with their counts. A count of
// 0 means the line must not appear: in find_group a name that matches no group must answer with
// empty text, not with itself. Indexes do not follow the order of the package: a.walk is packed
// before a.run, yet name(0) of group a. is a.run, and without a group index 2 is b.idle.
const ScriptCase kAnimationCases[] = {
    {"classof", "  msg(animations:classof(), ' ', tostring(animations.shared))\n",
     {{"msg(): Animations true", 1}}},
    {"groups",
     "  msg('groups ', animations:group_count(), ' ', animations:group_name(0), ' ',\n"
     "      animations:group_name(1))\n",
     {{"msg(): groups 2 a. b.", 1}}},
    {"selected_group",
     "  animations:group_count()\n"
     "  animations.group = 'a.'\n"
     "  msg('group ', animations.group, ' ', animations:count(), ' ', animations:name(0), ' ',\n"
     "      animations:name(1))\n",
     {{"msg(): group a. 2 a.run a.walk", 1}}},
    {"all_names_without_a_group",
     "  msg('all ', animations.group, '|', animations:count(), ' ', animations:name(2))\n",
     {{"msg(): all |3 b.idle", 1}}},
    {"find_group",
     "  msg('found ', animations:find_group('x_a'), '|', animations:find_group('nothing'), '|')\n",
     {{"msg(): found a.|nothing|", 0}, {"msg(): found a.||", 1}}},
    {"bad_indexes",
     "  animations:group_count()\n"
     "  msg(animations:group_name(2), ' ', animations:group_name(-1), ' ', animations:name(9))\n",
     {{"Invalid animation group index [2]", 1},
      {"Invalid animation group index [-1]", 1},
      {"msg(): INVALID INDEX INVALID INDEX Invalid INDEX", 1}}},
    {"unknown_group",
     "  animations:group_count()\n"
     "  animations.group = 'zz.'\n"
     "  msg('kept ', animations.group, '|')\n",
     {{"Can't select animation group zz.: NOT found", 1}, {"msg(): kept |", 1}}},
    {"levels",
     "  animations.shared = false\n"
     "  msg('levels ', animations:group_count(), ' ', animations:group_name(0), ' ',\n"
     "      animations:count(), ' ', animations:name(0))\n",
     {{"msg(): levels 1 dock. 1 dock.crane", 1}}},
};

TEST_P(AnimationsScriptTest, ScriptsBrowseTheAnimations) {
  const ScriptCase& c = GetParam();
  // The capture has to exist before the script runs, because both the script's msg() output and
  // the engine's error lines are checked in it.
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  expectScriptCaseLines(c, log);
}

INSTANTIATE_TEST_SUITE_P(Animations, AnimationsScriptTest, ::testing::ValuesIn(kAnimationCases),
                         scriptCaseName);

}  // namespace
