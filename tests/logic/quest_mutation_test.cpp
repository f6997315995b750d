// Damaged quest packages: names too long for their fields, counts the file
// cannot hold, files cut anywhere, and a deterministic mutation loop. Every
// load either succeeds or fails with "Fail read quest data [%s] header" and
// leaves the holder failed; none may crash.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "logic/quest_data_manager.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

constexpr ResourceKind kQmKind{"quest data", "quest", ".quest", "", "", ".xls", ""};

// One quest "q": event "e" calling f/m with "a"; one group of object "o"
// with action "a", case "c", one rule line [t] and the command d. The
// offsets of the fields that the cases below change are noted.
std::string qmSeed() {
  return hex("01 00 00 00")                                  //   0 quest count
         + hex("01") + "q"                                   //   4 quest name
         + hex("01 00 00 00")                                //   6 event count
         + hex("01") + "e"                                   //  10 event name
         + hex("01 00 00 00")                                //  12 call count
         + hex("01 00") + "f"                                //  16 function
         + hex("01 00") + "m"                                //  19 module
         + hex("01 00") + "a"                                //  22 argument 1
         + hex("00 00 00 00")                                //  25 arguments 2, 3
         + hex("01 00 00 00")                                //  29 group count
         + hex("01 00 00 00")                                //  33 object count
         + "o" + std::string(127, '\0')                      //  37 object block
         + hex("01 00 00 00")                                // 165 action count
         + hex("01") + "a"                                   // 169 action name
         + hex("01 00 00 00")                                // 171 case count
         + hex("01") + "c"                                   // 175 case name
         + hex("01 00 00 00")                                // 177 line count
         + hex("01 00 00 00")                                // 181 line's call count
         + hex("01 00") + "t" + hex("00 00 00 00 00 00 00 00")  // 185 test call
         + hex("01 00 00 00")                                // 196 command count
         + hex("01 00") + "d" + hex("00 00 00 00 00 00 00 00");  // 200 command
}
constexpr size_t kQmSeedSize = 211;
constexpr size_t kQmCountsAt[] = {0, 6, 12, 29, 33, 165, 171, 177, 181, 196};

struct QmOutcome {
  bool loaded = false;
  bool hasPackage = false;
  bool failedMark = false;
  bool failMessage = false;
  int32_t quests = -1;
};

QmOutcome qmLoad(const std::string& bytes) {
  ResourceHolder<ZelkQuestData> holder(kQmKind, "q");
  MemoryStream stream;
  fillStream(stream, bytes);
  LogCapture log;
  QmOutcome out;
  out.loaded = holder.loadHeader(&stream);
  out.hasPackage = holder.resource != nullptr;
  out.failedMark = holder.isBusy();
  out.failMessage = log.has("Fail read quest data [q] header");
  if (holder.resource) out.quests = int32_t(holder.resource->package.quests.size());
  return out;
}

std::string qmPatched(std::string bytes, size_t at, size_t length, const std::string& with) {
  bytes.replace(at, length, with);
  return bytes;
}

void qmExpectFailed(const QmOutcome& outcome) {
  EXPECT_FALSE(outcome.loaded);
  EXPECT_FALSE(outcome.hasPackage);
  EXPECT_TRUE(outcome.failedMark);
  EXPECT_TRUE(outcome.failMessage);
}

TEST(QuestMutation, TheSeedLoads) {
  ASSERT_EQ(kQmSeedSize, qmSeed().size());
  const QmOutcome outcome = qmLoad(qmSeed());
  EXPECT_TRUE(outcome.loaded);
  EXPECT_FALSE(outcome.failedMark);
  EXPECT_EQ(1, outcome.quests);
}

TEST(QuestMutation, NamesLongerThanTheirFieldFailTheRead) {
  struct Case {
    const char* name;
    size_t at;
    size_t length;  // bytes of the seed's field replaced
    std::string with;
    bool loads;
  };
  auto text8 = [](size_t n, char c) { return std::string(1, char(n)) + std::string(n, c); };
  auto text16 = [](size_t n, char c) {
    return std::string(1, char(n & 0xff)) + std::string(1, char(n >> 8)) + std::string(n, c);
  };
  const Case cases[] = {
      {"quest name of 127", 4, 2, text8(127, 'q'), true},
      {"quest name of 128", 4, 2, text8(128, 'q'), false},
      {"quest name of 255", 4, 2, text8(255, 'q'), false},
      {"event name of 63", 10, 2, text8(63, 'e'), true},
      {"event name of 64", 10, 2, text8(64, 'e'), false},
      {"function of 63", 16, 3, text16(63, 'f'), true},
      {"function of 64", 16, 3, text16(64, 'f'), false},
      {"function of 300", 16, 3, text16(300, 'f'), false},
      {"module of 127", 19, 3, text16(127, 'm'), true},
      {"module of 128", 19, 3, text16(128, 'm'), false},
      {"action name of 63", 169, 2, text8(63, 'a'), true},
      {"action name of 64", 169, 2, text8(64, 'a'), false},
      {"case name of 64", 175, 2, text8(64, 'c'), false},
      {"test function of 64", 185, 3, text16(64, 't'), false},
      {"command module of 128", 203, 2, text16(128, 'm'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QmOutcome outcome = qmLoad(qmPatched(qmSeed(), c.at, c.length, c.with));
    if (c.loads) {
      EXPECT_TRUE(outcome.loaded);
      EXPECT_EQ(1, outcome.quests);
    } else {
      qmExpectFailed(outcome);
    }
  }
}

TEST(QuestMutation, ALongNameIsKeptWhole) {
  ResourceHolder<ZelkQuestData> holder(kQmKind, "q");
  MemoryStream stream;
  fillStream(stream, qmPatched(qmSeed(), 4, 2, hex("7f") + std::string(127, 'Q')));
  ASSERT_TRUE(holder.loadHeader(&stream));
  EXPECT_EQ(std::string(127, 'Q'), holder.resource->package.quests.at(0).name);
}

TEST(QuestMutation, CountsTheFileCannotHoldFailBeforeAnyList) {
  for (size_t at : kQmCountsAt) {
    for (const char* count : {"ff ff ff ff", "ff ff ff 7f", "00 00 00 80", "40 00 00 00"}) {
      SCOPED_TRACE(std::to_string(at) + ": " + count);
      qmExpectFailed(qmLoad(qmPatched(qmSeed(), at, 4, hex(count))));
    }
  }
  // Object names take a whole block each: two names need 256 bytes.
  qmExpectFailed(qmLoad(qmPatched(qmSeed(), 33, 4, hex("02 00 00 00"))));
  // Nine bytes hold one smallest quest, not two.
  EXPECT_TRUE(qmLoad(hex("01 00 00 00  00  00 00 00 00  00 00 00 00")).loaded);
  qmExpectFailed(qmLoad(hex("02 00 00 00  00  00 00 00 00  00 00 00 00")));
}

TEST(QuestMutation, AFileCutAnywhereFailsCleanly) {
  const std::string seed = qmSeed();
  for (size_t cut = 0; cut < seed.size(); ++cut) {
    SCOPED_TRACE(cut);
    qmExpectFailed(qmLoad(seed.substr(0, cut)));
  }
}

// What a read package may hold: names within their fields, no zero byte
// inside any text.
void qmCheckCall(const QuestCall& call) {
  ASSERT_LE(call.function.size(), kQuestShortNameMax);
  ASSERT_LE(call.module.size(), kQuestLongNameMax);
  ASSERT_EQ(std::string::npos, call.function.find('\0'));
  ASSERT_EQ(std::string::npos, call.module.find('\0'));
  for (const std::string& arg : call.args) ASSERT_EQ(std::string::npos, arg.find('\0'));
}

void qmCheckPackage(const QuestPackage& package) {
  for (const QuestRecord& quest : package.quests) {
    ASSERT_LE(quest.name.size(), kQuestLongNameMax);
    for (const QuestEvent& event : quest.events) {
      ASSERT_LE(event.name.size(), kQuestShortNameMax);
      for (const QuestCall& call : event.calls) qmCheckCall(call);
    }
    for (const QuestActionGroup& group : quest.groups) {
      for (const std::string& object : group.objects) {
        ASSERT_LE(object.size(), kQuestLongNameMax);
        ASSERT_EQ(std::string::npos, object.find('\0'));
      }
      for (const QuestAction& action : group.actions) {
        ASSERT_LE(action.name.size(), kQuestShortNameMax);
        for (const QuestCase& c : action.cases) {
          ASSERT_LE(c.name.size(), kQuestShortNameMax);
          for (const auto& line : c.lines) {
            for (const QuestCall& call : line) qmCheckCall(call);
          }
          for (const QuestCall& call : c.calls) qmCheckCall(call);
        }
      }
    }
  }
}

TEST(QuestMutation, MutatedPackagesLoadOrFailWithTheirMessage) {
  const std::string seed = qmSeed();
  StreamMutator mutator(0x9e57u);
  int loads = 0;
  int fails = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string bytes = mutator.mutate(seed, kQmCountsAt[i % 10]);
    ResourceHolder<ZelkQuestData> holder(kQmKind, "m");
    MemoryStream stream;
    fillStream(stream, bytes);
    LogCapture log;
    if (!holder.loadHeader(&stream)) {
      ++fails;
      ASSERT_EQ(nullptr, holder.resource) << hexOf(bytes);
      ASSERT_TRUE(holder.isBusy()) << hexOf(bytes);
      ASSERT_TRUE(log.has("Fail read quest data [m] header")) << hexOf(bytes);
      continue;
    }
    ++loads;
    ASSERT_NE(nullptr, holder.resource) << hexOf(bytes);
    qmCheckPackage(holder.resource->package);
  }
  EXPECT_GT(loads, 100);
  EXPECT_GT(fails, 100);
}

}  // namespace
