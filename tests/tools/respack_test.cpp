// The package tool: packages built from a source tree are what the file
// database reads; bad input is reported with a failing exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/text_format.h"
#include "files/file_database.h"
#include "files/package_store.h"
#include "platform/files.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/respack_fixture.h"
#include "tools/respack/respack.h"

namespace {

// Runs the package tool on small source trees and checks what it wrote, mostly by reading the
// packages back through a FileDatabase. A test fills src, calls respack with the command line as a
// list of strings, then opens a database and compares contents and lookups. The build has to come
// before db.init, so that the database opens on finished packages. Other checks look at exit
// codes, captured messages, the listing or the raw bytes. A failed load reads as "<failed>", so a
// missing resource can't pass for an empty one.
class RespackTest : public RespackFixture {
 protected:
  // The length comes from the stream's size and not from a terminator, so contents with zero bytes
  // compare in full.
  static std::string read(FileDatabase& db, const char* ext, const char* name, const char* group) {
    MemoryStream target;
    if (!db.loadResource(target, ext, name, group)) return "<failed>";
    return std::string(reinterpret_cast<const char*>(target.buffer()), size_t(target.size()));
  }
};

}  // namespace

TEST_F(RespackTest, BuiltPackagesAreFoundByExtensionNameAndGroup) {
  // 20000 equal bytes compress well, which the check on the logo entry's size (under 1000) relies
  // on.
  std::string big(20000, 'L');
  src.writeFile(".script.compiled/main.lua", "main chunk");
  // Written with a capital U and looked up as "util": names match whatever their case. The lib
  // folder doesn't show in the group, which stays bin.
  src.writeFile(".script.compiled/lib/Util.lua", "util chunk");
  src.writeFile(".script.compiled/_work/scratch.lua", "left out");
  src.writeFile(".texture/en/logo/Logo.png", big);
  src.writeFile(".texture/de/logo/german.png", "not this language");
  // The @ selects the file and is then dropped from the resource name, so the entry is found as
  // "intro".
  src.writeFile(".text/dialogs/@intro.dlg", "dialog");
  src.writeFile(".text/dialogs/notes.dlg", "no prefix: left out");
  src.writeFile(".sound/music/theme.ogg", "music");
  src.writeFile(".shared/shaders_0001.sbin", "shaders");
  // The folder below .shared goes into the group, giving shared_particles, while the textures
  // folder leaves no trace in it. A file directly in .shared has an empty group.
  src.writeFile(".shared/particles/textures/spark.png", "spark");
  ASSERT_EQ(0, respack({"build", src.host(), out.host()})) << stderrText.str();
  EXPECT_EQ("", stderrText.str());
  EXPECT_FALSE(readHostFile(out.hostPath("game.dat")).empty());
  EXPECT_FALSE(readHostFile(out.hostPath("music.dat")).empty());
  EXPECT_TRUE(readHostFile(out.hostPath("art.dat")).empty()) << "no source folder, no package";

  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ("main chunk", read(db, ".lua", "main", "bin"));
  EXPECT_EQ("util chunk", read(db, ".lua", "util", "bin"));
  // findFile answers 0 when it knows no such name.
  EXPECT_EQ(0u, db.findFile(".lua", "scratch", "bin"));
  EXPECT_EQ(big, read(db, ".png", "logo", "logo"));
  EXPECT_EQ(0u, db.findFile(".png", "german", nullptr));
  EXPECT_EQ("dialog", read(db, ".dlg", "intro", nullptr));
  EXPECT_EQ(0u, db.findFile(".dlg", "notes", nullptr));
  EXPECT_EQ("music", read(db, ".ogg", "theme", "music"));
  EXPECT_EQ("shaders", read(db, ".sbin", "shaders_0001", ""));
  EXPECT_EQ("spark", read(db, ".png", "spark", "shared_particles"));
  // The compressible file was stored as a compressed block.
  const ResourceEntry* logo = db.packed().entry(db.findFile(".png", "logo", "logo"));
  ASSERT_NE(nullptr, logo);
  EXPECT_LT(logo->size, 1000u);
  std::string path;
  // The path leads back to the source file, with backslashes and with the @ that the resource name
  // lost.
  ASSERT_TRUE(db.filePath(path, db.findFile(".dlg", "intro", nullptr), true));
  EXPECT_EQ(joinPath(src.engine(), ".text\\dialogs\\@intro.dlg"), path);
}

TEST_F(RespackTest, ASetPackageOverridesTheBase) {
  src.writeFile(".script.compiled/main.lua", "base main");
  src.writeFile(".script.compiled/util.lua", "base util");
  ASSERT_EQ(0, respack({"build", src.host(), out.host()})) << stderrText.str();
  TempDir patch;
  patch.writeFile(".script.compiled/main.lua", "patched main");
  // Set 1 goes to game.dat1 in the same folder, beside the base game.dat, which must survive this
  // second build.
  ASSERT_EQ(0, respack({"build", patch.host(), out.host(), "--set", "1"})) << stderrText.str();
  EXPECT_FALSE(readHostFile(out.hostPath("game.dat1")).empty());
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(1, db.packed().currentSet());
  EXPECT_EQ("patched main", read(db, ".lua", "main", "bin"));
  // The patch has no util, so the lookup falls back to the base: a set needs to hold only the
  // files it changes.
  EXPECT_EQ("base util", read(db, ".lua", "util", "bin"));
}

TEST_F(RespackTest, TheLanguageChoosesTheFolders) {
  src.writeFile(".texture/de/logo/german.png", "deutsch");
  // Without --lang the texture/en folder is packed and de is left out, as the first test shows.
  ASSERT_EQ(0, respack({"build", src.host(), out.host(), "--lang", "de"})) << stderrText.str();
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ("deutsch", read(db, ".png", "german", "logo"));
}

TEST_F(RespackTest, BytesThatLookLikeABlockHeaderComeBackUnchanged) {
  // A stored length that matches the file: bare bytes would be misread.
  std::string tricky = std::string("\x00\x05\x00\x00\x00\x05\x00\x00\x00", 9) + "12345";
  // Flag 1, then little-endian lengths 7 and 16: "garbage" is 7 bytes, so the header fits the
  // file, yet its data is no real compressed stream. The explicit count 9 keeps the zero bytes,
  // which would otherwise end the literal.
  std::string compressedLooking = std::string("\x01\x07\x00\x00\x00\x10\x00\x00\x00", 9) + "garbage";
  src.writeFile(".script.compiled/tricky.lua", tricky);
  src.writeFile(".script.compiled/zlook.lua", compressedLooking);
  ASSERT_EQ(0, respack({"build", src.host(), out.host()})) << stderrText.str();
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ(tricky, read(db, ".lua", "tricky", "bin"));
  EXPECT_EQ(compressedLooking, read(db, ".lua", "zlook", "bin"));
}

TEST_F(RespackTest, DuplicateNamesKeepTheFirstFile) {
  // Folders a and b both lead to group bin, so the two files compete for one name. That is
  // reported on stderr, but the build still succeeds.
  src.writeFile(".script.compiled/a/same.lua", "first");
  src.writeFile(".script.compiled/b/same.lua", "second");
  ASSERT_EQ(0, respack({"build", src.host(), out.host()}));
  EXPECT_NE(std::string::npos, stderrText.str().find("duplicate name [same.lua]"));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  EXPECT_EQ("first", read(db, ".lua", "same", "bin"));
}

TEST_F(RespackTest, BadInputIsReportedWithAFailingExitCode) {
  // One character over the limit of 63. The file stays in src for all the cases, so those
  // expecting code 2 must be refused for their arguments before the name matters.
  src.writeFile(".script.compiled/" + std::string(64, 'n') + ".lua", "long");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // 1 when the command is well formed but its input can't be used, 2 when the command line
    // itself is wrong.
    int code;
    const char* message;
  } cases[] = {
      {"missing source root", {"build", src.hostPath("nothing"), out.host()}, 1, "is not a folder"},
      {"name beyond its field", {"build", src.host(), out.host()}, 1, "longer than 63 characters"},
      {"set out of range", {"build", src.host(), out.host(), "--set", "256"}, 2, "--set"},
      {"latest time not a number", {"build", src.host(), out.host(), "--latest-time", "soon"}, 2,
       "--latest-time takes the seconds since 1970"},
      {"latest time negative", {"build", src.host(), out.host(), "--latest-time", "-5"}, 2,
       "--latest-time takes the seconds since 1970"},
      {"unknown option", {"build", src.host(), out.host(), "--fast", "1"}, 2, "usage"},
      {"option without value", {"build", src.host(), out.host(), "--lang"}, 2, "usage"},
      {"no command", {}, 2, "usage"},
      {"unknown command", {"pack", src.host()}, 2, "usage"},
      {"list of a missing file", {"list", src.hostPath("none.dat")}, 1, "can't open"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, respack(c.args)) << c.what;
    EXPECT_NE(std::string::npos, stderrText.str().find(c.message)) << c.what << ": "
                                                                    << stderrText.str();
  }
  EXPECT_TRUE(readHostFile(out.hostPath("game.dat")).empty()) << "nothing written on bad input";
}

// The same sources give the same packages, byte for byte, whatever order
// their files were written in (the host lists a folder in an order of its
// own) and whenever: with a latest time, no entry is stamped later.
TEST_F(RespackTest, TheSameSourcesGiveTheSameBytesWhateverTheirOrderAndTimes) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {".script.compiled/main.lua", "main chunk"},
      {".script.compiled/lib/util.lua", "util chunk"},
      {".script.compiled/lib/more.lua", "more chunk"},
      {".texture/en/logo/logo.png", std::string(5000, 'L')},
      {".texture/en/game/level1/wood.dds", std::string(3000, 'W')},
      {".texture/en/game/level1/sand.dds", std::string(3000, 'S')},
      {".texture/en/game/.menu/menu.sf", "menu module"},
      {".text/dialogs/@intro.dlg", "dialog"},
  };
  namespace fs = std::filesystem;
  const uint64_t latest = 1700000000;
  // Empties src, writes the files in the given order with the given age, builds, and returns both
  // packages as one string.
  auto build = [&](bool reversed, int ageSeconds) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(src.host(), ec)) {
      fs::remove_all(entry.path(), ec);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      // With 8 files, reversed takes index 7 first and 0 last.
      const auto& file = files[reversed ? files.size() - 1 - i : i];
      src.writeFile(file.first, file.second);
      // Even the aged files must be later than the latest time for the stamp check below. 400 days
      // are 34560000 seconds, so the clock has to be past 1734560000.
      fs::last_write_time(src.hostPath(file.first),
                          fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds), ec);
    }
    const std::string time = std::to_string(latest);
    EXPECT_EQ(0, respack({"build", src.host(), out.host(), "--latest-time", time}))
        << stderrText.str();
    return readHostFile(out.hostPath("game.dat")) + "|" + readHostFile(out.hostPath("art.dat"));
  };
  const std::string first = build(false, 0);
  const std::string again = build(true, 86400 * 400);
  // Two missing packages would also compare equal; this makes sure there is something to compare.
  EXPECT_GT(first.size(), 100u);
  EXPECT_TRUE(first == again) << "the packages differ";
  // Every file was written after the latest time: each entry carries it.
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  const ResourceEntry* entry = db.packed().entry(db.findFile(".lua", "main", "bin"));
  ASSERT_NE(nullptr, entry);
  // Entry times count 100-nanosecond ticks from 1601: 11644473600 seconds lead up to 1970, and
  // each second is 10000000 ticks.
  EXPECT_EQ((latest + 11644473600ull) * 10000000ull, entry->time);
}

TEST_F(RespackTest, TooManyFilesForAGroupAreRefused) {
  // Numbers 0 to 99999 make 100000 files, one more than a group may hold. Empty files will do, as
  // the limit is on their count.
  for (int i = 0; i < 100000; ++i) {
    src.writeFile(formatText(64, ".shared/f%06d.sbin", i), "");
  }
  EXPECT_EQ(1, respack({"build", src.host(), out.host()}));
  EXPECT_NE(std::string::npos, stderrText.str().find("group [.sbin] holds more than 99999 files"));
}

TEST_F(RespackTest, ListShowsSectionsAndEntries) {
  src.writeFile(".script.compiled/main.lua", "main chunk");
  src.writeFile(".text/dialogs/@intro.dlg", "dialog");
  ASSERT_EQ(0, respack({"build", src.host(), out.host()}));
  ASSERT_EQ(0, respack({"list", out.hostPath("game.dat")})) << stderrText.str();
  std::string text = stdoutText.str();
  EXPECT_NE(std::string::npos, text.find("2 sections, 2 folders"));
  EXPECT_NE(std::string::npos, text.find("section .lua@bin (extension .lua, group bin, prefix ): 1 entries"));
  EXPECT_NE(std::string::npos, text.find("section .dlg (extension .dlg, group , prefix @): 1 entries"));
  // "main chunk" is 10 bytes and is stored bare, so the listed size equals the file's. Set 0 is
  // the base, built without --set.
  EXPECT_NE(std::string::npos, text.find("  main offset 0 size 10 folder 0 package 1 set 0"));
  // This file exists and opens, so the failure comes from its contents, unlike the missing file in
  // the bad input test.
  src.writeFile("junk.dat", "not a package at all");
  EXPECT_EQ(1, respack({"list", src.hostPath("junk.dat")}));
  EXPECT_NE(std::string::npos, stderrText.str().find("is not a valid package"));
}

TEST_F(RespackTest, GoldenFileBytesAtTheStartOfThePackage) {
  // A 9-byte header and 5 bytes of data make 14, the 0e in both lengths expected below.
  const std::string tricky = hex("00 05 00 00 00 05 00 00 00") + "12345";
  src.writeFile(".script.compiled/a.lua", "tiny");
  src.writeFile(".script.compiled/tricky.lua", tricky);
  ASSERT_EQ(0, respack({"build", src.host(), out.host()})) << stderrText.str();
  const std::string expected = std::string("tiny") +  // "a": bare, too short for a block
                               hex("00") +            // "tricky": flag, stored
                               hex("0e 00 00 00") +   //   stored length 14
                               hex("0e 00 00 00") +   //   uncompressed length 14
                               tricky;                //   its bytes as they are
  const std::string package = readHostFile(out.hostPath("game.dat"));
  // Stops here if the package is shorter than the 27 expected bytes (4 + 9 + 14). Only the start
  // is compared, since the package goes on after the file data.
  ASSERT_GE(package.size(), expected.size());
  EXPECT_EQ(hexOf(expected), hexOf(package.substr(0, expected.size())));
  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // Reading must strip the added header only, and leave the one that belongs to the file.
  EXPECT_EQ(tricky, read(db, ".lua", "tricky", "bin"));
  EXPECT_EQ("tiny", read(db, ".lua", "a", "bin"));
}
