// The table of the 60 virtual buttons and everything that turns device
// transitions into button codes: modifiers, the interface's first look,
// ALT+F4, the capture of the next key for scripts, press, release, double
// click, hold and repeat timing, and the scroll-wheel accumulator. Each code
// goes to the dispatch, which mostly posts a script handler name that the
// scripts stored on the table (held back while the interface locks its mouse
// events). Bindings are read and written in input_bindings.cpp, the dispatch
// is in input_button_dispatch.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "core/grow_array.h"
#include "input/input_virtual_buttons.h"

class DataStream;
class InputButtonServices;
class InputSetup;
struct TimeFrame;

// The code a transition gives a button.
enum ButtonCode : int {
  BUTTON_FIRE = 0,
  BUTTON_DOUBLE = 1,
  BUTTON_UP = 2,
  BUTTON_DOWN = 3,
};

// The 65 handler names: "onCatch" first, then the names the dispatch posts.
enum ButtonHandler : int {
  HANDLER_CATCH = 0,
  HANDLER_ACTION,
  HANDLER_JUMP,
  HANDLER_HINT,
  HANDLER_FORWARD_DOWN,
  HANDLER_FORWARD_UP,
  HANDLER_BACK_DOWN,
  HANDLER_BACK_UP,
  HANDLER_LEFT_DOWN,
  HANDLER_LEFT_UP,
  HANDLER_RIGHT_DOWN,
  HANDLER_RIGHT_UP,
  HANDLER_ALWAYS_RUN,
  HANDLER_AUTO_MOVE,
  HANDLER_SWITCH_MOVE_MODE,
  HANDLER_MOVE_MODE_DOWN,
  HANDLER_MOVE_MODE_UP,
  HANDLER_CROUCH,
  HANDLER_CAMERA,
  HANDLER_NEXT_ITEM,
  HANDLER_PREV_ITEM,
  HANDLER_SCROLL_DOWN,
  HANDLER_SCROLL_UP,
  HANDLER_MAIN_MENU,
  HANDLER_GAME_MENU,
  HANDLER_GAME_MENU_INVENTORY,
  HANDLER_GAME_MENU_DIALOGS,
  HANDLER_GAME_MENU_REPORTS,
  HANDLER_GAME_MENU_DOCUMENTS,
  HANDLER_GAME_MENU_MAPS,
  HANDLER_QUICK_SAVE,
  HANDLER_QUICK_LOAD,
  HANDLER_PAUSE,
  HANDLER_HOT1,                  // .. HANDLER_HOT1 + 8
  HANDLER_DEBUG0 = HANDLER_HOT1 + 9,  // .. HANDLER_DEBUG0 + 9
  HANDLER_F1 = HANDLER_DEBUG0 + 10,   // .. HANDLER_F1 + 11
  HANDLER_QUIT = HANDLER_F1 + 12,
  HANDLER_COUNT,
};
static_assert(HANDLER_COUNT == 65, "65 handler names");

// "onCatch", "onAction", ... "onQuitGame"; null outside 0..64.
const char* buttonHandlerName(int handler);

class InputVirtualButton {
 public:
  // Handler names of a saved section are at most this long.
  static constexpr uint32_t kSavedNameMax = 2047;

  explicit InputVirtualButton(InputSetup* setup);
  InputVirtualButton(const InputVirtualButton&) = delete;
  InputVirtualButton& operator=(const InputVirtualButton&) = delete;

  // Null restores the defaults (no window, interface, scene or character).
  void setServices(InputButtonServices* services);

  // Capture off and the transient state cleared; true.
  bool init();
  // Every entry's down and hold bytes and times, the modifiers, the scroll
  // accumulator and the move-mode toggle; bindings and flags stay.
  void clearTransient();

  // One transition from a device (the time stamp is not used).
  void onKey(uint32_t id, bool down, uint32_t timeStamp, const TimeFrame& frame);
  // Once per frame: posts the held-back names once the interface lets go,
  // then the hold, double-click and repeat timers.
  void update(const TimeFrame& frame);
  // A wheel record's raw value (120 per notch).
  void scroll(float delta);

  // Posts the name to the script queue, or holds it back while the
  // interface locks its mouse events (once per name).
  void postHandler(const std::string& name);
  void dispatch(uint32_t button, ButtonCode code, const TimeFrame& frame);

  // Default bindings, and the player's bindings of an options section.
  void bindDefaults();
  void readBindings(const char* section);
  // Unbound buttons are written as "NONE", so an unbinding survives.
  void writeBindings(const char* section);

  // The saved section; bindings, flags and timing are not part of it.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  int heldBackCount() const { return m_heldBack.count(); }
  const char* heldBackAt(int index) const { return m_heldBack[index].text; }

  InputVirtualButtonValue entries[kVirtualButtonCount];
  uint32_t modifiers = 0;
  InputSetup* setup = nullptr;
  uint8_t reserved = 0;
  double scrollAccumulator = 0.0;
  uint8_t moveModeToggle = 0;
  uint8_t capture = 0;
  uint32_t capturedInput = 0;
  std::string handlers[HANDLER_COUNT];

 private:
  struct HeldName {
    char text[256];
  };

  // Dispatch helpers (input_button_dispatch.cpp).
  void post(int handler) { postHandler(handlers[handler]); }
  void direction(uint32_t button, bool down);
  void moveMode(bool down);
  void runSync();
  void stopAutomove();
  void jump();
  bool characterMode() const;
  bool pointerOwned() const;
  bool cursorOwned() const;
  // The scene camera's control kind with 10 resolved by the mode; -1
  // without a scene camera.
  int cameraControlKind() const;

  InputButtonServices* m_services;
  GrowArray<HeldName> m_heldBack;
};
