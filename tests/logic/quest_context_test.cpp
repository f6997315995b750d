// The quest data manager over a file database holding ".quest" packages in
// the groups "logic" and "shared", and the quest contexts built from them:
// the merging order, the "shared" quests, a damaged package, the second
// header load and the messages of a build.
#include "logic/quest_data_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/memory_stream.h"
#include "tests/files/database_fixture.h"
#include "tests/support/golden_bytes.h"

namespace {

// The package bytes, field by field as stored.
std::string qcU32(uint32_t v) {
  // Little-endian whatever the machine: the lowest byte comes first, so 5 becomes 05 00 00 00 and
  // 0x0102 becomes 02 01 00 00.
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xff);
  return out;
}
// One length byte and then the text without a closing zero, so a text may have at most 255
// characters.
std::string qcText8(const std::string& s) { return std::string(1, char(s.size())) + s; }
// A two-byte length whose high byte is fixed at zero, so this helper too is right only up to 255
// characters.
std::string qcText16(const std::string& s) {
  return std::string(1, char(s.size())) + std::string(1, '\0') + s;
}
// A call of `function` with its first argument.
std::string qcCall(const std::string& function, const std::string& arg1 = "") {
  // The five texts are the function, the module and three arguments. qcCall("say", "a1") takes 5 +
  // 2 + 4 + 2 + 2 = 15 bytes.
  return qcText16(function) + qcText16("") + qcText16(arg1) + qcText16("") + qcText16("");
}
// An event of calls of `function` with the arguments.
std::string qcEvent(const std::string& name, const std::vector<std::string>& args) {
  // Makes one call of "say" for each argument, so the number of arguments is also the call count.
  // An empty list gives an event without calls.
  std::string out = qcText8(name) + qcU32(uint32_t(args.size()));
  for (const std::string& arg : args) out += qcCall("say", arg);
  return out;
}
// A group of one object whose one action has one case without rule lines
// calling `command`.
std::string qcGroup(const std::string& object, const std::string& action,
                    const std::string& command) {
  // The object name fills a block of 128 bytes padded with zeros. It must not be longer than that,
  // or the subtraction wraps around. The counts that follow stand for one action, one case, no
  // rule lines and one command.
  return qcU32(1) + object + std::string(128 - object.size(), '\0') + qcU32(1) +
         qcText8(action) + qcU32(1) + qcText8("case") + qcU32(0) + qcU32(1) + qcCall(command);
}
std::string qcQuest(const std::string& name, const std::vector<std::string>& events,
                    const std::vector<std::string>& groups = {}) {
  // The events come first and the groups after them, each list behind its own count. A quest
  // without groups still stores a count of zero.
  std::string out = qcText8(name) + qcU32(uint32_t(events.size()));
  for (const std::string& e : events) out += e;
  out += qcU32(uint32_t(groups.size()));
  for (const std::string& g : groups) out += g;
  return out;
}
std::string qcPackage(const std::vector<std::string>& quests) {
  std::string out = qcU32(uint32_t(quests.size()));
  for (const std::string& q : quests) out += q;
  return out;
}

const std::string kQcLongName(127, 'L');

// Writes the quest packages to a database, loads them through the manager and makes that manager
// the global one, since a context takes no manager when it is built.
class QuestContextTest : public DatabaseTest {
 protected:
  // "logic": alpha (main, shared), beta (shared, main, other), broken (cut
  // short), empty (no quest); "shared": common (shared, and the 127-character
  // quest). Without `withShared` the packages hold no "shared" quest.
  void open(bool withShared = true) {
    // Without `withShared` the same records are named "side", so the contents stay equal and only
    // the name that makes them shared is missing.
    const std::string alpha = qcPackage(
        {qcQuest("main", {qcEvent("start", {"a1"})}),
         qcQuest(withShared ? "shared" : "side", {qcEvent("s_alpha", {"sa"})},
                 {qcGroup("menu", "open", "opened")})});
    const std::string beta =
        qcPackage({qcQuest(withShared ? "shared" : "side", {qcEvent("s_beta", {})}),
                   qcQuest("main", {qcEvent("start", {"b1"}), qcEvent("end", {})},
                           {qcGroup("lamp", "use", "lit")}),
                   qcQuest("other", {qcEvent("o", {})})});
    std::string broken = alpha;
    // The byte cut off is the high byte of the last argument's length. Everything before it reads
    // well, so the damage shows only at the very end of the package.
    broken.resize(broken.size() - 1);
    const std::string common = qcPackage(
        {qcQuest(withShared ? "shared" : "side", {qcEvent("s_common", {"c1", "c2"})}),
         qcQuest(kQcLongName, {qcEvent("long", {})})});
    writePackage("game.dat",
                 {{".quest@logic",
                   {FixtureFile("alpha", alpha), FixtureFile("beta", beta),
                    FixtureFile("broken", broken), FixtureFile("empty", qcPackage({}))}},
                  {".quest@shared", {FixtureFile("common", common)}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    savedQuestData = g_questData;
    g_questData = &manager;
    // The capture covers just the loading. Its texts are kept in `initLog`, because a test makes
    // its own capture only after open has returned.
    LogCapture log;
    // Loading succeeds as a whole even though one of the packages is damaged.
    ASSERT_TRUE(manager.afterLoadInit());
    initLog = log.texts();
  }
  // The packages are released while the manager is still in place, and then the former global
  // comes back. This also covers the test that sets the global to null.
  void TearDown() override {
    manager.releaseAll();
    g_questData = savedQuestData;
    DatabaseTest::TearDown();
  }

  // Keeps the order of the context and any repeated names, so comparing the result checks the
  // merge order as well.
  static std::vector<std::string> eventNames(const QuestContext& context) {
    std::vector<std::string> names;
    for (const QuestEvent& event : context.events) names.push_back(event.name);
    return names;
  }
  static std::vector<std::string> groupObjects(const QuestContext& context) {
    std::vector<std::string> objects;
    for (const QuestActionGroup& group : context.groups) objects.push_back(group.objects.at(0));
    return objects;
  }
  // Compares whole lines, so a message with more text around it doesn't count.
  bool hasLine(const std::vector<std::string>& texts, const std::string& line) {
    for (const std::string& text : texts) {
      if (text == line) return true;
    }
    return false;
  }

  FileDatabase db;
  QuestDataManager manager;
  QuestDataManager* savedQuestData = nullptr;
  std::vector<std::string> initLog;
};

TEST_F(QuestContextTest, LoadingMarksTheDamagedPackageFailedAndGoesOn) {
  open();
  // Every package of both groups has its resource, sorted by name.
  ASSERT_EQ(5, manager.count());
  // The order goes across the two groups: "common" from "shared" stands between "broken" and
  // "empty" from "logic".
  const char* names[] = {"alpha", "beta", "broken", "common", "empty"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(names[i], manager.items[i]->holder.name());
  EXPECT_TRUE(hasLine(initLog, "Fail read quest data [broken] header"));
  EXPECT_FALSE(hasLine(initLog, "Can't initialize quests engine"));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const bool broken = i == 2;
    EXPECT_EQ(!broken, manager.items[i]->holder.headerLoaded());
    // A resource that failed to load stays marked busy, and asking for its package gives null.
    EXPECT_EQ(broken, manager.items[i]->holder.isBusy());
    EXPECT_EQ(broken, QuestDataManager::package(*manager.items[i]) == nullptr);
  }
  // A package with no quests is loaded and not null, unlike the damaged one.
  EXPECT_TRUE(QuestDataManager::package(*manager.items[4])->quests.empty());
}

TEST_F(QuestContextTest, BuildsMergeInResourceThenRecordOrder) {
  open();
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> groups;  // the first object of each group
  };
  // For "main", alpha gives "start" and then its shared "s_alpha"; beta stores its shared quest
  // first, so "s_beta" comes before "start" and "end"; common adds "s_common". Both "start" events
  // are kept: equal names are not merged.
  const Case cases[] = {
      {"main", {"start", "s_alpha", "s_beta", "start", "end", "s_common"}, {"menu", "lamp"}},
      {"other", {"s_alpha", "s_beta", "o", "s_common"}, {"menu"}},
      // Each shared record once.
      {"shared", {"s_alpha", "s_beta", "s_common"}, {"menu"}},
      // No such quest: the shared ones under the asked name.
      {"nowhere", {"s_alpha", "s_beta", "s_common"}, {"menu"}},
      // Names are compared exactly.
      {"Main", {"s_alpha", "s_beta", "s_common"}, {"menu"}},
  };
  // One context serves every case, so each build must also drop what the one before it left.
  QuestContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ASSERT_TRUE(context.build(c.name));
    EXPECT_EQ(c.name, context.name);
    EXPECT_EQ(c.events, eventNames(context));
    EXPECT_EQ(c.groups, groupObjects(context));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Build quest [" + std::string(c.name) + "]", log.messages()[0].text);
    EXPECT_EQ(LOG_KIND_QUEST, log.messages()[0].kind);
    EXPECT_EQ(LOG_INFO, log.messages()[0].level);
  }
}

TEST_F(QuestContextTest, TheContextOwnsDeepCopies) {
  open();
  QuestContext context;
  ASSERT_TRUE(context.build("main"));
  const QuestEvent* start = context.findEvent("start");
  ASSERT_NE(nullptr, start);
  // The first of the two "start" events.
  ASSERT_EQ(1u, start->calls.size());
  EXPECT_EQ("a1", start->calls[0].args[0]);
  // A name has to match in full; the beginning of one isn't enough.
  EXPECT_EQ(nullptr, context.findEvent("star"));
  const QuestEvent* common = context.findEvent("s_common");
  ASSERT_NE(nullptr, common);
  ASSERT_EQ(2u, common->calls.size());
  EXPECT_EQ("c2", common->calls[1].args[0]);
  EXPECT_EQ("", common->calls[1].args[1]);
  // Group 0 comes from alpha's shared quest and group 1 from beta's "main", in the order of the
  // merge.
  const QuestAction* open = context.groups.at(0).findAction("open");
  ASSERT_NE(nullptr, open);
  EXPECT_EQ("opened", open->cases.at(0).calls.at(0).function);
  // Releasing the packages leaves the context as it was.
  manager.releaseAll();
  // The event is looked up and read again after the release, which would fail if the context only
  // pointed into the packages.
  EXPECT_EQ("a1", context.findEvent("start")->calls[0].args[0]);
  EXPECT_TRUE(context.groups.at(1).hasObject("lamp"));
}

TEST_F(QuestContextTest, NamesOfTheFieldsLength) {
  open();
  QuestContext context;
  ASSERT_TRUE(context.build(kQcLongName.c_str()));
  EXPECT_EQ(kQcLongName, context.name);
  EXPECT_NE(nullptr, context.findEvent("long"));
  // A longer asked name matches only the shared quests and is cut.
  const std::string longer = kQcLongName + "xyz";
  ASSERT_TRUE(context.build(longer.c_str()));
  EXPECT_EQ(kQcLongName, context.name);
  EXPECT_EQ(nullptr, context.findEvent("long"));
  // These are the three shared events: "s_alpha", "s_beta" and "s_common".
  EXPECT_EQ(3u, context.events.size());
}

TEST_F(QuestContextTest, ASecondHeaderLoadIsRefused) {
  open();
  ZelkResourceManager<ZelkQuestData>::Item* alpha = manager.find("alpha");
  ASSERT_NE(nullptr, alpha);
  const QuestPackage* before = QuestDataManager::package(*alpha);
  ASSERT_NE(nullptr, before);
  MemoryStream empty;
  // The stream holds a valid package with no quests, so the refusal comes from the header already
  // being loaded and not from bad data. Had it been taken, alpha's two quests would be gone.
  fillStream(empty, qcPackage({}));
  LogCapture log;
  EXPECT_FALSE(alpha->holder.loadHeader(&empty));
  EXPECT_TRUE(log.has("Can't twice load quest data [alpha] header resource: Already in RAM"));
  EXPECT_EQ(before, QuestDataManager::package(*alpha));
  EXPECT_EQ(2u, before->quests.size());
  // Reading the same item again goes the same way.
  EXPECT_EQ(-1, manager.readItem(empty, "alpha", 0));
  EXPECT_EQ(5, manager.count());
}

TEST_F(QuestContextTest, ReleasedPackagesLoadAgainWhenBuilt) {
  open();
  // Releasing a holder drops its package but leaves the item in the manager's list, so a build can
  // find it and load it again.
  for (int i = 0; i < manager.count(); ++i) manager.items[i]->holder.release();
  QuestContext context;
  LogCapture log;
  ASSERT_TRUE(context.build("main"));
  EXPECT_EQ(6u, context.events.size());
  // The failed package is skipped without a retry.
  EXPECT_FALSE(log.contains("[broken]"));
}

TEST_F(QuestContextTest, ANameFoundNowhereLeavesTheContextEmpty) {
  open(false);
  QuestContext context;
  ASSERT_TRUE(context.build("main"));
  // "start" from alpha and "start" and "end" from beta; the "side" quests add nothing.
  EXPECT_EQ(3u, context.events.size());
  LogCapture log;
  EXPECT_FALSE(context.build("nowhere"));
  // A failed build empties the context but doesn't take the new name, so the name of the last
  // successful build remains.
  EXPECT_EQ("main", context.name);
  EXPECT_TRUE(context.events.empty());
  EXPECT_TRUE(context.groups.empty());
  ASSERT_EQ(2u, log.messages().size());
  EXPECT_EQ("Build quest [nowhere]", log.messages()[0].text);
  EXPECT_EQ("Can't create quest context with name [nowhere]: NOT found",
            log.messages()[1].text);
  EXPECT_EQ(LOG_KIND_QUEST, log.messages()[1].kind);
  EXPECT_EQ(LOG_ERROR, log.messages()[1].level);
}

TEST_F(QuestContextTest, WithoutAManagerNothingIsMerged) {
  open();
  // With no manager the build fails as it does for an unknown quest, with the same message.
  g_questData = nullptr;
  QuestContext context;
  LogCapture log;
  EXPECT_FALSE(context.build("main"));
  EXPECT_TRUE(log.has("Can't create quest context with name [main]: NOT found"));
}

TEST_F(QuestContextTest, ClearFreesEverythingButTheName) {
  open();
  QuestContext context;
  ASSERT_TRUE(context.build("main"));
  context.clear();
  EXPECT_EQ("main", context.name);
  EXPECT_TRUE(context.events.empty());
  EXPECT_TRUE(context.groups.empty());
  EXPECT_EQ(nullptr, context.findEvent("start"));
}

TEST_F(QuestContextTest, AMissingPackageFileMarksItsResourceFailed) {
  open();
  LogCapture log;
  // Asking for a file that doesn't exist still adds an item and returns it. The item is marked as
  // failed, so callers have to check the package and not just the item pointer.
  ZelkResourceManager<ZelkQuestData>::Item* item = manager.findOrCreate("ghost");
  ASSERT_NE(nullptr, item);
  EXPECT_TRUE(item->holder.isBusy());
  EXPECT_TRUE(log.has(
      "Fail while create quest data [ghost]: Resource file [ghost.quest] not found"));
  EXPECT_EQ(item, manager.findOrCreate("ghost"));
  EXPECT_EQ(nullptr, QuestDataManager::package(*item));
  EXPECT_EQ(6, manager.count());
  // The new item is sorted in by name, which puts "ghost" after "empty" at index 5.
  EXPECT_STREQ("ghost", manager.items[5]->holder.name());
}

}  // namespace
