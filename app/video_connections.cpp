// The application's side of the render device's services.
#include "app/video_connections.h"

#include <memory>
#include <string>

#include "app/application.h"
#include "app/dwm.h"
#include "app/game_setup.h"
#include "app/main_window.h"
#include "app/module_connections.h"
#include "app/script_connections.h"
#include "app/world_connections.h"
#include "camera/scene_camera.h"
#include "geometry/vertex_declaration_table.h"
#include "render/element_scene_services.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/sky_data.h"
#include "render/texture_manager.h"
#include "render/video_services.h"
#include "ui/still_frame_console_settings.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_hit_area.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"
#include "world/render_world_stand_in.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/sky_system.h"
#include "world/soft_shadows_world.h"

namespace {

// The application flag that modes 1 and 4 set (script_connections.cpp).
constexpr uint32_t kGameViewFlag = 0x20;

// The render device's view of the main window. Each call tests g_mainWindow first: without a
// window the actions do nothing, the two that return a result fail and the handle is null.
class MainWindowForVideo : public VideoWindowService {
 public:
  void prepareWindow(bool fullscreen, int width, int height) override {
    // The size comes from the options file: a size no screen has is cut
    // before the window's frame is added to it.
    const int kLargest = 65535;
    // A width of 100000 becomes 65535, which leaves ample room in an int for the frame's added
    // pixels.
    if (width > kLargest) width = kLargest;
    if (height > kLargest) height = kLargest;
    if (g_mainWindow) g_mainWindow->setVideoMode(width, height, fullscreen);
    // Runs even when there is no main window, since desktop composition follows the fullscreen
    // choice alone.
    Dwm::apply(fullscreen);
  }
  bool createWindow() override { return g_mainWindow && g_mainWindow->create(); }
  // The mode is stored before setup runs, so the window is set up with the requested size and
  // style. Without an application the instance handle passed is null.
  bool setupWindow(bool fullscreen, int width, int height) override {
    if (!g_mainWindow) return false;
    g_mainWindow->setVideoMode(width, height, fullscreen);
    return g_mainWindow->setup(g_app ? g_app->startArguments.instance : nullptr);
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
  // With no game setup there is nothing to reload, and that counts as success; otherwise the
  // result is that of the load.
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
  // The fog colour and the background blur of the last sky update, while a
  // scene is current.
  bool skyClear(ARGBColor& colour, float& level) override {
    const SkyAtmosphere& atmosphere = skyAtmosphere();
    // On false the colour and level are left untouched, so the caller must have its own clear
    // values ready. Both conditions are needed: an atmosphere published earlier may outlast the
    // scene it came from.
    if (!atmosphere.published || !currentScene()) return false;
    colour = ARGBColor(atmosphere.fogColour[0], atmosphere.fogColour[1], atmosphere.fogColour[2],
                       1.0f);
    level = atmosphere.depthOfField[SkyRecord::kBackgroundBlur];
    return true;
  }
  void flushSkyBatch() override {
    SkySystem* sky = g_renderCore ? g_renderCore->sky.get() : nullptr;
    // Draws only when records are waiting; without a render core or a sky system the call does
    // nothing.
    if (sky && sky->hasPendingBatch()) sky->drawPendingBatch();
  }
};

class ApplicationForVideo : public VideoApplicationService {
 public:
  void runScriptFunction(const char* name) override {
    if (g_app) g_app->runScriptFunction(name, nullptr);
  }
  void endFailedRun() override {
    if (!g_app) return;
    // The failure mark is set before exit is asked for, so whatever exit triggers can already see
    // that the run failed.
    g_app->failed = true;
    g_app->exit(kExitFailure);
  }
};

class ApplicationForRender : public RenderApplicationService {
 public:
  int32_t effectiveCameraMode() override {
    return g_app ? g_app->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
  }
  // Without an application post effects are allowed; only an existing application's activity flag
  // can forbid them.
  bool activityAllowsPostEffects() override { return !g_app || g_app->cameras.activityFlag(); }
  // The camera modes have no per-frame set-up yet: the mode is the state.
  void setCameraMode(int32_t mode, const TimeFrame&) override { applicationSetCameraMode(mode); }
  bool playerView() override { return g_app && (g_app->flags & APP_FLAG_FORCE_PLAYER_CAMERA); }
  bool gameView() override { return g_app && (g_app->flags & kGameViewFlag); }
  bool hasScreenImage() override {
    // The screen belongs to the current scene, so between scenes the answer is false.
    const Scene* scene = currentScene();
    return scene && scene->currentScreen() != nullptr;
  }
};

class CameraForVideo : public VideoCameraService {
 public:
  // The leading :: selects the free function. Without it the name would find this member again and
  // the call would recurse without end.
  void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float a, float b) override {
    ::fitViewportAspect(viewport, a, b);
  }
};

// These adapters have static lifetime because the service slots hold plain pointers to them; none
// has state of its own, each call reads the globals afresh.
CameraForVideo g_cameraForVideo;
MainWindowForVideo g_windowForVideo;
OptionsForVideo g_optionsForVideo;
GameCoreForVideo g_gameCoreForVideo;
ApplicationForVideo g_applicationForVideo;
ApplicationForRender g_applicationForRender;

// What the interface asks of the application: scene objects, the window's
// cursor and the activity flag.
class ApplicationForStillFrame : public StillFrameUiServices {
 public:
  uint32_t findObject(const char* name) override {
    // The interface gets the handle's plain number, and 0 when there is no application.
    return g_app ? g_app->world.findObject(name, true).value() : 0;
  }
  void resetCursor() override {
    if (g_mainWindow) g_mainWindow->setCursor(nullptr);
  }
  void setCursor(platform::HCURSOR cursor) override {
    if (g_mainWindow) g_mainWindow->setCursor(cursor);
  }
  bool activityFlag() override { return !g_app || g_app->cameras.activityFlag(); }
  int32_t cameraMode() override {
    // The fallback differs from the one given to the renderer: with no application the interface
    // is told still-frame mode, the renderer observer mode.
    return g_app ? g_app->effectiveCameraMode() : CAMERA_MODE_STILLFRAME;
  }
  bool callScriptNow(const ScriptCall& call, const char* label) override {
    // False covers both a missing application and a call that the world reports as not done.
    return g_app && g_app->world.callScriptEventNow(call, label);
  }
};

ApplicationForStillFrame g_applicationForStillFrame;

}  // namespace

// Fills the service slots first, then builds the objects that the render core owns. The second
// part needs g_renderCore to exist already; without it the slots are still connected, but no
// interface, sky system or vertex declaration table is made.
void connectVideoServices() {
  VideoServices& services = videoServices();
  services.window = &g_windowForVideo;
  services.options = &g_optionsForVideo;
  services.gameCore = &g_gameCoreForVideo;
  services.application = &g_applicationForVideo;
  services.camera = &g_cameraForVideo;
  renderCoreServices() = RenderCoreServices{&sceneForRender(), &g_applicationForRender};
  elementSceneService() = &sceneElementService();
  // Readers are registered by name, and disconnectVideoServices must use the same three names to
  // remove them.
  connectRenderSettingsReader("readSkySettings", readSkySystemSettings);
  connectRenderSettingsReader("readHitDilationSetting", readHitDilationSetting);
  connectRenderSettingsReader("readConsoleSettings", readConsoleSettings);
  stillFrameUiServices() = &g_applicationForStillFrame;
  if (g_renderCore) {
    // The interface draws its records through the sky system's batcher.
    stillFrameMakers().modules = makeModuleManager;
    auto interface = std::make_unique<StillFrameSystem>();
    auto sky = std::make_unique<WorldSkySystem>();
    // The batcher is linked before the moves, while both local pointers still hold their objects.
    // Moving a unique_ptr does not move the object it owns, so the renderer's address stays valid
    // inside the render core. The interface keeps using the sky's renderer, so a replacement of
    // the sky system must link the batcher again.
    interface->data().setBatcher(&sky->renderer());
    g_renderCore->setStillFrame(std::move(interface));
    g_renderCore->setSky(std::move(sky));
    g_renderCore->setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
  }
}

// Only the interface's slot is checked for its owner; the others are reset whatever they hold. The
// interface, sky system and vertex declarations handed to the render core are not touched here, as
// the core owns them.
void disconnectVideoServices() {
  if (stillFrameUiServices() == &g_applicationForStillFrame) stillFrameUiServices() = nullptr;
  stillFrameMakers().modules = nullptr;
  videoServices() = VideoServices();
  renderCoreServices() = RenderCoreServices();
  elementSceneService() = nullptr;
  connectRenderSettingsReader("readSkySettings", nullptr);
  connectRenderSettingsReader("readHitDilationSetting", nullptr);
  connectRenderSettingsReader("readConsoleSettings", nullptr);
}
