// The object the scripts see as "InputCore": the virtual pointer, the
// camera-motion accumulator, the 60 virtual buttons and the input setup
// whose tuning the other three read.
#pragma once

#include <cstdint>

#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "input/input_virtual_pointer.h"

class DataStream;

class InputVirtualDevices {
 public:
  // The setup saves the Windows mouse speed of this moment.
  InputVirtualDevices();
  InputVirtualDevices(const InputVirtualDevices&) = delete;
  InputVirtualDevices& operator=(const InputVirtualDevices&) = delete;

  // The saved part of the input's section: the pointer, the accumulator and
  // the button table. Reading then clears the transient state of the
  // accumulator and of every button. The bytes, or the first negative
  // result.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // The three below keep a pointer to the setup, which is built after them.
  InputVirtualPointer pointer;
  CameraMotionAccumulator camera;
  InputVirtualButton buttons;
  InputSetup setup;
  // The input core's mode byte: 0 while the game itself takes the input
  // (the script's "isGameMode").
  uint8_t mode = 0;
};
