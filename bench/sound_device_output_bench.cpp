// The sound device's output path on the SDL backend against the work any
// output of the same sound must do:
//   BM_MixToAudioDevice        mixSoundOutput of 50 ms (2,205 frames) of
//                              four looping 44.1 kHz 16-bit stereo buffers
//                              at four volumes into an SDL audio device
//                              (SDL's silent driver): the buffers' cursors
//                              read from the device's taken frames, the mix
//                              summed, scaled, clamped into the ring, copied
//                              out and queued on the device
//             /                BM_MixToAudioDevice_Baseline_PlainMixCopy:
//                              the same 4 x 2,205 frames read at the same
//                              gains into a float sum with each buffer's peak
//                              kept, clamped into a plain array and that
//                              array queued on the same SDL audio device
// Target: within 1.5x.
// The device takes in real time; here the frames it has taken are what the
// benchmark says, 2,205 an iteration, so each mix makes 50 ms of sound. Both
// devices' queues are emptied (untimed) before they hold 0.4 s, so that
// neither ever refuses a write. The baseline steps the same device, so each
// run of the mix first catches up, untimed, with what its runs stepped past.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/sound_bench_tones.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_output.h"
#include "platform/sdl/sdl_audio.h"

namespace {

using namespace platform;

constexpr int kOutputBenchBuffers = 4;
constexpr uint32_t kOutputBenchFrames = 44100;  // each buffer: one second
constexpr uint32_t kOutputBenchStep = 2205;     // 50 ms a mix
constexpr uint32_t kOutputBenchClearAt = 44100 * 4 / 10;

int32_t outputBenchVolume(int i) { return -300 * i; }

int16_t outputBenchSample(int i, uint32_t frame, int channel) {
  const double hz = 330.0 * (i + 1) + 40.0 * channel;
  return int16_t(std::lround(5000.0 * std::sin(6.283185307179586 * hz * frame / 44100.0)));
}

// An output onto an SDL audio device as the backend's (SDL_QueueAudio of
// what was mixed, after a look at the queue's length), whose taken frames
// the benchmark steps; between iterations it empties the device's queue
// before that would reach the limit past which a write is refused.
class SteppedSdlOutput : public SoundOutput {
 public:
  ~SteppedSdlOutput() override {
    if (m_device) SDL_CloseAudioDevice(m_device);
    if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool open(uint32_t rate, std::string*) override {
    if (m_device) {
      SDL_CloseAudioDevice(m_device);
      m_device = 0;
    }
    if (!m_subsystem) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      m_subsystem = true;
    }
    m_device = openSdlStereoAudioDevice(rate);
    if (m_device == 0) return false;
    SDL_PauseAudioDevice(m_device, 0);
    m_rate = rate;
    m_taken = 0;
    return true;
  }
  uint32_t rate() const override { return m_rate; }
  void write(const int16_t* samples, size_t frames) override {
    if (SDL_GetQueuedAudioSize(m_device) > m_rate * 2) return;
    SDL_QueueAudio(m_device, samples, uint32_t(frames * 4));
    written += frames;
  }
  uint64_t framesTaken() const override { return m_taken; }

  // Untimed, between iterations.
  void step() {
    if (SDL_GetQueuedAudioSize(m_device) >= kOutputBenchClearAt * 4) SDL_ClearQueuedAudio(m_device);
    m_taken += kOutputBenchStep;
  }
  bool ready() const { return m_device != 0; }

  uint64_t written = 0;  // frames handed over

 private:
  SDL_AudioDeviceID m_device = 0;
  bool m_subsystem = false;
  uint32_t m_rate = 0;
  uint64_t m_taken = 0;
};

class OutputBench {
 public:
  OutputBench() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::installFakeClock(10.0);
    test::resetDirectSound();
    setSoundSinkLineGain(0.8f);
    output = std::make_shared<SteppedSdlOutput>();
    test::useSoundOutput(output);
    if (!output->ready()) return;
    m_ready = tones.make(kOutputBenchBuffers, kOutputBenchFrames, outputBenchVolume,
                         outputBenchSample);
  }

  ~OutputBench() {
    tones.release();
    test::resetDirectSound();
    setSoundSinkLineGain(1.0f);
    test::removeFakeClock();
  }

  bool ready() const { return m_ready; }

  std::shared_ptr<SteppedSdlOutput> output;
  BenchToneBuffers tones;

 private:
  bool m_ready = false;
};

OutputBench& outputBench() {
  static OutputBench b;
  return b;
}

void BM_MixToAudioDevice(benchmark::State& state) {
  OutputBench& b = outputBench();
  if (!b.ready()) {
    state.SkipWithError("no SDL audio device");
    return;
  }
  // The baseline steps the same device without mixing, and its runs may
  // come between this one's (random interleaving): the first mix after them
  // would make all the sound the device took meanwhile, up to a second of
  // it. That catching up is mixed here, untimed, so that every timed mix
  // makes its 50 ms.
  mixSoundOutput();
  const uint64_t before = b.output->written;
  for (auto _ : state) {
    state.PauseTiming();
    b.output->step();
    state.ResumeTiming();
    mixSoundOutput();
  }
  // Every mix made its 50 ms.
  if (b.output->written - before != uint64_t(state.iterations()) * kOutputBenchStep) {
    state.SkipWithError("a mix did not hand the device its 2,205 frames");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kOutputBenchBuffers * kOutputBenchStep * 4);
}
BENCHMARK(BM_MixToAudioDevice)->Unit(benchmark::kMicrosecond);

void BM_MixToAudioDevice_Baseline_PlainMixCopy(benchmark::State& state) {
  OutputBench& b = outputBench();
  // The same device: SDL's silent driver opens one at a time.
  SteppedSdlOutput& device = *b.output;
  if (!b.ready()) {
    state.SkipWithError("no SDL audio device");
    return;
  }
  const size_t samples = size_t(kOutputBenchStep) * 2;
  std::vector<float> sum(samples);
  std::vector<int16_t> mixed(samples);
  const float line = soundSinkLineGain();
  std::vector<int32_t> peaks(kOutputBenchBuffers);
  size_t at = 0;  // the sample of each buffer mixed next
  for (auto _ : state) {
    state.PauseTiming();
    device.step();
    state.ResumeTiming();
    benchPlainMix(b.tones, at, samples, line, sum, peaks, mixed.data());
    device.write(mixed.data(), kOutputBenchStep);
    at = (at + samples) % (size_t(kOutputBenchFrames) * 2 - samples);
    benchmark::DoNotOptimize(peaks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kOutputBenchBuffers * kOutputBenchStep * 4);
}
BENCHMARK(BM_MixToAudioDevice_Baseline_PlainMixCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
