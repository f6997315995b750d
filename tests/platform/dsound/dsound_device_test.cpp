// DirectSound of the platform layer: creating the device, its scripted
// capabilities, cooperative levels and their refusal, the checks made of a
// buffer description, duplicates, and reference counting down to no live
// object.
#include <gtest/gtest.h>

#include "tests/platform/dsound/dsound_fixture.h"

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/window.h"

using namespace platform;

namespace {

class DsoundDeviceTest : public DsoundTestBase {
 protected:
  DsoundDeviceTest() : DsoundTestBase("DsoundDeviceTestWindow", false) {}

  IDirectSoundBuffer* create(const WAVEFORMATEX& format, uint32_t bytes,
                             uint32_t flags = DSBCAPS_CTRLVOLUME, HRESULT* result = nullptr) {
    return createBuffer(format, bytes, flags, result);
  }

  // The bytes a buffer's whole ring holds.
  static std::vector<uint8_t> contents(IDirectSoundBuffer* b) {
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DS_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    EXPECT_EQ(DS_OK, b->Unlock(p, n, nullptr, 0));
    return out;
  }

};

TEST_F(DsoundDeviceTest, CreationRefusesWhatNoDeviceOffers) {
  IDirectSound8* other = nullptr;
  int outer = 0;
  const GUID elsewhere{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DSERR_INVALIDPARAM, DirectSoundCreate8(nullptr, nullptr, nullptr));
  EXPECT_EQ(DSERR_NOAGGREGATION, DirectSoundCreate8(nullptr, &other, &outer));
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate8(&elsewhere, &other, nullptr));
  test::setDirectSoundAvailable(false);
  EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate8(nullptr, &other, nullptr));
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(1, test::liveDirectSoundObjects());
  test::setDirectSoundAvailable(true);
  const GUID none{};
  ASSERT_EQ(DS_OK, DirectSoundCreate8(&none, &other, nullptr));
  EXPECT_EQ(2, test::liveDirectSoundObjects());
  EXPECT_EQ(0u, other->Release());
}

TEST_F(DsoundDeviceTest, CapabilitiesAreTheScriptedOnes) {
  DSCAPS caps;
  EXPECT_EQ(DSERR_INVALIDPARAM, device->GetCaps(&caps));  // size not set
  EXPECT_EQ(DSERR_INVALIDPARAM, device->GetCaps(nullptr));
  caps.dwSize = kDsCapsSize;
  ASSERT_EQ(DS_OK, device->GetCaps(&caps));
  EXPECT_EQ(DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYMONO |
                DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT,
            caps.dwFlags);
  EXPECT_EQ(100u, caps.dwMinSecondarySampleRate);
  EXPECT_EQ(200000u, caps.dwMaxSecondarySampleRate);
  EXPECT_EQ(0u, caps.dwFreeHwMixingAllBuffers);
  EXPECT_EQ(0u, caps.dwTotalHwMemBytes);

  DSCAPS scripted;
  scripted.dwFlags = DSCAPS_EMULDRIVER | DSCAPS_PRIMARYMONO;
  scripted.dwMaxSecondarySampleRate = 22050;
  scripted.dwFreeHw3DAllBuffers = 7;
  test::setDirectSoundCaps(scripted);
  DSCAPS read;
  read.dwSize = kDsCapsSize;
  ASSERT_EQ(DS_OK, device->GetCaps(&read));
  EXPECT_EQ(kDsCapsSize, read.dwSize);
  EXPECT_EQ(scripted.dwFlags, read.dwFlags);
  EXPECT_EQ(22050u, read.dwMaxSecondarySampleRate);
  EXPECT_EQ(7u, read.dwFreeHw3DAllBuffers);

  test::setDirectSoundCapsFailure(true);
  EXPECT_EQ(DSERR_GENERIC, device->GetCaps(&read));
}

TEST_F(DsoundDeviceTest, CooperativeLevelsCanBeRefused) {
  HWND w = makeWindow();
  ASSERT_NE(nullptr, w);
  struct Case {
    uint32_t level;
    bool refused;
    HRESULT expected;
  };
  const Case cases[] = {
      {DSSCL_NORMAL, false, DS_OK},
      {DSSCL_PRIORITY, false, DS_OK},
      {DSSCL_EXCLUSIVE, true, DSERR_ALLOCATED},
      {DSSCL_WRITEPRIMARY, false, DS_OK},
      {DSSCL_PRIORITY, true, DSERR_ALLOCATED},
      {0, false, DSERR_INVALIDPARAM},
      {5, false, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    test::refuseCooperativeLevel(c.level, c.refused);
    const uint32_t before = test::directSoundCooperativeLevel();
    EXPECT_EQ(c.expected, device->SetCooperativeLevel(w, c.level));
    EXPECT_EQ(SUCCEEDED(c.expected) ? c.level : before, test::directSoundCooperativeLevel());
    test::refuseCooperativeLevel(c.level, false);
  }
  // A level needs a live window.
  EXPECT_EQ(DSERR_INVALIDPARAM, device->SetCooperativeLevel(nullptr, DSSCL_NORMAL));
  DestroyWindow(w);
  EXPECT_EQ(DSERR_INVALIDPARAM, device->SetCooperativeLevel(w, DSSCL_NORMAL));
}

TEST_F(DsoundDeviceTest, BufferDescriptionsAreCheckedAsADeviceChecksThem) {
  struct Case {
    const char* what;
    void (*change)(DSBUFFERDESC& desc, WAVEFORMATEX& format);
    HRESULT expected;
  };
  const Case cases[] = {
      {"stereo 16-bit", [](DSBUFFERDESC&, WAVEFORMATEX&) {}, DS_OK},
      {"mono 3D",
       [](DSBUFFERDESC& d, WAVEFORMATEX& f) {
         f = pcm(1, 22050);
         d.dwFlags |= DSBCAPS_CTRL3D;
       },
       DS_OK},
      {"no format", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.lpwfxFormat = nullptr; },
       DSERR_INVALIDPARAM},
      {"no size", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 0; }, DSERR_INVALIDPARAM},
      {"under four bytes", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 3; },
       DSERR_INVALIDPARAM},
      {"past the largest size",
       [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 0x10000000; }, DSERR_INVALIDPARAM},
      {"not PCM", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wFormatTag = 3; }, DSERR_BADFORMAT},
      {"8-bit",
       [](DSBUFFERDESC&, WAVEFORMATEX& f) {
         f.wBitsPerSample = 8;
         f.nBlockAlign = 2;
       },
       DSERR_BADFORMAT},
      {"six channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nChannels = 6; }, DSERR_BADFORMAT},
      {"no channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nChannels = 0; }, DSERR_INVALIDPARAM},
      {"wrong block", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nBlockAlign = 2; },
       DSERR_INVALIDPARAM},
      {"wrong byte rate", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1000; },
       DSERR_INVALIDPARAM},
      {"rate too low", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(2, 50); }, DSERR_INVALIDPARAM},
      {"64-bit size field", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwSize = sizeof(DSBUFFERDESC); },
       DSERR_INVALIDPARAM},
      {"unknown flag", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags |= 0x80000000u; },
       DSERR_INVALIDPARAM},
      {"stereo 3D", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags |= DSBCAPS_CTRL3D; },
       DSERR_INVALIDPARAM},
      {"hardware and software",
       [](DSBUFFERDESC& d, WAVEFORMATEX&) {
         d.dwFlags |= DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE;
       },
       DSERR_INVALIDPARAM},
      {"primary with a size",
       [](DSBUFFERDESC& d, WAVEFORMATEX&) {
         d.dwFlags = DSBCAPS_PRIMARYBUFFER;
         d.lpwfxFormat = nullptr;
       },
       DSERR_INVALIDPARAM},
      {"primary with a format",
       [](DSBUFFERDESC& d, WAVEFORMATEX&) {
         d.dwFlags = DSBCAPS_PRIMARYBUFFER;
         d.dwBufferBytes = 0;
       },
       DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WAVEFORMATEX format = pcm(2, 44100);
    DSBUFFERDESC desc;
    desc.dwSize = kDsBufferDescSize;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = 4000;
    desc.lpwfxFormat = &format;
    c.change(desc, format);
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(c.expected, device->CreateSoundBuffer(&desc, &b, nullptr));
    EXPECT_EQ(SUCCEEDED(c.expected), b != nullptr);
    if (b) {
      EXPECT_EQ(0u, b->Release());
    }
  }
  DSBUFFERDESC desc;
  desc.dwSize = kDsBufferDescSize;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* b = nullptr;
  int outer = 0;
  EXPECT_EQ(DSERR_NOAGGREGATION, device->CreateSoundBuffer(&desc, &b, &outer));
  EXPECT_EQ(DSERR_INVALIDPARAM, device->CreateSoundBuffer(nullptr, &b, nullptr));
  EXPECT_EQ(DSERR_INVALIDPARAM, device->CreateSoundBuffer(&desc, nullptr, nullptr));
  EXPECT_EQ(1, test::liveDirectSoundObjects());
}

TEST_F(DsoundDeviceTest, ARingHoldsWholeFrames) {
  IDirectSoundBuffer* b = create(pcm(2, 44100), 4003);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(4000u, contents(b).size());
  EXPECT_EQ(std::vector<uint8_t>(4000, 0), contents(b));
}

TEST_F(DsoundDeviceTest, ADeviceHasOnePrimaryBuffer) {
  DSBUFFERDESC desc;
  desc.dwSize = kDsBufferDescSize;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* first = nullptr;
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(DS_OK, device->CreateSoundBuffer(&desc, &first, nullptr));
  ASSERT_EQ(DS_OK, device->CreateSoundBuffer(&desc, &again, nullptr));
  EXPECT_EQ(first, again);
  EXPECT_EQ(2, test::liveDirectSoundObjects());
  EXPECT_EQ(1u, again->Release());
  EXPECT_EQ(0u, first->Release());
  EXPECT_EQ(1, test::liveDirectSoundObjects());
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(DS_OK, device->CreateSoundBuffer(&desc, &first, nullptr));
  EXPECT_EQ(DSERR_INVALIDCALL, device->DuplicateSoundBuffer(first, &dup));
  EXPECT_EQ(nullptr, dup);
  first->Release();
}

TEST_F(DsoundDeviceTest, ReferencesKeepObjectsUntilTheLastRelease) {
  IDirectSoundBuffer* b = create(pcm(1, 22050), 2000, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
  ASSERT_NE(nullptr, b);
  buffers.clear();  // released here
  void* spatial = nullptr;
  ASSERT_EQ(DS_OK, b->QueryInterface(IID_IDirectSound3DBuffer, &spatial));
  auto* b3d = static_cast<IDirectSound3DBuffer*>(spatial);
  EXPECT_EQ(3, test::liveDirectSoundObjects());  // device, buffer, 3D
  EXPECT_EQ(3u, b->AddRef());                    // ours, the 3D interface's and this one
  EXPECT_EQ(2u, b->Release());
  // The buffer holds the device, the 3D interface the buffer.
  EXPECT_EQ(1u, device->Release());
  device = nullptr;
  EXPECT_EQ(3, test::liveDirectSoundObjects());
  EXPECT_EQ(1u, b->Release());
  EXPECT_EQ(3, test::liveDirectSoundObjects());
  DS3DBUFFER params;
  params.dwSize = kDs3DBufferSize;
  EXPECT_EQ(DS_OK, b3d->GetAllParameters(&params));
  EXPECT_EQ(0u, b3d->Release());
  EXPECT_EQ(0, test::liveDirectSoundObjects());
}

TEST_F(DsoundDeviceTest, ADuplicateSharesTheSamplesAndNothingElse) {
  IDirectSoundBuffer* original = create(pcm(2, 44100), 400);
  ASSERT_NE(nullptr, original);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(DS_OK, original->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
  for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = uint8_t(i * 7);
  ASSERT_EQ(DS_OK, original->Unlock(p, n, nullptr, 0));
  ASSERT_EQ(DS_OK, original->SetVolume(-500));
  ASSERT_EQ(DS_OK, original->SetCurrentPosition(100));

  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(DS_OK, device->DuplicateSoundBuffer(original, &dup));
  buffers.push_back(dup);
  EXPECT_NE(original, dup);
  EXPECT_EQ(contents(original), contents(dup));
  int32_t volume = 0;
  EXPECT_EQ(DS_OK, dup->GetVolume(&volume));
  EXPECT_EQ(-500, volume);  // starts as the original's
  uint32_t play = 1, write = 1;
  EXPECT_EQ(DS_OK, dup->GetCurrentPosition(&play, &write));
  EXPECT_EQ(0u, play);

  ASSERT_EQ(DS_OK, dup->SetVolume(-10000));
  ASSERT_EQ(DS_OK, dup->Play(0, 0, DSBPLAY_LOOPING));
  EXPECT_EQ(DS_OK, original->GetVolume(&volume));
  EXPECT_EQ(-500, volume);
  uint32_t status = 0;
  EXPECT_EQ(DS_OK, original->GetStatus(&status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(DS_OK, original->GetCurrentPosition(&play, &write));
  EXPECT_EQ(100u, play);

  // Writing through the duplicate shows in the original.
  ASSERT_EQ(DS_OK, dup->Lock(8, 4, &p, &n, nullptr, nullptr, 0));
  std::memset(p, 0xAB, n);
  ASSERT_EQ(DS_OK, dup->Unlock(p, n, nullptr, 0));
  EXPECT_EQ(0xAB, contents(original)[9]);
  EXPECT_EQ(contents(original), contents(dup));

  IDirectSoundBuffer* none = nullptr;
  EXPECT_EQ(DSERR_INVALIDPARAM, device->DuplicateSoundBuffer(nullptr, &none));
  EXPECT_EQ(DSERR_INVALIDPARAM, device->DuplicateSoundBuffer(original, nullptr));
  // The original goes first; the duplicate keeps the samples.
  original->Release();
  buffers.erase(buffers.begin());
  EXPECT_EQ(0xAB, contents(dup)[8]);
}

}  // namespace
