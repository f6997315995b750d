// DirectSound's 3D interfaces in the platform layer: which buffers give
// them, the listener and buffer parameters kept, deferred sets held until
// the listener commits, and the checks made of the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dsound/dsound.h"

using namespace platform;

namespace {

class DsoundSpatialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetDirectSound();
    ASSERT_EQ(DS_OK, DirectSoundCreate8(nullptr, &device, nullptr));
    primary = create(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0);
    voice = create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, 1);
    plain = create(DSBCAPS_CTRLVOLUME, 2);
    ASSERT_TRUE(primary && voice && plain);
    listener = static_cast<IDirectSound3DListener*>(query(primary, IID_IDirectSound3DListener));
    spatial = static_cast<IDirectSound3DBuffer*>(query(voice, IID_IDirectSound3DBuffer));
    ASSERT_TRUE(listener && spatial);
  }

  void TearDown() override {
    if (spatial) spatial->Release();
    if (listener) listener->Release();
    for (IDirectSoundBuffer* b : {primary, voice, plain}) {
      if (b) b->Release();
    }
    if (device) device->Release();
    EXPECT_EQ(0, test::liveDirectSoundObjects());
    test::resetDirectSound();
  }

  IDirectSoundBuffer* create(uint32_t flags, uint16_t channels) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 16;
    f.nBlockAlign = uint16_t(channels * 2);
    f.nAvgBytesPerSec = 22050 * f.nBlockAlign;
    DSBUFFERDESC desc;
    desc.dwSize = kDsBufferDescSize;
    desc.dwFlags = flags;
    desc.dwBufferBytes = channels ? 4400 : 0;
    desc.lpwfxFormat = channels ? &f : nullptr;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(DS_OK, device->CreateSoundBuffer(&desc, &b, nullptr));
    return b;
  }

  static void* query(IDirectSoundBuffer* b, const GUID& iid, HRESULT expected = DS_OK) {
    void* out = &out;
    EXPECT_EQ(expected, b->QueryInterface(iid, &out));
    return out;
  }

  static DS3DLISTENER listenerAt(float x) {
    DS3DLISTENER p;
    p.dwSize = kDs3DListenerSize;
    p.vPosition = {x, 2.0f, 3.0f};
    p.flRolloffFactor = 0.2f;
    return p;
  }

  DS3DLISTENER listenerRead() {
    DS3DLISTENER p;
    p.dwSize = kDs3DListenerSize;
    EXPECT_EQ(DS_OK, listener->GetAllParameters(&p));
    return p;
  }

  IDirectSound8* device = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  IDirectSoundBuffer* voice = nullptr;  // mono, 3D
  IDirectSoundBuffer* plain = nullptr;  // stereo
  IDirectSound3DListener* listener = nullptr;
  IDirectSound3DBuffer* spatial = nullptr;
};

TEST_F(DsoundSpatialTest, OnlyBuffersMadeFor3DGiveTheInterfaces) {
  EXPECT_EQ(nullptr, query(plain, IID_IDirectSound3DBuffer, DSERR_NOINTERFACE));
  EXPECT_EQ(nullptr, query(voice, IID_IDirectSound3DListener, DSERR_NOINTERFACE));
  EXPECT_EQ(nullptr, query(primary, IID_IDirectSound3DBuffer, DSERR_NOINTERFACE));
  EXPECT_EQ(nullptr, query(voice, GUID{}, DSERR_NOINTERFACE));
  EXPECT_EQ(DSERR_INVALIDPARAM, voice->QueryInterface(IID_IDirectSound3DBuffer, nullptr));
  // Asking again gives the same interface, counted.
  EXPECT_EQ(spatial, query(voice, IID_IDirectSound3DBuffer));
  EXPECT_EQ(1u, spatial->Release());
  EXPECT_EQ(listener, query(primary, IID_IDirectSound3DListener));
  EXPECT_EQ(1u, listener->Release());
  EXPECT_EQ(6, test::liveDirectSoundObjects());
  // A primary buffer made without 3D control has no listener.
  primary->Release();
  listener->Release();
  listener = nullptr;
  primary = create(DSBCAPS_PRIMARYBUFFER, 0);
  EXPECT_EQ(nullptr, query(primary, IID_IDirectSound3DListener, DSERR_NOINTERFACE));
}

TEST_F(DsoundSpatialTest, TheListenerKeepsThePrimaryBufferAlive) {
  EXPECT_EQ(1u, primary->Release());  // the listener's reference
  primary = nullptr;
  const DS3DLISTENER at = listenerAt(4.0f);
  EXPECT_EQ(DS_OK, listener->SetAllParameters(&at, DS3D_IMMEDIATE));
  EXPECT_EQ(4.0f, test::committedListener().vPosition.x);
  EXPECT_EQ(6, test::liveDirectSoundObjects());
  listener->Release();
  listener = nullptr;
  EXPECT_EQ(4, test::liveDirectSoundObjects());
}

TEST_F(DsoundSpatialTest, DeferredListenerSetsWaitForTheCommit) {
  EXPECT_EQ(0.0f, test::committedListener().vPosition.x);
  const DS3DLISTENER first = listenerAt(1.0f);
  ASSERT_EQ(DS_OK, listener->SetAllParameters(&first, DS3D_IMMEDIATE));
  EXPECT_EQ(1.0f, test::committedListener().vPosition.x);
  EXPECT_EQ(0.2f, test::committedListener().flRolloffFactor);
  EXPECT_EQ(0, test::listenerCommits());

  const DS3DLISTENER later = listenerAt(5.0f);
  ASSERT_EQ(DS_OK, listener->SetAllParameters(&later, DS3D_DEFERRED));
  EXPECT_EQ(5.0f, listenerRead().vPosition.x);  // answers what was set
  EXPECT_EQ(1.0f, test::committedListener().vPosition.x);
  const DS3DLISTENER last = listenerAt(6.0f);
  ASSERT_EQ(DS_OK, listener->SetAllParameters(&last, DS3D_DEFERRED));
  ASSERT_EQ(DS_OK, listener->CommitDeferredSettings());
  EXPECT_EQ(6.0f, test::committedListener().vPosition.x);
  EXPECT_EQ(1, test::listenerCommits());
  ASSERT_EQ(DS_OK, listener->CommitDeferredSettings());
  EXPECT_EQ(6.0f, test::committedListener().vPosition.x);
  EXPECT_EQ(2, test::listenerCommits());
}

TEST_F(DsoundSpatialTest, DeferredBufferSetsWaitForTheListenersCommit) {
  DS3DBUFFER p;
  p.dwSize = kDs3DBufferSize;
  ASSERT_EQ(DS_OK, spatial->GetAllParameters(&p));
  EXPECT_EQ(1.0f, p.flMinDistance);
  EXPECT_EQ(DS3DMODE_NORMAL, p.dwMode);
  p.flMinDistance = 2.5f;
  p.vPosition = {7.0f, 0.0f, 0.0f};
  ASSERT_EQ(DS_OK, spatial->SetAllParameters(&p, DS3D_DEFERRED));
  // An immediate position is in force at once; the deferred distance waits.
  ASSERT_EQ(DS_OK, spatial->SetPosition(8.0f, 1.0f, 0.0f, DS3D_IMMEDIATE));
  DS3DBUFFER inForce = test::committed3DBuffer(voice);
  EXPECT_EQ(8.0f, inForce.vPosition.x);
  EXPECT_EQ(1.0f, inForce.flMinDistance);
  ASSERT_EQ(DS_OK, spatial->SetPosition(9.0f, 0.0f, 0.0f, DS3D_DEFERRED));
  EXPECT_EQ(8.0f, test::committed3DBuffer(voice).vPosition.x);
  ASSERT_EQ(DS_OK, spatial->GetAllParameters(&p));
  EXPECT_EQ(9.0f, p.vPosition.x);
  ASSERT_EQ(DS_OK, listener->CommitDeferredSettings());
  inForce = test::committed3DBuffer(voice);
  EXPECT_EQ(9.0f, inForce.vPosition.x);
  EXPECT_EQ(2.5f, inForce.flMinDistance);
  EXPECT_EQ(kDs3DBufferSize, test::committed3DBuffer(plain).dwSize);
}

TEST_F(DsoundSpatialTest, ParametersOutOfRangeAreRefused) {
  struct Case {
    const char* what;
    bool onBuffer;  // else on the listener
    void (*change)(DS3DBUFFER& b, DS3DLISTENER& l);
  };
  const Case cases[] = {
      {"buffer size field", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.dwSize = 80; }},
      {"no minimum distance", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.flMinDistance = 0.0f; }},
      {"position not a number", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.vPosition.y = NAN; }},
      {"mode", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.dwMode = 3; }},
      {"cone angle", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.dwOutsideConeAngle = 361; }},
      {"cone volume", true, [](DS3DBUFFER& b, DS3DLISTENER&) { b.lConeOutsideVolume = 1; }},
      {"listener size field", false, [](DS3DBUFFER&, DS3DLISTENER& l) { l.dwSize = 0; }},
      {"rolloff", false, [](DS3DBUFFER&, DS3DLISTENER& l) { l.flRolloffFactor = 10.5f; }},
      {"distance factor", false, [](DS3DBUFFER&, DS3DLISTENER& l) { l.flDistanceFactor = 0.0f; }},
      {"front not a number", false,
       [](DS3DBUFFER&, DS3DLISTENER& l) { l.vOrientFront.x = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DS3DBUFFER b;
    b.dwSize = kDs3DBufferSize;
    b.vPosition.x = 1.0f;
    DS3DLISTENER l = listenerAt(1.0f);
    c.change(b, l);
    EXPECT_EQ(DSERR_INVALIDPARAM, c.onBuffer ? spatial->SetAllParameters(&b, DS3D_IMMEDIATE)
                                             : listener->SetAllParameters(&l, DS3D_IMMEDIATE));
    EXPECT_EQ(DSERR_INVALIDPARAM, c.onBuffer ? spatial->SetAllParameters(&b, DS3D_DEFERRED)
                                             : listener->SetAllParameters(&l, DS3D_DEFERRED));
  }
  // Nothing of it was taken.
  EXPECT_EQ(0.0f, listenerRead().vPosition.x);
  DS3DBUFFER kept;
  kept.dwSize = kDs3DBufferSize;
  ASSERT_EQ(DS_OK, spatial->GetAllParameters(&kept));
  EXPECT_EQ(0.0f, kept.vPosition.x);
  EXPECT_EQ(0.0f, test::committedListener().vPosition.x);
  EXPECT_EQ(0.0f, test::committed3DBuffer(voice).vPosition.x);
  DS3DBUFFER b;
  b.dwSize = kDs3DBufferSize;
  EXPECT_EQ(DSERR_INVALIDPARAM, spatial->SetAllParameters(&b, 2));
  EXPECT_EQ(DSERR_INVALIDPARAM, spatial->SetPosition(0.0f, NAN, 0.0f, DS3D_IMMEDIATE));
  b.dwSize = 0;
  EXPECT_EQ(DSERR_INVALIDPARAM, spatial->GetAllParameters(&b));
  DS3DLISTENER l;
  EXPECT_EQ(DSERR_INVALIDPARAM, listener->GetAllParameters(&l));
}

}  // namespace
