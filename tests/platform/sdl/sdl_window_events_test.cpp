// SDL's events as the window's messages on the SDL backend: keys with their
// key data and typed characters, the mouse, the focus with the release of
// whatever is held, the close box and minimising, a flood spread over
// frames, and DirectInput's acquisition following the focus.
#include "platform/dinput.h"
#include "tests/platform/sdl/sdl_window_fixture.h"

using namespace platform;
using namespace platform::sdltest;

namespace {

TEST_F(SdlWindowTest, KeysBecomeKeyMessagesWithTheirKeyData) {
  struct Key {
    SDL_Scancode scancode;
    bool down;
    bool repeat;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::vector<Seen> want;
  };
  const SDL_Scancode W = SDL_SCANCODE_W, ALT = SDL_SCANCODE_LALT, CTRL = SDL_SCANCODE_LCTRL;
  const Case cases[] = {
      {"a key held and released",
       {{W, true, false}, {W, true, true}, {W, false, false}},
       {{WM_KEYDOWN, 'W', 0x00110001, {}},
        {WM_KEYDOWN, 'W', 0x40110001, {}},
        {WM_KEYUP, 'W', kUp | 0x00110001, {}}}},
      {"an extended key", {{SDL_SCANCODE_RIGHT, true, false}, {SDL_SCANCODE_RIGHT, false, false}},
       {{WM_KEYDOWN, 0x27, 0x014D0001, {}}, {WM_KEYUP, 0x27, kUp | 0x014D0001, {}}}},
      {"the right Ctrl and the keypad's Enter",
       {{SDL_SCANCODE_RCTRL, true, false}, {SDL_SCANCODE_KP_ENTER, true, false}},
       {{WM_KEYDOWN, VK_CONTROL, 0x011D0001, {}}, {WM_KEYDOWN, VK_RETURN, 0x011C0001, {}}}},
      {"Alt+F4",
       {{ALT, true, false}, {SDL_SCANCODE_F4, true, false}},
       // The default handling of Alt+F4 closes, as the desktop's does.
       {{WM_SYSKEYDOWN, VK_MENU, 0x20380001, {}},
        {WM_SYSKEYDOWN, VK_F4, 0x203E0001, {}},
        {WM_SYSCOMMAND, SC_CLOSE, 0, {}},
        {WM_CLOSE, 0, 0, {}}}},
      {"a lone Alt", {{ALT, true, false}, {ALT, false, false}},
       {{WM_SYSKEYDOWN, VK_MENU, 0x20380001, {}}, {WM_SYSKEYUP, VK_MENU, kUp | 0x20380001, {}}}},
      {"Alt with a key, released last",
       {{ALT, true, false}, {W, true, false}, {W, false, false}, {ALT, false, false}},
       {{WM_SYSKEYDOWN, VK_MENU, 0x20380001, {}},
        {WM_SYSKEYDOWN, 'W', 0x20110001, {}},
        {WM_SYSKEYUP, 'W', kUp | 0x20110001, {}},
        {WM_KEYUP, VK_MENU, kUp | 0x00380001, {}}}},
      {"Ctrl+Alt is no system key",
       {{CTRL, true, false}, {ALT, true, false}, {W, true, false}},
       {{WM_KEYDOWN, VK_CONTROL, 0x001D0001, {}},
        {WM_KEYDOWN, VK_MENU, 0x20380001, {}},
        {WM_KEYDOWN, 'W', 0x20110001, {}}}},
      {"F10", {{SDL_SCANCODE_F10, true, false}}, {{WM_SYSKEYDOWN, VK_F10, 0x00440001, {}}}},
      {"a key the engine has no name for", {{SDL_SCANCODE_MUTE, true, false}}, {}},
  };
  for (const Case& c : cases) {
    for (const Key& k : c.keys) pushKey(k.scancode, k.down, SDLK_UNKNOWN, k.repeat);
    EXPECT_EQ(c.want, frame()) << c.what;
    // Let go of everything between cases.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
  }
}

TEST_F(SdlWindowTest, TypedCharactersComeWithTheirKeyOnce) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;  // SDL_SCANCODE_UNKNOWN: text alone
    SDL_Keycode symbol;
    const char* text;  // UTF-8; null: none
    uint32_t virtualKey;
    std::u16string typed;
  };
  const Case cases[] = {
      {"a letter", SDL_SCANCODE_A, SDLK_a, "a", 'A', u"a"},
      {"a shifted digit", SDL_SCANCODE_1, SDLK_1, "!", '1', u"!"},
      // A Russian layout: the key of F gives "а" and stays VK 'F'.
      {"a letter of another layout", SDL_SCANCODE_F, SDLK_UNKNOWN, "\xD0\xB0", 'F', u"\u0430"},
      // A French layout: the key of Q gives "a" and is VK 'A'.
      {"a letter moved by the layout", SDL_SCANCODE_Q, SDLK_a, "a", 'A', u"a"},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, VK_RETURN, u"\r"},
      {"an arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, nullptr, 0x25, u""},
      {"text alone", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, "\xC3\xA9", VK_PACKET, u"\u00E9"},
  };
  for (const Case& c : cases) {
    if (c.scancode != SDL_SCANCODE_UNKNOWN) pushKey(c.scancode, true, c.symbol);
    if (c.text) pushText(c.text);
    const std::vector<Seen> got = frame(true);
    std::vector<Seen> downs;
    std::u16string chars;
    for (const Seen& s : got) {
      if (s.message == WM_KEYDOWN) downs.push_back(s);
      if (s.message == WM_CHAR) chars += char16_t(s.wParam);
    }
    ASSERT_EQ(1u, downs.size()) << c.what;
    EXPECT_EQ(c.virtualKey, downs[0].wParam) << c.what;
    EXPECT_EQ(c.typed, downs[0].typed) << c.what;
    EXPECT_EQ(c.typed, chars) << c.what;  // one WM_CHAR per character
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
  }
}

// Typing faster than the frames: every key of one read keeps its characters.
TEST_F(SdlWindowTest, EveryKeyOfAFastRunKeepsItsCharacters) {
  const int keys = kMaxHostEventsPerPump / 3;  // a key-down, its text and its key-up each
  for (int i = 0; i < keys; ++i) {
    pushKey(SDL_SCANCODE_A, true, SDLK_a);
    pushText(i % 2 ? "A" : "a");
    pushKey(SDL_SCANCODE_A, false, SDLK_a);
  }
  int downs = 0;
  for (const Seen& s : frame()) {
    if (s.message != WM_KEYDOWN) continue;
    EXPECT_EQ(downs % 2 ? u"A" : u"a", s.typed) << downs;
    ++downs;
  }
  EXPECT_EQ(keys, downs);
}

TEST_F(SdlWindowTest, TheMouseBecomesMouseMessages) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<Seen> want;
  };
  auto motion = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  };
  auto button = [&](uint8_t b, bool down, int x, int y, uint8_t clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = b;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  auto wheel = [&](int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
  };
  const Case cases[] = {
      {"a run of motions is one move", {motion(1, 2), motion(3, 4), motion(30, 40)},
       {{WM_MOUSEMOVE, 0, 0x0028001E, {}}}},
      {"a click where the pointer is",
       {button(SDL_BUTTON_LEFT, true, 30, 40, 1), button(SDL_BUTTON_LEFT, false, 30, 40, 1)},
       {{WM_LBUTTONDOWN, MK_LBUTTON, 0x0028001E, {}}, {WM_LBUTTONUP, 0, 0x0028001E, {}}}},
      {"a click elsewhere moves first", {button(SDL_BUTTON_RIGHT, true, 5, 6, 1)},
       {{WM_MOUSEMOVE, 0, 0x00060005, {}}, {WM_RBUTTONDOWN, MK_RBUTTON, 0x00060005, {}}}},
      {"a double click",
       {button(SDL_BUTTON_RIGHT, false, 5, 6, 1), button(SDL_BUTTON_LEFT, true, 5, 6, 2),
        button(SDL_BUTTON_LEFT, false, 5, 6, 2), button(SDL_BUTTON_LEFT, true, 5, 6, 3)},
       {{WM_RBUTTONUP, 0, 0x00060005, {}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 0x00060005, {}},
        {WM_LBUTTONUP, 0, 0x00060005, {}},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0x00060005, {}}}},
      {"the middle button with the left held", {button(SDL_BUTTON_MIDDLE, true, 5, 6, 1)},
       {{WM_MBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, 0x00060005, {}}}},
      {"buttons the engine does not use", {button(SDL_BUTTON_X1, true, 5, 6, 1)}, {}},
  };
  for (const Case& c : cases) {
    for (SDL_Event e : c.events) ASSERT_EQ(1, SDL_PushEvent(&e));
    EXPECT_EQ(c.want, frame()) << c.what;
  }
  // The wheel: notches of 120 in the high word, flipped when the desktop
  // says so; no notch, no message.
  const struct {
    int y;
    bool flipped;
    int16_t delta;
  } wheels[] = {{1, false, 120}, {-2, false, -240}, {1, true, -120}, {0, false, 0}};
  for (const auto& w : wheels) {
    SDL_Event e = wheel(w.y, w.flipped);
    ASSERT_EQ(1, SDL_PushEvent(&e));
    const std::vector<Seen> got = frame();
    if (w.delta == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WM_MOUSEWHEEL, got[0].message);
    EXPECT_EQ(w.delta, int16_t(got[0].wParam >> 16));
    EXPECT_EQ(WPARAM(MK_LBUTTON | MK_MBUTTON), got[0].wParam & 0xFFFF);
  }
}

// A key released in a window that is gone (Alt after Alt+Enter replaced
// the window) is still released: the next key is no system key.
TEST_F(SdlWindowTest, AKeyReleasedInAWindowThatIsGoneIsReleased) {
  pushKey(SDL_SCANCODE_LALT, true);
  EXPECT_EQ((std::vector<Seen>{{WM_SYSKEYDOWN, VK_MENU, 0x20380001, {}}}), frame());
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.windowID = id + 1000;  // no window of this layer
  up.key.keysym.scancode = SDL_SCANCODE_LALT;
  up.key.keysym.sym = SDLK_LALT;
  ASSERT_EQ(1, SDL_PushEvent(&up));
  EXPECT_TRUE(frame().empty());
  pushKey(SDL_SCANCODE_W, true);
  EXPECT_EQ((std::vector<Seen>{{WM_KEYDOWN, 'W', 0x00110001, {}}}), frame());
}

// The pointer leaves the window: no message, and the system cursor is
// outside the client area, where the engine's pointer looks for it.
TEST_F(SdlWindowTest, ThePointerLeavingTheWindowTakesTheCursorOut) {
  pushMotion(320, 240);
  frame();
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  ScreenToClient(window, &p);
  EXPECT_EQ(320, p.x);
  EXPECT_EQ(240, p.y);
  pushWindowEvent(SDL_WINDOWEVENT_LEAVE);
  EXPECT_TRUE(frame().empty());
  ASSERT_TRUE(GetCursorPos(&p));
  ScreenToClient(window, &p);
  EXPECT_TRUE(p.x < 0 || p.y < 0 || p.x >= 640 || p.y >= 480) << p.x << "," << p.y;
}

// The focus comes and goes in the desktop's order; losing it first lets go
// of every held key and button; the foreground window follows.
TEST_F(SdlWindowTest, TheFocusComesAndGoesInTheDesktopsOrder) {
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ((std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0, {}},
                               {WM_NCACTIVATE, 1, 0, {}},
                               {WM_ACTIVATE, WA_ACTIVE, 0, {}},
                               {WM_SETFOCUS, 0, 0, {}}}),
            frame());
  EXPECT_EQ(window, GetForegroundWindow());
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // already active: nothing
  EXPECT_TRUE(frame().empty());

  pushKey(SDL_SCANCODE_W, true);
  pushKey(SDL_SCANCODE_LSHIFT, true);
  pushButton(SDL_BUTTON_LEFT, true, 7, 9);
  frame();
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ((std::vector<Seen>{{WM_KEYUP, VK_SHIFT, kUp | 0x002A0001, {}},
                               {WM_KEYUP, 'W', kUp | 0x00110001, {}},
                               {WM_LBUTTONUP, 0, 0x00090007, {}},
                               {WM_NCACTIVATE, 0, 0, {}},
                               {WM_ACTIVATE, WA_INACTIVE, 0, {}},
                               {WM_ACTIVATEAPP, 0, 0, {}},
                               {WM_KILLFOCUS, 0, 0, {}}}),
            frame());
  EXPECT_EQ(nullptr, GetForegroundWindow());
  // Nothing is held any more: a second loss releases nothing.
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(frame().empty());
}

TEST_F(SdlWindowTest, TheCloseBoxAndMinimisingBecomeSystemCommandsAndSizes) {
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  // The default handling of SC_CLOSE sends WM_CLOSE.
  EXPECT_EQ((std::vector<Seen>{{WM_SYSCOMMAND, SC_CLOSE, 0, {}}, {WM_CLOSE, 0, 0, {}}}),
            frame());
  pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_EQ((std::vector<Seen>{{WM_SYSCOMMAND, SC_MINIMIZE, 0, {}},
                               {WM_SIZE, SIZE_MINIMIZED, 0, {}}}),
            frame());
  EXPECT_TRUE(test::windowState(window).minimized);
  pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_EQ((std::vector<Seen>{{WM_SIZE, SIZE_RESTORED, (480 << 16) | 640, {}}}), frame());
  EXPECT_FALSE(test::windowState(window).minimized);
  // Events the engine has no use for give nothing.
  pushWindowEvent(SDL_WINDOWEVENT_MOVED);
  pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(1, SDL_PushEvent(&quit));
  EXPECT_TRUE(frame().empty());
}

// Ten thousand events in one frame: one pass takes a bounded share and
// ends, the next passes take the rest, nothing is lost or reordered, and
// events the engine does not use leave no message.
TEST_F(SdlWindowTest, AFloodIsSpreadOverFramesInOrder) {
  for (int i = 0; i < 2500; ++i) {
    SDL_Event joystick{};
    joystick.type = SDL_JOYAXISMOTION;
    joystick.jaxis.value = int16_t(i);
    ASSERT_EQ(1, SDL_PushEvent(&joystick));
    pushKey(i % 2 ? SDL_SCANCODE_B : SDL_SCANCODE_A, true);
    pushKey(i % 2 ? SDL_SCANCODE_B : SDL_SCANCODE_A, false);
    pushMotion(i % 640, i % 480);
  }
  std::vector<Seen> all;
  int frames = 0;
  while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
         frames == 0) {
    const std::vector<Seen> got = frame();
    EXPECT_LE(got.size(), size_t(kMaxHostEventsPerPump));
    all.insert(all.end(), got.begin(), got.end());
    ASSERT_LT(++frames, 20);
  }
  EXPECT_GE(frames, 10000 / kMaxHostEventsPerPump);
  size_t keys = 0;
  for (const Seen& s : all) {
    if (s.message != WM_KEYDOWN && s.message != WM_KEYUP) continue;
    const int pair = int(keys / 2);
    EXPECT_EQ(WPARAM(pair % 2 ? 'B' : 'A'), s.wParam) << keys;
    EXPECT_EQ(keys % 2 ? WM_KEYUP : WM_KEYDOWN, s.message) << keys;
    ++keys;
  }
  EXPECT_EQ(5000u, keys);
  for (const Seen& s : all) {
    EXPECT_TRUE(s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_MOUSEMOVE);
  }
}

// A key held through a switch to another program: the keyboard device
// loses its acquisition with the focus and, when the focus returns, gives
// the key's release first, so the game's buttons are not left held.
TEST_F(SdlWindowTest, DirectInputLetsGoOfHeldKeysWithTheFocus) {
  test::resetDirectInput();
  IDirectInput8A* di = nullptr;
  ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                      reinterpret_cast<void**>(&di), nullptr));
  IDirectInputDevice8A* keys = nullptr;
  struct Found {
    GUID keyboard;
  } found;
  di->EnumDevices(DI8DEVCLASS_KEYBOARD,
                  [](const DIDEVICEINSTANCEA* d, void* ref) {
                    static_cast<Found*>(ref)->keyboard = d->guidInstance;
                    return DIENUM_STOP;
                  },
                  &found, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(DI_OK, di->CreateDevice(found.keyboard, &keys, nullptr));
  ASSERT_EQ(DI_OK, keys->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
  ASSERT_EQ(DI_OK, keys->SetDataFormat(&c_dfDIKeyboard));
  DIPROPDWORD size;
  size.diph.dwSize = sizeof size;
  size.dwData = 40;
  ASSERT_EQ(DI_OK, keys->SetProperty(DIPROP_BUFFERSIZE, &size.diph));
  auto read = [&] {
    std::vector<std::pair<uint32_t, bool>> got;
    keys->Acquire();
    DIDEVICEOBJECTDATA r[16];
    uint32_t n = 16;
    if (keys->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), r, &n, 0) < 0) return got;
    for (uint32_t i = 0; i < n; ++i) got.push_back({r[i].dwOfs, (r[i].dwData & 0x80) != 0});
    return got;
  };
  using Records = std::vector<std::pair<uint32_t, bool>>;

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  frame();
  EXPECT_EQ(DI_OK, keys->Acquire());
  pushKey(SDL_SCANCODE_W, true);
  frame();
  EXPECT_EQ((Records{{DIK_W, true}}), read());
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  frame();
  EXPECT_FALSE(test::inputDeviceState("Keyboard").acquired);
  EXPECT_EQ(DIERR_OTHERAPPHASPRIO, keys->Acquire());
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  frame();
  EXPECT_EQ((Records{{DIK_W, false}}), read());
  EXPECT_TRUE(read().empty());
  keys->Release();
  di->Release();
}

}  // namespace
