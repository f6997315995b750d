// The holders of scene content: the nine kind descriptors, the set-up with
// its file lookup and report, and the pending device work that leaves the
// allocated and data marks as they were.
#include "world/scene_holders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/world/scene_world_fixture.h"

namespace {

TEST(SceneHolderKinds, TheNineDescriptors) {
  struct Row {
    SceneHolderKind kind;
    const char* title;
    const char* item;
    const char* extension;
    const char* data;
    const char* source;
  };
  const Row rows[] = {
      {SceneHolderKind::Waypoints, "waypoints data", "waypoints", ".wp", "", ".txt"},
      {SceneHolderKind::Actions, "actions data", "actions", ".as", "", ".txt"},
      {SceneHolderKind::Model, "model", "object", ".mh4", ".mx4", ""},
      {SceneHolderKind::Particle, "particle data", "particle", ".effect", "", ".xls"},
      {SceneHolderKind::Sprite, "sprite data", "sprite", ".sprite", "", ""},
      {SceneHolderKind::PathGrid, "pathfind", "grid", ".grid", "", ""},
      {SceneHolderKind::Dialog, "dialog", "dialog", ".dlg", "", ".xls"},
      {SceneHolderKind::Rain, "rain data", "rain", ".rain", ".raindata", ".xls"},
      {SceneHolderKind::Sky, "sky data", "sky", ".sky", "", ".txt"},
  };
  static_assert(sizeof(rows) / sizeof(rows[0]) == kSceneHolderKinds, "one row per kind");
  for (const Row& row : rows) {
    const ResourceKind& kind = sceneHolderKind(row.kind);
    SCOPED_TRACE(row.title);
    EXPECT_STREQ(row.title, kind.title);
    EXPECT_STREQ(row.item, kind.referrerWord);
    EXPECT_STREQ(row.extension, kind.headerExtension);
    EXPECT_STREQ("", kind.headerCompanionExtension);
    EXPECT_STREQ(row.data, kind.dataExtension);
    EXPECT_STREQ(row.source, kind.sourceExtension);
    EXPECT_STREQ("", kind.group);
  }
}

// The seam world's package holds the model "crate" and nothing else of
// these kinds.
class SceneHolderSetUpTest : public SeamWorldTest {};

TEST_F(SceneHolderSetUpTest, AMissingFileIsMarkedAndReportedOnRequest) {
  ASSERT_TRUE(databaseReady);
  struct Case {
    const ResourceKind* kind;
    const char* name;
    bool report;
    bool missing;
    // Null: no failure line may be logged.
    const char* message;
  };
  // The message is built from the descriptor and the name: title "sprite data" and extension
  // ".sprite" with "crate" give the first one. The package has a model file for "crate" but no
  // sprite file, so one name is found for one kind and missed for another.
  const Case cases[] = {
      {&kSpriteResourceKind, "crate", true, true,
       "Fail while create sprite data [crate]: Resource file [crate.sprite] not found"},
      {&kSpriteResourceKind, "crate", false, true, nullptr},
      {&kModelResourceKind, "crate", true, false, nullptr},
      {&kPathGridResourceKind, "harbor", true, true,
       "Fail while create pathfind [harbor]: Resource file [harbor.grid] not found"},
      // A kind without a file extension never misses its file.
      {&kLightResourceKind, "harbor.lamp", true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->title) + " " + c.name + (c.report ? " reported" : ""));
    // A fresh capture for each case: the first two differ just in the report flag, and the first
    // one's message would spoil the second.
    LogCapture log;
    ResourceHolderBase holder(*c.kind, "old");
    // Marks left from an earlier use. The loaded mark has to go in both outcomes, while busy is
    // set afterwards just when the file is missing.
    holder.flags = ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kBusy;
    EXPECT_EQ(!c.missing, initSceneHolder(holder, c.name, c.report));
    EXPECT_STREQ(c.name, holder.name());
    EXPECT_EQ(c.missing ? ResourceHolderBase::kBusy : 0u, holder.flags);
    if (c.message) {
      EXPECT_EQ(1, log.count(c.message));
    } else {
      EXPECT_FALSE(log.contains("Fail while create"));
    }
  }
}

TEST(SceneHolderSetUp, ALongNameKeepsItsFirst255Characters) {
  ResourceHolderBase holder(kDialogResourceKind, "");
  const std::string name(300, 'd');
  // The result is ignored, as the name is stored whether or not the file is found.
  initSceneHolder(holder, name.c_str(), false);
  EXPECT_EQ(name.substr(0, 255), holder.name());
}

// Notes the calls as text in the order they come, the allocation with its argument, so a test can
// compare the whole sequence at once.
class RecordingWork : public HolderDeviceWork {
 public:
  void allocateElements(int32_t argument) override {
    calls.push_back("allocate " + std::to_string(argument));
  }
  void checkElementsReady() override { calls.push_back("ready"); }
  void resetElements() override { calls.push_back("reset"); }
  std::vector<std::string> calls;
};

TEST(HolderDeviceState, RunsThePendingWorkAndKeepsTheAllocatedAndDataMarks) {
  constexpr uint32_t kAllocated = ResourceHolderBase::kAllocated;
  constexpr uint32_t kSecond = ResourceHolderBase::kSecondAllocation;
  constexpr uint32_t kData = ResourceHolderBase::kDataInMemory;
  constexpr uint32_t kHeader = ResourceHolderBase::kHeaderLoaded;
  struct Case {
    uint32_t before;
    std::vector<std::string> calls;
    uint32_t after;
  };
  // The allocated mark asks for the allocation, the second mark for the readiness check and the
  // data mark for the reset, in that order. With all three set, the three steps run and the second
  // mark is the one cleared; with the second mark alone, the check runs and the flags end at 0.
  // The header mark asks for nothing.
  const Case cases[] = {
      {0, {}, 0},
      {kHeader, {}, kHeader},
      {kHeader | kData, {"reset"}, kHeader | kData},
      {kHeader | kData | kAllocated, {"allocate 3", "reset"}, kHeader | kData | kAllocated},
      {kHeader | kData | kAllocated | kSecond,
       {"allocate 3", "ready", "reset"},
       kHeader | kData | kAllocated},
      {kSecond, {"ready"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ResourceHolderBase holder(kModelResourceKind, "crate");
    holder.flags = c.before;
    RecordingWork work;
    EXPECT_TRUE(refreshHolderDeviceState(holder, &work, 3));
    EXPECT_EQ(c.calls, work.calls);
    EXPECT_EQ(c.after, holder.flags);
    // Compares with the state before, not with the table, so a row that expects the allocated mark
    // to change fails here.
    EXPECT_EQ(c.before & kAllocated, holder.flags & kAllocated);
  }
}

TEST(HolderDeviceState, AResourceWithoutDeviceWorkOnlyLosesTheSecondMark) {
  ResourceHolderBase holder(kSpriteResourceKind, "screen");
  holder.flags = ResourceHolderBase::kAllocated | ResourceHolderBase::kSecondAllocation |
                 ResourceHolderBase::kDataInMemory;
  // Null work is accepted: the marks would ask for steps, but there is nothing to run them, and
  // the call still succeeds.
  EXPECT_TRUE(refreshHolderDeviceState(holder, nullptr, 0));
  EXPECT_EQ(ResourceHolderBase::kAllocated | ResourceHolderBase::kDataInMemory, holder.flags);
}

}  // namespace
