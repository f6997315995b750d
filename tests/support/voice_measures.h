// What makes a sound a voice, measured for the tests of spoken sounds:
// the share of its sounding stretches that are voiced (periodic at a
// speaking pitch, by the normalised autocorrelation of 40 ms frames), and
// the centre and spread of its power spectrum (the power-weighted mean and
// standard deviation of the frequency over the sounding frames). A held
// tone is voiced throughout with almost no spread; hiss is never voiced and
// spreads over the whole band; speech lies between.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

struct VoiceMeasures {
  double soundingShare = 0.0;  // frames within 40 dB of the loudest
  double voicedShare = 0.0;    // of the sounding frames, the voiced ones
  double centreHz = 0.0;
  double spreadHz = 0.0;
};

namespace voice_measures_detail {

inline void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  const double pi = std::acos(-1.0);
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace voice_measures_detail

// `samples` mono in -1..1 at `rate`.
inline VoiceMeasures measureVoice(const std::vector<float>& samples, double rate) {
  VoiceMeasures m;
  const size_t frame = size_t(0.04 * rate), hop = size_t(0.01 * rate);
  if (samples.size() < frame || frame < 64) return m;
  std::vector<double> energy;
  for (size_t at = 0; at + frame <= samples.size(); at += hop) {
    double e = 0.0;
    for (size_t i = 0; i < frame; ++i) e += double(samples[at + i]) * samples[at + i];
    energy.push_back(e / double(frame));
  }
  const double loudest = *std::max_element(energy.begin(), energy.end());
  if (!(loudest > 0.0)) return m;
  // The pitch is looked for at a quarter of a high rate (the mean of each
  // four samples), which keeps every speaking pitch and costs a sixteenth.
  const size_t step = rate >= 32000.0 ? 4 : 1;
  std::vector<float> low(samples.size() / step);
  for (size_t i = 0; i < low.size(); ++i) {
    float sum = 0.0f;
    for (size_t k = 0; k < step; ++k) sum += samples[i * step + k];
    low[i] = sum / float(step);
  }
  const double lowRate = rate / double(step);
  const size_t lowFrame = frame / step;
  const size_t shortest = size_t(lowRate / 400.0), longest = size_t(lowRate / 70.0);
  size_t sounding = 0, voiced = 0;
  size_t fftSize = 1;
  while (fftSize < frame) fftSize <<= 1;
  double power = 0.0, first = 0.0, second = 0.0;
  const double pi = std::acos(-1.0);
  for (size_t f = 0; f < energy.size(); ++f) {
    if (energy[f] < loudest * 1e-4) continue;
    ++sounding;
    const float* x = samples.data() + f * hop;
    // Voiced: a lag at a speaking pitch repeats the frame closely.
    const float* y = low.data() + f * hop / step;
    double best = 0.0;
    for (size_t lag = shortest; lag <= longest && lag < lowFrame / 2; ++lag) {
      double c = 0.0, e1 = 0.0, e2 = 0.0;
      for (size_t i = 0; i + lag < lowFrame; ++i) {
        c += double(y[i]) * y[i + lag];
        e1 += double(y[i]) * y[i];
        e2 += double(y[i + lag]) * y[i + lag];
      }
      if (e1 > 0.0 && e2 > 0.0) best = std::max(best, c / std::sqrt(e1 * e2));
    }
    if (best > 0.6) ++voiced;
    std::vector<std::complex<double>> bins(fftSize);
    for (size_t i = 0; i < frame; ++i) {
      bins[i] = double(x[i]) * (0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(frame - 1)));
    }
    voice_measures_detail::fft(bins);
    for (size_t k = 1; k < fftSize / 2; ++k) {
      const double p = std::norm(bins[k]);
      const double hz = double(k) * rate / double(fftSize);
      power += p;
      first += p * hz;
      second += p * hz * hz;
    }
  }
  m.soundingShare = double(sounding) / double(energy.size());
  m.voicedShare = sounding ? double(voiced) / double(sounding) : 0.0;
  if (power > 0.0) {
    m.centreHz = first / power;
    m.spreadHz = std::sqrt(std::max(0.0, second / power - m.centreHz * m.centreHz));
  }
  return m;
}
