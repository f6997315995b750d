// Display settings: the current mode of the desktop (EnumDisplaySettingsA),
// its restoration (ChangeDisplaySettingsA), the one monitor with its
// rectangle and work area (MonitorFromPoint, MonitorFromWindow,
// GetMonitorInfoA) and the physical size of the screen through an
// information context. The desktop's pixel size is the screen size of the
// window service (GetSystemMetrics), the monitor's work area its work area
// (on the SDL backend, the SDL desktop's);
// nothing here changes the host's display: a restoration is only counted.
// Tests set the frequency, the physical size, take the monitor away, or make
// the settings query fail.
#pragma once

#include <cstdint>
#include <vector>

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

// ENUM_CURRENT_SETTINGS of the primary display (device null) answers, and so
// do the indices 0.. of the display's modes (displayModes). On the SDL
// backend the current mode is the SDL desktop's (size and refresh rate).
bool EnumDisplaySettingsA(const char* device, uint32_t modeIndex, DEVMODEA* mode);
// The primary display's modes in the order EnumDisplaySettingsA lists them:
// SDL's on the SDL backend, the headless display's own list otherwise (the
// common sizes from 640 x 480 to 1920 x 1080 at 60 and 75 Hz, 32 bits).
// A failing settings query (setDisplaySettingsFailure) leaves it in place.
std::vector<DEVMODEA> displayModes();
// Null restores the registry's mode: always successful, nothing changes
// (test::displayRestoreCount counts it).
int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags);

// The monitor, as a handle of this layer.
struct MonitorObject;
using HMONITOR = const MonitorObject*;
constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
  uint32_t cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;  // the screen: 0, 0 and the screen size
  RECT rcWork;     // the work area
  uint32_t dwFlags = 0;
};
// The monitor holding the point, or (by the flags) the primary one or none.
HMONITOR MonitorFromPoint(POINT point, uint32_t flags);
// The monitor of a window (the one holding most of it: its rectangle's
// centre), or by the flags the primary one or none; none for a window that
// does not exist.
HMONITOR MonitorFromWindow(HWND window, uint32_t flags);
// False for a null or stale handle and a size field that is not the record's.
bool GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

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
// While set there is no monitor: the monitor queries find none (with
// MONITOR_DEFAULTTONULL; the other flags still give the primary one, which
// GetMonitorInfoA then refuses).
void setMonitorAbsent(bool absent);
// The headless display's modes (only size, bits and frequency are read).
void setDisplayModes(const std::vector<DEVMODEA>& modes);
// ChangeDisplaySettingsA(null) calls since the last reset.
int displayRestoreCount();
// Frequency 60, 510 x 287 mm, the headless display's own modes, a monitor,
// no failure, no restores counted.
void resetDisplay();
}  // namespace test

}  // namespace platform
