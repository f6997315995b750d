// The content writer's speech: espeak-ng's WAV output read, resampled,
// trimmed and scaled.
#include "tools/contentgen/speech_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/child_program.h"

// Turns a line of text into mono float samples at the caller's rate. synthesizeSpeech checks the
// text and the voice name, runs the speech program and hands its standard output to
// readWavSamples, which finds the format and averages the channels. The silence is trimmed at the
// program's own rate, then resampleSamples changes the rate, and scaling comes last so that it
// also corrects the peak the filter moved. Nothing is kept between calls, and a failure comes back
// as false with its reason in `error`.
const char* const kSpeechProgram = "espeak-ng";

namespace {

// A spoken line stays far below both.
constexpr uint32_t kSpeechTimeLimitMs = 60000;
constexpr size_t kSpeechOutputCeiling = 64u * 1024u * 1024u;
constexpr size_t kMaxSpeechText = 4000;
// Samples below this share of the loudest one count as the silence around
// the words; a little of it is kept before and after them.
constexpr float kSpeechQuiet = 0.01f;
constexpr double kSpeechLeadSeconds = 0.01;
constexpr double kSpeechTailSeconds = 0.03;

// The caller makes sure that at + 3 lies inside the string. Each byte passes through uint8_t
// because a plain char may be signed and would spread its sign over the higher bits. The bytes 44
// AC 00 00 (hex) give 68 + 172 * 256 = 44100.
uint32_t littleU32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t littleU16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

}  // namespace

bool isSpeechVoiceName(const std::string& voice) {
  // The name follows "-v" as an argument of its own, so a leading "-" could be read as another
  // option.
  if (voice.empty() || voice.size() > 40 || voice[0] == '-') return false;
  for (const char c : voice) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '+';
    if (!ok) return false;
  }
  return true;
}

bool isSpeakableText(const std::string& text) {
  if (text.empty() || text.size() > kMaxSpeechText) return false;
  for (const char c : text) {
    // Without the cast, the bytes of UTF-8 letters beyond ASCII would be negative where char is
    // signed, and the test below would refuse them as control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool readWavSamples(const std::string& bytes, std::vector<float>& samples, uint32_t& rate,
                    std::string& error) {
  samples.clear();
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    error = "the speech is not a WAV file";
    return false;
  }
  uint16_t channels = 0, bits = 0, format = 0;
  rate = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = littleU32(bytes, at + 4);
    const size_t body = at + 8;
    const size_t left = bytes.size() - body;
    if (id == "fmt ") {
      if (size < 16 || left < 16) break;
      format = littleU16(bytes, body);
      channels = littleU16(bytes, body + 2);
      rate = littleU32(bytes, body + 4);
      bits = littleU16(bytes, body + 14);
    } else if (id == "data") {
      // A data chunk that comes before any "fmt " chunk is refused here too, as format is still 0.
      // The test also keeps channels from being 0 in the divisions below.
      if (format != 1 || bits != 16 || (channels != 1 && channels != 2) || rate < 1000 ||
          rate > 384000) {
        error = "the speech is not 16-bit PCM in one or two channels";
        return false;
      }
      const size_t length = std::min<size_t>(size, left);
      // The division drops an incomplete last frame: 7 bytes of mono give 3 frames.
      const size_t frames = length / (2u * channels);
      samples.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (uint16_t c = 0; c < channels; ++c) {
          // The cast to int16_t brings the sign back, so -32768 becomes -1 and 32767 lands just
          // below 1.
          sum += float(int16_t(littleU16(bytes, body + (f * channels + c) * 2))) / 32768.0f;
        }
        samples[f] = sum / float(channels);
      }
      return true;
    }
    if (size > left) break;
    // RIFF chunks are padded to an even length: a body of 5 bytes moves on by 6.
    at = body + size + (size & 1);
  }
  error = "the speech's WAV file has no readable format and data";
  return false;
}

std::vector<float> resampleSamples(const std::vector<float>& in, uint32_t fromRate,
                                   uint32_t toRate) {
  if (fromRate == toRate || in.empty() || fromRate == 0 || toRate == 0) return in;
  constexpr double kPi = 3.141592653589793;
  // The pass band ends a little below the lower of the two Nyquist rates.
  const double cutoff = 0.95 * std::min(1.0, double(toRate) / double(fromRate));
  // The sinc crosses zero every 1 / cutoff input samples, so this keeps about 16 crossings on each
  // side. Going up in rate gives 16 / 0.95, so 17 samples; halving the rate gives 16 / 0.475, so
  // 34.
  const int half = int(std::ceil(16.0 / cutoff));
  // Rounds up so that the end of the input is covered: 100 samples from 22050 to 16000 Hz are
  // 72.6, so 73. The product is taken in 64 bits, as 32 would overflow on longer sounds.
  const size_t count = size_t((uint64_t(in.size()) * toRate + fromRate - 1) / fromRate);
  std::vector<float> out(count);
  for (size_t n = 0; n < count; ++n) {
    // The output sample's place in input samples, worked out afresh from n so that no rounding
    // error builds up along the sound.
    const double t = double(n) * double(fromRate) / double(toRate);
    const int64_t centre = int64_t(std::floor(t));
    double sum = 0.0;
    for (int64_t k = centre - half + 1; k <= centre + half; ++k) {
      // Input beyond either end counts as zero, so the edges fade slightly.
      if (k < 0 || k >= int64_t(in.size())) continue;
      const double x = t - double(k);
      const double arg = kPi * cutoff * x;
      const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(arg) / arg;
      // Blackman over the kernel's width.
      const double w = 0.5 + 0.5 * (x / half);
      const double window =
          w <= 0.0 || w >= 1.0 ? 0.0 : 0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w);
      // The factor cutoff keeps the level: the sinc alone would sum to about 1 / cutoff.
      sum += double(in[size_t(k)]) * cutoff * sinc * window;
    }
    out[n] = float(sum);
  }
  return out;
}

bool synthesizeSpeech(const SpeechRequest& request, uint32_t rate, std::vector<float>& samples,
                      std::string& error) {
  if (!isSpeakableText(request.text)) {
    error = "the text must be 1 to 4000 characters without control characters";
    return false;
  }
  if (!isSpeechVoiceName(request.voice)) {
    error = "the voice [" + request.voice + "] is not a voice name";
    return false;
  }
  // The text comes on standard input (UTF-8, no markup), the WAV file on
  // standard output.
  const std::vector<std::string> arguments = {
      kSpeechProgram, "-v", request.voice, "-s", std::to_string(request.speed),
      "-p", std::to_string(request.pitch), "-b", "1", "--stdin", "--stdout"};
  const platform::ChildProgramRun run =
      platform::runChildProgram(arguments, request.text, kSpeechTimeLimitMs, kSpeechOutputCeiling);
  if (run.end == platform::ChildProgramEnd::NotFound) {
    error = std::string("speech needs the program ") + kSpeechProgram +
            ", which is not installed (setup.sh installs Debian's espeak-ng)";
    return false;
  }
  if (run.end != platform::ChildProgramEnd::Exited || run.exitCode != 0) {
    // Only the first line of the program's errors is quoted; without a line break find gives npos
    // and substr takes it all.
    std::string said = run.errors.substr(0, run.errors.find('\n'));
    error = std::string(kSpeechProgram) + " " + platform::describeChildProgramEnd(run) +
            (said.empty() ? "" : ": " + said);
    return false;
  }
  std::vector<float> spoken;
  uint32_t spokenRate = 0;
  if (!readWavSamples(run.output, spoken, spokenRate, error)) return false;
  float peak = 0.0f;
  for (const float v : spoken) peak = std::max(peak, std::fabs(v));
  // Empty output is caught here as well, since peak stays 0. Past this point some sample reaches
  // the peak, so the trimming loops below stop there at the latest and leave at least one sample.
  if (!(peak > 0.0f)) {
    error = std::string(kSpeechProgram) + " gave no sound for the text";
    return false;
  }
  size_t first = 0, last = spoken.size();
  while (first < last && std::fabs(spoken[first]) < kSpeechQuiet * peak) ++first;
  while (last > first && std::fabs(spoken[last - 1]) < kSpeechQuiet * peak) --last;
  // The min keeps the unsigned index from wrapping below zero when the words begin at once. At
  // 22050 Hz the lead is 220 samples and the tail 661.
  first -= std::min(first, size_t(kSpeechLeadSeconds * spokenRate));
  last = std::min(spoken.size(), last + size_t(kSpeechTailSeconds * spokenRate));
  spoken = std::vector<float>(spoken.begin() + ptrdiff_t(first), spoken.begin() + ptrdiff_t(last));
  samples = resampleSamples(spoken, spokenRate, rate);
  float most = 0.0f;
  for (const float v : samples) most = std::max(most, std::fabs(v));
  // A peak of 0.8 with amplitude 0.5 asked gives a scale of 0.625.
  const float scale = most > 0.0f ? request.amplitude / most : 0.0f;
  for (float& v : samples) v *= scale;
  return true;
}
