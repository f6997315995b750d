/*
 * Creates DirectInput, sets up the attached devices and turns their buffered records into button
 * transitions and axis motion. The window and the instance must be set before create, because the
 * enumeration callback sets up each device before create returns; a device that fails is released
 * and dropped. On every update, take translates each record's offset to an input id, queues keys
 * and buttons in the device's waiting list and hands axis motion to the sinks at once. InputDevice
 * has no destructor that frees its interface, so releaseAll must do it.
 */
#include "input/direct_input_devices.h"

#include <cmath>
#include <cstring>

#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/log.h"
#include "input/input_actions.h"
#include "input/input_virtual_button.h"
#include "input/input_virtual_pointer.h"
#include "input/input_window_service.h"
#include "platform/clock.h"

using namespace platform;

namespace {

constexpr size_t kDeviceNameMax = 127;

uint32_t kindOfType(uint32_t devType) {
  switch (devType & 0xFF) {
    case DI8DEVTYPE_KEYBOARD:
      return INPUT_DEVICE_KEYBOARD;
    case DI8DEVTYPE_JOYSTICK:
      return INPUT_DEVICE_JOYSTICK;
    case DI8DEVTYPE_GAMEPAD:
      return INPUT_DEVICE_GAMEPAD;
    case DI8DEVTYPE_DRIVING:
      return INPUT_DEVICE_DRIVING;
    default:
      // Mice, and devices of any other type, which are then set up as mice
      // (the device layer refuses them the mouse format).
      return INPUT_DEVICE_MOUSE;
  }
}

int objectFound(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
  static_cast<InputDevice*>(ref)->objects.push_back(*object);
  return DIENUM_CONTINUE;
}

// Looks at no more than 260 bytes, the size of DirectInput's name arrays, so a name without a
// terminator is not read past its array. A 200-character name is then cut to 127.
std::string boundedName(const char* text) {
  std::string name(text, strnlen(text, 260));
  if (name.size() > kDeviceNameMax) name.resize(kDeviceNameMax);
  return name;
}

}  // namespace

const char* InputDevice::kindName() const {
  const uint32_t type = deviceType & 0xFF;
  // Types outside the range are named apart here, though kindOfType gives them the mouse kind.
  // Inside it, kind is 0 to 4 and indexes kNames in the order of InputDeviceKind.
  if (type < DI8DEVTYPE_MOUSE || type > DI8DEVTYPE_DRIVING) return "Unknown device";
  static const char* const kNames[] = {"Mouse", "Keyboard", "Joystick", "Gamepad", "Driving"};
  return kNames[kind];
}

// DirectInput wants the cooperative level, data format and buffer size set before the device is
// acquired, so the first Acquire is left to read. kind must be set already, as it picks the level
// and the format.
bool InputDevice::setUp(InputWindowService* window) {
  wanted = 1;
  bool failed = device == nullptr;
  if (!failed) {
    caps = DIDEVCAPS();
    caps.dwSize = sizeof(DIDEVCAPS);
    const HRESULT hr = device->GetCapabilities(&caps);
    if (FAILED(hr)) {
      release();
      logError("Cannot get device [%s] capabality. Reason: [%s]", kindName(),
               directInputErrorText(hr));
      failed = true;
    }
  }
  if (!failed) {
    const HRESULT hr = device->EnumObjects(objectFound, this, DIDFT_ALL);
    if (FAILED(hr)) {
      release();
      logError("Cannot enumerate device [%s] objects. Reason: [%s]", kindName(),
               directInputErrorText(hr));
      failed = true;
    }
  }
  // release has nulled device if either step above failed, so this runs only for a device that got
  // through both.
  if (device) {
    const bool fullscreen = window && window->isFullscreen();
    // Only a mouse in fullscreen is taken exclusively. With foreground access the device is lost
    // when the window loses focus, and read has to acquire it again.
    const uint32_t share =
        kind == INPUT_DEVICE_MOUSE && fullscreen ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE;
    device->SetCooperativeLevel(window ? window->handle() : nullptr, share | DISCL_FOREGROUND);
  }
  if (failed) return logError("Can't initialize input device [%s]", instanceName.c_str());

  // The format fixes the offsets that the records carry, which the input tables are written for.
  // Gamepads and driving devices have none here; when SetDataFormat fails, addDevice drops the
  // device.
  const DIDATAFORMAT* format = kind == INPUT_DEVICE_MOUSE      ? &c_dfDIMouse
                               : kind == INPUT_DEVICE_KEYBOARD ? &c_dfDIKeyboard
                               : kind == INPUT_DEVICE_JOYSTICK ? &c_dfDIJoystick
                                                               : nullptr;
  if (FAILED(device->SetDataFormat(format))) {
    logInfo("Can't set data format for device [%s]", instanceName.c_str());
    return false;
  }
  DIPROPDWORD size;
  size.diph.dwSize = sizeof(DIPROPDWORD);
  size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  size.diph.dwObj = 0;
  size.diph.dwHow = DIPH_DEVICE;
  // DirectInput buffers nothing by default, and GetDeviceData needs a buffer. This is how many
  // records can collect between two reads.
  size.dwData = kBufferRecords;
  if (FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &size.diph))) {
    logInfo("Can't set input device [%s] buffer size", instanceName.c_str());
    return false;
  }
  return true;
}

bool InputDevice::acquirable() {
  if (!device) return false;
  // The result of Acquire is not looked at, so acquired says that the device was asked for, not
  // that it is held.
  if (wanted && !acquired) {
    device->Acquire();
    acquired = 1;
  } else if (!wanted && acquired) {
    device->Unacquire();
    acquired = 0;
  }
  return true;
}

// Delivery comes before reading, so a transition waits at least until the next read, and a press
// and release that arrive together reach the buttons in separate frames: with an empty list, both
// read in frame 10, the press goes out in 11 and the release in 12. deliver and locked act on
// transitions only; axis motion reaches the sinks either way.
void InputDevice::read(const TimeFrame& frame, bool deliver, bool locked,
                       const InputDeviceSinks& sinks) {
  if (locked) waiting.release();
  if (deliver && !waiting.empty()) {
    const WaitingTransition first = waiting[0];
    waiting.removeAt(0);
    if (sinks.buttons) sinks.buttons->onKey(first.id, first.down != 0, first.timeStamp, frame);
  }
  if (acquirable()) {
    // Repeated on every read, since a foreground device is unacquired when the window loses focus.
    // On a device still held the call has no effect.
    device->Acquire();
    device->Poll();
    DIDEVICEOBJECTDATA records[kReadRecords];
    // Goes in as the room in records and comes back as the number filled.
    uint32_t n = kReadRecords;
    // Anything but DI_OK, an overflow included, leaves the records unread.
    if (device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &n, 0) == DI_OK) {
      if (n > kReadRecords) n = kReadRecords;
      for (uint32_t i = 0; i < n; ++i) take(records[i], sinks);
    }
  }
  if (locked) waiting.release();
}

void InputDevice::take(const DIDEVICEOBJECTDATA& record, const InputDeviceSinks& sinks) {
  const uint32_t id = inputIdFromDeviceOffset(kind, record.dwOfs);
  if (id == INPUT_NONE) return;
  if (id > kLastAxisInput) {
    // DirectInput sets bit 7 of the data for a pressed key or button: 0x80 gives down 1, 0x00
    // gives 0.
    waiting.append(WaitingTransition{id, uint8_t((record.dwData >> 7) & 1), record.dwTimeStamp});
    return;
  }
  // A joystick axis reports positions; only small values count as motion.
  float v = float(int32_t(record.dwData));
  // Larger values are zeroed, not skipped: 32767 reaches the sinks as 0, while 1000 and a mouse
  // step of -3 pass unchanged.
  if (std::fabs(v) > 1000.0f) v = 0.0f;
  if (id == INPUT_MOUSE_Y || id == INPUT_JOY_Y) {
    if (sinks.camera) sinks.camera->add(0.0f, v);
    if (sinks.pointer) sinks.pointer->addMotion(0.0f, v);
  } else if (id == INPUT_SCROLL) {
    if (sinks.buttons) sinks.buttons->scroll(v);
    if (sinks.camera) sinks.camera->addWheel(v);
  } else {
    if (sinks.camera) sinks.camera->add(v, 0.0f);
    if (sinks.pointer) sinks.pointer->addMotion(v, 0.0f);
  }
}

// Can run twice for one device, as when setUp fails and addDevice releases again; the nulled
// pointer makes the second call skip the interface.
void InputDevice::release() {
  if (debugSwitch(DEBUG_RESOURCE_LOG)) logInfo("Release device [%s]", instanceName.c_str());
  objects.clear();
  objects.shrink_to_fit();
  waiting.release();
  if (device) {
    device->Unacquire();
    device->Release();
    device = nullptr;
  }
  acquired = 0;
}

DirectInputDevices::DirectInputDevices() : m_names(inputNames()) {}

DirectInputDevices::~DirectInputDevices() { releaseAll(); }

bool DirectInputDevices::create() {
  releaseAll();
  void* made = nullptr;
  const HRESULT hr =
      DirectInput8Create(m_instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &made, nullptr);
  if (FAILED(hr) || !made) {
    return logError("Cannot initialize DirectInput8. Reason: [%s]", directInputErrorText(hr));
  }
  m_directInput = static_cast<IDirectInput8A*>(made);
  // EnumDevices makes its callbacks before it returns, so m_devices is complete on the next line.
  m_directInput->EnumDevices(DI8DEVCLASS_ALL, enumDevice, this, DIEDFL_ATTACHEDONLY);
  if (m_devices.empty()) return logError("No supported input devices found.");
  logSystem("Found input devices:");
  for (size_t i = 0; i < m_devices.size(); ++i) {
    logSystem("%i: [%s]", int(i), m_devices[i].instanceName.c_str());
  }
  return true;
}

int DirectInputDevices::enumDevice(const DIDEVICEINSTANCEA* instance, void* self) {
  static_cast<DirectInputDevices*>(self)->addDevice(*instance);
  return DIENUM_CONTINUE;
}

void DirectInputDevices::addDevice(const DIDEVICEINSTANCEA& instance) {
  // Growing the vector moves the earlier devices by copying their raw interface pointers, and
  // nothing is released. The reference d holds only until the next growth or the pop_back below.
  m_devices.emplace_back();
  InputDevice& d = m_devices.back();
  d.instanceGuid = instance.guidInstance;
  d.productGuid = instance.guidProduct;
  d.deviceType = instance.dwDevType;
  d.instanceName = boundedName(instance.tszInstanceName);
  d.productName = boundedName(instance.tszProductName);
  const HRESULT hr = m_directInput->CreateDevice(instance.guidInstance, &d.device, nullptr);
  if (FAILED(hr)) {
    logError("Can't create device [%s]. Reason: [%s]", d.instanceName.c_str(),
             directInputErrorText(hr));
    d.device = nullptr;
  }
  d.kind = kindOfType(instance.dwDevType);
  if (!d.setUp(m_window)) {
    d.release();
    m_devices.pop_back();
  }
}

void DirectInputDevices::releaseAll() {
  for (InputDevice& d : m_devices) d.release();
  m_devices.clear();
  m_devices.shrink_to_fit();
  if (m_directInput) {
    m_directInput->Release();
    m_directInput = nullptr;
  }
}

void DirectInputDevices::update(const TimeFrame& frame, bool locked) {
  for (InputDevice& d : m_devices) d.read(frame, true, locked, m_sinks);
}

void DirectInputDevices::flushAll(const TimeFrame& frame) {
  Sleep(100);
  // A device gives at most its buffer per read, so this ends within a few
  // reads; the bound only guards against one that never runs dry.
  constexpr int kMaxReads = 64;
  for (InputDevice& d : m_devices) {
    for (int reads = 0; reads < kMaxReads; ++reads) {
      d.read(frame, false, false, m_sinks);
      // Tested before release empties the list. Transitions left from earlier updates count too,
      // so a device that had some gets at least one more read.
      const bool drained = d.waiting.empty();
      d.waiting.release();
      if (drained) break;
    }
  }
}

const char* directInputErrorText(HRESULT result) {
  // HRESULT is signed; the cast lets failure codes such as 0x80070005 match the unsigned cases.
  switch (uint32_t(result)) {
    case 0x0000000Bu:
      return "The action map was applied to the device, but the settings could not be saved";
    case 0x00000013u:
      return "A SUCCESS code indicating that settings cannot be modified";
    case 0x80004002u:
      return "The specified interface is not supported by the object. This value is equal to "
             "the E_NOINTERFACE standard COM return value";
    case 0x80004003u:
      return "An invalid pointer, usually NULL, was passed as a parameter.";
    case 0x80040154u:
      return "The device or device instance is not registered with Microsoft\xae DirectInput";
    case 0x80040207u:
      return "The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable "
             "buffering.";
    case 0x80070005u:
      return "Another application has a higher priority level, preventing this call from "
             "succeeding";
    case 0x8007000Eu:
      return "The DirectInput subsystem couldn't allocate sufficient memory to complete the "
             "call.";
    case 0x80070015u:
      return "The object has not been initialized";
    case 0x80070057u:
      return "An invalid parameter was passed to the returning function, or the object was "
             "not in a state that permitted the function to be called";
    case 0x800700AAu:
      return "The operation cannot be performed while the device is acquired";
    case 0x8007047Eu:
      logError("Cannot initialize DirectInput8: The application requires a newer version of "
               "DirectInput");
      return "Unknown Error";
    case 0x80070481u:
      logError("Cannot initialize DirectInput8: The application was written for an "
               "unsupported prerelease version of DirectInput");
      return "Unknown Error";
    default:
      return "Unknown Error";
  }
}
