// The content writer's "ogg" command: the description's reader, the
// segments' samples and the encoder's stream.
#include "tools/contentgen/ogg_command.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"

namespace {

constexpr int32_t kMaxSoundDescriptionBytes = 4 * 1024 * 1024;
constexpr uint32_t kMinSoundRate = 8000;
constexpr uint32_t kMaxSoundRate = 192000;
constexpr double kMaxSoundSeconds = 600.0;
constexpr size_t kMaxSoundSegments = 100000;
// The stream's serial number: fixed, so that a description always gives
// the same file.
constexpr int kOggSerial = 0x50D;
constexpr int kSoundBlockSamples = 4096;

bool parseSoundLine(DescriptionLine& line, SoundDescription& sound) {
  std::string option;
  while (line.option(option)) {
    if (option == "rate") {
      line.whole(sound.rate, option);
      if (!line.failed() && (sound.rate < kMinSoundRate || sound.rate > kMaxSoundRate)) {
        line.fail("the rate must lie in 8000 to 192000");
      }
    } else if (option == "channels") {
      line.whole(sound.channels, option);
      if (!line.failed() && sound.channels != 1 && sound.channels != 2) {
        line.fail("channels must be 1 or 2");
      }
    } else if (option == "quality") {
      line.number(sound.quality, option);
      if (!line.failed() && !(sound.quality >= -0.1f && sound.quality <= 1.0f)) {
        line.fail("the quality must lie in -0.1 to 1");
      }
    } else {
      line.unknownOption(option, "sound");
    }
    if (line.failed()) return false;
  }
  if (!line.seen("rate")) return line.fail("sound needs a rate");
  if (!line.seen("channels")) return line.fail("sound needs channels");
  return line.finish(true, "sound");
}

// A segment statement: "tone", "noise" or "silence" with its options.
bool parseSegmentLine(DescriptionLine& line, const std::string& statement,
                      const SoundDescription& sound, double secondsSoFar, SoundSegment& segment) {
  segment.kind = statement == "tone"    ? SoundSegmentKind::Tone
                 : statement == "noise" ? SoundSegmentKind::Noise
                                        : SoundSegmentKind::Silence;
  const bool tone = segment.kind == SoundSegmentKind::Tone;
  const bool noise = segment.kind == SoundSegmentKind::Noise;
  std::string option;
  while (line.option(option)) {
    if (option == "length") {
      line.number(segment.length, option);
      if (!line.failed() && !(segment.length > 0.0f)) line.fail("the length must be positive");
    } else if (tone && option == "frequency") {
      line.number(segment.frequency, option);
      if (!line.failed() && !(segment.frequency > 0.0f && segment.frequency < sound.rate / 2.0f)) {
        line.fail("the frequency must lie above 0 and below half the rate");
      }
    } else if ((tone || noise) && option == "amplitude") {
      line.number(segment.amplitude, option);
      if (!line.failed() && !(segment.amplitude >= 0.0f && segment.amplitude <= 1.0f)) {
        line.fail("the amplitude must lie in 0 to 1");
      }
    } else if (noise && option == "seed") {
      line.whole(segment.seed, option);
    } else {
      line.unknownOption(option, statement);
    }
    if (line.failed()) return false;
  }
  if (!line.seen("length")) return line.fail(statement + " needs a length");
  if (tone && !line.seen("frequency")) return line.fail("tone needs a frequency");
  if (secondsSoFar + double(segment.length) > kMaxSoundSeconds) {
    return line.fail("the sound would last more than 600 seconds");
  }
  segment.samples = uint64_t(std::llround(double(segment.length) * sound.rate));
  if (segment.samples == 0) return line.fail("the segment is shorter than one sample");
  if (sound.segments.size() >= kMaxSoundSegments) {
    return line.fail("more than 100000 segments");
  }
  return line.finish(true, statement);
}

// The samples of the segments in order, a block at a time.
class SoundSampler {
 public:
  explicit SoundSampler(const SoundDescription& sound) : m_sound(sound) { startSegment(); }

  // Up to `count` samples; 0 at the end.
  int next(float* out, int count) {
    int written = 0;
    while (written < count && m_segment < m_sound.segments.size()) {
      const SoundSegment& s = m_sound.segments[m_segment];
      if (m_position >= s.samples) {
        ++m_segment;
        startSegment();
        continue;
      }
      out[written++] = sample(s);
      ++m_position;
    }
    return written;
  }

 private:
  void startSegment() {
    m_position = 0;
    if (m_segment < m_sound.segments.size()) {
      // splitmix64 of the seed, so that every seed (0 too) starts a
      // generator with bits set.
      uint64_t z = uint64_t(m_sound.segments[m_segment].seed) + 0x9E3779B97F4A7C15ull;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      m_noise = z ^ (z >> 31);
      if (m_noise == 0) m_noise = 1;
    }
  }

  float sample(const SoundSegment& s) {
    switch (s.kind) {
      case SoundSegmentKind::Tone: {
        constexpr double kTwoPi = 6.283185307179586;
        const double phase = kTwoPi * double(s.frequency) * double(m_position) / m_sound.rate;
        return float(double(s.amplitude) * std::sin(phase));
      }
      case SoundSegmentKind::Noise: {
        // xorshift64*: the top 24 bits as a uniform value in [-1, 1).
        m_noise ^= m_noise >> 12;
        m_noise ^= m_noise << 25;
        m_noise ^= m_noise >> 27;
        const uint64_t bits = (m_noise * 0x2545F4914F6CDD1Dull) >> 40;
        return s.amplitude * (float(bits) / float(1u << 23) - 1.0f);
      }
      case SoundSegmentKind::Silence:
        break;
    }
    return 0.0f;
  }

  const SoundDescription& m_sound;
  size_t m_segment = 0;
  uint64_t m_position = 0;
  uint64_t m_noise = 1;
};

// The encoder's state, cleared in the order the library asks for.
struct VorbisEncoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  bool dspReady = false, blockReady = false, streamReady = false;

  VorbisEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisEncoder() {
    if (streamReady) ogg_stream_clear(&stream);
    if (blockReady) vorbis_block_clear(&block);
    if (dspReady) vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

bool writeOggPage(const ogg_page& page, MemoryStream& content) {
  return content.write(page.header, int32_t(page.header_len)) == int32_t(page.header_len) &&
         content.write(page.body, int32_t(page.body_len)) == int32_t(page.body_len);
}

// Hands the finished blocks to the stream and its full pages to `content`.
bool drainVorbisBlocks(VorbisEncoder& e, MemoryStream& content) {
  while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
    if (vorbis_analysis(&e.block, nullptr) != 0 || vorbis_bitrate_addblock(&e.block) != 0) {
      return false;
    }
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
      if (ogg_stream_packetin(&e.stream, &packet) != 0) return false;
      ogg_page page;
      while (ogg_stream_pageout(&e.stream, &page) != 0) {
        if (!writeOggPage(page, content)) return false;
      }
    }
  }
  return true;
}

// The encoded file; false with `error` set when the encoder refuses.
bool encodeSound(const SoundDescription& sound, MemoryStream& content, std::string& error) {
  VorbisEncoder e;
  if (vorbis_encode_init_vbr(&e.info, long(sound.channels), long(sound.rate), sound.quality) != 0) {
    error = "the encoder takes no rate " + std::to_string(sound.rate) + " with " +
            std::to_string(sound.channels) + " channels at this quality";
    return false;
  }
  vorbis_comment_add_tag(&e.comment, "ENCODER", "contentgen");
  if (vorbis_analysis_init(&e.dsp, &e.info) != 0) {
    error = "the encoder cannot start";
    return false;
  }
  e.dspReady = true;
  vorbis_block_init(&e.dsp, &e.block);
  e.blockReady = true;
  ogg_stream_init(&e.stream, kOggSerial);
  e.streamReady = true;

  ogg_packet id, comments, code;
  if (vorbis_analysis_headerout(&e.dsp, &e.comment, &id, &comments, &code) != 0 ||
      ogg_stream_packetin(&e.stream, &id) != 0 || ogg_stream_packetin(&e.stream, &comments) != 0 ||
      ogg_stream_packetin(&e.stream, &code) != 0) {
    error = "the encoder cannot write its headers";
    return false;
  }
  // The audio starts on a page of its own.
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page) != 0) {
    if (!writeOggPage(page, content)) {
      error = "the file would not fit in memory";
      return false;
    }
  }

  SoundSampler sampler(sound);
  std::vector<float> block(kSoundBlockSamples);
  for (;;) {
    const int count = sampler.next(block.data(), kSoundBlockSamples);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&e.dsp, count);
      for (uint32_t c = 0; c < sound.channels; ++c) {
        std::copy(block.begin(), block.begin() + count, buffer[c]);
      }
    }
    // A count of 0 ends the stream.
    if (vorbis_analysis_wrote(&e.dsp, count) != 0 || !drainVorbisBlocks(e, content)) {
      error = "the encoder failed";
      return false;
    }
    if (count == 0) break;
  }
  while (ogg_stream_flush(&e.stream, &page) != 0) {
    if (!writeOggPage(page, content)) {
      error = "the file would not fit in memory";
      return false;
    }
  }
  return true;
}

bool isOggFile(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
}

}  // namespace

uint64_t SoundDescription::totalSamples() const {
  uint64_t total = 0;
  for (const SoundSegment& s : segments) total += s.samples;
  return total;
}

bool parseSoundDescription(const std::string& text, const std::string& label,
                           SoundDescription& sound, std::ostream& err) {
  sound = SoundDescription();
  bool header = false;
  double seconds = 0.0;
  const bool read = parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        bool ok = false;
        const std::string& statement = words[0];
        const bool segment = statement == "tone" || statement == "noise" || statement == "silence";
        if (statement == "sound" && !header) {
          header = true;
          ok = parseSoundLine(line, sound);
        } else if (segment && header) {
          SoundSegment s;
          ok = parseSegmentLine(line, statement, sound, seconds, s);
          if (ok) {
            seconds += double(s.length);
            sound.segments.push_back(s);
          }
        } else if (statement == "sound" || segment) {
          ok = line.fail("one \"sound\" line comes first, then the segments");
        } else {
          ok = line.fail("unknown statement [" + statement + "]");
        }
        if (!ok) error = line.error();
        return ok;
      });
  if (!read) return false;
  if (!header || sound.segments.empty()) {
    err << "contentgen: " << label << ": a \"sound\" line and at least one segment are needed\n";
    return false;
  }
  return true;
}

int oggCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isOggFile(args[2])) {
    err << "usage: contentgen ogg DESCRIPTION.txt FILE.ogg\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSoundDescriptionBytes)) return 1;
  SoundDescription sound;
  if (!parseSoundDescription(text, fileNameOf(args[1]), sound, err)) return 1;
  MemoryStream content;
  std::string error;
  if (!encodeSound(sound, content, error)) {
    err << "contentgen: " << fileNameOf(args[1]) << ": " << error << "\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << sound.rate << " Hz, " << sound.channels
      << (sound.channels == 1 ? " channel, " : " channels, ") << sound.totalSamples()
      << " samples, " << content.size() << " bytes\n";
  return 0;
}
