// Sky data: the record's built-in and preset values, the compiled sky read
// and written field by field, the sky text parser, the import, the data
// manager's answers, the atmosphere, and mutation loops over the readers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "render/material_environment.h"
#include "render/material_state_block.h"
#include "render/sky_data.h"
#include "render/world_data_managers.h"
#include "tests/render/resource_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// The byte offset of every field of a record, in the order of the table.
struct Field {
  // Bytes from the start of the record. Every field is a four-byte float, so offset / 4 is also
  // its slot number, 0 to 26.
  int offset;
  // Returns a reference, so the one table serves both to read a field and to set it.
  std::function<float&(SkyRecord&)> at;
};

// Built on the first call and then shared, so pointers into it stay valid for the whole run. It
// holds 8 + 3 * 5 + 4 = 27 entries. They don't stand in offset order, because the colour loop
// interleaves five triples, so look a field up by its offset and not by its index.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = [] {
    std::vector<Field> t;
    for (int i = 0; i < 8; ++i) {
      // The index is captured by value because the lambda outlives the loop. The explicit float&
      // return matters: without it the lambda would return a copy, and the reference handed out
      // would dangle.
      t.push_back({i * 4, [i](SkyRecord& r) -> float& { return r.depthOfField[i]; }});
    }
    for (int i = 0; i < 3; ++i) {
      t.push_back({32 + i * 4, [i](SkyRecord& r) -> float& { return r.bloom[i]; }});
      t.push_back({44 + i * 4, [i](SkyRecord& r) -> float& { return r.horizonColour[i]; }});
      t.push_back({68 + i * 4, [i](SkyRecord& r) -> float& { return r.skyColour[i]; }});
      t.push_back({80 + i * 4, [i](SkyRecord& r) -> float& { return r.starsColour[i]; }});
      t.push_back({92 + i * 4, [i](SkyRecord& r) -> float& { return r.cloudsColour[i]; }});
    }
    t.push_back({56, [](SkyRecord& r) -> float& { return r.fogStart; }});
    t.push_back({60, [](SkyRecord& r) -> float& { return r.fogEnd; }});
    t.push_back({64, [](SkyRecord& r) -> float& { return r.skyFog; }});
    t.push_back({104, [](SkyRecord& r) -> float& { return r.cloudsSpeed; }});
    return t;
  }();
  return table;
}

// A distinct value for every field of every record.
float valueOf(int record, int offset) { return float(record * 1000 + offset) + 0.25f; }

// The compiled sky with those values, written from the offsets (little-endian).
std::string goldenSky() {
  // Starts as zeros, so a field missing from the table would show up as a zero in the comparisons.
  std::string bytes(size_t(ZelkSkyDataInstance::kBytes), '\0');
  for (int record = 0; record < 16; ++record) {
    for (const Field& f : fields()) {
      // Record 4 at offset 56 gives 4056.25. Offsets stay below 1000, so two records can't share a
      // value, and the quarter is exact in a float, which lets the tests compare with EXPECT_EQ.
      const float v = valueOf(record, f.offset);
      uint32_t bits;
      // Copies the bit pattern; a cast would convert the number to an integer instead.
      std::memcpy(&bits, &v, 4);
      // Records lie back to back: record 4, offset 56 starts at byte 4 * 108 + 56 = 488.
      const size_t at = size_t(record * 108 + f.offset);
      // Shifting the lowest byte out first gives little-endian bytes whatever the byte order of
      // the host.
      for (int b = 0; b < 4; ++b) bytes[at + size_t(b)] = char((bits >> (8 * b)) & 0xff);
    }
  }
  return bytes;
}

std::string bytesOf(const ZelkSkyDataInstance& data) {
  MemoryStream out;
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(1728, data.write(out));
  return streamBytes(out);
}

class SkyDataTest : public ResourceTest {
 protected:
  // The atmosphere and the material environment are shared by all tests in the process. Publishing
  // changes both, so they are put back here; otherwise the publishing test's opening checks would
  // depend on which test ran before it.
  void TearDown() override {
    skyAtmosphere().reset();
    materialEnvironment() = MaterialEnvironment();
    ResourceTest::TearDown();
  }

  // Parses `text` as the sky "isle".
  ZelkSkyDataInstance parse(const std::string& text) {
    ZelkSkyDataInstance data;
    MemoryStream stream;
    fillStream(stream, text);
    // The name is used in the parser's log lines, such as "Sky [isle]: ...". Parsing succeeds even
    // for an empty text; problems with the numbers are reported through the log and not through
    // the result.
    EXPECT_TRUE(parseSkyKeys(stream, "isle", data));
    return data;
  }
};

TEST_F(SkyDataTest, TheFieldTableCoversTheRecordOnce) {
  // One counter per four-byte slot. A field left out of the table leaves a 0 and a repeated offset
  // gives a 2, so the comparison with all ones catches both.
  std::vector<int> seen(27, 0);
  for (const Field& f : fields()) ++seen[size_t(f.offset / 4)];
  EXPECT_EQ(std::vector<int>(27, 1), seen);
  EXPECT_EQ(108, SkyRecord::kBytes);
  // Four modes times four weathers make 16 records of 108 bytes.
  EXPECT_EQ(1728, ZelkSkyDataInstance::kBytes);
}

TEST_F(SkyDataTest, BuiltInAndPresetValues) {
  // Offsets and values of the table: built-in, then the four presets (a
  // preset that leaves the field is given the built-in value here).
  struct Row {
    int offset;
    float builtIn, morning, day, evening, night;
  };
  const Row rows[] = {
      {0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},         {4, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f},
      {8, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f},    {12, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f},
      {16, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},        {20, -2.0f, -0.2f, -0.2f, -0.2f, -0.2f},
      {24, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f},        {28, 4.0f, 5.0f, 5.0f, 5.0f, 5.0f},
      {32, 0.4f, 0.6f, 0.6f, 0.6f, 0.6f},        {36, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {40, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f},        {44, 0.85f, 0.85f, 0.85f, 0.75f, 0.01f},
      {48, 0.85f, 0.8f, 0.85f, 0.7f, 0.01f},     {52, 0.85f, 0.8f, 0.85f, 0.7f, 0.05f},
      {56, 100.0f, 80.0f, 100.0f, 100.0f, 100.0f},
      {60, 1500.0f, 1500.0f, 1500.0f, 1500.0f, 1500.0f},
      {64, 0.002f, 0.003f, 0.003f, 0.003f, 0.003f}, {68, 1.0f, 0.7f, 1.0f, 0.4f, 0.0f},
      {72, 1.0f, 0.6f, 1.0f, 0.3f, 0.0f},        {76, 1.0f, 0.6f, 1.0f, 0.3f, 0.0f},
      {80, 0.0f, 0.4f, 0.0f, 0.6f, 1.0f},        {84, 0.0f, 0.4f, 0.0f, 0.6f, 1.0f},
      {88, 0.0f, 0.4f, 0.0f, 0.7f, 1.0f},        {92, 1.0f, 0.7f, 1.0f, 0.6f, 0.2f},
      {96, 1.0f, 0.6f, 1.0f, 0.5f, 0.2f},        {100, 1.0f, 0.6f, 1.0f, 0.5f, 0.22f},
      {104, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    const Field* field = nullptr;
    for (const Field& f : fields()) {
      // The loop variable refers to the element in the static table, so its address is still good
      // after the loop.
      if (f.offset == row.offset) field = &f;
    }
    ASSERT_NE(nullptr, field);
    // A record made with no arguments already holds the built-in values; no load is needed.
    SkyRecord record;
    EXPECT_FLOAT_EQ(row.builtIn, field->at(record));
    const float presets[4] = {row.morning, row.day, row.evening, row.night};
    for (int mode = 0; mode < 4; ++mode) {
      // A new record for each mode, because a preset may leave fields alone. A reused record would
      // carry the previous mode's values into this check.
      SkyRecord preset;
      preset.applyPreset(mode);
      EXPECT_FLOAT_EQ(presets[mode], field->at(preset)) << "mode " << mode;
    }
  }
  // A mode outside 0..3 changes nothing.
  SkyRecord record;
  // The nearest values outside the range on both sides. The record must still serialise to the
  // same bytes as an untouched one.
  record.applyPreset(4);
  record.applyPreset(-1);
  MemoryStream a, b;
  record.write(a);
  SkyRecord().write(b);
  EXPECT_EQ(streamBytes(b), streamBytes(a));
}

TEST_F(SkyDataTest, ACompiledSkyLoadsFieldByFieldAndWritesBackByteForByte) {
  const std::string golden = goldenSky();
  SkyResource item("Harbor");
  MemoryStream stream;
  fillStream(stream, golden);
  // Passing a stream makes the holder read from it, so this test needs no package.
  ASSERT_TRUE(item.holder.loadHeader(&stream));
  ZelkSkyDataInstance* data = item.holder.resource;
  ASSERT_NE(nullptr, data);
  for (int mode = 0; mode < 4; ++mode) {
    for (int weather = 0; weather < 4; ++weather) {
      SkyRecord* record = data->record(mode, weather);
      ASSERT_NE(nullptr, record);
      for (const Field& f : fields()) {
        // Records are stored by mode first and weather second: mode 2 with weather 3 is record 11.
        EXPECT_EQ(valueOf(mode * 4 + weather, f.offset), f.at(*record)) << f.offset;
      }
    }
  }
  // A mode or weather out of range gives null and doesn't run on into another record. By plain
  // arithmetic (0, -1) would be index -1.
  EXPECT_EQ(nullptr, data->record(4, 0));
  EXPECT_EQ(nullptr, data->record(0, -1));
  EXPECT_EQ(golden, bytesOf(*data));
  // Starts after the load, so the release line is the one message expected in it.
  LogCapture log;
  item.holder.release();
  EXPECT_EQ(std::vector<std::string>{"Release sky data [Harbor]"}, log.texts());
}

TEST_F(SkyDataTest, AShortCompiledSkyFailsAndLeavesNoData) {
  const std::string golden = goldenSky();
  // An empty stream, one byte short of the first record, and one byte short of the whole sky.
  for (size_t size : {size_t(0), size_t(107), size_t(1727)}) {
    SCOPED_TRACE(size);
    SkyResource item("Harbor");
    MemoryStream stream;
    fillStream(stream, golden.substr(0, size));
    LogCapture log;
    EXPECT_FALSE(item.holder.loadHeader(&stream));
    // A short read logs two lines, and the order is part of the check.
    EXPECT_EQ((std::vector<std::string>{"Can't load sky [Harbor] data",
                                        "Fail read sky data [Harbor] header"}),
              log.texts());
    EXPECT_EQ(nullptr, item.holder.resource);
    // A failed holder stays busy. The next test shows the effect: a further loadHeader fails
    // without logging again.
    EXPECT_TRUE(item.holder.isBusy());
  }
}

TEST_F(SkyDataTest, TheHeaderIsFoundByTheSkysName) {
  writePackage("art.dat", {{".sky", {{"harbor", goldenSky()}}}});
  ASSERT_TRUE(db.init(false));
  SkyDataManager skies;
  SkyResource* sky = skies.request("harbor");
  // With no stream passed, the bytes come from the package entry that matches the sky's name.
  ASSERT_TRUE(sky->holder.loadHeader());
  // Mode 1, weather 0 is record 4, so fogStart reads 4056.25.
  EXPECT_EQ(valueOf(4, 56), sky->holder.resource->record(1, 0)->fogStart);
  // A sky without its file is marked failed when it is made.
  LogCapture log;
  SkyResource* missing = skies.request("cove");
  EXPECT_EQ(std::vector<std::string>{
                "Fail while create sky data [cove]: Resource file [cove.sky] not found"},
            log.texts());
  EXPECT_TRUE(missing->holder.isBusy());
  log.clear();
  // The failure was logged when the item was made, so this attempt fails silently.
  EXPECT_FALSE(missing->holder.loadHeader());
  EXPECT_TRUE(log.messages().empty());
  // The failed item is kept and handed out again, so asking twice neither makes a second one nor
  // repeats the message.
  EXPECT_EQ(missing, skies.request("cove"));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SkyDataTest, SkyTextCases) {
  struct Case {
    const char* name;
    const char* text;
    // Sets the expected values on records made with the presets.
    std::function<void(ZelkSkyDataInstance&)> expect;
    std::vector<std::string> log;
  };
  // Mode 1 is "[day]" and weather 0 is "(clear)", the record that most cases write to.
  auto day = [](ZelkSkyDataInstance& d) -> SkyRecord& { return *d.record(1, 0); };
  const Case cases[] = {
      {"one colour in one sub-section", "[day]\n(clear)\nskycolor = 255, 0, 0\n",
       [&](ZelkSkyDataInstance& d) {
         // Colours are written as 0 to 255 in the text and scaled by about 1/255, so 255 becomes
         // about 1. The day preset is white, so green and blue falling to 0 show that all three
         // numbers were taken.
         day(d).skyColour[0] = 255 * 0.003921569f;
         day(d).skyColour[1] = 0.0f;
         day(d).skyColour[2] = 0.0f;
       },
       {}},
      {"fogtime with one number", "[day]\n(clear)\nfogtime = 80\n",
       [&](ZelkSkyDataInstance& d) { day(d).fogStart = 80.0f; },
       {"Sky [isle]: Expected 2 arg for [fogtime] (clear:day)"}},
      // The next line's numbers are not taken for the missing one.
      {"fogtime with one number before other keys",
       "[day]\n(clear)\nfogtime = 80\nbloom = 2, 3, 4\n",
       [&](ZelkSkyDataInstance& d) {
         day(d).fogStart = 80.0f;
         day(d).bloom[0] = 2.0f;
         day(d).bloom[1] = 3.0f;
         day(d).bloom[2] = 4.0f;
       },
       {"Sky [isle]: Expected 2 arg for [fogtime] (clear:day)"}},
      {"depth terms and background blur", "[day]\n(clear)\ndepth = 1, 2, 3, 4, 5\n",
       [&](ZelkSkyDataInstance& d) {
         // The first four numbers go to slots 4 to 7 and the fifth goes back to slot 3, so the
         // text order differs from the order in the record.
         for (int i = 0; i < 4; ++i) day(d).depthOfField[4 + i] = float(i + 1);
         day(d).depthOfField[3] = 5.0f;
       },
       {}},
      {"bloom", "[day]\n(clear)\nbloom = 0.25, 0.5, 0.75\n",
       [&](ZelkSkyDataInstance& d) {
         day(d).bloom[0] = 0.25f;
         day(d).bloom[1] = 0.5f;
         day(d).bloom[2] = 0.75f;
       },
       {}},
      {"capitals", "[DAY]\n(Clear)\nSKYFOG = 0.5\n",
       [&](ZelkSkyDataInstance& d) { day(d).skyFog = 0.5f; }, {}},
      {"a point before the digits", "[day]\n(clear)\ncloudsspeed = .5\n",
       [&](ZelkSkyDataInstance& d) { day(d).cloudsSpeed = 5.0f; }, {}},
      {"a negative value", "[day]\n(clear)\ncloudsspeed = -0.02\n",
       [&](ZelkSkyDataInstance& d) { day(d).cloudsSpeed = -0.02f; }, {}},
      // The key stands only in "(clouds)": "(clear)" takes it from there.
      {"a key of a later sub-section", "[day]\n(clear)\n(clouds)\nskyfog = 0.25\n",
       [&](ZelkSkyDataInstance& d) {
         day(d).skyFog = 0.25f;
         // Weather 1 is "(clouds)", which holds the key itself, so both records end up with the
         // value.
         d.record(1, 1)->skyFog = 0.25f;
       },
       {}},
      {"a depth key with two numbers", "[day]\n(clear)\ndepth = 7, 8\n",
       [&](ZelkSkyDataInstance& d) {
         // Slots 6, 7 and 3 keep the preset's values. Each of the three missing numbers logs a
         // line, and all three lines name argument 3, the first one missing.
         day(d).depthOfField[4] = 7.0f;
         day(d).depthOfField[5] = 8.0f;
       },
       {"Sky [isle]: Expected 3 arg for [depth] (clear:day)",
        "Sky [isle]: Expected 3 arg for [depth] (clear:day)",
        "Sky [isle]: Expected 3 arg for [depth] (clear:day)"}},
      {"a number that ends the text", "[day]\n(clear)\nskyfog = 5",
       [&](ZelkSkyDataInstance& d) { day(d).skyFog = 0.0f; }, {}},
      {"empty", "", [](ZelkSkyDataInstance&) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelkSkyDataInstance expected;
    for (int mode = 0; mode < 4; ++mode) {
      for (int weather = 0; weather < 4; ++weather) {
        // The parser starts from the presets, so each case's function sets just the fields its
        // text changes.
        expected.record(mode, weather)->applyPreset(mode);
      }
    }
    c.expect(expected);
    LogCapture log;
    ZelkSkyDataInstance parsed = parse(c.text);
    // Compared in full, so an unexpected message fails the cases that list none.
    EXPECT_EQ(c.log, log.texts());
    for (int i = 0; i < 16; ++i) {
      for (const Field& f : fields()) {
        // All 16 * 27 = 432 values are compared, which also catches a key that writes into a
        // neighbouring record.
        EXPECT_FLOAT_EQ(f.at(expected.records[i]), f.at(parsed.records[i]))
            << "record " << i << " offset " << f.offset;
      }
    }
  }
}

TEST_F(SkyDataTest, NumbersAreReadFromAfterThePosition) {
  struct Case {
    const char* text;
    // The character at this index is skipped and reading starts at the next one, so -1 starts at
    // the first character of the text.
    int64_t position;
    float value;
    // Index of the number's last character: in "x=12,3" the 2 of 12 is at index 3. When no number
    // is completed, as in "abc" and "ab9", it is the length of the text.
    int64_t after;
  };
  const Case cases[] = {
      {"x=12,3", 0, 12.0f, 3}, {"x 1.5\tz", 0, 1.5f, 4}, {"+7 ", -1, 7.0f, 1},
      {"abc", 0, 0.0f, 3},     {"ab9", 0, 0.0f, 3},      {"x-3\r", 0, -3.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A copy, because the function moves the position it is given.
    int64_t position = c.position;
    EXPECT_FLOAT_EQ(c.value, skyTextNumber(c.text, position));
    EXPECT_EQ(c.after, position);
  }
  const std::string text = "[day] (fog) skyfog [night]";
  // The result is the index just past the key: "skyfog" starts at 12 and is 6 long. If the
  // section, the sub-section or the key isn't found, the result is -1.
  EXPECT_EQ(int64_t(18), skyTextFindKey(text, "skyfog", "day", "fog"));
  EXPECT_EQ(-1, skyTextFindKey(text, "skyfog", "morning", "fog"));
  EXPECT_EQ(-1, skyTextFindKey(text, "skyfog", "day", "rain"));
  EXPECT_EQ(-1, skyTextFindKey(text, "bloom", "day", "fog"));
}

class SkyImportTest : public SkyDataTest {
 protected:
  SkyDataManager skies;
};

TEST_F(SkyImportTest, AMissingSourceWritesNothing) {
  const std::string target = root.enginePath("isle.sky");
  LogCapture log;
  EXPECT_FALSE(skies.importSky(root.enginePath("missing.txt").c_str(), target.c_str(), "isle"));
  EXPECT_EQ(std::vector<std::string>{"Sky: Can't open source file [" +
                                     root.enginePath("missing.txt") + "]"},
            log.texts());
  // The source is opened before anything is written, so a failed import leaves no empty target
  // behind.
  EXPECT_FALSE(fileExists(target));
}

TEST_F(SkyImportTest, TheRefusedSaveLeavesTheTargetAsItWas) {
  root.writeFile("isle.txt", "[day]\n(clear)\nskycolor = 255, 0, 0\n");
  root.writeFile("old.sky", "OLD CONTENT");
  const std::string source = root.enginePath("isle.txt");
  struct Case {
    const char* target;
    bool existed;
  };
  for (const Case& c : {Case{"old.sky", true}, Case{"new.sky", false}}) {
    SCOPED_TRACE(c.target);
    const std::string target = root.enginePath(c.target);
    LogCapture log;
    // The source is valid here, so the failure comes from the save step alone.
    EXPECT_FALSE(skies.importSky(source.c_str(), target.c_str(), "isle"));
    EXPECT_EQ((std::vector<std::string>{"Stream save not possible in release exe",
                                        "Sky: Can't write file [" + target + "]"}),
              log.texts());
    // An existing target must not be truncated or removed, and an absent one must not be created.
    EXPECT_EQ(c.existed, fileExists(target));
  }
  EXPECT_EQ("OLD CONTENT", root.readFile("old.sky"));
}

TEST_F(SkyImportTest, TheDataManagerAnswers) {
  // Called through the base class, so the answers checked are the ones that callers of the general
  // interface get.
  DataManager& data = skies;
  EXPECT_STREQ(".txt", data.sourceExtension());
  EXPECT_STREQ(".sky", data.packageExtension());
  EXPECT_EQ(48, data.kindNumber());
  EXPECT_STREQ("Sky colors DB", data.title());
  EXPECT_STREQ("", data.group());
  EXPECT_STREQ("", data.namePrefix());
  EXPECT_EQ(0, data.valueFlag());
  EXPECT_TRUE(data.isEnabled());
  EXPECT_STREQ("", data.singleFileExtension());
  EXPECT_STREQ("", data.singleFileName());
  MemoryStream stream;
  EXPECT_EQ(-1, data.readItem(stream, "isle", 0));
  EXPECT_EQ(0, data.exportItem(stream, "isle"));
  EXPECT_EQ(0, data.readSingleFile(stream, "isle", 0));
  EXPECT_EQ(0, data.writeSinglePackage(stream, "isle"));
  EXPECT_TRUE(data.afterLoadInit());
  EXPECT_EQ(30.0, skies.keepTime);
  // The compile step builds the data and is then refused by the save.
  root.writeFile("isle.txt", "[day]\n(clear)\nskyfog = 1\n");
  LogCapture log;
  EXPECT_FALSE(data.compileSource(root.enginePath("isle.txt").c_str(), stream, "isle"));
  EXPECT_EQ((std::vector<std::string>{"Stream save not possible in release exe",
                                      "Sky: Can't write sky isle data"}),
            log.texts());
  // Nothing reaches the caller's stream, although the text itself was read and parsed.
  EXPECT_EQ(0, stream.size());
}

TEST_F(SkyDataTest, PublishingFillsTheAtmosphereAndTheMaterialFog) {
  EXPECT_FALSE(skyAtmosphere().published);
  EXPECT_EQ(0.0f, skyAtmosphere().fogEnd);
  MemoryStream stream;
  fillStream(stream, goldenSky());
  ZelkSkyDataInstance data;
  ASSERT_EQ(1728, data.read(stream));
  // Mode 2, weather 3 is record 11, so its fogStart is 11056.25 and its fogEnd 11060.25.
  const SkyRecord& record = *data.record(2, 3);
  skyAtmosphere().publish(record);
  const SkyAtmosphere& a = skyAtmosphere();
  EXPECT_TRUE(a.published);
  EXPECT_EQ(valueOf(11, 56), a.fogStart);
  EXPECT_EQ(valueOf(11, 60), a.fogEnd);
  for (int i = 0; i < 3; ++i) {
    // The fog takes the record's horizon colour, which starts at offset 44; a record has no fog
    // colour of its own.
    EXPECT_EQ(valueOf(11, 44 + 4 * i), a.fogColour[i]);
    EXPECT_EQ(valueOf(11, 32 + 4 * i), a.bloom[i]);
    EXPECT_EQ(a.fogColour[i], materialEnvironment().fogColour[i]);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(valueOf(11, 4 * i), a.depthOfField[i]);
  // Publishing also switches the material fog to linear, the mode that works from a start and an
  // end distance.
  EXPECT_EQ(MaterialStateBlock::kFogLinear, materialEnvironment().fogMode);
  EXPECT_EQ(a.fogStart, materialEnvironment().fogStart);
  EXPECT_EQ(a.fogEnd, materialEnvironment().fogEnd);
}

// Mutation loops: a compiled sky cut at every length, sky records and texts
// with random damage: each ends in a clean read or a logged failure.
TEST_F(SkyDataTest, DamagedSkiesFailCleanly) {
  const std::string golden = goldenSky();
  // The bound is inclusive, so the last pass uses the whole sky and is the one length that must
  // load.
  for (size_t size = 0; size <= golden.size(); ++size) {
    SkyResource item("cut");
    MemoryStream stream;
    fillStream(stream, golden.substr(0, size));
    LogCapture log;
    const bool loaded = item.holder.loadHeader(&stream);
    ASSERT_EQ(size == golden.size(), loaded) << size;
    ASSERT_EQ(loaded, item.holder.resource != nullptr);
    ASSERT_EQ(!loaded, log.has("Can't load sky [cut] data"));
  }
  StreamMutator mutator(37);
  for (int i = 0; i < 400; ++i) {
    const std::string bytes = mutator.mutate(golden, 0);
    ZelkSkyDataInstance data;
    MemoryStream stream;
    fillStream(stream, bytes);
    const int32_t result = data.read(stream);
    // Length alone decides the outcome: any four bytes make a float, so damaged content still
    // reads as 1728 bytes, and extra bytes at the end are left unread. Negative results are folded
    // into -1, so the test doesn't depend on a particular error code.
    ASSERT_EQ(bytes.size() >= golden.size() ? 1728 : -1, result < 0 ? -1 : result);
  }
}

TEST_F(SkyDataTest, DamagedSkyTextsParseOrFailCleanly) {
  const std::string text =
      "[morning]\n(clear)\nskycolor = 10, 20, 30\nfogtime = 5, 6\n"
      "[day]\n(clouds)\ndepth = 1, 2, 3, 4, 5\nbloom = .1, .2, .3\n"
      "[nighttime]\n(fog)\ncloudsspeed = -1\nstarscolor 1,2,3\n";
  // A fixed seed gives the same damaged texts on every run, so a failing pass can be repeated.
  std::mt19937 random(1337);
  for (int i = 0; i < 300; ++i) {
    std::string damaged = text;
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // An earlier edit may have emptied the text, and a remainder by zero is undefined. Position
      // 0 is still valid for the insert below.
      const size_t at = damaged.empty() ? 0 : random() % damaged.size();
      switch (random() % 3) {
        case 0:
          if (!damaged.empty()) damaged[at] = char(random() % 256);
          break;
        case 1:
          damaged.resize(at);
          break;
        default:
          // The string has exactly 20 characters, matching the remainder, so its closing zero is
          // never picked. They are the brackets, separators, digits and blanks that shape a sky
          // text, which makes structural damage more likely than random bytes would.
          damaged.insert(at, 1, "[](),-.0123456789 \r\t"[random() % 20]);
          break;
      }
    }
    LogCapture log;
    ZelkSkyDataInstance data;
    MemoryStream stream;
    fillStream(stream, damaged);
    // Damaged numbers may log lines, but the parse itself still reports success.
    ASSERT_TRUE(parseSkyKeys(stream, "fuzz", data));
  }
  // Bytes with no structure at all.
  for (int i = 0; i < 100; ++i) {
    // Lengths run from 0 to 599, so an empty text can occur here too.
    std::string noise(size_t(random() % 600), '\0');
    for (char& c : noise) c = char(random() % 256);
    LogCapture log;
    ZelkSkyDataInstance data;
    MemoryStream stream;
    fillStream(stream, noise);
    ASSERT_TRUE(parseSkyKeys(stream, "noise", data));
  }
}

}  // namespace
