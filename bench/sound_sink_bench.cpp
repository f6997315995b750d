// The DirectSound sink's mix against the work any mix of the same buffers
// must do:
//   BM_SinkMix16              test::mixDirectSound of one second (the fake
//                             clock advanced untimed) with 16 looping 1 s
//                             buffers, 44.1 kHz 16-bit stereo, at 16 volumes
//             /               BM_SinkMix16_Baseline_PlainLoop: the same
//                             16 x 176,400 bytes read at the same gains into
//                             a float sum with the peaks kept, then the sum
//                             scaled by the line gain, clamped and written
//                             into a ring of the same size
// Target: within 1.5x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"

namespace {

using namespace platform;

constexpr int kSinkBenchBuffers = 16;
constexpr uint32_t kSinkBenchFrames = 44100;  // one second

int32_t sinkBenchVolume(int i) { return -150 * i; }

// Sample (frame, channel) of buffer i: a tone of its own.
int16_t sinkBenchSample(int i, uint32_t frame, int channel) {
  const double hz = 220.0 * (i + 1) + 50.0 * channel;
  return int16_t(std::lround(6000.0 * std::sin(6.283185307179586 * hz * frame / 44100.0)));
}

class SinkBench {
 public:
  SinkBench() {
    test::installFakeClock(10.0);
    test::resetDirectSound();
    setSoundSinkLineGain(0.8f);
    if (FAILED(DirectSoundCreate8(nullptr, &m_device, nullptr))) return;
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 176400;
    DSBUFFERDESC desc;
    desc.dwSize = kDsBufferDescSize;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = kSinkBenchFrames * 4;
    desc.lpwfxFormat = &f;
    plain.resize(kSinkBenchBuffers);
    for (int i = 0; i < kSinkBenchBuffers; ++i) {
      std::vector<int16_t>& pcm = plain[i];
      pcm.resize(kSinkBenchFrames * 2);
      for (uint32_t j = 0; j < kSinkBenchFrames * 2; ++j) {
        pcm[j] = sinkBenchSample(i, j / 2, int(j % 2));
      }
      gains.push_back(float(std::pow(10.0, sinkBenchVolume(i) / 2000.0)));
      IDirectSoundBuffer* b = nullptr;
      if (FAILED(m_device->CreateSoundBuffer(&desc, &b, nullptr))) return;
      m_buffers.push_back(b);
      void* p = nullptr;
      uint32_t n = 0;
      if (FAILED(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return;
      std::memcpy(p, pcm.data(), n);
      b->Unlock(p, n, nullptr, 0);
      b->SetVolume(sinkBenchVolume(i));
      if (FAILED(b->Play(0, 0, DSBPLAY_LOOPING))) return;
    }
    m_ready = true;
  }

  ~SinkBench() {
    for (IDirectSoundBuffer* b : m_buffers) b->Release();
    if (m_device) m_device->Release();
    setSoundSinkLineGain(1.0f);
    test::removeFakeClock();
  }

  bool ready() const { return m_ready; }

  // The same samples as plain arrays, and their gains.
  std::vector<std::vector<int16_t>> plain;
  std::vector<float> gains;

 private:
  IDirectSound8* m_device = nullptr;
  std::vector<IDirectSoundBuffer*> m_buffers;
  bool m_ready = false;
};

SinkBench& sinkBench() {
  static SinkBench b;
  return b;
}

void BM_SinkMix16(benchmark::State& state) {
  if (!sinkBench().ready()) state.SkipWithError("the buffers could not be made");
  for (auto _ : state) {
    state.PauseTiming();
    test::advanceFakeClock(1.0);
    state.ResumeTiming();
    test::mixDirectSound();
  }
  uint32_t frames = 0;
  benchmark::DoNotOptimize(test::sinkSamples(&frames));
  if (frames != kSinkBenchFrames) state.SkipWithError("the sink did not hold one second");
  state.SetBytesProcessed(int64_t(state.iterations()) * kSinkBenchBuffers * kSinkBenchFrames * 4);
}
BENCHMARK(BM_SinkMix16)->Unit(benchmark::kMicrosecond);

void BM_SinkMix16_Baseline_PlainLoop(benchmark::State& state) {
  SinkBench& b = sinkBench();
  const size_t samples = size_t(kSinkBenchFrames) * 2;
  std::vector<float> sum(samples);
  std::vector<int16_t> ring(samples);
  std::vector<int32_t> peaks(kSinkBenchBuffers);
  const float line = soundSinkLineGain();
  for (auto _ : state) {
    state.PauseTiming();
    test::advanceFakeClock(1.0);
    state.ResumeTiming();
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int i = 0; i < kSinkBenchBuffers; ++i) {
      const int16_t* src = b.plain[i].data();
      const float gain = b.gains[i];
      int32_t most = 0;
      for (size_t j = 0; j < samples; ++j) {
        const int32_t v = src[j];
        most = std::max(most, v < 0 ? -v : v);
        sum[j] += float(v) * gain;
      }
      peaks[i] = std::max(peaks[i], int32_t(float(most) * gain));
    }
    for (size_t j = 0; j < samples; ++j) {
      ring[j] = int16_t(std::min(std::max(sum[j] * line, -32768.0f), 32767.0f));
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::DoNotOptimize(peaks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSinkBenchBuffers * kSinkBenchFrames * 4);
}
BENCHMARK(BM_SinkMix16_Baseline_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
