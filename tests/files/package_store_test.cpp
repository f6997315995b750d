// The packed store: package sets and their overrides, the merge of entries,
// streams and maps kept per package, and refusal of lying package files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/text_format.h"
#include "files/package_store.h"
#include "tests/files/database_fixture.h"
#include "tests/files/golden_package.h"

namespace {

using PackageStoreTest = DatabaseTest;

// Puts the files under the key ".lua@bin", which is why the tests look them up with extension
// ".lua" and group "bin".
FixtureSection lua(std::vector<FixtureFile> files) { return {".lua@bin", std::move(files)}; }

}  // namespace

// Sets are merged by extension, group and name: a file of set 1 replaces the one of set 0 with the
// same name, and the other files of both sets stay visible.
TEST_F(PackageStoreTest, ASetOneFileOverridesTheBaseFile) {
  writePackage("game.dat", {lua({{"a", "base-a"}, {"b", "base-b"}})});
  // Here a is compressed while the base a is bare, so reading it with the replaced entry's offset
  // and size would not give "set1-a".
  writePackage("game.dat1", {lua({{"a", "set1-a", true}, {"c", "set1-c"}})});
  writePackage("art.dat", {{".png@game", {{"wall", "png"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.packed().currentSet());
  EXPECT_EQ("set1-a", read(db, db.findFile(".lua", "a", "bin")));
  EXPECT_EQ("base-b", read(db, db.findFile(".lua", "b", "bin")));
  EXPECT_EQ("set1-c", read(db, db.findFile(".lua", "c", "bin")));
  EXPECT_EQ("png", read(db, db.findFile(".png", "wall", "game")));
  // a is in both packages but counts once, which leaves a, b and c.
  EXPECT_EQ(3, db.countFiles(".lua", "bin"));
  EXPECT_NE(nullptr, db.packed().package(1, 1));
  EXPECT_NE(nullptr, db.packed().package(2, 0));
  // There is no art.dat1, and a package has no slot beyond its last set, so the lookup gives null
  // instead of a placeholder.
  EXPECT_EQ(nullptr, db.packed().package(2, 1));
}

// Set 0 is carried by game.dat alone and set 1 by art.dat1 alone. Loading goes on as long as some
// package has a file for the set, and art.dat's absent set 0 is filled with a placeholder so that
// its set 1 keeps its number.
TEST_F(PackageStoreTest, ALaterPackageOfASetHasPlaceholdersForMissingSets) {
  writePackage("game.dat", {lua({{"a", "a"}})});
  writePackage("art.dat1", {{".png@game", {{"wall", "png"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.packed().currentSet());
  ASSERT_NE(nullptr, db.packed().package(2, 0));
  // The placeholder is a real Package object with the path "dummy", so a non-null result of
  // package() does not mean that a file stands behind it.
  EXPECT_EQ("dummy", db.packed().package(2, 0)->path);
  EXPECT_EQ("png", read(db, db.findFile(".png", "wall", "game")));
}

TEST_F(PackageStoreTest, LoadingStopsAtTheFirstSetWithoutPackages) {
  {
    // With no package file at all init still succeeds, and the current set stays at -1.
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    EXPECT_EQ(-1, db.packed().currentSet());
  }
  // A package whose index holds no section still counts for its set.
  writePackage("game.dat", {});
  // No package has a file for set 1, so the search ends there and set 2 is not reached, although
  // its file exists.
  writePackage("game.dat2", {lua({{"x", "never"}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // The package without sections is enough to make set 0 the current one, and x from game.dat2
  // stays unknown.
  EXPECT_EQ(0, db.packed().currentSet());
  EXPECT_EQ(0, db.countFiles(".lua", nullptr));
}

// A package has one stream, and its position can serve one file at a time, so an open file blocks
// the others of the same package. Maps do not use that stream and are tracked separately, with
// their own refusals and messages.
TEST_F(PackageStoreTest, OneStreamPerPackageWhileMapsWork) {
  writePackage("game.dat", {lua({{"a", "AAAA"}, {"b", "BBBB"}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t a = db.findFile(".lua", "a", "bin");
  uint32_t b = db.findFile(".lua", "b", "bin");
  LogCapture log;
  uint32_t size = 0;
  DataStream* stream = db.open(a, &size, false);
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(4u, size);
  // b itself is not open; it is refused because a holds the stream of game.dat.
  EXPECT_EQ(nullptr, db.open(b, &size, false));
  EXPECT_TRUE(log.contains("file [b]: already opened"));
  EXPECT_EQ(nullptr, db.open(a, &size, false));
  EXPECT_TRUE(log.has("Can't open file [a]: already opened"));
  // Works while a is still open as a stream, since the map does not touch the stream's position.
  FileMapView* view = db.openMap(b, &size);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ("BBBB", std::string(reinterpret_cast<const char*>(view->data()), 4));
  EXPECT_EQ(nullptr, db.openMap(b, &size));
  EXPECT_TRUE(log.has("Can't open file map [b]: already opened"));
  EXPECT_TRUE(db.closeMap(b));
  EXPECT_TRUE(db.close(a));
  // A second close is refused and logged, so calls to open and close have to be paired.
  EXPECT_FALSE(db.close(a));
  EXPECT_TRUE(log.has("Can't close file [a]: first open"));
  // a was opened only as a stream, and closing a map looks at maps alone.
  EXPECT_FALSE(db.closeMap(a));
  EXPECT_TRUE(log.has("Can't close file map [a]: first open as map"));
  // The last argument asks for writing, which packed files refuse even when nothing is open.
  EXPECT_EQ(nullptr, db.open(a, &size, true));
  EXPECT_TRUE(log.has("Can't write to package from default resources APi"));
  // After the close the next file of the package opens.
  ASSERT_NE(nullptr, db.open(b, &size, false));
  EXPECT_TRUE(db.close(b));
}

// The package lists ".png@ui" first, but groups are kept sorted by key, so ".png@logo" comes
// before it. A query with a null group walks the matching groups in that order.
TEST_F(PackageStoreTest, QueriesWithoutAGroupGoThroughGroupsInKeyOrder) {
  writePackage("game.dat", {{".png@ui", {{"x", "from ui"}, {"y", "y"}}},
                            {".png@logo", {{"x", "from logo"}}},
                            {".sbin", {{"s", "shader"}}}});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ("from logo", read(db, db.findFile(".png", "x", nullptr)));
  EXPECT_EQ("from ui", read(db, db.findFile(".png", "x", "ui")));
  EXPECT_EQ("shader", read(db, db.findFile(".sbin", "s", "")));
  // An empty or null name finds nothing, and 0 is the id that stands for no file.
  EXPECT_EQ(0u, db.findFile(".png", "", nullptr));
  EXPECT_EQ(0u, db.findFile(".png", nullptr, nullptr));
  EXPECT_EQ(0u, db.findFile(".png", "x", "nogroup"));
  ASSERT_EQ(3, db.countFiles(".png", nullptr));
  std::vector<std::string> names;
  // Without a group the position runs on across the groups: 0 is x of logo, 1 and 2 are x and y of
  // ui.
  for (int n = 0; n < 3; ++n) names.push_back(db.fileName(db.fileIdAt(".png", n, nullptr)));
  EXPECT_EQ((std::vector<std::string>{"x", "x", "y"}), names);
  EXPECT_EQ(0u, db.fileIdAt(".png", 3, nullptr));
  // With a group named, the position counts inside it alone, and logo has just the position 0.
  EXPECT_EQ(0u, db.fileIdAt(".png", 1, "logo"));
  // Ids: packed store 1, groups in key order, entries from 1.
  EXPECT_EQ(15000000u + 0 * 100000 + 1, db.findFile(".png", "x", "logo"));
  // An id is the store number times 15000000, plus the group's position times 100000, plus the
  // entry number from 1. ui is group 1 and y its second entry, which gives 15100002.
  EXPECT_EQ(15000000u + 1 * 100000 + 2, db.findFile(".png", "y", "ui"));
  EXPECT_EQ(7u, db.packed().fileSize(db.findFile(".png", "x", "ui")));
  // By the same sums this id falls in the range of store 32, not of the packed store, so the size
  // is 0.
  EXPECT_EQ(0u, db.packed().fileSize(480000001u));
}

// The first section creates the group ".sbin@" with x, the second creates ".sbin", which sorts
// before it. For the third section the merge looks for x in ".sbin", does not find it and goes on
// to add it to ".sbin@", where the insert refuses the duplicate.
TEST_F(PackageStoreTest, ADuplicateInTheKeyedGroupIsRefused) {
  // ".sbin" and ".sbin@" name the same extension and group: the merge looks
  // in the first of them, the insert in the one of the section's key.
  writePackage("game.dat", {{".sbin@", {{"x", "first"}}},
                            {".sbin", {{"y", "y"}}},
                            {".sbin@", {{"x", "second"}}}});
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, log.count("Can't add package file [x]: Already registered"));
  // The entry that was there first stays, and the bytes of the refused one cannot be reached by
  // name.
  EXPECT_EQ("first", read(db, db.findFile(".sbin", "x", nullptr)));
}

TEST_F(PackageStoreTest, FilePathsAndTimes) {
  // intro has folder 1 and time 200, main folder 0 and time 100, so a mix-up of folders or times
  // shows in the checks below.
  std::vector<FixtureSection> sections = {{".dlg", {{"intro", "d", false, 1, 200}}, "@"},
                                          {".lua@bin", {{"main", "m", false, 0, 100}}}};
  root.writeFile("game.dat", makePackage(sections, {"\\src\\scripts", "\\src\\text\\dialogs"}));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t dialog = db.findFile(".dlg", "intro", nullptr);
  uint32_t script = db.findFile(".lua", "main", "bin");
  std::string path;
  ASSERT_TRUE(db.filePath(path, dialog, true));
  // A path is the folder, a backslash, the section's prefix, the name and the extension. The
  // prefix belongs to the path only; the lookup above uses the bare name.
  EXPECT_EQ("\\src\\text\\dialogs\\@intro.dlg", path);
  // With false as the last argument the extension is left off.
  ASSERT_TRUE(db.filePath(path, script, false));
  EXPECT_EQ("\\src\\scripts\\main", path);
  // This id names entry 99999 of group 0, which holds a single file.
  EXPECT_FALSE(db.filePath(path, 15099999u, true));
  // The result is the order of the times, 200 against 100, so 1 means that the first file is
  // newer.
  EXPECT_EQ(1, db.packed().compareFiles(dialog, script));
  EXPECT_EQ(-1, db.packed().compareFiles(script, dialog));
  EXPECT_EQ(0, db.packed().compareFiles(script, script));
  LogCapture log;
  // An invalid id also gives 0, the same value as equal times; only the log tells them apart, and
  // f1 or f2 says which argument was wrong.
  EXPECT_EQ(0, db.packed().compareFiles(0, script));
  EXPECT_EQ(0, db.packed().compareFiles(script, 15000000u + 99999));
  EXPECT_TRUE(log.has("\n\n\n\nInvalid file index f1\n\n\n\n"));
  EXPECT_TRUE(log.has("\n\n\n\nInvalid file index f2\n\n\n\n"));
}

// The index itself is well formed, so the package loads and each entry is judged alone: a refused
// entry is logged and left out without affecting its neighbours. The offset and size of wrap add
// up to 0x10 in 32 bits, which would look like a place inside the file, so the sum must be taken
// in a wider type.
TEST_F(PackageStoreTest, LyingEntriesAreSkipped) {
  MemoryStream out;
  out.write("hello", 5);
  PackageIndex index;
  index.folders = {"\\src"};
  PackageSection s;
  s.key = ".a@b";
  // The writer stores the extension and the group as texts of their own, so they have to be filled
  // in and agree with the key.
  splitKey(s.key, s.extension, s.groupName);
  auto entry = [](const std::string& name, uint16_t folder, uint32_t offset, uint32_t size) {
    PackageIndexEntry e;
    // Bounds are checked against the package that an entry names, so this number must match the
    // file name used below.
    e.packageIndex = 1;  // game.dat
    e.name = name;
    e.folderIndex = folder;
    e.offset = offset;
    e.size = size;
    return e;
  };
  // "edgefolder" names the folder just past the one listed.
  s.entries = {entry("good", 0, 0, 5),
               entry("badfolder", 3, 0, 5),
               entry("badoffset", 0, 3, 100000),
               entry("wrap", 0, 0xFFFFFFF0u, 0x20),
               entry(std::string(64, 'n'), 0, 0, 5),
               entry("edgefolder", 1, 0, 5)};
  index.sections.push_back(s);
  writePackageIndex(out, index);
  root.writeFile("game.dat", bytesOf(out));
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // Five of the six entries are refused. The folder list has one item, so index 1 is already
  // outside it, and a name of 64 characters is one too long.
  EXPECT_EQ(1, db.countFiles(".a", "b"));
  EXPECT_EQ("hello", read(db, db.findFile(".a", "good", "b")));
  EXPECT_TRUE(log.contains("[badfolder]"));
  EXPECT_TRUE(log.contains("[edgefolder]"));
  EXPECT_TRUE(log.contains("folder outside the folder list"));
  EXPECT_TRUE(log.contains("[badoffset]"));
  EXPECT_TRUE(log.contains("[wrap]"));
  EXPECT_TRUE(log.contains("longer than 63 characters"));
}

TEST_F(PackageStoreTest, GroupsBeyondTheIdLimitAreRefused) {
  std::vector<FixtureSection> sections;
  // The numbers are padded to three digits so that the sorted order of the keys is also their
  // numeric order.
  for (int i = 0; i < 151; ++i) {
    sections.push_back({formatText(32, ".g@%03d", i), {{"x", formatText(32, "%d", i)}}});
  }
  writePackage("game.dat", sections);
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // A store's ids span 15000000 and a group takes 100000 of them, so 150 groups fill the range;
  // group number 150 would get ids that belong to the next store.
  EXPECT_EQ(150, db.countFiles(".g", nullptr));
  EXPECT_EQ(0u, db.findFile(".g", "x", "150"));
  EXPECT_EQ("149", read(db, db.findFile(".g", "x", "149")));
  EXPECT_TRUE(log.has("Can't add group [.g@150]: a store holds at most 150 groups"));
}

TEST_F(PackageStoreTest, EntriesBeyondTheIdLimitAreRefused) {
  FixtureSection big{".big@many", {}};
  // The contents are empty because only the number of entries matters here.
  for (int i = 0; i < 100000; ++i) big.files.push_back({formatText(16, "%06d", i), ""});
  writePackage("game.dat", {big});
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // Entries are numbered from 1 and a group has 100000 ids, so 99999 is the highest number that
  // stays inside it; one more would land on the base of the next group.
  EXPECT_EQ(99999, db.countFiles(".big", "many"));
  EXPECT_EQ(0u, db.findFile(".big", "099999", "many"));
  EXPECT_TRUE(log.contains("Can't add file [099999]: group [.big@many] holds 99999 files already"));
  // The last id still names its own file.
  uint32_t last = db.findFile(".big", "099998", "many");
  // Names count from 000000 and entries from 1, so "099998" is entry 99999.
  EXPECT_EQ(15000000u + 99999u, last);
  EXPECT_STREQ("099998", db.fileName(last));
  EXPECT_EQ("", read(db, last));
}

// Unlike a package file that cannot be opened, one with unreadable contents does not stop the
// load: it adds no files, something is logged, and init still returns true.
TEST_F(PackageStoreTest, CorruptPackagesAreRefusedAndTheOthersLoad) {
  std::string good = makePackage({lua({{"a", std::string(300, 'a'), true}, {"b", "bbbb"}})});
  // The last four bytes are the index offset. The cases with an offset of 0 point the index at the
  // first file's bytes, or at zeros.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"index offset beyond the end", good.substr(0, good.size() - 4) + "\xff\xff\xff\x7f"},
      {"index offset inside the files", good.substr(0, good.size() - 4) + std::string(4, '\0')},
      {"zero-filled", std::string(good.size(), '\0')},
  };
  for (const Case& c : cases) {
    root.writeFile("game.dat", c.bytes);
    // art.dat is intact in each round and loads after game.dat, so reading wall shows that the
    // loop over packages goes on past the refused one.
    writePackage("art.dat", {{".png@game", {{"wall", "png"}}}});
    LogCapture log;
    FileDatabase db;
    ASSERT_TRUE(db.init(false)) << c.what;
    EXPECT_EQ(0, db.countFiles(".lua", nullptr)) << c.what;
    EXPECT_EQ("png", read(db, db.findFile(".png", "wall", "game"))) << c.what;
    EXPECT_FALSE(log.messages().empty()) << c.what;
  }
}

// Damages a good package at random places and checks that the entries which survive loading still
// lie inside the file. Whether a damaged file loads is left open; the bounds must hold either way.
TEST_F(PackageStoreTest, MutatedPackagesNeverReadOutOfBounds) {
  std::string good = makePackage(
      {lua({{"a", std::string(3000, 'a'), true}, {"b", "bbbbbbbbbbbbbbbbbbbbbbbbb"}, {"c", "c"}}),
       {".png@ui", {{"x", std::string(500, 'x'), true}}, "p"}});
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round
  // comes up again on the next run.
  std::mt19937 random(1234);
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits; ++i) {
      size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = char(random()); break;
        case 1: bytes[at] ^= char(1 << (random() % 8)); break;
        case 2:
          // Four 0xFF bytes make the largest 32-bit value when they hit a count, a length or an
          // offset; the second condition stops at the end of the string.
          for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = char(0xFF);
          break;
        default: bytes.resize(at); break;
      }
      // Cutting at 0 leaves nothing, and the next edit would take a remainder by a size of 0.
      if (bytes.empty()) break;
    }
    root.writeFile("game.dat", bytes);
    LogCapture quiet;
    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    for (const ResourceGroup& g : db.packed().groups()) {
      for (const ResourceEntry& e : g.entries) {
        // An entry naming another package is checked against that one.
        if (e.packageIndex == 1 && e.setNumber == 0) {
          // The sum is taken in 64 bits, because in 32 bits a large offset plus a size could wrap
          // to a small number and pass.
          ASSERT_LE(uint64_t(e.offset) + e.size, bytes.size());
        } else {
          // game.dat is the only package file in this folder, so any other pair of numbers must
          // find nothing.
          EXPECT_EQ(nullptr, db.packed().package(e.packageIndex, e.setNumber));
        }
        ASSERT_LT(e.folderIndex, db.packed().folders().size());
      }
    }
    int count = db.countFiles(".lua", nullptr);
    // The result is ignored, as damaged contents may fail or read as other bytes; the call is
    // there to run the whole reading path over them.
    for (int n = 0; n < count; ++n) read(db, db.fileIdAt(".lua", n, nullptr));
    loaded += count > 0;
  }
  // Guards the test itself: if no round loaded a file, the bounds checks above would have had
  // nothing to look at.
  EXPECT_GT(loaded, 0) << "some mutations leave a readable index";
}

// An empty file is a success with no bytes, which differs from a failed read.
TEST_F(PackageStoreTest, AnEmptyEntryReadsAsAnEmptyResource) {
  writePackage("game.dat", {lua({{"empty", ""}, {"next", "1234567890abc"}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  MemoryStream target;
  // The target starts with old bytes, so a read that returned true without replacing the contents
  // would be noticed.
  target.write("old", 3);
  EXPECT_TRUE(db.readResource(target, db.findFile(".lua", "empty", "bin")));
  EXPECT_EQ(0, target.size());
  EXPECT_EQ("1234567890abc", read(db, db.findFile(".lua", "next", "bin")));
}

TEST_F(PackageStoreTest, APackageThatCannotBeMappedIsReadThroughItsStream) {
  writePackage("game.dat", {lua({{"a", std::string(200, 'z'), true}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t a = db.findFile(".lua", "a", "bin");
  // The package stream is opened once and kept; then the file is locked.
  uint32_t size = 0;
  // Opening and closing once makes the package open its stream, which stays open after the file is
  // closed. The lock below then affects new opens, such as the one the mapping needs, but not this
  // stream.
  ASSERT_NE(nullptr, db.open(a, &size, false));
  ASSERT_TRUE(db.close(a));
  platform::test::denyFileAccess(root.enginePath("game.dat"));
  LogCapture log;
  // The read tries the map first, logs that it failed and falls back to the stream, and the
  // compressed block still unpacks to the same 200 bytes.
  EXPECT_EQ(std::string(200, 'z'), read(db, a));
  EXPECT_TRUE(log.contains("Can't open mapping package file"));
}

TEST_F(PackageStoreTest, ThePackageIsMappedOnceAndItsFilesAreRangesOfIt) {
  writePackage("game.dat", {lua({{"a", "AAAA"}, {"b", "BBBBBB"}, {"c", std::string(300, 'c'), true}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  uint32_t a = db.findFile(".lua", "a", "bin");
  uint32_t b = db.findFile(".lua", "b", "bin");
  uint32_t size = 0;
  FileMapView* viewA = db.openMap(a, &size);
  FileMapView* viewB = db.openMap(b, &size);
  ASSERT_NE(nullptr, viewA);
  ASSERT_NE(nullptr, viewB);
  EXPECT_EQ(6u, size);
  // Two pointers can be subtracted like this only if both views lie in one mapping of the whole
  // file.
  EXPECT_EQ(viewB->data() - viewA->data(), 4);  // b lies 4 bytes after a
  Package* package = db.packed().package(1, 0);
  ASSERT_NE(nullptr, package);
  ASSERT_NE(nullptr, package->mapping);
  EXPECT_TRUE(package->mapping->isWholeFileMapped());
  // The mapping counts its open views, here those of a and b.
  EXPECT_EQ(2, package->mapping->references());
  EXPECT_TRUE(db.closeMap(a));
  EXPECT_TRUE(db.closeMap(b));
  // A count of 0 does not unmap the package: the mapping stays for later reads, as the checks
  // after the loop confirm.
  EXPECT_EQ(0, package->mapping->references());
  // Reads keep the one mapping.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ("BBBBBB", read(db, b));
    EXPECT_EQ(std::string(300, 'c'), read(db, db.findFile(".lua", "c", "bin")));
  }
  EXPECT_TRUE(package->mapping->isWholeFileMapped());
  EXPECT_EQ(0, package->mapping->references());
}

// The three files lie at 0, 1000 and 2000 with 1000 bytes each. After the cut to 1500, a is still
// complete, b runs past the end and c starts beyond it. The entries keep their old offsets and
// sizes, so the length of the file has to be looked at again when a file is mapped.
TEST_F(PackageStoreTest, APackageThatShrinksWhileMappedIsNotReadPastItsEnd) {
  writePackage("game.dat", {lua({{"a", std::string(1000, 'a')},
                                 {"b", std::string(1000, 'b')},
                                 {"c", std::string(1000, 'c')}})});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // The first read maps the package; then it loses all but 1500 bytes.
  ASSERT_EQ(std::string(1000, 'a'), read(db, db.findFile(".lua", "a", "bin")));
  std::filesystem::resize_file(root.hostPath("game.dat"), 1500);
  const std::string package = joinPath(root.engine(), "game.dat");
  // b starts before the new end, so it fails in the reading, while c fails already when it is
  // opened for reading. That is why the two messages differ.
  struct Case {
    const char* name;
    std::string content;
    std::string mapMessage;   // empty: the file maps
    std::string readMessage;  // empty: the file reads
  } cases[] = {
      {"a", std::string(1000, 'a'), "", ""},
      {"b", "<failed>",
       "Can't open mapping to package [" + package + "] file [b]: offset +1000 with size 1000 bytes",
       "\t\tFailed load resource [\\src\\data\\b.lua]: READ FAILED"},
      {"c", "<failed>",
       "Can't open mapping to package [" + package + "] file [c]: offset +2000 with size 1000 bytes",
       "\t\tFailed load resource [\\src\\data\\c.lua]: READ OPENING FAILED"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.content, read(db, db.findFile(".lua", c.name, "bin"))) << c.name;
    // a ends at 1000, inside the 1500 bytes left, so it must read without a single message.
    if (c.mapMessage.empty()) {
      EXPECT_TRUE(log.messages().empty()) << c.name;
      continue;
    }
    EXPECT_TRUE(log.contains("the file holds 1500 bytes")) << c.name;
    EXPECT_TRUE(log.has(c.mapMessage)) << c.name;
    EXPECT_TRUE(log.has(c.readMessage)) << c.name;
  }
}

// A block must also have flag 0 or 1 and at least one byte after its header. So nine reads as bare
// although 0 + 9 is its size, while storedone with 10 bytes is unpacked. shortlength fails as 2 +
// 9 is not 12, flagtwo fits as 3 + 9 = 12 but has the flag 2, and one extra byte turns
// compressedlonger into bare bytes.
TEST_F(PackageStoreTest, StoredAndBareBytesReadAsTheBlockRulesSay) {
  // What a resource's bytes read as, through the package map and through
  // the package stream alike: a block is taken when its stored length plus
  // the 9 header bytes is the file's size, bare bytes otherwise.
  std::string compressed;
  {
    MemoryStream content, block;
    content.write("squeeze me squeeze me squeeze me", 32);
    content.writeBlock(block, true, 9);
    compressed = bytesOf(block);
  }
  // Copies the four bytes as they lie in memory, so the order is that of the machine running the
  // test.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  struct Case {
    const char* name;
    std::string bytes;
    std::string content;
  } cases[] = {
      {"one", "x", "x"},
      {"nine", std::string("\x00", 1) + u32(0) + u32(0), std::string("\x00", 1) + u32(0) + u32(0)},
      {"stored", std::string("\x00", 1) + u32(3) + u32(3) + "abc", "abc"},
      {"storedone", std::string("\x00", 1) + u32(1) + u32(1) + "z", "z"},
      {"shortlength", std::string("\x00", 1) + u32(2) + u32(2) + "abc",
       std::string("\x00", 1) + u32(2) + u32(2) + "abc"},
      {"flagtwo", std::string("\x02", 1) + u32(3) + u32(3) + "abc",
       std::string("\x02", 1) + u32(3) + u32(3) + "abc"},
      {"compressed", compressed, "squeeze me squeeze me squeeze me"},
      {"compressedlonger", compressed + "!", compressed + "!"},
  };
  std::vector<FixtureFile> files;
  for (const Case& c : cases) files.push_back({c.name, c.bytes});
  // The fixture writes the bytes as they are (uncompressed content has no header).
  writePackage("game.dat", {lua(files)});
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  for (const Case& c : cases) {
    uint32_t id = db.findFile(".lua", c.name, "bin");
    // The size is that of the stored bytes with any block header, not of the content after
    // unpacking.
    ASSERT_EQ(uint32_t(c.bytes.size()), db.packed().fileSize(id)) << c.name;
    EXPECT_EQ(c.content, read(db, id)) << c.name;
    uint32_t size = 0;
    DataStream* stream = db.open(id, &size, false);
    ASSERT_NE(nullptr, stream) << c.name;
    MemoryStream target;
    // The stream is limited only by the size passed here, since it belongs to the whole package
    // and other files follow.
    EXPECT_GE(target.readBlock(false, *stream, int32_t(size)), 0) << c.name;
    EXPECT_EQ(c.content, bytesOf(target)) << c.name;
    EXPECT_TRUE(db.close(id));
  }
}

// The file exists but cannot be opened, which fails the whole load and leaves the database not
// ready. A file with damaged contents is merely passed over.
TEST_F(PackageStoreTest, APackageThatCannotBeOpenedFailsTheLoad) {
  writePackage("game.dat", {lua({{"a", "a"}})});
  // Access is denied before init, so that loading the package is the step that meets it.
  platform::test::denyFileAccess(root.enginePath("game.dat"));
  LogCapture log;
  FileDatabase db;
  EXPECT_FALSE(db.init(false));
  EXPECT_FALSE(db.isReady());
  std::string path = joinPath(root.engine(), "game.dat");
  EXPECT_TRUE(log.has("Can't open package [" + path + "] file"));
  EXPECT_TRUE(log.has("Fail to build data packages DB"));
}

TEST_F(PackageStoreTest, GoldenPackageServesItsThreeFiles) {
  root.writeFile("game.dat", golden_package::file());
  LogCapture log;
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(0, db.packed().currentSet());
  struct Case {
    const char* extension;
    const char* name;
    const char* group;
    const char* content;
    // The stored size: alpha is 5 bare bytes, beta a block of 9 + 14 bytes that unpacks to "abc",
    // and gamma a stored block of 9 + 7.
    uint32_t size;
    const char* path;
  } cases[] = {
      {".lua", "alpha", "bin", "PLAIN", 5, "\\src\\text\\alpha.lua"},  // one parent level dropped
      {".lua", "beta", "bin", "abc", 23, "\\src\\scripts\\beta.lua"},
      {".dlg", "gamma", nullptr, "stored!", 16, "\\src\\scripts\\@gamma.dlg"},
  };
  for (const Case& c : cases) {
    uint32_t id = db.findFile(c.extension, c.name, c.group);
    ASSERT_NE(0u, id) << c.name;
    // This read may go through a map; the one below repeats it on the stream, and both must give
    // the same content.
    EXPECT_EQ(c.content, read(db, id)) << c.name;
    EXPECT_EQ(c.size, db.packed().fileSize(id)) << c.name;
    std::string path;
    ASSERT_TRUE(db.filePath(path, id, true)) << c.name;
    EXPECT_EQ(c.path, path);
    // Read through the package stream too, not only through a map.
    uint32_t size = 0;
    DataStream* stream = db.open(id, &size, false);
    ASSERT_NE(nullptr, stream) << c.name;
    EXPECT_EQ(c.size, size);
    MemoryStream target;
    EXPECT_GT(target.readBlock(false, *stream, int32_t(size)), 0) << c.name;
    EXPECT_EQ(c.content, bytesOf(target)) << c.name;
    EXPECT_TRUE(db.close(id));
  }
  EXPECT_EQ(2, db.countFiles(".lua", "bin"));
  EXPECT_EQ(1, db.countFiles(".dlg", nullptr));
  uint32_t alpha = db.findFile(".lua", "alpha", "bin");
  uint32_t beta = db.findFile(".lua", "beta", "bin");
  uint32_t gamma = db.findFile(".dlg", "gamma", nullptr);
  // The first time needs more than 32 bits and the second does not, so the comparison has to use
  // the full 64-bit values.
  EXPECT_EQ(1, db.packed().compareFiles(alpha, beta));  // times 0x0123456789ABCDEF and 2
  EXPECT_EQ(1, db.packed().compareFiles(beta, gamma));  // 2 and 0
}
