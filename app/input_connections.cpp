// The application's side of the input's window service, and the interface
// registry in which the pointer finds its limit items.
#include "app/input_connections.h"

#include "app/main_window.h"
#include "input/input_system.h"
#include "input/input_window_service.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"
#include "ui/still_frame_pointer_limits.h"

namespace {

class MainWindowForInput : public InputWindowService {
 public:
  platform::HWND handle() const override { return g_mainWindow ? g_mainWindow->handle() : nullptr; }
  bool isFullscreen() const override { return g_mainWindow && g_mainWindow->isFullscreen(); }
  bool isClosing() const override { return g_mainWindow && g_mainWindow->isClosing(); }
  void markClosing() override {
    if (g_mainWindow) g_mainWindow->markClosing();
  }
  void screenToNormalized(float x, float y, float* outX, float* outY) const override {
    if (g_mainWindow) {
      g_mainWindow->screenToNormalized(x, y, outX, outY);
    } else {
      *outX = -1.0f;
      *outY = -1.0f;
    }
  }
  bool managesSystemCursor() const override {
    return g_mainWindow && g_mainWindow->cursorUpdateOnRefresh();
  }
  void showSystemCursor(bool show) override {
    if (g_mainWindow) g_mainWindow->refreshCursor(show, false);
  }
  // The window keeps no flags of its own for this: whether its handle
  // exists is asked of it directly wherever it matters.
  void setWindowPresent(bool) override {}
  bool setSystemCursor(const char* name) override {
    return g_mainWindow && g_mainWindow->setSystemCursor(name != nullptr, name);
  }
  float virtualWidth() const override { return float(renderSettings().sfVirtualWidth); }
  float virtualHeight() const override { return float(renderSettings().sfVirtualHeight); }
};

MainWindowForInput g_windowForInput;
StillFramePointerLimits g_pointerLimits;

}  // namespace

void connectInputServices() {
  g_pointerLimits.setSource([]() -> StillFrameData* {
    return g_renderCore && g_renderCore->stillFrame ? &g_renderCore->stillFrame->data() : nullptr;
  });
  if (!g_input) return;
  g_input->setWindow(&g_windowForInput);
  g_input->setItemRegistry(&g_pointerLimits);
}

void disconnectInputServices() {
  if (!g_input) return;
  g_input->setWindow(nullptr);
  g_input->setItemRegistry(nullptr);
}
