// Display settings: the current mode of the desktop (EnumDisplaySettingsA),
// its restoration (ChangeDisplaySettingsA) and the physical size of the
// screen through an information context. The desktop's pixel size is the
// screen size of the window service (GetSystemMetrics); nothing here changes
// the host's display. Tests set the frequency, the physical size, or make the
// settings query fail.
#pragma once

#include <cstdint>

#include "platform/cursor.h"

namespace platform {

constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;

struct DEVMODEA {
  uint32_t dmFields = 0;
  uint32_t dmBitsPerPel = 0;
  uint32_t dmPelsWidth = 0;
  uint32_t dmPelsHeight = 0;
  uint32_t dmDisplayFrequency = 0;
};

// Only ENUM_CURRENT_SETTINGS of the primary display (device null) answers.
bool EnumDisplaySettingsA(const char* device, uint32_t modeIndex, DEVMODEA* mode);
// Null restores the registry's mode: always successful, nothing changes.
int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags);

// An information context of the driver "DISPLAY" (other drivers: null). It is
// the screen's device context, so DeleteDC gives it back.
HDC CreateICA(const char* driver, const char* device, const char* output, const void* init);
bool DeleteDC(HDC dc);
// HORZSIZE and VERTSIZE: the screen's size in millimetres; other indices 0.
int GetDeviceCaps(HDC dc, int index);

namespace test {
void setDisplayFrequency(uint32_t hertz);
void setDisplayMillimetres(int width, int height);
// While set, EnumDisplaySettingsA fails.
void setDisplaySettingsFailure(bool fail);
// Frequency 60, 510 x 287 mm, no failure.
void resetDisplay();
}  // namespace test

}  // namespace platform
