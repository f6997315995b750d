// Deterministic mutation loops over what lip-sync reads from outside: ".lip"
// tracks (then sampled across their whole length), ".trk" texts made of the
// format's own tokens, and saved players. Nothing may crash or read out of
// bounds, and whatever is accepted stays usable.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/text_lines.h"
#include "tests/animation/lip_sync_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Applies one to four random edits to its own copy of the bytes: overwrite one, flip one bit, cut
// the tail off or insert one. Plain % is used on the engine's output because std::mt19937 gives
// the same numbers everywhere for one seed, while the standard distributions may differ between
// libraries. The loop ends early once a cut leaves nothing, since the next % bytes.size() would
// divide by zero.
std::string mutated(std::string bytes, std::mt19937& random) {
  const int edits = 1 + int(random() % 4);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0:
        bytes[at] = char(random());
        break;
      case 1:
        bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 2:
        // The position is below the size, so a cut drops at least one byte; position 0 empties the
        // string.
        bytes.resize(at);
        break;
      default:
        bytes.insert(at, 1, char(random()));
        break;
    }
  }
  return bytes;
}

TEST_F(LipSyncPlayerTest, MutatedTracksReadAndSampleSafely) {
  LogCapture quiet;
  std::mt19937 random(1234);
  const std::string base = lip_sync_fixture::lipBytes(0.25, 4);
  LipSyncPlayer* p = player("hello");
  ASSERT_NE(nullptr, p);
  LipSyncResource& item = entry("hello");
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = mutated(base, random);
    // The entry is shared by name, so each round swaps the track in place. The players made here
    // are not pushed, so none is registered with the entry while its track goes.
    item.holder.release();
    item.holder.flags = 0;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    if (!item.holder.loadHeader(&in)) continue;
    const ZelkMorphAnimationDataInstance& track = *item.holder.resource;
    ASSERT_TRUE(std::isfinite(track.inverseDuration) && track.inverseDuration > 0.0);
    ASSERT_TRUE(track.keyStep > 0.0 && track.keyStep <= 1.0);
    // Each accepted track gets a new player, because the one before was made on a track released
    // since.
    p = player("hello");
    VisemeKey key;
    const double length = track.duration();
    // The times run from 1.0 in eighths of the length with both ends included, so a 4 s track is
    // sampled at 1.0, 1.5 and so on up to 5.0.
    for (int s = 0; s <= 8; ++s) ASSERT_TRUE(p->sample(key, 1.0 + length * s / 8.0));
  }
}

TEST(LipSyncTextFuzzTest, TokenTextsParseSafely) {
  LogCapture quiet;
  std::mt19937 random(99);
  const char* const tokens[] = {"[common]",
                                "[Channels]",
                                "[data]",
                                " [DATA] ",
                                "a",
                                "E",
                                "mbp",
                                "th",
                                "x",
                                "\t",
                                "\n",
                                "\r",
                                " ",
                                "0.5",
                                "-3",
                                "1e40",
                                "nan",
                                "99999999999",
                                "samplespersecnumerator",
                                "samplespersecdenominator"};
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Zero to 39 tokens, so the empty text is tried as well.
    const int count = int(random() % 40);
    for (int t = 0; t < count; ++t) {
      text += tokens[random() % (sizeof(tokens) / sizeof(*tokens))];
      if (random() % 2) text += '\n';
    }
    TextLines lines;
    lines.split(text, false);
    ZelkMorphAnimationDataInstance track;
    if (!parseLipSyncText(lines, track)) continue;
    // A text without keys is refused by the parser, so an accepted one has at least one and the
    // division below is sound.
    ASSERT_FALSE(track.keys.empty());
    ASSERT_TRUE(std::isfinite(track.inverseDuration) && track.inverseDuration > 0.0);
    ASSERT_DOUBLE_EQ(1.0 / double(track.keys.size()), track.keyStep);
    MemoryStream out;
    ASSERT_GT(track.write(out), 0);
    out.seekTo(0);
    ZelkMorphAnimationDataInstance back;
    // The binary reader has refusals of its own; an imported track must pass them and be consumed
    // to the last byte.
    ASSERT_EQ(out.size(), back.read(out));
    ++accepted;
  }
  // The loop must reach the accepted texts, not only the refusals.
  EXPECT_GT(accepted, 0);
}

// The unmutated save holds a pushed, playing player one second in, so the edits hit a marker, a
// name, flags and a start that all matter.
TEST_F(LipSyncPlayerTest, MutatedSavesLoadSafely) {
  LogCapture quiet;
  std::mt19937 random(7);
  LipSyncPlayer* p = player("hello");
  ASSERT_TRUE(p->push());
  ASSERT_TRUE(p->play());
  VisemeKey key;
  ASSERT_TRUE(p->sample(key, 1.0));
  MemoryStream saved;
  ASSERT_GT(LipSyncPlayer::save(saved, p, 2.0), 0);
  const std::string base = bytesOf(saved);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = mutated(base, random);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    std::unique_ptr<LipSyncPlayer> loaded;
    const int32_t result = LipSyncPlayer::load(in, *speaker, loaded);
    // A result that is not negative may still come without a player, as when the name no longer
    // matches a track.
    if (result < 0 || !loaded) continue;
    ASSERT_LE(result, int32_t(bytes.size()));
    ASSERT_TRUE(std::isfinite(loaded->start) && loaded->start <= 0.0);
    // A loaded player is not registered with its entry yet; were the flag kept, push() would
    // refuse it as pushed twice.
    ASSERT_EQ(0u, loaded->flags & LipSyncPlayer::kPushed);
    if (!loaded->push()) continue;
    loaded->sample(key, 10.0);
    // The registration has to go before the unique_ptr deletes the player at the end of the round.
    ASSERT_TRUE(loaded->pop());
  }
}

}  // namespace
