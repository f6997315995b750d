// The SDL backend's joysticks for DirectInput: every game controller SDL
// knows is read through its mapping, laid out as the usual pad looks to
// DirectInput (left stick X and Y, the triggers as Z and Rz, the right
// stick as Rx and Ry; buttons A, B, X, Y, the shoulders, back, start, the
// stick clicks, guide; the pad's cross as the first hat); any other
// joystick gives its own axes, hats and buttons in order. Each poll reads
// the state SDL keeps and hands over what changed since the last one.
#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/sdl/sdl_host.h"
#include "platform/sdl_library/sdl_library.h"

namespace platform {

namespace {

constexpr uint32_t kAxisOffsets[8] = {0, 4, 8, 12, 16, 20, 24, 28};
constexpr uint32_t kHatOffset = 32;
constexpr uint32_t kButtonOffset = 48;
constexpr int kMaxHats = 4;
constexpr int kMaxButtons = 32;
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

// The controller's axes in the order of the standard state's axes.
constexpr SDL_GameControllerAxis kPadAxes[6] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
constexpr SDL_GameControllerButton kPadButtons[11] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE};

// A hat's SDL bits as hundredths of a degree clockwise from north.
uint32_t hatAngle(uint8_t bits) {
  switch (bits) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

uint32_t buttonValue(bool down) { return down ? 0x80u : 0u; }

class SdlJoysticks : public JoystickSource {
 public:
  ~SdlJoysticks() override {
    for (auto& entry : m_open) close(entry.second);
    if (m_started) sdl::api().QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  }

  bool start(std::string* why) {
    std::string failed;
    if (!sdl::load(&failed)) {
      if (why) *why = "SDL joysticks: " + failed;
      return false;
    }
    // The devices' own focus decides whether a change counts; SDL would
    // drop them whenever none of its windows has the keyboard.
    sdl::api().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The process keeps its own answer to SIGINT and SIGTERM (the joystick
    // service starts SDL's events, which would take them).
    sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl::api().InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
      if (why) *why = std::string("SDL joysticks: ") + sdl::api().GetError();
      return false;
    }
    m_started = true;
    return true;
  }

  std::vector<Joystick> attached() override {
    sdl::api().JoystickUpdate();
    std::vector<Joystick> out;
    std::map<int, Open> kept;
    for (int i = 0; i < sdl::api().NumJoysticks(); ++i) {
      const int id = int(sdl::api().JoystickGetDeviceInstanceID(i));
      if (id < 0) continue;
      auto found = m_open.find(id);
      Open o;
      if (found != m_open.end()) {
        o = found->second;
        m_open.erase(found);
      } else if (!openDevice(i, &o)) {
        continue;
      }
      Joystick j;
      j.id = id;
      const char* name =
          o.pad ? sdl::api().GameControllerName(o.pad) : sdl::api().JoystickName(o.stick);
      j.name = name ? name : "Joystick";
      j.axes = o.pad ? 6 : uint32_t(std::min(sdl::api().JoystickNumAxes(o.stick), 8));
      j.buttons =
          o.pad ? 11 : uint32_t(std::min(sdl::api().JoystickNumButtons(o.stick), kMaxButtons));
      j.hats = o.pad ? 1 : uint32_t(std::min(sdl::api().JoystickNumHats(o.stick), kMaxHats));
      o.last = readState(o);  // changes count from the listing on
      kept[id] = o;
      out.push_back(j);
    }
    // Joysticks gone since the last listing.
    for (auto& entry : m_open) close(entry.second);
    m_open = std::move(kept);
    return out;
  }

  void poll(const Sink& sink) override {
    sdl::api().JoystickUpdate();
    for (auto& entry : m_open) {
      Open& o = entry.second;
      std::vector<std::pair<uint32_t, uint32_t>> now = readState(o);
      for (size_t i = 0; i < now.size() && i < o.last.size(); ++i) {
        if (now[i].second != o.last[i].second) sink(entry.first, now[i].first, now[i].second);
      }
      o.last = std::move(now);
    }
  }

 private:
  struct Open {
    SDL_GameController* pad = nullptr;
    SDL_Joystick* stick = nullptr;  // the pad's own joystick when a pad
    // (offset, value) of every input, in a fixed order.
    std::vector<std::pair<uint32_t, uint32_t>> last;
  };

  static bool openDevice(int index, Open* o) {
    if (sdl::api().IsGameController(index)) {
      o->pad = sdl::api().GameControllerOpen(index);
      if (o->pad) {
        o->stick = sdl::api().GameControllerGetJoystick(o->pad);
        return true;
      }
    }
    o->stick = sdl::api().JoystickOpen(index);
    return o->stick != nullptr;
  }

  static void close(Open& o) {
    if (o.pad) {
      sdl::api().GameControllerClose(o.pad);
    } else if (o.stick) {
      sdl::api().JoystickClose(o.stick);
    }
    o.pad = nullptr;
    o.stick = nullptr;
  }

  static std::vector<std::pair<uint32_t, uint32_t>> readState(const Open& o) {
    std::vector<std::pair<uint32_t, uint32_t>> s;
    if (o.pad) {
      for (size_t a = 0; a < 6; ++a) {
        const int32_t v = sdl::api().GameControllerGetAxis(o.pad, kPadAxes[a]);
        s.emplace_back(kAxisOffsets[a], uint32_t(v));
      }
      const bool up = sdl::api().GameControllerGetButton(o.pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
      const bool down = sdl::api().GameControllerGetButton(o.pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
      const bool left = sdl::api().GameControllerGetButton(o.pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
      const bool right =
          sdl::api().GameControllerGetButton(o.pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      const uint8_t bits = uint8_t((up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) |
                                   (left ? SDL_HAT_LEFT : 0) | (right ? SDL_HAT_RIGHT : 0));
      s.emplace_back(kHatOffset, hatAngle(bits));
      for (size_t b = 0; b < 11; ++b) {
        s.emplace_back(kButtonOffset + uint32_t(b),
                       buttonValue(sdl::api().GameControllerGetButton(o.pad, kPadButtons[b]) != 0));
      }
      return s;
    }
    const int axes = std::min(sdl::api().JoystickNumAxes(o.stick), 8);
    for (int a = 0; a < axes; ++a) {
      s.emplace_back(kAxisOffsets[a], uint32_t(int32_t(sdl::api().JoystickGetAxis(o.stick, a))));
    }
    const int hats = std::min(sdl::api().JoystickNumHats(o.stick), kMaxHats);
    for (int h = 0; h < hats; ++h) {
      s.emplace_back(kHatOffset + uint32_t(h) * 4, hatAngle(sdl::api().JoystickGetHat(o.stick, h)));
    }
    const int buttons = std::min(sdl::api().JoystickNumButtons(o.stick), kMaxButtons);
    for (int b = 0; b < buttons; ++b) {
      s.emplace_back(kButtonOffset + uint32_t(b),
                     buttonValue(sdl::api().JoystickGetButton(o.stick, b) != 0));
    }
    return s;
  }

  bool m_started = false;
  std::map<int, Open> m_open;  // by instance id
};

// The tests' virtual joysticks, each with a handle of its own to set it by.
std::vector<SDL_Joystick*>& virtualJoysticks() {
  static std::vector<SDL_Joystick*> list;
  return list;
}

SDL_Joystick* virtualJoystick(int index) {
  auto& list = virtualJoysticks();
  return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

}  // namespace

std::unique_ptr<JoystickSource> makeSdlJoysticks(std::string* why) {
  auto source = std::make_unique<SdlJoysticks>();
  if (!source->start(why)) return nullptr;
  return source;
}

namespace test {

int attachVirtualJoystick(bool gameController, int axes, int buttons, int hats) {
  if (!sdl::load(nullptr)) return -1;
  sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl::api().InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) return -1;
  const SDL_JoystickType type =
      gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  const int device = sdl::api().JoystickAttachVirtual(type, axes, buttons, hats);
  SDL_Joystick* stick = device >= 0 ? sdl::api().JoystickOpen(device) : nullptr;
  if (!stick) {
    sdl::api().QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    return -1;
  }
  virtualJoysticks().push_back(stick);
  return int(virtualJoysticks().size() - 1);
}

void detachVirtualJoysticks() {
  auto& list = virtualJoysticks();
  if (list.empty()) return;
  for (SDL_Joystick* stick : list) sdl::api().JoystickClose(stick);
  // Virtual devices go by device index, so from the last one down.
  for (int i = sdl::api().NumJoysticks() - 1; i >= 0; --i) {
    if (sdl::api().JoystickIsVirtual(i)) sdl::api().JoystickDetachVirtual(i);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    sdl::api().QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  }
  list.clear();
}

void setVirtualJoystickAxis(int joystick, int axis, int16_t value) {
  if (SDL_Joystick* s = virtualJoystick(joystick)) {
    sdl::api().JoystickSetVirtualAxis(s, axis, value);
  }
}

void setVirtualJoystickButton(int joystick, int button, bool down) {
  if (SDL_Joystick* s = virtualJoystick(joystick)) {
    sdl::api().JoystickSetVirtualButton(s, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
}

void setVirtualJoystickHat(int joystick, int hat, uint8_t value) {
  if (SDL_Joystick* s = virtualJoystick(joystick)) sdl::api().JoystickSetVirtualHat(s, hat, value);
}

}  // namespace test
}  // namespace platform
