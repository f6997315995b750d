// The referrer lists of rain maps (wording A) and skies (wording B): push
// and pop with their refusals, and the end of a list that still holds
// referrers when its item is destroyed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/world_data_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Line = std::pair<int, std::string>;  // log kind, text

// Keeps kind and text but drops the level, so comparing the result with a wording list checks the
// number, order, kind and exact words of the messages at once.
std::vector<Line> lines(const LogCapture& log) {
  std::vector<Line> out;
  for (const LogMessage& m : log.messages()) out.emplace_back(m.kind, m.text);
  return out;
}

constexpr int kErr = LOG_KIND_ERRORS;
constexpr int kRes = LOG_KIND_RESOURCES;

// One item of either wording, reached the same way.
struct Subject {
  // Owns the item. The holder pointer and both closures below reach into this same object, so they
  // are usable only while this pointer keeps it alive.
  std::unique_ptr<ResourceItemBase> item;
  ResourceHolderBase* holder;
  std::function<bool(ResourceReferrer&, uint32_t&)> push, pop;
};

Subject rainMap() {
  // The concrete pointer is kept beside the owning one because the closures need the real class,
  // while the subject knows only the base. The name goes in as "Bay" and the expected messages say
  // [bay], so this kind of item lower-cases its name.
  auto* item = new RainMapResource("Bay");
  return {std::unique_ptr<ResourceItemBase>(item), &item->holder,
          [item](ResourceReferrer& r, uint32_t& f) { return item->pushInstance(r, f); },
          [item](ResourceReferrer& r, uint32_t& f) { return item->popInstance(r, f); }};
}

// Sky names keep their case; the wording table names the item "bay".
Subject sky() {
  auto* item = new SkyResource("bay");
  return {std::unique_ptr<ResourceItemBase>(item), &item->holder,
          [item](ResourceReferrer& r, uint32_t& f) { return item->pushInstance(r, f); },
          [item](ResourceReferrer& r, uint32_t& f) { return item->popInstance(r, f); }};
}

struct Wording {
  const char* name;
  std::function<Subject()> make;
  // Each list is the whole log of one refusal, in order. Where there are two lines, the list's own
  // complaint comes first and the item's follows.
  std::vector<Line> twice, invalid, registered, popUnpushed, popUnlisted;
};

// The table is built once and holds the factories rather than items, so each test makes a fresh
// item for each wording and nothing carries over between them.
const std::vector<Wording>& wordings() {
  static const std::vector<Wording> table = {
      {"rain map (A)", rainMap,
       {{kErr, "Can't push rain data [storm] twice"}},
       {{kRes, "Can't push rain data: resourse [bay] is invalid"},
        {kErr, "Can't push rain data instance to rain resource repository"}},
       {{kRes, "Can't push rain [storm] to rain data [bay]: Already registered"},
        {kErr, "Can't push rain data instance to rain resource repository"}},
       {{kErr, "Can't pop rain data [storm]: push first"}},
       {{kRes, "Can't delete rain [storm] from rain data references list [bay]"},
        {kErr, "Can't pop rain data instance from rain resources repository"}}},
      {"sky (B)", sky,
       {{kRes, "sky data[bay]: Can't push sky [storm] twice"}},
       {{kRes, "Can't push sky data: resourse [bay] is invalid"},
        {kRes, "sky data[bay]: Can't push sky [storm] instance to repository"}},
       {{kRes, "Can't push sky [storm] to sky data [bay]: Already registered"},
        {kRes, "sky data[bay]: Can't push sky [storm] instance to repository"}},
       {{kRes, "sky data[bay]: Can't pop sky [storm]: push first"}},
       {{kRes, "Can't delete sky [storm] from sky data references list [bay]"},
        {kRes, "sky data[bay]: Can't pop sky [storm] instance from repository"}}},
  };
  return table;
}

class WorldDataReferrersTest : public ResourceTest {};

TEST_F(WorldDataReferrersTest, AListedReferrerPushedAgainIsRefusedAndKeptOnce) {
  for (const Wording& w : wordings()) {
    SCOPED_TRACE(w.name);
    Subject s = w.make();
    FlaggedReferrer storm("storm");
    ASSERT_TRUE(s.push(storm, storm.flags));
    // Listed, but its own mark lost: the list itself still refuses it.
    storm.flags = 0;
    LogCapture log;
    // With the mark gone, the first check cannot catch the repeat. The refusal comes from the
    // search of the list, which is why the "Already registered" pair is expected and not the
    // "twice" line.
    EXPECT_FALSE(s.push(storm, storm.flags));
    EXPECT_EQ(w.registered, lines(log));
    EXPECT_EQ(1, s.item->referrerCount());
    // A refused push must not set the mark, even though the referrer really is in the list.
    EXPECT_FALSE(storm.pushed());
    // A pop would be refused here because the mark is clear, so the list is released directly.
    // Otherwise the item would be destroyed with a referrer still listed.
    s.item->referrers.release();
  }
}

// The blocks share one item and one referrer, and each has to leave the list empty and the flags
// at zero for the next. Every refusal is followed by a check that the count or the flags did not
// move.
TEST_F(WorldDataReferrersTest, RefusalsLogTheWordingAndChangeNothing) {
  for (const Wording& w : wordings()) {
    SCOPED_TRACE(w.name);
    Subject s = w.make();
    FlaggedReferrer storm("storm");
    {
      ASSERT_TRUE(s.push(storm, storm.flags));
      // The capture starts after the successful push, so it holds just the lines of the refused
      // one.
      LogCapture log;
      EXPECT_FALSE(s.push(storm, storm.flags));
      EXPECT_EQ(w.twice, lines(log));
      EXPECT_EQ(1, s.item->referrerCount());
      ASSERT_TRUE(s.pop(storm, storm.flags));
    }
    {
      LogCapture log;
      EXPECT_FALSE(s.pop(storm, storm.flags));
      EXPECT_EQ(w.popUnpushed, lines(log));
    }
    {
      // Marked, but not in the list.
      storm.flags = kWorldReferrerPushed | 0x1;
      LogCapture log;
      // The mark gets past the "push first" check, so the search of the empty list is what fails
      // and two lines are logged.
      EXPECT_FALSE(s.pop(storm, storm.flags));
      EXPECT_EQ(w.popUnlisted, lines(log));
      // A failed pop leaves the whole word alone: neither the mark nor the extra low bit is
      // cleared.
      EXPECT_EQ(kWorldReferrerPushed | 0x1u, storm.flags);
      storm.flags = 0;
    }
    {
      // A failed load leaves the holder invalid.
      s.holder->flags |= ResourceHolderBase::kBusy;
      LogCapture log;
      EXPECT_FALSE(s.push(storm, storm.flags));
      EXPECT_EQ(w.invalid, lines(log));
      EXPECT_EQ(0, s.item->referrerCount());
      EXPECT_EQ(0u, storm.flags);
      // A placeholder made without its file lets pushes through.
      s.holder->flags |= kHolderValidDespiteInvalid;
      // The busy flag is still set at this point, so the push that now succeeds shows that the
      // second flag outweighs it. Clearing the log drops the refusal lines already compared.
      log.clear();
      EXPECT_TRUE(s.push(storm, storm.flags));
      EXPECT_TRUE(log.messages().empty());
      EXPECT_TRUE(s.pop(storm, storm.flags));
    }
  }
}

// The order of the list is not kept by a pop. Here [a, b, c] becomes [c, b]: the last entry, c,
// fills slot 0 and b stays in slot 1. Code that remembers an index across a pop would find another
// referrer there.
TEST_F(WorldDataReferrersTest, PopMovesTheLastEntryIntoThePlaceAndClearsTheMarkOnly) {
  for (const Wording& w : wordings()) {
    SCOPED_TRACE(w.name);
    Subject s = w.make();
    FlaggedReferrer a("a"), b("b"), c("c");
    a.flags = 0x10;  // other bits of the word stay as they are
    LogCapture log;
    for (FlaggedReferrer* r : {&a, &b, &c}) ASSERT_TRUE(s.push(*r, r->flags));
    EXPECT_EQ(0x10u | kWorldReferrerPushed, a.flags);
    // Capacity doubles from 1: 1, 2, 4.
    EXPECT_EQ(4, s.item->referrers.capacity());
    ASSERT_TRUE(s.pop(a, a.flags));
    EXPECT_EQ(0x10u, a.flags);
    ASSERT_EQ(2, s.item->referrerCount());
    EXPECT_EQ(&c, s.item->referrers[0]);
    EXPECT_EQ(&b, s.item->referrers[1]);
    // The capture was opened before the pushes, so this covers three pushes and one pop, none of
    // which may log.
    EXPECT_TRUE(log.messages().empty());
    ASSERT_TRUE(s.pop(b, b.flags));
    ASSERT_TRUE(s.pop(c, c.flags));
    EXPECT_EQ(0, s.item->referrerCount());
  }
}

// With debugExit off, the item names each lost referrer by index and then the list adds its own
// count. With it on, only the list's line remains.
TEST_F(WorldDataReferrersTest, DestroyingAnItemWithReferrersReportsThemAndTheList) {
  struct Case {
    bool debugExit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false,
       {"Resource sky data [bay] has lost references to sky(s):", " [0]->dome", " [1]->NULL",
        "Found 2 unreferenced instanced. Require release"}},
      {true, {"Found 2 unreferenced instanced. Require release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debugExit);
    application.debugExit = c.debugExit;
    auto item = std::make_unique<SkyResource>("bay");
    FlaggedReferrer dome("dome");
    ASSERT_TRUE(item->pushInstance(dome, dome.flags));
    // Push takes a reference and so cannot add an empty entry. Appending to the list directly
    // gives the report a null to print as " [1]->NULL".
    item->referrers.append(nullptr);
    LogCapture log;
    // The item is destroyed here by hand, while dome still exists and the capture is open, because
    // the report prints the referrer's name.
    item.reset();
    EXPECT_EQ(c.expected, log.texts());
    // The heading carries the error level and the entries under it are plain information. The
    // other case logs a single message, so index 1 exists only here.
    if (!c.debugExit) {
      EXPECT_EQ(LOG_KIND_RESOURCES, log.messages()[0].kind);
      EXPECT_EQ(LOG_SYSERROR, log.messages()[0].level);
      EXPECT_EQ(LOG_INFO, log.messages()[1].level);
    }
  }
  // An empty list goes quietly.
  LogCapture log;
  { RainMapResource quiet("calm"); }
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
