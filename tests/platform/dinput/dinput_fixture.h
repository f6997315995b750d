// The DirectInput tests' object, the devices they open and the window they
// make, all released when the test ends; on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dinput.h"
#include "platform/window.h"

// In the platform namespace, as the code it tests.
namespace platform {

// Gives each test a DirectInput object made against a freshly reset layer, with helpers that carry
// a device from listing to reading. The usual path is makeWindow, then ready, which finds the
// device by name through open and listed, configures and acquires it; input then comes from pump
// or a test hook and leaves through drain. The window has to come first, because ready sets a
// cooperative level only when one exists. Devices made by open stay in a shared list that TearDown
// releases, so tests must not release them.
class DirectInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::installFakeClock(5.0);
    test::resetDirectInput();
    test::clearMessageQueue();
    void* made = nullptr;
    ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &made,
                                        nullptr));
    di = static_cast<IDirectInput8A*>(made);
  }

  void TearDown() override {
    // Devices go before the object that made them, and the layer is reset after the window is
    // gone, so nothing carries over to the next test.
    for (IDirectInputDevice8A* d : devices) d->Release();
    if (di) di->Release();
    if (window) {
      DestroyWindow(window);
      UnregisterClassA("DirectInputTestWindow");
    }
    test::resetDirectInput();
    test::clearMessageQueue();
    test::removeFakeClock();
  }

  static int collect(const DIDEVICEINSTANCEA* instance, void* ref) {
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*instance);
    return DIENUM_CONTINUE;
  }

  std::vector<DIDEVICEINSTANCEA> listed(uint32_t deviceClass = DI8DEVCLASS_ALL) {
    std::vector<DIDEVICEINSTANCEA> out;
    EXPECT_EQ(DI_OK, di->EnumDevices(deviceClass, collect, &out, DIEDFL_ATTACHEDONLY));
    return out;
  }

  // The device of that instance name, created and kept for the test.
  IDirectInputDevice8A* open(const std::string& name) {
    // The first device with that name wins; an unknown name gives null without a test failure, so
    // callers check the result.
    for (const auto& d : listed()) {
      if (name != d.tszInstanceName) continue;
      IDirectInputDevice8A* device = nullptr;
      EXPECT_EQ(DI_OK, di->CreateDevice(d.guidInstance, &device, nullptr));
      if (device) devices.push_back(device);
      return device;
    }
    return nullptr;
  }

  static HRESULT setBuffer(IDirectInputDevice8A* d, uint32_t records) {
    DIPROPDWORD p;
    p.diph.dwSize = sizeof(DIPROPDWORD);
    p.dwData = records;
    return d->SetProperty(DIPROP_BUFFERSIZE, &p.diph);
  }

  // A device in buffered mode, acquired, ready for records.
  IDirectInputDevice8A* ready(const std::string& name, const DIDATAFORMAT* format,
                              uint32_t records = 40) {
    IDirectInputDevice8A* d = open(name);
    if (!d) return nullptr;
    if (window) {
      EXPECT_EQ(DI_OK, d->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
    }
    // The format comes before Acquire, since an acquired device refuses a new one and a device
    // without one cannot be acquired.
    EXPECT_EQ(DI_OK, d->SetDataFormat(format));
    EXPECT_EQ(DI_OK, setBuffer(d, records));
    EXPECT_EQ(DI_OK, d->Acquire());
    return d;
  }

  static std::vector<DIDEVICEOBJECTDATA> drain(IDirectInputDevice8A* d, HRESULT* result = nullptr) {
    DIDEVICEOBJECTDATA records[64];
    // On input n is the room in the array, on return the number of records written.
    uint32_t n = 64;
    HRESULT hr = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &n, 0);
    if (result) *result = hr;
    // An overflow is a success code, so its records are still returned; a failure gives an empty
    // list.
    if (hr < 0) return {};
    return std::vector<DIDEVICEOBJECTDATA>(records, records + n);
  }

  static LRESULT windowProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
  }

  void makeWindow() {
    WNDCLASSA wc;
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = "DirectInputTestWindow";
    ASSERT_TRUE(RegisterClassA(&wc));
    window = CreateWindowExA(0, "DirectInputTestWindow", "", WS_POPUP, 100, 50, 640, 480);
    ASSERT_NE(nullptr, window);
    test::activate(window, true);
  }

  void pump(uint32_t message, WPARAM wParam, LPARAM lParam) {
    PostMessageA(window, message, wParam, lParam);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  IDirectInput8A* di = nullptr;
  std::vector<IDirectInputDevice8A*> devices;
  HWND window = nullptr;
};

}  // namespace platform
