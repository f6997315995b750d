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

#include <cmath>
#include <vector>

#include "bench/sound_bench_tones.h"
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
    m_ready = tones.make(kSinkBenchBuffers, kSinkBenchFrames, sinkBenchVolume, sinkBenchSample);
  }

  ~SinkBench() {
    tones.release();
    setSoundSinkLineGain(1.0f);
    test::removeFakeClock();
  }

  bool ready() const { return m_ready; }

  BenchToneBuffers tones;

 private:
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
    benchPlainMix(b.tones, 0, samples, line, sum, peaks, ring.data());
    benchmark::DoNotOptimize(ring.data());
    benchmark::DoNotOptimize(peaks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSinkBenchBuffers * kSinkBenchFrames * 4);
}
BENCHMARK(BM_SinkMix16_Baseline_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
