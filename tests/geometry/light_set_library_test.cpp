// The light-set library: requests against a package of compiled sets, the
// fixed-function variants, the built-ins and the compiler's end in the
// engine.
#include "geometry/light_set_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "render/video_system.h"
#include "tests/files/database_fixture.h"
#include "tests/support/test_streams.h"

namespace {

std::string recordBytes(const char* storedName, float diffuseRed) {
  LightSet set(storedName);
  set.exterior.diffuse.r = diffuseRed;
  MemoryStream out;
  set.write(out);
  return streamBytes(out);
}

// The record as a compressed block, as the content tools write ".ls" files.
std::string compressedRecord(const char* storedName, float diffuseRed) {
  MemoryStream record;
  const std::string bytes = recordBytes(storedName, diffuseRed);
  record.write(bytes.data(), int32_t(bytes.size()));
  MemoryStream out;
  record.writeBlock(out, true, 9);
  return streamBytes(out);
}

class LightSetLibraryTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    savedVideo = g_video;
    g_video = nullptr;
  }
  void TearDown() override {
    g_video = savedVideo;
    DatabaseTest::TearDown();
  }
  void openPackage(const std::vector<FixtureFile>& sets) {
    writePackage("game.dat", {{".ls", sets}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }
  void setDetails(int32_t details) {
    video.profile().details = details;
    g_video = &video;
  }

  FileDatabase db;
  VideoSystem video;
  VideoSystem* savedVideo = nullptr;
  LightSetLibrary library;
};

}  // namespace

TEST_F(LightSetLibraryTest, NullNameIsTheBuiltInDefault) {
  openPackage({{"room", recordBytes("stored", 0.5f)}});
  ASSERT_TRUE(library.afterLoadInit());
  LogCapture log;
  LightSet* set = library.request(nullptr);
  ASSERT_NE(nullptr, set);
  EXPECT_STREQ("default", set->name);
  EXPECT_EQ(0u, set->flags);
  EXPECT_EQ(set, library.request("default"));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(LightSetLibraryTest, EmptyNameIsRefusedEvenWhenQuiet) {
  openPackage({});
  LogCapture log;
  EXPECT_EQ(nullptr, library.request("", false));
  EXPECT_EQ(nullptr, library.request("", true));
  EXPECT_EQ(2, log.count("Can't request lightset with empty NAME!! []"));
  EXPECT_EQ(0, library.count());
}

TEST_F(LightSetLibraryTest, LoadsOnFirstRequestUnderTheRequestedName) {
  openPackage({{"room", recordBytes("stored", 0.5f)},
               {"hall", recordBytes("h", 0.25f), true},
               {"cellar", compressedRecord("c", 0.125f), true}});
  LightSet* room = library.request("room");
  ASSERT_NE(nullptr, room);
  EXPECT_STREQ("room", room->name);
  EXPECT_EQ(LightSet::kLoadedFromFile, room->flags);
  EXPECT_FLOAT_EQ(0.5f, room->exterior.diffuse.r);
  EXPECT_EQ(room, library.request("room"));
  LightSet* hall = library.request("hall");  // packed as a compressed entry
  ASSERT_NE(nullptr, hall);
  EXPECT_FLOAT_EQ(0.25f, hall->exterior.diffuse.r);
  LightSet* cellar = library.request("cellar");  // the file itself is a block
  ASSERT_NE(nullptr, cellar);
  EXPECT_FLOAT_EQ(0.125f, cellar->exterior.diffuse.r);
  EXPECT_STREQ("cellar", cellar->name);
  ASSERT_EQ(3, library.count());
  EXPECT_STREQ("cellar", library.at(0).name);
  EXPECT_STREQ("hall", library.at(1).name);
  EXPECT_STREQ("room", library.at(2).name);
}

TEST_F(LightSetLibraryTest, MinimumDetailsReadTheFixedFunctionVariant) {
  openPackage({{"room", recordBytes("room", 0.5f)}, {"night-ffp", recordBytes("n", 0.75f)}});
  setDetails(0);
  LogCapture log;
  EXPECT_EQ(nullptr, library.request("room"));
  EXPECT_TRUE(log.contains("room-ffp.ls"));
  EXPECT_TRUE(log.has(
      "Cannot find lightset with name [room-ffp]. Created default lightset with used name"));
  LightSet* night = library.request("night");
  ASSERT_NE(nullptr, night);
  EXPECT_STREQ("night", night->name);
  EXPECT_FLOAT_EQ(0.75f, night->exterior.diffuse.r);

  setDetails(1);
  EXPECT_NE(nullptr, library.request("room"));
}

TEST_F(LightSetLibraryTest, MissingSetWarnsOnEveryUnquietRequestAndKeepsNothing) {
  openPackage({});
  LogCapture log;
  const char* warning =
      "Cannot find lightset with name [dusk]. Created default lightset with used name";
  EXPECT_EQ(nullptr, library.request("dusk"));
  EXPECT_EQ(nullptr, library.request("dusk"));
  EXPECT_EQ(nullptr, library.request("dusk", true));
  EXPECT_EQ(2, log.count(warning));
  EXPECT_EQ(0, library.count());
}

TEST_F(LightSetLibraryTest, NamesDifferingInCaseAreTwoSets) {
  openPackage({{"room", recordBytes("room", 0.5f)}, {"Room", recordBytes("Room", 0.25f)}});
  LightSet* lower = library.request("room");
  LightSet* upper = library.request("Room");
  ASSERT_NE(nullptr, lower);
  ASSERT_NE(nullptr, upper);
  EXPECT_NE(lower, upper);
  EXPECT_STREQ("Room", upper->name);
  EXPECT_FLOAT_EQ(0.25f, upper->exterior.diffuse.r);
  EXPECT_FLOAT_EQ(0.5f, lower->exterior.diffuse.r);
  EXPECT_EQ(lower, library.request("room"));
  EXPECT_EQ(2, library.count());
  // Byte order puts the capital first.
  EXPECT_STREQ("Room", library.at(0).name);
}

TEST_F(LightSetLibraryTest, BrokenFileGivesNullAndTriesAgainLater) {
  openPackage({{"cut", recordBytes("cut", 1.0f).substr(0, 200)}});
  LogCapture log;
  EXPECT_EQ(nullptr, library.request("cut"));
  EXPECT_TRUE(log.has("Invalid data format in [cut]"));
  EXPECT_EQ(nullptr, library.request("cut"));
  EXPECT_EQ(2, log.count("Invalid data format in [cut]"));
  EXPECT_EQ(0, library.count());
}

TEST_F(LightSetLibraryTest, BuiltInsLeaveOutSetsThatHaveFiles) {
  openPackage({{"default", recordBytes("default", 0.125f)}});
  library.request("selection_default");  // dropped by the after-load step
  ASSERT_TRUE(library.afterLoad());
  ASSERT_EQ(2, library.count());
  EXPECT_STREQ("lsdefaultsprite", library.at(0).name);
  EXPECT_STREQ("selection_default", library.at(1).name);
  EXPECT_TRUE(library.exists("default"));
  EXPECT_FALSE(library.exists("lsdefaultsprite"));

  const LightSet& sprite = library.at(0);
  for (const LightSetTerms* t : {&sprite.exterior, &sprite.interior}) {
    EXPECT_FLOAT_EQ(1.0f, t->global.g);
    EXPECT_FLOAT_EQ(0.0f, t->main.r);
    EXPECT_FLOAT_EQ(1.0f, t->ambient.b);
    EXPECT_FLOAT_EQ(0.0f, t->diffuse.r);
    EXPECT_FLOAT_EQ(0.0f, t->specular.r);
    EXPECT_FLOAT_EQ(1.0f, t->env.g);
  }
  EXPECT_FLOAT_EQ(16.0f, sprite.shadowDensity);
  const LightSet& selection = library.at(1);
  EXPECT_FLOAT_EQ(1.0f, selection.exterior.main.r);
  EXPECT_FLOAT_EQ(0.0f, selection.exterior.main.g);

  LightSet* fromFile = library.request(nullptr);
  ASSERT_NE(nullptr, fromFile);
  EXPECT_FLOAT_EQ(0.125f, fromFile->exterior.diffuse.r);
  library.releaseAll();
  EXPECT_EQ(0, library.count());
}

TEST_F(LightSetLibraryTest, PackageReadIsRefused) {
  openPackage({});
  LogCapture log;
  MemoryStream stream;
  EXPECT_EQ(-1, library.readItem(stream, "room", 0));
  EXPECT_TRUE(log.has("This resource (LSL) loaded at request base only"));
}

TEST_F(LightSetLibraryTest, CompileEndsAtTheRefusedStreamSave) {
  openPackage({});
  root.writeFile("day.txt", "exterior diffuse 255 0 0");
  LogCapture log;
  const std::string destination = root.enginePath("day.ls");
  EXPECT_FALSE(library.compile(root.enginePath("day.txt").c_str(), destination.c_str(), "day"));
  std::vector<std::string> texts = log.texts();
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ("Stream save not possible in release exe", texts[0]);
  EXPECT_EQ("Failed while write to file [" + destination + "]", texts[1]);

  log.clear();
  const std::string missing = root.enginePath("none.txt");
  EXPECT_FALSE(library.compile(missing.c_str(), destination.c_str(), "none"));
  EXPECT_TRUE(log.has("Cannot open lightset source file [" + missing + "]"));

  log.clear();
  const std::string noFolder = root.enginePath("no\\such\\folder\\day.ls");
  EXPECT_FALSE(library.compile(root.enginePath("day.txt").c_str(), noFolder.c_str(), "day"));
  EXPECT_TRUE(log.has("Can't open lightset destination file [" + noFolder + "]"));
}

TEST_F(LightSetLibraryTest, MutatedFilesEndInAnErrorOrARecord) {
  const std::string seeds[] = {recordBytes("base", 0.5f), compressedRecord("base", 0.5f)};
  std::vector<FixtureFile> files;
  uint32_t seed = 0x2545F491u;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 40; ++i) {
    std::string bytes = seeds[(i / 2) % 2];
    if (i % 2) bytes.resize(next() % (bytes.size() + 8), char(next()));
    for (int flips = 1 + int(next() % 6); flips > 0 && !bytes.empty(); --flips) {
      bytes[next() % bytes.size()] = char(next());
    }
    files.push_back({"m" + std::to_string(i), bytes, i % 3 == 0});
  }
  openPackage(files);
  LogCapture log;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "m" + std::to_string(i);
    LightSet* set = library.request(name.c_str());
    if (set) {
      EXPECT_STREQ(name.c_str(), set->name);
      EXPECT_TRUE(set->flags & LightSet::kLoadedFromFile);
    }
  }
}
