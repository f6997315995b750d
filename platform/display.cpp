#include "platform/display.h"

#include <cstring>
#include <mutex>

#include "platform/host_backend.h"
#include "platform/platform_backend.h"
#include "platform/text.h"
#include "platform/window_host.h"

namespace platform {

namespace {

constexpr uint32_t kModeFields = 0x001C0000u | 0x00400000u;  // bits, width, height, frequency

DEVMODEA displayMode(uint32_t width, uint32_t height, uint32_t frequency, uint32_t bits) {
  DEVMODEA m;
  m.dmFields = kModeFields;
  m.dmBitsPerPel = bits;
  m.dmPelsWidth = width;
  m.dmPelsHeight = height;
  m.dmDisplayFrequency = frequency;
  return m;
}

std::vector<DEVMODEA> headlessModes() {
  const uint32_t sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                               {1280, 720},  {1280, 800},  {1280, 1024}, {1366, 768},
                               {1600, 900},  {1680, 1050}, {1920, 1080}};
  std::vector<DEVMODEA> modes;
  for (const auto& size : sizes) {
    for (uint32_t rate : {60u, 75u}) modes.push_back(displayMode(size[0], size[1], rate, 32));
  }
  return modes;
}

struct DisplayState {
  std::mutex lock;
  std::vector<DEVMODEA> modes = headlessModes();
  uint32_t frequency = 60;
  int widthMm = 510;
  int heightMm = 287;
  bool failSettings = false;
  bool monitorAbsent = false;
  int restores = 0;
};

DisplayState& display() {
  static DisplayState* s = new DisplayState();
  return *s;
}

}  // namespace

std::vector<DEVMODEA> displayModes() {
  {
    std::lock_guard<std::mutex> g(display().lock);
    if (platformBackend() != PlatformBackend::kSdl) return display().modes;
  }
  std::vector<DEVMODEA> modes;
  for (const HostDisplayMode& m : hostDisplayModes()) {
    modes.push_back(displayMode(uint32_t(m.width), uint32_t(m.height), uint32_t(m.refresh),
                                uint32_t(m.bitsPerPixel)));
  }
  return modes;
}

bool EnumDisplaySettingsA(const char* device, uint32_t modeIndex, DEVMODEA* mode) {
  if (!mode || device) return false;
  {
    std::lock_guard<std::mutex> g(display().lock);
    if (display().failSettings) return false;
  }
  if (modeIndex != ENUM_CURRENT_SETTINGS) {
    const std::vector<DEVMODEA> modes = displayModes();
    if (modeIndex >= modes.size()) return false;
    *mode = modes[modeIndex];
    mode->dmFields = kModeFields;
    return true;
  }
  HostDesktop desktop;
  const bool host = platformBackend() == PlatformBackend::kSdl && hostDesktop(&desktop);
  std::lock_guard<std::mutex> g(display().lock);
  *mode = displayMode(uint32_t(host ? desktop.width : GetSystemMetrics(SM_CXSCREEN)),
                      uint32_t(host ? desktop.height : GetSystemMetrics(SM_CYSCREEN)),
                      host ? uint32_t(desktop.refresh) : display().frequency, 32);
  return true;
}

int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t) {
  if (!mode) {
    std::lock_guard<std::mutex> g(display().lock);
    ++display().restores;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

struct MonitorObject {};

namespace {

const MonitorObject g_displayMonitor;

RECT displayScreenRect() {
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool displayHolds(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HMONITOR displayMonitorFor(bool holds, uint32_t flags) {
  bool absent;
  {
    std::lock_guard<std::mutex> g(display().lock);
    absent = display().monitorAbsent;
  }
  if (holds && !absent) return &g_displayMonitor;
  return flags == MONITOR_DEFAULTTONULL ? nullptr : &g_displayMonitor;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, uint32_t flags) {
  return displayMonitorFor(displayHolds(displayScreenRect(), point), flags);
}

HMONITOR MonitorFromWindow(HWND window, uint32_t flags) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return nullptr;
  const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
  return displayMonitorFor(displayHolds(displayScreenRect(), centre), flags);
}

bool GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != &g_displayMonitor || !info || info->cbSize != sizeof(MONITORINFO)) return false;
  {
    std::lock_guard<std::mutex> g(display().lock);
    if (display().monitorAbsent) return false;
  }
  info->rcMonitor = displayScreenRect();
  GetWorkArea(&info->rcWork);
  info->dwFlags = MONITORINFOF_PRIMARY;
  return true;
}

HDC CreateICA(const char* driver, const char*, const char*, const void*) {
  if (!driver || lowerAnsi(driver) != "display") return nullptr;
  return GetDC(nullptr);
}

bool DeleteDC(HDC dc) { return ReleaseDC(nullptr, dc) != 0; }

int GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  std::lock_guard<std::mutex> g(display().lock);
  if (index == HORZSIZE) return display().widthMm;
  if (index == VERTSIZE) return display().heightMm;
  return 0;
}

namespace test {

void setDisplayFrequency(uint32_t hertz) {
  std::lock_guard<std::mutex> g(display().lock);
  display().frequency = hertz;
}

void setDisplayMillimetres(int width, int height) {
  std::lock_guard<std::mutex> g(display().lock);
  display().widthMm = width;
  display().heightMm = height;
}

void setDisplaySettingsFailure(bool fail) {
  std::lock_guard<std::mutex> g(display().lock);
  display().failSettings = fail;
}

void setMonitorAbsent(bool absent) {
  std::lock_guard<std::mutex> g(display().lock);
  display().monitorAbsent = absent;
}

void setDisplayModes(const std::vector<DEVMODEA>& modes) {
  std::lock_guard<std::mutex> g(display().lock);
  display().modes = modes;
}

int displayRestoreCount() {
  std::lock_guard<std::mutex> g(display().lock);
  return display().restores;
}

void resetDisplay() {
  std::lock_guard<std::mutex> g(display().lock);
  display().frequency = 60;
  display().modes = headlessModes();
  display().widthMm = 510;
  display().heightMm = 287;
  display().failSettings = false;
  display().monitorAbsent = false;
  display().restores = 0;
}

}  // namespace test
}  // namespace platform
