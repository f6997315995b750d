// The DirectInput hooks of the test interface (platform/dinput.h): the
// attached devices, injected failures, input as if it happened now, and
// what the devices and the call record hold.
#include <cstring>
#include <mutex>

#include "platform/dinput.h"
#include "platform/dinput/device.h"
#include "platform/dinput/input_state.h"
#include "platform/dinput/message_feed.h"

namespace platform {
namespace test {

void setInputDevices(const std::vector<InputDeviceDescription>& devices) {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  dinput::addDevices(dinput::st(), devices);
}

void resetDirectInput() {
  dinput::InputState& s = dinput::st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  dinput::addDevices(s, dinput::defaultDevices());
  s.joysticks.reset();
  s.joysticksTried = false;
  s.sourceJoysticks.clear();
  s.failures.clear();
  s.anyFailure.store(false, std::memory_order_release);
  std::memset(s.keys, 0, sizeof s.keys);
}

void failDirectInputCall(DirectInputCall call, HRESULT result, const std::string& instanceName) {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  auto& list = dinput::st().failures;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].call == call && list[i].name == instanceName) {
      list.erase(list.begin() + long(i));
      break;
    }
  }
  if (result != DI_OK) list.push_back(dinput::Failure{call, result, instanceName});
  dinput::st().anyFailure.store(!list.empty(), std::memory_order_release);
}

int feedInputRecord(uint32_t devType, uint32_t offset, uint32_t data) {
  return dinput::feedKind(dinput::kindOf(devType), offset, data);
}

void moveMouse(int dx, int dy) {
  POINT now;
  GetCursorPos(&now);
  SetCursorPos(now.x + dx, now.y + dy);
  dinput::mouseMotion(dx, dy);
}

void turnMouseWheel(int delta) { dinput::mouseWheel(delta); }

void pressMouseButton(int button, bool down) { dinput::mouseButton(button, down); }

void pressInputKey(uint32_t keyCode, bool down) { dinput::keyChange(keyCode, down); }

InputDeviceState inputDeviceState(const std::string& instanceName) {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  for (dinput::Device* d : dinput::st().devices) {
    if (d->name() == instanceName) return d->stateForTest();
  }
  return InputDeviceState();
}

int liveInputDeviceCount() {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  return int(dinput::st().devices.size());
}

int liveDirectInputCount() {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  return dinput::st().liveObjects;
}

std::vector<std::string> directInputCalls() {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  return dinput::st().calls.texts();
}

void clearDirectInputCalls() {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  dinput::st().calls.clear();
}

}  // namespace test
}  // namespace platform
