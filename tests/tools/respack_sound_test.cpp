// The package tool and sounds: ".ogg" files are stored bare, whatever
// compression would save, so that the engine's maps of them are the
// sounds' bytes; an extra kind keeps as many parent folder names in its
// stored names as its list line asks for.
#include <gtest/gtest.h>

#include <string>

#include "core/file_mapping.h"
#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/package_store.h"
#include "platform/text.h"
#include "tests/support/test_support.h"
#include "tests/tools/respack_fixture.h"

namespace {

// Keeps the list files in a folder apart from the source root that is packed.
class RespackSound : public RespackFixture {
 protected:
  TempDir lists;
};

// Sound-like bytes that compress very well.
std::string compressibleSound(char fill) { return "OggS" + std::string(30000, fill); }

}  // namespace

TEST_F(RespackSound, OggEntriesAreStoredBareAndMapAsStored) {
  // The two sounds have equal length, 30004 bytes, but different filling, so a mix-up between them
  // shows in the bytes even where the sizes agree.
  const std::string music = compressibleSound('m');
  const std::string voice = compressibleSound('v');
  const std::string logo(30000, 'L');
  src.writeFile(".sound/music/theme.ogg", music);
  src.writeFile(".sound/voice/hello.ogg", voice);
  src.writeFile(".texture/en/logo/logo.png", logo);
  // Only the voice needs a list line. The music is packed by a built-in rule into music.dat, so
  // the test covers sounds from both sources.
  lists.writeFile("kinds.txt", "kind .ogg@voice .sound/voice /sound.dat# parents 0\n");
  ASSERT_EQ(0, respack({"build", src.host(), out.host(), "--extra-kinds", lists.hostPath("kinds.txt")}))
      << stderrText.str();

  FileDatabase db;
  ASSERT_TRUE(db.init(false));
  // The bytes are held by reference to the strings above, which outlive this table.
  const struct {
    const char* name;
    const char* group;
    const std::string& bytes;
    const char* package;
  } sounds[] = {{"theme", "music", music, "music.dat"}, {"hello", "voice", voice, "sound.dat"}};
  for (const auto& s : sounds) {
    SCOPED_TRACE(s.name);
    const uint32_t id = db.findFile(".ogg", s.name, s.group);
    ASSERT_NE(0u, id);
    const ResourceEntry* entry = db.packed().entry(id);
    ASSERT_NE(nullptr, entry);
    // The entry's size is the stored size. Compression would shrink 30000 equal letters to far
    // less, so 30004 here shows that none took place.
    EXPECT_EQ(s.bytes.size(), size_t(entry->size)) << "stored, not compressed";
    // The package holds the bytes themselves at the entry's offset.
    const std::string package = readHostFile(out.hostPath(s.package));
    // The length is checked first, because comparing from an offset beyond the end of the string
    // would throw.
    ASSERT_GE(package.size(), size_t(entry->offset) + s.bytes.size());
    // Compared with EXPECT_TRUE, so that a failure doesn't print 30000 characters.
    EXPECT_TRUE(package.compare(entry->offset, s.bytes.size(), s.bytes) == 0);

    uint32_t size = 0;
    FileMapView* view = db.openMap(id, &size);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(s.bytes.size(), size_t(size));
    // The view's length must be certain before a string of that many bytes is built from its data.
    ASSERT_EQ(int32_t(s.bytes.size()), view->length());
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(view->data()), s.bytes.size()) == s.bytes);
    // The map is closed by its id, and the view isn't used after this.
    EXPECT_TRUE(db.closeMap(id));

    MemoryStream loaded;
    ASSERT_TRUE(db.loadResource(loaded, ".ogg", s.name, s.group));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(loaded.buffer()), size_t(loaded.size())) == s.bytes);
  }
  // Other kinds still compress.
  const ResourceEntry* png = db.packed().entry(db.findFile(".png", "logo", "logo"));
  ASSERT_NE(nullptr, png);
  EXPECT_LT(png->size, 1000u);
}

// A count of N puts the last N folder names above the file before its stored name. The count can
// reach the kind's own folder: with 1, "line2.ogg" directly in the dialog folder becomes
// "dialog\line2", and with 2, "intro/line3.ogg" becomes "dialog\intro\line3". Without a count, no
// folder is kept. Stored names are in lower case, so "Hi" becomes "hi".
TEST_F(RespackSound, TheParentFolderCountKeepsThatManyFolderNames) {
  const struct {
    const char* line;
    const char* file;      // under the source root
    const char* key;       // extension and group of the lookup
    const char* group;
    const char* stored;    // the name in the package
  } cases[] = {
      {"kind .ogg@voice .sound/voice /sound.dat#", ".sound/voice/npc2/hello.ogg", ".ogg", "voice", "hello"},
      {"kind .ogg@voice .sound/voice /sound.dat# parents 0", ".sound/voice/a/b/Hi.ogg", ".ogg", "voice", "hi"},
      {"kind .ogg@dialog .sound/dialog /sound.dat# parents 1", ".sound/dialog/intro/Line1.ogg", ".ogg",
       "dialog", "intro\\line1"},
      {"kind .ogg@dialog .sound/dialog /sound.dat# parents 1", ".sound/dialog/line2.ogg", ".ogg", "dialog",
       "dialog\\line2"},
      {"kind .ogg@dialog .sound/dialog /sound.dat# parents 2", ".sound/dialog/intro/line3.ogg", ".ogg",
       "dialog", "dialog\\intro\\line3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir source, output;
    // Each case has its own source and output folders, so the path slots set by the fixture must
    // be turned to the new output before the database is opened.
    setPackageRoots(paths, output.engine());
    source.writeFile(c.file, "OggS sound");
    lists.writeFile("kinds.txt", std::string(c.line) + "\n");
    ASSERT_EQ(0, respack({"build", source.host(), output.host(), "--extra-kinds", lists.hostPath("kinds.txt")}))
        << stderrText.str();
    ASSERT_EQ(0, respack({"list", output.hostPath("sound.dat")})) << stderrText.str();
    // The two blanks before the name and the word after it fix both ends, so "hello" would not
    // match a stored "voice\hello".
    EXPECT_NE(std::string::npos, stdoutText.str().find(std::string("  ") + c.stored + " offset "))
        << stdoutText.str();

    FileDatabase db;
    ASSERT_TRUE(db.init(false));
    // The kept folders are part of the name, so the lookup has to give them too.
    const uint32_t id = db.findFile(c.key, c.stored, c.group);
    ASSERT_NE(0u, id);
    MemoryStream loaded;
    ASSERT_TRUE(db.readResource(loaded, id));
    EXPECT_EQ("OggS sound", std::string(reinterpret_cast<const char*>(loaded.buffer()), size_t(loaded.size())));
    // The stored name and the kept folders give the source path back.
    std::string path;
    // The path must also contain folders that the stored name dropped, such as "npc2" in the first
    // case.
    ASSERT_TRUE(db.filePath(path, id, true));
    std::string file = c.file;
    for (char& ch : file) {
      if (ch == '/') ch = '\\';
    }
    const std::string expected = joinPath(source.engine(), file);
    // Compared in lower case, since the case of a name like "Line1" is lost when it is stored.
    EXPECT_EQ(platform::lowerAnsi(expected), platform::lowerAnsi(path));
  }
}
