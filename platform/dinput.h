// DirectInput 8 over this platform's input. The DirectInput object lists the
// attached devices (one mouse and one keyboard unless a test says otherwise,
// and on the SDL backend the game controllers and joysticks SDL finds, as
// joysticks); a device works in buffered mode: its records come from the key
// and mouse messages that the window pump dispatches (the devices observe
// the window service), from the joysticks each time their device is polled,
// or from tests, and wait in a buffer of the size the caller set, which
// answers DI_BUFFEROVERFLOW once it had to drop records. The implementation
// is in platform/dinput/: the object, the device, the keyboard's and the
// mouse's records, the message feed and the test hooks. Implemented: enumeration,
// device creation, capabilities, objects, cooperative level, the three
// standard data formats, the buffer size, acquisition, Poll and
// GetDeviceData. Only recorded: the cooperative level (no other program
// competes for a device; an exclusive mouse still moves the system cursor).
// Refused: immediate state reads, force feedback and action maps are not
// offered at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/window.h"

namespace platform {

struct GUID {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Results. The standard codes E_NOINTERFACE, E_POINTER, E_FAIL and
// E_NOTIMPL appear here under DirectInput names.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
constexpr HRESULT DI_SETTINGSNOTSAVED = 0x0000000B;
constexpr HRESULT DI_WRITEPROTECT = 0x00000013;
constexpr HRESULT DIERR_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT DIERR_POINTER = int32_t(0x80004003u);
constexpr HRESULT DIERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DIERR_UNSUPPORTED = int32_t(0x80004001u);
constexpr HRESULT DIERR_DEVICENOTREG = int32_t(0x80040154u);
constexpr HRESULT DIERR_NOTBUFFERED = int32_t(0x80040207u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = int32_t(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = int32_t(0x8007000Cu);
constexpr HRESULT DIERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT DIERR_NOTINITIALIZED = int32_t(0x80070015u);
constexpr HRESULT DIERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DIERR_ACQUIRED = int32_t(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = int32_t(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = int32_t(0x80070481u);

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// Device classes of EnumDevices and device types (the low byte of dwDevType).
constexpr uint32_t DI8DEVCLASS_ALL = 0;
constexpr uint32_t DI8DEVCLASS_POINTER = 2;
constexpr uint32_t DI8DEVCLASS_KEYBOARD = 3;
constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
constexpr uint32_t DIEDFL_ALLDEVICES = 0;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
constexpr uint32_t DI8DEVTYPE_MOUSE = 0x12;
constexpr uint32_t DI8DEVTYPE_KEYBOARD = 0x13;
constexpr uint32_t DI8DEVTYPE_JOYSTICK = 0x14;
constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;
constexpr uint32_t DI8DEVTYPE_DRIVING = 0x16;

constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;

constexpr uint32_t DIDFT_ALL = 0;
constexpr uint32_t DIDFT_AXIS = 0x3;
constexpr uint32_t DIDFT_BUTTON = 0xC;
constexpr uint32_t DIDFT_POV = 0x10;
constexpr uint32_t DIDC_ATTACHED = 0x1;

constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;
constexpr uint32_t DISCL_BACKGROUND = 0x8;

constexpr uint32_t DIPROP_BUFFERSIZE = 1;
constexpr uint32_t DIPH_DEVICE = 0;
constexpr uint32_t DIGDD_PEEK = 0x1;
// The largest device buffer this layer accepts.
constexpr uint32_t kMaxInputBufferSize = 4096;

// Key codes: the keyboard's scan codes, extended keys with bit 7 set.
constexpr uint32_t DIK_ESCAPE = 0x01;
constexpr uint32_t DIK_1 = 0x02;  // DIK_2 .. DIK_9 follow, then DIK_0
constexpr uint32_t DIK_0 = 0x0B;
constexpr uint32_t DIK_MINUS = 0x0C;
constexpr uint32_t DIK_EQUALS = 0x0D;
constexpr uint32_t DIK_BACK = 0x0E;
constexpr uint32_t DIK_TAB = 0x0F;
constexpr uint32_t DIK_Q = 0x10;
constexpr uint32_t DIK_W = 0x11;
constexpr uint32_t DIK_E = 0x12;
constexpr uint32_t DIK_R = 0x13;
constexpr uint32_t DIK_T = 0x14;
constexpr uint32_t DIK_Y = 0x15;
constexpr uint32_t DIK_U = 0x16;
constexpr uint32_t DIK_I = 0x17;
constexpr uint32_t DIK_O = 0x18;
constexpr uint32_t DIK_P = 0x19;
constexpr uint32_t DIK_LBRACKET = 0x1A;
constexpr uint32_t DIK_RBRACKET = 0x1B;
constexpr uint32_t DIK_RETURN = 0x1C;
constexpr uint32_t DIK_LCONTROL = 0x1D;
constexpr uint32_t DIK_A = 0x1E;
constexpr uint32_t DIK_S = 0x1F;
constexpr uint32_t DIK_D = 0x20;
constexpr uint32_t DIK_F = 0x21;
constexpr uint32_t DIK_G = 0x22;
constexpr uint32_t DIK_H = 0x23;
constexpr uint32_t DIK_J = 0x24;
constexpr uint32_t DIK_K = 0x25;
constexpr uint32_t DIK_L = 0x26;
constexpr uint32_t DIK_SEMICOLON = 0x27;
constexpr uint32_t DIK_APOSTROPHE = 0x28;
constexpr uint32_t DIK_GRAVE = 0x29;
constexpr uint32_t DIK_LSHIFT = 0x2A;
constexpr uint32_t DIK_BACKSLASH = 0x2B;
constexpr uint32_t DIK_Z = 0x2C;
constexpr uint32_t DIK_X = 0x2D;
constexpr uint32_t DIK_C = 0x2E;
constexpr uint32_t DIK_V = 0x2F;
constexpr uint32_t DIK_B = 0x30;
constexpr uint32_t DIK_N = 0x31;
constexpr uint32_t DIK_M = 0x32;
constexpr uint32_t DIK_COMMA = 0x33;
constexpr uint32_t DIK_PERIOD = 0x34;
constexpr uint32_t DIK_SLASH = 0x35;
constexpr uint32_t DIK_RSHIFT = 0x36;
constexpr uint32_t DIK_MULTIPLY = 0x37;
constexpr uint32_t DIK_LMENU = 0x38;
constexpr uint32_t DIK_SPACE = 0x39;
constexpr uint32_t DIK_CAPITAL = 0x3A;
constexpr uint32_t DIK_F1 = 0x3B;  // DIK_F2 .. DIK_F10 follow
constexpr uint32_t DIK_F4 = 0x3E;
constexpr uint32_t DIK_NUMLOCK = 0x45;
constexpr uint32_t DIK_SCROLL = 0x46;
constexpr uint32_t DIK_NUMPAD7 = 0x47;
constexpr uint32_t DIK_NUMPAD8 = 0x48;
constexpr uint32_t DIK_NUMPAD9 = 0x49;
constexpr uint32_t DIK_SUBTRACT = 0x4A;
constexpr uint32_t DIK_NUMPAD4 = 0x4B;
constexpr uint32_t DIK_NUMPAD5 = 0x4C;
constexpr uint32_t DIK_NUMPAD6 = 0x4D;
constexpr uint32_t DIK_ADD = 0x4E;
constexpr uint32_t DIK_NUMPAD1 = 0x4F;
constexpr uint32_t DIK_NUMPAD2 = 0x50;
constexpr uint32_t DIK_NUMPAD3 = 0x51;
constexpr uint32_t DIK_NUMPAD0 = 0x52;
constexpr uint32_t DIK_DECIMAL = 0x53;
constexpr uint32_t DIK_F11 = 0x57;
constexpr uint32_t DIK_F12 = 0x58;
constexpr uint32_t DIK_NUMPADENTER = 0x9C;
constexpr uint32_t DIK_RCONTROL = 0x9D;
constexpr uint32_t DIK_DIVIDE = 0xB5;
constexpr uint32_t DIK_RMENU = 0xB8;
constexpr uint32_t DIK_PAUSE = 0xC5;
constexpr uint32_t DIK_HOME = 0xC7;
constexpr uint32_t DIK_UP = 0xC8;
constexpr uint32_t DIK_PRIOR = 0xC9;
constexpr uint32_t DIK_LEFT = 0xCB;
constexpr uint32_t DIK_RIGHT = 0xCD;
constexpr uint32_t DIK_END = 0xCF;
constexpr uint32_t DIK_DOWN = 0xD0;
constexpr uint32_t DIK_NEXT = 0xD1;
constexpr uint32_t DIK_INSERT = 0xD2;
constexpr uint32_t DIK_DELETE = 0xD3;
constexpr uint32_t DIK_LWIN = 0xDB;
constexpr uint32_t DIK_RWIN = 0xDC;

// Byte offsets in the standard mouse state (three axes, then four button
// bytes) and joystick state (axes at 0 and 4, sliders at 24, buttons from 48).
constexpr uint32_t DIMOFS_X = 0;
constexpr uint32_t DIMOFS_Y = 4;
constexpr uint32_t DIMOFS_Z = 8;
constexpr uint32_t DIMOFS_BUTTON0 = 12;
constexpr uint32_t DIJOFS_X = 0;
constexpr uint32_t DIJOFS_Y = 4;
constexpr uint32_t DIJOFS_SLIDER0 = 24;
constexpr uint32_t DIJOFS_BUTTON0 = 48;

struct DIDEVICEINSTANCEA {
  uint32_t dwSize = sizeof(DIDEVICEINSTANCEA);
  GUID guidInstance;
  GUID guidProduct;
  uint32_t dwDevType = 0;
  char tszInstanceName[260] = {};
  char tszProductName[260] = {};
};

struct DIDEVICEOBJECTINSTANCEA {
  uint32_t dwSize = sizeof(DIDEVICEOBJECTINSTANCEA);
  uint32_t dwOfs = 0;
  uint32_t dwType = 0;  // DIDFT_AXIS, DIDFT_BUTTON or DIDFT_POV
  uint32_t dwFlags = 0;
  char tszName[260] = {};
};

// The capabilities record: eleven 32-bit fields, 44 bytes.
struct DIDEVCAPS {
  uint32_t dwSize = 0;
  uint32_t dwFlags = 0;
  uint32_t dwDevType = 0;
  uint32_t dwAxes = 0;
  uint32_t dwButtons = 0;
  uint32_t dwPOVs = 0;
  uint32_t dwFFSamplePeriod = 0;
  uint32_t dwFFMinTimeResolution = 0;
  uint32_t dwFirmwareRevision = 0;
  uint32_t dwHardwareRevision = 0;
  uint32_t dwFFDriverVersion = 0;
};
static_assert(sizeof(DIDEVCAPS) == 44, "the capabilities record is 44 bytes");

// A data format: only the three standard ones below exist.
struct DIDATAFORMAT {
  uint32_t dwSize;
  uint32_t dwObjSize;
  uint32_t dwFlags;
  uint32_t dwDataSize;  // bytes of the device state
  uint32_t dwNumObjs;
};
extern const DIDATAFORMAT c_dfDIMouse;     // three axes, four buttons: 16 bytes
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes
extern const DIDATAFORMAT c_dfDIJoystick;  // axes, sliders, POVs, 32 buttons: 80 bytes

struct DIPROPHEADER {
  uint32_t dwSize = 0;
  uint32_t dwHeaderSize = sizeof(DIPROPHEADER);
  uint32_t dwObj = 0;
  uint32_t dwHow = DIPH_DEVICE;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  uint32_t dwData = 0;
};

// One buffered record. The fields are those of the platform's record; its
// size differs from the 20 bytes of a 32-bit build, so callers pass
// sizeof(DIDEVICEOBJECTDATA). Like the platform's, it is a plain record
// without initial values, so a reader's buffer of hundreds of records costs
// nothing to set up every frame; `{}` zeroes one.
struct DIDEVICEOBJECTDATA {
  uint32_t dwOfs;        // the byte offset of the input in the device state
  uint32_t dwData;       // axes: signed motion; buttons and keys: bit 7 down
  uint32_t dwTimeStamp;  // GetTickCount when the record arrived
  uint32_t dwSequence;   // increasing over all devices
  uintptr_t uAppData;
};

// The action record of an action map; the engine's device-input tables
// keep their entries in it.
struct DIACTIONA {
  uintptr_t uAppData = 0;
  uint32_t dwSemantic = 0;
  uint32_t dwFlags = 0;
  const char* lptszActionName = nullptr;
  GUID guidInstance;
  uint32_t dwObjID = 0;
  uint32_t dwHow = 0;
};

using LPDIENUMDEVICESCALLBACKA = int (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = int (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

class IDirectInputDevice8A {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref,
                              uint32_t flags) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT Poll() = 0;
  // Moves up to *inOut buffered records into `records` (or drops them when
  // `records` is null), oldest first; *inOut becomes the number moved.
  virtual HRESULT GetDeviceData(uint32_t recordSize, DIDEVICEOBJECTDATA* records,
                                uint32_t* inOut, uint32_t flags) = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref,
                              uint32_t flags) = 0;
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** device,
                               void* outer) = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};

extern const GUID IID_IDirectInput8A;

HRESULT DirectInput8Create(void* instance, uint32_t version, const GUID& iid, void** out,
                           void* outer);

namespace test {

struct InputDeviceDescription {
  uint32_t devType = DI8DEVTYPE_KEYBOARD;  // 0x12 .. 0x16, or anything else
  std::string instanceName;
  std::string productName;
  uint32_t axes = 0;
  uint32_t buttons = 0;
  uint32_t povs = 0;  // a joystick's hats, at most 4
};

// The attached devices in the order EnumDevices reports them.
void setInputDevices(const std::vector<InputDeviceDescription>& devices);
// One mouse ("Mouse") and one keyboard ("Keyboard"), no failures, the key
// state all up. Live objects stay alive.
void resetDirectInput();

enum class DirectInputCall {
  Create,
  EnumDevices,
  CreateDevice,
  GetCapabilities,
  EnumObjects,
  SetCooperativeLevel,
  SetDataFormat,
  SetProperty,
  Acquire,
  Poll,
  GetDeviceData,
};
// From now on the call answers `result` (for the device of that instance
// name, or every device when the name is empty); DI_OK clears the failure.
void failDirectInputCall(DirectInputCall call, HRESULT result,
                         const std::string& instanceName = std::string());

// A record for every acquired device of that type, as if the input had
// happened now; the number of devices that buffered it.
int feedInputRecord(uint32_t devType, uint32_t offset, uint32_t data);
// Relative mouse motion: the system cursor moves with it.
void moveMouse(int dx, int dy);
void turnMouseWheel(int delta);
void pressMouseButton(int button, bool down);
void pressInputKey(uint32_t keyCode, bool down);

struct InputDeviceState {
  bool live = false;
  bool acquired = false;
  HWND window = nullptr;
  uint32_t cooperativeFlags = 0;
  const DIDATAFORMAT* format = nullptr;
  uint32_t bufferSize = 0;
  int buffered = 0;
};
// The first live device of that instance name.
InputDeviceState inputDeviceState(const std::string& instanceName);
int liveInputDeviceCount();
int liveDirectInputCount();
// "Create", "EnumDevices", "<instance name>.Acquire", ... in call order: the
// latest 8,192 since the last clear.
std::vector<std::string> directInputCalls();
void clearDirectInputCalls();

}  // namespace test
}  // namespace platform
