// The object section of a saved game: bytes against the field tables, loading
// through a test facade under the old handles, and the records the loader
// refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/object_repository.h"
#include "render/resource_services.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}

std::string text8(const std::string& s) { return std::string(1, char(s.size())) + s; }

// An unlinked record: the header, the test payload (u32, u8-length instance
// name), then a link with target 0, a zero transform and no bone.
std::string plainRecord(uint32_t type, uint32_t owner, uint32_t index, uint32_t parameter,
                        const std::string& resource, uint32_t payload,
                        const std::string& instance) {
  return le32(type) + le32(owner) + le32(index) + le32(parameter) + text8(resource) +
         le32(payload) + text8(instance) + le32(0) + std::string(48, '\0') + hex("00 00");
}

class ProgressRecorder : public ResourceGameCoreService {
 public:
  ProgressRecorder() : m_previous(resourceServices().gameCore) {
    resourceServices().gameCore = this;
  }
  ~ProgressRecorder() override { resourceServices().gameCore = m_previous; }
  platform::CriticalSection& loaderSection() override { return m_section; }
  void progressStep(int stage, float fraction) override { steps.push_back({stage, fraction}); }

  std::vector<std::pair<int, float>> steps;

 private:
  ResourceGameCoreService* m_previous;
  platform::CriticalSection m_section;
};

struct Table {
  TestObject* at[11] = {};
};

// Ten slots; the objects of handles 2 and 7 deleted; the model of handle 6
// follows bone "hand" of the model of handle 1.
Table buildTable() {
  Table t;
  const ObjectHandle scene(3u);
  t.at[1] = new TestObject(GameObjectType_MODEL, "m1", "ma", scene);
  t.at[2] = new TestObject(GameObjectType_MODEL, "gone", "g", scene);
  t.at[3] = new TestObject(GameObjectType_SCENE, "sc", "s");
  t.at[4] = new TestObject(GameObjectType_PARTICLE, "pt", "p", scene);
  t.at[5] = new TestObject(GameObjectType_LIGHT, "lt", "l", scene);
  t.at[6] = new TestObject(GameObjectType_MODEL, "m2", "mb", scene);
  t.at[7] = new TestObject(GameObjectType_SPRITE, "gone", "g", scene);
  t.at[8] = new TestObject(GameObjectType_SPRITE, "sp", "sp", scene);
  t.at[9] = new TestObject(GameObjectType_GRID, "gr", "gd", scene);
  t.at[10] = new TestObject(GameObjectType_SOUND, "sd", "so", ObjectHandle(), 3);
  for (int i = 1; i <= 10; ++i) t.at[i]->payload = uint32_t(i) * 16;
  Matrix34 local(1.0f);
  local.t = Vector3(1.0f, 2.0f, 3.0f);
  t.at[6]->link().set(t.at[1], local, "hand");
  delete t.at[2];
  delete t.at[7];
  t.at[2] = t.at[7] = nullptr;
  return t;
}

std::string expectedSection() {
  const std::string scene = hex("03 00 00 00  00 00 00 00  03 00 00 00  00 00 00 00") + hex("02") +
                            "sc" + hex("30 00 00 00") + hex("01") + "s" + hex("00 00 00 00") +
                            std::string(48, '\0') + hex("00 00");
  const std::string linkedModel =
      hex("01 00 00 00  03 00 00 00  06 00 00 00  00 00 00 00") + hex("02") + "m2" +
      hex("60 00 00 00") + hex("02") + "mb" +
      hex("01 00 00 00"                            // target: handle 1
          "00 00 80 3f  00 00 00 00  00 00 00 00"  // x axis
          "00 00 00 00  00 00 80 3f  00 00 00 00"  // y axis
          "00 00 00 00  00 00 00 00  00 00 80 3f"  // z axis
          "00 00 80 3f  00 00 00 40  00 00 40 40"  // translation 1, 2, 3
          "04 00") +
      "hand";
  return hex("0a 00 00 00") + scene +                               // 10 slots
         plainRecord(0, 3, 4, 0, "pt", 0x40, "p") +                 // particle
         plainRecord(1, 3, 1, 0, "m1", 0x10, "ma") + linkedModel +  // models
         plainRecord(9, 3, 5, 0, "lt", 0x50, "l") +                 // light
         plainRecord(11, 3, 8, 0, "sp", 0x80, "sp") +               // sprite
         plainRecord(12, 3, 9, 0, "gr", 0x90, "gd") +               // grid
         plainRecord(7, 0, 10, 3, "sd", 0xa0, "so") +               // sound on channel 3
         hex("10 00 00 00");
}

int32_t loadSection(const std::string& bytes) {
  MemoryStream s(bytes.data(), int32_t(bytes.size()));
  return g_objects->load(s);
}

std::string saveSection() {
  MemoryStream s;
  EXPECT_GE(g_objects->save(s), 0);
  return streamBytes(s);
}

TEST(ObjectSection, IsWrittenFieldByFieldInKindOrder) {
  RepositoryScope scope;
  buildTable();
  MemoryStream s;
  const int32_t n = g_objects->save(s);
  const std::string expected = expectedSection();
  EXPECT_EQ(int32_t(expected.size()), n);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));
}

TEST(ObjectSection, LoadingGivesEveryObjectItsOldHandle) {
  const std::string section = expectedSection();
  RepositoryScope scope;
  TestObjectFactory factory;
  ProgressRecorder progress;
  LogCapture log;
  ASSERT_EQ(int32_t(section.size()), loadSection(section));
  EXPECT_TRUE(log.messages().empty()) << log.texts().front();

  const struct {
    uint32_t handle;
    GameObjectType type;
    const char* resource;
    const char* instance;
    uint32_t owner;
    uint32_t parameter;
  } objects[] = {
      {3, GameObjectType_SCENE, "sc", "s", 0, 0},  {4, GameObjectType_PARTICLE, "pt", "p", 3, 0},
      {1, GameObjectType_MODEL, "m1", "ma", 3, 0}, {6, GameObjectType_MODEL, "m2", "mb", 3, 0},
      {5, GameObjectType_LIGHT, "lt", "l", 3, 0},  {8, GameObjectType_SPRITE, "sp", "sp", 3, 0},
      {9, GameObjectType_GRID, "gr", "gd", 3, 0},  {10, GameObjectType_SOUND, "sd", "so", 0, 3},
  };
  ASSERT_EQ(8u, factory.requests.size());
  for (size_t i = 0; i < 8; ++i) {
    const auto& o = objects[i];
    EXPECT_EQ(o.type, factory.requests[i].type) << i;
    EXPECT_EQ(o.resource, factory.requests[i].name) << i;
    EXPECT_EQ(o.owner, factory.requests[i].owner) << i;
    EXPECT_EQ(o.parameter, factory.requests[i].parameter) << i;
    auto* loaded = static_cast<TestObject*>(ObjectHandle(o.handle).get());
    ASSERT_NE(nullptr, loaded) << o.handle;
    EXPECT_EQ(o.handle, loaded->handle().index());
    EXPECT_EQ(o.type, loaded->objectType());
    EXPECT_STREQ(o.resource, loaded->resourceName());
    EXPECT_EQ(o.instance, loaded->instance);
    EXPECT_EQ(o.handle * 16, loaded->payload);
  }
  const ObjectLink& link = ObjectHandle(6u).get()->link();
  EXPECT_EQ(1u, link.target().index());
  EXPECT_STREQ("hand", link.boneName());
  EXPECT_EQ(3.0f, link.local().t.z);
  EXPECT_EQ(1.0f, link.local().axes.row[1].y);

  // A progress step with stage 16 and weight 0 before every record and
  // before the end marker.
  ASSERT_EQ(9u, progress.steps.size());
  for (const auto& step : progress.steps) {
    EXPECT_EQ(16, step.first);
    EXPECT_EQ(0.0f, step.second);
  }

  // Writing the loaded table gives the same section back.
  EXPECT_EQ(hexOf(section), hexOf(saveSection()));
  // The unused slots are reused from the highest down, then the table grows.
  for (uint32_t next : {7u, 2u, 11u}) {
    EXPECT_EQ(next, (new TestObject(GameObjectType_MODEL, "new"))->handle().index());
  }
}

TEST(ObjectSection, ATableReleasedAndLoadedAgainHoldsOnlyTheSection) {
  const std::string section = expectedSection();
  RepositoryScope scope;
  TestObjectFactory factory;
  ProgressRecorder progress;
  struct Case {
    const char* what;
    int32_t before;  // objects in the table before its release
  };
  // Longer and shorter tables than the section's ten slots, and none.
  const Case cases[] = {{"none", 0}, {"forty", 40}, {"three", 3}, {"ten", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < c.before; ++i) new TestObject(GameObjectType_MODEL, "old", "o");
    {
      LogCapture log;
      g_objects->releaseAll();
    }
    EXPECT_EQ(0, g_objects->count());
    EXPECT_EQ(0, g_objects->freeCount());
    EXPECT_EQ(0, g_objects->liveCount());
    LogCapture log;
    ASSERT_EQ(int32_t(section.size()), loadSection(section));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(10, g_objects->count());
    EXPECT_EQ(8, g_objects->liveCount());
    EXPECT_EQ(2, g_objects->freeCount());
    // Nothing of the longer table is left past the section's slots.
    EXPECT_EQ(nullptr, g_objects->liveObject(11));
    EXPECT_EQ(nullptr, g_objects->liveObject(2));
    EXPECT_EQ(hexOf(section), hexOf(saveSection()));
    for (uint32_t next : {7u, 2u, 11u, 12u}) {
      EXPECT_EQ(next, (new TestObject(GameObjectType_MODEL, "new"))->handle().index());
    }
    g_objects->releaseAll();
  }
}

// Each refusal is one logged line naming the section's field or the record
// (its place in the section) and what was wrong with it.
TEST(ObjectSection, RecordsTheLoaderRefuses) {
  // Freed slots beyond what the records can fill that any table may have.
  const uint32_t kFreed = 65536;
  // The record of the test object "m" that the factory makes.
  const std::string model = plainRecord(1, 0, 1, 0, "m", 0, "m");
  const std::string third = plainRecord(1, 0, 3, 0, "m", 0, "m");
  const struct {
    const char* what;
    std::string section;
    const char* message;
    int32_t tableAtMost;
  } cases[] = {
      {"kind 14", hex("02 00 00 00") + plainRecord(14, 0, 1, 0, "x", 0, "x") + hex("10 00 00 00"),
       "Can't load object: save file data is broken: record [1] has the unknown kind [14]", 2},
      {"kind 4", hex("02 00 00 00") + plainRecord(4, 0, 1, 0, "x", 0, "x") + hex("10 00 00 00"),
       " Invalid game object type. Load stream corrupted", 2},
      {"trigger", hex("02 00 00 00") + plainRecord(5, 0, 1, 7, "tr", 0, "t") + hex("10 00 00 00"),
       "Can't find parent scene for trigger [tr] for loading", 2},
      {"no slot count", hex("02 00 00"),
       "Can't load objects: the section ends before its slot count", 0},
      {"2^24 slots", hex("00 00 00 01  10 00 00 00"),
       "Can't load objects: slot count [16777216] is more than handles can name", 0},
      {"2^32-1 slots", hex("ff ff ff ff  10 00 00 00"),
       "Can't load objects: slot count [4294967295] is more than handles can name", 0},
      // The largest table handles can name, behind one record: 16 million
      // slots are never sized for it.
      {"2^24-1 slots", hex("ff ff ff 00") + model + hex("10 00 00 00"),
       "Can't load objects: slot count [16777215] is more than the 1 records that the 82 bytes "
       "after it can hold and 65536 freed slots",
       0},
      {"one slot more than the bytes can fill and the freed slots",
       le32(kFreed + 2) + model + hex("10 00 00 00"),
       "Can't load objects: slot count [65538] is more than the 1 records that the 82 bytes after "
       "it can hold and 65536 freed slots",
       0},
      {"index 0", hex("02 00 00 00") + plainRecord(1, 0, 0, 0, "m", 0, "m") + hex("10 00 00 00"),
       "Can't load object record [1]: model [m]: index [0] names no unused slot of the table of 2",
       2},
      {"index past the table",
       hex("02 00 00 00") + plainRecord(1, 0, 3, 0, "m", 0, "m") + hex("10 00 00 00"),
       "Can't load object record [1]: model [m]: index [3] names no unused slot of the table of 2",
       2},
      {"repeated index",
       hex("02 00 00 00") + plainRecord(1, 0, 2, 0, "m", 0, "m") +
           plainRecord(1, 0, 2, 0, "m", 0, "n") + hex("10 00 00 00"),
       "Can't load object record [2]: model [m]: index [2] names no unused slot of the table of 2",
       2},
      {"cut in the owner", hex("02 00 00 00") + model.substr(0, 9),
       "Can't load object record [1]: the model record ends in its owner, index and creation "
       "parameter",
       2},
      {"cut in the resource name", hex("02 00 00 00") + model.substr(0, 17),
       "Can't load object record [1]: the model record ends in its resource name", 2},
      // The second record, for the third slot: a swap of record and index shows.
      {"cut inside the payload",
       hex("03 00 00 00") + plainRecord(1, 0, 1, 0, "k", 0, "k") + third.substr(0, 20),
       "Can't load object record [2]: model [m] index [3]: its saved payload is broken", 3},
      {"cut inside the link",
       hex("03 00 00 00") + plainRecord(1, 0, 1, 0, "k", 0, "k") + third.substr(0, 40),
       "Can't load object record [2]: model [m] index [3]: its link is broken", 3},
      {"no end marker", hex("02 00 00 00") + model,
       "Can't load object record [2]: the section ends before its kind or end marker", 2},
  };
  for (const auto& c : cases) {
    RepositoryScope scope;
    TestObjectFactory factory;
    LogCapture log;
    EXPECT_LT(loadSection(c.section), 0) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what << ::testing::PrintToString(log.texts());
    // One line says why; the loader adds none of its own for it.
    EXPECT_EQ(1u, log.texts().size()) << c.what << ::testing::PrintToString(log.texts());
    // The table is never sized past what the bytes can fill.
    EXPECT_LE(scope.repository.count(), c.tableAtMost) << c.what;
    // A refused repeat leaves the first object of that index in place.
    if (std::string(c.what) == "repeated index") {
      auto* first = static_cast<TestObject*>(ObjectHandle(2u).get());
      ASSERT_NE(nullptr, first);
      EXPECT_EQ("m", first->instance);
      EXPECT_EQ(1, scope.repository.liveCount());
    }
    EXPECT_EQ(0, scope.repository.requestedIndex()) << c.what;
  }
}

// Freed slots have no record, so a table longer than its records loads: by
// as many slots as its records' bytes could fill, and by the freed slots
// any table may have besides.
TEST(ObjectSection, ATableLongerThanItsRecordsLoadsWithinItsBytesAndFreedSlots) {
  const std::string model = plainRecord(1, 0, 1, 0, "m", 0, "m");
  const struct {
    const char* what;
    uint32_t slots;
    std::string records;
  } cases[] = {
      {"no record, every slot freed", 65536, ""},
      {"one record, every other slot freed", 65537, model},
      {"two records of 78 bytes fill two slots", 65538, model + plainRecord(1, 0, 2, 0, "n", 0, "n")},
  };
  for (const auto& c : cases) {
    RepositoryScope scope;
    TestObjectFactory factory;
    LogCapture log;
    const std::string section = le32(c.slots) + c.records + hex("10 00 00 00");
    EXPECT_EQ(int32_t(section.size()), loadSection(section)) << c.what;
    EXPECT_EQ(int32_t(c.slots), scope.repository.count()) << c.what;
    EXPECT_EQ(int32_t(c.slots) - scope.repository.liveCount(), scope.repository.freeCount())
        << c.what;
    EXPECT_TRUE(log.texts().empty()) << c.what << ::testing::PrintToString(log.texts());
    LogCapture quiet;
    scope.repository.releaseAll();
  }
}

// A payload reader that explains its own refusal is not explained again;
// one that says nothing is named by the loader.
TEST(ObjectSection, APayloadRefusalIsExplainedOnce) {
  for (bool explains : {true, false}) {
    RepositoryScope scope;
    TestObjectFactory factory;
    factory.refusePayloads = true;
    factory.payloadRefusal = explains ? "Can't load test object [m]: payload 7 is refused" : "";
    LogCapture log;
    const std::string section =
        hex("01 00 00 00") + plainRecord(1, 0, 1, 0, "m", 7, "m") + hex("10 00 00 00");
    EXPECT_LT(loadSection(section), 0) << explains;
    ASSERT_EQ(1u, log.texts().size()) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(explains ? "Can't load test object [m]: payload 7 is refused"
                       : "Can't load object record [1]: model [m] index [1]: its saved payload is "
                         "broken",
              log.texts()[0]);
  }
}

TEST(ObjectSection, KindsWithoutAFactoryFailWithTheFacadeMessage) {
  const struct {
    GameObjectType type;
    const char* message;
  } cases[] = {
      {GameObjectType_PARTICLE, "Can't create particle [r] for loading"},
      {GameObjectType_MODEL, "Can't create model [r] for loading"},
      {GameObjectType_SCENE, "Can't create scene [r] for loading"},
      {GameObjectType_SOUND, "Can't create sound [r] for loading"},
      {GameObjectType_LIGHT, "Can't create light [r] for loading"},
      {GameObjectType_DIALOG, "Can't create dialog [r] for loading"},
      {GameObjectType_SPRITE, "Can't create sprite [r] for loading"},
      {GameObjectType_GRID, "Can't create grid [r] for loading"},
      {GameObjectType_SFMODULE, "Can't create sfmodule [r] for loading"},
  };
  for (const auto& c : cases) {
    RepositoryScope scope;
    LogCapture log;
    const std::string section =
        hex("01 00 00 00") + plainRecord(c.type, 0, 1, 0, "r", 0, "i") + hex("10 00 00 00");
    EXPECT_EQ(-1, loadSection(section)) << c.message;
    EXPECT_TRUE(log.has(c.message)) << c.message;
    EXPECT_EQ(0, scope.repository.requestedIndex());
    // The request died with the failed creation.
    EXPECT_EQ(2u, (new TestObject(GameObjectType_MODEL, "later"))->handle().index());
  }
}

TEST(ObjectSection, ATriggerIsRefusedEvenWithItsScene) {
  RepositoryScope scope;
  TestObjectFactory factory;
  LogCapture log;
  const std::string section = hex("02 00 00 00") + plainRecord(3, 0, 1, 0, "sc", 0, "s") +
                              plainRecord(5, 1, 2, 0, "tr", 0, "t") + hex("10 00 00 00");
  EXPECT_EQ(-1, loadSection(section));
  EXPECT_TRUE(log.has("Invalid trigger type [tr] for loading"));
}

TEST(ObjectSection, ATableThatStillHoldsObjectsIsNotLoaded) {
  RepositoryScope scope;
  TestObjectFactory factory;
  TestObject* kept = new TestObject(GameObjectType_MODEL, "kept");
  LogCapture log;
  EXPECT_EQ(-1, loadSection(hex("05 00 00 00  10 00 00 00")));
  EXPECT_TRUE(log.has("Can't load objects: object repository is not empty"));
  EXPECT_EQ(1, scope.repository.count());
  EXPECT_EQ(kept, ObjectHandle(1u).get());
}

TEST(ObjectSection, AnEmptyTableIsItsLengthAndTheEndMarker) {
  RepositoryScope scope;
  EXPECT_EQ(hexOf(hex("00 00 00 00  10 00 00 00")), hexOf(saveSection()));
  // All slots freed: the length stays, no records.
  delete new TestObject(GameObjectType_MODEL, "a");
  EXPECT_EQ(hexOf(hex("01 00 00 00  10 00 00 00")), hexOf(saveSection()));
  scope.repository.releaseAll();
  EXPECT_EQ(8, loadSection(hex("03 00 00 00  10 00 00 00")));
  EXPECT_EQ(3, scope.repository.count());
  EXPECT_EQ(3, scope.repository.freeCount());
  EXPECT_EQ(3u, (new TestObject(GameObjectType_MODEL, "a"))->handle().index());
}

}  // namespace
