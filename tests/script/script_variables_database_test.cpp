// The variable managers as data managers of the file database: each tree
// loads from its single file in the packages.
#include <gtest/gtest.h>

#include "script/script_variables.h"
#include "script/variable_source.h"
#include "tests/files/database_fixture.h"

namespace {

std::string treeOf(const char* source) {
  ScriptVariable root;
  std::string error;
  EXPECT_TRUE(readVariableSource(source, "test", root, error)) << error;
  MemoryStream stream;
  root.write(stream);
  return bytesOf(stream);
}

using ScriptVariablesDatabase = DatabaseTest;

}  // namespace

TEST_F(ScriptVariablesDatabase, EachTreeLoadsFromItsSingleFile) {
  writePackage("unique_data.protect",
               {{".ptxt4@var", {{"globals", treeOf("sounds.volume = 0.25\n"), true}}},
                {".ptxt4@loc", {{"locale", treeOf("system.cursor = L\"|\"\n")}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  ScriptVariables vars;
  EXPECT_TRUE(vars.globals().hasSingleFile());
  ASSERT_TRUE(vars.globals().loadFromDatabase(0));
  ASSERT_TRUE(vars.locales().loadFromDatabase(0));
  EXPECT_EQ("0.250000", vars.find(VAR_GLOBALS, -1, "sounds.volume")->toString());
  EXPECT_EQ(u"|", vars.find(VAR_LOCALES, -1, "system.cursor")->wstringValue());
}

TEST_F(ScriptVariablesDatabase, ABrokenSingleFileFailsTheLoad) {
  writePackage("unique_data.protect", {{".ptxt4@var", {{"globals", "\x05\x00oops"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  g_fileDatabase = &db;
  ScriptVariables vars;
  LogCapture log;
  EXPECT_FALSE(vars.globals().loadFromDatabase(0));
  EXPECT_TRUE(log.has("Can't read single-file variables [globals] data"));
}
