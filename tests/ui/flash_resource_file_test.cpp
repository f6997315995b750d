// The kit's file opener over the file database and its seven callbacks,
// with their messages when the file object holds no data.
#include "ui/flash_resource_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "tests/files/package_fixture.h"
#include "tests/support/package_roots.h"
#include "tests/support/test_support.h"

namespace {

// Opens entries of a package written under a temporary root through openFlashResource, reads them
// back through the returned tu_file, and also calls the static callbacks directly on a holder.
// Each test runs on the fixture's own path table and database, which openFlashResource is never
// handed: they are installed through the globals g_paths and g_fileDatabase before the test body.
// The log is captured, so tests check the messages as well as the return values.
class FlashResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals are saved before anything can fail, because TearDown still runs when the ASSERT
    // below ends SetUp early, and it writes these pointers back.
    savedPaths = g_paths;
    savedDatabase = g_fileDatabase;
    g_paths = &paths;
    setPackageRoots(paths, root.engine());
    // "intro" exists under two extensions with different bytes, so the text read back shows which
    // entry was picked.
    root.writeFile("game.dat",
                   makePackageFile("game.dat", {{".flash", {{"intro", "FWS-intro"}, {"empty", ""}}},
                                                {".swf", {{"intro", "FWS-swf"}}}}));
    ASSERT_TRUE(database.init(false));
    g_fileDatabase = &database;
    // Drops whatever init logged, so a test can require an empty log.
    log.clear();
  }
  void TearDown() override {
    g_fileDatabase = savedDatabase;
    g_paths = savedPaths;
  }

  // The whole file through the kit's file object.
  static std::string readAll(gameswf::tu_file& file) {
    std::string text;
    // Smaller than the test data on purpose, so one file takes several reads: the nine bytes of
    // "FWS-intro" arrive as 4, 4 and 1, and the next read returns 0 and ends the loop.
    char buffer[4];
    for (int n; (n = file.read_bytes(buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
  }

  // Members are destroyed in reverse order, so the database goes before the directory that holds
  // its package.
  TempDir root;
  PathTable paths;
  PathTable* savedPaths = nullptr;
  FileDatabase database;
  FileDatabase* savedDatabase = nullptr;
  LogCapture log;
};

TEST_F(FlashResourceFileTest, TheLastComponentAndItsExtensionPickTheFile) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  // Directories before either kind of slash are ignored, letter case does not matter, and a name
  // without an extension gets the ".flash" entry.
  const Case cases[] = {{"intro", "FWS-intro"},
                        {"menus\\intro", "FWS-intro"},
                        {"menus/cutscene/intro", "FWS-intro"},
                        {"Menus/INTRO.flash", "FWS-intro"},
                        {"intro.swf", "FWS-swf"},
                        {"movies\\intro.swf", "FWS-swf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<gameswf::tu_file> file(openFlashResource(c.name));
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(c.bytes, readAll(*file));
    EXPECT_TRUE(file->get_eof());
  }
  // Checked before "empty" is opened, since that open may add a line of its own.
  EXPECT_EQ(std::vector<std::string>{}, log.texts());
  // An empty file opens as an empty one (the database notes the empty map).
  std::unique_ptr<gameswf::tu_file> empty(openFlashResource("empty"));
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ("", readAll(*empty));
  EXPECT_TRUE(empty->get_eof());
}

TEST_F(FlashResourceFileTest, AMissingFileIsReportedWithTheNameAsked) {
  // "intro.jpg" has a known base name but an extension the package lacks, so there is no fallback
  // to another "intro".
  for (const char* name : {"outro", "menus\\outro.flash", "intro.jpg", ""}) {
    SCOPED_TRACE(name);
    log.clear();
    EXPECT_EQ(nullptr, openFlashResource(name));
    EXPECT_TRUE(log.has(std::string("Can't open FLASH resource file [") + name + "]"));
  }
  // The loop's last name, "", logs the same text as a null name, so a stale line would satisfy the
  // check below.
  log.clear();
  EXPECT_EQ(nullptr, openFlashResource(nullptr));
  EXPECT_TRUE(log.has("Can't open FLASH resource file []"));
}

TEST_F(FlashResourceFileTest, SeekTellAndEndFollowTheCopyInMemory) {
  std::unique_ptr<gameswf::tu_file> file(openFlashResource("intro"));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0, file->get_position());
  EXPECT_FALSE(file->get_eof());
  // Inside the data: 0; at or past the end: 4, the position at the end.
  struct Case {
    int position;
    int result;
    int after;
  };
  // With nine bytes, offset 8 is the last byte and 9 already counts as the end; 40 is clamped to
  // 9. The last case rewinds, which the read of 'F' below relies on.
  for (const Case& c :
       {Case{4, 0, 4}, Case{8, 0, 8}, Case{9, 4, 9}, Case{40, 4, 9}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(c.result, file->set_position(c.position));
    EXPECT_EQ(c.after, file->get_position());
  }
  char byte = 0;
  ASSERT_EQ(1, file->read_bytes(&byte, 1));
  EXPECT_EQ('F', byte);
  file->go_to_end();
  EXPECT_EQ(9, file->get_position());
  EXPECT_TRUE(file->get_eof());
  EXPECT_EQ(0, file->read_bytes(&byte, 1));
  // Writing goes into the copy.
  EXPECT_EQ(2, file->write_bytes("!!", 2));
  // The write began at the end, position 9, so the two bytes extend the data to 11.
  EXPECT_EQ(11, file->get_position());
}

TEST_F(FlashResourceFileTest, ACallbackWithoutDataReportsIt) {
  FlashResourceStream none;
  char buffer[4] = {};
  log.clear();
  EXPECT_EQ(0, FlashResourceFile::flashRead(buffer, 4, &none));
  EXPECT_EQ(0, FlashResourceFile::flashWrite(buffer, 4, &none));
  EXPECT_EQ(-1, FlashResourceFile::flashSeek(0, &none));
  EXPECT_EQ(-1, FlashResourceFile::flashSeekToEnd(&none));
  EXPECT_EQ(-1, FlashResourceFile::flashTell(&none));
  EXPECT_TRUE(FlashResourceFile::flashAtEnd(&none));
  EXPECT_EQ(0, FlashResourceFile::flashClose(&none));
  // The whole log is compared: seven calls leave five lines, because the at-end test and the close
  // stay silent without data.
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                "Can't read FLASH data: open first", "Can't write FLASH data: open first",
                "Can't SEEK FLASH data: open first", "Can't SEEK-to-END FLASH data: open first",
                "Can't TELL FLASH data: open first"}));
  for (const LogMessage& message : log.messages()) EXPECT_EQ(LOG_ERROR, message.level);
}

TEST_F(FlashResourceFileTest, CloseFreesTheCopyOnce) {
  FlashResourceStream holder;
  holder.stream = new MemoryStream();
  ASSERT_EQ(3, holder.stream->write("abc", 3));
  EXPECT_EQ(0, FlashResourceFile::flashClose(&holder));
  // The close clears the holder's pointer, which is what lets the second call below return 0
  // without freeing again.
  EXPECT_EQ(nullptr, holder.stream);
  EXPECT_EQ(0, FlashResourceFile::flashClose(&holder));
  // A file object reads the stream it was made over and closes it when it
  // goes (the sanitizer build sees a leak or a second free).
  auto* stream = new MemoryStream();
  ASSERT_EQ(2, stream->write("xy", 2));
  // The write left the position behind "xy"; without the rewind readAll would start at the end and
  // return nothing.
  stream->seekTo(0);
  FlashResourceFile file(stream);
  EXPECT_EQ("xy", readAll(file));
}

}  // namespace
