/*
 * Loads the Windows desktop compositor's library at run time and uses it to switch off composition
 * and blur behind the main window and to set how the window's frame is rendered. One record in
 * this unit holds the library handle and the entry points: check() fills it, apply() calls
 * whichever entry points are present, and release() empties it. apply() therefore changes nothing
 * until a check() has succeeded.
 */
#include "app/dwm.h"

#include "app/main_window.h"
#include "core/log.h"
#include "platform/dwm.h"

namespace {

// The function pointers are valid only while the library stays loaded, so they are set and cleared
// together with its handle. A loaded library can still leave single pointers null, which is why
// each has its own test.
struct DwmState {
  platform::HMODULE library = nullptr;
  platform::DwmEnableCompositionProc enableComposition = nullptr;
  platform::DwmSetWindowAttributeProc setWindowAttribute = nullptr;
  platform::DwmEnableBlurBehindWindowProc enableBlur = nullptr;
} g_dwm;

// Only S_OK counts as success; another non-error code such as S_FALSE is logged as a failure.
const char* outcome(platform::HRESULT r) { return r == platform::S_OK ? "SUCESS" : "FAILED"; }

}  // namespace

bool Dwm::loaded() { return g_dwm.library != nullptr; }
bool Dwm::canEnableComposition() { return g_dwm.enableComposition != nullptr; }
bool Dwm::canSetWindowAttribute() { return g_dwm.setWindowAttribute != nullptr; }
bool Dwm::canEnableBlur() { return g_dwm.enableBlur != nullptr; }

// Can be called repeatedly or with nothing loaded. The handle is cleared even when FreeLibrary
// fails; only the log line depends on its result.
void Dwm::release() {
  g_dwm.enableComposition = nullptr;
  g_dwm.setWindowAttribute = nullptr;
  g_dwm.enableBlur = nullptr;
  if (g_dwm.library) {
    if (platform::FreeLibrary(g_dwm.library)) logSystem("Release DWM interface");
    g_dwm.library = nullptr;
  }
}

// Releases first, so a repeated check does not pile up load counts on the library. The entry
// points are kept only if the compositor reports that composition is on.
void Dwm::check() {
  release();
  g_dwm.library = platform::LoadLibraryA("dwmapi.dll");
  if (g_dwm.library) {
    auto isEnabled = reinterpret_cast<platform::DwmIsCompositionEnabledProc>(
        platform::GetProcAddress(g_dwm.library, "DwmIsCompositionEnabled"));
    if (isEnabled) {
      logSystem("DWM: check composition API...");
      int32_t enabled = 0;
      // Both the call's result and the flag it fills in must be good.
      if (isEnabled(&enabled) == platform::S_OK && enabled) {
        g_dwm.enableComposition = reinterpret_cast<platform::DwmEnableCompositionProc>(
            platform::GetProcAddress(g_dwm.library, "DwmEnableComposition"));
        g_dwm.setWindowAttribute = reinterpret_cast<platform::DwmSetWindowAttributeProc>(
            platform::GetProcAddress(g_dwm.library, "DwmSetWindowAttribute"));
        g_dwm.enableBlur = reinterpret_cast<platform::DwmEnableBlurBehindWindowProc>(
            platform::GetProcAddress(g_dwm.library, "DwmEnableBlurBehindWindow"));
        logSystem("DWM: Success. Initialize interface...");
        return;
      }
    }
  }
  // Reached when the library or the query is absent, the query fails, or composition is off.
  // Whatever was loaded is let go.
  release();
  logSystem("DWM: Failed");
}

void Dwm::apply(bool fullscreen) {
  platform::HWND window = g_mainWindow ? g_mainWindow->handle() : nullptr;
  if (g_dwm.enableComposition) {
    logSystem("DWM: Disable composition: %s",
              outcome(g_dwm.enableComposition(platform::DWM_EC_DISABLECOMPOSITION)));
  }
  if (g_dwm.enableBlur) {
    platform::DWM_BLURBEHIND blur;
    // dwFlags names the fields the call reads; the blur region is not among them and so stays
    // unset.
    blur.dwFlags = platform::DWM_BB_ENABLE | platform::DWM_BB_TRANSITIONONMAXIMIZED;
    blur.fEnable = 0;
    blur.fTransitionOnMaximized = 0;
    logSystem("DWM: Disable blur window window: %s", outcome(g_dwm.enableBlur(window, &blur)));
  }
  if (g_dwm.setWindowAttribute) {
    // Windowed mode hands the frame back to the window's own style, which undoes an earlier
    // full-screen call.
    uint32_t policy = fullscreen ? platform::DWMNCRP_DISABLED : platform::DWMNCRP_USEWINDOWSTYLE;
    platform::HRESULT r = g_dwm.setWindowAttribute(window, platform::DWMWA_NCRENDERING_POLICY,
                                                   &policy, sizeof policy);
    if (fullscreen) {
      logSystem("DWM: Disable NON-Client render: %s", outcome(r));
    } else {
      logSystem("DWM: Enable NON-Client render: %s", outcome(r));
    }
  }
}
