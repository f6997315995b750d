// The application's side of the render device's services.
#include "app/video_connections.h"

#include "app/application.h"
#include "app/dwm.h"
#include "app/game_setup.h"
#include "app/main_window.h"
#include "render/video_services.h"
#include "world/save_game.h"

namespace {

class MainWindowForVideo : public VideoWindowService {
 public:
  void prepareWindow(bool fullscreen, int width, int height) override {
    // The size comes from the options file: a size no screen has is cut
    // before the window's frame is added to it.
    const int kLargest = 65535;
    if (width > kLargest) width = kLargest;
    if (height > kLargest) height = kLargest;
    if (g_mainWindow) g_mainWindow->setVideoMode(width, height, fullscreen);
    Dwm::apply(fullscreen);
  }
  bool createWindow() override { return g_mainWindow && g_mainWindow->create(); }
  bool setupWindow() override {
    return g_mainWindow && g_mainWindow->setup(g_app ? g_app->startArguments.instance : nullptr);
  }
  void showWindow() override {
    if (g_mainWindow) g_mainWindow->show();
  }
  void refreshCursorNow() override {
    if (g_mainWindow) g_mainWindow->refreshCursorNow();
  }
  void destroyWindow() override {
    if (g_mainWindow) g_mainWindow->destroyWindow();
  }
  platform::HWND windowHandle() const override {
    return g_mainWindow ? g_mainWindow->handle() : nullptr;
  }
};

class OptionsForVideo : public VideoOptionsService {
 public:
  bool reloadOptions(bool apply) override { return !g_gameSetup || g_gameSetup->load(apply ? 1 : 0); }
};

class GameCoreForVideo : public VideoGameCoreService {
 public:
  void startReload() override {
    if (g_saveGame) g_saveGame->startReload();
  }
  void finishReload() override {
    if (g_saveGame) g_saveGame->finishReload();
  }
  // No scene, so no sky, until scenes land.
  bool skyClear(ARGBColor&, float&) override { return false; }
  void flushSkyBatch() override {}
};

class ApplicationForVideo : public VideoApplicationService {
 public:
  void runScriptFunction(const char* name) override {
    if (g_app) g_app->runScriptFunction(name, nullptr);
  }
  void endFailedRun() override {
    if (!g_app) return;
    g_app->failed = true;
    g_app->exit(kExitFailure);
  }
};

MainWindowForVideo g_windowForVideo;
OptionsForVideo g_optionsForVideo;
GameCoreForVideo g_gameCoreForVideo;
ApplicationForVideo g_applicationForVideo;

}  // namespace

void connectVideoServices() {
  VideoServices& services = videoServices();
  services.window = &g_windowForVideo;
  services.options = &g_optionsForVideo;
  services.gameCore = &g_gameCoreForVideo;
  services.application = &g_applicationForVideo;
  // The cameras fit the viewport once they land.
  services.camera = nullptr;
}

void disconnectVideoServices() { videoServices() = VideoServices(); }
