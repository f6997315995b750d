// The content writer's "ogg" command: the segments' samples, the tune's
// notes mixed over them, and the encoder's stream.
#include "tools/contentgen/ogg_command.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/sound_description.h"

namespace {

// Turns a sound description into an Ogg Vorbis file, built in memory and written out only once it
// is complete. oggCommand reads and parses the text, has the speech segments spoken, and gives the
// result to encodeSound. There a block of mono samples is filled by SoundSampler, added to by
// TuneMixer, clamped, copied to the channels and passed to the encoder, whose finished pages are
// appended to the MemoryStream. Both sample sources carry their place from one block to the next,
// so blocks must be asked for in order, starting at sample 0.
constexpr int32_t kMaxSoundDescriptionBytes = 4 * 1024 * 1024;
// The stream's serial number: fixed, so that a description always gives
// the same file.
constexpr int kOggSerial = 0x50D;
constexpr int kSoundBlockSamples = 4096;

// The samples of the segments in order, a block at a time.
class SoundSampler {
 public:
  // The description is kept by reference and must outlive the sampler. Starting the first segment
  // here seeds its noise; an empty segment list is fine, as startSegment checks the index.
  explicit SoundSampler(const SoundDescription& sound) : m_sound(sound) { startSegment(); }

  // Up to `count` samples; 0 at the end.
  int next(float* out, int count) {
    int written = 0;
    while (written < count && m_segment < m_sound.segments.size()) {
      const SoundSegment& s = m_sound.segments[m_segment];
      // Moving on without writing lets one block span several segments: with lengths 3 and 5 and a
      // count of 6, three samples come from each. A segment of zero samples is passed over here
      // too.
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
    // The position counts from the segment's own start, so a tone begins at phase 0 and speech at
    // its first sample.
    m_position = 0;
    if (m_segment < m_sound.segments.size()) {
      // splitmix64 of the seed, so that every seed (0 too) starts a
      // generator with bits set.
      uint64_t z = uint64_t(m_sound.segments[m_segment].seed) + 0x9E3779B97F4A7C15ull;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      m_noise = z ^ (z >> 31);
      // Zero is a fixed point of the xorshift steps in sample(): from it the noise would stay
      // constant.
      if (m_noise == 0) m_noise = 1;
    }
  }

  float sample(const SoundSegment& s) {
    switch (s.kind) {
      case SoundSegmentKind::Tone: {
        constexpr double kTwoPi = 6.283185307179586;
        // The phase comes from the position, not from a running sum, so rounding errors do not
        // pile up over a long tone. At 441 Hz and a rate of 44100, position 100 is exactly one
        // turn.
        const double phase = kTwoPi * double(s.frequency) * double(m_position) / m_sound.rate;
        return float(double(s.amplitude) * std::sin(phase));
      }
      case SoundSegmentKind::Noise: {
        // xorshift64*: the top 24 bits as a uniform value in [-1, 1).
        m_noise ^= m_noise >> 12;
        m_noise ^= m_noise << 25;
        m_noise ^= m_noise >> 27;
        const uint64_t bits = (m_noise * 0x2545F4914F6CDD1Dull) >> 40;
        // The 24 bits fit a float exactly. A value of 0 gives -1, 2^23 gives 0, and the largest,
        // 2^24 - 1, stays just below 1.
        return s.amplitude * (float(bits) / float(1u << 23) - 1.0f);
      }
      case SoundSegmentKind::Speech:
        // The index is bounded by s.samples alone, so `spoken` must hold at least that many values
        // by the time encoding starts.
        return s.spoken[size_t(m_position)];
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

// The voices' notes, added to a block of samples from its first sample's
// place; notes join the sounding ones as the blocks reach them.
class TuneMixer {
 public:
  explicit TuneMixer(const SoundDescription& sound) : m_sound(sound) {
    for (size_t v = 0; v < sound.voices.size(); ++v) {
      for (size_t n = 0; n < sound.voices[v].notes.size(); ++n) m_waiting.push_back({v, n});
    }
    // Sorting by start lets add() walk the list once with m_next. Being stable, it keeps notes
    // with equal starts in voice order, so the float sums are made in a defined order.
    std::stable_sort(m_waiting.begin(), m_waiting.end(), [&](const Ref& a, const Ref& b) {
      return note(a).start < note(b).start;
    });
  }

  void add(float* out, int count, uint64_t first) {
    const double rate = m_sound.rate;
    // The time of the first sample after the block. At a rate of 44100 the first block of 4096
    // ends at about 0.093 s, so a note starting at 0.1 s waits for the second block.
    const double end = double(first + uint64_t(count)) / rate;
    while (m_next < m_waiting.size() && note(m_waiting[m_next]).start < end) {
      m_sounding.push_back(m_waiting[m_next++]);
    }
    for (size_t i = 0; i < m_sounding.size();) {
      const TuneVoice& voice = m_sound.voices[m_sounding[i].voice];
      const TuneNote& n = note(m_sounding[i]);
      // A note is kept through its release, which follows its length.
      const double stop = n.start + n.length + voice.release;
      for (int k = 0; k < count; ++k) {
        const double t = double(first + uint64_t(k)) / rate - n.start;
        // A note may start inside the block; the samples before its start are left alone.
        if (t < 0.0) continue;
        const float level = noteEnvelope(voice, n.length, t);
        if (level == 0.0f) continue;
        // The frequencies of a note form a chord under one envelope. The sum is not scaled down,
        // so three frequencies can reach three times the voice's amplitude; encodeSound clamps the
        // mix afterwards.
        float sum = 0.0f;
        for (const float f : n.frequencies) sum += wave(voice.wave, double(f) * t);
        out[k] += voice.amplitude * level * sum;
      }
      if (stop <= end) {
        // The last entry takes the place of the finished one, and `i` stays put so that the moved
        // note still gets its turn in this block. The order of m_sounding therefore carries no
        // meaning.
        m_sounding[i] = m_sounding.back();
        m_sounding.pop_back();
      } else {
        ++i;
      }
    }
  }

 private:
  struct Ref {
    size_t voice, note;
  };
  const TuneNote& note(const Ref& r) const { return m_sound.voices[r.voice].notes[r.note]; }

  // One period of the wave over `cycles` (whole periods from phase 0).
  static float wave(ToneWave shape, double cycles) {
    constexpr double kTwoPi = 6.283185307179586;
    const double phase = cycles - std::floor(cycles);
    switch (shape) {
      case ToneWave::Triangle:
        // Rises from 0 to 1 at a quarter, falls to -1 at three quarters and returns to 0. Phase
        // 0.5 gives 2 - 2 = 0, and 0.9 gives 3.6 - 4 = -0.4.
        return float(phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0);
      case ToneWave::Square:
        return phase < 0.5 ? 1.0f : -1.0f;
      case ToneWave::Saw:
        // Unlike the triangle and the sine, the saw starts at -1 and crosses 0 at half the period.
        return float(2.0 * phase - 1.0);
      case ToneWave::Sine:
        break;
    }
    return float(std::sin(kTwoPi * phase));
  }

  const SoundDescription& m_sound;
  std::vector<Ref> m_waiting;
  // Notes before this index in m_waiting have already joined m_sounding.
  size_t m_next = 0;
  std::vector<Ref> m_sounding;
};

// The encoder's state, cleared in the order the library asks for.
struct VorbisEncoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Each flag is set once its part is initialised, so the destructor clears just what was set up
  // when encodeSound returns early. `info` and `comment` need none, as the constructor initialises
  // both.
  bool dspReady = false, blockReady = false, streamReady = false;

  VorbisEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisEncoder() {
    // The reverse of the set-up order: the block refers to the dsp state, and that to the info, so
    // the info goes last.
    if (streamReady) ogg_stream_clear(&stream);
    if (blockReady) vorbis_block_clear(&block);
    if (dspReady) vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  // The library's structs hold pointers to memory they own; a copy would have it freed twice.
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

bool writeOggPage(const ogg_page& page, MemoryStream& content) {
  // A short write counts as a failure. The page points into the stream's own buffers, so it has to
  // be written before the next page is asked for.
  return content.write(page.header, int32_t(page.header_len)) == int32_t(page.header_len) &&
         content.write(page.body, int32_t(page.body_len)) == int32_t(page.body_len);
}

// Hands the finished blocks to the stream and its full pages to `content`.
bool drainVorbisBlocks(VorbisEncoder& e, MemoryStream& content) {
  while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
    // No packet is taken from the analysis itself: the block goes through the bitrate manager,
    // which hands out the packets below.
    if (vorbis_analysis(&e.block, nullptr) != 0 || vorbis_bitrate_addblock(&e.block) != 0) {
      return false;
    }
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
      if (ogg_stream_packetin(&e.stream, &packet) != 0) return false;
      ogg_page page;
      // Only full pages come out here as a rule; packets that do not fill one stay in the stream
      // for later calls or for the final flush in encodeSound.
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
  // The tag has to be in place before the headers are made, as the comment header carries it.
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
  // Vorbis requires these three headers first and in this order: identification, comments,
  // codebooks.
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
  TuneMixer tune(sound);
  std::vector<float> block(kSoundBlockSamples);
  const uint64_t total = sound.totalSamples();
  for (uint64_t done = 0;;) {
    // `done` never passes `total`, so the unsigned subtraction cannot wrap. For 10000 samples the
    // counts are 4096, 4096, 1808 and then 0.
    const int count = int(std::min<uint64_t>(kSoundBlockSamples, total - done));
    // Past the segments' end the tune goes on over silence.
    const int made = sampler.next(block.data(), count);
    // The block is reused, so what the sampler did not fill still holds old samples and must be
    // zeroed before the tune is added.
    std::fill(block.begin() + made, block.begin() + count, 0.0f);
    tune.add(block.data(), count, done);
    for (int k = 0; k < count; ++k) block[size_t(k)] = std::min(1.0f, std::max(-1.0f, block[size_t(k)]));
    done += uint64_t(count);
    if (count > 0) {
      // The buffer is the library's, one array per channel, and is committed by the
      // vorbis_analysis_wrote call below. The channels all get the same samples.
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
    // The loop ends only after the call with 0 has been drained, since that call releases the last
    // blocks.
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

// The name needs something before the ending, and the case counts: "a.ogg" passes, ".ogg" and
// "a.OGG" do not.
bool isOggFile(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
}

}  // namespace

int oggCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isOggFile(args[2])) {
    err << "usage: contentgen ogg DESCRIPTION.txt FILE.ogg\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSoundDescriptionBytes)) return 1;
  SoundDescription sound;
  // The text must parse before its speech is spoken; the second call is skipped when the first
  // fails.
  if (!parseSoundDescription(text, fileNameOf(args[1]), sound, err) ||
      !speakSoundSegments(sound, fileNameOf(args[1]), err)) {
    return 1;
  }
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
