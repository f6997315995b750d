// The Vorbis decoder's reading of a written Ogg file, by channel, for the
// tests of the content writer's sounds.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <string>
#include <vector>

struct DecodedOgg {
  long rate = 0;
  int channels = 0;
  int64_t total = -1;                       // the stream's own length in samples
  std::vector<std::vector<float>> samples;  // by channel
};

inline ::testing::AssertionResult decodeOggFile(const std::string& hostPath, DecodedOgg& decoded) {
  OggVorbis_File file;
  if (ov_fopen(hostPath.c_str(), &file) != 0) {
    return ::testing::AssertionFailure() << "the decoder does not open [" << hostPath << "]";
  }
  const vorbis_info* info = ov_info(&file, -1);
  decoded.rate = info->rate;
  decoded.channels = info->channels;
  decoded.total = ov_pcm_total(&file, -1);
  decoded.samples.assign(size_t(info->channels), {});
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n < 0) {
      ov_clear(&file);
      return ::testing::AssertionFailure() << "decoding error " << n;
    }
    if (n == 0) break;
    for (int c = 0; c < info->channels; ++c) {
      decoded.samples[size_t(c)].insert(decoded.samples[size_t(c)].end(), pcm[c], pcm[c] + n);
    }
  }
  ov_clear(&file);
  return ::testing::AssertionSuccess();
}

// The mean of the channels.
inline std::vector<float> monoOf(const DecodedOgg& decoded) {
  std::vector<float> mono(decoded.samples.empty() ? 0 : decoded.samples[0].size(), 0.0f);
  for (const std::vector<float>& channel : decoded.samples) {
    for (size_t i = 0; i < mono.size() && i < channel.size(); ++i) {
      mono[i] += channel[i] / float(decoded.samples.size());
    }
  }
  return mono;
}
