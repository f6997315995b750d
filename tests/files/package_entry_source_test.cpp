// Packed entries are read from the package and set that their records name:
// an index in one package may name bytes in another, a package or set that
// is not loaded fails when the entry is opened, and the bounds of the named
// package still refuse an entry reaching past its end.
#include <gtest/gtest.h>

#include <random>

#include "core/text_format.h"
#include "files/package_store.h"
#include "tests/files/database_fixture.h"
#include "tests/files/golden_package.h"
#include "tests/files/raw_package.h"

namespace {

using PackageEntrySourceTest = DatabaseTest;

raw_package::Entry entry(const std::string& name, uint8_t package, uint8_t set, uint32_t offset,
                         uint32_t size) {
  raw_package::Entry e;
  e.name = name;
  e.packageIndex = package;
  e.setNumber = set;
  e.offset = offset;
  e.size = size;
  return e;
}

raw_package::Section luaSection(std::vector<raw_package::Entry> entries) {
  raw_package::Section s;
  s.entries = std::move(entries);
  s.key = ".lua@bin";
  s.extension = ".lua";
  s.groupName = "bin";
  return s;
}

}  // namespace

TEST_F(PackageEntrySourceTest, TheRawWriterWritesTheGoldenLayout) {
  // The writer the tests below rely on gives the hand-written golden file.
  raw_package::Entry alpha = entry("alpha", 1, 0, 0, 5);
  alpha.folderIndex = 1;
  alpha.parentLevels = 1;
  alpha.unread = 0xDEADBEEF;
  alpha.time = 0x0123456789ABCDEFull;
  raw_package::Entry beta = entry("beta", 1, 0, 5, 23);
  beta.time = 2;
  raw_package::Section first = luaSection({alpha, beta});
  raw_package::Section second;
  second.entries = {entry("gamma", 1, 0, 28, 16)};
  second.key = second.extension = ".dlg";
  second.prefix = "@";
  std::string bytes =
      raw_package::file(golden_package::files(), {first, second},
                        {"\\src\\scripts", "\\src\\text\\dialogs", "\\src"});
  EXPECT_EQ(hexOf(golden_package::file()), hexOf(bytes));
}

TEST_F(PackageEntrySourceTest, AnIndexMayNameBytesInAnotherPackageOfTheSet) {
  // game.dat (package 1) holds "own" and the index; art.dat (package 2)
  // holds the bytes of "elsewhere" and of "late" and an empty index;
  // game.dat1 (set 1) holds the bytes of "later", named from game.dat.
  const std::string gameBytes = "OWN-BYTES";
  const std::string artBytes = "0123456789ART-BYTES";
  const std::string laterBytes = "xxLATER";
  root.writeFile("game.dat",
                 raw_package::file(gameBytes,
                                   {luaSection({entry("own", 1, 0, 0, 9),
                                                entry("elsewhere", 2, 0, 10, 9),
                                                entry("later", 1, 1, 2, 5)})},
                                   {"\\src\\scripts"}));
  root.writeFile("art.dat", raw_package::file(artBytes, {}, {}));
  root.writeFile("game.dat1", raw_package::file(laterBytes, {}, {}));
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(1, db.packed().currentSet());
  uint32_t own = db.findFile(".lua", "own", "bin");
  uint32_t elsewhere = db.findFile(".lua", "elsewhere", "bin");
  uint32_t later = db.findFile(".lua", "later", "bin");
  EXPECT_EQ("OWN-BYTES", read(db, own));
  EXPECT_EQ("ART-BYTES", read(db, elsewhere));
  EXPECT_EQ("LATER", read(db, later));
  // Through a stream too: the stream is art.dat's, which is now busy, while
  // game.dat is free for its own file.
  uint32_t size = 0;
  DataStream* stream = db.open(elsewhere, &size, false);
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(9u, size);
  char got[9] = {};
  EXPECT_EQ(9, stream->read(got, 9));
  EXPECT_EQ("ART-BYTES", std::string(got, 9));
  EXPECT_NE(nullptr, db.packed().package(2, 0)->stream);
  EXPECT_EQ(nullptr, db.packed().package(1, 0)->stream);
  ASSERT_NE(nullptr, db.open(own, &size, false));
  EXPECT_TRUE(db.close(own));
  EXPECT_TRUE(db.close(elsewhere));
  // The source path comes from the folder list of the index that holds it.
  std::string path;
  ASSERT_TRUE(db.filePath(path, elsewhere, true));
  EXPECT_EQ("\\src\\scripts\\elsewhere.lua", path);
}

TEST_F(PackageEntrySourceTest, BoundsAreThoseOfTheNamedPackage) {
  // game.dat is long, art.dat short: an entry that fits game.dat but not
  // art.dat, which it names, is refused; one past game.dat's end but
  // inside art.dat is kept.
  const std::string gameBytes(400, 'g');
  const std::string artBytes = std::string(200, 'a') + "TAIL";
  root.writeFile("game.dat",
                 raw_package::file(gameBytes,
                                   {luaSection({entry("fitsgame", 2, 0, 300, 60),
                                                entry("fitsart", 2, 0, 200, 4),
                                                entry("wraps", 2, 0, 0xFFFFFFFEu, 4),
                                                entry("ownpast", 1, 0, 390, 0x400)})},
                                   {"\\src"}));
  root.writeFile("art.dat", raw_package::file(artBytes, {}, {}));
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.countFiles(".lua", "bin"));
  EXPECT_EQ("TAIL", read(db, db.findFile(".lua", "fitsart", "bin")));
  const std::string game = joinPath(root.engine(), "game.dat");
  for (const char* refused : {"fitsgame", "wraps", "ownpast"}) {
    EXPECT_EQ(0u, db.findFile(".lua", refused, "bin")) << refused;
    EXPECT_TRUE(log.has(std::string("Can't add package file [") + refused + "] from [" + game +
                        "]: bytes outside the package file"))
        << refused;
  }
}

TEST_F(PackageEntrySourceTest, AnEntryNamingAMissingPackageFailsWhenOpened) {
  // Package 5 of a list of 2, set 3 of 1, and art.dat's placeholder set 0
  // (only art.dat1 exists): the entries load, opening them fails with the
  // lookup's message, and everything else reads.
  struct Case {
    const char* name;
    uint8_t package;
    uint8_t set;
    std::string openMessage;
    std::string mapMessage;
  } cases[] = {
      {"nopackage", 5, 0, "Open: Can't access package [5:0] interface",
       "OpenMap: Can't access package [5:0] interface"},
      {"noset", 1, 3, "Open: Can't access package [1:3] interface",
       "OpenMap: Can't access package [1:3] interface"},
      {"placeholder", 2, 0, "Can't open package file [dummy]",
       "Can't open mapping package file [dummy]"},
  };
  std::vector<raw_package::Entry> entries = {entry("good", 1, 0, 0, 4)};
  for (const Case& c : cases) entries.push_back(entry(c.name, c.package, c.set, 0, 4));
  root.writeFile("game.dat", raw_package::file("GOOD", {luaSection(entries)}, {"\\src"}));
  root.writeFile("art.dat1", raw_package::file("ART1", {}, {}));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_TRUE(db.isReady());
  ASSERT_NE(nullptr, db.packed().package(2, 0));
  EXPECT_TRUE(db.packed().package(2, 0)->placeholder);
  for (const Case& c : cases) {
    uint32_t id = db.findFile(".lua", c.name, "bin");
    ASSERT_NE(0u, id) << c.name;
    LogCapture log;
    uint32_t size = 0;
    EXPECT_EQ(nullptr, db.open(id, &size, false)) << c.name;
    EXPECT_EQ(4u, size) << c.name;
    EXPECT_TRUE(log.has(c.openMessage)) << c.name;
    EXPECT_EQ(nullptr, db.openMap(id, &size)) << c.name;
    EXPECT_TRUE(log.has(c.mapMessage)) << c.name;
    // Nothing was left open or mapped.
    EXPECT_FALSE(db.close(id)) << c.name;
    EXPECT_TRUE(log.has(std::string("Can't close file [") + c.name + "]: first open"));
    EXPECT_FALSE(db.closeMap(id)) << c.name;
    EXPECT_EQ("<failed>", read(db, id)) << c.name;
    EXPECT_TRUE(log.has(std::string("\t\tFailed load resource [\\src\\") + c.name +
                        ".lua]: READ OPENING FAILED"))
        << c.name;
    EXPECT_EQ("GOOD", read(db, db.findFile(".lua", "good", "bin"))) << c.name;
  }
  EXPECT_EQ(nullptr, db.packed().package(2, 0)->stream);
}

TEST_F(PackageEntrySourceTest, ParentLevelsDropTrailingFolderComponents) {
  struct Case {
    const char* name;
    uint16_t folder;
    uint32_t parentLevels;
    const char* path;
  } cases[] = {
      {"none", 0, 0, "\\src\\text\\dialogs\\none.lua"},
      {"one", 0, 1, "\\src\\text\\one.lua"},
      {"two", 0, 2, "\\src\\two.lua"},
      {"all", 0, 3, "\\all.lua"},
      {"beyond", 0, 4, "\\beyond.lua"},
      {"intmax", 0, 0x7FFFFFFFu, "\\intmax.lua"},
      {"highbit", 0, 0x80000000u, "\\highbit.lua"},
      {"most", 0, 0xFFFFFFFFu, "\\most.lua"},
      {"relative", 1, 1, "data\\relative.lua"},
      {"relativeall", 1, 2, "relativeall.lua"},
      {"relativehigh", 1, 0x80000001u, "relativehigh.lua"},
  };
  std::vector<raw_package::Entry> entries;
  for (const Case& c : cases) {
    raw_package::Entry e = entry(c.name, 1, 0, 0, 1);
    e.folderIndex = c.folder;
    e.parentLevels = c.parentLevels;
    entries.push_back(e);
  }
  root.writeFile("game.dat", raw_package::file("x", {luaSection(entries)},
                                               {"\\src\\text\\dialogs", "data\\sub"}));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  for (const Case& c : cases) {
    std::string path;
    ASSERT_TRUE(db.filePath(path, db.findFile(".lua", c.name, "bin"), true)) << c.name;
    EXPECT_EQ(c.path, path) << c.name;
  }
}

TEST_F(PackageEntrySourceTest, MutatedEntryFieldsNeverReadOutOfBounds) {
  // Two packages of set 0 and one of set 1, whose indexes name packages,
  // sets, offsets, sizes and parent levels drawn at random, near the real
  // ones and far beyond them.
  std::mt19937 random(36);
  auto pick = [&random](std::initializer_list<uint32_t> values) {
    return *(values.begin() + random() % values.size());
  };
  const std::string files[] = {std::string(64, 'g'), std::string(32, 'a'), std::string(16, 's')};
  const char* names[] = {"game.dat", "art.dat", "game.dat1"};
  int readCount = 0;
  for (int round = 0; round < 150; ++round) {
    for (int p = 0; p < 3; ++p) {
      std::vector<raw_package::Entry> entries;
      for (int n = 0; n < 6; ++n) {
        raw_package::Entry e;
        e.name = formatText(16, "e%d", n);
        e.packageIndex = uint8_t(pick({0, 1, 1, 2, 2, 3, 5, 255}));
        e.setNumber = uint8_t(pick({0, 0, 1, 2, 255}));
        e.offset = pick({0, 1, 15, 16, 31, 32, 63, 64, 0x7FFFFFFFu, 0xFFFFFFF0u}) +
                   (random() % 2 ? 0 : uint32_t(random() % 8));
        e.size = pick({0, 1, 8, 16, 17, 33, 65, 0x80000000u, 0xFFFFFFFFu});
        e.parentLevels = pick({0, 1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
        e.folderIndex = uint16_t(pick({0, 0, 1, 2}));
        entries.push_back(e);
      }
      root.writeFile(names[p], raw_package::file(files[p], {luaSection(entries)},
                                                 {"\\src\\a", "b\\c\\d"}));
    }
    LogCapture quiet;
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    for (const ResourceGroup& g : db.packed().groups()) {
      for (const ResourceEntry& e : g.entries) {
        const Package* named = db.packed().package(e.packageIndex, e.setNumber);
        if (named && !named->placeholder) {
          ASSERT_LE(uint64_t(e.offset) + e.size, named->fileSize) << e.name;
        }
      }
    }
    int count = db.countFiles(".lua", "bin");
    for (int n = 0; n < count; ++n) {
      uint32_t id = db.fileIdAt(".lua", n, "bin");
      std::string path;
      EXPECT_TRUE(db.filePath(path, id, true));
      readCount += read(db, id) != "<failed>";
      uint32_t size = 0;
      if (DataStream* stream = db.open(id, &size, false)) {
        char buffer[80];
        stream->read(buffer, int32_t(std::min<uint32_t>(size, sizeof(buffer))));
        EXPECT_TRUE(db.close(id));
      }
    }
  }
  EXPECT_GT(readCount, 0) << "some entries name bytes that are there";
}
