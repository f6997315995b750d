// The null sink: the mixer sums what the secondary buffers played into a
// ring of the most recent second of output, 16-bit stereo at the primary
// rate. Output frames are the sound's time at that rate, so buffers started at
// different moments land where they played. The sink starts with the first
// stretch any buffer played and then runs on, silent while nothing plays.
// Each buffer is summed at the gains of its sides (volume, pan or 3D place)
// in force since the last mix: whatever changes them mixes up to that
// moment first. The line gain and the clamp come last. Samples are read as host 16-bit
// integers, which on the hosts this runs on are little-endian.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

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

// The gains of a buffer's two sides.
struct DsoundGains {
  float left;
  float right;
};

// Adds `frames` frames of `src` at the sides' gains to the stereo window
// `sum`; the largest source magnitude goes to `peak`. Each lane of a block
// keeps its own largest magnitude until the end.
void dsoundAddStereo(const int16_t* src, float* sum, int64_t frames, DsoundGains gain,
                     int32_t& peak) {
  const int64_t n = frames * 2;
  // Even lanes are left samples, odd ones right: the block length is even.
  float laneGain[kDsoundBlock];
  for (int64_t l = 0; l < kDsoundBlock; ++l) laneGain[l] = (l & 1) ? gain.right : gain.left;
  int32_t lanes[kDsoundBlock] = {};
  int64_t i = 0;
  for (; i + kDsoundBlock <= n; i += kDsoundBlock) {
    for (int64_t l = 0; l < kDsoundBlock; ++l) {
      const int32_t v = src[i + l];
      lanes[l] = std::max(lanes[l], v < 0 ? -v : v);
      sum[i + l] += float(v) * laneGain[l];
    }
  }
  int32_t most = peak;
  for (int32_t lane : lanes) most = std::max(most, lane);
  for (; i < n; ++i) {
    const int32_t v = src[i];
    most = std::max(most, v < 0 ? -v : v);
    sum[i] += float(v) * laneGain[i & 1];
  }
  peak = most;
}

void dsoundAddMono(const int16_t* src, float* sum, int64_t frames, DsoundGains gain,
                   int32_t& peak) {
  constexpr int64_t kFrames = kDsoundBlock / 2;
  int32_t lanes[kFrames] = {};
  int64_t i = 0;
  for (; i + kFrames <= frames; i += kFrames) {
    for (int64_t l = 0; l < kFrames; ++l) {
      const int32_t v = src[i + l];
      lanes[l] = std::max(lanes[l], v < 0 ? -v : v);
      sum[2 * (i + l)] += float(v) * gain.left;
      sum[2 * (i + l) + 1] += float(v) * gain.right;
    }
  }
  int32_t most = peak;
  for (int32_t lane : lanes) most = std::max(most, lane);
  for (; i < frames; ++i) {
    const int32_t v = src[i];
    most = std::max(most, v < 0 ? -v : v);
    sum[2 * i] += float(v) * gain.left;
    sum[2 * i + 1] += float(v) * gain.right;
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
int64_t dsoundMixStretch(Buffer& b, const Stretch& st, const DsoundWindow& w, DsoundGains gain,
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
  k.pending.clear();
}

}  // namespace dsound

void setSoundSinkLineGain(float gain) {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  dsound::mixUpToNow(s);
  s.lineGain = gain > 0.0f ? std::min(gain, 1.0f) : 0.0f;  // NaN too
}

float soundSinkLineGain() {
  dsound::Shared& s = dsound::shared();
  dsound::Guard g(s.lock);
  return s.lineGain;
}

namespace dsound {
namespace {

// At most this many seconds of mixed output wait for the capture and the
// audio output; older frames are dropped first.
constexpr size_t kDsoundPendingSeconds = 4;

// The gains of a buffer's sides now: its volume, then its pan or, for a 3D
// buffer, its place for its device's listener.
DsoundGains dsoundBufferGains(const Buffer& b) {
  const float volume = float(std::pow(10.0, b.volume / 2000.0));
  DsoundGains gain{volume, volume};
  if ((b.flags & DSBCAPS_CTRLPAN) && b.pan != DSBPAN_CENTER) {
    const float side = float(std::pow(10.0, -std::abs(b.pan) / 2000.0));
    (b.pan > 0 ? gain.left : gain.right) *= side;
  }
  if (b.flags & DSBCAPS_CTRL3D) {
    const SideGains placed = spatialGains(
        b.committed3D, b.device->listenerCommitted, (b.flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
    gain.left *= placed.left;
    gain.right *= placed.right;
  }
  return gain;
}

}  // namespace

void mixUpToNow(Shared& s) {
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
    const DsoundGains gain = dsoundBufferGains(*b);
    int32_t rawPeak = 0;
    for (const Stretch& st : b->unmixed) dsoundMixStretch(*b, st, w, gain, rawPeak);
    b->unmixed.clear();
    if (b->playing) {
      const Stretch current{b->anchorTicks, kDsoundOpenEnd, b->anchorFrame, b->looping,
                            b->anchorCounted};
      b->anchorCounted = dsoundMixStretch(*b, current, w, gain, rawPeak);
    }
    b->peak = std::max(b->peak, int32_t(float(rawPeak) * std::max(gain.left, gain.right)));
  }
  // Into the ring at the window's place, in at most two runs.
  const size_t ringSamples = k.ring.size();
  const size_t at = size_t(w.windowStart % capacity) * 2;
  const size_t head = std::min(count, ringSamples - at);
  dsoundFinish(k.sum.data(), k.ring.data(), at, head, s.lineGain);
  dsoundFinish(k.sum.data() + head, k.ring.data(), 0, count - head, s.lineGain);
  k.produced += uint64_t(end - k.next);
  k.next = end;
  if (!s.output && !capture::enabled()) {
    k.pending.clear();
    return;
  }
  k.pending.insert(k.pending.end(), k.ring.begin() + ptrdiff_t(at),
                   k.ring.begin() + ptrdiff_t(at + head));
  k.pending.insert(k.pending.end(), k.ring.begin(), k.ring.begin() + ptrdiff_t(count - head));
  const size_t most = size_t(k.rate) * 2 * kDsoundPendingSeconds;
  if (k.pending.size() > most) {
    k.pending.erase(k.pending.begin(), k.pending.end() - ptrdiff_t(most));
  }
}

}  // namespace dsound

// What was mixed goes on to the capture and to the real output, both outside
// the sound lock; one step at a time, so that they get it in order.
void mixSoundOutput() {
  static std::mutex delivery;
  std::lock_guard<std::mutex> inOrder(delivery);
  dsound::Shared& s = dsound::shared();
  std::shared_ptr<SoundOutput> output;
  std::vector<int16_t> mixed;
  uint32_t rate = 0;
  {
    dsound::Guard g(s.lock);
    dsound::mixUpToNow(s);
    output = s.output;
    mixed.swap(s.sink.pending);
    rate = s.sink.rate;
  }
  if (mixed.empty()) return;
  const size_t frames = mixed.size() / 2;
  if (capture::enabled()) capture::soundPlayed(mixed.data(), frames, rate);
  if (output) {
    // A new primary rate opens the device again at that rate.
    if (output->rate() != rate && !output->open(rate, nullptr)) return;
    output->write(mixed.data(), frames);
  }
}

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
