// The package tool's list of extra kinds: a listed kind is packed beside the
// built-in rules and found by the file database; a bad list stops the
// build with its line named.
#include <gtest/gtest.h>

#include <sstream>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "tests/tools/respack_fixture.h"
#include "tools/contentgen/dds_writer.h"
#include "tools/respack/extra_kinds.h"
#include "tools/respack/respack.h"

namespace {

// The list mixes the forms a parser has to take: a comment, an empty line, a CRLF ending, leading
// blanks, a tab between words and both kinds of slash. The "$" stands in the place where the
// source files have the folder "en".
const char kDdsList[] =
    "# textures no built-in rule packs\n"
    "\n"
    "kind .dds@game .texture/$/game/level1 /art.dat#\r\n"
    "  kind   .dds@ui\t.texture\\$\\game\\.menu   /game.dat#\n";

// The lists get a folder of their own, outside the source root, so that a list file is not itself
// among the files to pack.
class RespackExtraKinds : public RespackFixture {
 protected:
  // Loads the rules that a list is checked against: they supply the package names a line may use
  // and the keys it may not repeat. The packages are returned by value, so they outlive the local
  // rules object.
  static std::vector<RulePackage> mainRules() {
    ResourceRules rules(RULES_MAIN);
    EXPECT_TRUE(rules.load(false));
    rules.filter();
    return rules.packages();
  }
  // Builds a small texture with the content generator's own writer. The result is made with an
  // explicit size, because the bytes may contain zeros.
  static std::string ddsBytes() {
    MemoryStream stream;
    const DdsLayout layout{DdsFormat::Dxt1, 8, 8, 4, false};
    EXPECT_GT(writeDdsFile(stream, layout, {makePattern({}, 8, 8)}), 0);
    return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  }

  TempDir lists;
};

}  // namespace

TEST_F(RespackExtraKinds, AListedKindIsPackedAndFoundByTheFileDatabase) {
  // The file on disk is "Wall" with a capital, while the lookups below ask for "wall".
  const std::string wall = ddsBytes();
  src.writeFile(".texture/en/game/level1/Wall.dds", wall);
  // The same base name in the same folder but of a built-in kind, to show that the two kinds don't
  // hide each other.
  src.writeFile(".texture/en/game/level1/wall.jpg", "jpeg bytes");
  src.writeFile(".texture/en/game/.menu/button.dds", "menu dds");
  lists.writeFile("extra_kinds.txt", kDdsList);

  // Without the list no rule names ".dds": the file is left out.
  ASSERT_EQ(0, respack({"build", src.host(), out.host()})) << stderrText.str();
  {
    // The inner block ends this database before the next build writes the packages again; the one
    // opened later has to see the new contents.
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    EXPECT_NE(0u, db.findFile(".jpg", "wall", "game"));
    // Zero means not found. With a null group the search isn't tied to the group the list would
    // give.
    EXPECT_EQ(0u, db.findFile(".dds", "wall", nullptr));
  }

  ASSERT_EQ(0, respack({"build", src.host(), out.host(), "--extra-kinds", lists.hostPath("extra_kinds.txt")}))
      << stderrText.str();
  // A good list must also bring no warnings.
  EXPECT_EQ("", stderrText.str());
  ASSERT_EQ(0, respack({"list", out.hostPath("art.dat")})) << stderrText.str();
  // The key ".dds@game" is split at "@" into extension and group. The count is 1 because the
  // button belongs to the other listed kind, which goes into game.dat.
  EXPECT_NE(std::string::npos,
            stdoutText.str().find("section .dds@game (extension .dds, group game, prefix ): 1 entries"))
      << stdoutText.str();
  EXPECT_NE(std::string::npos, stdoutText.str().find("  wall offset "));

  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  MemoryStream loaded;
  ASSERT_TRUE(db.loadResource(loaded, ".dds", "wall", "game"));
  EXPECT_EQ(wall, std::string(reinterpret_cast<const char*>(loaded.buffer()), size_t(loaded.size())));
  // The group comes from the key ".dds@ui" and not from the folder, which has "game" in its path.
  EXPECT_NE(0u, db.findFile(".dds", "button", "ui"));
  EXPECT_NE(0u, db.findFile(".jpg", "wall", "game")) << "the built-in kinds stay";
}

TEST_F(RespackExtraKinds, BadListsNameTheirLineAndWriteNothing) {
  src.writeFile(".texture/en/game/level1/wall.dds", "dds");
  // The cases go through the parts of a line: the statement and its word count, the key, the
  // folder, the package and the parent count. A folder is followed step by step: "a/../../up"
  // enters "a", returns to the root and then climbs above it. The message for "/abs" shows "\abs",
  // since slashes are converted before the check. A parent count must be exactly one digit from 0
  // to 4, so "01" and "-1" are refused as well as "5".
  struct Case {
    const char* list;
    const char* message;
  } cases[] = {
      {"model .mh4 .models /art.dat#\n", "line 1: unknown line [model]"},
      {"# fine\nkind .dds@game .t\n", "line 2: a kind line is: kind KEY FOLDER PACKAGE"},
      {"kind .dds@game .t /art.dat# extra\n", "a kind line is"},
      {"kind dds .t /art.dat#\n", "the key [dds] is not .EXTENSION or .EXTENSION@GROUP"},
      {"kind .@game .t /art.dat#\n", "the key [.@game]"},
      {"kind .dds@ .t /art.dat#\n", "the key [.dds@]"},
      {"kind .dds@a@b .t /art.dat#\n", "the key [.dds@a@b]"},
      {"kind .dds/x .t /art.dat#\n", "the key [.dds/x]"},
      {"kind .png@game .t /art.dat#\n", "the key [.png@game] is already a kind of the built-in rules"},
      {"kind .dds@game ..\\up /art.dat#\n", "the folder [..\\up] does not lie under the source root"},
      {"kind .dds@game a/../../up /art.dat#\n", "does not lie under the source root"},
      {"kind .dds@game /abs /art.dat#\n", "the folder [\\abs] does not lie"},
      {"kind .dds@game c:\\x /art.dat#\n", "does not lie under the source root"},
      {"kind .dds@game .t /other.dat#\n", "the package [/other.dat#] is not a package of the main rules"},
      {"kind .dds@game .t art.dat\n", "the package [art.dat]"},
      {"kind .dds@game .t /art.dat#\nkind .dds@game .t /art.dat#\n",
       "line 2: the kind [.dds@game] from [.t] is listed twice"},
      {"kind .dds@game .t\x01 /art.dat#\n", "line 1: a control character"},
      {"kind .ogg@voice .v /sound.dat# parents 5\n", "[5] is not a parent folder count from 0 to 4"},
      {"kind .ogg@voice .v /sound.dat# parents x\n", "[x] is not a parent folder count"},
      {"kind .ogg@voice .v /sound.dat# parents -1\n", "[-1] is not a parent folder count"},
      {"kind .ogg@voice .v /sound.dat# parents 01\n", "[01] is not a parent folder count"},
      {"kind .ogg@voice .v /sound.dat# parents\n", "a kind line is: kind KEY FOLDER PACKAGE [parents N]"},
      {"kind .ogg@voice .v /sound.dat# folders 1\n", "a kind line is"},
  };
  for (const Case& c : cases) {
    lists.writeFile("bad.txt", c.list);
    // The fixture empties both captured texts before a run, so the messages found below belong to
    // this list alone.
    EXPECT_EQ(1, respack({"build", src.host(), out.host(), "--extra-kinds", lists.hostPath("bad.txt")}))
        << c.list;
    EXPECT_NE(std::string::npos, stderrText.str().find(c.message)) << c.list << stderrText.str();
    EXPECT_NE(std::string::npos, stderrText.str().find("bad.txt line")) << c.list;
    // The helper is expected to give an empty text here. The output folder is shared by all cases,
    // so a package written for one bad list would also show up in the cases after it.
    EXPECT_EQ("", readHostFile(out.hostPath("art.dat"))) << "nothing written for " << c.list;
  }
  // A list that can't be read is an error of the run and gives 1; the option without its value is
  // a wrong command line and gives 2.
  EXPECT_EQ(1, respack({"build", src.host(), out.host(), "--extra-kinds", lists.hostPath("none.txt")}));
  EXPECT_NE(std::string::npos, stderrText.str().find("can't read the list of extra kinds"));
  EXPECT_EQ(2, respack({"build", src.host(), out.host(), "--extra-kinds"}));
  EXPECT_NE(std::string::npos, stderrText.str().find("usage"));
}

TEST_F(RespackExtraKinds, ParsedKindsTakeTheKeysExtensionAndEnginePathForm) {
  std::vector<ExtraKind> kinds;
  std::ostringstream err;
  // The parser is called directly on the text. "list" is only the name it puts before line numbers
  // in its errors.
  ASSERT_TRUE(parseExtraKinds(kDdsList, "list", mainRules(), kinds, err)) << err.str();
  ASSERT_EQ(2u, kinds.size());
  EXPECT_EQ("/art.dat#", kinds[0].package);
  EXPECT_EQ(".dds@game", kinds[0].rule.key);
  EXPECT_EQ(".dds", kinds[0].rule.sourceExtension);
  // Slashes become backslashes, the engine's form of a path, while "$" is kept as it is.
  EXPECT_EQ(".texture\\$\\game\\level1", kinds[0].rule.folder);
  EXPECT_EQ("/game.dat#", kinds[1].package);
  EXPECT_EQ(".dds@ui", kinds[1].rule.key);
}

TEST_F(RespackExtraKinds, MutatedListsNeverYieldAnUnsafeKind) {
  // The rules are loaded once, outside the loop, as the 3000 rounds only read them.
  const std::vector<RulePackage> builtin = mainRules();
  StreamMutator mutator(2611);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = mutator.mutate(kDdsList, size_t(-1) / 2);
    std::vector<ExtraKind> kinds;
    std::ostringstream err;
    // Parsing is all or nothing: when one line is refused, the kinds from good lines before it
    // must not be left in the result either.
    if (!parseExtraKinds(text, "list", builtin, kinds, err)) {
      EXPECT_NE(std::string::npos, err.str().find("list line ")) << err.str();
      EXPECT_TRUE(kinds.empty());
      continue;
    }
    // A mutated list may still be valid, and then its kinds must keep the same rules as a written
    // one. The search for ".." is stricter than a check by folder name, since it would also find
    // the dots inside "a..b". An empty key fails the first check, because index 0 of an empty
    // string reads as a zero character.
    for (const ExtraKind& k : kinds) {
      EXPECT_EQ('.', k.rule.key[0]);
      EXPECT_LE(k.rule.key.size(), 127u);
      EXPECT_EQ(std::string::npos, k.rule.folder.find(".."));
      EXPECT_NE('\\', k.rule.folder[0]);
      // The package must match one of the main rules' names exactly, so a damaged name can't open
      // a new package.
      bool mainPackage = false;
      for (const RulePackage& p : builtin) mainPackage = mainPackage || p.name == k.package;
      EXPECT_TRUE(mainPackage) << k.package;
    }
  }
}
