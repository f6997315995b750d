// DirectInput of the platform layer: the device list, the set-up calls and
// their refusals, the device buffer with its overflow, records made from the
// messages the pump dispatches, and the mouse speed of SystemParametersInfo.
#include "platform/dinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/system_parameters.h"
#include "platform/window.h"
#include "tests/platform/dinput/dinput_fixture.h"

using namespace platform;

namespace {

TEST_F(DirectInputTest, ByDefaultAMouseAndAKeyboard) {
  auto all = listed();
  ASSERT_EQ(2u, all.size());
  EXPECT_STREQ("Mouse", all[0].tszInstanceName);
  EXPECT_EQ(DI8DEVTYPE_MOUSE, all[0].dwDevType & 0xFF);
  EXPECT_STREQ("Keyboard", all[1].tszInstanceName);
  EXPECT_EQ(DI8DEVTYPE_KEYBOARD, all[1].dwDevType & 0xFF);
  EXPECT_NE(all[0].guidInstance, all[1].guidInstance);
  EXPECT_EQ(1u, listed(DI8DEVCLASS_KEYBOARD).size());
  EXPECT_EQ(0u, listed(DI8DEVCLASS_GAMECTRL).size());
}

TEST_F(DirectInputTest, ScriptedDevicesAreListedInOrder) {
  test::setInputDevices({{DI8DEVTYPE_JOYSTICK, "Stick", "Stick Pro", 2, 8},
                         {DI8DEVTYPE_GAMEPAD, "Pad", "Pad", 2, 10},
                         {DI8DEVTYPE_KEYBOARD, "Keys", "Keys", 0, 101}});
  auto all = listed();
  ASSERT_EQ(3u, all.size());
  EXPECT_STREQ("Stick", all[0].tszInstanceName);
  EXPECT_STREQ("Stick Pro", all[0].tszProductName);
  EXPECT_STREQ("Pad", all[1].tszInstanceName);
  EXPECT_EQ(2u, listed(DI8DEVCLASS_GAMECTRL).size());
  EXPECT_EQ(0u, listed(DI8DEVCLASS_POINTER).size());
  test::setInputDevices({});
  EXPECT_TRUE(listed().empty());
}

TEST_F(DirectInputTest, CreateRefusesWhatItCannotHonour) {
  void* out = nullptr;
  EXPECT_EQ(DIERR_BETADIRECTINPUTVERSION,
            DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr));
  EXPECT_EQ(DIERR_OLDDIRECTINPUTVERSION,
            DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr));
  EXPECT_EQ(DIERR_NOINTERFACE, DirectInput8Create(nullptr, 0x0800, GUID{}, &out, nullptr));
  EXPECT_EQ(DIERR_POINTER, DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr));
  EXPECT_EQ(nullptr, out);
  test::failDirectInputCall(test::DirectInputCall::Create, DIERR_OUTOFMEMORY);
  EXPECT_EQ(DIERR_OUTOFMEMORY, DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr));
  EXPECT_EQ(1, test::liveDirectInputCount());  // only the fixture's
  IDirectInputDevice8A* d = nullptr;
  EXPECT_EQ(DIERR_DEVICENOTREG, di->CreateDevice(GUID{}, &d, nullptr));
  EXPECT_EQ(nullptr, d);
}

TEST_F(DirectInputTest, SetUpCallsCheckTheirArguments) {
  test::setInputDevices({{DI8DEVTYPE_GAMEPAD, "Pad", "Pad", 2, 10},
                         {DI8DEVTYPE_JOYSTICK, "Stick", "Stick", 2, 8}});
  IDirectInputDevice8A* pad = open("Pad");
  ASSERT_NE(nullptr, pad);
  DIDEVCAPS caps;
  EXPECT_EQ(DIERR_INVALIDPARAM, pad->GetCapabilities(&caps));  // size not set
  caps.dwSize = sizeof(DIDEVCAPS);
  EXPECT_EQ(DI_OK, pad->GetCapabilities(&caps));
  EXPECT_EQ(DI8DEVTYPE_GAMEPAD, caps.dwDevType);
  EXPECT_EQ(10u, caps.dwButtons);
  // A gamepad has no standard format of its own; the mouse's does not fit it.
  EXPECT_EQ(DIERR_INVALIDPARAM, pad->SetDataFormat(nullptr));
  EXPECT_EQ(DIERR_INVALIDPARAM, pad->SetDataFormat(&c_dfDIMouse));
  EXPECT_EQ(DIERR_INVALIDPARAM, pad->Acquire());  // no format yet
  EXPECT_EQ(DIERR_INVALIDPARAM, pad->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));

  IDirectInputDevice8A* stick = open("Stick");
  ASSERT_NE(nullptr, stick);
  EXPECT_EQ(DI_OK, stick->SetDataFormat(&c_dfDIJoystick));
  DIPROPDWORD p;
  p.dwData = 40;
  EXPECT_EQ(DIERR_INVALIDPARAM, stick->SetProperty(DIPROP_BUFFERSIZE, &p.diph));  // sizes unset
  p.diph.dwSize = sizeof(DIPROPDWORD);
  EXPECT_EQ(DIERR_UNSUPPORTED, stick->SetProperty(99, &p.diph));
  EXPECT_EQ(DI_OK, stick->SetProperty(DIPROP_BUFFERSIZE, &p.diph));
  EXPECT_EQ(DI_OK, stick->Acquire());
  EXPECT_EQ(DI_NOEFFECT, stick->Acquire());
  EXPECT_EQ(DIERR_ACQUIRED, stick->SetDataFormat(&c_dfDIJoystick));
  std::vector<DIDEVICEOBJECTINSTANCEA> objects;
  EXPECT_EQ(DI_OK, stick->EnumObjects(
                       [](const DIDEVICEOBJECTINSTANCEA* o, void* ref) {
                         static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(ref)->push_back(*o);
                         return DIENUM_CONTINUE;
                       },
                       &objects, DIDFT_ALL));
  ASSERT_EQ(10u, objects.size());
  EXPECT_EQ(DIJOFS_BUTTON0, objects[2].dwOfs);
}

TEST_F(DirectInputTest, InjectedFailuresHitTheNamedDeviceOrAll) {
  test::failDirectInputCall(test::DirectInputCall::GetCapabilities, DIERR_NOTINITIALIZED, "Mouse");
  IDirectInputDevice8A* mouse = open("Mouse");
  IDirectInputDevice8A* keys = open("Keyboard");
  DIDEVCAPS caps;
  caps.dwSize = sizeof(DIDEVCAPS);
  EXPECT_EQ(DIERR_NOTINITIALIZED, mouse->GetCapabilities(&caps));
  EXPECT_EQ(DI_OK, keys->GetCapabilities(&caps));
  test::failDirectInputCall(test::DirectInputCall::GetCapabilities, DI_OK, "Mouse");
  EXPECT_EQ(DI_OK, mouse->GetCapabilities(&caps));
  test::failDirectInputCall(test::DirectInputCall::Poll, DIERR_GENERIC);
  EXPECT_EQ(DIERR_GENERIC, mouse->Poll());
  EXPECT_EQ(DIERR_GENERIC, keys->Poll());
  test::clearDirectInputCalls();
  keys->Poll();
  EXPECT_EQ(std::vector<std::string>{"Keyboard.Poll"}, test::directInputCalls());
}

TEST_F(DirectInputTest, TheBufferKeepsItsSizeAndReportsAnOverflow) {
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard, 3);
  ASSERT_NE(nullptr, keys);
  test::advanceFakeClock(0.25);
  const uint32_t codes[] = {DIK_W, DIK_A, DIK_S, DIK_D, DIK_SPACE};
  for (uint32_t c : codes) EXPECT_EQ(c == DIK_D || c == DIK_SPACE ? 0 : 1, test::feedInputRecord(DI8DEVTYPE_KEYBOARD, c, 0x80));
  HRESULT hr = DI_OK;
  auto got = drain(keys, &hr);
  EXPECT_EQ(DI_BUFFEROVERFLOW, hr);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(DIK_W, got[0].dwOfs);
  EXPECT_EQ(DIK_S, got[2].dwOfs);
  EXPECT_EQ(0x80u, got[1].dwData);
  EXPECT_LT(got[0].dwSequence, got[1].dwSequence);
  EXPECT_EQ(GetTickCount(), got[0].dwTimeStamp);
  // The overflow is reported once; the buffer is empty now.
  got = drain(keys, &hr);
  EXPECT_EQ(DI_OK, hr);
  EXPECT_TRUE(got.empty());
  // An offset outside the format is never buffered.
  EXPECT_EQ(0, test::feedInputRecord(DI8DEVTYPE_KEYBOARD, 256, 0x80));
  uint32_t n = 1;
  EXPECT_EQ(DIERR_INVALIDPARAM, keys->GetDeviceData(20, nullptr, &n, 0));  // a 32-bit record size
}

TEST_F(DirectInputTest, OnlyAcquiredBufferedDevicesTakeRecords) {
  IDirectInputDevice8A* mouse = open("Mouse");
  EXPECT_EQ(0, test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_X, 5));
  uint32_t n = 8;
  DIDEVICEOBJECTDATA r[8];
  EXPECT_EQ(DIERR_NOTBUFFERED, mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &n, 0));
  ASSERT_EQ(DI_OK, mouse->SetDataFormat(&c_dfDIMouse));
  ASSERT_EQ(DI_OK, setBuffer(mouse, 8));
  EXPECT_EQ(DIERR_NOTACQUIRED, mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &n, 0));
  ASSERT_EQ(DI_OK, mouse->Acquire());
  // The standard mouse format has four buttons: offset 16 never arrives.
  EXPECT_EQ(0, test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_BUTTON0 + 4, 0x80));
  EXPECT_EQ(1, test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_BUTTON0 + 3, 0x80));
  EXPECT_EQ(DI_OK, mouse->Unacquire());
  EXPECT_TRUE(test::inputDeviceState("Mouse").live);
  EXPECT_EQ(0, test::inputDeviceState("Mouse").buffered);  // unacquiring drops the buffer
}

TEST_F(DirectInputTest, KeyMessagesBecomeKeyRecords) {
  makeWindow();
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard);
  ASSERT_NE(nullptr, keys);
  struct KeyMessage {
    uint32_t message;
    WPARAM vk;
    LPARAM data;
    int records;  // how many the message gives
    uint32_t code;
    uint32_t value;
  };
  const LPARAM repeat = LPARAM(1) << 30;
  const LPARAM extended = LPARAM(1) << 24;
  const KeyMessage cases[] = {
      {WM_KEYDOWN, 'W', 0, 1, DIK_W, 0x80},
      {WM_KEYDOWN, 'W', repeat, 0, 0, 0},  // auto-repeat: no change
      {WM_KEYUP, 'W', 0, 1, DIK_W, 0},
      {WM_KEYUP, 'W', 0, 0, 0, 0},  // already up
      {WM_KEYDOWN, VK_RETURN, 0, 1, DIK_RETURN, 0x80},
      {WM_KEYDOWN, VK_RETURN, extended, 1, DIK_NUMPADENTER, 0x80},
      {WM_KEYDOWN, 0, LPARAM(0x1D) << 16, 1, DIK_LCONTROL, 0x80},  // by scan code
      {WM_SYSKEYDOWN, VK_MENU, 0, 1, DIK_LMENU, 0x80},
      {WM_SYSKEYDOWN, VK_F4, 0, 1, DIK_F4, 0x80},
      {WM_SYSKEYUP, VK_F4, 0, 1, DIK_F4, 0},
      {WM_KEYDOWN, 0xBF, 0, 1, DIK_SLASH, 0x80},
      {WM_KEYDOWN, 0x0C, 0, 0, 0, 0},  // a key without a code
  };
  for (const KeyMessage& c : cases) {
    pump(c.message, c.vk, c.data);
    auto got = drain(keys);
    ASSERT_EQ(size_t(c.records), got.size()) << "vk " << c.vk;
    if (c.records) {
      EXPECT_EQ(c.code, got[0].dwOfs) << "vk " << c.vk;
      EXPECT_EQ(c.value, got[0].dwData) << "vk " << c.vk;
    }
  }
}

TEST_F(DirectInputTest, MouseMessagesBecomeRelativeMotionButtonsAndWheel) {
  makeWindow();
  IDirectInputDevice8A* mouse = ready("Mouse", &c_dfDIMouse);
  ASSERT_NE(nullptr, mouse);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  SetCursorPos(origin.x + 10, origin.y + 10);
  pump(WM_MOUSEMOVE, 0, LPARAM((25 << 16) | 13));  // client (13, 25)
  auto got = drain(mouse);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(DIMOFS_X, got[0].dwOfs);
  EXPECT_EQ(3, int32_t(got[0].dwData));
  EXPECT_EQ(DIMOFS_Y, got[1].dwOfs);
  EXPECT_EQ(15, int32_t(got[1].dwData));
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(origin.x + 13, cursor.x);  // the system cursor moved with the mouse
  EXPECT_EQ(origin.y + 25, cursor.y);
  pump(WM_MOUSEMOVE, 0, LPARAM((25 << 16) | 3));  // leftwards only
  got = drain(mouse);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(-10, int32_t(got[0].dwData));

  pump(WM_LBUTTONDOWN, 0, 0);
  pump(WM_RBUTTONDOWN, 0, 0);
  pump(WM_RBUTTONUP, 0, 0);
  pump(WM_MBUTTONDOWN, 0, 0);
  pump(WM_MOUSEWHEEL, WPARAM(uint16_t(-240)) << 16, 0);
  pump(WM_MOUSEWHEEL, WPARAM(120) << 16, 0);
  got = drain(mouse);
  ASSERT_EQ(6u, got.size());
  const uint32_t offsets[] = {12, 13, 13, 14, 8, 8};
  const int32_t data[] = {0x80, 0x80, 0, 0x80, -240, 120};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(offsets[i], got[i].dwOfs) << i;
    EXPECT_EQ(data[i], int32_t(got[i].dwData)) << i;
  }

  test::moveMouse(-4, 7);
  got = drain(mouse);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(-4, int32_t(got[0].dwData));
  GetCursorPos(&cursor);
  EXPECT_EQ(origin.x - 1, cursor.x);
  EXPECT_EQ(origin.y + 32, cursor.y);
}

TEST_F(DirectInputTest, AForegroundDeviceLosesTheInputWithTheFocus) {
  makeWindow();
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard);
  ASSERT_NE(nullptr, keys);
  EXPECT_EQ(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, test::inputDeviceState("Keyboard").cooperativeFlags);
  test::pressInputKey(DIK_A, true);
  test::activate(window, false);
  EXPECT_FALSE(test::inputDeviceState("Keyboard").acquired);
  HRESULT hr = DI_OK;
  drain(keys, &hr);
  EXPECT_EQ(DIERR_NOTACQUIRED, hr);
  EXPECT_EQ(DIERR_OTHERAPPHASPRIO, keys->Acquire());
  pump(WM_KEYUP, 'A', 0);
  test::activate(window, true);
  EXPECT_EQ(DI_OK, keys->Acquire());
  EXPECT_TRUE(drain(keys).empty());  // what happened meanwhile is gone
}

// A key or button the reader saw go down and never saw released while the
// focus was away is released by the first records after the focus comes
// back; what the reader never saw, and axes, are not.
TEST_F(DirectInputTest, WhatTheReaderSawHeldIsReleasedWhenTheFocusReturns) {
  makeWindow();
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard);
  IDirectInputDevice8A* mouse = ready("Mouse", &c_dfDIMouse);
  ASSERT_NE(nullptr, keys);
  ASSERT_NE(nullptr, mouse);
  struct Feed {
    uint32_t devType, offset, data;
  };
  struct Case {
    const char* what;
    std::vector<Feed> read;    // fed and read before the focus goes
    std::vector<Feed> unread;  // fed, then the focus goes before a read
    std::vector<uint32_t> keyReleases, mouseReleases;
  };
  const Case cases[] = {
      {"a held key", {{DI8DEVTYPE_KEYBOARD, DIK_W, 0x80}}, {}, {DIK_W}, {}},
      {"a key pressed and released", {{DI8DEVTYPE_KEYBOARD, DIK_W, 0x80},
                                      {DI8DEVTYPE_KEYBOARD, DIK_W, 0}}, {}, {}, {}},
      {"two held keys", {{DI8DEVTYPE_KEYBOARD, DIK_S, 0x80}, {DI8DEVTYPE_KEYBOARD, DIK_A, 0x80}},
       {}, {DIK_A, DIK_S}, {}},
      {"a press never read", {}, {{DI8DEVTYPE_KEYBOARD, DIK_D, 0x80}}, {}, {}},
      {"a release never read", {{DI8DEVTYPE_KEYBOARD, DIK_D, 0x80}},
       {{DI8DEVTYPE_KEYBOARD, DIK_D, 0}}, {DIK_D}, {}},
      {"a held button and motion", {{DI8DEVTYPE_MOUSE, DIMOFS_BUTTON0 + 1, 0x80},
                                    {DI8DEVTYPE_MOUSE, DIMOFS_X, 5}}, {}, {},
       {DIMOFS_BUTTON0 + 1}},
  };
  for (const Case& c : cases) {
    for (const Feed& f : c.read) test::feedInputRecord(f.devType, f.offset, f.data);
    drain(keys);
    drain(mouse);
    for (const Feed& f : c.unread) test::feedInputRecord(f.devType, f.offset, f.data);
    test::activate(window, false);
    EXPECT_FALSE(test::inputDeviceState("Keyboard").acquired) << c.what;
    test::activate(window, true);
    for (auto* d : {keys, mouse}) {
      EXPECT_EQ(DI_OK, d->Acquire()) << c.what;
      std::vector<uint32_t> released;
      for (const DIDEVICEOBJECTDATA& r : drain(d)) {
        EXPECT_EQ(0u, r.dwData) << c.what;
        released.push_back(r.dwOfs);
      }
      EXPECT_EQ(d == keys ? c.keyReleases : c.mouseReleases, released) << c.what;
      EXPECT_TRUE(drain(d).empty()) << c.what;  // once only
    }
  }
}

// An acquired device with nothing buffered answers the frame's calls
// without the lock; whatever else holds (records, an overflow, an injected
// failure, a lost focus, a bad argument) must still answer as before.
TEST_F(DirectInputTest, TheIdleFrameCallsAnswerLikeTheOthers) {
  makeWindow();
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard, 1);
  ASSERT_NE(nullptr, keys);
  auto frame = [&](HRESULT acquire, HRESULT poll, HRESULT read, uint32_t records) {
    EXPECT_EQ(acquire, keys->Acquire());
    EXPECT_EQ(poll, keys->Poll());
    DIDEVICEOBJECTDATA r[4];
    uint32_t n = 4;
    EXPECT_EQ(read, keys->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &n, 0));
    if (read >= 0) {
      EXPECT_EQ(records, n);
    }
  };
  test::clearDirectInputCalls();
  frame(DI_NOEFFECT, DI_NOEFFECT, DI_OK, 0);
  EXPECT_EQ((std::vector<std::string>{"Keyboard.Acquire", "Keyboard.Poll",
                                      "Keyboard.GetDeviceData"}),
            test::directInputCalls());

  // One record kept, one dropped: both the record and the overflow arrive,
  // once.
  EXPECT_EQ(1, test::feedInputRecord(DI8DEVTYPE_KEYBOARD, DIK_Q, 0x80));
  EXPECT_EQ(0, test::feedInputRecord(DI8DEVTYPE_KEYBOARD, DIK_W, 0x80));
  frame(DI_NOEFFECT, DI_NOEFFECT, DI_BUFFEROVERFLOW, 1);
  frame(DI_NOEFFECT, DI_NOEFFECT, DI_OK, 0);

  uint32_t n = 4;
  EXPECT_EQ(DIERR_POINTER, keys->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, nullptr, 0));
  EXPECT_EQ(DIERR_INVALIDPARAM, keys->GetDeviceData(20, nullptr, &n, 0));

  test::failDirectInputCall(test::DirectInputCall::GetDeviceData, DIERR_GENERIC, "Keyboard");
  frame(DI_NOEFFECT, DI_NOEFFECT, DIERR_GENERIC, 0);
  test::failDirectInputCall(test::DirectInputCall::GetDeviceData, DI_OK, "Keyboard");
  test::failDirectInputCall(test::DirectInputCall::Acquire, DIERR_NOTINITIALIZED);
  test::failDirectInputCall(test::DirectInputCall::Poll, DIERR_NOTINITIALIZED, "Keyboard");
  frame(DIERR_NOTINITIALIZED, DIERR_NOTINITIALIZED, DI_OK, 0);
  test::resetDirectInput();
  frame(DI_NOEFFECT, DI_NOEFFECT, DI_OK, 0);

  // The focus goes with no other call in between: the next call finds it.
  test::activate(window, false);
  EXPECT_EQ(DIERR_NOTACQUIRED, keys->Poll());
  frame(DIERR_OTHERAPPHASPRIO, DIERR_NOTACQUIRED, DIERR_NOTACQUIRED, 0);
  test::activate(window, true);
  // The reader last saw Q go down: its release is the first record back.
  EXPECT_EQ(DI_OK, keys->Acquire());
  DIDEVICEOBJECTDATA r[4];
  uint32_t back = 4;
  EXPECT_EQ(DI_OK, keys->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &back, 0));
  ASSERT_EQ(1u, back);
  EXPECT_EQ(DIK_Q, r[0].dwOfs);
  EXPECT_EQ(0u, r[0].dwData & 0x80);
  frame(DI_NOEFFECT, DI_NOEFFECT, DI_OK, 0);
  EXPECT_EQ(DI_OK, keys->Unacquire());
  frame(DI_OK, DI_NOEFFECT, DI_OK, 0);
}

// The window pump feeds records on its own thread while the game reads the
// device every frame: every record the device took arrives, once, in order.
TEST_F(DirectInputTest, RecordsFedFromAnotherThreadAllArriveOnce) {
  IDirectInputDevice8A* mouse = ready("Mouse", &c_dfDIMouse, 8);
  ASSERT_NE(nullptr, mouse);
  std::atomic<bool> done{false};
  int taken = 0;
  std::thread pump([&] {
    for (int i = 0; i < 20000; ++i) {
      taken += test::feedInputRecord(DI8DEVTYPE_MOUSE, DIMOFS_X, uint32_t(i));
    }
    done = true;
  });
  int arrived = 0;
  uint32_t lastSequence = 0;
  uint32_t lastData = 0;
  bool inOrder = true;
  for (bool last = false; !last;) {
    last = done;  // one more read once the pump has finished
    EXPECT_EQ(DI_NOEFFECT, mouse->Acquire());
    EXPECT_EQ(DI_NOEFFECT, mouse->Poll());
    DIDEVICEOBJECTDATA r[8];
    uint32_t n = 8;
    const HRESULT hr = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &n, 0);
    ASSERT_TRUE(hr == DI_OK || hr == DI_BUFFEROVERFLOW) << hr;
    for (uint32_t i = 0; i < n; ++i) {
      if (arrived > 0 && (r[i].dwSequence <= lastSequence || r[i].dwData <= lastData)) {
        inOrder = false;
      }
      lastSequence = r[i].dwSequence;
      lastData = r[i].dwData;
      ++arrived;
    }
  }
  pump.join();
  EXPECT_GT(taken, 0);
  EXPECT_EQ(taken, arrived);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(0, test::inputDeviceState("Mouse").buffered);
}

// The call record keeps the latest calls in order, whichever thread made
// them and whether or not they took the lock. The test's thread made the
// process's first call, so it owns the record; the others are stamped into
// it.
TEST_F(DirectInputTest, TheCallRecordKeepsTheLatestCallsOfEveryThread) {
  IDirectInputDevice8A* mouse = ready("Mouse", &c_dfDIMouse);
  IDirectInputDevice8A* keys = ready("Keyboard", &c_dfDIKeyboard);
  ASSERT_TRUE(mouse && keys);
  auto onOtherThread = [](auto call) { std::thread(call).join(); };
  test::clearDirectInputCalls();
  keys->Poll();
  onOtherThread([&] { mouse->Poll(); });
  keys->Acquire();
  onOtherThread([&] { mouse->Acquire(); });
  EXPECT_EQ((std::vector<std::string>{"Keyboard.Poll", "Mouse.Poll", "Keyboard.Acquire",
                                      "Mouse.Acquire"}),
            test::directInputCalls());

  // Only the latest 8,192 calls are kept.
  test::clearDirectInputCalls();
  for (int i = 0; i < 5000; ++i) mouse->Poll();
  for (int i = 0; i < 5000; ++i) keys->Poll();
  std::vector<std::string> calls = test::directInputCalls();
  ASSERT_EQ(8192u, calls.size());
  EXPECT_EQ(3192, std::count(calls.begin(), calls.begin() + 3192, "Mouse.Poll"));
  EXPECT_EQ(5000, std::count(calls.begin() + 3192, calls.end(), "Keyboard.Poll"));
  test::clearDirectInputCalls();
  onOtherThread([&] { mouse->Poll(); });
  for (int i = 0; i < 8191; ++i) keys->Poll();
  calls = test::directInputCalls();
  ASSERT_EQ(8192u, calls.size());
  EXPECT_EQ("Mouse.Poll", calls.front());
  keys->Poll();
  calls = test::directInputCalls();
  ASSERT_EQ(8192u, calls.size());
  EXPECT_EQ(8192, std::count(calls.begin(), calls.end(), "Keyboard.Poll"));

  // This thread and another call at once while a third reads.
  test::clearDirectInputCalls();
  std::atomic<bool> calling{true};
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) {
      mouse->Poll();
      if (i % 100 == 0) mouse->SetDataFormat(nullptr);  // refused
    }
  });
  bool whole = true;
  std::thread reader([&] {
    while (calling) {
      for (const std::string& c : test::directInputCalls()) {
        if (c != "Mouse.Poll" && c != "Keyboard.Poll" && c != "Mouse.SetDataFormat") whole = false;
      }
    }
  });
  for (int i = 0; i < 3000; ++i) keys->Poll();
  other.join();
  calling = false;
  reader.join();
  EXPECT_TRUE(whole);
  calls = test::directInputCalls();
  ASSERT_EQ(5020u, calls.size());
  EXPECT_EQ(3000, std::count(calls.begin(), calls.end(), "Keyboard.Poll"));
  std::vector<std::string> mouseCalls;
  for (const std::string& c : calls) {
    if (c.compare(0, 6, "Mouse.") == 0) mouseCalls.push_back(c);
  }
  ASSERT_EQ(2020u, mouseCalls.size());
  EXPECT_EQ("Mouse.Poll", mouseCalls[0]);
  EXPECT_EQ("Mouse.SetDataFormat", mouseCalls[1]);
  EXPECT_EQ("Mouse.Poll", mouseCalls[101]);
  EXPECT_EQ("Mouse.SetDataFormat", mouseCalls[102]);
}

TEST(SystemParameters, TheMouseSpeedIsAValueOfTheLayer) {
  test::resetSystemParameters();
  int speed = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0));
  EXPECT_EQ(10, speed);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETMOUSESPEED, 0, reinterpret_cast<void*>(intptr_t(17)), 0));
  EXPECT_EQ(17, test::mouseSpeed());
  EXPECT_FALSE(SystemParametersInfoA(SPI_SETMOUSESPEED, 0, reinterpret_cast<void*>(intptr_t(21)), 0));
  EXPECT_FALSE(SystemParametersInfoA(SPI_SETMOUSESPEED, 0, nullptr, 0));
  EXPECT_EQ(1, test::mouseSpeedSetCount());
  test::setMouseSpeedReadFails(true);
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0));
  EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &speed, 0));
  test::resetSystemParameters();
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0));
  EXPECT_EQ(10, speed);
}

}  // namespace
