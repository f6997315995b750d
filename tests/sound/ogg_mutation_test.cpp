// Damaged Ogg files through the source as the engine opens them: truncated
// at many lengths, bits flipped in the header pages and in the sound pages
// (with the page checksums left broken, so that the pages are dropped, and
// made good again, so that the damage reaches the decoder), and the shared
// mutator's edits. Each opens, decodes whole and closes; it has to end
// cleanly, in a consistent state, with a logged error for every refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/dsound/dsound.h"
#include "sound/ogg_sound_source.h"
#include "sound/sound_system.h"
#include "tests/files/package_fixture.h"
#include "tests/sound/ogg_test_files.h"
#include "tests/support/package_roots.h"
#include "tests/support/stream_mutator.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The file with the checksum of every whole page set for its bytes as they
// are now.
std::string oggMutationGoodChecksums(std::string file) {
  for (size_t at : oggtest::pageOffsets(file)) {
    if (file.size() < at + 27) break;
    const size_t header = 27 + size_t(uint8_t(file[at + 26]));
    if (file.size() < at + header) break;
    size_t body = 0;
    for (size_t i = at + 27; i < at + header; ++i) body += uint8_t(file[i]);
    if (file.size() < at + header + body) break;
    ogg_page page;
    page.header = reinterpret_cast<unsigned char*>(&file[at]);
    page.header_len = long(header);
    page.body = reinterpret_cast<unsigned char*>(&file[at + header]);
    page.body_len = long(body);
    ogg_page_checksum_set(&page);
  }
  return file;
}

enum class OggMutation { kNone, kTruncate, kFlipHeaders, kFlipSound, kMutator };

struct OggMutationKind {
  const char* name;
  OggMutation mutation;
  bool goodChecksums;
  int count;  // truncations: lengths besides those at the page edges
};

const OggMutationKind kOggMutationKinds[] = {
    {"intact", OggMutation::kNone, false, 1},
    {"truncated", OggMutation::kTruncate, false, 120},
    {"header bits, bad checksums", OggMutation::kFlipHeaders, false, 40},
    {"header bits, good checksums", OggMutation::kFlipHeaders, true, 250},
    {"sound bits, bad checksums", OggMutation::kFlipSound, false, 40},
    {"sound bits, good checksums", OggMutation::kFlipSound, true, 250},
    {"mutator", OggMutation::kMutator, false, 60},
    {"mutator, good checksums", OggMutation::kMutator, true, 200},
};

// The damaged copies of `seed` for one kind.
std::vector<std::string> oggMutationFiles(const std::string& seed, const OggMutationKind& kind,
                                          StreamMutator& mutator) {
  std::vector<std::string> out;
  const size_t audio = oggtest::audioStart(seed);
  const std::vector<size_t> pages = oggtest::pageOffsets(seed);
  switch (kind.mutation) {
    case OggMutation::kNone:
      out.push_back(seed);
      break;
    case OggMutation::kTruncate: {
      std::vector<size_t> lengths = {1, 4, 26, 27, 28};
      for (size_t at : pages) {
        for (size_t length : {at - 1, at, at + 1, at + 27, at + 28}) lengths.push_back(length);
      }
      // Evenly spread lengths through the whole file.
      for (int i = 1; i <= kind.count; ++i) {
        lengths.push_back(seed.size() * size_t(i) / size_t(kind.count + 1));
      }
      lengths.push_back(seed.size() - 1);
      for (size_t length : lengths) {
        if (length > 0 && length < seed.size()) out.push_back(seed.substr(0, length));
      }
      break;
    }
    case OggMutation::kFlipHeaders:
    case OggMutation::kFlipSound:
      for (int i = 0; i < kind.count; ++i) {
        const bool headers = kind.mutation == OggMutation::kFlipHeaders;
        const size_t from = headers ? 0 : audio;
        const size_t span = headers ? audio : seed.size() - audio;
        std::string file = seed;
        // One to three bits anywhere in the range: page header fields,
        // lacing values and packets alike.
        for (uint32_t n = 1 + mutator.next(3); n > 0; --n) {
          const size_t at = from + mutator.next(uint32_t(span));
          file[at] = char(uint8_t(file[at]) ^ uint8_t(1u << mutator.next(8)));
        }
        out.push_back(kind.goodChecksums ? oggMutationGoodChecksums(file) : file);
      }
      break;
    case OggMutation::kMutator: {
      // The edge counts go into the low half of the last page's granule
      // position: the length of the sound.
      const size_t granuleAt = pages.empty() ? 0 : pages.back() + 6;
      for (int i = 0; i < kind.count; ++i) {
        std::string file = mutator.mutate(seed, granuleAt);
        out.push_back(kind.goodChecksums ? oggMutationGoodChecksums(file) : file);
      }
      break;
    }
  }
  return out;
}

struct OggMutationCase {
  std::string name;
  const OggMutationKind* kind;
  size_t seed;
};

class OggMutationTest : public soundtest::SoundFixture {
 protected:
  // Each test installs its own files.
  std::vector<FixtureSection> soundSections() const override { return {}; }
};

}  // namespace

TEST_F(OggMutationTest, DamagedFilesEndCleanly) {
  // Stereo and mono: the cache is filled in frames of four and two bytes.
  // (Chained files stay out: a later link that fails to open loses memory
  // inside vorbisfile itself.)
  const std::string seeds[] = {oggtest::encodeSine(44100, 2, 1.0),
                               oggtest::encodeSine(44100, 1, 0.7)};
  const int32_t seedBytes[] = {44100 * 4, 30870 * 2};
  StreamMutator mutator(20261219);
  std::vector<FixtureFile> files;
  std::vector<OggMutationCase> cases;
  for (size_t s = 0; s < 2; ++s) {
    ASSERT_LT(oggtest::audioStart(seeds[s]), seeds[s].size());
    for (const OggMutationKind& kind : kOggMutationKinds) {
      for (std::string& file : oggMutationFiles(seeds[s], kind, mutator)) {
        cases.push_back({"damaged" + std::to_string(cases.size()), &kind, s});
        files.emplace_back(cases.back().name, std::move(file));
      }
    }
  }
  install(files);

  struct Outcome {
    int refused = 0;
    int refusedForLength = 0;  // of those, refused for a length of no sound
    int decoded = 0;
    int failed = 0;
  };
  std::vector<Outcome> outcomes(sizeof kOggMutationKinds / sizeof kOggMutationKinds[0]);
  const auto start = std::chrono::steady_clock::now();
  for (const OggMutationCase& c : cases) {
    SCOPED_TRACE(c.name + " (" + c.kind->name + ", seed " + std::to_string(c.seed) + ")");
    Outcome& outcome = outcomes[size_t(c.kind - kOggMutationKinds)];
    OggSoundSource source(c.name.c_str(), "effect");
    LogCapture log;
    if (!source.open(false)) {
      ++outcome.refused;
      if (log.contains("the granule position of its last page gives")) ++outcome.refusedForLength;
      EXPECT_FALSE(log.messages().empty());
      EXPECT_FALSE(source.isOpen());
      continue;
    }
    // An opened file has sound and a cache for all of it: a file whose
    // length says nothing is there is refused at the open.
    const int32_t total = source.totalBytes();
    EXPECT_GT(total, 0);
    if (c.kind->mutation == OggMutation::kNone) {
      EXPECT_EQ(seedBytes[c.seed], total);
    }
    EXPECT_EQ(total, source.capacity());
    if (source.decodeAhead(total) && source.capacity() > 0) {
      ++outcome.decoded;
      EXPECT_EQ(total, source.decoded());
    } else {
      // A failed decode has freed the cache and said why.
      ++outcome.failed;
      EXPECT_EQ(0, source.capacity());
      EXPECT_EQ(0, source.decoded());
      EXPECT_FALSE(log.messages().empty());
    }
    EXPECT_TRUE(source.clear(true));
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(nullptr, source.pcm());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // About a second under AddressSanitizer; a damaged file that sends the
  // decoder round in circles shows here long before a test timeout.
  EXPECT_LT(seconds, 60.0);

  // The intact seeds decode whole (the control), and each kind of damage
  // reaches the paths it aims at.
  EXPECT_EQ(2, outcomes[0].decoded);
  for (size_t k = 1; k < outcomes.size(); ++k) {
    SCOPED_TRACE(kOggMutationKinds[k].name);
    const Outcome& o = outcomes[k];
    const OggMutationKind& kind = kOggMutationKinds[k];
    switch (kind.mutation) {
      case OggMutation::kTruncate:
        // Cut inside the headers: refused; cut in the sound: the sound ends
        // at the last whole page.
        EXPECT_GT(o.refused, 0);
        EXPECT_GT(o.decoded, 0);
        break;
      case OggMutation::kFlipHeaders:
        if (kind.goodChecksums) {
          // Some damage passes the open and reaches the decode.
          EXPECT_GT(o.refused, 0);
          EXPECT_GT(o.decoded + o.failed, 0);
        } else {
          // A header page that fails its checksum is dropped: no headers.
          EXPECT_EQ(0, o.decoded + o.failed);
        }
        break;
      case OggMutation::kFlipSound:
        EXPECT_GT(o.decoded, 0);
        if (!kind.goodChecksums) {
          // A dropped page is a hole in the sound; a dropped last page
          // leaves the file without a length, which the open refuses.
          EXPECT_EQ(o.refused, o.refusedForLength);
          EXPECT_GT(o.failed, 0);
        }
        break;
      default:
        EXPECT_GT(o.refused + o.failed, 0);
        break;
    }
  }
}

// A chained file whose second link has fewer channels, mixed down to mono:
// every read stays within the cache, decoded whole or in the thread's
// chunks alike.
TEST_F(OggMutationTest, AChainedFileOfFewerChannelsMixesDownWithinTheCache) {
  std::string mono = oggtest::encodeSine(44100, 1, 0.5);
  // The second link needs a stream serial of its own.
  for (size_t at : oggtest::pageOffsets(mono)) {
    if (mono.size() > at + 14) mono[at + 14] = char(0x55);
  }
  const std::string chained = oggtest::encodeSine(44100, 2, 0.5) + oggMutationGoodChecksums(mono);
  install({{"chained", chained}});
  std::vector<uint8_t> whole;
  for (bool chunks : {false, true}) {
    SCOPED_TRACE(chunks ? "in chunks" : "whole");
    OggSoundSource source("chained", "effect");
    ASSERT_TRUE(source.open(true));
    const int32_t total = source.totalBytes();
    EXPECT_EQ(44100 * 2, total);
    if (chunks) {
      for (int i = 0; i < 1000 && source.decoded() < total; ++i) ASSERT_TRUE(source.decodeAhead(-1));
    } else {
      ASSERT_TRUE(source.decodeAhead(total));
    }
    ASSERT_EQ(total, source.decoded());
    std::vector<uint8_t> bytes(source.pcm(), source.pcm() + total);
    if (chunks) {
      EXPECT_EQ(whole, bytes);
    } else {
      whole = bytes;
    }
    EXPECT_TRUE(source.clear(true));
  }
}
