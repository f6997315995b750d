// The soft shadows without a device: the atlas layout, the records' fades
// and refresh, the caster and receiver sets, the saved form against bytes
// written from its field table, its fuzzing, and the record projection.
#include "world/soft_shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/world/soft_shadows_fakes.h"
#include "world/shadow_atlas.h"
#include "world/shadow_caster.h"
#include "world/soft_shadows_world.h"

namespace {

// Little-endian bytes written field by field.
class Bytes {
 public:
  // Writes the low byte first by shifting, so the result does not depend on the byte order of the
  // host: 0x01020304 becomes 04 03 02 01. Returning the object lets a form be written as one
  // chain.
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_text.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
  }
  // Copies the bit pattern instead of converting the number, and memcpy does so without breaking
  // the aliasing rules. 1.0f is 0x3F800000 and is written as 00 00 80 3F.
  Bytes& f32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  // The low half goes first, so that the two words together form one little-endian 64-bit value:
  // 0.5 ends in the bytes E0 3F.
  Bytes& f64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    u32(uint32_t(bits & 0xFFFFFFFFu));
    return u32(uint32_t(bits >> 32));
  }
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

// Keeps the order and any duplicates of the list, which the tests on sorting and on repeated
// lights rely on.
std::vector<ObjectHandle> handles(std::initializer_list<uint32_t> values) {
  std::vector<ObjectHandle> out;
  for (uint32_t v : values) out.push_back(ObjectHandle(v));
  return out;
}

TEST(ShadowAtlasTest, ASquareTargetHoldsItsSizeClassesLeftToRight) {
  ShadowAtlas atlas;
  atlas.build(1024, 1024, 64);
  // Each class takes half of the width still free and fills it from top to bottom: 2 cells of 512,
  // 4 of 256, 8 of 128. The smallest class then fills the 128 left over with two columns of 16,
  // which brings the sum to 46.
  ASSERT_EQ(46u, atlas.cells.size());
  struct Class {
    int32_t size;
    int count;
    float firstLeft;
  } classes[] = {{512, 2, 0.0f}, {256, 4, 0.5f}, {128, 8, 0.75f}, {64, 32, 0.875f}};
  size_t index = 0;
  for (const Class& c : classes) {
    for (int i = 0; i < c.count; ++i, ++index) {
      const ShadowAtlasCell& cell = atlas.cells[index];
      EXPECT_EQ(c.size, cell.size) << index;
      EXPECT_EQ(i, cell.number) << index;
      EXPECT_FLOAT_EQ(float(c.size) / 1024.0f, cell.width) << index;
      EXPECT_FLOAT_EQ(cell.width, cell.height) << index;
    }
    // The index already stands one past the class, so going back by its count gives its first
    // cell: after the 256 class it is 6, and 6 - 4 = 2.
    EXPECT_FLOAT_EQ(c.firstLeft, atlas.cells[index - size_t(c.count)].left) << c.size;
  }
  // The last class fills two columns, each top to bottom.
  EXPECT_FLOAT_EQ(0.875f, atlas.cells[14].left);
  // Cells 14 to 29 form the first column of the 64 class. Number 15 is its lowest, and cell 30
  // starts again at the top one cell width, 0.0625, further right.
  EXPECT_FLOAT_EQ(15.0f / 16.0f, atlas.cells[29].top);
  EXPECT_FLOAT_EQ(0.9375f, atlas.cells[30].left);
  EXPECT_FLOAT_EQ(0.0f, atlas.cells[30].top);
}

TEST(ShadowAtlasTest, ASmallestCellBelowOneIsTakenAsOne) {
  struct Case {
    int32_t minItem;
    size_t cells;
  } cases[] = {{0, 22}, {-5, 22}, {1, 22}, {2, 10}, {4, 4}, {8, 0}};
  for (const Case& c : cases) {
    ShadowAtlas atlas;
    atlas.build(8, 8, c.minItem);
    EXPECT_EQ(c.cells, atlas.cells.size()) << c.minItem;
  }
}

TEST(ShadowAtlasTest, CellsAreHandedOutInAtlasOrderUntilNoneIsLeft) {
  ShadowAtlas atlas;
  atlas.build(256, 256, 64);
  // Two cells of 128 fill the left half, and two columns of four cells of 64 fill the right half.
  ASSERT_EQ(10u, atlas.cells.size());
  // Runs of 1, 2, 3 and 4 cells, of which the last gets the three left.
  size_t next = 0;
  for (size_t wanted = 1; wanted <= 4; ++wanted) {
    EXPECT_FALSE(atlas.used(next));
    // The count goes in as the number wanted and comes out as the number given, so it needs a
    // variable of its own and must be read back after the call.
    size_t count = wanted;
    EXPECT_EQ(&atlas.cells[next], atlas.take(count));
    // The first three runs use 1 + 2 + 3 = 6 cells, which leaves 4 for the last run.
    EXPECT_EQ(std::min<size_t>(wanted, 10 - next), count);
    next += count;
    EXPECT_TRUE(atlas.used(next - 1));
  }
  EXPECT_EQ(10u, next);
  size_t none = 2;
  atlas.take(none);
  // A full atlas answers with a count of zero. Callers must look at the count, not at the returned
  // pointer.
  EXPECT_EQ(0u, none);
  atlas.freeAll();
  for (size_t i = 0; i < 10; ++i) EXPECT_FALSE(atlas.used(i));
  size_t one = 1;
  // After freeAll the handing out starts again at the first cell instead of going on from where it
  // stopped.
  EXPECT_EQ(&atlas.cells[0], atlas.take(one));
  EXPECT_EQ(1u, one);
  EXPECT_FALSE(atlas.used(1));
}

TEST(ShadowCasterTest, ARecordFadesInOverOneSecondAndOutOverAnother) {
  ShadowCaster caster(ObjectHandle(7u));
  const std::vector<ObjectHandle> lamp = handles({40u});
  const std::vector<ObjectHandle> none;
  // The table holds pointers because update tells an empty list from a null one: an empty list
  // fades the records out, while null drops them at once.
  const struct Step {
    const std::vector<ObjectHandle>* lights;
    float intensity;
    size_t records;
  } steps[] = {{&lamp, 0.25f, 1}, {&lamp, 0.5f, 1}, {&lamp, 0.75f, 1}, {&lamp, 1.0f, 1},
               {&lamp, 1.0f, 1},  {&none, 0.75f, 1}, {&none, 0.5f, 1}, {&none, 0.25f, 1},
               {&none, 0.0f, 1},  {&none, 0.0f, 0}};
  int index = 0;
  for (const Step& step : steps) {
    caster.update(step.lights, SoftShadows::kFadeRate, 0.25);
    ASSERT_EQ(step.records, caster.records.size()) << index;
    if (!caster.records.empty()) {
      const ShadowRecord& record = caster.records[0];
      EXPECT_FLOAT_EQ(step.intensity, record.intensity) << index;
      EXPECT_EQ(7u, record.caster);
      EXPECT_EQ(40u, record.light);
      EXPECT_FALSE(record.hasCell());
    }
    ++index;
  }
}

TEST(ShadowCasterTest, ALightComingBackTurnsTheFadeAround) {
  ShadowCaster caster(ObjectHandle(7u));
  const std::vector<ObjectHandle> lamp = handles({40u});
  const std::vector<ObjectHandle> none;
  // Four quarter seconds bring the record to full intensity before the light goes away.
  for (int i = 0; i < 4; ++i) caster.update(&lamp, 1.0f, 0.25);
  caster.update(&none, 1.0f, 0.5);
  ASSERT_EQ(1u, caster.records.size());
  EXPECT_FLOAT_EQ(0.5f, caster.records[0].intensity);
  caster.update(&lamp, 1.0f, 0.5);
  // The new fade starts from the 0.5 reached and takes a full second for the remaining half, so
  // half a second adds 0.25. A fade at constant speed would already be at 1.0 here.
  EXPECT_FLOAT_EQ(0.75f, caster.records[0].intensity);
  caster.update(&lamp, 1.0f, 0.5);
  EXPECT_FLOAT_EQ(1.0f, caster.records[0].intensity);
}

TEST(ShadowCasterTest, ACasterThatStopsCastingLosesItsRecordsAtOnce) {
  ShadowCaster caster(ObjectHandle(7u));
  // Compared as whole values, 20 (0x14) would come first. The low 24 bits are 0x30, 0x10 and 0x14,
  // so the record of 0x1000010 has to lead.
  const std::vector<ObjectHandle> lamps = handles({0x2000030u, 0x1000010u, 20u});
  caster.update(&lamps, 1.0f, 0.5);
  ASSERT_EQ(3u, caster.records.size());
  // Sorted by the low 24 bits of the light handle.
  EXPECT_EQ(0x10u, shadowKey(caster.records[0].light));
  EXPECT_EQ(20u, caster.records[1].light);
  EXPECT_EQ(0x30u, shadowKey(caster.records[2].light));
  // Null means that the caster no longer casts, so there is no fade, although the records were at
  // half intensity.
  caster.update(nullptr, 1.0f, 0.5);
  EXPECT_TRUE(caster.records.empty());
}

TEST(ShadowCasterTest, ACasterNoLightTouchesKeepsNoRecord) {
  ShadowCaster caster(ObjectHandle(7u));
  const std::vector<ObjectHandle> none;
  // An empty list fades out records that exist, but must not create one.
  caster.update(&none, 1.0f, 0.5);
  EXPECT_TRUE(caster.records.empty());
}

// Two steps of half a second: the lights of the first step, then those of
// the second; the records left, by light, with their intensity.
struct RefreshCase {
  const char* name;
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  // Listed by ascending light, the order in which the caster keeps its records, whatever the order
  // of the lights given.
  std::vector<std::pair<uint32_t, float>> records;
};

TEST(ShadowCasterTest, TheLightsOfAStepDecideWhichRecordsFadeInAndOut) {
  // Given in descending order, so the records come out right only if they are sorted on the way
  // in.
  const std::vector<uint32_t> ten = {19, 18, 17, 16, 15, 14, 13, 12, 11, 10};
  std::vector<std::pair<uint32_t, float>> tenFull;
  for (uint32_t light = 10; light < 20; ++light) tenFull.emplace_back(light, 1.0f);
  std::vector<std::pair<uint32_t, float>> tenFading = tenFull;
  // Light 19 is the one still named in the second list. The other nine are half a second into
  // their fade out.
  for (auto& record : tenFading) record.second = record.first == 19 ? 1.0f : 0.5f;
  const RefreshCase cases[] = {
      {"same lights", {40, 30}, {30, 40}, {{30, 1.0f}, {40, 1.0f}}},
      {"a light replaced", {40, 30}, {50, 30}, {{30, 1.0f}, {40, 0.5f}, {50, 0.5f}}},
      {"the second light replaced", {40, 30}, {30, 50}, {{30, 1.0f}, {40, 0.5f}, {50, 0.5f}}},
      {"a light named twice", {40, 40}, {40, 30, 40}, {{30, 0.5f}, {40, 1.0f}}},
      {"a light added", {40}, {40, 20}, {{20, 0.5f}, {40, 1.0f}}},
      {"no light left", {40}, {}, {{40, 0.5f}}},
      {"ten lights", ten, ten, tenFull},
      {"ten lights, one kept", ten, {19}, tenFading},
  };
  for (const RefreshCase& c : cases) {
    ShadowCaster caster(ObjectHandle(7u));
    std::vector<ObjectHandle> lights;
    for (uint32_t light : c.first) lights.push_back(ObjectHandle(light));
    caster.update(&lights, 1.0f, 0.5);
    // The first list runs for two steps, so its records stand at 1.0 when the second list arrives.
    // After one more step a lost light is down to 0.5 and a new one up to 0.5.
    caster.update(&lights, 1.0f, 0.5);
    lights.clear();
    for (uint32_t light : c.second) lights.push_back(ObjectHandle(light));
    const bool shown = caster.update(&lights, 1.0f, 0.5);
    // The result tells whether the caster still has records. A record that is fading out counts,
    // so the case with no light left still expects true.
    EXPECT_EQ(!c.records.empty(), shown) << c.name;
    ASSERT_EQ(c.records.size(), caster.records.size()) << c.name;
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(c.records[i].first, caster.records[i].light) << c.name << ", record " << i;
      EXPECT_FLOAT_EQ(c.records[i].second, caster.records[i].intensity)
          << c.name << ", record " << i;
      // The flag stays set while a record fades out, so it does not tell whether the light still
      // touches the caster.
      EXPECT_EQ(ShadowRecord::kShown, caster.records[i].flags) << c.name << ", record " << i;
      EXPECT_EQ(7u, caster.records[i].caster) << c.name;
    }
  }
}

TEST(ShadowCasterTest, ARateOfZeroShowsAndHidesAtOnce) {
  ShadowCaster caster(ObjectHandle(7u));
  const std::vector<ObjectHandle> lamp = handles({40u});
  const std::vector<ObjectHandle> none;
  // With a rate of zero the step length does not matter: the record starts at full intensity.
  caster.update(&lamp, 0.0f, 0.1);
  ASSERT_EQ(1u, caster.records.size());
  EXPECT_FLOAT_EQ(1.0f, caster.records[0].intensity);
  caster.update(&none, 0.0f, 0.1);
  // The record goes in the same step that loses the light, without the extra step at zero
  // intensity that a timed fade has.
  EXPECT_TRUE(caster.records.empty());
}

TEST(SoftShadowsSetsTest, CastersStaySortedAndDuplicatesAreRefused) {
  // Without a scene the name in the log messages is empty, hence "scene []" in the expected texts.
  SoftShadows shadows(nullptr);
  auto fake = std::make_unique<FakeShadowWorld>();
  // A handle's value is its low 24 bits.
  fake->names[5u] = "crate_1";
  shadows.setWorld(std::move(fake));
  LogCapture log;
  EXPECT_TRUE(shadows.addCaster(ObjectHandle(9u)));
  // The high byte does not take part in the order: this handle sorts as 5, between 2 and 9, and
  // its name is found under 5.
  EXPECT_TRUE(shadows.addCaster(ObjectHandle(0x1000005u)));
  EXPECT_TRUE(shadows.addCaster(ObjectHandle(2u)));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(shadows.addCaster(ObjectHandle(0x1000005u)));
  EXPECT_TRUE(log.has("Shadow: Can't add shadow caster object [crate_1] to scene []: Already registered"));
  EXPECT_FALSE(shadows.addCaster(ObjectHandle(9u)));
  // The fake knows no name for handle 9, and the message then says "null".
  EXPECT_TRUE(log.has("Shadow: Can't add shadow caster object [null] to scene []: Already registered"));
  ASSERT_EQ(3u, shadows.casters().size());
  EXPECT_EQ(2u, shadows.casters()[0].handle.value());
  EXPECT_EQ(5u, shadows.casters()[1].handle.value());
  EXPECT_EQ(9u, shadows.casters()[2].handle.value());

  log.clear();
  EXPECT_TRUE(shadows.hasCaster(ObjectHandle(0x1000005u)));
  // The first call found the caster and took it out, so asking again gives false and two casters
  // are left. Neither call logs anything.
  EXPECT_FALSE(shadows.hasCaster(ObjectHandle(0x1000005u)));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(2u, shadows.casters().size());
}

TEST(SoftShadowsSetsTest, ReceiversAreUnorderedAndAMissingOneIsReported) {
  SoftShadows shadows(nullptr);
  shadows.setWorld(std::make_unique<FakeShadowWorld>());
  LogCapture log;
  for (uint32_t h : {3u, 1u, 8u}) EXPECT_TRUE(shadows.addReceiver(ObjectHandle(h)));
  EXPECT_FALSE(shadows.addReceiver(ObjectHandle(1u)));
  EXPECT_TRUE(log.has("Shadow: Can't add shadow receiver object [null] to scene []: Already registered"));
  // The last one moves into the place of the removed one.
  EXPECT_TRUE(shadows.removeReceiver(ObjectHandle(3u)));
  // Removing 3 from {3, 1, 8} puts 8 in its place and shortens the list, so the order of adding is
  // not kept.
  EXPECT_EQ(handles({8u, 1u}), shadows.receivers());
  EXPECT_FALSE(shadows.removeReceiver(ObjectHandle(42u)));
  // The missing receiver is reported by its handle in eight hex digits, and 42 is 0x2A.
  EXPECT_TRUE(log.has("Can't delete shadow receive [0000002A]"));
  shadows.clear();
  EXPECT_TRUE(shadows.receivers().empty());
}

// A caster 7 with records for lights 40 and 41, mid-fade, and receivers 3
// and 4.
void fillShadows(SoftShadows& shadows) {
  ASSERT_TRUE(shadows.addCaster(ObjectHandle(7u)));
  ASSERT_TRUE(shadows.addCaster(ObjectHandle(12u)));
  ShadowCaster& caster = *shadows.findCaster(ObjectHandle(7u));
  for (uint32_t light : {40u, 41u}) {
    ShadowRecord record;
    record.direction = Vector3(0.0f, -1.0f, 0.0f);
    // The light handle serves as z, so the two records differ in their eyes and a swap would show
    // in the bytes.
    record.eye = Vector3(1.0f, 15.0f, float(light));
    record.flags = ShadowRecord::kShown;
    record.caster = 7u;
    record.light = light;
    record.intensity = 0.5f;
    record.fadeStart = 0.0f;
    record.fadeTarget = 1.0f;
    // Half of a one second fade from 0 to 1 has passed, which agrees with the intensity of 0.5.
    record.fadeElapsed = 0.5;
    record.fadeDuration = 1.0;
    caster.insertRecord(record);
  }
  ASSERT_TRUE(shadows.addReceiver(ObjectHandle(3u)));
  ASSERT_TRUE(shadows.addReceiver(ObjectHandle(4u)));
}

// Spells out the layout by hand: a caster count, then for each caster its handle, record count and
// records, then a receiver count and the handles. It must stay independent of save, or a change of
// the format would go unnoticed. Cells and projections are not part of it.
std::string expectedSavedForm() {
  Bytes b;
  b.u32(2);
  b.u32(7).u32(2);
  for (uint32_t light : {40u, 41u}) {
    // One record is direction and eye (24 bytes), flags and two handles (12), intensity, fade
    // start and fade target (12), and two doubles for the elapsed and full fade time (16), so 64
    // in sum.
    b.f32(0.0f).f32(-1.0f).f32(0.0f);
    b.f32(1.0f).f32(15.0f).f32(float(light));
    b.u32(ShadowRecord::kShown).u32(7).u32(light);
    b.f32(0.5f).f32(0.0f).f32(1.0f);
    b.f64(0.5).f64(1.0);
  }
  b.u32(12).u32(0);
  b.u32(2).u32(3).u32(4);
  return b.str();
}

TEST(SoftShadowsSavedFormTest, TheSavedFormFollowsItsFieldTable) {
  SoftShadows shadows(nullptr);
  ASSERT_NO_FATAL_FAILURE(fillShadows(shadows));
  MemoryStream stream;
  const std::string expected = expectedSavedForm();
  // save returns the number of bytes it wrote.
  EXPECT_EQ(int32_t(expected.size()), shadows.save(stream));
  EXPECT_EQ(expected, streamBytes(stream));
  // Four counts and handles, then 64 bytes a record.
  EXPECT_EQ(size_t(4 + 8 + 2 * 64 + 8 + 4 + 8), expected.size());
}

TEST(SoftShadowsSavedFormTest, LoadedRecordsFinishTheirFadeWithinATenthOfASecond) {
  const std::string bytes = expectedSavedForm();
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  SoftShadows shadows(nullptr);
  // This caster is not in the saved form. It has to be gone afterwards, because a load replaces
  // the sets instead of adding to them.
  ASSERT_TRUE(shadows.addCaster(ObjectHandle(99u)));
  EXPECT_EQ(int32_t(bytes.size()), shadows.load(stream));
  ASSERT_EQ(2u, shadows.casters().size());
  EXPECT_EQ(nullptr, shadows.findCaster(ObjectHandle(99u)));
  ShadowCaster& caster = *shadows.findCaster(ObjectHandle(7u));
  ASSERT_EQ(2u, caster.records.size());
  for (const ShadowRecord& record : caster.records) {
    // The saved 0.5 of 1.0 seconds is dropped and the fade starts over with the short duration.
    // The saved intensity stays until the next update works out a new one.
    EXPECT_EQ(0.0, record.fadeElapsed);
    EXPECT_EQ(SoftShadows::kLoadedFadeDuration, record.fadeDuration);
    // The saved form holds no cell, so a loaded record waits for the next ranking to get one.
    EXPECT_FALSE(record.hasCell());
    EXPECT_FLOAT_EQ(0.5f, record.intensity);
  }
  EXPECT_EQ(handles({3u, 4u}), shadows.receivers());

  const std::vector<ObjectHandle> lights = handles({40u, 41u});
  caster.update(&lights, SoftShadows::kFadeRate, 0.05);
  // Half of the tenth of a second has passed on a fade that still runs from the saved start 0 to
  // 1, so the intensity is 0.5. Had the fade begun at the loaded intensity, it would be 0.75.
  EXPECT_FLOAT_EQ(0.5f, caster.records[0].intensity);
  caster.update(&lights, SoftShadows::kFadeRate, 0.05);
  EXPECT_FLOAT_EQ(1.0f, caster.records[0].intensity);
  // A negative elapsed time marks a fade that has finished.
  EXPECT_LT(caster.records[0].fadeElapsed, 0.0);
}

TEST(SoftShadowsSavedFormTest, CountsBeyondTheBytesLeftFailTheLoad) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"casters", Bytes().u32(0x10000000u).str()},
      {"records", Bytes().u32(1).u32(7).u32(1000).str()},
      {"receivers", Bytes().u32(0).u32(3).u32(1).str()},
      {"duplicate caster", Bytes().u32(2).u32(7).u32(0).u32(7).u32(0).u32(0).str()},
      {"cut", expectedSavedForm().substr(0, 60)},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.bytes.data(), int32_t(c.bytes.size()));
    SoftShadows shadows(nullptr);
    LogCapture log;
    EXPECT_LT(shadows.load(stream), 0) << c.name;
    EXPECT_TRUE(log.has("Scene []: can't load soft shadows: the saved form is damaged")) << c.name;
    // The sets are empty after a failure, even where the damage comes after entries that could be
    // read, so a caller does not meet a half-loaded state.
    EXPECT_TRUE(shadows.casters().empty()) << c.name;
    EXPECT_TRUE(shadows.receivers().empty()) << c.name;
  }
}

TEST(SoftShadowsSavedFormTest, MutatedSavedFormsLoadOrFailCleanly) {
  const std::string original = expectedSavedForm();
  // A fixed seed makes the same 2000 forms in each run, so a failing round can be repeated.
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // and 24 bits remain.
    return (seed >> 8) & 0xFFFFFFu;
  };
  LogCapture log;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = original;
    const int flips = 1 + int(next() % 4);
    for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] = char(next() & 0xFF);
    // Every third round also cuts the form to a length from 0 up to its full size, so an empty
    // stream can occur as well.
    if (round % 3 == 0) bytes.resize(next() % (bytes.size() + 1));
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    SoftShadows shadows(nullptr);
    const int32_t result = shadows.load(stream);
    // Either outcome is allowed, as a changed float still loads. What is checked is the state left
    // behind.
    if (result < 0) {
      EXPECT_TRUE(shadows.casters().empty());
      continue;
    }
    EXPECT_LE(result, int32_t(bytes.size()));
    for (size_t i = 1; i < shadows.casters().size(); ++i) {
      // Strictly ascending keys show two things at once: the casters are sorted, and no two share
      // their low 24 bits. Lookups by handle depend on that order.
      EXPECT_LT(shadowKey(shadows.casters()[i - 1].handle.value()),
                shadowKey(shadows.casters()[i].handle.value()));
    }
  }
}

// Where the projection takes a world point: clip x and y.
void project(const ShadowRecord& record, const Vector3& p, float& x, float& y) {
  const platform::D3DMATRIX& m = record.projection;
  x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
}

TEST(ShadowProjectionTest, TheAnchorLandsInTheMiddleOfTheCell) {
  ShadowRecord record;
  record.cellLeft = 0.5f;
  record.cellTop = 0.25f;
  record.cellWidth = 0.25f;
  record.cellHeight = 0.25f;
  const Vector3 anchor(2.0f, 0.0f, 3.0f);
  const Vector3 light(2.0f, 10.0f, 3.0f);
  // The vector runs from the light to the anchor, here (0, -10, 0). Its length must not matter, as
  // the direction is expected to be a unit vector.
  const Vector3 towards(anchor.x - light.x, anchor.y - light.y, anchor.z - light.z);
  // Without bounds: a 1 x 1 x 1 fallback, the eye 0.8 * sqrt(3) above.
  computeShadowProjection(record, anchor, towards, nullptr, Vector3(1.0f, 1.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(-1.0f, record.direction.y);
  // The fallback box of 1 x 1 x 1 has the diagonal sqrt(3). The factor 0.8 makes this about 1.386,
  // which is both the eye's distance and half the width of the view.
  const float s = 0.8f * std::sqrt(3.0f);
  EXPECT_NEAR(s, record.eye.y, 1e-5);
  EXPECT_EQ(0.0f, record.depthRange);
  float x = 0.0f, y = 0.0f;
  project(record, anchor, x, y);
  // Doubling and subtracting 1 takes the cell's left edge from 0..1 to clip space, and adding the
  // cell width moves on by half a cell there. That gives 0.25 for x and, with the same formula and
  // no change of sign, -0.25 for y.
  EXPECT_NEAR(2.0f * 0.5f - 1.0f + 0.25f, x, 1e-5);
  EXPECT_NEAR(2.0f * 0.25f - 1.0f + 0.25f, y, 1e-5);
  // A point s away sideways lands on the cell's edge.
  project(record, Vector3(anchor.x + s, 0.0f, anchor.z), x, y);
  // Straight below the light the view's sideways axes may point along either world axis, so the
  // shift may show in x or in y. The sum accepts both, and 0.25 is half the cell in clip space.
  EXPECT_NEAR(0.25f, std::fabs(x - 0.25f) + std::fabs(y + 0.25f), 1e-4);
}

TEST(ShadowProjectionTest, BoundsSeenFromTheLightSetTheEyeDepthAndSize) {
  ShadowRecord record;
  // The cell covers the whole target, so its middle is at clip 0 and its edges are at -1 and 1.
  record.cellWidth = 1.0f;
  record.cellHeight = 1.0f;
  const Vector3 anchor(0.0f, 0.0f, 0.0f);
  // A directional light along -z: the view looks down its third axis.
  const ShadowBounds bounds = [](const Matrix34& toSpace, Vector3& min, Vector3& max) {
    // A box from (-1, -2, -1) to (1, 2, 1) in the world.
    min = Vector3(1e9f, 1e9f, 1e9f);
    max = Vector3(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i choose the sides, so the eight values visit each corner once: i =
      // 5 gives (1, -2, 1).
      Vector3 p((i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 1.0f : -1.0f);
      toSpace.transformPoint(p);
      min = Vector3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
      max = Vector3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
    }
    return true;
  };
  computeShadowProjection(record, anchor, Vector3(0.0f, 0.0f, -2.0f), bounds,
                          Vector3(1.0f, 1.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(-1.0f, record.direction.z);
  // Along the light the box is 2 deep, from z = -1 to z = 1, and the extra 0.5 is added to that.
  EXPECT_NEAR(2.0f + 0.5f, record.depthRange, 1e-5);
  // The eye sits on the box's near face (plus the extra offset), centred.
  EXPECT_NEAR(0.0f, record.eye.x, 1e-5);
  EXPECT_NEAR(0.0f, record.eye.y, 1e-5);
  // The face nearest to the light is at z = 1, and the extra 0.5 moves the eye back to 1.5.
  EXPECT_NEAR(1.5f, record.eye.z, 1e-5);
  float x = 0.0f, y = 0.0f;
  // Across the light the box measures 2 by 4, with the diagonal sqrt(4 + 16). The depth is left
  // out, or the root would be of 24. A point 0.8 of that diagonal away, about 3.58, has to land on
  // the edge of the cell.
  project(record, Vector3(0.0f, 0.8f * std::sqrt(20.0f), 0.0f), x, y);
  EXPECT_NEAR(1.0f, std::fabs(x) + std::fabs(y), 1e-4);
}

}  // namespace
