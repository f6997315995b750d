/*
 * Connects the script library's service interfaces to the running application. Small adapters
 * without state pass each call on to the application, main window, main loop, input or render
 * core, and answer with a neutral value while that object is missing. connectScriptServices puts
 * the adapters' addresses into the shared service struct and sets the scene timer lookup;
 * disconnectScriptServices takes both back.
 */
#include "app/script_connections.h"

#include "app/app_world_facade.h"
#include "app/application.h"
#include "app/clipboard.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_system.h"
#include "platform/window_host.h"
#include "render/render_core.h"
#include "render/still_frame_services.h"
#include "render/texture_manager.h"
#include "script/script_world_services.h"
#include "script/timer_core.h"
#include "world/scene.h"

namespace {

// Reads the globals anew in each call, so it can be connected before the application or window
// exists and needs no reconnecting when they change.
class ApplicationForScripts : public ScriptWorldApplication {
 public:
  int cameraMode() const override { return g_app ? g_app->cameras.cameraMode : 0; }
  bool setCameraMode(int mode) override { return applicationSetCameraMode(mode); }
  std::string cameraMask() const override { return g_app ? g_app->cameras.cameraMask : std::string(); }
  void setCameraMask(const char* mask) override {
    if (g_app) g_app->cameras.setCameraMask(mask);
  }
  bool paused() const override { return g_app && (g_app->flags & APP_FLAG_PAUSE) != 0; }
  void setPause(bool on) override {
    if (g_app) g_app->setPause(on);
  }
  bool isFullscreen() const override { return g_mainWindow && g_mainWindow->isFullscreen(); }
  // A window backed by a host window (the SDL backend's) is on a display.
  bool isOnDisplay() const override {
    // The handle is tested before it is passed to nativeHostWindow, so a window object without a
    // handle counts as not on a display.
    return g_mainWindow && g_mainWindow->handle() &&
           platform::nativeHostWindow(g_mainWindow->handle()) != nullptr;
  }
  bool updateLogic() override {
    if (!g_mainLoop) return false;
    return g_mainLoop->drain();
  }
  bool leaveStartupMode() override {
    // True only when this call took the window out of startup mode; with no window, or one already
    // out of it, nothing is shown.
    if (!g_mainWindow || !g_mainWindow->isStartupMode()) return false;
    g_mainWindow->setStartupMode(false);
    g_mainWindow->show();
    return true;
  }
  bool clipboardText(std::string* text) override { return clipboardGetText(text); }
  void setClipboardText(const std::string& text) override { clipboardSetText(text); }
};

class CameraRigForScripts : public ScriptCameraRig {
 public:
  void setOffset(float x, float y, float z) override {
    if (g_input) g_input->cameraRig().setOffset(Vector3{x, y, z});
  }
  void setDistance(float distance) override {
    if (g_input) g_input->cameraRig().setDistance(distance);
  }
};

// The render core's interface items and its texture manager.
class InterfaceForScripts : public ScriptInterfaceService {
 public:
  void deleteItem(const char* name) override {
    if (g_renderCore && g_renderCore->stillFrame) g_renderCore->stillFrame->deleteItemByName(name);
  }
  bool importExternalTexture(const char* name) override {
    return g_renderCore && g_renderCore->textureManager &&
           g_renderCore->textureManager->importExternalTexture(name, 0);
  }
};

// Static storage keeps these addresses valid for as long as the service struct may hold them.
ApplicationForScripts g_applicationForScripts;
CameraRigForScripts g_rigForScripts;
InterfaceForScripts g_interfaceForScripts;
// Answers from the scene while it is current, else as without a scene.
AppWorldFacade g_worldFacade;

// The scripts' scene timers are the current scene's; none without one.
TimerCoreAPI* scriptConnectionsSceneTimers() {
  // Looked up on each call, so a scene change needs no new connection.
  Scene* scene = currentScene();
  return scene ? &scene->timers() : nullptr;
}

}  // namespace

// False without an application. The mode change is handed the current time frame.
bool applicationSetCameraMode(int mode) {
  return g_app && g_app->cameras.setCameraMode(mode, currentTimeFrame());
}

void connectScriptServices() {
  ScriptWorldServices& services = scriptWorldServices();
  services.facade = &g_worldFacade;
  services.application = &g_applicationForScripts;
  services.cameraRig = &g_rigForScripts;
  services.interfaceItems = &g_interfaceForScripts;
  setSceneTimersLookup(&scriptConnectionsSceneTimers);
}

// A fresh struct drops all the adapters at once, and the timer lookup, kept outside it, is cleared
// separately.
void disconnectScriptServices() {
  scriptWorldServices() = ScriptWorldServices{};
  setSceneTimersLookup(nullptr);
}
