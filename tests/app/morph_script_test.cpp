// Scripts list the lip-sync tracks of the running engine through the global
// "morphs": the class name, the count of ".lip" files, their names counted
// from 1, and the answer to an index outside the list.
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

class MorphScriptRun : public PackagedScriptRun {
 protected:
  MorphScriptRun()
      : PackagedScriptRun({{".lip", {{"npc2_hello", "L"}, {"guard_bye", "G"}}},
                          {".ani4@shared", {{"a.walk", "W"}}}}) {}
};

class MorphScriptTest : public MorphScriptRun, public ::testing::WithParamInterface<ScriptCase> {};

const ScriptCase kMorphCases[] = {
    {"classof", "  msg(morphs:classof(), ' ', morphs:count())\n", {{"msg(): Morph 2", 1}}},
    {"names_from_one",
     "  local a, b = morphs:name(1), morphs:name(2)\n"
     "  msg(a < b and a or b, ' ', a < b and b or a)\n",
     {{"msg(): guard_bye npc2_hello", 1}}},
    {"indexes_outside",
     "  msg(morphs:name(0), '|', morphs:name(3), '|', morphs:name(-1), '|', morphs:name(0/0))\n",
     {{"msg(): Invalid INDEX|Invalid INDEX|Invalid INDEX|Invalid INDEX", 1}}},
};

TEST_P(MorphScriptTest, ScriptsListTheTracks) {
  const ScriptCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(0, run(c.body));
  expectScriptCaseLines(c, log);
}

INSTANTIATE_TEST_SUITE_P(Morph, MorphScriptTest, ::testing::ValuesIn(kMorphCases), scriptCaseName);

}  // namespace
