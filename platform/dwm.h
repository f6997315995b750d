// Types and constants of the desktop-composition library's entry points. The
// library itself is absent on this platform (LoadLibraryA("dwmapi.dll")
// fails); tests register a stand-in through platform/library.h.
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "platform/window.h"

namespace platform {

constexpr uint32_t DWM_EC_DISABLECOMPOSITION = 0;
constexpr uint32_t DWM_EC_ENABLECOMPOSITION = 1;
constexpr uint32_t DWM_BB_ENABLE = 0x1;
constexpr uint32_t DWM_BB_BLURREGION = 0x2;
constexpr uint32_t DWM_BB_TRANSITIONONMAXIMIZED = 0x4;
constexpr uint32_t DWMWA_NCRENDERING_POLICY = 2;
constexpr uint32_t DWMNCRP_USEWINDOWSTYLE = 0;
constexpr uint32_t DWMNCRP_DISABLED = 1;
constexpr uint32_t DWMNCRP_ENABLED = 2;

struct DWM_BLURBEHIND {
  uint32_t dwFlags = 0;
  int32_t fEnable = 0;
  void* hRgnBlur = nullptr;
  int32_t fTransitionOnMaximized = 0;
};

using DwmIsCompositionEnabledProc = HRESULT (*)(int32_t* enabled);
using DwmEnableCompositionProc = HRESULT (*)(uint32_t action);
using DwmEnableBlurBehindWindowProc = HRESULT (*)(HWND window, const DWM_BLURBEHIND* blur);
using DwmSetWindowAttributeProc = HRESULT (*)(HWND window, uint32_t attribute, const void* value,
                                              uint32_t size);

}  // namespace platform
