// The DirectInput object and the attached devices (mouse, keyboard,
// joystick) in buffered mode, and the per-frame read of their records: key
// and button transitions wait in a small list per device and reach the
// virtual buttons one per device per frame; axis motion goes straight to the
// virtual pointer and the camera-motion accumulator, the wheel also to the
// buttons' scroll accumulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/grow_array.h"
#include "platform/dinput.h"

class CameraMotionAccumulator;
class InputVirtualButton;
class InputVirtualPointer;
class InputWindowService;
struct TimeFrame;

// Where the records of a read go.
struct InputDeviceSinks {
  InputVirtualButton* buttons = nullptr;
  InputVirtualPointer* pointer = nullptr;
  CameraMotionAccumulator* camera = nullptr;
};

// A key or button transition waiting to reach the buttons.
struct WaitingTransition {
  uint32_t id;
  uint8_t down;
  uint32_t timeStamp;
};

class InputDevice {
 public:
  static constexpr uint32_t kBufferRecords = 40;
  static constexpr uint32_t kReadRecords = 500;

  InputDevice() = default;
  InputDevice(InputDevice&&) = default;
  InputDevice& operator=(InputDevice&&) = default;

  // "Mouse", "Keyboard", "Joystick", "Gamepad", "Driving" or "Unknown device".
  const char* kindName() const;
  // Capabilities, objects, cooperative level, data format and buffer size;
  // false (logged) when the device cannot be used.
  bool setUp(InputWindowService* window);
  // Acquires a wanted device on first use; true when it has an interface.
  bool acquirable();
  // Delivers at most one waiting transition (with `deliver`), then reads the
  // device's buffered records. While `locked`, transitions are dropped.
  void read(const TimeFrame& frame, bool deliver, bool locked, const InputDeviceSinks& sinks);
  // Unacquires and frees the interface, the objects and the waiting list.
  void release();

  GrowArray<WaitingTransition> waiting;
  platform::DIDEVCAPS caps;
  uint8_t acquired = 0;
  platform::IDirectInputDevice8A* device = nullptr;
  std::vector<platform::DIDEVICEOBJECTINSTANCEA> objects;
  platform::GUID instanceGuid;
  platform::GUID productGuid;
  uint32_t deviceType = 0;
  std::string instanceName;  // at most 127 characters
  std::string productName;   // at most 127 characters
  uint32_t kind = 0;         // InputDeviceKind
  uint8_t wanted = 0;

 private:
  void take(const platform::DIDEVICEOBJECTDATA& record, const InputDeviceSinks& sinks);
};

class DirectInputDevices {
 public:
  DirectInputDevices();
  ~DirectInputDevices();
  DirectInputDevices(const DirectInputDevices&) = delete;
  DirectInputDevices& operator=(const DirectInputDevices&) = delete;

  void setWindow(InputWindowService* window) { m_window = window; }
  void setInstance(void* instance) { m_instance = instance; }
  void setSinks(const InputDeviceSinks& sinks) { m_sinks = sinks; }

  // Starts from nothing: DirectInput, the attached devices, their set-up.
  // False when DirectInput cannot be made or no device is left.
  bool create();
  void releaseAll();
  // Every device in order: one waiting transition, then its new records.
  void update(const TimeFrame& frame, bool locked);
  // Waits 100 ms, then empties every device without delivering anything.
  void flushAll(const TimeFrame& frame);

  bool created() const { return m_directInput != nullptr; }
  int count() const { return int(m_devices.size()); }
  InputDevice& device(int index) { return m_devices[size_t(index)]; }

 private:
  static int enumDevice(const platform::DIDEVICEINSTANCEA* instance, void* self);
  void addDevice(const platform::DIDEVICEINSTANCEA& instance);

  platform::IDirectInput8A* m_directInput = nullptr;
  std::vector<InputDevice> m_devices;
  const char* const* m_names = nullptr;
  InputWindowService* m_window = nullptr;
  void* m_instance = nullptr;
  InputDeviceSinks m_sinks;
};

// The text of a DirectInput result for the log; two version errors also
// log their own error.
const char* directInputErrorText(platform::HRESULT result);
