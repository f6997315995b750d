// The application's side of the input's window service, the interface
// registry in which the pointer finds its limit items, and the world as the
// input sees it: the current scene, its camera and its main character's
// controller.
#include "app/input_connections.h"

#include "app/application.h"
#include "app/main_window.h"
#include "characters/model_controller.h"
#include "core/matrix34.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "input/input_window_service.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/still_frame_services.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_pointer_limits.h"
#include "ui/still_frame_system.h"
#include "world/scene.h"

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

// The main character's movement controller as the input drives it. The
// model is resolved from its handle at every call, so a character deleted
// since the input asked is met as no controller; every call forwards to
// the controller's operation of that name.
class MainControllerForInput : public InputModelController {
 public:
  void select(ObjectHandle model) { m_model = model; }

  float getEyeHeight(bool recompute) override {
    ModelController* controller = this->controller();
    return controller ? controller->getEyeHeight(recompute) : 0.0f;
  }
  void getCameraPose(Matrix34& pose) override {
    if (ModelController* controller = this->controller()) controller->getCameraPose(pose);
  }
  int getType() const override {
    Model* model = this->model();
    ModelControllerService* service = model ? model->controller() : nullptr;
    return service ? int(service->kind()) : 0;
  }
  // The held movement state is what a camera-mode change lets go of too.
  void resetState() override {
    Model* model = this->model();
    if (ModelControllerService* service = model ? model->controller() : nullptr) {
      service->resetFlags();
    }
  }
  void pointerMotion(float dx, float dy, float wheel) override {
    if (ModelController* controller = this->controller()) controller->pointerMotion(dx, dy, wheel);
  }
  void setMoveForward(bool on) override {
    if (ModelController* controller = this->controller()) controller->setMoveForward(on);
  }
  void setMoveBack(bool on) override {
    if (ModelController* controller = this->controller()) controller->setMoveBack(on);
  }
  void setMoveLeft(bool on) override {
    if (ModelController* controller = this->controller()) controller->setMoveLeft(on);
  }
  void setMoveRight(bool on) override {
    if (ModelController* controller = this->controller()) controller->setMoveRight(on);
  }
  void setRun(bool on) override {
    if (ModelController* controller = this->controller()) controller->setRun(on);
  }
  void flipRun() override {
    if (ModelController* controller = this->controller()) controller->flipRun();
  }
  void switchAutoMove(bool stop) override {
    if (ModelController* controller = this->controller()) controller->switchAutoMove(stop);
  }
  void jump() override {
    if (ModelController* controller = this->controller()) controller->jump();
  }
  void flipCrouch() override {
    if (ModelController* controller = this->controller()) controller->flipCrouch();
  }
  void setCrouch(bool on) override {
    if (ModelController* controller = this->controller()) controller->setCrouch(on);
  }
  void flipItem() override {
    if (ModelController* controller = this->controller()) controller->flipItem();
  }
  void setItem(bool on) override {
    if (ModelController* controller = this->controller()) controller->setItem(on);
  }

 private:
  Model* model() const {
    GameObject* object = m_model.isNull() ? nullptr : m_model.get();
    if (!object || object->objectType() != GameObjectType_MODEL) return nullptr;
    return static_cast<Model*>(object);
  }
  // Null for a model without a controller and for one the model's
  // interface gives that is not a movement controller of this engine.
  ModelController* controller() const {
    Model* model = this->model();
    return model ? dynamic_cast<ModelController*>(model->controller()) : nullptr;
  }

  ObjectHandle m_model;
};

// The world through the application: the scene current in the game core
// (none while a load runs, as the application's camera lookup answers).
class WorldForInput : public InputWorldService {
 public:
  bool hasScene() const override { return g_app && g_app->world.hasScene(); }
  InputModelController* mainController() override {
    Scene* scene = g_app ? currentScene() : nullptr;
    if (!scene) return nullptr;
    GameObject* object =
        scene->mainCharacterHandle().isNull() ? nullptr : scene->mainCharacterHandle().get();
    if (!object || object->objectType() != GameObjectType_MODEL) return nullptr;
    if (!static_cast<Model*>(object)->controller()) return nullptr;
    m_controller.select(scene->mainCharacterHandle());
    return &m_controller;
  }
  int sceneCameraControlKind() const override {
    SceneCameraView* camera = g_app ? g_app->cameras.sceneCamera(nullptr) : nullptr;
    return camera ? int(camera->placementKind()) : -1;
  }
  bool sceneCameraPose(Matrix34& pose) const override {
    SceneCameraView* camera = g_app ? g_app->cameras.sceneCamera(nullptr) : nullptr;
    if (!camera) return false;
    pose = camera->transform();
    return true;
  }

 private:
  MainControllerForInput m_controller;
};

MainWindowForInput g_windowForInput;
WorldForInput g_worldForInput;
StillFramePointerLimits g_pointerLimits;

}  // namespace

void connectInputServices() {
  g_pointerLimits.setSource([]() -> StillFrameData* {
    StillFrameSystem* system = stillFrameSystem();
    return system ? &system->data() : nullptr;
  });
  inputServices().world = &g_worldForInput;
  if (!g_input) return;
  g_input->setWindow(&g_windowForInput);
  g_input->setItemRegistry(&g_pointerLimits);
  // Every key and button transition is the interface's first: its text
  // input box may take it, and else its items may take a mouse button.
  g_input->interfaceHook().setKeyTaker([](uint32_t id, bool down, const TimeFrame&) {
    StillFrameSystem* system = stillFrameSystem();
    if (!system) return false;
    return system->inputKey(id, down) || system->data().onMouseButton(id, down);
  });
  // The buttons hold their handlers back while the interface locks its
  // mouse events.
  g_input->interfaceHook().setLockReader([]() {
    StillFrameSystem* system = stillFrameSystem();
    return system ? int(system->data().mouseLock) : 0;
  });
}

void disconnectInputServices() {
  inputServices().world = nullptr;
  if (!g_input) return;
  g_input->setWindow(nullptr);
  g_input->setItemRegistry(nullptr);
  g_input->interfaceHook().setKeyTaker(nullptr);
  g_input->interfaceHook().setLockReader(nullptr);
}
