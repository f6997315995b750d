// The sound device's output on the SDL backend: what the mixer puts out
// reaches an SDL audio device (SDL's file driver here, which writes what it
// plays into a file), and a device that cannot be opened falls back to the
// headless sink with one report, or fails the device when the SDL backend
// was forced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_output.h"
#include "platform/platform_backend.h"
#include "platform/sdl/sdl_host.h"
#include "tests/platform/dsound/dsound_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

class SdlAudioTest : public DsoundTestBase {
 protected:
  SdlAudioTest() : DsoundTestBase("SdlAudioTestWindow") {}

  void SetUp() override {
    setDefaultPlatformBackend(PlatformBackend::kSdl, false);
    test::forgetPlatformReports();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
    // The fixture's own device plays into SDL's silent driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DsoundTestBase::SetUp();
    EXPECT_TRUE(reports.empty());
  }

  void TearDown() override {
    DsoundTestBase::TearDown();
    setPlatformReporter(nullptr);
    setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
    unsetenv("ENGINE_PLATFORM");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }

  // A playing buffer of a tenth of a second of the stereo frame (l, r).
  IDirectSoundBuffer* playConstant(int16_t l, int16_t r) {
    const WAVEFORMATEX f = pcm(2, 44100);
    IDirectSoundBuffer* b = createBuffer(f, 4410 * f.nBlockAlign, DSBCAPS_CTRLVOLUME);
    if (!b) return nullptr;
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DS_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::vector<int16_t> data(4410 * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = i % 2 ? r : l;
    std::memcpy(p, data.data(), n);
    EXPECT_EQ(DS_OK, b->Unlock(p, n, nullptr, 0));
    EXPECT_EQ(DS_OK, b->Play(0, 0, 0));
    return b;
  }

  std::vector<std::string> reports;
};

// The longest run of the frame (l, r) in raw 16-bit stereo bytes.
size_t longestRun(const std::string& raw, int16_t l, int16_t r) {
  size_t best = 0, run = 0;
  for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
    int16_t a, b;
    std::memcpy(&a, raw.data() + at, 2);
    std::memcpy(&b, raw.data() + at + 2, 2);
    run = (a == l && b == r) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST_F(SdlAudioTest, TheMixedSoundReachesTheAudioDevice) {
  TempDir dir;
  const std::string file = dir.hostPath("played.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  // The file driver's own pace is real time: it waits a buffer's length
  // between writes (a shorter wait would fill the file with the silence it
  // writes whenever the queue is empty).
  unsetenv("SDL_DISKAUDIODELAY");
  // The device is remade for the test with the file driver.
  test::resetDirectSound();
  IDirectSound8* dev = nullptr;
  ASSERT_EQ(DS_OK, DirectSoundCreate8(nullptr, &dev, nullptr));
  EXPECT_TRUE(reports.empty()) << reports.front();
  IDirectSoundBuffer* b = playConstant(3000, -1200);
  ASSERT_NE(nullptr, b);
  // The file driver plays on its own thread, and the buffer's cursor moves
  // as it takes the sound: mix as the decoding thread would until the
  // buffer's frames are in the file. The fake clock does not move them.
  size_t run = 0;
  for (int i = 0; i < 400 && run < 4000; ++i) {
    mixSoundOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run = longestRun(readHostFile(file), 3000, -1200);
  }
  EXPECT_GE(run, 4000u);
  dev->Release();
}

// A sound card keeps playing, silence if nothing was queued in time: when
// the mix comes late and the queue runs dry, the frames the device played
// from the empty queue count as taken, so the sound's time keeps the
// device's pace instead of stalling until the next mix.
TEST_F(SdlAudioTest, SilencePlayedFromAnEmptyQueueCountsAsTaken) {
  TempDir dir;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", dir.hostPath("played.raw").c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");
  // The fixture's device lets its output go, so SDL opens the file driver.
  test::resetDirectSound();
  std::unique_ptr<SoundOutput> output = makeSdlSoundOutput();
  std::string why;
  ASSERT_TRUE(output->open(44100, &why)) << why;
  const std::vector<int16_t> tenth(4410 * 2, 100);
  output->write(tenth.data(), 4410);
  // The lead (50 ms) and the tenth of a second queued after it: 6615 frames.
  const auto start = std::chrono::steady_clock::now();
  uint64_t taken = output->framesTaken();
  // Nothing more is queued for at least 600 ms; the device plays on.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t now = output->framesTaken();
    EXPECT_GE(now, taken);
    taken = now;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // More than was ever queued, and no more than the time allows.
  EXPECT_GT(taken, 6615u + 4410u);
  EXPECT_LE(double(taken), 44100.0 * elapsed + 6615.0);
}

TEST_F(SdlAudioTest, NoAudioDeviceFallsBackToTheSinkWithOneReport) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  test::resetDirectSound();
  IDirectSound8* dev = nullptr;
  ASSERT_EQ(DS_OK, DirectSoundCreate8(nullptr, &dev, nullptr));
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0u, reports[0].find("No audio device (")) << reports[0];
  // The headless sink still takes the sound.
  IDirectSoundBuffer* b = playConstant(500, 500);
  ASSERT_NE(nullptr, b);
  test::advanceFakeClock(0.05);
  mixSoundOutput();
  uint32_t frames = 0;
  const int16_t* s = test::sinkSamples(&frames);
  ASSERT_GT(frames, 0u);
  EXPECT_EQ(500, s[frames * 2 - 1]);
  // A second device reports nothing more.
  IDirectSound8* second = nullptr;
  ASSERT_EQ(DS_OK, DirectSoundCreate8(nullptr, &second, nullptr));
  EXPECT_EQ(1u, reports.size());
  second->Release();
  dev->Release();
}

// SDL's ALSA driver on a machine without a sound card: ALSA's library
// prints its lines while SDL probes; none of them reaches standard error,
// and the fallback's one report says what ALSA said.
TEST_F(SdlAudioTest, AlsaProbingWithoutACardStaysOffStandardError) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  test::resetDirectSound();
  IDirectSound8* dev = nullptr;
  HRESULT created = DS_OK;
  std::string errors;
  {
    StandardErrorCapture capture;
    created = DirectSoundCreate8(nullptr, &dev, nullptr);
    errors = capture.text();
  }
  ASSERT_EQ(DS_OK, created);
  if (dev) dev->Release();
  if (reports.empty()) GTEST_SKIP() << "an ALSA sound card is there";
  ASSERT_EQ(1u, reports.size());
  if (reports[0].find("ALSA") == std::string::npos) {
    GTEST_SKIP() << "SDL has no ALSA driver here: " << reports[0];
  }
  EXPECT_EQ("", errors);
  EXPECT_NE(std::string::npos, reports[0].find("(ALSA: ")) << reports[0];
}

TEST_F(SdlAudioTest, AForcedSdlBackendWithoutAudioHasNoDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  setenv("ENGINE_PLATFORM", "sdl", 1);
  test::resetDirectSound();
  IDirectSound8* dev = nullptr;
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate8(nullptr, &dev, nullptr));
  EXPECT_EQ(nullptr, dev);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0u, reports[0].find("ENGINE_PLATFORM=sdl: no audio device (")) << reports[0];
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate8(nullptr, &dev, nullptr));
}

}  // namespace
