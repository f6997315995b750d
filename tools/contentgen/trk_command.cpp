// The content writer's "trk" command: the mouth's keys measured from a
// spoken sound, written as a voice tool's track text.
#include "tools/contentgen/trk_command.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"

namespace {

// Measures mouth positions from a recorded voice and writes them as a text track. trkCommand reads
// the file, decodeOggBytes turns it into mono samples, mouthKeysOf derives a fixed number of keys
// a second from loudness and spectral centre, and trackTextOf prints them. mouthKeysOf needs the
// whole sound at once, because loudness is judged against the loudest key. The key rate given to
// mouthKeysOf and trackTextOf must be the same, or the track would run at the wrong speed.
constexpr int32_t kMaxVoiceFileBytes = 64 * 1024 * 1024;
constexpr double kMaxVoiceSeconds = 600.0;
constexpr uint32_t kDefaultKeysPerSecond = 25;
// Loudness opens the mouth from this far below the loudest key, fully this
// far above that.
constexpr double kQuietBelowPeakDb = 30.0;
constexpr double kOpenRangeDb = 24.0;

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

// The Ogg file's bytes, read by the decoder through its callbacks.
struct OggMemory {
  const std::string* bytes;
  size_t at;
};

// Works like fread: only whole items are copied and their number is returned, 0 at the end.
// Testing `at` first keeps the unsigned subtraction from wrapping, and testing `size` avoids a
// division by zero.
size_t oggMemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemory*>(source);
  if (size == 0 || m->at >= m->bytes->size()) return 0;
  const size_t items = std::min(count, (m->bytes->size() - m->at) / size);
  std::memcpy(out, m->bytes->data() + m->at, items * size);
  m->at += items * size;
  return items;
}

int oggMemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<OggMemory*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
  const int64_t to = base + offset;
  // A seek to exactly the end is allowed, which the decoder uses to find the length of the file. A
  // refused seek leaves the position unchanged.
  if (to < 0 || to > int64_t(m->bytes->size())) return -1;
  m->at = size_t(to);
  return 0;
}

long oggMemoryTell(void* source) { return long(static_cast<OggMemory*>(source)->at); }

bool parseRate(const std::string& text, uint32_t& out) {
  // Three digits at most keep strtoul far from overflow. "005" passes as 5, while "101" is stopped
  // by the range below.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  out = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
  return out >= 5 && out <= 100;
}

bool endsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  // The text must be longer than the tail, so a bare ".ogg" does not count as a file name.
  return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

bool decodeOggBytes(const std::string& bytes, std::vector<float>& samples, uint32_t& rate,
                    std::string& error) {
  samples.clear();
  OggMemory memory{&bytes, 0};
  // There is no close callback because the bytes belong to the caller; ov_clear frees only the
  // decoder's own data. Every return after a successful open has to call it.
  ov_callbacks callbacks{oggMemoryRead, oggMemorySeek, nullptr, oggMemoryTell};
  OggVorbis_File file;
  if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
    error = "not an Ogg Vorbis sound";
    return false;
  }
  const vorbis_info* info = ov_info(&file, -1);
  if (!info || info->channels < 1 || info->rate < 1000 || info->rate > 384000) {
    ov_clear(&file);
    error = "the sound's format is not usable";
    return false;
  }
  rate = uint32_t(info->rate);
  // At 44100 Hz this is 26460000 samples. The limit is tested after each block, so the buffer
  // passes it by one block at most.
  const size_t most = size_t(kMaxVoiceSeconds * rate);
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      ov_clear(&file);
      error = "the sound is damaged (decoder error " + std::to_string(n) + ")";
      return false;
    }
    // A chained stream may change its channels; each block says its own.
    const vorbis_info* now = ov_info(&file, section);
    const int channels = now ? now->channels : info->channels;
    for (long i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += pcm[c][i];
      samples.push_back(sum / float(channels));
    }
    if (samples.size() > most) {
      ov_clear(&file);
      error = "the sound lasts more than 600 seconds";
      return false;
    }
  }
  ov_clear(&file);
  if (samples.empty()) {
    error = "the sound has no samples";
    return false;
  }
  return true;
}

std::vector<MouthKey> mouthKeysOf(const std::vector<float>& samples, uint32_t rate,
                                  uint32_t keysPerSecond) {
  // Rounds up so that the last part of the sound gets a key: at 44100 Hz and 25 keys a second,
  // 44100 samples give 25 keys and 44101 give 26. The small subtraction keeps a rounding error
  // from adding a key to an exact length.
  const size_t count =
      size_t(std::ceil(double(samples.size()) * keysPerSecond / double(rate) - 1e-9));
  const double hop = double(rate) / keysPerSecond;
  std::vector<double> level(count), centre(count);
  double loudest = -1e9;
  for (size_t i = 0; i < count; ++i) {
    // A Hann window two keys wide around the key's middle.
    const double middle = (double(i) + 0.5) * hop;
    // Starts at 1 because each step also reads the sample before it.
    const int64_t from = std::max<int64_t>(1, int64_t(middle - hop));
    const int64_t to = std::min<int64_t>(int64_t(samples.size()), int64_t(middle + hop));
    double energy = 0.0, change = 0.0, weight = 0.0;
    for (int64_t n = from; n < to; ++n) {
      // The weight is 1 at the key's middle, 0.5 half a key away and 0 a whole key away, so
      // neighbouring keys overlap smoothly.
      const double w = 0.5 + 0.5 * std::cos(3.141592653589793 * (double(n) - middle) / hop);
      const double x = samples[size_t(n)];
      const double d = x - samples[size_t(n - 1)];
      energy += w * x * x;
      change += w * d * d;
      weight += w;
    }
    const double rms = weight > 0.0 ? std::sqrt(energy / weight) : 0.0;
    // The tiny addend turns pure silence into -180 dB instead of minus infinity.
    level[i] = 20.0 * std::log10(rms + 1e-9);
    loudest = std::max(loudest, level[i]);
    // The first difference's share of the energy gives the frequency of
    // the sine that would have it: the spectrum's centre, roughly.
    const double ratio = energy > 0.0 ? std::sqrt(change / energy) / 2.0 : 0.0;
    centre[i] = double(rate) / 3.141592653589793 * std::asin(std::min(1.0, ratio));
  }
  auto loudness = [&](double db) {
    // With the loudest key at -10 dB, -40 dB gives 0, -28 dB gives 0.5 and -16 dB or more gives 1.
    // Measuring from the loudest key makes the result follow the speech rather than the recording
    // level.
    return clamp01((db - (loudest - kQuietBelowPeakDb)) / kOpenRangeDb);
  };
  // The loudness in steps of 5 ms, where a stop shorter than a key shows.
  const size_t step = std::max<size_t>(1, rate / 200);
  // Samples that do not fill a last step are left out, so the inner loop never reads past the end.
  std::vector<double> fine(samples.size() / step);
  for (size_t f = 0; f < fine.size(); ++f) {
    double energy = 0.0;
    for (size_t n = f * step; n < (f + 1) * step; ++n) energy += double(samples[n]) * samples[n];
    fine[f] = loudness(20.0 * std::log10(std::sqrt(energy / double(step)) + 1e-9));
  }
  auto loudestFine = [&](double from, double to) {
    double most = 0.0;
    // Both ends are clipped to the sound, and an empty range gives 0. The first key has nothing
    // before it, so it can never count as a stop.
    const int64_t a = std::max<int64_t>(0, int64_t(from / double(step)));
    const int64_t b = std::min<int64_t>(int64_t(fine.size()), int64_t(to / double(step)));
    for (int64_t f = a; f < b; ++f) most = std::max(most, fine[size_t(f)]);
    return most;
  };
  std::vector<MouthKey> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const double loud = loudness(level[i]);
    // A key too quiet to open the mouth is left as the vector made it, and the stop test is
    // skipped for it as well.
    if (loud <= 0.0) continue;
    // Hiss above about 3 kHz; below it the vowel's colour.
    const double hiss = clamp01((centre[i] - 2000.0) / 1500.0);
    const double round = clamp01((700.0 - centre[i]) / 400.0);
    const double spread = clamp01((centre[i] - 1000.0) / 800.0);
    // round is above 0 only below 700 Hz and spread only above 1000 Hz, so the two never meet and
    // the three shares add up to 1. A centre of 500 Hz gives round 0.5 and wide 0.5; 900 Hz is all
    // wide.
    const double wide = std::max(0.0, 1.0 - round - spread);
    const double open = 0.9 * loud;
    // A stop: quieter inside the key than the sound on both sides of it.
    const double start = double(i) * hop, end = start + hop;
    double quietest = 1.0;
    const int64_t a = int64_t(start / double(step));
    // Rounded up, while the start is rounded down, so steps that lie only partly inside the key
    // are searched too.
    const int64_t b = std::min<int64_t>(int64_t(fine.size()), int64_t(std::ceil(end / double(step))));
    for (int64_t f = std::max<int64_t>(0, a); f < b; ++f) quietest = std::min(quietest, fine[size_t(f)]);
    // Taking the lower of the two sides means that a plain start or end of a word, loud on one
    // side only, is not a stop.
    const double around = std::min(loudestFine(start - 2.0 * hop, start), loudestFine(end, end + 2.0 * hop));
    const double dip = around - quietest;
    // With 0.9 around and 0.3 inside, the dip is 0.6 and shut is 0.72, which leaves the other
    // shapes 0.28 of their value. Dips up to 0.4 are ignored, so ordinary changes in loudness do
    // not close the lips.
    const double shut = dip > 0.4 ? std::min(1.0, dip * 1.2) : 0.0;
    MouthKey& k = keys[i];
    k.a = float(open * (1.0 - hiss) * wide * (1.0 - shut));
    k.e = float(open * (1.0 - hiss) * spread * (1.0 - shut));
    k.u = float(open * (1.0 - hiss) * round * (1.0 - shut));
    k.th = float(0.8 * open * hiss * (1.0 - shut));
    k.mbp = float(shut);
  }
  return keys;
}

std::string trackTextOf(const std::vector<MouthKey>& keys, uint32_t keysPerSecond) {
  // The channel names stand in the same order as the columns printed below; changing one without
  // the other would move the wrong part of the mouth.
  std::string text = "[common]\nSamplesPerSecNumerator " + std::to_string(keysPerSecond) +
                     "\nSamplesPerSecDenominator 1\n[channels]\nA\nE\nU\nTH\nMBP\n[data]\n";
  char line[128];
  for (const MouthKey& k : keys) {
    std::snprintf(line, sizeof line, "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", double(k.a), double(k.e),
                  double(k.u), double(k.th), double(k.mbp));
    text += line;
  }
  return text;
}

int trkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  uint32_t keysPerSecond = kDefaultKeysPerSecond;
  // The number of words is tested before any of them is indexed, and parseRate runs only when the
  // option is there, so otherwise the default rate stays.
  const bool rateGiven = args.size() == 5 && args[3] == "--rate";
  if ((args.size() != 3 && !rateGiven) || !endsWith(args[1], ".ogg") ||
      !endsWith(args[2], ".trk") || (rateGiven && !parseRate(args[4], keysPerSecond))) {
    err << "usage: contentgen trk VOICE.ogg TRACK.trk [--rate N]   (N keys a second, 5 to 100)\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxVoiceFileBytes)) return 1;
  std::vector<float> samples;
  uint32_t rate = 0;
  std::string error;
  if (!decodeOggBytes(bytes, samples, rate, error)) {
    err << "contentgen: " << fileNameOf(args[1]) << ": " << error << "\n";
    return 1;
  }
  const std::vector<MouthKey> keys = mouthKeysOf(samples, rate, keysPerSecond);
  MemoryStream content;
  const std::string text = trackTextOf(keys, keysPerSecond);
  if (content.write(text.data(), int32_t(text.size())) != int32_t(text.size()) ||
      !writeHostFile(args[2], content, err)) {
    return 1;
  }
  char seconds[32];
  // The time comes from the keys, so it is rounded up to a whole key: 26 keys at 25 a second print
  // 1.04 even if the sound is slightly shorter.
  std::snprintf(seconds, sizeof seconds, "%.2f", double(keys.size()) / keysPerSecond);
  out << "contentgen: " << args[2] << ": " << keys.size() << " keys, " << seconds << " s\n";
  return 0;
}
