// Ogg Vorbis files made in memory for the sound tests and benchmarks: sine
// tones of a chosen rate, channel count and length, or a sequence of notes,
// encoded with libvorbisenc; and a file whose last page claims more sound
// than it holds.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oggtest {

inline void appendPage(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

// `seconds` of `sample(t, channel)` (t in seconds, values in -1 .. 1) at
// `quality` (-0.1 .. 1), in pages of about 1 KB; "" when the encoder
// refuses the setup.
template <class Sample>
std::string encodeSamples(int rate, int channels, double seconds, Sample sample,
                          float quality = 0.1f) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return "";
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  std::string out;
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

  const long total = long(std::lround(seconds * rate));
  const long step = 1024;
  long done = 0;
  for (bool last = false; !last;) {
    long n = total - done < step ? total - done : step;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (long i = 0; i < n; ++i) {
        double t = double(done + i) / rate;
        for (int c = 0; c < channels; ++c) buffer[c][i] = float(sample(t, c));
      }
      done += n;
    }
    vorbis_analysis_wrote(&dsp, int(n));  // 0: the end of the sound
    last = n == 0;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout_fill(&stream, &page, 1024) != 0) appendPage(out, page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// `seconds` of a sine tone per channel (440 Hz times the channel number).
inline std::string encodeSine(int rate, int channels, double seconds, float quality = 0.1f) {
  return encodeSamples(
      rate, channels, seconds,
      [](double t, int c) { return 0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * (c + 1) * t); },
      quality);
}

// One note of a tune: a sine of `hertz` from `start` for `seconds`.
struct Note {
  double hertz;
  double start;
  double seconds;
};

// The notes one after another (silence where none sounds), the same on
// every channel, until the last one ends.
inline std::string encodeNotes(int rate, int channels, const std::vector<Note>& notes) {
  double end = 0.0;
  for (const Note& n : notes) end = std::max(end, n.start + n.seconds);
  return encodeSamples(rate, channels, end, [&](double t, int) {
    for (const Note& n : notes) {
      if (t >= n.start && t < n.start + n.seconds) {
        return 0.5 * std::sin(2.0 * 3.14159265358979 * n.hertz * (t - n.start));
      }
    }
    return 0.0;
  });
}

// The same file with its last page's granule position (its end, in sample
// frames) moved by `extraFrames` and the page checksum made good again: a
// file that claims more sound than it holds.
inline std::string withLongerClaim(const std::string& file, int64_t extraFrames) {
  size_t last = file.rfind("OggS");
  if (last == std::string::npos || file.size() < last + 27) return file;
  std::string out = file;
  int64_t granule = 0;
  std::memcpy(&granule, &out[last + 6], 8);
  granule += extraFrames;
  std::memcpy(&out[last + 6], &granule, 8);
  ogg_page page;
  const size_t headerLength = 27 + size_t(uint8_t(out[last + 26]));
  page.header = reinterpret_cast<unsigned char*>(&out[last]);
  page.header_len = long(headerLength);
  page.body = reinterpret_cast<unsigned char*>(&out[last + headerLength]);
  page.body_len = long(out.size() - last - headerLength);
  ogg_page_checksum_set(&page);
  return out;
}

// The offsets of the pages of a file, in order.
inline std::vector<size_t> pageOffsets(const std::string& file) {
  std::vector<size_t> out;
  for (size_t at = file.find("OggS"); at != std::string::npos; at = file.find("OggS", at + 1)) {
    out.push_back(at);
  }
  return out;
}

// Where the sound begins: the first page past the headers (granule not 0).
inline size_t audioStart(const std::string& file) {
  for (size_t at : pageOffsets(file)) {
    int64_t granule = 0;
    if (file.size() < at + 14) break;
    std::memcpy(&granule, &file[at + 6], 8);
    if (granule != 0) return at;
  }
  return file.size();
}

// The file without its page `k` (counted from 0): a hole in the sound.
inline std::string withoutPage(const std::string& file, size_t k) {
  std::vector<size_t> pages = pageOffsets(file);
  if (k + 1 >= pages.size()) return file;
  return file.substr(0, pages[k]) + file.substr(pages[k + 1]);
}

}  // namespace oggtest
