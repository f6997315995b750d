// The null sink of the platform's DirectSound: what the playing buffers
// leave in it (a tone at its frequency and gain, sums, clamping, the line
// gain, duplicates, stops, rates), the counts it keeps per buffer, and the
// buffers used from two threads at once.
#include <gtest/gtest.h>

#include "tests/platform/dsound/dsound_fixture.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "platform/window.h"

using namespace platform;

namespace {

class DsoundSinkTest : public DsoundTestBase {
 protected:
  DsoundSinkTest() : DsoundTestBase("DsoundSinkTestWindow") {}

  // A buffer of `frames` frames whose sample (frame, channel) is
  // `sample(frame, channel)`.
  template <class Sample>
  IDirectSoundBuffer* make(uint16_t channels, uint32_t rate, uint32_t frames, Sample sample) {
    const WAVEFORMATEX f = pcm(channels, rate);
    IDirectSoundBuffer* b = createBuffer(f, frames * f.nBlockAlign,
                                         DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2);
    if (!b) return nullptr;
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint16_t c = 0; c < channels; ++c) pcm[size_t(i) * channels + c] = int16_t(sample(i, c));
    }
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DS_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::memcpy(p, pcm.data(), n);  // little-endian, as the host
    EXPECT_EQ(DS_OK, b->Unlock(p, n, nullptr, 0));
    return b;
  }

  IDirectSoundBuffer* constant(uint16_t channels, int left, int right, uint32_t frames = 4410) {
    return make(channels, 44100, frames, [=](uint32_t, uint16_t c) { return c ? right : left; });
  }

  // The sink's frames, oldest first.
  static std::vector<int16_t> sink() {
    uint32_t frames = 0;
    const int16_t* s = test::sinkSamples(&frames);
    return std::vector<int16_t>(s, s + size_t(frames) * 2);
  }

};

TEST_F(DsoundSinkTest, AToneIsFoundAtItsFrequencyAndGain) {
  const double kPi = 3.14159265358979323846;
  auto tone = [&](uint32_t i, uint16_t) {
    return std::lround(12000.0 * std::sin(2 * kPi * 1000.0 * i / 44100));
  };
  IDirectSoundBuffer* b = make(2, 44100, 44100, tone);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(DS_OK, b->SetVolume(-736));
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(1.5);
  test::mixDirectSound();

  const std::vector<int16_t> out = sink();
  ASSERT_EQ(44100u * 2, out.size());  // the last second
  const double gain = std::pow(10.0, -736 / 2000.0);
  int crossings = 0;
  for (size_t j = 0; j < 44100; ++j) {
    // The ring's oldest frame played half a second in.
    const double expected = tone(uint32_t((j + 22050) % 44100), 0) * gain;
    ASSERT_NEAR(expected, out[2 * j], 1.0) << j;
    ASSERT_EQ(out[2 * j], out[2 * j + 1]) << j;
    if (j > 0 && (out[2 * j - 2] < 0) != (out[2 * j] < 0)) ++crossings;
  }
  EXPECT_NEAR(2000, crossings, 2);  // 1,000 periods in the second
  EXPECT_EQ(264600u, test::bufferBytesMixed(b));
  EXPECT_NEAR(12000 * gain, test::bufferPeak(b), 1.0);
}

TEST_F(DsoundSinkTest, BuffersAreSummedThenScaledByTheLineThenClamped) {
  struct Case {
    int mono;           // the first buffer, mono
    uint16_t channels;  // the second
    int left, right;
    float line;
    int16_t outLeft, outRight;
  };
  const Case cases[] = {
      {1000, 2, 2000, -3000, 1.0f, 3000, -2000},  // mono to both sides
      {1000, 1, 32000, 32000, 1.0f, 32767, 32767},
      {-1000, 2, -32768, 0, 1.0f, -32768, -1000},
      {1000, 2, 32000, -32000, 0.5f, 16500, -15500},  // summed before the line gain
      {1000, 2, 2000, 2000, 0.0f, 0, 0},              // muted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.mono << " + " << c.left << ", " << c.right << " at " << c.line);
    test::resetDirectSound();
    setSoundSinkLineGain(c.line);
    IDirectSoundBuffer* first = constant(1, c.mono, c.mono);
    IDirectSoundBuffer* second = constant(c.channels, c.left, c.right);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(DS_OK, first->Play(0, 0, DSBPLAY_LOOPING));
    ASSERT_EQ(DS_OK, second->Play(0, 0, DSBPLAY_LOOPING));
    test::advanceFakeClock(0.01);
    test::mixDirectSound();
    const std::vector<int16_t> out = sink();
    ASSERT_EQ(441u * 2, out.size());
    EXPECT_EQ(c.outLeft, out[0]);
    EXPECT_EQ(c.outRight, out[1]);
    EXPECT_EQ(c.outLeft, out[880]);
    EXPECT_EQ(c.outRight, out[881]);
    for (IDirectSoundBuffer* b : buffers) b->Release();
    buffers.clear();
  }
}

TEST_F(DsoundSinkTest, ADuplicatePlaysTheSameSamplesFromItsOwnCursor) {
  IDirectSoundBuffer* original =
      make(1, 44100, 44100, [](uint32_t i, uint16_t) { return i % 16000; });
  ASSERT_NE(nullptr, original);
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(DS_OK, device->DuplicateSoundBuffer(original, &dup));
  buffers.push_back(dup);
  ASSERT_EQ(DS_OK, dup->SetCurrentPosition(20000 * 2));
  ASSERT_EQ(DS_OK, original->Play(0, 0, 0));
  ASSERT_EQ(DS_OK, dup->Play(0, 0, 0));
  test::advanceFakeClock(0.1);
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  ASSERT_EQ(4410u * 2, out.size());
  for (size_t j = 0; j < 4410; ++j) ASSERT_EQ(int(j + (20000 + j) % 16000), out[2 * j]) << j;
  EXPECT_EQ(8820u, test::bufferBytesMixed(original));
  EXPECT_EQ(8820u, test::bufferBytesMixed(dup));
  EXPECT_EQ(4409, test::bufferPeak(original));
  EXPECT_EQ(4000 + 4409, test::bufferPeak(dup));
  // A silent duplicate leaves nothing.
  ASSERT_EQ(DS_OK, original->Stop());
  ASSERT_EQ(DS_OK, dup->SetVolume(DSBVOLUME_MIN));
  test::advanceFakeClock(0.1);
  test::mixDirectSound();
  const std::vector<int16_t> quiet = sink();
  ASSERT_EQ(8820u * 2, quiet.size());
  for (size_t j = 4410; j < 8820; ++j) ASSERT_EQ(0, quiet[2 * j]) << j;
}

TEST_F(DsoundSinkTest, WhatPlayedBeforeAStopIsMixedWhereItPlayed) {
  EXPECT_EQ(0u, sink().size());
  IDirectSoundBuffer* b = make(
      2, 44100, 44100, [](uint32_t i, uint16_t c) { return c ? -int(i % 9000) : int(i % 9000); });
  ASSERT_NE(nullptr, b);
  test::mixDirectSound();
  EXPECT_EQ(0u, sink().size());  // the sink starts with the first play
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(0.1);
  ASSERT_EQ(DS_OK, b->Stop());
  test::advanceFakeClock(0.2);
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(0.1);
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  ASSERT_EQ(17640u * 2, out.size());
  for (size_t j = 0; j < 17640; ++j) {
    const int expected = j < 4410 ? int(j % 9000) : j < 13230 ? 0 : int((j - 8820) % 9000);
    ASSERT_EQ(expected, out[2 * j]) << j;
    ASSERT_EQ(-expected, out[2 * j + 1]) << j;
  }
  EXPECT_EQ(8820u * 4, test::bufferBytesMixed(b));
}

TEST_F(DsoundSinkTest, ABufferThatDoesNotLoopRunsOutIntoSilence) {
  IDirectSoundBuffer* b = constant(1, 500, 500, 4410);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  test::advanceFakeClock(0.3);
  uint32_t status = 1;
  ASSERT_EQ(DS_OK, b->GetStatus(&status));
  EXPECT_EQ(0u, status);  // ended before the mix; its stretch is still mixed
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  ASSERT_EQ(13230u * 2, out.size());
  for (size_t j = 0; j < 13230; ++j) ASSERT_EQ(j < 4410 ? 500 : 0, out[2 * j]) << j;
  EXPECT_EQ(8820u, test::bufferBytesMixed(b));
  test::advanceFakeClock(0.1);
  test::mixDirectSound();
  EXPECT_EQ(17640u * 2, sink().size());  // the sink runs on in silence
  EXPECT_EQ(8820u, test::bufferBytesMixed(b));
}

TEST_F(DsoundSinkTest, TheRingKeepsTheLastSecondAndCountsEverything) {
  IDirectSoundBuffer* b = make(2, 44100, 1000, [](uint32_t i, uint16_t) { return int(i); });
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(2.5);
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  ASSERT_EQ(44100u * 2, out.size());
  // The oldest frame kept played 1.5 s in: 66,150 frames, 150 into the ring.
  for (size_t j = 0; j < 44100; ++j) ASSERT_EQ(int((j + 150) % 1000), out[2 * j]) << j;
  EXPECT_EQ(441000u, test::bufferBytesMixed(b));
  EXPECT_EQ(999, test::bufferPeak(b));
}

TEST_F(DsoundSinkTest, BuffersPlayAtTheirOwnRateIntoThePrimaryRate) {
  ASSERT_EQ(DS_OK, device->SetCooperativeLevel(makeWindow(), DSSCL_PRIORITY));
  IDirectSoundBuffer* primary = createPrimary();
  ASSERT_NE(nullptr, primary);

  struct Case {
    uint32_t primaryRate;
    uint32_t bufferRate;
    uint32_t sinkFrames;  // in 0.1 s
    uint32_t framesPerSource;
  };
  const Case cases[] = {{44100, 22050, 4410, 2}, {22050, 22050, 2205, 1}, {11025, 22050, 1102, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bufferRate << " Hz into " << c.primaryRate);
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = c.primaryRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = c.primaryRate * 4;
    ASSERT_EQ(DS_OK, primary->SetFormat(&f));  // a new rate empties the sink
    IDirectSoundBuffer* b =
        make(1, c.bufferRate, 22050, [](uint32_t i, uint16_t) { return int(i); });
    ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
    test::advanceFakeClock(0.1);
    test::mixDirectSound();
    const std::vector<int16_t> out = sink();
    ASSERT_EQ(c.sinkFrames * 2, out.size());
    for (size_t j = 0; j < c.sinkFrames; ++j) {
      const int expected = c.framesPerSource ? int(j / c.framesPerSource) : int(j * 2);
      ASSERT_EQ(expected, out[2 * j]) << j;
    }
    EXPECT_EQ(2205u * 2, test::bufferBytesMixed(b));
    ASSERT_EQ(DS_OK, b->Stop());
  }
}

TEST_F(DsoundSinkTest, BuffersCanBeWrittenOnOneThreadAndPlayedOnAnother) {
  IDirectSoundBuffer* b = constant(2, 100, -100, 8820);
  ASSERT_NE(nullptr, b);
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(DS_OK, device->DuplicateSoundBuffer(b, &dup));
  buffers.push_back(dup);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  // The decoding side: writes ahead of the write cursor, as a stream refill.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      void* first = nullptr;
      void* second = nullptr;
      uint32_t firstBytes = 0, secondBytes = 0;
      if (FAILED(b->Lock(0, 400, &first, &firstBytes, &second, &secondBytes,
                         DSBLOCK_FROMWRITECURSOR))) {
        ++failures;
        continue;
      }
      std::memset(first, 0, firstBytes);
      if (second) std::memset(second, 0, secondBytes);
      if (FAILED(b->Unlock(first, firstBytes, second, secondBytes))) ++failures;
      uint32_t play = 0, write = 0;
      if (FAILED(dup->GetCurrentPosition(&play, &write))) ++failures;
    }
    done = true;
  });
  // The main side: plays, stops, positions and mixes meanwhile.
  for (int i = 0; !done; ++i) {
    HRESULT r = i % 3 ? b->Play(0, 0, DSBPLAY_LOOPING) : b->Stop();
    r |= dup->SetCurrentPosition(uint32_t(i % 100) * 4);
    r |= dup->Play(0, 0, 0);
    uint32_t status = 0;
    r |= b->GetStatus(&status);
    if (FAILED(r)) ++failures;
    test::advanceFakeClock(0.001);
    test::mixDirectSound();
  }
  writer.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_LE(test::bufferPeak(b), 100);
}

}  // namespace
