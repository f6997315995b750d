// The Ogg Vorbis source over files encoded here, in a package of the file
// database: the format and the chunk of one thread period, the decode into
// the cache (against a straight decode of the same file), whole frames, the
// silent master, the mono mix-down, the failures and a mutation loop.
#include "sound/ogg_sound_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/dsound/dsound.h"
#include "sound/sound_system.h"
#include "tests/files/package_fixture.h"
#include "tests/sound/ogg_test_files.h"
#include "tests/support/package_roots.h"
#include "tests/support/stream_mutator.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A straight decode of a whole file: ov_read until the end.
struct OggMemoryFile {
  const std::string* bytes;
  size_t position;
};

std::vector<int16_t> oggReferenceDecode(const std::string& file, int* channels) {
  OggMemoryFile source{&file, 0};
  ov_callbacks callbacks;
  callbacks.read_func = [](void* out, size_t size, size_t count, void* s) -> size_t {
    auto* f = static_cast<OggMemoryFile*>(s);
    size_t n = std::min(size * count, f->bytes->size() - f->position);
    std::memcpy(out, f->bytes->data() + f->position, n);
    f->position += n;
    return n / size;
  };
  callbacks.seek_func = [](void* s, ogg_int64_t offset, int origin) -> int {
    auto* f = static_cast<OggMemoryFile*>(s);
    int64_t base = origin == SEEK_SET   ? 0
                   : origin == SEEK_CUR ? int64_t(f->position)
                                        : int64_t(f->bytes->size());
    f->position = size_t(base + offset);
    return 0;
  };
  callbacks.close_func = nullptr;
  callbacks.tell_func = [](void* s) -> long {
    return long(static_cast<OggMemoryFile*>(s)->position);
  };
  OggVorbis_File vf;
  std::vector<int16_t> out;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return out;
  *channels = ov_info(&vf, -1)->channels;
  char block[4096];
  int link = 0;
  for (long got; (got = ov_read(&vf, block, sizeof block, 0, 2, 1, &link)) > 0;) {
    size_t at = out.size();
    out.resize(at + size_t(got) / 2);
    std::memcpy(&out[at], block, size_t(got));
  }
  ov_clear(&vf);
  return out;
}

std::vector<int16_t> oggCacheSamples(const OggSoundSource& source) {
  std::vector<int16_t> out(size_t(source.decoded()) / 2);
  if (!out.empty()) std::memcpy(out.data(), source.pcm(), out.size() * 2);
  return out;
}

class OggSoundSourceTest : public soundtest::SoundFixture {
 protected:
  // Each test installs its own files.
  std::vector<FixtureSection> soundSections() const override { return {}; }

  // Decodes chunk after chunk until the cache is full; the count of calls,
  // or -1 when a decode failed or the loop would not end.
  static int decodeInChunks(OggSoundSource& source) {
    int calls = 0;
    const int most = source.chunkBytes() > 0 ? source.capacity() / source.chunkBytes() + 2 : 2;
    while (source.capacity() > 0 && source.decoded() < source.capacity()) {
      if (++calls > most || !source.decodeAhead(-1)) return -1;
    }
    return calls;
  }
};

}  // namespace

TEST_F(OggSoundSourceTest, ChunksFollowTheThreadPeriodAndDecodeTheWholeSound) {
  const std::string file = oggtest::encodeSine(44100, 2, 3.0);
  int channels = 0;
  const std::vector<int16_t> reference = oggReferenceDecode(file, &channels);
  ASSERT_EQ(2, channels);
  install({{"tone", file}});
  struct Case {
    int period;
    int32_t chunk;
  } cases[] = {{50, 8824}, {25, 4412}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    soundConfig().threadPeriod = c.period;
    OggSoundSource source("tone", "effect");
    ASSERT_TRUE(source.open(false));
    EXPECT_EQ(3 * 44100 * 4, source.totalBytes());
    EXPECT_EQ(source.totalBytes(), source.capacity());
    EXPECT_EQ(4, source.frameBytes());
    EXPECT_EQ(c.chunk, source.chunkBytes());
    EXPECT_EQ(2, source.format().nChannels);
    EXPECT_EQ(44100u * 4, source.format().nAvgBytesPerSec);
    EXPECT_NEAR(3.0, source.totalTime(), 1e-6);
    EXPECT_TRUE(source.decodeAhead(-1));
    EXPECT_EQ(c.chunk, source.decoded());
    const int calls = decodeInChunks(source);
    EXPECT_EQ((source.totalBytes() + c.chunk - 1) / c.chunk - 1, calls);
    EXPECT_EQ(source.totalBytes(), source.decoded());
    EXPECT_EQ(reference, oggCacheSamples(source));
    // A full cache has nothing left to decode.
    EXPECT_TRUE(source.decodeAhead(-1));
    EXPECT_TRUE(source.clear(true));
  }
}

TEST_F(OggSoundSourceTest, TargetsDecodeWholeFramesAndSeekBackIntoTheSound) {
  const std::string file = oggtest::encodeSine(44100, 2, 1.0);
  int channels = 0;
  const std::vector<int16_t> reference = oggReferenceDecode(file, &channels);
  install({{"tone", file}, {"tone2", file}});
  OggSoundSource source("tone", "effect");
  ASSERT_TRUE(source.open(false));
  struct Step {
    int32_t target;
    int32_t decoded;
  } steps[] = {{4 * 100 + 3, 400},
               {401, 400},
               {403, 400},
               {404, 404},
               {4 * 30001 + 1, 4 * 30001},
               {source.capacity() + 100, source.capacity()}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.target);
    EXPECT_TRUE(source.decodeAhead(s.target));
    EXPECT_EQ(s.decoded, source.decoded());
  }
  EXPECT_EQ(reference, oggCacheSamples(source));
  // A reopen keeps the cache and what is decoded; decoding goes on from there.
  OggSoundSource partly("tone2", "effect");
  ASSERT_TRUE(partly.open(false));
  ASSERT_TRUE(partly.decodeAhead(partly.capacity() / 3));
  const int32_t before = partly.decoded();
  ASSERT_TRUE(partly.relink());
  EXPECT_EQ(before, partly.decoded());
  EXPECT_TRUE(partly.decodeAhead(partly.capacity()));
  EXPECT_EQ(reference, oggCacheSamples(partly));
  EXPECT_TRUE(partly.clear(true));
  EXPECT_TRUE(source.clear(true));
}

TEST_F(OggSoundSourceTest, ForceMonoMixesTheChannelsDown) {
  const std::string stereo = oggtest::encodeSine(44100, 2, 0.5);
  const std::string mono = oggtest::encodeSine(44100, 1, 0.5);
  install({{"stereo", stereo}, {"mono", mono}});
  for (const char* name : {"stereo", "mono"}) {
    SCOPED_TRACE(name);
    int channels = 0;
    const std::vector<int16_t> reference =
        oggReferenceDecode(std::string(name) == "mono" ? mono : stereo, &channels);
    const size_t frames = reference.size() / size_t(channels);
    OggSoundSource source(name, "effect");
    ASSERT_TRUE(source.open(true));
    EXPECT_TRUE(source.forceMono());
    EXPECT_EQ(1, source.format().nChannels);
    EXPECT_EQ(2, source.frameBytes());
    ASSERT_EQ(int32_t(frames * 2), source.totalBytes());
    ASSERT_EQ(source.capacity(), decodeInChunks(source) >= 0 ? source.decoded() : -1);
    const std::vector<int16_t> got = oggCacheSamples(source);
    int worst = 0;
    for (size_t f = 0; f < frames; ++f) {
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += reference[f * size_t(channels) + size_t(c)];
      worst = std::max(worst, std::abs(got[f] - sum / channels));
    }
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(source.clear(true));
  }
}

TEST_F(OggSoundSourceTest, WithoutAudibleSoundTheSourceOpensWithoutCache) {
  install({{"tone", oggtest::encodeSine(44100, 2, 0.5)}});
  struct Case {
    bool device;
    float setupMaster;
    float scriptMaster;
  } cases[] = {{true, 0.0f, 1.0f}, {true, 0.8f, 0.0f}, {false, 0.8f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " " << c.setupMaster << " " << c.scriptMaster);
    g_sound = c.device ? sound.get() : nullptr;
    sound->volumes.master.volume = c.setupMaster;
    sound->volumes.master.factor = c.scriptMaster;
    OggSoundSource source("tone", "effect");
    LogCapture log;
    ASSERT_TRUE(source.open(false));
    EXPECT_EQ(0, source.capacity());
    EXPECT_EQ(0, source.totalBytes());
    EXPECT_FALSE(source.decodeAhead(-1));
    EXPECT_FALSE(source.decodeAhead(1000));
    EXPECT_TRUE(log.messages().empty()) << log.texts()[0];
    EXPECT_TRUE(source.clear(true));
  }
  g_sound = sound.get();
}

TEST_F(OggSoundSourceTest, FailuresAreLoggedAndRefused) {
  const std::string file = oggtest::encodeSine(44100, 2, 1.0);
  install({{"tone", file},
           {"slow", oggtest::encodeSine(22050, 2, 0.5)},
           {"junk", std::string(300, 'x')},
           {"long", oggtest::withLongerClaim(file, 44100)},
           {"holed", oggtest::withoutPage(file, 3)},
           {"tone2", file},
           // The headers alone: a length of no sound.
           {"bare", file.substr(0, oggtest::audioStart(file))},
           // A last page that claims more sound than a cache can hold.
           {"vast", oggtest::withLongerClaim(file, 1000000000000)}});
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  } cases[] = {
      {"absent", "Missed sound [absent.ogg] from channel effect", "Can't load OGG [absent]"},
      {"slow", "Ogg [slow] sample rate must be 44100, but defined 22050", nullptr},
      {"junk",
       "Can't open VORBIS OGG data [junk]: OV_ENOTVORBIS:Bitstream does not contain any Vorbis "
       "data.",
       "Can't open OGG Sound data [junk]"},
      {"bare",
       "Can't open OGG Sound data [bare]: the granule position of its last page gives 0 sample "
       "frames",
       nullptr},
      {"vast",
       "Can't open OGG Sound data [vast]: the granule position of its last page gives "
       "1000000044100 sample frames",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggSoundSource source(c.name, "effect");
    LogCapture log;
    EXPECT_FALSE(source.open(false));
    EXPECT_TRUE(log.has(c.first)) << (log.messages().empty() ? "" : log.texts()[0]);
    if (c.second) {
      EXPECT_TRUE(log.has(c.second));
    }
    EXPECT_FALSE(source.isOpen());
    log.clear();
    EXPECT_FALSE(source.clear(true));
    EXPECT_TRUE(log.has("Can't release not-initialized OGG data [" + std::string(c.name) + "]"));
  }
  struct Broken {
    const char* name;
    int32_t totalBytes;
    const char* message;
  } broken[] = {
      // A file that claims a second more than it holds stops at its end.
      {"long", 2 * 44100 * 4, "OGG Sound data [long] ended before its length: "},
      {"holed", 44100 * 4, "OGG Sound data interrupt for [holed]"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.name);
    OggSoundSource source(b.name, "effect");
    ASSERT_TRUE(source.open(false));
    EXPECT_EQ(b.totalBytes, source.totalBytes());
    LogCapture log;
    EXPECT_FALSE(source.decodeAhead(source.capacity()));
    EXPECT_TRUE(log.contains(b.message)) << (log.messages().empty() ? "" : log.texts()[0]);
    EXPECT_EQ(0, source.capacity());
    EXPECT_EQ(0, source.decoded());
    log.clear();
    EXPECT_FALSE(source.decodeAhead(-1));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(source.clear(true));
  }
  {
    OggSoundSource source("tone", "effect");
    ASSERT_TRUE(source.open(false));
    LogCapture log;
    EXPECT_FALSE(source.open(false));
    EXPECT_TRUE(log.has("OGG Sound data [tone] already initialized"));
    EXPECT_TRUE(source.isOpen());
    log.clear();
    {
      OggSoundSource forgotten("tone2", "effect");
      ASSERT_TRUE(forgotten.open(false));
    }
    EXPECT_TRUE(log.has("Expected release call for OGG sound data [tone2]"));
    EXPECT_TRUE(source.clear(true));
  }
}

TEST_F(OggSoundSourceTest, DecoderResultsHaveTheirNames) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {OV_EVERSION, "OV_EVERSION:Vorbis version mismatch"},
      {OV_EBADHEADER, "OV_EBADHEADER:Invalid Vorbis bitstream header."},
      {OV_ENOTVORBIS, "OV_ENOTVORBIS:Bitstream does not contain any Vorbis data."},
      {OV_EFAULT, "OV_EFAULT:Internal logic fault; indicates a bug or heap/stack corruption."},
      {OV_EREAD, "OV_EREAD:A read from media returned an error."},
      {OV_EBADLINK, "Unknown OGG Error"},
      {-1, "Unknown OGG Error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name, OggSoundSource::errorName(c.code));
}

TEST_F(OggSoundSourceTest, DamagedFilesFailCleanly) {
  const std::string seed = oggtest::encodeSine(44100, 2, 2.0);
  const size_t audio = oggtest::audioStart(seed);
  ASSERT_LT(audio, seed.size());
  StreamMutator mutator(20261219);
  std::vector<FixtureFile> files;
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    names.push_back("bad" + std::to_string(i));
    // Every other file keeps its headers and has its sound damaged.
    files.emplace_back(names.back(),
                       i % 2 ? seed.substr(0, audio) + mutator.mutate(seed.substr(audio), 0)
                             : mutator.mutate(seed, 0));
  }
  install(files);
  int opened = 0;
  int decoded = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    OggSoundSource source(names[i].c_str(), "effect");
    LogCapture log;
    if (!source.open(i % 4 >= 2)) {
      EXPECT_FALSE(log.messages().empty());
      continue;
    }
    ++opened;
    const int32_t capacity = source.capacity();
    const int calls = decodeInChunks(source);
    if (calls >= 0) {
      ++decoded;
      EXPECT_EQ(capacity, source.decoded());
    } else {
      EXPECT_FALSE(log.messages().empty());
    }
    EXPECT_TRUE(source.clear(true));
  }
  // The loop reaches both the decoder and its failures.
  EXPECT_GT(opened, 0);
  EXPECT_LT(decoded, int(names.size()));
}
