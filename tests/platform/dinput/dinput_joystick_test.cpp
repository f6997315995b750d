// The SDL backend's joysticks as DirectInput joystick devices: SDL's game
// controllers and joysticks (virtual ones here, with no device behind them)
// are listed after the mouse and the keyboard, and every change of their
// axes, hats and buttons becomes a buffered record of the standard joystick
// state when the device is polled, with the buffer's size and overflow and
// the window's focus as for the other devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/joystick_source.h"
#include "platform/platform_backend.h"
#include "tests/platform/dinput/dinput_fixture.h"

using namespace platform;

namespace {

// SDL's numbers: hat bits, and the game controller's buttons and axes (a
// virtual pad's inputs come in this order).
enum : uint8_t { kHatCentred = 0, kHatUp = 1, kHatRight = 2, kHatLeft = 8 };
enum {
  kPadA = 0,
  kPadB = 1,
  kPadBack = 4,
  kPadStart = 6,
  kPadLeftShoulder = 9,
  kPadUp = 11,
  kPadDown = 12,
  kPadLeft = 13,
  kPadRight = 14
};
enum { kPadLeftX = 0, kPadRightY = 3, kPadTriggerLeft = 4 };

class DirectInputJoystickTest : public DirectInputTest {
 protected:
  void SetUp() override {
    setDefaultPlatformBackend(PlatformBackend::kSdl, false);
    DirectInputTest::SetUp();
  }

  void TearDown() override {
    DirectInputTest::TearDown();
    test::detachVirtualJoysticks();
    setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  }

  // The joystick listed third (after the mouse and the keyboard), ready.
  IDirectInputDevice8A* readyJoystick(uint32_t records = 40) {
    const auto all = listed();
    if (all.size() < 3) return nullptr;
    return ready(all[2].tszInstanceName, &c_dfDIJoystick, records);
  }

  // The records of one poll and read, as (offset, value).
  static std::vector<std::pair<uint32_t, uint32_t>> pollRead(IDirectInputDevice8A* d,
                                                             HRESULT* result = nullptr) {
    // As the engine reads a device every frame.
    d->Acquire();
    d->Poll();
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const DIDEVICEOBJECTDATA& r : drain(d, result)) out.emplace_back(r.dwOfs, r.dwData);
    return out;
  }
};

using Records = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(DirectInputJoystickTest, TheBackendsJoysticksAreListedAfterTheMouseAndTheKeyboard) {
  ASSERT_GE(test::attachVirtualJoystick(false, 3, 12, 1), 0);
  ASSERT_GE(test::attachVirtualJoystick(true, 6, 21, 0), 0);
  const auto all = listed();
  ASSERT_EQ(4u, all.size());
  EXPECT_STREQ("Mouse", all[0].tszInstanceName);
  EXPECT_STREQ("Keyboard", all[1].tszInstanceName);
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(DI8DEVTYPE_JOYSTICK, all[i].dwDevType & 0xFF) << i;
    EXPECT_NE(0, all[i].tszInstanceName[0]) << i;
  }
  EXPECT_NE(all[2].guidInstance, all[3].guidInstance);
  EXPECT_EQ(2u, listed(DI8DEVCLASS_GAMECTRL).size());
  // The headless backend has none.
  setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  EXPECT_EQ(2u, listed().size());
}

TEST_F(DirectInputJoystickTest, AJoysticksChangesBecomeRecordsOfTheStandardState) {
  const int stick = test::attachVirtualJoystick(false, 3, 12, 1);
  ASSERT_GE(stick, 0);
  makeWindow();
  IDirectInputDevice8A* d = readyJoystick();
  ASSERT_NE(nullptr, d);
  EXPECT_TRUE(pollRead(d).empty());  // at rest nothing changed
  const struct {
    const char* what;
    void (*act)(int);
    Records expected;
  } steps[] = {
      {"button 3 down", [](int j) { test::setVirtualJoystickButton(j, 3, true); }, {{51, 0x80}}},
      {"button 3 up", [](int j) { test::setVirtualJoystickButton(j, 3, false); }, {{51, 0}}},
      {"x to 500", [](int j) { test::setVirtualJoystickAxis(j, 0, 500); }, {{0, 500}}},
      {"y to -300", [](int j) { test::setVirtualJoystickAxis(j, 1, -300); },
       {{4, uint32_t(-300)}}},
      {"the third axis is Z", [](int j) { test::setVirtualJoystickAxis(j, 2, 7); }, {{8, 7}}},
      {"hat right", [](int j) { test::setVirtualJoystickHat(j, 0, kHatRight); }, {{32, 9000}}},
      {"hat left and up", [](int j) { test::setVirtualJoystickHat(j, 0, uint8_t(kHatLeft | kHatUp)); },
       {{32, 31500}}},
      {"hat centred",
       [](int j) { test::setVirtualJoystickHat(j, 0, kHatCentred); }, {{32, 0xFFFFFFFFu}}},
      {"last button and x back",
       [](int j) {
         test::setVirtualJoystickButton(j, 11, true);
         test::setVirtualJoystickAxis(j, 0, 0);
       },
       {{0, 0}, {59, 0x80}}},
      {"nothing", [](int) {}, {}},
  };
  for (const auto& step : steps) {
    step.act(stick);
    EXPECT_EQ(step.expected, pollRead(d)) << step.what;
  }
}

TEST_F(DirectInputJoystickTest, AGameControllerIsLaidOutAsAPad) {
  const int pad = test::attachVirtualJoystick(true, 6, 15, 0);
  ASSERT_GE(pad, 0);
  makeWindow();
  IDirectInputDevice8A* d = readyJoystick();
  ASSERT_NE(nullptr, d);
  pollRead(d);
  // SDL's controller buttons and axes (the virtual pad's own order) to the
  // pad's DirectInput buttons and axes.
  const struct {
    const char* what;
    int button;  // an SDL controller button, or -1
    int axis;    // an SDL controller axis set to `value`, or -1
    int16_t value;
    Records expected;
  } steps[] = {
      {"A", kPadA, -1, 0, {{48, 0x80}}},
      {"B", kPadB, -1, 0, {{49, 0x80}}},
      {"left shoulder", kPadLeftShoulder, -1, 0, {{52, 0x80}}},
      {"back", kPadBack, -1, 0, {{54, 0x80}}},
      {"start", kPadStart, -1, 0, {{55, 0x80}}},
      {"cross up", kPadUp, -1, 0, {{32, 0}}},
      {"left stick x", -1, kPadLeftX, 1000, {{0, 1000}}},
      // A trigger reads 0 at rest and 32767 pulled all the way.
      {"left trigger", -1, kPadTriggerLeft, 32767, {{8, 32767}}},
      {"right stick y", -1, kPadRightY, -1000, {{16, uint32_t(-1000)}}},
  };
  for (const auto& step : steps) {
    if (step.button >= 0) test::setVirtualJoystickButton(pad, step.button, true);
    if (step.axis >= 0) test::setVirtualJoystickAxis(pad, step.axis, step.value);
    EXPECT_EQ(step.expected, pollRead(d)) << step.what;
  }
}

// The pad's cross as the first hat: each held set of its four buttons is a
// direction in hundredths of a degree clockwise from up; none, or two that
// oppose each other, is centred.
TEST_F(DirectInputJoystickTest, APadsCrossIsTheFirstHatInEveryDirection) {
  const int pad = test::attachVirtualJoystick(true, 6, 15, 0);
  ASSERT_GE(pad, 0);
  makeWindow();
  IDirectInputDevice8A* d = readyJoystick();
  ASSERT_NE(nullptr, d);
  pollRead(d);
  const struct {
    const char* what;
    bool up, down, left, right;
    uint32_t angle;
  } cases[] = {
      {"up", true, false, false, false, 0},
      {"up and right", true, false, false, true, 4500},
      {"right", false, false, false, true, 9000},
      {"down and right", false, true, false, true, 13500},
      {"down", false, true, false, false, 18000},
      {"down and left", false, true, true, false, 22500},
      {"left", false, false, true, false, 27000},
      {"up and left", true, false, true, false, 31500},
      {"up and down", true, true, false, false, 0xFFFFFFFFu},
      {"down again", false, true, false, false, 18000},
      {"left and right", false, false, true, true, 0xFFFFFFFFu},
      {"right again", false, false, false, true, 9000},
      {"none", false, false, false, false, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    test::setVirtualJoystickButton(pad, kPadUp, c.up);
    test::setVirtualJoystickButton(pad, kPadDown, c.down);
    test::setVirtualJoystickButton(pad, kPadLeft, c.left);
    test::setVirtualJoystickButton(pad, kPadRight, c.right);
    EXPECT_EQ((Records{{32, c.angle}}), pollRead(d)) << c.what;
  }
}

// The standard state holds four hats, each a u32 from offset 32: a joystick
// of four gives every one, its last at 44 just before the buttons; one of
// more gives its first four and nothing of the others, and its buttons
// stay where they are. Either reports the four as its POVs.
class DirectInputJoystickHatsTest : public DirectInputJoystickTest,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(DirectInputJoystickHatsTest, EveryHatUpToTheLastTheStateHoldsIsRead) {
  const int hats = GetParam();
  const int stick = test::attachVirtualJoystick(false, 2, 4, hats);
  ASSERT_GE(stick, 0);
  makeWindow();
  IDirectInputDevice8A* d = readyJoystick();
  ASSERT_NE(nullptr, d);
  // The capabilities and the objects name the hats the state holds.
  DIDEVCAPS caps;
  caps.dwSize = sizeof(DIDEVCAPS);
  ASSERT_EQ(DI_OK, d->GetCapabilities(&caps));
  EXPECT_EQ(4u, caps.dwPOVs);
  std::vector<uint32_t> povs;
  ASSERT_EQ(DI_OK, d->EnumObjects(
                       [](const DIDEVICEOBJECTINSTANCEA* o, void* ref) {
                         static_cast<std::vector<uint32_t>*>(ref)->push_back(o->dwOfs);
                         return DIENUM_CONTINUE;
                       },
                       &povs, DIDFT_POV));
  EXPECT_EQ((std::vector<uint32_t>{32, 36, 40, 44}), povs);
  EXPECT_TRUE(pollRead(d).empty());
  for (int h = 0; h < hats; ++h) {
    test::setVirtualJoystickHat(stick, h, kHatRight);
    const Records expected = h < 4 ? Records{{32 + 4 * uint32_t(h), 9000}} : Records{};
    EXPECT_EQ(expected, pollRead(d)) << "hat " << h;
  }
  // Every hat at once back to the centre, and the first and last button.
  for (int h = 0; h < hats; ++h) test::setVirtualJoystickHat(stick, h, kHatCentred);
  test::setVirtualJoystickButton(stick, 0, true);
  test::setVirtualJoystickButton(stick, 3, true);
  EXPECT_EQ((Records{{32, 0xFFFFFFFFu},
                     {36, 0xFFFFFFFFu},
                     {40, 0xFFFFFFFFu},
                     {44, 0xFFFFFFFFu},
                     {48, 0x80},
                     {51, 0x80}}),
            pollRead(d));
}

INSTANTIATE_TEST_SUITE_P(HatCounts, DirectInputJoystickHatsTest, ::testing::Values(4, 6));

TEST_F(DirectInputJoystickTest, AFullBufferOverflowsAndALostFocusDropsTheChanges) {
  const int stick = test::attachVirtualJoystick(false, 2, 8, 0);
  ASSERT_GE(stick, 0);
  makeWindow();
  IDirectInputDevice8A* d = readyJoystick(4);
  ASSERT_NE(nullptr, d);
  pollRead(d);
  for (int b = 0; b < 6; ++b) test::setVirtualJoystickButton(stick, b, true);
  HRESULT hr = DI_OK;
  const Records kept = pollRead(d, &hr);
  EXPECT_EQ(DI_BUFFEROVERFLOW, hr);
  EXPECT_EQ((Records{{48, 0x80}, {49, 0x80}, {50, 0x80}, {51, 0x80}}), kept);
  // Without the focus the device is not acquired: a change then is gone.
  test::activate(window, false);
  d->Poll();
  test::setVirtualJoystickButton(stick, 7, true);
  EXPECT_EQ(DIERR_NOTACQUIRED, d->Poll());
  test::activate(window, true);
  ASSERT_EQ(DI_OK, d->Acquire());
  EXPECT_TRUE(pollRead(d).empty());
  test::setVirtualJoystickButton(stick, 7, false);
  EXPECT_EQ((Records{{55, 0}}), pollRead(d));
}

}  // namespace
