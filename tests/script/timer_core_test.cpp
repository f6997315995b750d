// The timer cores outside the scripts: the stream form, the leak report and
// deleting every timer.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory_stream.h"
#include "script/timer_core.h"
#include "tests/support/test_support.h"

namespace {

// Checks the timer core through TimerCoreAPI: timers are created in its core, written to a
// MemoryStream and read into a second, empty TimerCoreAPI, where their fields are compared. Other
// tests feed damaged data, drop an owner that still holds timers, and try overlong and null names.
// Expected messages are caught by a LogCapture created before the call that logs them. Except
// where the leak report is the subject, deleteAll runs before an api goes out of scope, because
// leftover timers would be logged.
TEST(TimerCore, StreamFormRoundTripsEveryField) {
  TimerCoreAPI api;
  TimerItem* a = api.core()->create("alpha", 2.0f);
  a->elapsed = 0.75;
  a->loop = true;
  a->events().set(ON_ACTION, "tick", a->owner());
  TimerItem* b = api.core()->createSystem("b", 0.5f);
  b->period = -1.0;  // stopped
  MemoryStream stream;
  const int32_t size = api.write(stream);
  // The sum is 160: 4 bytes of count, 82 for "alpha" and 74 for "b". A record is a 2-byte name
  // length, the name, two doubles, three flag bytes and the event part, which takes 52 bytes plus
  // the 4 characters of "tick".
  ASSERT_EQ(4 + (2 + 5 + 8 + 8 + 3 + 52 + 4) + (2 + 1 + 8 + 8 + 3 + 52), size);

  // The first record, field by field.
  const uint8_t* p = stream.buffer();
  uint32_t count = 0;
  std::memcpy(&count, p, 4);
  EXPECT_EQ(2u, count);
  EXPECT_EQ(5, p[4] | p[5] << 8);
  EXPECT_EQ("alpha", std::string(reinterpret_cast<const char*>(p + 6), 5));
  double elapsed = 0, period = 0;
  // Offset 11 is 4 of count, 2 of length and 5 of name. A double there is unaligned, so it is
  // copied out rather than read through a cast pointer.
  std::memcpy(&elapsed, p + 11, 8);
  std::memcpy(&period, p + 19, 8);
  EXPECT_DOUBLE_EQ(0.75, elapsed);
  EXPECT_DOUBLE_EQ(2.0, period);
  EXPECT_EQ(1, p[27]);  // loop
  EXPECT_EQ(0, p[28]);  // in handler
  EXPECT_EQ(0, p[29]);  // system

  TimerCoreAPI back;
  stream.seekTo(0);
  ASSERT_EQ(size, back.read(stream));
  ASSERT_EQ(2, back.count());
  TimerItem* ra = back.core()->find("alpha");
  TimerItem* rb = back.core()->find("b");
  ASSERT_TRUE(ra && rb);
  EXPECT_DOUBLE_EQ(0.75, ra->elapsed);
  EXPECT_TRUE(ra->loop);
  EXPECT_EQ("tick", ra->events().get(ON_ACTION));
  EXPECT_TRUE(rb->system);
  EXPECT_DOUBLE_EQ(-1.0, rb->period);
  back.deleteAll();
  api.deleteAll();
}

TEST(TimerCore, ReadingRefusesBadDataCleanly) {
  TimerCoreAPI api;
  api.core()->create("t", 1.0f);
  MemoryStream good;
  api.write(good);
  api.deleteAll();

  // Every truncation fails without reading past the data.
  for (int32_t cut = 0; cut < good.size(); ++cut) {
    // With a one-letter name and no event text the data is 4 + 2 + 1 + 8 + 8 + 3 + 52 = 78 bytes,
    // so cuts of 0 to 77 bytes are tried.
    MemoryStream part(good.buffer(), cut);
    TimerCoreAPI back;
    EXPECT_LT(back.read(part), 0) << cut;
    back.deleteAll();
  }

  LogCapture log;
  MemoryStream longName;
  writeNamedList(longName, 1, 128);
  TimerCoreAPI back;
  EXPECT_LT(back.read(longName), 0);
  EXPECT_TRUE(log.has("Invalid timer name length [128] in saved data"));

  MemoryStream huge;
  // The count promises 4294967295 records, but the stream ends right after it.
  huge.writeValue(uint32_t(0xFFFFFFFF));
  huge.seekTo(0);
  EXPECT_LT(back.read(huge), 0);

  // A core that still holds timers is not read into.
  back.core()->create("x", 1.0f);
  good.seekTo(0);
  EXPECT_LT(back.read(good), 0);
  // Exactly one: the two failed reads above left no timers in this core, and the refused read kept
  // "x".
  EXPECT_EQ(1, back.count());
  back.deleteAll();
}

TEST(TimerCore, AStoredInHandlerFlagDoesNotPinTheTimer) {
  TimerCoreAPI api;
  api.core()->create("busy", 1.0f)->inHandler = true;
  MemoryStream stream;
  api.write(stream);
  EXPECT_EQ(1, stream.buffer()[4 + 2 + 4 + 8 + 8 + 1]);  // written as it was
  api.core()->at(0)->inHandler = false;
  api.deleteAll();

  TimerCoreAPI back;
  stream.seekTo(0);
  // The stored byte is 1, yet reading clears the flag, so the removal below succeeds.
  ASSERT_GT(back.read(stream), 0);
  EXPECT_FALSE(back.core()->find("busy")->inHandler);
  EXPECT_TRUE(back.core()->remove("busy"));
  back.deleteAll();
}

TEST(TimerCore, LeftoverTimersAreReportedWhenTheOwnerGoes) {
  LogCapture log;
  {
    TimerCoreAPI api;
    api.core()->create("first", 1.0f);
    api.core()->create("second", 1.0f);
  }
  const std::vector<std::string> expected = {"Found unreleased timers:", "\t0: [first]",
                                             "\t1: [second]"};
  EXPECT_EQ(expected, log.texts());
}

TEST(TimerCore, DeleteAllFiresNothingAndTellsWhenDebugging) {
  TimerCoreAPI api;
  api.core()->create("a", 1.0f);
  api.core()->debug = true;
  LogCapture log;
  api.deleteAll();
  EXPECT_EQ(0, api.count());
  EXPECT_TRUE(log.has("Timer Core: All timers DELETED"));
}

TEST(TimerCore, NamesAreBoundedAndANullNameIsRefused) {
  TimerCoreAPI api;
  LogCapture log;
  TimerItem* t = api.core()->create(std::string(200, 'x').c_str(), 1.0f);
  ASSERT_NE(nullptr, t);
  // 127 characters is the longest name kept, which is why a stored length of 128 is refused when
  // reading.
  EXPECT_EQ(127u, t->name().size());
  EXPECT_EQ(nullptr, api.core()->find(nullptr));
  EXPECT_TRUE(log.has("Can't find timer with NULL name."));
  TimerItem unnamed(nullptr, 1.0f, false);
  EXPECT_EQ("ERROR TIMER!!!", unnamed.name());
  EXPECT_TRUE(log.has("Can't create timer with NULL name!!!"));
  api.deleteAll();
}

}  // namespace
