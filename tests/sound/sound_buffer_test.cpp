// Sound buffers and voices against the platform's DirectSound on the fake
// clock: the description per channel, static buffers and their silent
// duplicates, streams that refill behind the play cursor (silence past the
// end, loops that wrap), the write range and its guard, 3D buffers, lost
// buffers, the counters and the messages.
#include "sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "sound/ogg_sound_source.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "tests/files/package_fixture.h"
#include "tests/sound/ogg_test_files.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/package_roots.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Matches the threadPeriod of 50 ms that SetUp configures, so the end time bounds below are
// multiples of this step.
constexpr double kBufferStep = 0.05;  // one thread period

// The encoded files, made once.
const std::vector<FixtureFile>& bufferTestFiles() {
  // The static local encodes on the first call and later tests reuse it. The lengths matter: at
  // four bytes per stereo frame 1.2 s is about 211680 bytes, more than a one-second ring of
  // 176400, so a stream of it has to refill behind the cursor.
  static const std::vector<FixtureFile> files = {
      {"stereo12", oggtest::encodeSine(44100, 2, 1.2)},
      {"mono12", oggtest::encodeSine(44100, 1, 1.2)},
      {"stereo20", oggtest::encodeSine(44100, 2, 2.0)},
  };
  return files;
}

// Each test opens sources through source() and builds its voices as locals. A voice takes its
// source by reference, so the fixture owns the sources and the voices are gone before TearDown
// clears them.
class SoundBufferTest : public soundtest::SoundFixture {
 protected:
  // SetUp reaches this through the virtual call and packs just these three files, in the effect
  // group. Voices on other channels still read from that group, since the channel is an argument
  // of the voice and not of the source.
  std::vector<FixtureSection> soundSections() const override {
    return {{".ogg@effect", bufferTestFiles()}};
  }
  // The sources must be cleared and destroyed before the base TearDown, which shuts the sound
  // system down and drops the file database.
  void TearDown() override {
    for (auto& s : sources) {
      if (s->isOpen()) {
        EXPECT_TRUE(s->clear(true));
      }
    }
    sources.clear();
    SoundFixture::TearDown();
  }

  // The opened source of a file, one per file (a file maps once).
  OggSoundSource& source(const char* name) {
    // A second request returns the source already open instead of mapping the file again. The
    // vector holds pointers, so references handed out earlier stay valid when it grows.
    for (auto& s : sources) {
      if (s->fileName() == name) return *s;
    }
    sources.push_back(std::make_unique<OggSoundSource>(name, "effect"));
    // A failed open is recorded but does not stop the test, and the unopened source stays in the
    // list for later calls.
    EXPECT_TRUE(sources.back()->open(false)) << name;
    return *sources.back();
  }

  // Steps the clock one thread period at a time, mixing and updating the
  // voice as the thread would, up to `seconds` or until it stops; the time
  // played. `each` sees the buffer after every update that left it playing.
  double run(SoundVoice& voice, double seconds,
             const std::function<void(const SoundBuffer&)>& each = nullptr) {
    double t = 0.0;
    // The margin absorbs rounding in the summed steps: 3.0 s is 60 steps, and a sum a hair under
    // 3.0 would otherwise add a 61st.
    while (t < seconds - 1e-9) {
      platform::test::advanceFakeClock(kBufferStep);
      t += kBufferStep;
      // The order matters: the clock moves first, the mixer then consumes what was due, and the
      // update last sees cursors that have advanced.
      platform::test::mixDirectSound();
      EXPECT_TRUE(voice.update(TimeFrame()));
      // The step in which the voice stopped is already in t, so the result is the end of that
      // period, not the exact end of the sound.
      if (!voice.buffer().is(SoundBuffer::kPlaying)) break;
      if (each) each(voice.buffer());
    }
    return t;
  }

  // The sink's recent frames against what the stereo source sounds as a
  // buffer plays it from its start: frame k of the sound, k modulo its
  // length when it loops, silence past its end otherwise.
  static void expectSinkPlays(const OggSoundSource& src, IDirectSoundBuffer* buffer,
                              bool looping) {
    // Mixes what is still due, so that the sink and the count of mixed bytes describe the same
    // moment.
    platform::test::mixDirectSound();
    uint32_t frames = 0;
    const int16_t* sink = platform::test::sinkSamples(&frames);
    // Four bytes make one 16-bit stereo frame, so this helper suits stereo sources and not mono
    // ones.
    const uint64_t played = platform::test::bufferBytesMixed(buffer) / 4;
    // A failed ASSERT here returns from this helper alone; the calling test goes on.
    ASSERT_GT(frames, 0u);
    ASSERT_GE(played, frames);
    const auto* pcm = reinterpret_cast<const int16_t*>(src.pcm());
    const uint64_t soundFrames = uint64_t(src.totalBytes()) / 4;
    int mismatches = 0;
    uint64_t first = 0;
    for (uint32_t i = 0; i < frames; ++i) {
      // The sink holds the tail of what was played, so its frame i is sound frame played - frames
      // + i. With a sound of 52920 frames, k = 53000 reads frame 80 when looping and expects
      // silence when not.
      uint64_t k = played - frames + i;
      if (looping) k %= soundFrames;
      for (int c = 0; c < 2; ++c) {
        const int16_t want = k < soundFrames ? pcm[k * 2 + uint64_t(c)] : 0;
        // Samples must match exactly, which relies on the sink gain of 1 set by the fixture.
        // Mismatches are counted and the first one kept, so a bad run gives one failure instead of
        // thousands.
        if (sink[i * 2 + uint32_t(c)] != want && mismatches++ == 0) first = k;
      }
    }
    EXPECT_EQ(0, mismatches) << "first at sound frame " << first;
  }

  std::vector<std::unique_ptr<OggSoundSource>> sources;
};

// Calls describe() without creating a buffer, so these voices need no release. The same stereo
// file is static on channel 0 and streamed on channel 1, and the longer one streams even on
// channel 0: both channel and length decide.
TEST_F(SoundBufferTest, DescribesEachChannelStaticOrStreaming) {
  struct Case {
    const char* file;
    int32_t channel;
    // What the caller asks for, not what it gets: mono12 on channel 1 asks for 3D and gets a plain
    // stream, while on channel 2 the same request is refused.
    bool want3D;
    bool ok;
    bool is3D;
    bool streaming;
    // At 44100 Hz and 16 bits, 176400 bytes is one second of stereo, 264600 is one and a half, and
    // 88200 is one second of mono.
    uint32_t streamBytes;  // the ring; 0 for the whole sound
    const char* message;
  } cases[] = {
      {"stereo12", 0, false, true, false, false, 0, nullptr},
      {"mono12", 0, true, true, true, false, 0, nullptr},
      {"stereo12", 1, false, true, false, true, 176400, nullptr},
      {"stereo20", 0, false, true, false, true, 264600, nullptr},
      {"stereo20", 4, false, true, false, true, 176400, nullptr},
      // Only the effect channel has 3D control.
      {"mono12", 1, true, true, false, true, 88200, nullptr},
      {"mono12", 2, true, false, false, false, 0,
       "Can't create sound buffer [mono12]: Stereo source can't played as 3D"},
      {"stereo12", 5, false, false, false, false, 0,
       "Can't allocate sound buffer [stereo12]: Sound channel is out of bounds"},
      {"stereo12", -1, false, false, false, false, 0,
       "Can't allocate sound buffer [stereo12]: Sound channel is out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " channel " + std::to_string(c.channel));
    OggSoundSource& src = source(c.file);
    SoundVoice voice(src, c.channel, c.file, c.want3D);
    DSBUFFERDESC desc;
    WAVEFORMATEX format;
    // Cleared after the source and voice are built, so the messages checked next come from
    // describe() itself.
    log.clear();
    ASSERT_EQ(c.ok, voice.buffer().describe(desc, format));
    if (!c.ok) {
      EXPECT_TRUE(log.has(c.message));
      continue;
    }
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(kDsBufferDescSize, desc.dwSize);
    // The description points at the caller's format instead of holding a copy, so the two must
    // live together until the buffer is created.
    EXPECT_EQ(&format, desc.lpwfxFormat);
    EXPECT_EQ(src.format().nChannels, format.nChannels);
    EXPECT_EQ(src.format().nAvgBytesPerSec, format.nAvgBytesPerSec);
    EXPECT_EQ(src.format().nBlockAlign, format.nBlockAlign);
    const uint32_t base = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE;
    // Compares the whole flag word, so an extra capability fails the test as much as a missing
    // one.
    EXPECT_EQ(base | (c.is3D ? DSBCAPS_CTRL3D : 0u), desc.dwFlags);
    EXPECT_EQ(c.is3D, voice.buffer().is(SoundBuffer::k3D));
    EXPECT_EQ(c.streaming, voice.buffer().is(SoundBuffer::kStreaming));
    EXPECT_EQ(c.streaming ? c.streamBytes : uint32_t(src.totalBytes()), desc.dwBufferBytes);
  }
}

// Follows one static buffer and its duplicate from allocation to release. In the counters, index 2
// rises with each allocated static buffer, the duplicate included, and index 5 with one that
// plays.
TEST_F(SoundBufferTest, StaticEffectHoldsTheWholeSoundAndDuplicatesStartSilent) {
  OggSoundSource& src = source("stereo12");
  SoundVoice first(src, SOUND_CHANNEL_Effect, "stereo12", false);
  ASSERT_TRUE(first.allocate());
  SoundBuffer& a = first.buffer();
  EXPECT_FALSE(a.is(SoundBuffer::kStreaming));
  EXPECT_EQ(src.totalBytes(), a.bufferBytes);
  EXPECT_EQ(1, sound->bufferCounts[2]);

  std::unique_ptr<SoundVoice> second = SoundVoice::duplicateFrom(first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, sound->bufferCounts[2]);
  int32_t volume = 0;
  ASSERT_EQ(DS_OK, second->buffer().dsBuffer->GetVolume(&volume));
  // The duplicate starts at the lowest volume, so it stays inaudible until its own volume is set.
  EXPECT_EQ(DSBVOLUME_MIN, volume);
  EXPECT_TRUE(second->buffer().setVolume(-300));
  ASSERT_EQ(DS_OK, second->buffer().dsBuffer->GetVolume(&volume));
  EXPECT_EQ(-300, volume);

  ASSERT_TRUE(a.play(false));
  EXPECT_TRUE(a.is(SoundBuffer::kPlaying));
  EXPECT_EQ(1, sound->bufferCounts[5]);
  // The play wrote the whole sound, which the duplicate shares.
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  IDirectSoundBuffer* copy = second->buffer().dsBuffer;
  // A lock from offset 0 over the full length does not wrap, so the whole sound comes back in the
  // first part and one memcmp covers it.
  ASSERT_EQ(DS_OK, copy->Lock(0, uint32_t(src.totalBytes()), &p1, &n1, &p2, &n2, 0));
  ASSERT_EQ(uint32_t(src.totalBytes()), n1);
  EXPECT_EQ(0, std::memcmp(p1, src.pcm(), n1));
  EXPECT_EQ(DS_OK, copy->Unlock(p1, n1, p2, n2));

  const double played = run(first, 2.0);
  // The bounds admit a stop at the step of 1.20 or 1.25 s. The margins keep rounding in the summed
  // time from deciding the result.
  EXPECT_GT(played, 1.2 - 1e-9);
  EXPECT_LT(played, 1.3 - 1e-9);
  EXPECT_FALSE(a.is(SoundBuffer::kPlaying));
  EXPECT_EQ(0, sound->bufferCounts[5]);
  expectSinkPlays(src, a.dsBuffer, false);

  EXPECT_TRUE(second->release());
  EXPECT_TRUE(first.release());
  EXPECT_EQ(0, sound->bufferCounts[2]);
  EXPECT_TRUE(log.texts().empty());
}

// Plays a 1.2 s sound through a one-second ring, once and looping, and checks the distance between
// writing and hearing after each update that leaves it playing.
TEST_F(SoundBufferTest, StreamsKeepTheGuardAndEndOrLoop) {
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "looping" : "once");
    OggSoundSource& src = source("stereo12");
    SoundVoice voice(src, SOUND_CHANNEL_Voice, "stereo12", false);
    ASSERT_TRUE(voice.allocate());
    SoundBuffer& b = voice.buffer();
    ASSERT_TRUE(b.is(SoundBuffer::kStreaming));
    EXPECT_EQ(176400, b.bufferBytes);
    EXPECT_EQ(1, sound->bufferCounts[0]);
    ASSERT_TRUE(b.play(looping));
    EXPECT_EQ(1, sound->bufferCounts[4]);
    int checks = 0;
    const double played = run(voice, 3.0, [&](const SoundBuffer& buf) {
      // A ring offset plus the bytes of its completed turns gives a position that keeps growing:
      // offset 100 after one turn of 176400 is 176500. This lets the two positions be subtracted
      // even when one has wrapped and the other has not.
      const int64_t written = int64_t(buf.writePos) + buf.writeWrapBytes;
      const int64_t heard = int64_t(buf.lastPlayPos) + buf.playWrapBytes;
      // Writing may lead by at most the ring less the guard; further ahead it would reach data not
      // yet heard.
      EXPECT_LE(written - heard, buf.bufferBytes - SoundBuffer::kGuardBytes);
      // At least half a ring stays queued, here 88200 bytes or 0.5 s, which is ten thread periods
      // of reserve.
      EXPECT_GE(written - heard, buf.bufferBytes / 2);
      // Writes end on a whole stereo frame; an odd offset would split a sample or swap the
      // channels.
      EXPECT_EQ(0, buf.writePos % 4);
      ++checks;
    });
    // Makes sure the callback really ran: 1.2 s gives about 24 periods, and the limits above prove
    // nothing without them.
    EXPECT_GT(checks, 20);
    if (looping) {
      EXPECT_NEAR(3.0, played, 1e-9);
      EXPECT_TRUE(b.is(SoundBuffer::kPlaying));
      EXPECT_GT(b.loopBytes, 0);
      // The looped bytes grow by whole sounds, and readOffset stays inside the sound, so their sum
      // is the total read.
      EXPECT_EQ(0, b.loopBytes % b.sourceBytes);
      EXPECT_LT(b.readOffset, b.sourceBytes);
    } else {
      // The thread's update stops it once the bytes played (as the last
      // refill saw them) pass the sound: one period after the end.
      EXPECT_GT(played, 1.2 + 1e-9);
      EXPECT_LT(played, 1.3 + 1e-9);
      EXPECT_FALSE(b.is(SoundBuffer::kPlaying));
      EXPECT_EQ(0, sound->bufferCounts[4]);
    }
    // Reads the platform buffer through b, so it has to come before the release.
    expectSinkPlays(src, b.dsBuffer, looping);
    EXPECT_TRUE(voice.release());
    EXPECT_EQ(0, sound->bufferCounts[0]);
  }
  EXPECT_TRUE(log.texts().empty());
}

// Raises the running byte counts above 2^30, then checks that playing on brings the play count
// back down while the sound stays sample exact.
TEST_F(SoundBufferTest, LongLoopsKeepTheirCountsInRange) {
  OggSoundSource& src = source("stereo12");
  SoundVoice voice(src, SOUND_CHANNEL_Voice, "stereo12", false);
  ASSERT_TRUE(voice.allocate());
  SoundBuffer& b = voice.buffer();
  ASSERT_TRUE(b.play(true));
  // Longer than the one-second ring, so the cursors have wrapped before the counts are changed.
  run(voice, 1.5);
  // As after hours of play.
  const int32_t rings = (int32_t(1) << 30) / b.ringBytes * b.ringBytes + b.ringBytes;
  // Both counts move by the same amount, so the lead of writing over hearing does not change.
  b.playWrapBytes += rings;
  b.writeWrapBytes += rings;
  // Set to a multiple of the sound's length, because anything else would shift where the loop
  // restarts.
  b.loopBytes = (int32_t(1) << 30) / b.sourceBytes * b.sourceBytes + b.sourceBytes;
  EXPECT_NEAR(1.5, run(voice, 1.5), 1e-9);
  EXPECT_TRUE(b.is(SoundBuffer::kPlaying));
  EXPECT_LE(b.playWrapBytes, int32_t(1) << 30);
  EXPECT_GT(b.loopBytes, 0);
  EXPECT_EQ(0, b.loopBytes % b.sourceBytes);
  // Compares against the bytes the platform mixed, which the edited counts do not touch, so a slip
  // in lowering them shows up as wrong samples.
  expectSinkPlays(src, b.dsBuffer, true);
  EXPECT_TRUE(voice.release());
}

// Checks writableRange() in its three situations: not playing, playing with room behind the
// cursor, and playing with the write position overtaken.
TEST_F(SoundBufferTest, WriteRangeStopsShortOfThePlayCursorOrRestartsAtTheWriteCursor) {
  OggSoundSource& src = source("stereo12");
  SoundVoice voice(src, SOUND_CHANNEL_Voice, "stereo12", false);
  ASSERT_TRUE(voice.allocate());
  SoundBuffer& b = voice.buffer();
  // Not playing: the whole ring from the write position.
  ASSERT_TRUE(b.writableRange());
  EXPECT_EQ(0, b.writeOffset);
  EXPECT_EQ(b.bufferBytes, b.writeLength);
  ASSERT_TRUE(b.play(false));
  run(voice, 0.5);
  // The ring is full up to the guard: less than a frame to write.
  if (b.writableRange()) {
    EXPECT_LT(b.writeLength, 4);
  }

  // Frees 0.1 s, or 17640 bytes, for the next range to cover.
  platform::test::advanceFakeClock(0.1);
  const int32_t from = b.writePos;
  ASSERT_TRUE(b.writableRange());
  EXPECT_EQ(from, b.writeOffset);
  // The range ends kGuardBytes behind the play cursor. Adding the ring size before the modulo
  // keeps the value positive when the cursor is nearer to the start than the guard; the other side
  // may run past the ring's end too.
  EXPECT_EQ((b.playCursor - SoundBuffer::kGuardBytes + b.bufferBytes) % b.bufferBytes,
            (b.writeOffset + b.writeLength) % b.bufferBytes);
  ASSERT_TRUE(b.refill(false));

  // Nearly a whole ring later the next write position lies between the
  // play and the write cursor: writing starts again at the write cursor.
  const int32_t before = b.writePos;
  // The ring lasts 1 s, so this falls 2 ms, about 350 bytes, short of a full turn and puts the
  // play cursor just before its old place.
  platform::test::advanceFakeClock(1.0 - 0.002);
  ASSERT_TRUE(b.writableRange());
  // These two asserts check the setup. Plain comparisons do because the cursors are then near 0.6
  // s, far from either end of the ring.
  ASSERT_LT(b.playCursor, before);
  ASSERT_LT(before, b.writeCursor);
  EXPECT_EQ(b.writeCursor, b.writeOffset);
  // The query also moves writePos: the skipped bytes are given up, and the next write continues
  // from the write cursor.
  EXPECT_EQ(b.writeCursor, b.writePos);
  EXPECT_EQ(b.bufferBytes - SoundBuffer::kGuardBytes, b.writeLength);
  EXPECT_TRUE(voice.stop());
  EXPECT_TRUE(voice.release());
}

// The first half places a mono 3D buffer; the second shows a stereo one failing at creation. Index
// 3 counts allocated 3D buffers and index 7 the playing one.
TEST_F(SoundBufferTest, ThreeDimensionalBuffersTakePositions) {
  OggSoundSource& mono = source("mono12");
  SoundVoice voice(mono, SOUND_CHANNEL_Effect, "mono12", true);
  ASSERT_TRUE(voice.allocate());
  SoundBuffer& b = voice.buffer();
  ASSERT_NE(nullptr, b.ds3dBuffer);
  EXPECT_EQ(1, sound->bufferCounts[3]);
  DS3DBUFFER at;
  at.vPosition = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(b.set3DPosition(at, false));
  EXPECT_EQ(2.0f, platform::test::committed3DBuffer(b.dsBuffer).vPosition.y);
  at.vPosition = {4.0f, 5.0f, 6.0f};
  // With true the change is deferred: the committed position still reads 2.0 and not 5.0, as
  // nothing commits it here.
  ASSERT_TRUE(b.set3DPosition(at, true));
  EXPECT_EQ(2.0f, platform::test::committed3DBuffer(b.dsBuffer).vPosition.y);
  ASSERT_TRUE(b.play(false));
  EXPECT_EQ(1, sound->bufferCounts[7]);
  EXPECT_TRUE(voice.stop());
  EXPECT_TRUE(voice.release());
  EXPECT_EQ(0, sound->bufferCounts[3]);

  // DirectSound refuses a stereo 3D buffer.
  OggSoundSource& stereo = source("stereo12");
  SoundVoice refused(stereo, SOUND_CHANNEL_Effect, "stereo12", true);
  EXPECT_FALSE(refused.allocate());
  EXPECT_FALSE(refused.buffer().allocated());
  EXPECT_TRUE(log.has("Can't create sound buffer [stereo12]: DXSound error [DSERR_INVALIDPARAM]"));
  EXPECT_EQ(0, sound->bufferCounts[3]);
}

// Covers three ways a loss is noticed: by a write, by a volume change and by the thread's update
// finding the flag.
TEST_F(SoundBufferTest, LostBuffersAreRestoredOrCreatedAgain) {
  OggSoundSource& src = source("stereo12");
  SoundVoice voice(src, SOUND_CHANNEL_Voice, "stereo12", false);
  ASSERT_TRUE(voice.allocate());
  SoundBuffer& b = voice.buffer();
  ASSERT_TRUE(b.play(true));
  run(voice, 0.2);

  // Lost at a write: restored and written at once.
  platform::test::loseNextSoundBufferLock();
  // Opens room in the ring first, so that the refill has something to write and reaches the lock
  // that fails.
  platform::test::advanceFakeClock(0.1);
  EXPECT_TRUE(b.refill(false));
  EXPECT_FALSE(b.is(SoundBuffer::kLost));
  uint32_t status = 0;
  ASSERT_EQ(DS_OK, b.dsBuffer->GetStatus(&status));
  EXPECT_EQ(0u, status & DSBSTATUS_BUFFERLOST);

  // Lost behind its back: a volume change restores and stops it.
  ASSERT_TRUE(voice.stop());
  ASSERT_TRUE(b.play(true));
  platform::test::loseNextSoundBufferLock();
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  // The test takes the failing lock itself, so the platform buffer is lost while the SoundBuffer
  // has not been told.
  ASSERT_EQ(DSERR_BUFFERLOST, b.dsBuffer->Lock(0, 4, &p1, &n1, &p2, &n2, 0));
  EXPECT_TRUE(b.setVolume(-500));
  EXPECT_FALSE(b.is(SoundBuffer::kPlaying));
  ASSERT_EQ(DS_OK, b.dsBuffer->GetStatus(&status));
  EXPECT_EQ(0u, status & DSBSTATUS_BUFFERLOST);
  int32_t volume = 0;
  ASSERT_EQ(DS_OK, b.dsBuffer->GetVolume(&volume));
  // The volume asked for still arrives, although the buffer had to be restored on the way.
  EXPECT_EQ(-500, volume);

  // Marked lost by a failed write: the thread's update makes it again.
  ASSERT_TRUE(b.play(true));
  b.flags |= SoundBuffer::kLost;
  // An unchanged count of live objects after the update shows that the replaced buffer was freed,
  // not leaked.
  const int live = platform::test::liveDirectSoundObjects();
  EXPECT_TRUE(voice.update(TimeFrame()));
  EXPECT_TRUE(b.allocated());
  EXPECT_FALSE(b.is(SoundBuffer::kLost));
  EXPECT_EQ(live, platform::test::liveDirectSoundObjects());
  EXPECT_EQ(1, sound->bufferCounts[0]);
  EXPECT_TRUE(voice.release());
  EXPECT_FALSE(log.contains("failed"));
}

// Each row brings a new voice into the given state, runs one operation that must return false and
// checks the exact message.
TEST_F(SoundBufferTest, RefusalsAreLogged) {
  struct Case {
    const char* what;
    bool allocated;
    bool playing;
    std::function<bool(SoundVoice&)> op;
    const char* message;
  } cases[] = {
      {"play", false, false, [](SoundVoice& v) { return v.buffer().play(false); },
       "Can't play sound buffer [stereo12]: allocate first"},
      {"stop", false, false, [](SoundVoice& v) { return v.stop(); },
       "Can't stop sound buffer: allocate first"},
      {"volume", false, false, [](SoundVoice& v) { return v.buffer().setVolume(0); },
       "Can't set volume on sound buffer [stereo12]: allocate first"},
      {"position", false, false,
       [](SoundVoice& v) { return v.buffer().set3DPosition(DS3DBUFFER(), false); },
       "Can't set position of sound buffer [stereo12]: allocate first"},
      {"position 2D", true, false,
       [](SoundVoice& v) { return v.buffer().set3DPosition(DS3DBUFFER(), false); },
       "Can't set position of sound [stereo12]: this sound is not 3d"},
      {"write", false, false,
       [](SoundVoice& v) { return v.buffer().write(v.source(), 16, 0); },
       "Can't lock sound buffer [stereo12]: Allocate first"},
      {"refill", false, false, [](SoundVoice& v) { return v.buffer().refill(true); },
       "Can't decode OGG [stereo12] data: Sound buffer not allocated"},
      {"release", false, false, [](SoundVoice& v) { return v.buffer().release(); },
       "Can't deallocate sound [stereo12]: not allocated"},
      {"duplicate unallocated", false, false,
       [](SoundVoice& v) { return SoundVoice::duplicateFrom(v) != nullptr; },
       "The sound buffer [stereo12] can't be duplicated"},
      {"duplicate stream", true, false,
       [](SoundVoice& v) { return SoundVoice::duplicateFrom(v) != nullptr; },
       "Can't duplicate sound buffer [stereo12]"},
      {"allocate twice", true, false, [](SoundVoice& v) { return v.allocate(); },
       "Sound buffer [stereo12] already allocated: Can't allocate"},
      {"create twice", true, false, [](SoundVoice& v) { return v.buffer().create(); },
       "Try to twice allocate sound buffer [stereo12]"},
      {"play twice", true, true, [](SoundVoice& v) { return v.buffer().play(true); },
       "Can't play sound buffer [stereo12] twice"},
      {"reset playing", true, true, [](SoundVoice& v) { return v.buffer().reset(); },
       "Can't reset sound buffer [stereo12]: Stop first"},
      {"create without device", false, false,
       [](SoundVoice& v) {
         // Takes the device away for this case; the loop puts it back right after the operation.
         g_sound = nullptr;
         return v.allocate();
       },
       "Can't allocate sound buffer [stereo12]: sound device not initialized"},
  };
  OggSoundSource& src = source("stereo12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sound = sound.get();
    // On this channel the allocated buffer is a stream, which the row that tries to duplicate a
    // stream depends on.
    SoundVoice voice(src, SOUND_CHANNEL_Music, "stereo12", false);
    if (c.allocated) {
      ASSERT_TRUE(voice.allocate());
    }
    if (c.playing) {
      ASSERT_TRUE(voice.buffer().play(false));
    }
    // Drops what the setup logged, so that the message can come from the operation alone.
    log.clear();
    EXPECT_FALSE(c.op(voice));
    EXPECT_TRUE(log.has(c.message)) << (log.texts().empty() ? "" : log.texts().front());
    g_sound = sound.get();
    // Some rows never allocate, and releasing those would be refused.
    if (voice.buffer().allocated()) {
      EXPECT_TRUE(voice.release());
    }
  }
  // Refused operations must leave no trace in the counters once the allocated voices are released.
  for (int32_t count : sound->bufferCounts) EXPECT_EQ(0, count);
}

// Duplicating needs g_sound even though the original is already allocated. A voice destroyed
// without a release logs a message, and TearDown still expects no DirectSound object to be left
// over.
TEST_F(SoundBufferTest, DuplicatesNeedTheDeviceAndDeletesNeedAReleaseFirst) {
  OggSoundSource& src = source("stereo12");
  SoundVoice first(src, SOUND_CHANNEL_Effect, "stereo12", false);
  ASSERT_TRUE(first.allocate());
  g_sound = nullptr;
  EXPECT_EQ(nullptr, SoundVoice::duplicateFrom(first));
  EXPECT_TRUE(log.has("Can't duplicate sound [stereo12] : can't find sound device"));
  g_sound = sound.get();
  {
    std::unique_ptr<SoundVoice> copy = SoundVoice::duplicateFrom(first);
    ASSERT_NE(nullptr, copy);
  }
  EXPECT_TRUE(log.has("Can't delete sound buffer [stereo12]: deallocate first"));
  EXPECT_TRUE(first.release());
  // A second release returns false instead of touching the freed buffer.
  EXPECT_FALSE(first.release());
}

// Runs the same allocation with the switch off and on; comparing with `on` checks both that the
// messages appear and that they stay away. TearDown resets the switches.
TEST_F(SoundBufferTest, SoundLogNamesAllocationsAndReleases) {
  OggSoundSource& src = source("stereo12");
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    setDebugSwitches(on ? uint32_t(DEBUG_SOUND_LOG) : 0u);
    log.clear();
    SoundVoice voice(src, SOUND_CHANNEL_Effect, "stereo12", false);
    ASSERT_TRUE(voice.allocate());
    ASSERT_TRUE(voice.release());
    const std::string allocated =
        "Allocated sound buffer [stereo12] for [" + std::to_string(src.totalBytes()) + "]";
    EXPECT_EQ(on, log.has(allocated));
    EXPECT_EQ(on, log.has("Deallocated sound buffer [stereo12]"));
  }
}

// The source is never opened, so it stays out of the fixture's list. Allocation must fail on the
// effect channel and on a streaming one, and later calls must return false.
TEST_F(SoundBufferTest, UnopenedSourceFailsSoftly) {
  OggSoundSource closed("missing", "effect");
  for (int32_t channel : {0, 1}) {
    SoundVoice voice(closed, channel, "missing", false);
    log.clear();
    EXPECT_FALSE(voice.allocate());
    EXPECT_FALSE(voice.buffer().allocated());
    // Matches up to the bracket, leaving open which DirectSound error is named.
    EXPECT_TRUE(log.contains("Can't create sound buffer [missing]: DXSound error ["));
    EXPECT_FALSE(voice.buffer().refill(true));
    EXPECT_FALSE(voice.buffer().play(false));
  }
}

}  // namespace
