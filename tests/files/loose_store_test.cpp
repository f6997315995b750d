// The loose store: files under "assets" beside the executable, linked by the
// built-in external rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/loose_store.h"
#include "tests/files/database_fixture.h"

namespace {

using LooseStoreTest = DatabaseTest;

}  // namespace

TEST_F(LooseStoreTest, AssetsAreFoundByExtensionNameAndGroup) {
  // The upper-case name and extension on disk are found below under ".png" and "logo", since both
  // are lower-cased when the file is registered.
  root.writeFile("assets/Logo.PNG", "loose png");
  root.writeFile("assets/sub/boom.ogg", "ogg");
  root.writeFile("assets/options.ini", "ini");
  root.writeFile("assets/readme.txt", "not linked");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t logo = db.findFile(".png", "logo", "splash");
  ASSERT_NE(0u, logo);
  // Loose ids: store kind 1, groups in key order (".ini@ext" first).
  EXPECT_EQ(480000000u + 3 * 100000 + 1, logo);
  // Positions within a group count from 1: the first group adds nothing and its first file adds 1.
  // The logo above, in group 3, gets 480300001.
  EXPECT_EQ(480000001u, db.findFile(".ini", "options", "ext"));
  EXPECT_EQ("loose png", read(db, logo));
  EXPECT_EQ("ogg", read(db, db.findFile(".ogg", "boom", "effect")));
  EXPECT_EQ("ini", read(db, db.findFile(".ini", "options", "ext")));
  // No rule links ".txt", so the file gets no id; 0 stands for not found.
  EXPECT_EQ(0u, db.findFile(".txt", "readme", nullptr));
  EXPECT_EQ(0u, db.findFile(".png", "Logo", "splash")) << "names are registered lower-cased";
  std::string path;
  ASSERT_TRUE(db.filePath(path, logo, true));
  EXPECT_EQ(joinPath(root.engine(), "assets\\logo.png"), path);
  const ResourceEntry* e = db.loose().entry(logo);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(9u, e->size);
  // Depth counts the folders below "assets": 0 for the logo, 1 for the file in "sub".
  EXPECT_EQ(0u, e->depth);
  EXPECT_EQ(1u, db.loose().entry(db.findFile(".ogg", "boom", "effect"))->depth);
  EXPECT_NE(0u, e->time);
  // One second is 10000000 units of 100 ns, so the remainder must be zero.
  EXPECT_EQ(0u, e->time % 10000000u) << "times are rounded down to the second";
}

TEST_F(LooseStoreTest, DebugRulesAreLeftOutWhenSkipped) {
  root.writeFile("assets/logo.png", "loose png");
  LogCapture log;
  FileDatabase db;
  // The argument decides whether debug rules are skipped. The .png rule for "assets" is one of
  // them, which is why tests that read loose files pass false.
  ASSERT_TRUE(db.init(true));
  EXPECT_EQ(0u, db.findFile(".png", "logo", "splash"));
  EXPECT_TRUE(log.has("Ignore debug resource [.png] from [assets]"));
}

TEST_F(LooseStoreTest, SkippedFoldersAndFiles) {
  // A leading underscore or dot hides a folder or a file, and "cvs" is skipped in either case. The
  // last entry has nothing before its extension and is the one checked for a log message.
  const char* skipped[] = {"assets/_hidden/a.png", "assets/cvs/b.png", "assets/CVS/b2.png",
                           "assets/.svn/c.png",    "assets/_d.png",    "assets/.png"};
  for (const char* f : skipped) root.writeFile(f, "x");
  root.writeFile("assets/_/e.png", "single underscore folder is walked");
  root.writeFile("assets/f.png", "kept");
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // Leaves e.png and f.png: a folder named by a lone underscore does not count as hidden.
  EXPECT_EQ(2, db.countFiles(".png", "splash"));
  EXPECT_NE(0u, db.findFile(".png", "e", "splash"));
  EXPECT_NE(0u, db.findFile(".png", "f", "splash"));
  EXPECT_TRUE(log.has("Found invalid resource file at [" +
                      joinPath(root.engine(), "assets\\.png") + "]. Ignore this resource file"));
}

TEST_F(LooseStoreTest, TheFirstOfTwoFilesWithOneNameWins) {
  // Folders are not part of a resource name, so both files claim "same" in one group. The one in
  // "a" is kept, and the log names both paths.
  root.writeFile("assets/a/same.png", "first");
  root.writeFile("assets/b/same.png", "second");
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.countFiles(".png", "splash"));
  EXPECT_EQ("first", read(db, db.findFile(".png", "same", "splash")));
  std::string dir = root.engine();
  EXPECT_TRUE(log.has("Found package file duplicate name [" + joinPath(dir, "assets\\b\\same") +
                      ".png].\n First used at [" + joinPath(dir, "assets\\a\\same.png") + "]"));
}

TEST_F(LooseStoreTest, ALooseFileShadowsThePackedFile) {
  writePackage("sound.dat", {{".ogg@effect", {{"boom", "packed"}, {"hiss", "packed hiss"}}}});
  root.writeFile("assets/boom.ogg", "loose");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ("loose", read(db, db.findFile(".ogg", "boom", "effect")));
  EXPECT_EQ("packed hiss", read(db, db.findFile(".ogg", "hiss", "effect")));
  // One loose file plus two packed ones: the shadowed "boom" still counts and can be reached by
  // index, while lookup by name prefers the loose one and resourceNames lists each name once.
  EXPECT_EQ(3, db.countFiles(".ogg", "effect"));
  // The loose files are enumerated first.
  EXPECT_TRUE(db.loose().owns(db.fileIdAt(".ogg", 0, "effect")));
  EXPECT_FALSE(db.loose().owns(db.fileIdAt(".ogg", 1, "effect")));
  EXPECT_EQ((std::vector<std::string>{"boom", "hiss"}), db.resourceNames(".ogg", nullptr));
}

TEST_F(LooseStoreTest, AnEmptyFileReadsEmptyAndCanBeWritten) {
  root.writeFile("assets/empty.ini", "");
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t id = db.findFile(".ini", "empty", "ext");
  ASSERT_NE(0u, id);
  MemoryStream target;
  EXPECT_TRUE(db.readResource(target, id));
  EXPECT_EQ(0, target.size());
  // Starts at a nonzero value so that the 0 written by the failed open can be seen.
  uint32_t size = 7;
  EXPECT_EQ(nullptr, db.open(id, &size, false));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, db.openMap(id, &size));
  EXPECT_TRUE(log.contains("Try to open empty map to file [empty]: size = 0 Bytes "));
  // An empty file cannot be opened for reading or mapped, but it can be opened for writing. The
  // failed attempts above must not leave it marked as open, or this call would fail too.
  DataStream* out = db.open(id, &size, true);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(nullptr, db.open(id, &size, true));
  EXPECT_TRUE(log.has("Can't open file [empty]: already opened"));
  EXPECT_EQ(11, out->write("hello world", 11));
  // The stream is given back through the database by id. After closing, the stored size must be 11
  // instead of the 0 found at collection, and a second close is refused.
  EXPECT_TRUE(db.close(id));
  EXPECT_EQ(11u, db.loose().fileSize(id));
  EXPECT_EQ("hello world", read(db, id));
  EXPECT_FALSE(db.close(id));
  EXPECT_TRUE(log.has("Can't close file [empty]: first open"));
}

TEST_F(LooseStoreTest, AFileThatChangedSinceCollectionIsReadAsItIsNow) {
  root.writeFile("assets/shrink.png", std::string(100000, 's'));
  root.writeFile("assets/grow.png", "short");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t shrink = db.findFile(".png", "shrink", "splash");
  uint32_t grow = db.findFile(".png", "grow", "splash");
  // Both files change after their sizes were collected, one from 100000 bytes to 9 and the other
  // from 5 to 15. Trusting the collected size would map past the end of the first and cut the
  // second short.
  root.writeFile("assets/shrink.png", "now small");
  root.writeFile("assets/grow.png", "much longer now");
  uint32_t size = 0;
  FileMapView* view = db.openMap(shrink, &size);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(9u, size);
  EXPECT_EQ(9, view->length());
  EXPECT_TRUE(db.closeMap(shrink));
  EXPECT_EQ("now small", read(db, shrink));
  EXPECT_EQ("much longer now", read(db, grow));
  // With the file gone, the id still exists but opening it fails, and the read reports that
  // instead of returning old contents.
  std::filesystem::remove(root.hostPath("assets/grow.png"));
  LogCapture log;
  EXPECT_EQ("<failed>", read(db, grow));
  EXPECT_TRUE(log.contains("READ OPENING FAILED"));
}

TEST_F(LooseStoreTest, TheFolderTableSurvivesARebuild) {
  root.writeFile("assets/a/x.png", "x");
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  size_t folders = db.loose().folders().size();
  // "assets" itself adds no entry; the single one is "a".
  EXPECT_EQ(1u, folders);
  root.writeFile("assets/b/y.png", "y");
  // A second init on the same object collects again. The count must be 2, not 3, so "a" is not
  // listed twice, and files in both folders must still resolve to their paths.
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(2u, db.loose().folders().size());
  EXPECT_EQ("y", read(db, db.findFile(".png", "y", "splash")));
  EXPECT_EQ("x", read(db, db.findFile(".png", "x", "splash")));
}
