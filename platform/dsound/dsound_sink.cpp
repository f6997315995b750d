// The null sink: the mixer sums what the secondary buffers played into a
// ring of the most recent second of output, 16-bit stereo at the primary
// rate. Output frames are the sound's time at that rate, so buffers started at
// different moments land where they played. The sink starts with the first
// stretch any buffer played and then runs on, silent while nothing plays.
// Each buffer is summed at its volume's gain at the time of the mix; the
// line gain and the clamp come last. Samples are read as host 16-bit
// integers, which on the hosts this runs on are little-endian.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/capture/capture.h"
#include "platform/dsound/dsound_state.h"

namespace platform {
namespace dsound {

namespace {

constexpr int64_t kDsoundOpenEnd = std::numeric_limits<int64_t>::max();

// The kernels work in blocks of a fixed count of samples, which the
// compiler turns into vector code at the build's optimisation level, and
// finish the rest one sample at a time.
constexpr int64_t kDsoundBlock = 16;

// Adds `frames` frames of `src` at `gain` to the stereo window `sum`; the
// largest source magnitude goes to `peak`. Each lane of a block keeps its
// own largest magnitude until the end.
void dsoundAddStereo(const int16_t* src, float* sum, int64_t frames, float gain, int32_t& peak) {
  const int64_t n = frames * 2;
  int32_t lanes[kDsoundBlock] = {};
  int64_t i = 0;
  for (; i + kDsoundBlock <= n; i += kDsoundBlock) {
    for (int64_t l = 0; l < kDsoundBlock; ++l) {
      const int32_t v = src[i + l];
      lanes[l] = std::max(lanes[l], v < 0 ? -v : v);
      sum[i + l] += float(v) * gain;
    }
  }
  int32_t most = peak;
  for (int32_t lane : lanes) most = std::max(most, lane);
  for (; i < n; ++i) {
    const int32_t v = src[i];
    most = std::max(most, v < 0 ? -v : v);
    sum[i] += float(v) * gain;
  }
  peak = most;
}

void dsoundAddMono(const int16_t* src, float* sum, int64_t frames, float gain, int32_t& peak) {
  constexpr int64_t kFrames = kDsoundBlock / 2;
  int32_t lanes[kFrames] = {};
  int64_t i = 0;
  for (; i + kFrames <= frames; i += kFrames) {
    for (int64_t l = 0; l < kFrames; ++l) {
      const int32_t v = src[i + l];
      lanes[l] = std::max(lanes[l], v < 0 ? -v : v);
      const float g = float(v) * gain;
      sum[2 * (i + l)] += g;
      sum[2 * (i + l) + 1] += g;
    }
  }
  int32_t most = peak;
  for (int32_t lane : lanes) most = std::max(most, lane);
  for (; i < frames; ++i) {
    const int32_t v = src[i];
    most = std::max(most, v < 0 ? -v : v);
    const float g = float(v) * gain;
    sum[2 * i] += g;
    sum[2 * i + 1] += g;
  }
  peak = most;
}

// The window [windowStart, end) of the sink's frames, with what came before
// it since the last mix ([from, windowStart)) passed over unread.
struct DsoundWindow {
  uint32_t rate;
  int64_t nowTicks;
  int64_t from;
  int64_t windowStart;
  int64_t end;
  float* sum;
};

// The source frame a stretch plays at sink frame `j` (before wrapping).
int64_t dsoundSourceAt(const Stretch& st, int64_t startSink, int64_t j, uint32_t srcRate,
                       uint32_t sinkRate) {
  const int64_t k = j - startSink;
  if (srcRate == sinkRate) return st.startFrame + k;
  return st.startFrame + k / sinkRate * srcRate + k % sinkRate * srcRate / sinkRate;
}

// Mixes a stretch into the window and counts what the play cursor passed
// in it up to now (as the cursor reads, at the buffer's rate); answers the
// frames of the stretch counted so far.
int64_t dsoundMixStretch(Buffer& b, const Stretch& st, const DsoundWindow& w, float gain,
                         int32_t& rawPeak) {
  const uint32_t srcRate = b.format.nSamplesPerSec;
  int64_t passed = framesIn(std::min(st.endTicks, w.nowTicks) - st.startTicks, srcRate);
  if (!st.looping) passed = std::min<int64_t>(passed, int64_t(b.frames) - st.startFrame);
  passed = std::max(passed, st.counted);
  b.bytesMixed += uint64_t(passed - st.counted) * b.format.nBlockAlign;

  const int64_t startSink = framesIn(st.startTicks, w.rate);
  int64_t hi =
      st.endTicks == kDsoundOpenEnd ? w.end : std::min(w.end, framesIn(st.endTicks, w.rate));
  if (!st.looping) {
    // The first sink frame past the buffer's end.
    const int64_t left = int64_t(b.frames) - st.startFrame;
    const int64_t past = startSink + (left * w.rate + srcRate - 1) / srcRate;
    hi = std::min(hi, past);
  }
  const int64_t mixFrom = std::max({startSink, w.from, w.windowStart});
  if (mixFrom >= hi) return passed;
  const int16_t* samples = b.samples->data();
  const uint32_t channels = b.format.nChannels;
  float* sum = w.sum + (mixFrom - w.windowStart) * 2;
  if (srcRate == w.rate) {
    // Contiguous runs up to each wrap of the ring.
    int64_t at = dsoundSourceAt(st, startSink, mixFrom, srcRate, w.rate) % b.frames;
    for (int64_t left = hi - mixFrom; left > 0;) {
      const int64_t run = std::min<int64_t>(left, b.frames - at);
      if (channels == 2) {
        dsoundAddStereo(samples + at * 2, sum, run, gain, rawPeak);
      } else {
        dsoundAddMono(samples + at, sum, run, gain, rawPeak);
      }
      sum += run * 2;
      left -= run;
      at = 0;
    }
    return passed;
  }
  // Another rate: the nearest earlier source frame for each output frame.
  for (int64_t j = mixFrom; j < hi; ++j, sum += 2) {
    const int64_t at = dsoundSourceAt(st, startSink, j, srcRate, w.rate) % b.frames;
    if (channels == 2) {
      dsoundAddStereo(samples + at * 2, sum, 1, gain, rawPeak);
    } else {
      dsoundAddMono(samples + at, sum, 1, gain, rawPeak);
    }
  }
  return passed;
}

int16_t dsoundClamp(float v) { return int16_t(std::min(std::max(v, -32768.0f), 32767.0f)); }

// Writes `count` summed samples into the ring from sample `at`, scaled by
// the line gain and clamped.
void dsoundFinish(const float* sum, int16_t* ring, size_t at, size_t count, float line) {
  size_t i = 0;
  for (; i + kDsoundBlock <= count; i += kDsoundBlock) {
    for (size_t l = 0; l < size_t(kDsoundBlock); ++l) {
      ring[at + i + l] = dsoundClamp(sum[i + l] * line);
    }
  }
  for (; i < count; ++i) ring[at + i] = dsoundClamp(sum[i] * line);
}

}  // namespace

void restartSink(Shared& s) {
  Sink& k = s.sink;
  k.rate = s.primaryFormat.nSamplesPerSec;
  k.ring.assign(size_t(k.rate) * 2, 0);
  k.view.clear();
  k.restartTicks = soundNow(s);
  k.started = false;
  k.next = 0;
  k.produced = 0;
}

}  // namespace dsound

void setSoundSinkLineGain(float gain) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  s.lineGain = gain > 0.0f ? std::min(gain, 1.0f) : 0.0f;  // NaN too
}

float soundSinkLineGain() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.lineGain;
}

namespace {

// What one mix added to the ring, for the capture: copied under the sound
// lock, written out after it.
struct MixedOutput {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
};

void mixSoundOutputLocked(MixedOutput* captured);

std::shared_ptr<SoundOutput> currentOutput() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.output;
}

}  // namespace

// What the mix added goes on to the capture and to the real output, both
// outside the sound lock.
void mixSoundOutput() {
  const std::shared_ptr<SoundOutput> output = currentOutput();
  const bool capturing = capture::enabled();
  if (!capturing && !output) {
    mixSoundOutputLocked(nullptr);
    return;
  }
  MixedOutput mixed;
  mixSoundOutputLocked(&mixed);
  if (mixed.samples.empty()) return;
  const size_t frames = mixed.samples.size() / 2;
  if (capturing) capture::soundPlayed(mixed.samples.data(), frames, mixed.rate);
  if (output) {
    // A new primary rate opens the device again at that rate.
    if (output->rate() != mixed.rate && !output->open(mixed.rate, nullptr)) return;
    output->write(mixed.samples.data(), frames);
  }
}

namespace {

void mixSoundOutputLocked(MixedOutput* captured) {
  using namespace dsound;
  Shared& s = shared();
  Guard g(s.lock);
  Sink& k = s.sink;
  const int64_t capacity = k.rate;
  const int64_t now = soundNow(s);
  const int64_t end = framesIn(now, k.rate);
  if (k.started && end < k.next) restartSink(s);  // the clock was set back
  if (!k.started) {
    int64_t first = end;
    for (const Buffer* b : s.buffers) {
      for (const Stretch& st : b->unmixed) first = std::min(first, framesIn(st.startTicks, k.rate));
      if (b->playing && !b->isPrimary()) first = std::min(first, framesIn(b->anchorTicks, k.rate));
    }
    // A restart before the clock was replaced is no limit.
    int64_t floor = framesIn(k.restartTicks, k.rate);
    if (floor > end) floor = 0;
    first = std::max({first, floor, end - capacity});
    if (first >= end) return;
    k.started = true;
    k.next = first;
  }
  if (end <= k.next) return;
  DsoundWindow w{k.rate, now, k.next, std::max(k.next, end - capacity), end, nullptr};
  const size_t count = size_t(end - w.windowStart) * 2;
  k.sum.assign(count, 0.0f);
  w.sum = k.sum.data();
  for (Buffer* b : s.buffers) {
    if (b->isPrimary()) continue;
    const float gain = float(std::pow(10.0, b->volume / 2000.0));
    int32_t rawPeak = 0;
    for (const Stretch& st : b->unmixed) dsoundMixStretch(*b, st, w, gain, rawPeak);
    b->unmixed.clear();
    if (b->playing) {
      const Stretch current{b->anchorTicks, kDsoundOpenEnd, b->anchorFrame, b->looping,
                            b->anchorCounted};
      b->anchorCounted = dsoundMixStretch(*b, current, w, gain, rawPeak);
    }
    b->peak = std::max(b->peak, int32_t(float(rawPeak) * gain));
  }
  // Into the ring at the window's place, in at most two runs.
  const size_t ringSamples = k.ring.size();
  const size_t at = size_t(w.windowStart % capacity) * 2;
  const size_t head = std::min(count, ringSamples - at);
  dsoundFinish(k.sum.data(), k.ring.data(), at, head, s.lineGain);
  dsoundFinish(k.sum.data() + head, k.ring.data(), 0, count - head, s.lineGain);
  k.produced += uint64_t(end - k.next);
  k.next = end;
  if (captured) {
    captured->rate = k.rate;
    captured->samples.assign(k.ring.begin() + ptrdiff_t(at), k.ring.begin() + ptrdiff_t(at + head));
    captured->samples.insert(captured->samples.end(), k.ring.begin(),
                             k.ring.begin() + ptrdiff_t(count - head));
  }
}

}  // namespace

bool soundBufferOutput(IDirectSoundBuffer* buffer, uint64_t* bytes, int32_t* peak) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  const dsound::Buffer* b = dsound::findBuffer(s, buffer);
  if (bytes) *bytes = b ? b->bytesMixed : 0;
  if (peak) *peak = b ? b->peak : 0;
  return b != nullptr;
}

namespace test {

void mixDirectSound() { mixSoundOutput(); }

const int16_t* sinkSamples(uint32_t* frames) {
  using namespace dsound;
  Shared& s = shared();
  Guard g(s.lock);
  Sink& k = s.sink;
  const uint64_t count = std::min<uint64_t>(k.produced, k.rate);
  k.view.resize(count * 2);
  const size_t ringSamples = k.ring.size();
  size_t at = size_t((k.next - int64_t(count)) % int64_t(k.rate)) * 2;
  for (size_t i = 0; i < count * 2; ++i) {
    k.view[i] = k.ring[at];
    if (++at == ringSamples) at = 0;
  }
  if (frames) *frames = uint32_t(count);
  return k.view.data();
}

uint64_t bufferBytesMixed(IDirectSoundBuffer* buffer) {
  uint64_t bytes = 0;
  soundBufferOutput(buffer, &bytes, nullptr);
  return bytes;
}

int32_t bufferPeak(IDirectSoundBuffer* buffer) {
  int32_t peak = 0;
  soundBufferOutput(buffer, nullptr, &peak);
  return peak;
}

}  // namespace test
}  // namespace platform
