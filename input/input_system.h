// The application's one input service. It owns the DirectInput devices, the
// virtual devices the scripts see (pointer, camera-motion accumulator,
// buttons, setup), the 2D interface's hook, the pointer motion filter and
// the two pointer camera rigs. The render device starts and stops it; once
// per frame it reads the devices, advances the buttons, moves the pointer
// and hands the mouse motion to the camera machinery that the game camera
// mode chooses.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "input/direct_input_devices.h"
#include "input/input_button_bridge.h"
#include "input/input_interface_hook.h"
#include "input/input_virtual_devices.h"
#include "input/pointer_camera_rig.h"
#include "input/pointer_limit_items.h"
#include "input/pointer_motion_filter.h"

class DataStream;
class InputWindowService;
class PointerLimitItems;
struct lua_State;

class InputSystem {
 public:
  // Flag bits.
  static constexpr uint32_t kStarted = 0x1;
  static constexpr uint32_t kLocked = 0x2;

  // The setup saves the Windows mouse speed of this moment.
  InputSystem();
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // Connections the application makes at start-up: the main window (and
  // the interface's virtual screen), the program's module handle for
  // DirectInput, and the interface items that can limit the pointer.
  void setWindow(InputWindowService* window);
  InputWindowService* window() const { return m_window; }
  void setInstance(void* instance) { m_devices.setInstance(instance); }
  void setLimitItems(PointerLimitItems* items);
  // The interface's item registry through which the pointer's own limit
  // items are found; null while the interface has none.
  void setItemRegistry(PointerLimitItemRegistry* registry);
  PointerLimitItemRegistry* itemRegistry() const { return m_placement.registry(); }

  // Re-creates the devices and clears the buttons' transient state; false
  // (logged) when DirectInput or every device is missing. The started bit
  // stays set after a failure.
  bool start();
  // Releases the rigs' stages, every device and DirectInput.
  void stop();
  // Locking drops every key and button transition until the unlock, which
  // reads and drops what was buffered meanwhile. Logged once per change.
  void setLocked(bool locked);
  // Device pass, button pass, pointer pass, then the motion of the frame to
  // the camera machinery of the effective camera mode.
  void update(const TimeFrame& frame);
  // Waits 100 ms and empties every device without delivering anything.
  void flushDevices(const TimeFrame& frame);
  // The pointer follows the system cursor once (the pump, while the window
  // is inactive).
  void followSystemCursor() { m_virtual.pointer.followSystemCursor(); }
  // When the camera mode is applied: the controller's movement state, the
  // filter's start pose from the scene camera, and who owns the mouse.
  void resetForScene(const TimeFrame& frame);
  // Aligns the character rig with the scene camera, then resetForScene.
  void syncCameraRig(const TimeFrame& frame);
  // flushDevices, syncCameraRig, and the transient state of the
  // accumulator and the buttons cleared.
  void flushAndReset(const TimeFrame& frame);

  // The input's section of a saved game: both rigs, then the virtual
  // devices. The bytes, or the first negative result.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // The pointer's limits become the whole virtual screen, without items.
  void resetPointer() { m_virtual.pointer.reset(); }
  // Puts back the Windows mouse speed saved at construction, once.
  void restoreMouseSpeed() { m_virtual.setup.restoreMouseSpeed(); }

  // The input's script classes and the global "input", in the order the
  // scripts rely on; true.
  static bool registerScript(lua_State* state);

  uint32_t flags() const { return m_flags; }
  bool started() const { return (m_flags & kStarted) != 0; }
  bool locked() const { return (m_flags & kLocked) != 0; }
  DirectInputDevices& devices() { return m_devices; }
  InputVirtualDevices& virtualDevices() { return m_virtual; }
  InputVirtualButton& buttons() { return m_virtual.buttons; }
  InputVirtualPointer& pointer() { return m_virtual.pointer; }
  CameraMotionAccumulator& cameraMotion() { return m_virtual.camera; }
  InputSetup& setup() { return m_virtual.setup; }
  InputInterfaceHook& interfaceHook() { return m_hook; }
  PointerMotionFilter& motionFilter() { return m_filter; }
  PointerCameraRig& cameraRig() { return m_rig; }
  FixedCameraRig& fixedCameraRig() { return m_fixedRig; }

 private:
  void routeMotion(const TimeFrame& frame);

  uint32_t m_flags = 0;
  DirectInputDevices m_devices;
  InputVirtualDevices m_virtual;
  InputInterfaceHook m_hook;
  PointerMotionFilter m_filter;
  PointerCameraRig m_rig;
  FixedCameraRig m_fixedRig;
  InputButtonBridge m_bridge;
  InputWindowService* m_window = nullptr;
  PointerLimitPlacement m_placement;
  PointerLimitItems* m_limitItems = &m_placement;
};

// The application's input system while it owns one.
extern InputSystem* g_input;
