// The game's cursor and the camera's share of the mouse. `InputVirtualPointer`
// is a position in the interface's virtual screen, clamped to limits (or
// placed by limit items), fed by the frame's mouse motion and, while a main
// window exists, by the system cursor. `CameraMotionAccumulator` collects the
// same motion scaled for the camera. The camera mode enables one of the two.
#pragma once

#include <cstdint>
#include <string>

class DataStream;
class InputSetup;
class InputVirtualPointer;
class InputWindowService;
class PointerLimitItem;

// The interface items that can limit the pointer (pointer_limit_items.h
// places it by the interface's registry); without it a pointer with an item
// name set stays where it is.
class PointerLimitItems {
 public:
  virtual ~PointerLimitItems() = default;
  // Place the pointer for the requested point by the limit item and by the
  // rotation-limit item.
  virtual bool placeByLimitItem(InputVirtualPointer& pointer, float x, float y) = 0;
  virtual bool placeByRotationLimitItem(InputVirtualPointer& pointer, float x, float y) = 0;
  // The item of that name, if there is one, loses its rotation-limit mark.
  virtual void unmarkRotationLimitItem(const std::string& name) = 0;
};

class InputVirtualPointer {
 public:
  static constexpr size_t kItemNameMax = 127;

  explicit InputVirtualPointer(InputSetup* setup);

  void setServices(InputWindowService* window, PointerLimitItems* items);

  // Pending motion, scaled by the cursor sensitivities; only while enabled.
  void addMotion(float mx, float my);
  // Minimums first, then maximums: a maximum below its minimum wins.
  void clamp();
  void set(float x, float y);
  // Stored as given. Without item names a negative bound is replaced by the
  // current position on its axis, and the position is clamped.
  void setLimits(float minX, float minY, float maxX, float maxY);
  // Applies pending motion, then takes the system cursor's position when a
  // main window exists (-10000, -10000 while the cursor is outside it).
  void followSystemCursor();
  // Limits to the whole virtual screen, no items, no pending motion.
  void reset();
  // The item whose mask confines the pointer; null removes it. While set,
  // minX..maxY are the pointer's box around its position.
  void setLimitItem(PointerLimitItem* item);
  // The item that turns with the pointer like a dial; null removes it and
  // its mark. The pivot (minX, minY) is the current position and maxX the
  // item's angle at this moment.
  void setRotationLimitItem(PointerLimitItem* item);
  // The mouse's double-click interval in seconds, as the system sets it.
  float doubleClickInterval() const;

  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  uint8_t enabled = 0;
  InputSetup* setup = nullptr;
  float dx = 0.0f;
  float dy = 0.0f;
  float x = 100.0f;
  float y = 100.0f;
  double lastSampleTime = 0.0;  // seconds of the unscaled real-time clock
  float averageSpeed = 0.0f;    // virtual-screen units per second
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  float cursorX = 0.0f;
  float cursorY = 0.0f;
  std::string limitItem;          // at most 127 characters
  std::string rotationLimitItem;  // at most 127 characters

 private:
  InputWindowService* m_window = nullptr;
  PointerLimitItems* m_items = nullptr;
};

class CameraMotionAccumulator {
 public:
  explicit CameraMotionAccumulator(InputSetup* setup) : setup(setup) {}

  // Scaled by the camera sensitivities; the vertical part reversed while
  // the camera is inverted. Only while enabled.
  void add(float mx, float my);
  void addWheel(float w);
  // The values only; enabled stays.
  void clear() { dx = dy = dz = 0.0f; }

  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  uint8_t enabled = 0;
  float dx = 0.0f;
  float dy = 0.0f;
  float dz = 0.0f;
  InputSetup* setup = nullptr;
};
