// DirectSound buffers of the platform layer: the cursors on the fake clock,
// locks over the ring (one or two regions), lost buffers and their restore,
// volume, status, and the primary buffer's format and play.
#include <gtest/gtest.h>

#include "tests/platform/dsound/dsound_fixture.h"

#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "platform/window.h"

using namespace platform;

namespace {

class DsoundBufferTest : public DsoundTestBase {
 protected:
  DsoundBufferTest() : DsoundTestBase("DsoundBufferTestWindow") {}

  void setLevel(uint32_t level) {
    ASSERT_EQ(DS_OK, device->SetCooperativeLevel(makeWindow(), level));
  }

  IDirectSoundBuffer* create(uint16_t channels, uint32_t rate, uint32_t bytes,
                             uint32_t flags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2) {
    HRESULT result = DS_OK;
    IDirectSoundBuffer* b = createBuffer(pcm(channels, rate), bytes, flags, &result);
    EXPECT_EQ(DS_OK, result);
    return b;
  }

  IDirectSoundBuffer* primary() { return createPrimary(DSBCAPS_CTRL3D); }

  static uint32_t status(IDirectSoundBuffer* b) {
    uint32_t s = 0xFFFFFFFF;
    EXPECT_EQ(DS_OK, b->GetStatus(&s));
    return s;
  }

};

TEST_F(DsoundBufferTest, TheCursorMovesWithTheClockAtTheBufferRate) {
  IDirectSoundBuffer* second = create(2, 44100, 176400);
  ASSERT_NE(nullptr, second);
  ASSERT_EQ(DS_OK, second->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(1.5);
  uint32_t write = 0;
  EXPECT_EQ(88200u, playCursor(second, &write));
  EXPECT_EQ(88200u + 441 * 4, write);  // 10 ms ahead
  EXPECT_EQ(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING, status(second));

  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint32_t bytes;
    bool looping;
    double seconds;
    uint32_t play;
    uint32_t write;
    uint32_t status;
  };
  const Case cases[] = {
      // Partway, in whole frames: 0.25 s of 22,050 mono is 5,512.5 frames.
      {1, 22050, 44100, true, 0.25, 5512 * 2, 5512 * 2 + 220 * 2,
       DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
      // The write cursor wraps ahead of the play cursor.
      {2, 44100, 17640, true, 0.099, 4365 * 4, (4365 + 441) * 4 - 17640,
       DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
      // Three and a half times round a 0.1 s ring.
      {2, 44100, 17640, true, 0.35, 8820, 8820 + 1764, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
      // Not looping: it stops at its end, the cursor back at the start.
      {2, 44100, 17640, false, 0.35, 0, 0, 0},
      {2, 44100, 17640, false, 0.05, 8820, 8820 + 1764, DSBSTATUS_PLAYING},
      // A ring shorter than the lead: the write cursor stays within it.
      {2, 44100, 40, false, 0.0, 0, 36, DSBSTATUS_PLAYING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bytes << " bytes, " << c.seconds);
    IDirectSoundBuffer* b = create(c.channels, c.rate, c.bytes);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(DS_OK, b->Play(0, 0, c.looping ? DSBPLAY_LOOPING : 0));
    test::advanceFakeClock(c.seconds);
    uint32_t ahead = 0;
    EXPECT_EQ(c.play, playCursor(b, &ahead));
    EXPECT_EQ(c.write, ahead);
    EXPECT_EQ(c.status, status(b));
    ASSERT_EQ(DS_OK, b->Stop());
  }
}

TEST_F(DsoundBufferTest, StopKeepsTheCursorAndPlayGoesOnFromIt) {
  IDirectSoundBuffer* b = create(2, 44100, 176400);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  test::advanceFakeClock(0.5);
  ASSERT_EQ(DS_OK, b->Stop());
  test::advanceFakeClock(2.0);
  uint32_t write = 0;
  EXPECT_EQ(88200u, playCursor(b, &write));
  EXPECT_EQ(88200u, write);  // at rest both cursors agree
  EXPECT_EQ(0u, status(b));
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  test::advanceFakeClock(0.25);
  EXPECT_EQ(132300u, playCursor(b));
  // Play on a playing buffer changes only whether it loops.
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  EXPECT_EQ(132300u, playCursor(b));
  test::advanceFakeClock(0.5);
  EXPECT_EQ(44100u, playCursor(b));
  // A new position, in whole frames, while it plays.
  ASSERT_EQ(DS_OK, b->SetCurrentPosition(1001));
  test::advanceFakeClock(0.01);
  EXPECT_EQ(1000u + 1764, playCursor(b));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->SetCurrentPosition(176400));
  // After running off its end a buffer plays again from the start.
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  test::advanceFakeClock(1.0);
  EXPECT_EQ(0u, status(b));
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  test::advanceFakeClock(0.1);
  EXPECT_EQ(17640u, playCursor(b));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Play(1, 0, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Play(0, 0, 0x100));
}

TEST_F(DsoundBufferTest, LocksHandOutOneOrTwoRegionsOfTheRing) {
  IDirectSoundBuffer* b = create(2, 44100, 4000);
  ASSERT_NE(nullptr, b);
  struct Case {
    uint32_t offset;
    uint32_t bytes;
    uint32_t flags;
    double playFor;  // < 0: stopped
    HRESULT result;
    uint32_t firstOffset;
    uint32_t firstBytes;
    uint32_t secondBytes;
  };
  const Case cases[] = {
      {100, 400, 0, -1, DS_OK, 100, 400, 0},
      {3600, 400, 0, -1, DS_OK, 3600, 400, 0},
      {3600, 1000, 0, -1, DS_OK, 3600, 400, 600},  // across the end
      {0, 0, DSBLOCK_ENTIREBUFFER, -1, DS_OK, 0, 4000, 0},
      {2000, 0, DSBLOCK_ENTIREBUFFER, -1, DS_OK, 2000, 2000, 2000},
      // 5 ms in: play cursor at 220 frames, write cursor 441 frames ahead.
      {0, 800, DSBLOCK_FROMWRITECURSOR, 0.005, DS_OK, 2644, 800, 0},
      {0, 2000, DSBLOCK_FROMWRITECURSOR, 0.005, DS_OK, 2644, 1356, 644},
      {0, 800, DSBLOCK_FROMWRITECURSOR, -1, DS_OK, 0, 800, 0},  // at rest: the play cursor
      {4000, 4, 0, -1, DSERR_INVALIDPARAM, 0, 0, 0},
      {0, 0, 0, -1, DSERR_INVALIDPARAM, 0, 0, 0},
      {0, 4004, 0, -1, DSERR_INVALIDPARAM, 0, 0, 0},
      {0, 4, 0x10, -1, DSERR_INVALIDPARAM, 0, 0, 0},
  };
  void* base = nullptr;
  uint32_t all = 0;
  ASSERT_EQ(DS_OK, b->Lock(0, 0, &base, &all, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
  ASSERT_EQ(DS_OK, b->Unlock(base, all, nullptr, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes << " flags " << c.flags);
    ASSERT_EQ(DS_OK, b->SetCurrentPosition(0));
    if (c.playFor >= 0) {
      ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
      test::advanceFakeClock(c.playFor);
    }
    void* first = nullptr;
    void* second = &first;
    uint32_t firstBytes = 1, secondBytes = 1;
    EXPECT_EQ(c.result,
              b->Lock(c.offset, c.bytes, &first, &firstBytes, &second, &secondBytes, c.flags));
    EXPECT_EQ(c.firstBytes, firstBytes);
    EXPECT_EQ(c.secondBytes, secondBytes);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(static_cast<uint8_t*>(base) + c.firstOffset, first);
      EXPECT_EQ(c.secondBytes ? base : nullptr, second);
      EXPECT_EQ(DS_OK, b->Unlock(first, firstBytes, second, secondBytes));
    } else {
      EXPECT_EQ(nullptr, first);
      EXPECT_EQ(nullptr, second);
    }
    ASSERT_EQ(DS_OK, b->Stop());
  }
  // A lock across the end needs somewhere to put the second region.
  void* first = nullptr;
  uint32_t firstBytes = 0;
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Lock(3600, 1000, &first, &firstBytes, nullptr, nullptr, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Lock(0, 4, nullptr, &firstBytes, nullptr, nullptr, 0));
}

TEST_F(DsoundBufferTest, UnlockTakesBackOnlyWhatWasLocked) {
  IDirectSoundBuffer* b = create(2, 44100, 4000);
  ASSERT_NE(nullptr, b);
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  ASSERT_EQ(DS_OK, b->Lock(3000, 2000, &first, &firstBytes, &second, &secondBytes, 0));
  uint8_t elsewhere[4];
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(elsewhere, 4, nullptr, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(first, firstBytes + 4, second, secondBytes));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(first, firstBytes, second, secondBytes + 4));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(first, firstBytes, nullptr, 8));
  // Fewer bytes than locked: what was written.
  EXPECT_EQ(DS_OK, b->Unlock(first, 100, second, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->Unlock(first, 100, second, 0));  // once only
}

TEST_F(DsoundBufferTest, ALostBufferFailsItsLockUntilRestored) {
  IDirectSoundBuffer* lost = create(2, 44100, 4000);
  IDirectSoundBuffer* other = create(2, 44100, 4000);
  ASSERT_NE(nullptr, other);
  ASSERT_EQ(DS_OK, lost->Play(0, 0, DSBPLAY_LOOPING));
  test::loseNextSoundBufferLock();
  void* p = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(DSERR_BUFFERLOST, lost->Lock(0, 4, &p, &n, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, p);
  // Lost, and no longer playing; only that buffer.
  EXPECT_EQ(DSBSTATUS_BUFFERLOST, status(lost));
  EXPECT_EQ(DSERR_BUFFERLOST, lost->Play(0, 0, 0));
  EXPECT_EQ(DSERR_BUFFERLOST, lost->Lock(0, 4, &p, &n, nullptr, nullptr, 0));
  ASSERT_EQ(DS_OK, other->Lock(0, 4, &p, &n, nullptr, nullptr, 0));
  EXPECT_EQ(DS_OK, other->Unlock(p, n, nullptr, 0));
  EXPECT_EQ(DSBSTATUS_BUFFERLOST, status(lost));

  EXPECT_EQ(DS_OK, lost->Restore());
  EXPECT_EQ(0u, status(lost));
  ASSERT_EQ(DS_OK, lost->Lock(0, 4, &p, &n, nullptr, nullptr, 0));
  EXPECT_EQ(DS_OK, lost->Unlock(p, n, nullptr, 0));
  EXPECT_EQ(DS_OK, lost->Play(0, 0, 0));
  EXPECT_EQ(DS_OK, other->Restore());  // nothing to restore
}

TEST_F(DsoundBufferTest, VolumeIsInHundredthsOfADecibel) {
  IDirectSoundBuffer* b = create(2, 44100, 4000);
  ASSERT_NE(nullptr, b);
  struct Case {
    int32_t volume;
    HRESULT result;
  };
  const Case cases[] = {{-10000, DS_OK},
                        {0, DS_OK},
                        {-736, DS_OK},
                        {-10001, DSERR_INVALIDPARAM},
                        {1, DSERR_INVALIDPARAM}};
  int32_t last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(c.result, b->SetVolume(c.volume));
    if (SUCCEEDED(c.result)) last = c.volume;
    int32_t read = 1;
    EXPECT_EQ(DS_OK, b->GetVolume(&read));
    EXPECT_EQ(last, read);
  }
  IDirectSoundBuffer* fixed = create(2, 44100, 4000, DSBCAPS_GETCURRENTPOSITION2);
  int32_t read = 0;
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, fixed->SetVolume(-100));
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, fixed->GetVolume(&read));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->GetVolume(nullptr));
}

TEST_F(DsoundBufferTest, ThePrimaryBufferTakesTheFormatAtPriority) {
  IDirectSoundBuffer* p = primary();
  ASSERT_NE(nullptr, p);
  WAVEFORMATEX format = pcm(2, 22050);
  EXPECT_EQ(DSERR_PRIOLEVELNEEDED, p->SetFormat(&format));  // no level yet
  setLevel(DSSCL_NORMAL);
  EXPECT_EQ(DSERR_PRIOLEVELNEEDED, p->SetFormat(&format));
  setLevel(DSSCL_EXCLUSIVE);
  WAVEFORMATEX eight = format;
  eight.wBitsPerSample = 8;
  eight.nBlockAlign = 2;
  eight.nAvgBytesPerSec = 44100;
  EXPECT_EQ(DSERR_BADFORMAT, p->SetFormat(&eight));
  EXPECT_EQ(DSERR_INVALIDPARAM, p->SetFormat(nullptr));
  EXPECT_EQ(44100u, test::primaryFormat().nSamplesPerSec);
  ASSERT_EQ(DS_OK, p->SetFormat(&format));
  EXPECT_EQ(22050u, test::primaryFormat().nSamplesPerSec);

  WAVEFORMATEX read;
  uint32_t written = 0;
  ASSERT_EQ(DS_OK, p->GetFormat(&read, sizeof read, &written));
  EXPECT_EQ(18u, written);
  EXPECT_EQ(WAVE_FORMAT_PCM, read.wFormatTag);
  EXPECT_EQ(2u, read.nChannels);
  EXPECT_EQ(22050u, read.nSamplesPerSec);
  EXPECT_EQ(88200u, read.nAvgBytesPerSec);
  EXPECT_EQ(4u, read.nBlockAlign);
  EXPECT_EQ(16u, read.wBitsPerSample);
  EXPECT_EQ(DSERR_INVALIDPARAM, p->GetFormat(&read, 16, nullptr));

  // It plays only looping, and has no ring of its own.
  EXPECT_EQ(DSERR_INVALIDPARAM, p->Play(0, 0, 0));
  ASSERT_EQ(DS_OK, p->Play(0, 0, DSBPLAY_LOOPING));
  EXPECT_EQ(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING, status(p));
  void* region = nullptr;
  uint32_t bytes = 0;
  EXPECT_EQ(DSERR_INVALIDCALL, p->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0));
  uint32_t play = 0;
  EXPECT_EQ(DSERR_INVALIDCALL, p->GetCurrentPosition(&play, nullptr));
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, p->SetVolume(0));

  IDirectSoundBuffer* second = create(1, 11025, 2000);
  EXPECT_EQ(DSERR_INVALIDCALL, second->SetFormat(&format));
  ASSERT_EQ(DS_OK, second->GetFormat(&read, sizeof read, nullptr));
  EXPECT_EQ(11025u, read.nSamplesPerSec);
  EXPECT_EQ(1u, read.nChannels);
}

}  // namespace
