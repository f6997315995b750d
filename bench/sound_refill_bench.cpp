// The forced refill of stopped streaming buffers against the copy it makes:
//   BM_RefillStopped16           SoundBuffer::refill(true) of 16 stopped
//                                streaming voices (channel Voice: 1 s rings,
//                                176,400 bytes each) over one source of a
//                                20 s 44.1 kHz stereo file, its cache decoded
//                                whole before the timing: the whole ring of
//                                each from the start of the sound
//   /                            BM_RefillStopped16_Baseline_LockCopy: the
//                                same bytes to the same offsets of the same
//                                platform buffers, Lock / memcpy / Unlock
// Target: within 1.5x. A stopped buffer's writable range is its whole ring
// from the write position, and a whole ring brings that position back to
// where it was, so between iterations only the read offset goes back to the
// start of the sound and the count of bytes written back to 0, before it
// could overflow (untimed, with the same pause on both sides).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sound_bench_world.h"
#include "platform/dsound/dsound.h"
#include "sound/ogg_sound_source.h"
#include "sound/sound_buffer.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "tests/sound/ogg_test_files.h"

namespace {

constexpr int kRefillBenchVoices = 16;
constexpr double kRefillBenchSeconds = 20.0;

// The sound system, the file database, the decoded source and its voices,
// made once.
struct RefillBenchWorld {
  RefillBenchWorld()
      : world(".ogg@voice", "speech", oggtest::encodeSine(44100, 2, kRefillBenchSeconds)) {
    if (!source.open(false) || !source.decodeAhead(source.totalBytes()) ||
        source.decoded() != source.capacity() || source.capacity() <= 0) {
      failure = "the source did not decode";
      return;
    }
    for (int i = 0; i < kRefillBenchVoices; ++i) {
      voices.push_back(std::make_unique<SoundVoice>(source, SOUND_CHANNEL_Voice,
                                                    "speech" + std::to_string(i), false));
      SoundBuffer& b = voices.back()->buffer();
      if (!voices.back()->allocate() || !b.is(SoundBuffer::kStreaming) ||
          b.is(SoundBuffer::kPlaying) || b.bufferBytes != 176400 ||
          b.bufferBytes > source.decoded()) {
        failure = "a voice did not get a stopped 1 s stream";
        return;
      }
    }
  }
  // What a refill of voice `i` should have left in its buffer: the first
  // ring of the sound.
  bool holdsTheSoundStart(int i) {
    SoundBuffer& b = voices[size_t(i)]->buffer();
    void* region = nullptr;
    uint32_t size = 0;
    void* second = nullptr;
    uint32_t secondSize = 0;
    if (platform::FAILED(b.dsBuffer->Lock(0, uint32_t(b.bufferBytes), &region, &size, &second,
                                          &secondSize, 0))) {
      return false;
    }
    const bool same = size == uint32_t(b.bufferBytes) && secondSize == 0 &&
                      std::memcmp(region, source.pcm(), size) == 0;
    b.dsBuffer->Unlock(region, size, second, secondSize);
    return same;
  }
  SoundBenchWorld world;
  OggSoundSource source{"speech", "voice"};
  std::vector<std::unique_ptr<SoundVoice>> voices;
  const char* failure = nullptr;
};

RefillBenchWorld& refillBenchWorld() {
  static RefillBenchWorld* world = new RefillBenchWorld();  // lives to the exit
  return *world;
}

// Clears the buffers so that a check after the run sees what it wrote.
void refillBenchSilence(RefillBenchWorld& world) {
  for (auto& voice : world.voices) {
    SoundBuffer& b = voice->buffer();
    void* region = nullptr;
    uint32_t size = 0;
    void* second = nullptr;
    uint32_t secondSize = 0;
    if (platform::FAILED(b.dsBuffer->Lock(0, uint32_t(b.bufferBytes), &region, &size, &second,
                                          &secondSize, 0))) {
      continue;
    }
    std::memset(region, 0, size);
    b.dsBuffer->Unlock(region, size, second, secondSize);
  }
}

bool refillBenchCheck(benchmark::State& state, RefillBenchWorld& world) {
  for (int i = 0; i < kRefillBenchVoices; ++i) {
    if (!world.holdsTheSoundStart(i)) {
      state.SkipWithError("a buffer does not hold the start of the sound");
      return false;
    }
  }
  return true;
}

void BM_RefillStopped16(benchmark::State& state) {
  RefillBenchWorld& world = refillBenchWorld();
  if (world.failure) {
    state.SkipWithError(world.failure);
    return;
  }
  refillBenchSilence(world);
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& voice : world.voices) {
      SoundBuffer& b = voice->buffer();
      b.readOffset = b.loopBytes = 0;
      b.writePos = b.writeWrapBytes = 0;
    }
    state.ResumeTiming();
    for (auto& voice : world.voices) {
      SoundBuffer& b = voice->buffer();
      if (!b.refill(true)) {
        state.SkipWithError("refill failed");
        return;
      }
      bytes += b.writeLength;
    }
  }
  // Every refill wrote a whole ring from the start of the sound.
  for (auto& voice : world.voices) {
    const SoundBuffer& b = voice->buffer();
    if (b.readOffset != b.bufferBytes || b.writePos != 0 || b.writeLength != b.bufferBytes) {
      state.SkipWithError("a refill did not write a whole ring");
      return;
    }
  }
  if (!refillBenchCheck(state, world)) return;
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RefillStopped16)->Unit(benchmark::kMicrosecond);

void BM_RefillStopped16_Baseline_LockCopy(benchmark::State& state) {
  RefillBenchWorld& world = refillBenchWorld();
  if (world.failure) {
    state.SkipWithError(world.failure);
    return;
  }
  refillBenchSilence(world);
  const uint8_t* pcm = world.source.pcm();
  int64_t bytes = 0;
  for (auto _ : state) {
    // The same pause as the refill's reset, so that both carry its cost.
    state.PauseTiming();
    state.ResumeTiming();
    for (auto& voice : world.voices) {
      SoundBuffer& b = voice->buffer();
      void* regions[2] = {nullptr, nullptr};
      uint32_t sizes[2] = {0, 0};
      if (platform::FAILED(b.dsBuffer->Lock(0, uint32_t(b.bufferBytes), &regions[0], &sizes[0],
                                            &regions[1], &sizes[1], 0))) {
        state.SkipWithError("lock failed");
        return;
      }
      std::memcpy(regions[0], pcm, sizes[0]);
      if (regions[1]) std::memcpy(regions[1], pcm + sizes[0], sizes[1]);
      if (platform::FAILED(b.dsBuffer->Unlock(regions[0], sizes[0], regions[1], sizes[1]))) {
        state.SkipWithError("unlock failed");
        return;
      }
      bytes += int64_t(sizes[0]) + sizes[1];
    }
  }
  if (!refillBenchCheck(state, world)) return;
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RefillStopped16_Baseline_LockCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
