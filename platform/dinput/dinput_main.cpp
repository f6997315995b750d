// The DirectInput object: the list of attached devices (one mouse and one
// keyboard unless a test says otherwise, then the joysticks of the SDL
// backend) and the devices made of them.
#include "platform/dinput.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dinput/device.h"
#include "platform/dinput/input_state.h"

namespace platform {

bool operator==(const GUID& a, const GUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

const DIDATAFORMAT c_dfDIMouse{sizeof(DIDATAFORMAT), 24, 0x2, 16, 7};
const DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), 24, 0x0, 256, 256};
const DIDATAFORMAT c_dfDIJoystick{sizeof(DIDATAFORMAT), 24, 0x1, 80, 44};
// Our own identity for the one interface this layer hands out.
const GUID IID_IDirectInput8A{0x44490800, 0x0008, 0x0001, {'D', 'I', 'N', 'P', 'U', 'T', '8', 'A'}};

namespace dinput {
namespace {

bool inClass(uint32_t deviceClass, uint32_t kind) {
  switch (deviceClass) {
    case DI8DEVCLASS_ALL:
      return true;
    case DI8DEVCLASS_POINTER:
      return kind == DI8DEVTYPE_MOUSE;
    case DI8DEVCLASS_KEYBOARD:
      return kind == DI8DEVTYPE_KEYBOARD;
    case DI8DEVCLASS_GAMECTRL:
      return kind >= DI8DEVTYPE_JOYSTICK && kind <= DI8DEVTYPE_DRIVING;
    default:
      return false;
  }
}

void copyText(char (&target)[260], const std::string& text) {
  std::strncpy(target, text.c_str(), sizeof target - 1);
  target[sizeof target - 1] = 0;
}

class DirectInputObject final : public IDirectInput8A {
 public:
  DirectInputObject() { ++st().liveObjects; }

  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    return ++m_refs;
  }

  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    uint32_t left = --m_refs;
    if (left == 0) {
      --st().liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref,
                      uint32_t flags) override {
    std::vector<DIDEVICEINSTANCEA> list;
    {
      std::lock_guard<std::recursive_mutex> g(st().lock);
      if (HRESULT hr = enter(DirectInputCall::EnumDevices, 0)) return hr;
      if (!callback) return DIERR_INVALIDPARAM;
      refreshJoysticks(st());
      std::vector<const Attached*> all;
      for (const Attached& a : st().attached) all.push_back(&a);
      for (const Attached& a : st().sourceJoysticks) all.push_back(&a);
      for (const Attached* attached : all) {
        const Attached& a = *attached;
        if (!inClass(deviceClass, kindOf(a.description.devType))) continue;
        DIDEVICEINSTANCEA d;
        d.guidInstance = a.instance;
        d.guidProduct = a.product;
        d.dwDevType = a.description.devType;
        copyText(d.tszInstanceName, a.description.instanceName);
        copyText(d.tszProductName, a.description.productName);
        list.push_back(d);
      }
    }
    for (const auto& d : list) {
      if (callback(&d, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** device,
                       void* outer) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    const Attached* found = nullptr;
    for (const Attached& a : st().attached) {
      if (a.instance == instance) found = &a;
    }
    for (const Attached& a : st().sourceJoysticks) {
      if (a.instance == instance) found = &a;
    }
    const uint32_t name = found ? st().calls.nameId(found->description.instanceName) : 0;
    if (HRESULT hr = enter(DirectInputCall::CreateDevice, name)) {
      return hr;
    }
    if (!device) return DIERR_POINTER;
    *device = nullptr;
    if (outer) return DIERR_NOINTERFACE;
    if (!found) return DIERR_DEVICENOTREG;
    auto* made = new Device(*found);
    st().devices.push_back(made);
    *device = made;
    return DI_OK;
  }

 private:
  ~DirectInputObject() override = default;
  uint32_t m_refs = 1;
};

}  // namespace
}  // namespace dinput

HRESULT DirectInput8Create(void* instance, uint32_t version, const GUID& iid, void** out,
                           void* outer) {
  std::lock_guard<std::recursive_mutex> g(dinput::st().lock);
  if (HRESULT hr = dinput::enter(test::DirectInputCall::Create, 0)) return hr;
  if (!out) return DIERR_POINTER;
  *out = nullptr;
  if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version < DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (iid != IID_IDirectInput8A || outer) return DIERR_NOINTERFACE;
  *out = static_cast<IDirectInput8A*>(new dinput::DirectInputObject());
  return DI_OK;
}

}  // namespace platform
