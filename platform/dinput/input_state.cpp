#include "platform/dinput/input_state.h"

#include "platform/dinput/device.h"
#include "platform/dinput/message_feed.h"
#include "platform/host_backend.h"
#include "platform/platform_backend.h"

namespace platform {
namespace dinput {

void addDevices(InputState& s, const std::vector<InputDeviceDescription>& devices) {
  s.attached.clear();
  uint32_t index = 0;
  for (const auto& d : devices) {
    Attached a;
    a.description = d;
    a.instance = GUID{0x6F1D2B60u + index, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0, 0, 0}};
    a.product = GUID{0x00000000u + kindOf(d.devType), 0, 0, {'P', 'I', 'D', 'V', 'I', 'D', 0, 0}};
    s.attached.push_back(a);
    ++index;
  }
}

void refreshJoysticks(InputState& s) {
  if (platformBackend() != PlatformBackend::kSdl) {
    s.sourceJoysticks.clear();
    return;
  }
  if (!s.joysticksTried) {
    s.joysticksTried = true;
    std::string why;
    s.joysticks = makeHostJoysticks(&why);
    if (!s.joysticks) platformReportOnce("joysticks", "No joysticks (" + why + ")");
  }
  s.sourceJoysticks.clear();
  if (!s.joysticks) return;
  for (const JoystickSource::Joystick& j : s.joysticks->attached()) {
    Attached a;
    a.description = {DI8DEVTYPE_JOYSTICK, j.name, j.name, j.axes, j.buttons, j.hats};
    a.instance = GUID{0x6F1E0000u + uint32_t(j.id), 0xD5A0, 0x11CF,
                      {0xBF, 0xC7, 0x44, 0x45, 0x53, 'J', 0, 0}};
    a.product = GUID{DI8DEVTYPE_JOYSTICK, 0, 0, {'P', 'I', 'D', 'V', 'I', 'D', 0, 0}};
    a.joystick = j.id;
    s.sourceJoysticks.push_back(a);
  }
}

std::vector<InputDeviceDescription> defaultDevices() {
  return {{DI8DEVTYPE_MOUSE, "Mouse", "Mouse", 3, 3},
          {DI8DEVTYPE_KEYBOARD, "Keyboard", "Keyboard", 0, 128}};
}

InputState& st() {
  // Never destroyed: devices may be released from static destructors.
  static InputState* s = [] {
    auto* made = new InputState();
    addDevices(*made, defaultDevices());
    registerMessageFeed();
    return made;
  }();
  return *s;
}

HRESULT enter(DirectInputCall call, uint32_t device) {
  InputState& s = st();
  s.calls.add(uint32_t(call), device);
  if (s.failures.empty()) return DI_OK;
  const std::string& name = s.calls.names[device];
  HRESULT any = DI_OK;
  for (const Failure& f : s.failures) {
    if (f.call != call) continue;
    if (!f.name.empty() && f.name == name) return f.result;
    if (f.name.empty()) any = f.result;
  }
  return any;
}

int feedKind(uint32_t kind, uint32_t offset, uint32_t data) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  int taken = 0;
  for (Device* d : st().devices) {
    if (d->kind() == kind && d->feed(offset, data)) ++taken;
  }
  return taken;
}

void pollJoysticks() {
  InputState& s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!s.joysticks) return;
  s.joysticks->poll([&](int id, uint32_t offset, uint32_t data) {
    for (Device* d : s.devices) {
      if (d->joystick() == id) d->feed(offset, data);
    }
  });
}

}  // namespace dinput
}  // namespace platform
