// The DirectInput devices of the input: creation and set-up with their
// messages, the per-frame read (one transition per device per frame, axes
// at once), locking, overflow, flushing, release and the error texts.
#include "input/direct_input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/debug_switches.h"
#include "input/input_actions.h"
#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "input/input_virtual_pointer.h"
#include "platform/clock.h"
#include "platform/joystick_source.h"
#include "platform/platform_backend.h"
#include "platform/system_parameters.h"
#include "tests/input/button_test_support.h"
#include "tests/input/test_input_window.h"
#include "tests/support/test_support.h"

namespace direct_input_devices_tests {

using namespace platform;

// Drives DirectInputDevices on top of a fake DirectInput, a fake clock and a test window, and
// checks what reaches the virtual buttons, the pointer, the camera and the log. The fixture resets
// the fakes, binds the default buttons and hands over window and sinks, so a test only has to call
// create(). It then feeds records through the test:: helpers, calls frame() and compares the
// handler names that were posted. A button transition is read in one frame and fires in a later
// one, so expectations trail the input by at least a frame.
class InputDevicesTest : public ::testing::Test {
 protected:
  InputDevicesTest() {
    // The fakes are reached through free functions and outlive a test, so each test starts by
    // resetting them instead of relying on the one before.
    test::installFakeClock(10.0);
    test::resetDirectInput();
    test::resetSystemParameters();
    test::clearMessageQueue();
    buttons.bindDefaults();
    // Each handler slot holds its own name, so a posted call shows up in `posted` as text such as
    // onBtnFwDown.
    for (int i = 0; i < HANDLER_COUNT; ++i) buttons.handlers[i] = buttonHandlerName(i);
    pointer.enabled = 1;
    camera.enabled = 1;
    // The devices keep the pointer, so a test may still change `fullscreen` after this and have
    // create() act on it.
    devices.setWindow(&window);
    devices.setSinks(InputDeviceSinks{&buttons, &pointer, &camera});
  }
  ~InputDevicesTest() override {
    // The devices are released while the fake DirectInput they came from is still set up.
    devices.releaseAll();
    test::resetDirectInput();
    test::removeFakeClock();
  }

  std::vector<std::string> deviceNames() {
    std::vector<std::string> out;
    for (int i = 0; i < devices.count(); ++i) out.push_back(devices.device(i).instanceName);
    return out;
  }

  // One input update of the devices at `t` seconds; what the buttons posted.
  std::vector<std::string> frame(double t, bool locked = false) {
    devices.update(realTimeFrame(t), locked);
    // take() also empties the list, so each call returns just the posts since the last one.
    return posted.take();
  }

  // Members are built in order and destroyed in reverse, so the log is first to capture and last
  // to go.
  LogCapture log;
  PostedCalls posted;
  InputSetup setup;
  TestInputWindow window;
  InputVirtualButton buttons{&setup};
  InputVirtualPointer pointer{&setup};
  CameraMotionAccumulator camera{&setup};
  // Declared last, so it is destroyed before the window and the sinks it points to.
  DirectInputDevices devices;
};

using Names = std::vector<std::string>;

TEST_F(InputDevicesTest, CreateListsTheDevicesItSetUp) {
  ASSERT_TRUE(devices.create());
  // The order matters to other tests: device(1) is taken to be the keyboard.
  EXPECT_EQ((Names{"Mouse", "Keyboard"}), deviceNames());
  const auto texts = log.texts();
  const std::vector<std::string> lines = {"Found input devices:", "0: [Mouse]", "1: [Keyboard]"};
  // Searches for the three lines as an unbroken run: other messages may stand before or after
  // them, but not between.
  auto at = std::search(texts.begin(), texts.end(), lines.begin(), lines.end());
  EXPECT_NE(texts.end(), at);
  for (const char* name : {"Mouse", "Keyboard"}) {
    auto s = test::inputDeviceState(name);
    EXPECT_EQ(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, s.cooperativeFlags) << name;
    EXPECT_EQ(40u, s.bufferSize) << name;
    EXPECT_EQ(window.handle(), s.window);
  }
  EXPECT_EQ(&c_dfDIMouse, test::inputDeviceState("Mouse").format);
  EXPECT_EQ(INPUT_DEVICE_KEYBOARD, devices.device(1).kind);
  EXPECT_FALSE(devices.device(0).objects.empty());
  // DIDEVCAPS is eleven 32-bit fields, 44 bytes, and DirectInput requires dwSize to be filled in
  // before the capabilities are asked for.
  EXPECT_EQ(44u, devices.device(0).caps.dwSize);
}

TEST_F(InputDevicesTest, AFullScreenMouseIsExclusive) {
  window.fullscreen = true;
  ASSERT_TRUE(devices.create());
  EXPECT_EQ(DISCL_EXCLUSIVE | DISCL_FOREGROUND, test::inputDeviceState("Mouse").cooperativeFlags);
  // Full screen changes the mouse alone; the keyboard keeps the level it has in a window.
  EXPECT_EQ(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
            test::inputDeviceState("Keyboard").cooperativeFlags);
}

TEST_F(InputDevicesTest, AGamepadIsDroppedAtTheDataFormat) {
  test::setInputDevices({{DI8DEVTYPE_KEYBOARD, "Keyboard", "Keyboard", 0, 128},
                         {DI8DEVTYPE_GAMEPAD, "Pad", "Pad", 2, 10},
                         {DI8DEVTYPE_JOYSTICK, "Stick", "Stick", 2, 32},
                         {0x19, "Odd", "Odd", 1, 1}});
  ASSERT_TRUE(devices.create());
  // The list closes up over the dropped devices: Stick was third in the enumeration and now has
  // index 1.
  EXPECT_EQ((Names{"Keyboard", "Stick"}), deviceNames());
  EXPECT_EQ(1, log.count("Can't set data format for device [Pad]"));
  EXPECT_EQ(1, log.count("Can't set data format for device [Odd]"));
  for (const LogMessage& m : log.messages()) {
    if (m.text.find("data format") != std::string::npos) {
      EXPECT_EQ(LOG_INFO, m.level);
    }
  }
  // The two refused devices were released, not merely left out of the list.
  EXPECT_EQ(2, test::liveInputDeviceCount());
  EXPECT_TRUE(log.has("1: [Stick]"));
  EXPECT_FALSE(log.contains("[Pad]]"));
}

TEST_F(InputDevicesTest, WithoutDevicesCreateFails) {
  test::setInputDevices({});
  EXPECT_FALSE(devices.create());
  EXPECT_TRUE(log.has("No supported input devices found."));
  EXPECT_FALSE(log.has("Found input devices:"));
  EXPECT_EQ(0, devices.count());
}

// One injected failure. `left` names the devices that must remain, in order; `messages` are lines
// that must appear, though the log may hold others.
struct FailureCase {
  test::DirectInputCall call;
  HRESULT result;
  const char* device;
  Names left;
  std::vector<std::string> messages;
};

TEST_F(InputDevicesTest, FailuresAreLoggedAndTheDeviceRemoved) {
  const FailureCase cases[] = {
      {test::DirectInputCall::CreateDevice, DIERR_OUTOFMEMORY, "Mouse", {"Keyboard"},
       {"Can't create device [Mouse]. Reason: [The DirectInput subsystem couldn't allocate "
        "sufficient memory to complete the call.]",
        "Can't initialize input device [Mouse]"}},
      {test::DirectInputCall::GetCapabilities, DIERR_NOTINITIALIZED, "Keyboard", {"Mouse"},
       {"Cannot get device [Keyboard] capabality. Reason: [The object has not been initialized]",
        "Can't initialize input device [Keyboard]"}},
      {test::DirectInputCall::EnumObjects, DIERR_GENERIC, "Mouse", {"Keyboard"},
       {"Cannot enumerate device [Mouse] objects. Reason: [Unknown Error]",
        "Can't initialize input device [Mouse]"}},
      {test::DirectInputCall::SetProperty, DIERR_ACQUIRED, "Keyboard", {"Mouse"},
       {"Can't set input device [Keyboard] buffer size"}},
      // A refused cooperative level is not a failure.
      {test::DirectInputCall::SetCooperativeLevel, DIERR_INVALIDPARAM, "", {"Mouse", "Keyboard"},
       {}},
  };
  for (const FailureCase& c : cases) {
    test::resetDirectInput();
    log.clear();
    test::failDirectInputCall(c.call, c.result, c.device);
    // create() still succeeds because one device is left. It runs again each round on the same
    // object with no releaseAll() between, and the list must hold this round's devices only.
    EXPECT_TRUE(devices.create()) << c.device;
    EXPECT_EQ(c.left, deviceNames()) << c.device;
    for (const std::string& m : c.messages) EXPECT_TRUE(log.has(m)) << m;
    // A device that failed half-way through its set-up must not stay alive.
    EXPECT_EQ(int(c.left.size()), test::liveInputDeviceCount());
  }
  test::resetDirectInput();
  // Here DirectInput itself cannot be created, so there is no device to fall back on and create()
  // returns false.
  test::failDirectInputCall(test::DirectInputCall::Create, DIERR_GENERIC);
  EXPECT_FALSE(devices.create());
  EXPECT_TRUE(log.has("Cannot initialize DirectInput8. Reason: [Unknown Error]"));
  EXPECT_EQ(0, test::liveDirectInputCount());
}

// "Keyboard" is both a name and a kind, so the failure table cannot tell which one the message
// prints. Here the names differ from the kinds: Stick is reported as Joystick, and Odd, of type
// 0x19, as Unknown device.
TEST_F(InputDevicesTest, ACapabilityFailureNamesTheKind) {
  test::setInputDevices({{0x19, "Odd", "Odd", 1, 1}, {DI8DEVTYPE_JOYSTICK, "Stick", "Stick", 2, 4}});
  // With no device named the failure hits both, which leaves none and makes create() fail.
  test::failDirectInputCall(test::DirectInputCall::GetCapabilities, DIERR_GENERIC);
  EXPECT_FALSE(devices.create());
  EXPECT_TRUE(log.has("Cannot get device [Unknown device] capabality. Reason: [Unknown Error]"));
  EXPECT_TRUE(log.has("Cannot get device [Joystick] capabality. Reason: [Unknown Error]"));
}

TEST_F(InputDevicesTest, ErrorTexts) {
  struct TextCase {
    // Unsigned, because HRESULT is a signed 32-bit type and a constant such as 0x80004002 would be
    // a narrowing error in the braces below.
    uint32_t result;
    const char* text;
  };
  // The \xae escape ends at the space after it; a hex digit in that place would be read as part of
  // the escape.
  const TextCase cases[] = {
      {0x0B, "The action map was applied to the device, but the settings could not be saved"},
      {0x13, "A SUCCESS code indicating that settings cannot be modified"},
      {0x80004002u, "The specified interface is not supported by the object. This value is "
                    "equal to the E_NOINTERFACE standard COM return value"},
      {0x80004003u, "An invalid pointer, usually NULL, was passed as a parameter."},
      {0x80040154u, "The device or device instance is not registered with Microsoft\xae DirectInput"},
      {0x80040207u, "The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable "
                    "buffering."},
      {0x80070005u, "Another application has a higher priority level, preventing this call "
                    "from succeeding"},
      {0x800700AAu, "The operation cannot be performed while the device is acquired"},
      {0x80070057u, "An invalid parameter was passed to the returning function, or the object "
                    "was not in a state that permitted the function to be called"},
      {0, "Unknown Error"},
      {0x80004005u, "Unknown Error"},
  };
  log.clear();
  for (const TextCase& c : cases) EXPECT_STREQ(c.text, directInputErrorText(HRESULT(c.result)));
  EXPECT_TRUE(log.messages().empty());
  // The two version errors also return "Unknown Error", but unlike the codes above they write
  // their cause to the log. The full comparison below shows one line for each and no more.
  EXPECT_STREQ("Unknown Error", directInputErrorText(DIERR_OLDDIRECTINPUTVERSION));
  EXPECT_STREQ("Unknown Error", directInputErrorText(DIERR_BETADIRECTINPUTVERSION));
  EXPECT_EQ((std::vector<std::string>{
                "Cannot initialize DirectInput8: The application requires a newer version of "
                "DirectInput",
                "Cannot initialize DirectInput8: The application was written for an unsupported "
                "prerelease version of DirectInput"}),
            log.texts());
}

TEST_F(InputDevicesTest, OneTransitionPerDevicePerFrame) {
  ASSERT_TRUE(devices.create());
  EXPECT_TRUE(frame(1.0).empty());  // acquires on the first read
  test::pressInputKey(DIK_W, true);
  test::pressInputKey(DIK_D, true);
  test::pressMouseButton(2, true);  // MBTN2: switchstance, which fires on release
  test::pressInputKey(DIK_SPACE, true);
  // The read of a frame only fills the waiting lists.
  EXPECT_TRUE(frame(1.1).empty());
  // Frame 1.1 queued W, D and Space for the keyboard, and they leave one per frame: W at 1.2, D at
  // 1.3, Space at 1.4.
  EXPECT_EQ((Names{"onBtnFwDown"}), frame(1.2));
  EXPECT_EQ((Names{"onBtnStepRightDown"}), frame(1.3));
  // The release is read at 1.4 and queues behind Space, which fires in that frame, so forward goes
  // up at 1.5.
  test::pressInputKey(DIK_W, false);
  EXPECT_EQ((Names{"onBtnHint"}), frame(1.4));
  EXPECT_EQ((Names{"onBtnFwUp"}), frame(1.5));
  EXPECT_TRUE(frame(1.6).empty());
  EXPECT_EQ(1u, buttons.entries[BTN_SWITCHSTANCE].down);  // the mouse's transition came too
}

TEST_F(InputDevicesTest, AxesGoStraightToThePointerTheCameraAndTheWheel) {
  test::setInputDevices({{DI8DEVTYPE_MOUSE, "Mouse", "Mouse", 3, 3},
                         {DI8DEVTYPE_JOYSTICK, "Stick", "Stick", 2, 8}});
  ASSERT_TRUE(devices.create());
  frame(1.0);
  test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_X, uint32_t(30));
  // Record data is unsigned, so -10 travels as 4294967286 and has to be read back as a signed
  // value.
  test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_Y, uint32_t(-10));
  test::feedInputRecord(DI8DEVTYPE_JOYSTICK, DIJOFS_X, 5000);  // a position, not a motion
  test::feedInputRecord(DI8DEVTYPE_JOYSTICK, DIJOFS_Y, 1000);
  test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_Z, 120);
  // The wheel fires in the frame that reads it, without the one-frame wait of a button.
  EXPECT_EQ((Names{"onScrollUp"}), frame(1.1));
  EXPECT_FLOAT_EQ(0.8f * 30.0f, pointer.dx);
  // Mouse and joystick Y add up: (1000 - 10) * 0.8 = 792 for the pointer and 990 * 0.25 = 247.5
  // for the camera. The joystick's X of 5000 adds nothing, so dx is the mouse's 30 * 0.8 = 24.
  EXPECT_FLOAT_EQ(0.8f * (1000.0f - 10.0f), pointer.dy);
  EXPECT_FLOAT_EQ(0.25f * 30.0f, camera.dx);
  EXPECT_FLOAT_EQ(0.25f * 990.0f, camera.dy);
  EXPECT_FLOAT_EQ(120.0f * 0.25f, camera.dz);
}

TEST_F(InputDevicesTest, TransitionsReadWhileLockedNeverFire) {
  ASSERT_TRUE(devices.create());
  frame(1.0);
  test::pressInputKey(DIK_W, true);
  test::pressInputKey(DIK_S, true);
  test::moveMouse(5, 0);
  EXPECT_TRUE(frame(1.1, true).empty());
  EXPECT_TRUE(frame(1.2, true).empty());
  EXPECT_FLOAT_EQ(0.8f * 5.0f, pointer.dx);  // motion still arrives
  // Two unlocked frames would give W and S a turn each if the locked reads had left them waiting.
  EXPECT_TRUE(frame(1.3).empty());
  EXPECT_TRUE(frame(1.4).empty());
  EXPECT_EQ(0u, buttons.entries[BTN_FORWARD].down);
}

TEST_F(InputDevicesTest, AnOverflowedBufferIsNotRead) {
  ASSERT_TRUE(devices.create());
  frame(1.0);
  for (int i = 0; i < 21; ++i) {  // 42 records into a buffer of 40
    test::pressInputKey(DIK_SPACE, true);
    test::pressInputKey(DIK_SPACE, false);
  }
  frame(1.1);
  // The whole batch is discarded, including the 40 records that did fit.
  EXPECT_TRUE(devices.device(1).waiting.empty());
  test::pressInputKey(DIK_SPACE, true);
  // The overflow does not stick: the next press is read here and fires in the frame after.
  frame(1.2);
  EXPECT_EQ((Names{"onBtnHint"}), frame(1.3));
}

TEST_F(InputDevicesTest, FlushWaitsAndDropsEverything) {
  ASSERT_TRUE(devices.create());
  frame(1.0);
  test::pressInputKey(DIK_W, true);
  test::pressInputKey(DIK_A, true);
  frame(1.1);
  // W and A are already in the waiting list, while S is still unread in the device's buffer. The
  // flush has to clear both places.
  test::pressInputKey(DIK_S, true);
  const uint32_t before = GetTickCount();
  devices.flushAll(realTimeFrame(1.2));
  // The flush waits 100 ms, seen here on the tick count.
  EXPECT_EQ(before + 100, GetTickCount());
  EXPECT_TRUE(posted.take().empty());
  EXPECT_TRUE(frame(1.3).empty());
  EXPECT_TRUE(frame(1.4).empty());
}

TEST_F(InputDevicesTest, ReleaseFreesEverything) {
  ASSERT_TRUE(devices.create());
  frame(1.0);
  EXPECT_TRUE(test::inputDeviceState("Keyboard").acquired);
  // The switches are global, so the old value is kept and put back right after the release.
  const uint32_t switches = debugSwitches();
  setDebugSwitches(DEBUG_RESOURCE_LOG);
  devices.releaseAll();
  setDebugSwitches(switches);
  EXPECT_TRUE(log.has("Release device [Mouse]"));
  EXPECT_TRUE(log.has("Release device [Keyboard]"));
  EXPECT_EQ(0, test::liveInputDeviceCount());
  // The DirectInput object goes too, not just its devices.
  EXPECT_EQ(0, test::liveDirectInputCount());
  EXPECT_EQ(0, devices.count());
  devices.releaseAll();  // a second release is harmless
  // Created again, it starts from nothing.
  ASSERT_TRUE(devices.create());
  EXPECT_EQ(2, devices.count());
  EXPECT_EQ(1, test::liveDirectInputCount());
}

TEST_F(InputDevicesTest, KeyMessagesOfThePumpReachTheButtons) {
  ASSERT_TRUE(devices.create());
  frame(1.0);
  PostMessageA(window.handle(), WM_KEYDOWN, 'W', 0);
  PostMessageA(window.handle(), WM_LBUTTONDOWN, 0, 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // Dispatching a message only feeds the fake devices; the key still needs one frame to be read
  // and another to fire.
  frame(1.1);
  EXPECT_EQ((Names{"onBtnFwDown"}), frame(1.2));
  // The left button posts no handler, so its default binding to special0 is checked through
  // `down`.
  EXPECT_EQ(1u, buttons.entries[BTN_SPECIAL0].down);
}

// On the SDL backend a game controller is a joystick of the device layer:
// its back button (JOY6) is the default second binding of switchmove, and
// each change reaches the button a frame after the frame that reads it.
TEST_F(InputDevicesTest, AnSdlGameControllersButtonsReachTheVirtualButtons) {
  setDefaultPlatformBackend(PlatformBackend::kSdl, false);
  const int pad = test::attachVirtualJoystick(true, 6, 15, 0);
  // A failed attach or create is kept in `made` and reported at the very end, because an ASSERT
  // here would leave the test before the backend is put back.
  const bool made = pad >= 0 && devices.create();
  if (made) {
    ASSERT_EQ(3, devices.count());
    EXPECT_EQ(INPUT_DEVICE_JOYSTICK, devices.device(2).kind);
    frame(1.0);
    // SDL counts this button as 4 while the bindings call it JOY6, so the renumbering in between
    // is tested as well.
    const int kBack = 4;  // SDL's number of the pad's back button
    test::setVirtualJoystickButton(pad, kBack, true);
    EXPECT_TRUE(frame(1.1).empty());
    EXPECT_EQ((Names{"onSetMoveModeDown"}), frame(1.2));
    EXPECT_EQ(1u, buttons.entries[BTN_SWITCHMOVE].down);
    test::setVirtualJoystickButton(pad, kBack, false);
    frame(1.3);
    EXPECT_EQ((Names{"onSetMoveModeUp"}), frame(1.4));
    EXPECT_EQ(0u, buttons.entries[BTN_SWITCHMOVE].down);
  }
  // The devices go first, while the joystick and the backend they were made on still exist.
  devices.releaseAll();
  test::detachVirtualJoysticks();
  setDefaultPlatformBackend(PlatformBackend::kHeadless, false);
  EXPECT_TRUE(made);
}

}  // namespace direct_input_devices_tests
