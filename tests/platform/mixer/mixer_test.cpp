// The multimedia mixer: the wave-out mapper and its mixer id, the wave-out
// source line and its controls, values per channel and item with the bounds
// refused, the change notifications to the callback windows, the sink's
// line gain, and a system without devices.
#include "platform/mixer/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/window.h"

using namespace platform;

namespace {

LRESULT mixerTestProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

WAVEFORMATEX mixerPcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = uint16_t(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

struct MixerMessage {
  WPARAM wParam;
  LPARAM lParam;
};

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() {
    test::resetMixer();
    test::clearMessageQueue();
    WNDCLASSA wc;
    wc.lpfnWndProc = &mixerTestProc;
    wc.lpszClassName = "mixer test window";
    RegisterClassA(&wc);  // kept from an earlier case
    window = CreateWindowExA(0, "mixer test window", "", WS_POPUP, 0, 0, 0, 0);
  }
  ~MixerTest() override {
    test::resetMixer();
    test::clearMessageQueue();
    DestroyWindow(window);
  }

  HMIXER open(HWND callback) {
    HMIXER mixer = nullptr;
    EXPECT_EQ(MMSYSERR_NOERROR,
              mixerOpen(&mixer, 0, DWORD_PTR(reinterpret_cast<uintptr_t>(callback)), 0,
                        callback ? CALLBACK_WINDOW : CALLBACK_NULL));
    return mixer;
  }

  static MIXERLINEA waveLine(HMIXER mixer, MMRESULT* result) {
    MIXERLINEA line;
    line.cbStruct = sizeof(line);
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    *result = mixerGetLineInfoA(mixer, &line,
                                MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
    return line;
  }

  static MMRESULT setValues(HMIXER mixer, uint32_t control, uint32_t channels, uint32_t items,
                            std::vector<uint32_t> values) {
    MIXERCONTROLDETAILS d;
    d.cbStruct = sizeof(d);
    d.dwControlID = control;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(uint32_t);
    d.paDetails = values.data();
    return mixerSetControlDetails(mixer, &d, MIXER_OBJECTF_HMIXER);
  }

  static std::vector<uint32_t> getValues(HMIXER mixer, uint32_t control, uint32_t channels,
                                         uint32_t items, MMRESULT* result) {
    std::vector<uint32_t> values(channels * (items ? items : 1), 0xDEAD);
    MIXERCONTROLDETAILS d;
    d.cbStruct = sizeof(d);
    d.dwControlID = control;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(uint32_t);
    d.paDetails = values.data();
    *result = mixerGetControlDetailsA(mixer, &d, MIXER_OBJECTF_HMIXER);
    return values;
  }

  // The mixer notifications queued for a window, removed.
  static std::vector<MixerMessage> notifications(HWND w) {
    std::vector<MixerMessage> out;
    MSG msg;
    while (PeekMessageA(&msg, w, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE)) {
      out.push_back({msg.wParam, msg.lParam});
    }
    return out;
  }

  HWND window = nullptr;
};

TEST_F(MixerTest, TheWaveOutMapperLeadsToTheMixerOfItsWaveOutLine) {
  EXPECT_EQ(1u, mixerGetNumDevs());
  const WAVEFORMATEX format = mixerPcm(1, 22050, 16);
  HWAVEOUT wave = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(1, test::openWaveOutHandles());
  uint32_t id = 99;
  EXPECT_EQ(MMSYSERR_NOERROR, mixerGetID(wave, &id, MIXER_OBJECTF_HWAVEOUT));
  EXPECT_EQ(0u, id);
  EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(wave));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(wave));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerGetID(wave, &id, MIXER_OBJECTF_HWAVEOUT));
  EXPECT_EQ(0, test::openWaveOutHandles());

  HMIXER mixer = open(window);
  ASSERT_NE(nullptr, mixer);
  MMRESULT result;
  const MIXERLINEA line = waveLine(mixer, &result);
  ASSERT_EQ(MMSYSERR_NOERROR, result);
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, line.dwComponentType);
  EXPECT_EQ(2u, line.cChannels);
  EXPECT_EQ(3u, line.cControls);
  EXPECT_NE(0u, line.fdwLine & MIXERLINE_LINEF_SOURCE);
  EXPECT_EQ(MIXERLINE_TARGETTYPE_WAVEOUT, line.Target.dwType);

  MIXERLINEA byId;
  byId.cbStruct = sizeof(byId);
  byId.dwLineID = line.dwLineID;
  EXPECT_EQ(MMSYSERR_NOERROR,
            mixerGetLineInfoA(mixer, &byId, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID));
  EXPECT_EQ(line.cControls, byId.cControls);

  MIXERLINEA speakers;
  speakers.cbStruct = sizeof(speakers);
  speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  EXPECT_EQ(MIXERR_INVALLINE,
            mixerGetLineInfoA(mixer, &speakers,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE));
  MIXERLINEA unsized;
  unsized.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  EXPECT_EQ(MMSYSERR_INVALPARAM,
            mixerGetLineInfoA(mixer, &unsized,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE));
  // The mixer reached by its id answers as its handle does.
  MIXERLINEA viaId;
  viaId.cbStruct = sizeof(viaId);
  viaId.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  EXPECT_EQ(MMSYSERR_NOERROR,
            mixerGetLineInfoA(nullptr, &viaId,
                              MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE));

  EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(mixer));
  EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerClose(mixer));
  waveLine(mixer, &result);
  EXPECT_EQ(MMSYSERR_INVALHANDLE, result);
  EXPECT_EQ(0, test::openMixerHandles());
}

TEST_F(MixerTest, OpeningRefusesOtherDevicesFormatsAndCallbacks) {
  const struct {
    const char* name;
    uint32_t device;
    WAVEFORMATEX format;
    uint32_t flags;
    MMRESULT result;
  } cases[] = {
      {"mapper, mono 16 bit", WAVE_MAPPER, mixerPcm(1, 22050, 16), CALLBACK_NULL,
       MMSYSERR_NOERROR},
      {"device 0, stereo 8 bit", 0, mixerPcm(2, 44100, 8), CALLBACK_NULL, MMSYSERR_NOERROR},
      {"device 1", 1, mixerPcm(1, 22050, 16), CALLBACK_NULL, MMSYSERR_BADDEVICEID},
      {"a callback function", WAVE_MAPPER, mixerPcm(1, 22050, 16), CALLBACK_FUNCTION,
       MMSYSERR_INVALFLAG},
      {"24 bit", WAVE_MAPPER, mixerPcm(1, 22050, 24), CALLBACK_NULL, WAVERR_BADFORMAT},
      {"rate 0", WAVE_MAPPER, mixerPcm(1, 0, 16), CALLBACK_NULL, WAVERR_BADFORMAT},
      {"block of 4 for mono 16 bit", WAVE_MAPPER,
       [] {
         WAVEFORMATEX f = mixerPcm(1, 22050, 16);
         f.nBlockAlign = 4;
         return f;
       }(),
       CALLBACK_NULL, WAVERR_BADFORMAT},
      {"byte rate of the wrong block", WAVE_MAPPER,
       [] {
         WAVEFORMATEX f = mixerPcm(1, 22050, 16);
         f.nAvgBytesPerSec = 22050;
         return f;
       }(),
       CALLBACK_NULL, WAVERR_BADFORMAT},
      {"not PCM", WAVE_MAPPER,
       [] {
         WAVEFORMATEX f = mixerPcm(1, 22050, 16);
         f.wFormatTag = 3;
         return f;
       }(),
       CALLBACK_NULL, WAVERR_BADFORMAT},
  };
  for (const auto& c : cases) {
    HWAVEOUT wave = nullptr;
    EXPECT_EQ(c.result, waveOutOpen(&wave, c.device, &c.format, 0, 0, c.flags)) << c.name;
    EXPECT_EQ(c.result == MMSYSERR_NOERROR, wave != nullptr) << c.name;
    if (wave) waveOutClose(wave);
  }

  HMIXER mixer = nullptr;
  EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerOpen(&mixer, 1, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(MMSYSERR_INVALFLAG, mixerOpen(&mixer, 0, 0, 0, CALLBACK_FUNCTION));
  HWND gone = CreateWindowExA(0, "mixer test window", "", WS_POPUP, 0, 0, 0, 0);
  DestroyWindow(gone);
  EXPECT_EQ(MMSYSERR_INVALPARAM,
            mixerOpen(&mixer, 0, DWORD_PTR(reinterpret_cast<uintptr_t>(gone)), 0,
                      CALLBACK_WINDOW));
  EXPECT_EQ(nullptr, mixer);
  EXPECT_EQ(0, test::openMixerHandles());
}

TEST_F(MixerTest, TheLineHasAVolumeAMuteAndASelectControl) {
  HMIXER mixer = open(window);
  MMRESULT result;
  const MIXERLINEA line = waveLine(mixer, &result);

  MIXERCONTROLA volume;
  MIXERLINECONTROLSA query;
  query.cbStruct = sizeof(query);
  query.dwLineID = line.dwLineID;
  query.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  query.cControls = 1;
  query.cbmxctrl = sizeof(volume);
  query.pamxctrl = &volume;
  ASSERT_EQ(MMSYSERR_NOERROR,
            mixerGetLineControlsA(mixer, &query,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE));
  EXPECT_EQ(test::kMixerVolumeControlId, volume.dwControlID);
  EXPECT_EQ(0, volume.Bounds.lMinimum);
  EXPECT_EQ(65535, volume.Bounds.lMaximum);
  EXPECT_EQ(65536u, volume.Metrics.cSteps);
  EXPECT_EQ(0u, volume.fdwControl);

  query.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
  EXPECT_EQ(MIXERR_INVALCONTROL,
            mixerGetLineControlsA(mixer, &query,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE));

  std::vector<MIXERCONTROLA> all(line.cControls);
  query.cControls = line.cControls;
  query.pamxctrl = all.data();
  ASSERT_EQ(MMSYSERR_NOERROR,
            mixerGetLineControlsA(mixer, &query,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL));
  const struct {
    uint32_t id;
    uint32_t type;
    uint32_t flags;
    uint32_t items;
  } expected[] = {
      {test::kMixerVolumeControlId, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0},
      {test::kMixerMuteControlId, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM,
       0},
      {test::kMixerSelectControlId, MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT,
       MIXERCONTROL_CONTROLF_MULTIPLE, 2},
  };
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(expected[i].id, all[i].dwControlID) << i;
    EXPECT_EQ(expected[i].type, all[i].dwControlType) << i;
    EXPECT_EQ(expected[i].flags, all[i].fdwControl) << i;
    EXPECT_EQ(expected[i].items, all[i].cMultipleItems) << i;
  }
  // Every control or none.
  query.cControls = 2;
  EXPECT_EQ(MMSYSERR_INVALPARAM,
            mixerGetLineControlsA(mixer, &query,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL));
  mixerClose(mixer);
}

TEST_F(MixerTest, VolumesAreKeptPerChannelAndOutOfRangeValuesRefused) {
  HMIXER mixer = open(nullptr);
  const uint32_t volume = test::kMixerVolumeControlId;
  const struct {
    const char* name;
    uint32_t control, channels, items;
    std::vector<uint32_t> values;
    MMRESULT result;
    uint32_t left, right;  // the line afterwards
  } cases[] = {
      {"both channels", volume, 2, 0, {1000, 2000}, MMSYSERR_NOERROR, 1000, 2000},
      {"one value for both", volume, 1, 0, {3000}, MMSYSERR_NOERROR, 3000, 3000},
      {"the maximum", volume, 2, 0, {65535, 0}, MMSYSERR_NOERROR, 65535, 0},
      {"past the maximum", volume, 2, 0, {70000, 5}, MIXERR_INVALVALUE, 65535, 0},
      {"three channels", volume, 3, 0, {1, 2, 3}, MMSYSERR_INVALPARAM, 65535, 0},
      {"items for a fader", volume, 2, 2, {1, 2, 3, 4}, MMSYSERR_INVALPARAM, 65535, 0},
      {"an unknown control", 77, 2, 0, {1, 2}, MIXERR_INVALCONTROL, 65535, 0},
      {"a uniform control per channel", test::kMixerMuteControlId, 2, 0, {1, 1},
       MMSYSERR_INVALPARAM, 65535, 0},
      {"a list without its items", test::kMixerSelectControlId, 2, 0, {0, 0},
       MMSYSERR_INVALPARAM, 65535, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, setValues(mixer, c.control, c.channels, c.items, c.values)) << c.name;
    EXPECT_EQ(c.left, test::mixerLineVolume(0)) << c.name;
    EXPECT_EQ(c.right, test::mixerLineVolume(1)) << c.name;
  }
  MMRESULT result;
  EXPECT_EQ((std::vector<uint32_t>{65535, 0}), getValues(mixer, volume, 2, 0, &result));
  EXPECT_EQ(MMSYSERR_NOERROR, result);
  EXPECT_EQ(std::vector<uint32_t>{65535}, getValues(mixer, volume, 1, 0, &result));

  // The select list: items of channel 0 first.
  EXPECT_EQ(MMSYSERR_NOERROR,
            setValues(mixer, test::kMixerSelectControlId, 2, 2, {1, 0, 0, 1}));
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 1}),
            getValues(mixer, test::kMixerSelectControlId, 2, 2, &result));
  EXPECT_FALSE(test::mixerLineSelected());
  EXPECT_FALSE(test::mixerLineDeselected());
  EXPECT_EQ(MMSYSERR_NOERROR, setValues(mixer, test::kMixerMuteControlId, 1, 0, {1}));
  EXPECT_TRUE(test::mixerLineMuted());

  // Wrong value sizes and queries.
  MIXERCONTROLDETAILS d;
  d.cbStruct = sizeof(d);
  d.dwControlID = volume;
  d.cChannels = 1;
  uint64_t wide = 0;
  d.cbDetails = sizeof(wide);
  d.paDetails = &wide;
  EXPECT_EQ(MMSYSERR_INVALPARAM, mixerGetControlDetailsA(mixer, &d, MIXER_OBJECTF_HMIXER));
  d.cbDetails = sizeof(uint32_t);
  EXPECT_EQ(MMSYSERR_NOTSUPPORTED,
            mixerGetControlDetailsA(mixer, &d,
                                    MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT));
  // An object kind the mixer does not offer.
  EXPECT_EQ(MMSYSERR_INVALFLAG, mixerGetControlDetailsA(mixer, &d, 0x50000000u));
  mixerClose(mixer);
}

TEST_F(MixerTest, ChangesNotifyEveryCallbackWindowAndSetTheSinkGain) {
  HWND second = CreateWindowExA(0, "mixer test window", "", WS_POPUP, 0, 0, 0, 0);
  HMIXER first = open(window);
  HMIXER other = open(second);
  HMIXER silent = open(nullptr);
  const auto handle = [](HMIXER m) { return WPARAM(reinterpret_cast<uintptr_t>(m)); };

  const struct {
    const char* name;
    void (*change)(HMIXER);
    uint32_t control;
    float gain;
  } cases[] = {
      {"volume through a handle",
       [](HMIXER m) { setValues(m, test::kMixerVolumeControlId, 2, 0, {32768, 100}); },
       test::kMixerVolumeControlId, 32768.0f / 65535.0f},
      {"muted through a handle",
       [](HMIXER m) { setValues(m, test::kMixerMuteControlId, 1, 0, {1}); },
       test::kMixerMuteControlId, 0.0f},
      {"volume while muted", [](HMIXER) { test::setMixerLineVolume(65535, 65535); },
       test::kMixerVolumeControlId, 0.0f},
      {"unmuted by another program", [](HMIXER) { test::setMixerLineMuted(false); },
       test::kMixerMuteControlId, 1.0f},
      {"selected", [](HMIXER m) { setValues(m, test::kMixerSelectControlId, 1, 2, {1, 1}); },
       test::kMixerSelectControlId, 1.0f},
  };
  for (const auto& c : cases) {
    c.change(silent);
    const std::vector<MixerMessage> a = notifications(window);
    const std::vector<MixerMessage> b = notifications(second);
    ASSERT_EQ(1u, a.size()) << c.name;
    ASSERT_EQ(1u, b.size()) << c.name;
    EXPECT_EQ(handle(first), a[0].wParam) << c.name;
    EXPECT_EQ(LPARAM(c.control), a[0].lParam) << c.name;
    EXPECT_EQ(handle(other), b[0].wParam) << c.name;
    EXPECT_EQ(LPARAM(c.control), b[0].lParam) << c.name;
    EXPECT_NEAR(c.gain, soundSinkLineGain(), 1e-6) << c.name;
  }
  // A refused write changes nothing and tells no one.
  EXPECT_EQ(MIXERR_INVALVALUE, setValues(first, test::kMixerVolumeControlId, 1, 0, {65536}));
  EXPECT_EQ(0, test::queuedMessageCount());
  // A closed handle is told no more.
  mixerClose(other);
  test::setMixerLineVolume(10, 10);
  EXPECT_EQ(1u, notifications(window).size());
  EXPECT_TRUE(notifications(second).empty());
  mixerClose(first);
  mixerClose(silent);
  DestroyWindow(second);
}

TEST_F(MixerTest, WithoutDevicesEveryOpenFails) {
  HMIXER before = open(nullptr);
  test::setMixerDevicesPresent(false);
  EXPECT_EQ(0u, mixerGetNumDevs());
  const WAVEFORMATEX format = mixerPcm(1, 22050, 16);
  HWAVEOUT wave = nullptr;
  EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, wave);
  HMIXER mixer = nullptr;
  EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, mixer);
  // A handle opened before the device went answers that there is no driver.
  MMRESULT result;
  waveLine(before, &result);
  EXPECT_EQ(MMSYSERR_NODRIVER, result);
  EXPECT_EQ(MMSYSERR_NODRIVER, setValues(before, test::kMixerVolumeControlId, 1, 0, {5}));
  EXPECT_EQ(65535u, test::mixerLineVolume(0));
  EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(before));
}

TEST_F(MixerTest, ADisabledVolumeSaysSoAndRefusesWrites) {
  test::setMixerVolumeDisabled(true);
  HMIXER mixer = open(window);
  MIXERCONTROLA volume;
  MIXERLINECONTROLSA query;
  query.cbStruct = sizeof(query);
  query.dwControlID = test::kMixerVolumeControlId;
  query.cControls = 1;
  query.cbmxctrl = sizeof(volume);
  query.pamxctrl = &volume;
  ASSERT_EQ(MMSYSERR_NOERROR,
            mixerGetLineControlsA(mixer, &query,
                                  MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYID));
  EXPECT_EQ(MIXERCONTROL_CONTROLTYPE_VOLUME, volume.dwControlType);
  EXPECT_NE(0u, volume.fdwControl & MIXERCONTROL_CONTROLF_DISABLED);
  EXPECT_EQ(MMSYSERR_NOTSUPPORTED, setValues(mixer, test::kMixerVolumeControlId, 2, 0, {1, 1}));
  MMRESULT result;
  EXPECT_EQ((std::vector<uint32_t>{65535, 65535}),
            getValues(mixer, test::kMixerVolumeControlId, 2, 0, &result));
  EXPECT_EQ(MMSYSERR_NOERROR, result);
  EXPECT_TRUE(notifications(window).empty());
  // The other controls still work.
  EXPECT_EQ(MMSYSERR_NOERROR, setValues(mixer, test::kMixerMuteControlId, 1, 0, {1}));
  EXPECT_TRUE(test::mixerLineMuted());
  mixerClose(mixer);
}

}  // namespace
