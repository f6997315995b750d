// The data-manager loading loops over the file database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/data_manager.h"
#include "tests/files/database_fixture.h"

namespace {

// A manager that records what it is given; `failItem` answers -1 for one name.
class RecordingManager : public DataManager {
 public:
  // The three texts are kept as bare pointers, so they must outlive the manager; the tests pass
  // literals.
  RecordingManager(const char* group, const char* singleExt, const char* singleName)
      : m_group(group), m_singleExt(singleExt), m_singleName(singleName) {}
  const char* sourceExtension() const override { return ".txt"; }
  const char* packageExtension() const override { return ".wp"; }
  int kindNumber() const override { return 50; }
  const char* title() const override { return "Game waypoints data"; }
  const char* group() const override { return m_group; }
  const char* singleFileExtension() const override { return m_singleExt; }
  const char* singleFileName() const override { return m_singleName; }
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override {
    // The refusal comes before anything is stored, so a failed name never shows up in the recorded
    // items.
    if (failItem == name) return -1;
    items[name] = bytesOf(stream);
    lastMode = mode;
    return stream.size();
  }
  using DataManager::readSingleFile;
  // Declaring this override would hide the base's other overloads of the name; the using line
  // above keeps them callable.
  int32_t readSingleFile(MemoryStream& stream, const char* name, int mode) override {
    single = bytesOf(stream);
    singleNameSeen = name;
    return singleResult;
  }
  bool compileSource(const char* source, DataStream& destination, const char* name) override {
    return false;
  }
  bool afterLoadInit() override { return true; }
  void releaseAll() override { items.clear(); }

  std::map<std::string, std::string> items;
  std::string failItem;
  std::string single;
  std::string singleNameSeen;
  int32_t singleResult = 1;
  int lastMode = -1;

 private:
  const char* m_group;
  const char* m_singleExt;
  const char* m_singleName;
};

class DataManagerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it points the path table at the temporary folder that init
    // then searches for packages.
    DatabaseTest::SetUp();
    // The waypoint files are split between a named group and no group, so a group filter can be
    // told from none: three files without it, two with "logic".
    writePackage("game.dat", {{".wp@logic", {{"a", "AA"}, {"b", "BB"}}},
                              {".wp", {{"c", "CC"}}},
                              {".ptxt4@var", {{"globals", "GLOBALS"}}}});
    ASSERT_TRUE(db.init(false));
    // The managers reach the database through this global. The base TearDown puts the old pointer
    // back before the fixture, and db with it, is destroyed.
    g_fileDatabase = &db;
  }
  FileDatabase db;
};

}  // namespace

TEST_F(DataManagerTest, LoadsEveryFileOfTheExtensionAndGroup) {
  // A null group takes the files of all groups, so "c" arrives beside "a" and "b".
  RecordingManager all(nullptr, "", "");
  EXPECT_FALSE(all.hasSingleFile());
  EXPECT_TRUE(all.loadFromDatabase(3));
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "AA"}, {"b", "BB"}, {"c", "CC"}}), all.items);
  EXPECT_EQ(3, all.lastMode);
  // A single-file name without an extension does not count as a single file, so this manager still
  // goes file by file.
  RecordingManager logic("logic", "", "globals");
  EXPECT_FALSE(logic.hasSingleFile());
  EXPECT_TRUE(logic.loadFromDatabase(0));
  EXPECT_EQ(2u, logic.items.size());
}

TEST_F(DataManagerTest, AFailedItemIsReportedAndTheLoopGoesOn) {
  RecordingManager m(nullptr, "", "");
  m.failItem = "b";
  LogCapture log;
  EXPECT_FALSE(m.loadFromDatabase(0));
  EXPECT_TRUE(log.has("Can't read resource [b] data"));
  // "a" and "c" are stored although "b" failed; the failure only turns the overall result to
  // false.
  EXPECT_EQ(2u, m.items.size());
}

TEST_F(DataManagerTest, ASingleFileIsReadInsteadOfThePackageFiles) {
  RecordingManager m("var", ".ptxt4", "globals");
  EXPECT_TRUE(m.hasSingleFile());
  EXPECT_TRUE(m.loadFromDatabase(5));
  EXPECT_EQ("GLOBALS", m.single);
  EXPECT_EQ("globals", m.singleNameSeen);
  EXPECT_TRUE(m.items.empty());

  LogCapture log;
  // The file is found this time but its reader fails, which gives one line naming the file and a
  // second, general one.
  m.singleResult = -1;
  EXPECT_FALSE(m.loadFromDatabase(0));
  EXPECT_TRUE(log.has("Can't read single file data from package [Game waypoints data](file "
                      "[\\src\\data\\globals.ptxt4])"));
  EXPECT_TRUE(log.has("Can't initialize Game waypoints data from single file"));

  RecordingManager missing("var", ".ptxt4", "locale");
  // The general line was already logged by the failing reader above; without clearing, the last
  // check would pass on that old message.
  log.clear();
  EXPECT_FALSE(missing.loadFromDatabase(0));
  EXPECT_TRUE(log.has("Expected single file data for package [Game waypoints data]"));
  EXPECT_TRUE(log.has("Can't initialize Game waypoints data from single file"));
}

// A manager without a reader: every file of its package is reported, and the
// loop still visits all of them.
class NoReaderManager : public RecordingManager {
 public:
  NoReaderManager() : RecordingManager(nullptr, "", "") {}
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override {
    // The name is noted before the failure is returned, so the list proves the visit even though
    // no item is accepted.
    seen.push_back(name);
    return -1;
  }
  std::vector<std::string> seen;
};

TEST_F(DataManagerTest, AReaderAnsweringMinusOneReportsEveryFile) {
  NoReaderManager m;
  LogCapture log;
  EXPECT_FALSE(m.loadFromDatabase(0));
  // Sorting keeps the test independent of the order in which the loop visits the files.
  std::sort(m.seen.begin(), m.seen.end());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), m.seen);
  for (const char* name : {"a", "b", "c"}) {
    // An exact count catches a file reported twice as well as one left out.
    EXPECT_EQ(1, log.count(std::string("Can't read resource [") + name + "] data")) << name;
  }
}

TEST_F(DataManagerTest, AnEmptySingleFileTextMeansFileByFile) {
  // Either text alone is not a single file: the package files are read.
  for (auto texts : {std::make_pair("", "globals"), std::make_pair(".ptxt4", "")}) {
    RecordingManager m(nullptr, texts.first, texts.second);
    EXPECT_FALSE(m.hasSingleFile());
    EXPECT_TRUE(m.loadFromDatabase(0));
    // All three waypoint files arrive while the single text stays empty, so the loader took the
    // file loop and not the single reader.
    EXPECT_EQ(3u, m.items.size());
    EXPECT_TRUE(m.single.empty());
  }
}

TEST_F(DataManagerTest, TheToolOperationsOfTheBaseAreStubs) {
  RecordingManager m(nullptr, "", "");
  MemoryStream out;
  // The recorder overrides none of the operations called in this test, so the answers are the
  // base's own.
  EXPECT_EQ(0, m.exportItem(out, "a"));
  EXPECT_EQ(0, m.writeSinglePackage(out, "a"));
  EXPECT_EQ(0, out.size());
  DataManager& base = m;
  EXPECT_EQ(nullptr, base.namePrefix());
  EXPECT_EQ(0, base.valueFlag());
  EXPECT_TRUE(base.isEnabled());
}
