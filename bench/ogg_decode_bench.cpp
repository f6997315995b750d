// The Ogg source's decode against the decoder calls it cannot avoid:
//   BM_OggDecodeAhead            OggSoundSource::decodeAhead of a 60 s
//                                44.1 kHz stereo file in one-period chunks
//                                (25 ms: 4,412 bytes) until the cache is full
//   /                            BM_OggDecodeAhead_Baseline_ReadOnly: the
//                                same chunks through vorbisfile over the same
//                                four callbacks on the same mapped bytes,
//                                read one after the other with ov_read until
//                                each is full (the decoding alone, the floor)
//   BM_OggDecodeAhead_SeekEveryChunk the same with an ov_pcm_seek to each
//                                chunk first; for reference (what the source
//                                would cost if it sought before every chunk)
// The source seeks only when the decoder is not already at the chunk, so it
// runs at the decoding alone. The source and the decoder open outside
// the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sound_bench_world.h"
#include "core/file_mapping.h"
#include "core/memory_stream.h"
#include "sound/ogg_sound_source.h"
#include "sound/sound_system.h"
#include "tests/sound/ogg_test_files.h"

namespace {

constexpr int kOggBenchPeriod = 25;

// The sound system, the file database and the 60 s file, made once.
struct OggBenchWorld {
  OggBenchWorld() : file(oggtest::encodeSine(44100, 2, 60.0)), world(".ogg@effect", "tone", file) {
    soundConfig().threadPeriod = kOggBenchPeriod;
  }
  std::string file;
  SoundBenchWorld world;
};

OggBenchWorld& oggBenchWorld() {
  static OggBenchWorld* world = new OggBenchWorld();  // lives to the exit
  return *world;
}

void BM_OggDecodeAhead(benchmark::State& state) {
  oggBenchWorld();
  OggSoundSource source("tone", "effect");
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (source.isOpen()) source.clear(true);
    if (!source.open(false)) {
      state.SkipWithError("open failed");
      return;
    }
    state.ResumeTiming();
    while (source.decoded() < source.capacity()) {
      if (!source.decodeAhead(-1)) {
        state.SkipWithError("decode failed");
        return;
      }
    }
    bytes += source.decoded();
    benchmark::DoNotOptimize(source.pcm()[source.decoded() - 1]);
  }
  source.clear(true);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OggDecodeAhead)->Unit(benchmark::kMillisecond);

// The same four callbacks over a stream of the same bytes.
size_t oggBenchRead(void* out, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  if (size == 0 || s->tell() >= s->size()) return 0;
  size_t left = size_t(s->size() - s->tell());
  size_t bytes = std::min(size * count, left);
  int32_t got = s->read(out, int32_t(bytes));
  return got > 0 ? size_t(got) / size : 0;
}
int oggBenchSeek(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<MemoryStream*>(source);
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? s->tell() : s->size();
  int64_t position = base + int64_t(offset);
  if (position < 0 || position > s->size()) return -1;
  return s->seekTo(int32_t(position)) ? 0 : -1;
}
int oggBenchClose(void*) { return 0; }
long oggBenchTell(void* source) { return long(static_cast<MemoryStream*>(source)->tell()); }

// `seek`: to each chunk first, as the source's contract asks; without it
// the chunks are read one after the other (the decoding alone).
void oggBenchBaseline(benchmark::State& state, bool seek) {
  OggBenchWorld& world = oggBenchWorld();
  uint32_t id = world.world.database.findFile(".ogg", "tone", "effect");
  uint32_t size = 0;
  FileMapView* view = world.world.database.openMap(id, &size);
  if (!view) {
    state.SkipWithError("map failed");
    return;
  }
  MemoryStream stream(view->data(), view->length());
  ov_callbacks callbacks{oggBenchRead, oggBenchSeek, oggBenchClose, oggBenchTell};
  // The chunk of OggSoundSource for 44.1 kHz stereo at the period.
  const int32_t frameBytes = 4;
  const int32_t chunk =
      int32_t((44100 * 4 / (1000 / kOggBenchPeriod)) / frameBytes + 1) * frameBytes;
  std::vector<char> cache;
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stream.seekTo(0);
    OggVorbis_File vf;
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    const int32_t total = int32_t(ov_pcm_total(&vf, -1) * frameBytes);
    cache.assign(size_t(total), 0);
    state.ResumeTiming();
    int32_t decoded = 0;
    while (decoded < total) {
      const int32_t n = std::min(chunk, total - decoded);
      if (seek) ov_pcm_seek(&vf, decoded / frameBytes);
      int link = 0;
      for (int32_t done = 0; done < n;) {
        long got = ov_read(&vf, &cache[size_t(decoded + done)], n - done, 0, 2, 1, &link);
        if (got <= 0) {
          state.SkipWithError("read failed");
          return;
        }
        done += int32_t(got);
      }
      decoded += n;
    }
    bytes += decoded;
    benchmark::DoNotOptimize(cache[size_t(decoded - 1)]);
    state.PauseTiming();
    ov_clear(&vf);
    state.ResumeTiming();
  }
  world.world.database.closeMap(id);
  state.SetBytesProcessed(bytes);
}
void BM_OggDecodeAhead_SeekEveryChunk(benchmark::State& state) {
  oggBenchBaseline(state, true);
}
BENCHMARK(BM_OggDecodeAhead_SeekEveryChunk)->Unit(benchmark::kMillisecond);
void BM_OggDecodeAhead_Baseline_ReadOnly(benchmark::State& state) {
  oggBenchBaseline(state, false);
}
BENCHMARK(BM_OggDecodeAhead_Baseline_ReadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
