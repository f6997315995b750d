// The frames' waits for their sync queries end: a query the GPU never
// reaches is given up on once the bound has passed on the platform clock
// (one log line, the device lost), a query the device answers lost ends the
// wait at once, and either way the next frames release the device, make it
// again and draw on.
#include <string>
#include <vector>

#include "tests/render/video_fixture.h"

using namespace platform;

namespace {

// An event query whose GPU keeps it busy: every poll answers `answer` (S_OK
// from poll `reachedAt` on, when it is above 0) and moves the fake clock on
// by `pollSeconds`, the time the poll waited.
class StuckQuery : public IDirect3DQuery9 {
 public:
  StuckQuery(HRESULT answer, double pollSeconds, int reachedAt = 0)
      : m_answer(answer), m_pollSeconds(pollSeconds), m_reachedAt(reachedAt) {}
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override {
    ++releases;
    return --m_references;
  }
  D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
  uint32_t GetDataSize() override { return 0; }
  HRESULT Issue(uint32_t) override {
    ++issues;
    return D3D_OK;
  }
  HRESULT GetData(void*, uint32_t, uint32_t) override {
    ++polls;
    test::advanceFakeClock(m_pollSeconds);
    return m_reachedAt > 0 && polls >= m_reachedAt ? D3D_OK : m_answer;
  }

  int polls = 0;
  int issues = 0;
  int releases = 0;

 private:
  HRESULT m_answer;
  double m_pollSeconds;
  int m_reachedAt;
  uint32_t m_references = 1;
};

int countOf(const std::vector<std::string>& texts, const std::string& part) {
  int n = 0;
  for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
  return n;
}

const char* const kTimedOutLine =
    "Render: the GPU has not reached the frame's sync query in 15 s: device lost";

class SyncWaitTest : public VideoTest {
 protected:
  // The device's oldest query (the one the next present waits on) becomes
  // `stuck`; the device's own goes back.
  void replaceOldestQuery(StuckQuery& stuck) {
    ASSERT_FALSE(video->device.syncQueries.empty());
    video->device.syncQueries.front()->Release();
    video->device.syncQueries.front() = &stuck;
  }
};

}  // namespace

// Each a query that keeps the present waiting: the GPU never reaching it
// (on the platform clock, fast and slow polls alike) or the device
// answering it lost. The wait ends after the polls the bound allows, the
// line is said only for the bound, and the device is lost and made again.
TEST_F(SyncWaitTest, AWaitThatDoesNotEndLosesTheDeviceAndTheNextFramesRecover) {
  struct Case {
    const char* what;
    HRESULT answer;
    double pollSeconds;
    int polls;     // until the wait ends
    int timedOut;  // log lines of the bound
  };
  const Case cases[] = {
      // The first unanswered poll starts the clock; the wait ends at the
      // first poll at least 15 s later.
      {"never reached, a second a poll", S_FALSE, 1.0, 16, 1},
      {"never reached, four seconds a poll", S_FALSE, 4.0, 5, 1},
      {"never reached, just under the bound a poll", S_FALSE, 14.99, 3, 1},
      {"answered lost", D3DERR_DEVICELOST, 1.0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeVideo();
    ASSERT_TRUE(video->device.recreate());
    application.functions.clear();
    const int firstDevice = softDevice()->serial();
    StuckQuery stuck(c.answer, c.pollSeconds);
    replaceOldestQuery(stuck);
    log.clear();
    frame();
    EXPECT_EQ(c.polls, stuck.polls);
    EXPECT_EQ(c.timedOut, countOf(log.texts(), kTimedOutLine));
    EXPECT_EQ(DEVICE_LOST, video->state);
    // The next frame releases the device without waiting on its queries
    // again and makes a new one, which draws the frames after it.
    frame();
    EXPECT_EQ(c.polls, stuck.polls);
    EXPECT_EQ(1, stuck.releases);
    EXPECT_EQ(DEVICE_READY, video->state);
    ASSERT_NE(nullptr, softDevice());
    EXPECT_NE(firstDevice, softDevice()->serial());
    EXPECT_EQ((std::vector<std::string>{"system_after_device_recreate"}), application.functions);
    const int presented = softDevice()->presentCount();
    frame();
    frame();
    EXPECT_EQ(presented + 2, softDevice()->presentCount());
    EXPECT_EQ(c.timedOut, countOf(log.texts(), kTimedOutLine));
    EXPECT_EQ(0, application.failedRuns);
    video.reset();
    g_video = nullptr;
  }
}

// A GPU that is only slow keeps the frame waiting, not the device lost: a
// query reached 14 s after its first unanswered poll is waited for.
TEST_F(SyncWaitTest, AQueryReachedWithinTheBoundIsWaitedFor) {
  makeVideo();
  ASSERT_TRUE(video->device.recreate());
  const int device = softDevice()->serial();
  StuckQuery slow(S_FALSE, 1.0, 16);
  replaceOldestQuery(slow);
  frame();
  EXPECT_EQ(16, slow.polls);
  EXPECT_EQ(1, slow.issues);
  frame();
  frame();
  EXPECT_EQ(DEVICE_READY, video->state);
  EXPECT_EQ(device, softDevice()->serial());
  EXPECT_EQ(3, softDevice()->presentCount());
  EXPECT_EQ(0, countOf(log.texts(), kTimedOutLine));
  EXPECT_TRUE(application.functions.empty());
  video->device.release();
  EXPECT_EQ(1, slow.releases);
}

// A new device whose first event is answered lost: its creation goes on
// without pacing and gives its queries back; the frames draw.
TEST_F(SyncWaitTest, ANewDeviceWhoseFirstEventIsAnsweredLostGoesOnUnpaced) {
  makeVideo();
  test::D3D9Failure failure;
  failure.result = D3DERR_DEVICELOST;
  failure.times = 1;
  test::d3d9Script().failures["GetData"] = failure;
  ASSERT_TRUE(video->device.recreate());
  EXPECT_TRUE(video->device.syncQueries.empty());
  EXPECT_FALSE(log.contains("Render: initialize query sync"));
  EXPECT_EQ(1, countOf(log.texts(), "Input devices initialized"));
  frame();
  frame();
  EXPECT_EQ(2, softDevice()->presentCount());
  EXPECT_EQ(DEVICE_READY, video->state);
  EXPECT_EQ(0, countOf(log.texts(), kTimedOutLine));
}
