#include "platform/display.h"

#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace platform {

namespace {

struct DisplayState {
  std::mutex lock;
  uint32_t frequency = 60;
  int widthMm = 510;
  int heightMm = 287;
  bool failSettings = false;
};

DisplayState& display() {
  static DisplayState* s = new DisplayState();
  return *s;
}

}  // namespace

bool EnumDisplaySettingsA(const char* device, uint32_t modeIndex, DEVMODEA* mode) {
  if (!mode || device || modeIndex != ENUM_CURRENT_SETTINGS) return false;
  std::lock_guard<std::mutex> g(display().lock);
  if (display().failSettings) return false;
  mode->dmFields = 0x001C0000u | 0x00400000u;  // bits, width, height and frequency
  mode->dmBitsPerPel = 32;
  mode->dmPelsWidth = uint32_t(GetSystemMetrics(SM_CXSCREEN));
  mode->dmPelsHeight = uint32_t(GetSystemMetrics(SM_CYSCREEN));
  mode->dmDisplayFrequency = display().frequency;
  return true;
}

int32_t ChangeDisplaySettingsA(const DEVMODEA*, uint32_t) { return DISP_CHANGE_SUCCESSFUL; }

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

void resetDisplay() {
  std::lock_guard<std::mutex> g(display().lock);
  display().frequency = 60;
  display().widthMm = 510;
  display().heightMm = 287;
  display().failSettings = false;
}

}  // namespace test
}  // namespace platform
