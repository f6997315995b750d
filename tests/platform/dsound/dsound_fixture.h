// The DirectSound tests' device with the buffers and the window they make,
// all released (and counted gone) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dsound/dsound.h"
#include "platform/window.h"

class DsoundTestBase : public ::testing::Test {
 protected:
  // `fakeClock`: the cursors move only when the test moves the clock.
  explicit DsoundTestBase(const char* windowClass, bool fakeClock = true)
      : m_windowClass(windowClass), m_fakeClock(fakeClock) {}

  void SetUp() override {
    if (m_fakeClock) platform::test::installFakeClock(10.0);
    platform::test::resetDirectSound();
    platform::setSoundSinkLineGain(1.0f);
    ASSERT_EQ(0, platform::test::liveDirectSoundObjects());
    ASSERT_EQ(platform::DS_OK, platform::DirectSoundCreate8(nullptr, &device, nullptr));
  }

  void TearDown() override {
    for (platform::IDirectSoundBuffer* b : buffers) b->Release();
    if (device) device->Release();
    if (window) {
      platform::DestroyWindow(window);
      platform::UnregisterClassA(m_windowClass.c_str());
    }
    EXPECT_EQ(0, platform::test::liveDirectSoundObjects());
    platform::setSoundSinkLineGain(1.0f);
    platform::test::resetDirectSound();
    if (m_fakeClock) platform::test::removeFakeClock();
  }

  static platform::LRESULT windowProc(platform::HWND w, uint32_t m, platform::WPARAM wp,
                                      platform::LPARAM lp) {
    return platform::DefWindowProcA(w, m, wp, lp);
  }

  // The test's window, made at the first call.
  platform::HWND makeWindow() {
    if (window) return window;
    platform::WNDCLASSA wc;
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = m_windowClass.c_str();
    EXPECT_TRUE(platform::RegisterClassA(&wc));
    window = platform::CreateWindowExA(0, m_windowClass.c_str(), "", platform::WS_POPUP, 0, 0, 640,
                                       480);
    return window;
  }

  static platform::WAVEFORMATEX pcm(uint16_t channels, uint32_t rate) {
    platform::WAVEFORMATEX f;
    f.wFormatTag = platform::WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = uint16_t(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
  }

  // A secondary buffer kept for the test; null when refused.
  platform::IDirectSoundBuffer* createBuffer(const platform::WAVEFORMATEX& format, uint32_t bytes,
                                             uint32_t flags,
                                             platform::HRESULT* result = nullptr) {
    platform::DSBUFFERDESC desc;
    desc.dwSize = platform::kDsBufferDescSize;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    platform::IDirectSoundBuffer* b = nullptr;
    const platform::HRESULT hr = device->CreateSoundBuffer(&desc, &b, nullptr);
    if (result) *result = hr;
    if (b) buffers.push_back(b);
    return b;
  }

  // The device's primary buffer (DSBCAPS_PRIMARYBUFFER and `flags`), kept
  // for the test; null when refused.
  platform::IDirectSoundBuffer* createPrimary(uint32_t flags = 0) {
    platform::DSBUFFERDESC desc;
    desc.dwSize = platform::kDsBufferDescSize;
    desc.dwFlags = platform::DSBCAPS_PRIMARYBUFFER | flags;
    platform::IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(platform::DS_OK, device->CreateSoundBuffer(&desc, &b, nullptr));
    if (b) buffers.push_back(b);
    return b;
  }

  // The play cursor of `b`, and its write cursor into `write`.
  static uint32_t playCursor(platform::IDirectSoundBuffer* b, uint32_t* write = nullptr) {
    uint32_t play = 0xFFFFFFFF, ahead = 0xFFFFFFFF;
    EXPECT_EQ(platform::DS_OK, b->GetCurrentPosition(&play, &ahead));
    if (write) *write = ahead;
    return play;
  }

  platform::IDirectSound8* device = nullptr;
  std::vector<platform::IDirectSoundBuffer*> buffers;
  platform::HWND window = nullptr;

 private:
  std::string m_windowClass;
  bool m_fakeClock;
};
