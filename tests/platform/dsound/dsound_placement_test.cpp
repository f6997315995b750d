// Where the platform's mixer puts a 3D buffer: DirectSound's inverse
// distance with the minimum and maximum distances and the rolloff factor,
// the side from the listener's frame (left-handed), head-relative and
// disabled modes, deferred settings heard only after the commit, and a
// change heard from its own moment on. Then a 2D buffer's pan, a Lock
// behind the play cursor (what the cursor passed was heard as written) and
// the clamp of sources that add up past full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "tests/platform/dsound/dsound_fixture.h"

using namespace platform;

namespace {

constexpr int kLevel = 16000;  // the tones' constant sample

class DsoundPlacementTest : public DsoundTestBase {
 protected:
  DsoundPlacementTest() : DsoundTestBase("DsoundPlacementTestWindow") {}

  void SetUp() override {
    DsoundTestBase::SetUp();
    IDirectSoundBuffer* primary = createPrimary(DSBCAPS_CTRL3D);
    ASSERT_NE(nullptr, primary);
    void* found = nullptr;
    ASSERT_EQ(DS_OK, primary->QueryInterface(IID_IDirectSound3DListener, &found));
    listener = static_cast<IDirectSound3DListener*>(found);
  }

  void TearDown() override {
    for (IDirectSound3DBuffer* s : spatials) s->Release();
    if (listener) listener->Release();
    DsoundTestBase::TearDown();
  }

  // A looping buffer of 0.1 s whose every sample is `level`.
  IDirectSoundBuffer* tone(uint16_t channels, uint32_t flags, int level = kLevel) {
    const WAVEFORMATEX f = pcm(channels, 44100);
    IDirectSoundBuffer* b = createBuffer(f, 4410 * f.nBlockAlign, flags);
    if (!b) return nullptr;
    fill(b, 0, 4410 * f.nBlockAlign, level);
    return b;
  }

  static void fill(IDirectSoundBuffer* b, uint32_t offset, uint32_t bytes, int level) {
    void* p = nullptr;
    uint32_t n = 0;
    void* q = nullptr;
    uint32_t m = 0;
    ASSERT_EQ(DS_OK, b->Lock(offset, bytes, &p, &n, &q, &m, 0));
    std::vector<int16_t> samples((n + m) / 2, int16_t(level));
    std::memcpy(p, samples.data(), n);
    if (q) std::memcpy(q, samples.data() + n / 2, m);
    ASSERT_EQ(DS_OK, b->Unlock(p, n, q, m));
  }

  IDirectSound3DBuffer* spatialOf(IDirectSoundBuffer* b) {
    void* found = nullptr;
    EXPECT_EQ(DS_OK, b->QueryInterface(IID_IDirectSound3DBuffer, &found));
    auto* s = static_cast<IDirectSound3DBuffer*>(found);
    if (s) spatials.push_back(s);
    return s;
  }

  static DS3DBUFFER at(float x, float y, float z, uint32_t mode = DS3DMODE_NORMAL) {
    DS3DBUFFER p;
    p.dwSize = kDs3DBufferSize;
    p.vPosition = {x, y, z};
    p.dwMode = mode;
    return p;
  }

  static DS3DLISTENER facing(D3DVECTOR_DS position, D3DVECTOR_DS front, D3DVECTOR_DS top,
                             float rolloff) {
    DS3DLISTENER l;
    l.dwSize = kDs3DListenerSize;
    l.vPosition = position;
    l.vOrientFront = front;
    l.vOrientTop = top;
    l.flRolloffFactor = rolloff;
    return l;
  }

  // The sink's frames, oldest first, as (left, right) pairs.
  static std::vector<int16_t> sink() {
    uint32_t frames = 0;
    const int16_t* s = test::sinkSamples(&frames);
    return std::vector<int16_t>(s, s + size_t(frames) * 2);
  }

  IDirectSound3DListener* listener = nullptr;
  std::vector<IDirectSound3DBuffer*> spatials;
};

TEST_F(DsoundPlacementTest, DistanceAndSideFollowTheListenerAndTheRolloff) {
  const D3DVECTOR_DS origin{0, 0, 0}, ahead{0, 0, 1}, up{0, 1, 0}, down{0, -1, 0};
  struct Case {
    const char* what;
    DS3DLISTENER listener;
    DS3DBUFFER buffer;
    uint32_t flags;  // besides volume and 3D control
    double left, right;  // gains, worked out from the rules
  };
  DS3DBUFFER nearMin = at(0, 0, 8);
  nearMin.flMinDistance = 2.0f;  // a quarter at four times the minimum
  DS3DBUFFER capped = at(0, 0, 16);
  capped.flMaxDistance = 4.0f;  // no quieter than at 4
  DS3DBUFFER muted = capped;
  DS3DBUFFER insideMute = at(0, 0, 3);
  insideMute.flMaxDistance = 4.0f;
  DS3DLISTENER meters = facing(origin, ahead, up, 1.0f);
  meters.flDistanceFactor = 0.3048f;  // every distance in the same unit: no change
  const Case cases[] = {
      {"at the minimum distance", facing(origin, ahead, up, 1), at(0, 0, 1), 0, 1, 1},
      {"inside it", facing(origin, ahead, up, 1), at(0, 0, 0.5f), 0, 1, 1},
      {"twice as far: half", facing(origin, ahead, up, 1), at(0, 0, 2), 0, 0.5, 0.5},
      {"four times: a quarter", facing(origin, ahead, up, 1), at(0, 0, 4), 0, 0.25, 0.25},
      {"behind: the same", facing(origin, ahead, up, 1), at(0, 0, -4), 0, 0.25, 0.25},
      {"rolloff 0.5 at four", facing(origin, ahead, up, 0.5f), at(0, 0, 4), 0, 0.5, 0.5},
      {"rolloff 2 at two", facing(origin, ahead, up, 2), at(0, 0, 2), 0, 0.25, 0.25},
      {"rolloff 0: no fall-off", facing(origin, ahead, up, 0), at(0, 0, 100), 0, 1, 1},
      {"minimum distance 2", facing(origin, ahead, up, 1), nearMin, 0, 0.25, 0.25},
      {"past the maximum", facing(origin, ahead, up, 1), capped, 0, 0.25, 0.25},
      {"muted past the maximum", facing(origin, ahead, up, 1), muted,
       DSBCAPS_MUTE3DATMAXDISTANCE, 0, 0},
      {"inside the maximum, mute flag", facing(origin, ahead, up, 1), insideMute,
       DSBCAPS_MUTE3DATMAXDISTANCE, 1.0 / 3, 1.0 / 3},
      {"distance factor", meters, at(0, 0, 2), 0, 0.5, 0.5},
      // (3, 0, 4): 5 away, sine 0.6 to the right: the left side keeps 0.4.
      {"front right", facing(origin, ahead, up, 1), at(3, 0, 4), 0, 0.2 * 0.4, 0.2},
      {"full left", facing(origin, ahead, up, 1), at(-4, 0, 0), 0, 0.25, 0},
      {"above: centred", facing(origin, ahead, up, 1), at(0, 2, 0), 0, 0.5, 0.5},
      // Facing +x from (10, 0, 0): +z is on the left.
      {"turned right", facing({10, 0, 0}, {1, 0, 0}, up, 1), at(10, 0, 2), 0, 0.5, 0},
      // An upside-down listener hears +x on its left.
      {"upside down", facing(origin, ahead, down, 1), at(2, 0, 0), 0, 0.5, 0},
      // A front leaning towards the top is made square to it first.
      {"leaning front", facing(origin, {0, 1, 1}, up, 1), at(3, 0, 4), 0, 0.2 * 0.4, 0.2},
      // Head-relative: the position is in the listener's frame wherever it is.
      {"head-relative", facing({10, 0, 0}, {1, 0, 0}, up, 1),
       at(3, 0, 4, DS3DMODE_HEADRELATIVE), 0, 0.2 * 0.4, 0.2},
      {"disabled", facing(origin, ahead, up, 1), at(-4, 0, 0, DS3DMODE_DISABLE), 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (IDirectSound3DBuffer* s : spatials) s->Release();
    spatials.clear();
    IDirectSoundBuffer* b = tone(1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | c.flags);
    ASSERT_NE(nullptr, b);
    IDirectSound3DBuffer* s = spatialOf(b);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(DS_OK, listener->SetAllParameters(&c.listener, DS3D_IMMEDIATE));
    ASSERT_EQ(DS_OK, s->SetAllParameters(&c.buffer, DS3D_IMMEDIATE));
    ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    test::advanceFakeClock(0.01);
    test::mixDirectSound();
    const std::vector<int16_t> out = sink();
    ASSERT_GE(out.size(), 441u * 2);
    const std::vector<int16_t> last(out.end() - 441 * 2, out.end());
    EXPECT_NEAR(kLevel * c.left, last[0], 1.0);
    EXPECT_NEAR(kLevel * c.right, last[1], 1.0);
    EXPECT_NEAR(kLevel * c.left, last[880], 1.0);
    EXPECT_NEAR(kLevel * c.right, last[881], 1.0);
    ASSERT_EQ(DS_OK, b->Stop());
    buffers.back()->Release();
    buffers.pop_back();
  }
}

TEST_F(DsoundPlacementTest, DeferredSettingsAreHeardFromTheirCommit) {
  IDirectSoundBuffer* b = tone(1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
  ASSERT_NE(nullptr, b);
  IDirectSound3DBuffer* s = spatialOf(b);
  ASSERT_NE(nullptr, s);
  const DS3DLISTENER plain = facing({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f);
  ASSERT_EQ(DS_OK, listener->SetAllParameters(&plain, DS3D_IMMEDIATE));
  const DS3DBUFFER close = at(0, 0, 1);
  ASSERT_EQ(DS_OK, s->SetAllParameters(&close, DS3D_IMMEDIATE));
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(0.01);

  // Each step lasts 441 frames; a step's change is set at its start, and
  // nothing is mixed until the end.
  struct Step {
    const char* what;
    void (*change)(IDirectSound3DBuffer* s, IDirectSound3DListener* l);
    double left, right;
  };
  const Step steps[] = {
      {"deferred position: not yet",
       [](IDirectSound3DBuffer* s, IDirectSound3DListener*) {
         const DS3DBUFFER far = at(0, 0, 4);
         ASSERT_EQ(DS_OK, s->SetAllParameters(&far, DS3D_DEFERRED));
       },
       1, 1},
      {"committed", [](IDirectSound3DBuffer*, IDirectSound3DListener* l) {
         ASSERT_EQ(DS_OK, l->CommitDeferredSettings());
       },
       0.25, 0.25},
      {"deferred listener rolloff and position",
       [](IDirectSound3DBuffer*, IDirectSound3DListener* l) {
         const DS3DLISTENER moved = facing({4, 0, 4}, {0, 0, 1}, {0, 1, 0}, 0.5f);
         ASSERT_EQ(DS_OK, l->SetAllParameters(&moved, DS3D_DEFERRED));
       },
       0.25, 0.25},
      // From (4, 0, 4) the source is 4 to the left: rolloff 0.5 gives a half.
      {"committed too", [](IDirectSound3DBuffer*, IDirectSound3DListener* l) {
         ASSERT_EQ(DS_OK, l->CommitDeferredSettings());
       },
       0.5, 0},
      {"immediate position: at once",
       [](IDirectSound3DBuffer* s, IDirectSound3DListener*) {
         ASSERT_EQ(DS_OK, s->SetPosition(4, 0, 5, DS3D_IMMEDIATE));
       },
       1, 1},
      {"deferred position again", [](IDirectSound3DBuffer* s, IDirectSound3DListener*) {
         ASSERT_EQ(DS_OK, s->SetPosition(8, 0, 4, DS3D_DEFERRED));
       },
       1, 1},
  };
  test::mixDirectSound();
  for (const Step& step : steps) {
    step.change(s, listener);
    test::advanceFakeClock(0.01);
  }
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  const size_t n = sizeof steps / sizeof steps[0];
  ASSERT_GE(out.size(), n * 441 * 2);
  const size_t first = out.size() / 2 - n * 441;
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(steps[i].what);
    for (size_t j : {size_t(0), size_t(220), size_t(440)}) {
      const size_t frame = first + i * 441 + j;
      EXPECT_NEAR(kLevel * steps[i].left, out[2 * frame], 1.0) << j;
      EXPECT_NEAR(kLevel * steps[i].right, out[2 * frame + 1], 1.0) << j;
    }
  }
}

TEST_F(DsoundPlacementTest, TwoDBuffersKeepTheirPanAndIgnoreTheListener) {
  IDirectSoundBuffer* b = tone(2, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
  ASSERT_NE(nullptr, b);
  // A listener that would silence any 3D buffer leaves a 2D one alone.
  const DS3DLISTENER far = facing({1000, 0, 0}, {0, 0, 1}, {0, 1, 0}, 10.0f);
  ASSERT_EQ(DS_OK, listener->SetAllParameters(&far, DS3D_IMMEDIATE));
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  struct Case {
    int32_t pan;
    double left, right;
  };
  const Case cases[] = {
      {DSBPAN_CENTER, 1, 1},
      {-2173, 1, std::pow(10.0, -2173 / 2000.0)},  // the right side 21.73 dB down
      {870, std::pow(10.0, -870 / 2000.0), 1},
      {DSBPAN_LEFT, 1, 0},
      {DSBPAN_RIGHT, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    ASSERT_EQ(DS_OK, b->SetPan(c.pan));
    int32_t read = 1;
    ASSERT_EQ(DS_OK, b->GetPan(&read));
    EXPECT_EQ(c.pan, read);
    test::advanceFakeClock(0.01);
    test::mixDirectSound();
    const std::vector<int16_t> out = sink();
    ASSERT_GE(out.size(), 2u);
    EXPECT_NEAR(kLevel * c.left, out[out.size() - 2], 1.0);
    EXPECT_NEAR(kLevel * c.right, out[out.size() - 1], 1.0);
  }
  EXPECT_EQ(DSERR_INVALIDPARAM, b->SetPan(DSBPAN_RIGHT + 1));
  EXPECT_EQ(DSERR_INVALIDPARAM, b->SetPan(DSBPAN_LEFT - 1));
  IDirectSoundBuffer* fixed = tone(2, DSBCAPS_CTRLVOLUME);
  ASSERT_NE(nullptr, fixed);
  int32_t pan = 0;
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, fixed->SetPan(100));
  EXPECT_EQ(DSERR_CONTROLUNAVAIL, fixed->GetPan(&pan));
}

TEST_F(DsoundPlacementTest, WhatTheCursorPassedIsHeardAsItWasWritten) {
  // A ring of 0.1 s holding 1000; half-way through its first pass the part
  // already played is written over with 2000, as a streaming refill does.
  IDirectSoundBuffer* b = tone(1, DSBCAPS_CTRLVOLUME, 1000);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
  test::advanceFakeClock(0.05);
  ASSERT_EQ(2205u * 2, playCursor(b));
  fill(b, 0, 2205 * 2, 2000);
  test::advanceFakeClock(0.1);
  test::mixDirectSound();
  const std::vector<int16_t> out = sink();
  ASSERT_EQ(6615u * 2, out.size());
  for (size_t j = 0; j < 6615; ++j) {
    // The first pass whole, then the half written behind the cursor.
    const int expected = j < 4410 ? 1000 : 2000;
    ASSERT_EQ(expected, out[2 * j]) << j;
  }
  // A volume change is heard from its moment, not over what played before.
  ASSERT_EQ(DS_OK, b->SetVolume(-602));  // about a half
  test::advanceFakeClock(0.01);
  ASSERT_EQ(DS_OK, b->Stop());
  ASSERT_EQ(DS_OK, b->SetVolume(0));
  test::mixDirectSound();
  const std::vector<int16_t> later = sink();
  const double half = std::pow(10.0, -602 / 2000.0);
  for (size_t j = later.size() / 2 - 441; j < later.size() / 2; ++j) {
    ASSERT_NEAR(1000 * half, later[2 * j], 1.0) << j;
  }
}

TEST_F(DsoundPlacementTest, SourcesPastFullScaleClampAndNeverWrap) {
  struct Case {
    int level;
    int count;
  };
  const Case cases[] = {{32767, 8}, {-32768, 8}, {20000, 2}, {-20000, 2}, {12000, 3}, {9000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.level);
    test::resetDirectSound();
    for (int i = 0; i < c.count; ++i) {
      IDirectSoundBuffer* b = tone(i % 2 ? 2 : 1, DSBCAPS_CTRLVOLUME, c.level);
      ASSERT_NE(nullptr, b);
      ASSERT_EQ(DS_OK, b->Play(0, 0, DSBPLAY_LOOPING));
    }
    test::advanceFakeClock(0.01);
    test::mixDirectSound();
    const long sum = long(c.level) * c.count;
    const int expected = int(std::min(32767L, std::max(-32768L, sum)));
    const std::vector<int16_t> out = sink();
    ASSERT_EQ(441u * 2, out.size());
    for (int16_t v : out) ASSERT_EQ(expected, v);
    while (buffers.size() > 1) {  // the primary buffer stays
      buffers.back()->Release();
      buffers.pop_back();
    }
  }
}

}  // namespace
