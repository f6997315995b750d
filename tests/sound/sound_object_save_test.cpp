// The sound object's saved record: golden bytes written from the field
// table, what loading clears and sets, a name longer than its field, cut
// records, and a mutation loop over a saved sound.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "tests/sound/sound_object_fixture.h"
#include "tests/support/stream_mutator.h"

namespace {

using soundtest::SoundObjectFixture;

class SoundObjectSaveTest : public SoundObjectFixture {};

std::string soundSaveFromHex(const char* hex) {
  std::string out;
  int high = -1;
  for (const char* p = hex; *p; ++p) {
    if (!std::isxdigit(static_cast<unsigned char>(*p))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0'
                                                               : std::tolower(*p) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(char(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string soundSaveBytes(Sound& s) {
  MemoryStream stream;
  const int32_t n = s.save(stream);
  EXPECT_GT(n, 0);
  stream.seekTo(0);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) stream.read(&out[0], n);
  return out;
}

int32_t soundLoadBytes(Sound& s, const std::string& bytes) {
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return s.load(stream);
}

// Position (1, 2, 3), no velocity, cones 360, orientation (0, 0, 1), outside
// volume 0, distances 1e9 (0x4E6E6B28), mode 2 (disabled).
const char kSoundSavedParams[] =
    "40000000"
    "0000803F 00000040 00004040"
    "00000000 00000000 00000000"
    "68010000 68010000"
    "00000000 00000000 0000803F"
    "00000000"
    "286B6E4E 286B6E4E"
    "02000000";

// A new sound's envelope: both fades rate -1 (double BFF0...), shape 1, from
// 0 to 1; level 0, not running, start -1, end -1, time 0, low 0, high 1,
// power 0.
const char kSoundSavedEnvelope[] =
    "000000000000F0BF 0000803F 00000000 0000803F"
    "000000000000F0BF 0000803F 00000000 0000803F"
    "00000000 00"
    "000000000000F0BF 000000000000F0BF 0000000000000000"
    "00000000 0000803F 00000000";

// 26 handler names: all empty but slot 16 (onStop) when `onStop` is given.
std::string soundSavedHandlers(const std::string& onStop = "") {
  std::string out;
  for (int i = 0; i < 26; ++i) {
    const std::string name = i == 16 ? onStop : "";
    out.push_back(char(name.size() & 0xFF));
    out.push_back(char(name.size() >> 8));
    out += name;
  }
  return out;
}

// The record with the given flags word, volume bytes and name (its length
// byte given apart, so that it can disagree with the field).
std::string soundSavedRecord(const char* flagsHex, const char* volumeHex, uint8_t nameLength,
                             const std::string& name, const std::string& handlers) {
  std::string out = soundSaveFromHex(kSoundSavedParams);
  out += soundSaveFromHex(flagsHex);
  out += soundSaveFromHex(volumeHex);
  out.push_back(char(nameLength));
  out += name;
  out += soundSaveFromHex(kSoundSavedEnvelope);
  out += handlers;
  return out;
}

TEST_F(SoundObjectSaveTest, ASavedSoundIsTheFieldTableByteForByte) {
  auto s = make(SOUND_CHANNEL_Effect, "click", "ab");
  s->setPosition(Vector3(1.0f, 2.0f, 3.0f), true);  // flags 0x80 | 0x200
  s->setVolumeValue(55.5f);                         // 0x425E0000
  const std::string golden =
      soundSavedRecord("80020000", "00005E42", 2, "ab", soundSavedHandlers());
  ASSERT_EQ(206u + 2u, golden.size());
  EXPECT_EQ(golden, soundSaveBytes(*s));

  const EventOwner owner{SoundScript::kTypeName, "ab"};
  ASSERT_TRUE(s->script().events.set(ON_STOP, "bye", owner));
  EXPECT_EQ(soundSavedRecord("80020000", "00005E42", 2, "ab", soundSavedHandlers("bye")),
            soundSaveBytes(*s));
}

TEST_F(SoundObjectSaveTest, LoadingClearsTheLiveBitsAndMarksARestore) {
  const std::string record =
      soundSavedRecord("3F000400", "00005E42", 4, "door", soundSavedHandlers("bye"));
  auto s = make(SOUND_CHANNEL_Effect, "click", "fresh");
  ASSERT_EQ(int32_t(record.size()), soundLoadBytes(*s, record));
  // 0x4003F without 0x4, 0x8, 0x10, 0x20, with 0x800.
  EXPECT_EQ(0x40803u, s->flags);
  EXPECT_STREQ("door", s->instanceName());
  EXPECT_FLOAT_EQ(55.5f, s->volume());
  EXPECT_FLOAT_EQ(2.0f, s->params3d().vPosition.y);
  EXPECT_FLOAT_EQ(1e9f, s->params3d().flMaxDistance);
  EXPECT_EQ(platform::DS3DMODE_DISABLE, s->params3d().dwMode);
  EXPECT_EQ("bye", s->script().events.get(ON_STOP));
  EXPECT_FALSE(s->script().blend.running);
  EXPECT_DOUBLE_EQ(-1.0, s->script().blend.end);
  // Saved again it is the same record but for the flags.
  EXPECT_EQ(soundSavedRecord("03080400", "00005E42", 4, "door", soundSavedHandlers("bye")),
            soundSaveBytes(*s));
}

TEST_F(SoundObjectSaveTest, ANameLongerThanItsFieldIsCutAndTheRestSkipped) {
  const std::string longName(200, 'n');
  const std::string record =
      soundSavedRecord("00000000", "0000C842", 200, longName, soundSavedHandlers("after"));
  auto s = make(SOUND_CHANNEL_Effect, "click", "x");
  ASSERT_EQ(int32_t(record.size()), soundLoadBytes(*s, record));
  EXPECT_EQ(std::string(127, 'n'), std::string(s->instanceName()));
  EXPECT_EQ("after", s->script().events.get(ON_STOP)) << "the fields after the name line up";
  EXPECT_FLOAT_EQ(100.0f, s->volume());
}

TEST_F(SoundObjectSaveTest, APlayingSoundLoadedFromASavedGameStartsAgain) {
  // Not looping: with its envelope stopped a loop ends at its update.
  auto playing = make(SOUND_CHANNEL_Effect, "long3", "once");
  ASSERT_TRUE(playing->play(true, false));
  const std::string saved = soundSaveBytes(*playing);
  ASSERT_TRUE(playing->stopSound(false));

  // By its update, or by the scene's resume.
  for (bool byResume : {false, true}) {
    auto s = make(SOUND_CHANNEL_Effect, "long3", "new");
    ASSERT_EQ(int32_t(saved.size()), soundLoadBytes(*s, saved));
    EXPECT_EQ(Sound::kPlaying | Sound::kRestorePending, s->flags);
    EXPECT_EQ(nullptr, s->voice());
    if (byResume) {
      EXPECT_TRUE(s->restore(frameAt(10.0)));
    } else {
      EXPECT_TRUE(s->update(frameAt(10.0), 0x2));
    }
    EXPECT_EQ(Sound::kPlaying | Sound::kVoiceAllocated,
              s->flags & (Sound::kPlaying | Sound::kVoiceAllocated | Sound::kRestorePending));
    ASSERT_NE(nullptr, s->voice());
    EXPECT_TRUE(s->voice()->buffer().is(SoundBuffer::kPlaying)) << byResume;
    EXPECT_TRUE(s->stopSound(false));
  }
}

TEST_F(SoundObjectSaveTest, ACutRecordFailsAndLeavesTheSoundAsItWas) {
  const std::string record =
      soundSavedRecord("00000000", "00005E42", 4, "door", soundSavedHandlers("bye"));
  const size_t cuts[] = {0, 3, 40, 64, 68, 72, 73, 76, 77 + 40, 77 + 81, record.size() - 1};
  for (size_t cut : cuts) {
    auto s = make(SOUND_CHANNEL_Effect, "click", "kept");
    EXPECT_LT(soundLoadBytes(*s, record.substr(0, cut)), 0) << cut;
    EXPECT_STREQ("kept", s->instanceName()) << cut;
    EXPECT_FLOAT_EQ(100.0f, s->volume()) << cut;
    EXPECT_EQ(0u, s->flags) << cut;
    EXPECT_TRUE(s->script().events.isEmpty(ON_STOP)) << cut;
  }
}

TEST_F(SoundObjectSaveTest, MutatedSavedSoundsLoadOrFailCleanly) {
  auto original = make(SOUND_CHANNEL_Effect, "click", "mutant", true, true);
  const EventOwner owner{SoundScript::kTypeName, "mutant"};
  original->script().events.set(ON_PLAY, "onPlayed", owner);
  original->scheduleFade(0.5f, 0.2f);
  original->setPosition(Vector3(3.0f, 0.0f, 1.0f), true);
  const std::string seed = soundSaveBytes(*original);
  ASSERT_GT(seed.size(), 206u);

  StreamMutator mutator(20261219u);
  int loaded = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string bytes = mutator.mutate(seed, 64);  // the flags word
    auto s = make(SOUND_CHANNEL_Effect, "click", "m", false, true);
    const int32_t n = soundLoadBytes(*s, bytes);
    if (n < 0) continue;
    ++loaded;
    EXPECT_LE(size_t(n), bytes.size());
    EXPECT_LE(std::strlen(s->instanceName()), Sound::kNameMax);
    // Whatever was loaded saves again and, now and then, runs a frame.
    EXPECT_GT(soundSaveBytes(*s).size(), 0u);
    if (i % 97 == 0) {
      s->flags &= ~Sound::kPlaying;  // no voice is made for the mutants
      s->update(frameAt(10.0), 0);
      s->fadeOut(0.0f);
    }
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
