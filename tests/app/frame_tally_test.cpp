// The main loop's tally of the frames drawn under each scene: one line a
// scene when the next one's frames begin and at the release, the seconds
// from the first frame's start to the last one's end.
#include "app/frame_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/test_support.h"

namespace {

int64_t ticks(double seconds) {
  int64_t frequency = 0;
  platform::QueryPerformanceFrequency(&frequency);
  return int64_t(seconds * double(frequency));
}

struct Frame {
  uint32_t serial;
  const char* name;
  double start, end;  // seconds
};

TEST(FrameTallyTest, EachSceneGetsOneLineWhenTheNextBeginsAndAtTheFlush) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    std::vector<std::string> lines;  // after the last frame's flush
  } cases[] = {
      {"no frame", {}, {}},
      {"one scene",
       {{7, "game", 1.0, 1.25}, {7, "game", 1.5, 1.75}, {7, "game", 2.0, 3.0}},
       {"Frames of scene [game]: 3 in 2.00 s (1.5 a second)"}},
      {"two scenes",
       {{7, "game", 0.0, 0.5}, {9, "effects", 4.0, 4.2}, {9, "effects", 4.2, 4.4}},
       {"Frames of scene [game]: 1 in 0.50 s (2.0 a second)",
        "Frames of scene [effects]: 2 in 0.40 s (5.0 a second)"}},
      // The same scene loaded again is a scene of its own.
      {"a scene loaded again",
       {{7, "game", 0.0, 1.0}, {8, "game", 2.0, 2.5}},
       {"Frames of scene [game]: 1 in 1.00 s (1.0 a second)",
        "Frames of scene [game]: 1 in 0.50 s (2.0 a second)"}},
      // A frame that takes no time gives no rate rather than a division by 0.
      {"no time", {{3, "still", 5.0, 5.0}}, {"Frames of scene [still]: 1 in 0.00 s (0.0 a second)"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    FrameTally tally;
    for (const Frame& f : c.frames) tally.frame(f.serial, f.name, ticks(f.start), ticks(f.end));
    tally.flush();
    EXPECT_EQ(log.texts(), c.lines) << c.what;
    // A second flush has nothing left to say.
    log.clear();
    tally.flush();
    EXPECT_TRUE(log.texts().empty()) << c.what;
  }
}

}  // namespace
