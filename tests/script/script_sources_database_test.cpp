// The script sources as the engine finds them: every ".lua" resource of the
// file database's packages, read from the group "bin".
#include <gtest/gtest.h>

#include "core/path_table.h"
#include "files/file_database.h"
#include "tests/files/package_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/package_roots.h"

namespace {

class ScriptSourcesDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    setPackageRoots(*host.app.paths, root.engine());
    host.engine().setResourceReader(nullptr);  // the file database
  }
  bool openWith(const std::vector<FixtureSection>& sections) {
    root.writeFile("game.dat", makePackage(sections));
    if (!g_fileDatabase->init(false)) return false;
    return host.engine().open();
  }

  TempDir root;
  ScriptHost host;
};

TEST_F(ScriptSourcesDatabase, PackedChunksRunInNameOrder) {
  const std::string second = compileLua("order = (order or '') .. 'b'\n", "second");
  ASSERT_TRUE(openWith({{".lua@bin",
                         {{"b_second", second, true},
                          {"a_first", "order = (order or '') .. 'a'"},
                          {"B_upper", "order = (order or '') .. 'B'", true}}}}));
  EXPECT_EQ("Bab", host.global("order"));
  EXPECT_TRUE(host.engine().hasScripts());
}

TEST_F(ScriptSourcesDatabase, AChunkOutsideTheGroupBinCannotBeLoaded) {
  LogCapture log;
  EXPECT_FALSE(openWith({{".lua@bin", {{"good", "good = true"}}},
                         {".lua@other", {{"stray", "stray = true"}}}}));
  EXPECT_TRUE(log.has("Can't load invalid file handler"));
  EXPECT_TRUE(log.has("Can't load Lua resource binary code [stray]"));
  EXPECT_TRUE(log.has("Can't load script resource [stray]"));
  EXPECT_TRUE(log.has("Cannot find script sources"));
  EXPECT_EQ("true", host.global("good"));
  EXPECT_EQ("nil", host.global("stray"));
}

}  // namespace
