// Developer aids over script variables: XML dumps into the per-user folder
// and the subtree round trip through "tools.ini".
#include "script/variable_tools.h"

#include <gtest/gtest.h>

#include "core/path_table.h"
#include "platform/files.h"
#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Trees of the test's own and a per-user folder in a scratch folder.
class VariableToolsTest : public VariableTreesTest {
 protected:
  // Loads a "module" subtree with one leaf of each kind, then puts the fixture's own trees and
  // paths in place of the global ones. The swap also happens when loading fails, because a fatal
  // assertion only leaves loadTrees; TearDown therefore has the right pointers to put back.
  void SetUp() override {
    loadTrees(
        "module.flag = true\n"
        "module.name = \"a b\"\n"
        "module.speed = 2.5\n"
        "module.wide = L\"w\"\n"
        "module.deep.level = 1\n"
        "module.hole = empty\n",
        "system.ApplicationName = L\"T\"\n");
    savedVars = g_scriptVariables;
    savedPaths = g_paths;
    // The tools take no trees or paths as arguments; they find them through these globals.
    g_scriptVariables = &vars;
    g_paths = &paths;
    // Together these two settings place the per-user folder at "user" inside the scratch folder,
    // where the tests read the files back.
    paths.set(PATH_APP_DATA, dir.engine());
    paths.set(PATH_USER_FOLDER_NAME, "user");
  }
  // The globals must go back before the fixture dies, since `vars` and `paths` are its members and
  // would leave them dangling. The base version is called by hand because this override replaces
  // it; without it the test blocks would stay in place for later tests.
  void TearDown() override {
    g_scriptVariables = savedVars;
    g_paths = savedPaths;
    VariableTreesTest::TearDown();
  }

  TempDir dir;
  PathTable paths;
  ScriptVariables* savedVars = nullptr;
  PathTable* savedPaths = nullptr;
};

}  // namespace

TEST_F(VariableToolsTest, DumpsASubtreeAsXml) {
  LogCapture log;
  ScriptVariable* deep = global("module.deep");
  // The angle brackets check escaping: the attribute must come out as meta&lt;1&gt;.
  deep->setMetatable("meta<1>");
  dumpVariable(deep, true);
  EXPECT_TRUE(log.has("Dump script variable [deep]"));
  // The location is the domain, then the names from the root down to the cell. With the flag set,
  // "__value.xml" is added to it to form the file name.
  EXPECT_EQ("globals.root.module.deep", paths.get(PATH_VARIABLES_DUMP_NAME));
  std::string xml = dir.readFile("user/.log/var/globals.root.module.deep__value.xml");
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
      "<?xml-stylesheet type='text/xsl' href='variables.xsl'?>\r\n"
      "\r\n  <globals>"
      "\r\n    <var id='deep' metatable='meta&lt;1&gt;' type='array'>"
      "\r\n      <var id='level' metatable='' type='number'>"
      "\r\n        <value>1.000000</value>"
      "\r\n      </var>"
      "\r\n      <value>array</value>"  // every type but "empty" has a value
      "\r\n    </var>"
      "\r\n  </globals>",
      xml);

  // Without the flag the location's last name gives way to the extension.
  dumpVariable(global("module"), false);
  std::string plain = dir.readFile("user/.log/var/globals.root.xml");
  EXPECT_NE(std::string::npos, plain.find("<var id='hole' metatable='' type='empty'/>"));
  EXPECT_NE(std::string::npos, plain.find("<var id='name' metatable='' type='string'>"
                                          "\r\n        <value>a b</value>"));
}

TEST_F(VariableToolsTest, ADumpStaysInItsFolder) {
  ScriptVariable* cell = global("module.flag");
  // Backslash, slash and colon each become an underscore while dots stay. The three dots after
  // "module" below are the separator plus the first two of the name.
  cell->setName("..\\..\\..\\evil:x/y");
  dumpVariable(cell, true);
  EXPECT_EQ("globals.root.module..._.._.._evil_x_y", paths.get(PATH_VARIABLES_DUMP_NAME));
  EXPECT_FALSE(dir.readFile("user/.log/var/globals.root.module..._.._.._evil_x_y__value.xml").empty());
  // Three levels up from user/.log/var is the scratch folder itself; an empty result means that
  // nothing was written there.
  EXPECT_TRUE(dir.readFile("evil_x_y__value.xml").empty());
}

TEST_F(VariableToolsTest, ALooseCellIsNotDumped) {
  LogCapture log;
  // This cell belongs to no tree, so it has no location to name a file after, and the dump name
  // stays empty.
  ScriptVariable loose("loose");
  dumpVariable(&loose, true);
  EXPECT_TRUE(log.has("Could locate current variable"));
  EXPECT_EQ("", paths.get(PATH_VARIABLES_DUMP_NAME));
}

TEST_F(VariableToolsTest, ToolsIniRoundTripsTheLeaves) {
  ScriptVariable* module = global("module");
  EXPECT_FALSE(toolsLoad(module, "sec", "p"));  // no file yet, no message
  ASSERT_TRUE(toolsSave(module, "sec", "p"));
  std::string ini = dir.readFile("user/tools.ini");
  EXPECT_NE(std::string::npos, ini.find("[sec]"));
  // A key is the prefix, the name of the saved cell and the path below it: "p", "module",
  // "deep.level".
  EXPECT_NE(std::string::npos, ini.find("p.module.deep.level"));
  EXPECT_NE(std::string::npos, ini.find("p.module.flag"));
  EXPECT_NE(std::string::npos, ini.find("\"a b\""));

  // Each leaf that holds a value is changed first, so the old values seen after loading can only
  // have come from the file.
  global("module.flag")->setBool(false);
  global("module.name")->setString("changed");
  global("module.speed")->setNumber(9);
  global("module.wide")->setWString(u"other");
  global("module.deep.level")->setNumber(7);
  ASSERT_TRUE(toolsLoad(module, "sec", "p"));
  EXPECT_TRUE(global("module.flag")->boolValue());
  EXPECT_EQ("a b", global("module.name")->toString());
  EXPECT_FLOAT_EQ(2.5f, global("module.speed")->numberValue());
  EXPECT_FLOAT_EQ(1.0f, global("module.deep.level")->numberValue());
  EXPECT_EQ(u"other", global("module.wide")->wstringValue());  // not read back

  // A second subtree lands beside the first; missing keys keep the values.
  ASSERT_TRUE(toolsSave(global("module.deep"), "other", ""));
  global("module.speed")->setNumber(3);
  // Section "other" was saved from "deep" with an empty prefix, so it has no "p.module" keys.
  // Loading still succeeds, and speed stays at 3.
  ASSERT_TRUE(toolsLoad(module, "other", "p"));
  EXPECT_FLOAT_EQ(3.0f, global("module.speed")->numberValue());
  ini = dir.readFile("user/tools.ini");
  EXPECT_NE(std::string::npos, ini.find("[other]"));
  // This key was written by the first save only, so finding it shows that the second save kept the
  // section "sec".
  EXPECT_NE(std::string::npos, ini.find("p.module.speed"));
}

TEST_F(VariableToolsTest, ToolsIniFailuresAreReported) {
  // A folder where the file should be: it can be neither read nor written.
  platform::CreateDirectoryA(paths.get(PATH_USER_FOLDER).c_str());
  // The user folder has to be made first, since CreateDirectoryA creates only the last part of a
  // path.
  platform::CreateDirectoryA(paths.get(PATH_TOOLS_INI).c_str());
  LogCapture log;
  EXPECT_FALSE(toolsSave(global("module"), "sec", ""));
  EXPECT_TRUE(log.has("Failed write INI data to [" + paths.get(PATH_TOOLS_INI) + "]"));
  EXPECT_FALSE(toolsLoad(global("module"), "sec", ""));
}
