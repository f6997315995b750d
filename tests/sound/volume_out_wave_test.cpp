// The wave-out volume on the platform's mixer: the control it finds, the
// factor conversions, values outside the range, a system without devices
// or with a disabled control, changes reported through the hidden window,
// muting and selecting the line, and what destruction leaves.
#include "sound/volume_out_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/mixer/mixer.h"
#include "platform/window.h"

namespace {

// The simulated mixer and message queue outlive a test, so both are reset before and after each
// one. The volume object is left to the tests, since some must change the mixer before it is
// constructed.
class VolumeOutWaveTest : public ::testing::Test {
 protected:
  VolumeOutWaveTest() {
    platform::test::resetMixer();
    platform::test::clearMessageQueue();
  }
  ~VolumeOutWaveTest() override {
    platform::test::resetMixer();
    platform::test::clearMessageQueue();
  }

  // Dispatches what is queued for the window, as the message pump would.
  static int pump(platform::HWND window) {
    int count = 0;
    platform::MSG msg;
    // A null window matches messages of any window of the thread. PM_REMOVE takes each message off
    // the queue; without it the same one would be found again and the loop would not end.
    while (platform::PeekMessageA(&msg, window, 0, 0, platform::PM_REMOVE)) {
      platform::DispatchMessageA(&msg);
      ++count;
    }
    return count;
  }
};

struct VolumeCall {
  int32_t value;
  void* user;
};
// Global because the callback is a plain function pointer. The fixture does not empty it, so tests
// clear it before they count calls.
std::vector<VolumeCall> volumeCalls;
void volumeRecord(int32_t value, void* user) { volumeCalls.push_back({value, user}); }

// A control with a range that does not start at 0.
class VolumeFake : public IVolume {
 public:
  VolumeFake(int32_t min, int32_t max, int32_t current) : lo(min), hi(max), now(current) {}
  bool isAvailable() override { return hi > lo; }
  void enable() override {}
  void disable() override {}
  // Both ends count: 100 to 300 is 201 steps.
  int32_t steps() override { return hi - lo + 1; }
  int32_t minimum() override { return lo; }
  int32_t maximum() override { return hi; }
  int32_t value() override { return now; }
  void setValue(int32_t v) override {
    // Counted before the range check, so a rejected value counts too and zero writes means
    // setValue was not called at all.
    ++writes;
    if (v >= lo && v <= hi) now = v;
  }
  void setChangeCallback(VolumeChangeCallback, void*) override {}
  int32_t lo, hi, now;
  int writes = 0;
};

TEST_F(VolumeOutWaveTest, ItFindsTheWaveOutVolumeBehindAHiddenWindow) {
  CVolumeOutWave volume;
  EXPECT_TRUE(volume.isAvailable());
  EXPECT_TRUE(volume.opened());
  EXPECT_TRUE(volume.initialised());
  EXPECT_EQ(0, volume.minimum());
  EXPECT_EQ(65535, volume.maximum());
  // One more than the maximum, as 0 is a step too.
  EXPECT_EQ(65536, volume.steps());
  EXPECT_EQ(65535, volume.value());
  EXPECT_EQ(&volume, CVolumeOutWave::current());
  // The wave-out device served only to name the mixer.
  EXPECT_EQ(0, platform::test::openWaveOutHandles());
  EXPECT_EQ(1, platform::test::openMixerHandles());
  const platform::test::WindowState window = platform::test::windowState(volume.window());
  EXPECT_EQ("Wave Output Volume Msg Wnd Class", window.className);
  EXPECT_EQ("Wave Output Volume Msg Wnd", window.title);
  EXPECT_EQ(platform::WS_POPUP | platform::WS_DISABLED, window.style);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(platform::SW_HIDE, window.showCommand);
  EXPECT_EQ(0, window.rect.right - window.rect.left);
  EXPECT_EQ(0, window.rect.bottom - window.rect.top);
  // Nothing changed, so nothing was reported.
  EXPECT_EQ(0, platform::test::queuedMessageCount());
}

TEST_F(VolumeOutWaveTest, FactorsBecomeValuesOfTheWholeRange) {
  CVolumeOutWave volume;
  // The product is truncated, not rounded: 0.5 * 65535 = 32767.5 gives 32767, and 0.25 * 65535 =
  // 16383.75 gives 16383.
  const struct {
    float factor;
    uint32_t value;
  } cases[] = {{0.5f, 32767}, {0.0f, 0}, {1.0f, 65535}, {0.25f, 16383}, {0.55f, 36044}};
  for (const auto& c : cases) {
    setVolumeFactor(volume, c.factor);
    EXPECT_EQ(c.value, platform::test::mixerLineVolume(0)) << c.factor;
    EXPECT_EQ(c.value, platform::test::mixerLineVolume(1)) << c.factor;
    EXPECT_EQ(int32_t(c.value), volume.value()) << c.factor;
    // Truncation loses less than one step, so the factor read back may be off by up to 1/65535.
    EXPECT_NEAR(c.factor, volumeFactor(volume), 1.0 / 65535) << c.factor;
  }
  // The first channel is the value.
  platform::test::setMixerLineVolume(13107, 65535);
  EXPECT_EQ(13107, volume.value());
  EXPECT_FLOAT_EQ(0.2f, volumeFactor(volume));
}

TEST_F(VolumeOutWaveTest, TheConversionsMeasureFromTheMinimum) {
  // 200 lies halfway between 100 and 300, so the factor is (200 - 100) / 200 = 0.5; measured from
  // 0 it would be 200 / 300.
  VolumeFake fake(100, 300, 200);
  EXPECT_FLOAT_EQ(0.5f, volumeFactor(fake));
  // The value is the minimum plus the truncated share of the 200 wide range: 0.999 gives 100 + 199
  // = 299, and 0.2 gives 100 + 40 = 140.
  const struct {
    float factor;
    int32_t value;
  } cases[] = {{0.0f, 100}, {0.999f, 299}, {1.0f, 300}, {0.5f, 200}, {0.2f, 140}};
  for (const auto& c : cases) {
    setVolumeFactor(fake, c.factor);
    EXPECT_EQ(c.value, fake.now) << c.factor;
  }
  // An empty range is no control: factor 0, nothing written.
  VolumeFake none(-1, -1, -1);
  EXPECT_EQ(0.0f, volumeFactor(none));
  setVolumeFactor(none, 0.5f);
  EXPECT_EQ(0, none.writes);
}

TEST_F(VolumeOutWaveTest, ValuesOutsideTheRangeAreIgnored) {
  CVolumeOutWave volume;
  // Lies well inside the range, so a value clamped to either end would show as a change.
  volume.setValue(40000);
  ASSERT_EQ(40000u, platform::test::mixerLineVolume(0));
  // The first two lie one step outside the range, the others at the limits of the type.
  for (int32_t value : {-1, 65536, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()}) {
    volume.setValue(value);
    EXPECT_EQ(40000u, platform::test::mixerLineVolume(0)) << value;
    EXPECT_EQ(40000u, platform::test::mixerLineVolume(1)) << value;
  }
  // 1.5 and -0.1 give values beyond the ends. The other three have no int32_t value, and C++
  // leaves such a conversion undefined, yet the line must stay at 40000.
  for (float factor : {1.5f, -0.1f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
    setVolumeFactor(volume, factor);
    EXPECT_EQ(40000u, platform::test::mixerLineVolume(0)) << factor;
  }
  // Only the one accepted write was reported.
  EXPECT_EQ(1, platform::test::queuedMessageCount());
}

TEST_F(VolumeOutWaveTest, WithoutDevicesNothingIsAvailable) {
  // Set before construction, because that is when the object looks for its mixer.
  platform::test::setMixerDevicesPresent(false);
  CVolumeOutWave volume;
  EXPECT_FALSE(volume.isAvailable());
  EXPECT_FALSE(volume.opened());
  EXPECT_EQ(nullptr, volume.window());
  EXPECT_EQ(nullptr, CVolumeOutWave::current());
  for (int32_t result : {volume.steps(), volume.minimum(), volume.maximum(), volume.value()}) {
    EXPECT_EQ(-1, result);
  }
  // The devices return after construction, so an object that searched again would now reach the
  // line. It does not: volume, mute and handle count stay as the reset left them.
  platform::test::setMixerDevicesPresent(true);
  volume.setValue(10);
  volume.disable();
  setVolumeFactor(volume, 0.5f);
  EXPECT_EQ(65535u, platform::test::mixerLineVolume(0));
  EXPECT_FALSE(platform::test::mixerLineMuted());
  EXPECT_EQ(0, platform::test::openMixerHandles());
  EXPECT_EQ(0.0f, volumeFactor(volume));
}

TEST_F(VolumeOutWaveTest, ADisabledControlLeavesTheLineToMuteOnly) {
  platform::test::setMixerVolumeDisabled(true);
  CVolumeOutWave volume;
  EXPECT_FALSE(volume.isAvailable());
  // The mixer is open and the object is the current one although the volume is unavailable; that
  // is what lets disable and enable still work on the mute below.
  EXPECT_TRUE(volume.opened());
  EXPECT_TRUE(volume.initialised());
  EXPECT_EQ(&volume, CVolumeOutWave::current());
  EXPECT_EQ(-1, volume.value());
  EXPECT_EQ(-1, volume.maximum());
  volume.setValue(100);
  EXPECT_EQ(65535u, platform::test::mixerLineVolume(0));
  volume.disable();
  EXPECT_TRUE(platform::test::mixerLineMuted());
  volume.enable();
  EXPECT_FALSE(platform::test::mixerLineMuted());
}

TEST_F(VolumeOutWaveTest, ChangesOfTheVolumeReachTheCallbackThroughTheWindow) {
  CVolumeOutWave volume;
  int user = 0;
  volumeCalls.clear();
  volume.setChangeCallback(&volumeRecord, &user);
  // The cases run in order on one object: the last one's enable lifts the mute the third one set.
  // The -2 cannot be mistaken for a volume or for the -1 of a missing control.
  const struct {
    const char* name;
    void (*change)(CVolumeOutWave&);
    int32_t reported;  // -2: no call
  } cases[] = {
      {"another program",
       [](CVolumeOutWave&) { platform::test::setMixerLineVolume(1234, 99); }, 1234},
      {"its own write", [](CVolumeOutWave& v) { v.setValue(5000); }, 5000},
      {"the mute", [](CVolumeOutWave&) { platform::test::setMixerLineMuted(true); }, -2},
      {"muted and selected", [](CVolumeOutWave& v) { v.enable(); }, -2},
  };
  for (const auto& c : cases) {
    volumeCalls.clear();
    c.change(volume);
    // Nothing is called before the pump dispatches the notification.
    EXPECT_TRUE(volumeCalls.empty()) << c.name;
    // At least one message, not exactly one, since a single change such as enable may touch more
    // than one control.
    EXPECT_LE(1, pump(volume.window())) << c.name;
    if (c.reported == -2) {
      EXPECT_TRUE(volumeCalls.empty()) << c.name;
      continue;
    }
    // An assertion that stops the test, because the next lines index the first call.
    ASSERT_EQ(1u, volumeCalls.size()) << c.name;
    EXPECT_EQ(c.reported, volumeCalls[0].value) << c.name;
    EXPECT_EQ(&user, volumeCalls[0].user) << c.name;
  }
  // Without a callback a notification is only processed.
  volume.setChangeCallback(nullptr, nullptr);
  volumeCalls.clear();
  volume.setValue(7);
  // The notification is still queued and dispatched; only the call is left out.
  EXPECT_EQ(1, pump(volume.window()));
  EXPECT_TRUE(volumeCalls.empty());
}

TEST_F(VolumeOutWaveTest, EnableAndDisableMuteAndSelectTheLineOnly) {
  CVolumeOutWave volume;
  volume.setValue(40000);
  // Disabling twice checks that the second call does not toggle the line back; enabling then
  // undoes both at once.
  const struct {
    bool enable;
    bool muted;
    bool selected;
  } steps[] = {{false, true, false}, {false, true, false}, {true, false, true}};
  for (const auto& s : steps) {
    if (s.enable) {
      volume.enable();
    } else {
      volume.disable();
    }
    EXPECT_EQ(s.muted, platform::test::mixerLineMuted()) << s.enable;
    EXPECT_EQ(s.selected, platform::test::mixerLineSelected()) << s.enable;
    // Asked separately from the selection: after either call the line has been explicitly put in
    // one of the two states.
    EXPECT_EQ(!s.selected, platform::test::mixerLineDeselected()) << s.enable;
    // The volume is neither a mute nor a list: left alone.
    EXPECT_EQ(40000u, platform::test::mixerLineVolume(0)) << s.enable;
    EXPECT_EQ(40000u, platform::test::mixerLineVolume(1)) << s.enable;
  }
}

TEST_F(VolumeOutWaveTest, DestructionClosesTheMixerAndForgetsTheObject) {
  // Kept outside the block so that the handle can still be checked once its object is gone.
  platform::HWND window = nullptr;
  volumeCalls.clear();
  {
    CVolumeOutWave volume;
    volume.setChangeCallback(&volumeRecord, nullptr);
    window = volume.window();
    ASSERT_TRUE(platform::IsWindow(window));
    ASSERT_EQ(1, platform::test::openMixerHandles());
    // Reported, but not yet dispatched when the object goes.
    volume.setValue(100);
  }
  // The window goes with its object, so the notification still queued has no window left to handle
  // it.
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(0, platform::test::openMixerHandles());
  EXPECT_EQ(nullptr, CVolumeOutWave::current());
  // A later object finds the mixer again with the class already registered.
  CVolumeOutWave again;
  EXPECT_TRUE(again.isAvailable());
  EXPECT_EQ(&again, CVolumeOutWave::current());
  // Set before the old notification is pumped, so one that wrongly reached the new object would be
  // recorded.
  again.setChangeCallback(&volumeRecord, nullptr);
  // The notification left for the destroyed window reaches no one; the new
  // object's own does.
  EXPECT_EQ(1, pump(nullptr));
  // The pump took one message, the old one, and no call came of it. It was asked for any window,
  // as the old handle no longer names one.
  EXPECT_TRUE(volumeCalls.empty());
  again.setValue(200);
  EXPECT_EQ(1, pump(nullptr));
  ASSERT_EQ(1u, volumeCalls.size());
  // The value is 200 and not the 100 written through the first object, so the call stems from the
  // new write.
  EXPECT_EQ(200, volumeCalls[0].value);
}

}  // namespace
