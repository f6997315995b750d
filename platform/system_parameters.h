// System-wide settings of SystemParametersInfo that the engine reads and
// changes: the mouse speed (1 to 20). The speed is a value of this layer,
// 10 at start as on a fresh system; it never reaches the host's settings.
// Other settings are refused. Tests set and read the speed and can make
// reading it fail. Also the mouse's double-click time, 500 ms as on a fresh
// system, which tests can change.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t SPI_GETMOUSESPEED = 0x0070;
constexpr uint32_t SPI_SETMOUSESPEED = 0x0071;

// SPI_GETMOUSESPEED writes the speed to the int that `pvParam` points to;
// SPI_SETMOUSESPEED takes the speed as the value of `pvParam` itself.
bool SystemParametersInfoA(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);

// The longest time between the two clicks of a double click, in milliseconds.
uint32_t GetDoubleClickTime();

namespace test {
void setMouseSpeed(int speed);
int mouseSpeed();
// While set, SPI_GETMOUSESPEED fails.
void setMouseSpeedReadFails(bool fails);
// How many times SPI_SETMOUSESPEED changed the speed since the last reset.
int mouseSpeedSetCount();
void setDoubleClickTime(uint32_t milliseconds);
// Speed 10, reading works, the count 0, the double-click time 500 ms.
void resetSystemParameters();
}  // namespace test

}  // namespace platform
