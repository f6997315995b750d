// The state every DirectInput object and device shares, behind one lock:
// the attached devices, the live devices, the failures tests set, the call
// record and the keys held. Internal to platform/dinput/.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/dinput/call_log.h"
#include "platform/joystick_source.h"

namespace platform {
namespace dinput {

using test::DirectInputCall;
using test::InputDeviceDescription;

struct Attached {
  InputDeviceDescription description;
  GUID instance;
  GUID product;
  int joystick = -1;  // the joystick source's id, for the backend's joysticks
};

struct Failure {
  DirectInputCall call;
  HRESULT result;
  std::string name;
};

class Device;

struct InputState {
  std::recursive_mutex lock;
  std::vector<Attached> attached;
  // The SDL backend's joysticks, listed after the devices above; made at
  // the first listing on that backend.
  std::unique_ptr<JoystickSource> joysticks;
  bool joysticksTried = false;
  std::vector<Attached> sourceJoysticks;
  std::vector<Failure> failures;
  // Whether `failures` has any entry, for the calls that skip the lock.
  std::atomic<bool> anyFailure{false};
  std::vector<Device*> devices;
  CallLog calls;
  int liveObjects = 0;
  uint32_t sequence = 0;
  bool keys[256] = {};
};

// The one state, made at its first use with the default devices (and with
// the window's messages fed to the devices from then on).
InputState& st();

inline uint32_t kindOf(uint32_t devType) { return devType & 0xFF; }

// The attached devices become `devices`, in that order; under the lock.
void addDevices(InputState& s, const std::vector<InputDeviceDescription>& devices);
// One mouse ("Mouse") and one keyboard ("Keyboard").
std::vector<InputDeviceDescription> defaultDevices();
// Lists the backend's joysticks anew (on the SDL backend only); under the
// lock. Each keeps its instance GUID while it stays attached.
void refreshJoysticks(InputState& s);

// Records the call and answers the failure a test set for it, or DI_OK;
// under the lock. `device` is the index of the device's name in the call
// record.
HRESULT enter(DirectInputCall call, uint32_t device);

// Every live device of that kind that takes the record; the count.
int feedKind(uint32_t kind, uint32_t offset, uint32_t data);
// Every change of the backend's joysticks into the devices made of them.
void pollJoysticks();

}  // namespace dinput
}  // namespace platform
