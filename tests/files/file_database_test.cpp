// The file database: one entry over the loose and the packed store.
#include <gtest/gtest.h>

#include "files/package_store.h"
#include "tests/files/database_fixture.h"

namespace {

using FileDatabaseTest = DatabaseTest;

}  // namespace

TEST_F(FileDatabaseTest, LoadResourceReportsAMissingFile) {
  writePackage("game.dat", {{".lua@bin", {{"main", "code"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_TRUE(db.isReady());
  MemoryStream target;
  EXPECT_TRUE(db.loadResource(target, ".lua", "main", "bin"));
  EXPECT_EQ("code", bytesOf(target));
  // The target is left at its start, so a caller can read it without seeking.
  EXPECT_EQ(0, target.tell());
  struct Case {
    const char* name;
    const char* group;
    const char* line;
  } cases[] = {
      {"absent", "bin", "\t\tFailed load resource [absent.lua] with mask [bin]: NOT FOUND"},
      {"absent", nullptr, "\t\tFailed load resource [absent.lua] with mask []: NOT FOUND"},
      {"main", "other", "\t\tFailed load resource [main.lua] with mask [other]: NOT FOUND"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case makes the first message belong to this lookup.
    LogCapture log;
    EXPECT_FALSE(db.loadResource(target, ".lua", c.name, c.group));
    EXPECT_TRUE(log.has(c.line)) << c.line;
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(LOG_KIND_RESOURCES, log.messages()[0].kind);
  }
}

TEST_F(FileDatabaseTest, UnknownIdsAreRefused) {
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  LogCapture log;
  MemoryStream target;
  EXPECT_FALSE(db.readResource(target, 0));
  EXPECT_TRUE(log.has("Can't load invalid file handler"));
  uint32_t size = 0;
  // No package was written, so no id stands for a file, and every accessor has to answer null or
  // false.
  for (uint32_t id : {15000001u, 480000001u, 12u, 0xFFFFFFFFu}) {
    EXPECT_EQ(nullptr, db.fileName(id));
    EXPECT_EQ(nullptr, db.open(id, &size, false));
    EXPECT_EQ(nullptr, db.openMap(id, &size));
    EXPECT_FALSE(db.close(id));
    EXPECT_FALSE(db.closeMap(id));
    std::string path;
    EXPECT_FALSE(db.filePath(path, id, true));
  }
}

TEST_F(FileDatabaseTest, ResourcesAreUnpackedOnTheWay) {
  std::string big(5000, 'q');
  // Bare bytes that begin like a block header but whose lengths do not
  // match are taken as they are.
  std::string lookalike = std::string("\x01\x03\x00\x00\x00\x03\x00\x00\x00", 9) + "tail";
  writePackage("game.dat", {{".lua@bin", {{"big", big, true}, {"bare", "bare bytes"},
                                          {"lookalike", lookalike}, {"tiny", "\x01"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  const ResourceEntry* e = db.packed().entry(db.findFile(".lua", "big", "bin"));
  ASSERT_NE(nullptr, e);
  // The stored size proves that the package holds the packed form; otherwise reading 5000 bytes
  // back would say nothing about unpacking.
  EXPECT_LT(e->size, 200u);
  EXPECT_EQ(big, read(db, db.findFile(".lua", "big", "bin")));
  EXPECT_EQ("bare bytes", read(db, db.findFile(".lua", "bare", "bin")));
  EXPECT_EQ(lookalike, read(db, db.findFile(".lua", "lookalike", "bin")));
  // One byte that matches the start of the lookalike is too short to carry any lengths, so it also
  // comes back as it is.
  EXPECT_EQ("\x01", read(db, db.findFile(".lua", "tiny", "bin")));
}

TEST_F(FileDatabaseTest, ResourceNamesListAnExtensionInByteOrder) {
  writePackage("game.dat", {{".lua@bin", {{"a", "1"}, {"B", "2"}, {"c", "3"}}},
                            {".lua@other", {{"a", "4"}, {"d", "5"}}}});
  writePackage("game.dat1", {{".lua@bin", {{"e", "6"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // An empty group covers all groups, and "a", held by two of them, is listed once. "B" comes
  // first because its byte 0x42 is below 0x61 for "a". The "e" of the second package is merged in.
  EXPECT_EQ((std::vector<std::string>{"B", "a", "c", "d", "e"}), db.resourceNames(".lua", ""));
  EXPECT_EQ((std::vector<std::string>{"B", "a", "c", "e"}), db.resourceNames(".lua", "bin"));
  EXPECT_TRUE(db.resourceNames(".png", nullptr).empty());
}

TEST_F(FileDatabaseTest, ClearEmptiesAndInitRebuilds) {
  writePackage("game.dat", {{".lua@bin", {{"a", "1"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.countFiles(".lua", "bin"));
  db.clear();
  EXPECT_FALSE(db.isReady());
  EXPECT_EQ(0, db.countFiles(".lua", "bin"));
  // The package is replaced on disk after the clear, so a count of two shows that init read the
  // file again and kept nothing of the old index.
  writePackage("game.dat", {{".lua@bin", {{"a", "1"}, {"b", "2"}}}});
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(2, db.countFiles(".lua", "bin"));
}

TEST_F(FileDatabaseTest, SavingAndRefreshingAreRefused) {
  FileDatabase db;
  LogCapture log;
  MemoryStream source;
  EXPECT_FALSE(db.refuseStreamSave(source, nullptr, 0));
  EXPECT_TRUE(log.has("Stream save not possible in release exe"));
  EXPECT_FALSE(db.refuseRefresh());
  EXPECT_TRUE(log.has("Refresh load NOT valid in release exe"));
}

TEST_F(FileDatabaseTest, ReadBlockTakesTheWholeSourceOrTheBlocksOwnLength) {
  MemoryStream content;
  content.write("abcdefghijklmnopqrstuvwxyz", 26);
  MemoryStream block;
  ASSERT_GT(content.writeBlock(block, true, 6), 0);
  // The extra bytes make the stream longer than the block, which is what separates the two modes
  // below.
  block.write("trailing", 8);
  block.seekTo(0);
  MemoryStream target;
  // With false the block's own length counts: the 26 letters are unpacked and the trailing bytes
  // ignored.
  EXPECT_TRUE(FileDatabase::readBlock(target, block, false));
  EXPECT_EQ("abcdefghijklmnopqrstuvwxyz", bytesOf(target));
  block.seekTo(0);
  // As a whole the stream's length does not match its header: bare bytes.
  EXPECT_TRUE(FileDatabase::readBlock(target, block, true));
  // Header, packed data and trailing bytes are all copied. The equal size also shows that the 26
  // letters from the call before were replaced and not appended to.
  EXPECT_EQ(block.size(), target.size());
  MemoryStream empty;
  // An empty source is a failure and not an empty result.
  EXPECT_FALSE(FileDatabase::readBlock(target, empty, true));
}
