// What the mixing benchmarks share: looping 44.1 kHz 16-bit stereo
// DirectSound buffers, each holding a tone of its own at a volume of its
// own, with the same samples kept as plain arrays and their gains; and the
// baselines' plain mix of those arrays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"

class BenchToneBuffers {
 public:
  using Volume = int32_t (*)(int buffer);
  using Sample = int16_t (*)(int buffer, uint32_t frame, int channel);

  BenchToneBuffers() = default;
  BenchToneBuffers(const BenchToneBuffers&) = delete;
  BenchToneBuffers& operator=(const BenchToneBuffers&) = delete;
  ~BenchToneBuffers() { release(); }

  // Makes `count` buffers of `frames` frames on a new device and plays them
  // looping; false when any step fails.
  bool make(int count, uint32_t frames, Volume volume, Sample sample) {
    using namespace platform;
    if (FAILED(DirectSoundCreate8(nullptr, &m_device, nullptr))) return false;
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
    desc.dwBufferBytes = frames * 4;
    desc.lpwfxFormat = &f;
    for (int i = 0; i < count; ++i) {
      std::vector<int16_t> pcm(size_t(frames) * 2);
      for (uint32_t j = 0; j < frames * 2; ++j) pcm[j] = sample(i, j / 2, int(j % 2));
      plain.push_back(pcm);
      gains.push_back(float(std::pow(10.0, volume(i) / 2000.0)));
      IDirectSoundBuffer* b = nullptr;
      if (FAILED(m_device->CreateSoundBuffer(&desc, &b, nullptr))) return false;
      m_buffers.push_back(b);
      void* p = nullptr;
      uint32_t n = 0;
      if (FAILED(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return false;
      std::memcpy(p, pcm.data(), n);
      b->Unlock(p, n, nullptr, 0);
      b->SetVolume(volume(i));
      if (FAILED(b->Play(0, 0, DSBPLAY_LOOPING))) return false;
    }
    return true;
  }

  // Releases the buffers and the device (before the benchmark resets the
  // layer's sound state).
  void release() {
    for (platform::IDirectSoundBuffer* b : m_buffers) b->Release();
    m_buffers.clear();
    if (m_device) m_device->Release();
    m_device = nullptr;
  }

  // The same samples as plain arrays, and their gains.
  std::vector<std::vector<int16_t>> plain;
  std::vector<float> gains;

 private:
  platform::IDirectSound8* m_device = nullptr;
  std::vector<platform::IDirectSoundBuffer*> m_buffers;
};

// The plain mix of `samples` samples of every array from sample `at`: read
// at its gain into the float sum with each array's peak kept in `peaks`,
// then the sum scaled by `line`, clamped and written to `out`.
inline void benchPlainMix(const BenchToneBuffers& tones, size_t at, size_t samples, float line,
                          std::vector<float>& sum, std::vector<int32_t>& peaks, int16_t* out) {
  std::fill(sum.begin(), sum.begin() + std::ptrdiff_t(samples), 0.0f);
  for (size_t i = 0; i < tones.plain.size(); ++i) {
    const int16_t* src = tones.plain[i].data() + at;
    const float gain = tones.gains[i];
    int32_t most = 0;
    for (size_t j = 0; j < samples; ++j) {
      const int32_t v = src[j];
      most = std::max(most, v < 0 ? -v : v);
      sum[j] += float(v) * gain;
    }
    peaks[i] = std::max(peaks[i], int32_t(float(most) * gain));
  }
  for (size_t j = 0; j < samples; ++j) {
    out[j] = int16_t(std::min(std::max(sum[j] * line, -32768.0f), 32767.0f));
  }
}
