// System-wide settings of SystemParametersInfo that the engine reads and
// changes: the mouse speed (1 to 20). The speed is a value of this layer,
// 10 at start as on a fresh system; it never reaches the host's settings.
// Other settings are refused. Tests set and read the speed and can make
// reading it fail.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t SPI_GETMOUSESPEED = 0x0070;
constexpr uint32_t SPI_SETMOUSESPEED = 0x0071;

// SPI_GETMOUSESPEED writes the speed to the int that `pvParam` points to;
// SPI_SETMOUSESPEED takes the speed as the value of `pvParam` itself.
bool SystemParametersInfoA(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);

namespace test {
void setMouseSpeed(int speed);
int mouseSpeed();
// While set, SPI_GETMOUSESPEED fails.
void setMouseSpeedReadFails(bool fails);
// How many times SPI_SETMOUSESPEED changed the speed since the last reset.
int mouseSpeedSetCount();
// Speed 10, reading works, the count 0.
void resetSystemParameters();
}  // namespace test

}  // namespace platform
