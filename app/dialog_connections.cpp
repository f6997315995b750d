// The dialogs' world: every answer goes through the application's
// game-world operations, which answer as without a scene when there is none.
#include "app/dialog_connections.h"

#include "app/application.h"
#include "core/camera_modes.h"
#include "logic/dialog_data_manager.h"
#include "logic/dialog_world.h"
#include "world/scene_services.h"

namespace {

// Holds no state: g_app is looked up again on each call, so the object can be registered before
// the application exists and stay registered after it is gone. Without an application, a lookup
// gives an empty handle or nullptr, an action or test gives false, and linkObjects does nothing.
class ApplicationDialogWorld : public DialogWorld {
 public:
  ObjectHandle findParticle(const char* name) override {
    // The second argument is fixed at false here, whereas findObject passes on the caller's own
    // report choice.
    return g_app ? g_app->world.findParticle(name, false) : ObjectHandle();
  }
  ObjectHandle findObject(const char* name, bool report) override {
    return g_app ? g_app->world.findObject(name, report) : ObjectHandle();
  }
  ObjectHandle mainCharacter() override {
    return g_app ? g_app->world.mainCharacter() : ObjectHandle();
  }
  bool objectVoice(ObjectHandle model, const char* voice) override {
    return g_app && g_app->world.objectVoice(model, voice);
  }
  bool testVoice(ObjectHandle model) override { return g_app && g_app->world.testVoice(model); }
  bool stopVoice(ObjectHandle model) override { return g_app && g_app->world.stopVoice(model); }
  bool playSceneSound(int32_t channel, const char* name, const char* source,
                      uint32_t flags) override {
    return g_app && g_app->world.playSceneSound(channel, name, source, flags);
  }
  SceneSound* findSceneSound(int32_t channel, const char* name) override {
    return g_app ? g_app->world.findSceneSound(channel, name) : nullptr;
  }
  bool deleteSceneSound(int32_t channel, const char* name) override {
    return g_app && g_app->world.deleteSceneSound(channel, name);
  }
  bool teleportObject(ObjectHandle object, const char* destination) override {
    // Dialogs give only a destination, so the last argument of the world's teleport is a constant
    // 0.
    return g_app && g_app->world.teleportObject(object, destination, 0.0f);
  }
  bool customizeObject(ObjectHandle object, bool shown, const char* element) override {
    return g_app && g_app->world.customizeObject(object, shown, element);
  }
  bool setParticlePlaying(ObjectHandle particle, bool play) override {
    return g_app && g_app->world.setParticlePlaying(particle, play);
  }
  bool resetParticle(ObjectHandle particle) override {
    return g_app && g_app->world.resetParticle(particle);
  }
  bool getPose(Matrix34& out, const char* name, const char* bone) override {
    return g_app && g_app->cameras.getPose(out, name, bone, 0);
  }
  void linkObjects(ObjectHandle slave, ObjectHandle master) override {
    if (g_app) g_app->cameras.linkObjects(slave, master, nullptr, nullptr);
  }
  bool runCameraShots(const CameraShotList& shots, const TimeFrame& frame) override {
    return g_app && g_app->cameras.runCameraShots(shots, frame, nullptr);
  }
  bool clearCameraStack(const TimeFrame& frame) override {
    return g_app && g_app->cameras.clearCameraStack(frame, nullptr);
  }
  // Asks for the effective camera mode at the moment of the call, so the answer can differ from
  // one call to the next.
  bool stillFrameMode() const override {
    return g_app && g_app->effectiveCameraMode() == CAMERA_MODE_STILLFRAME;
  }
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    return g_app && g_app->cameras.addScriptEvent(call, label);
  }
};

// Registered by address, so it has static storage and outlives any use between connecting and
// disconnecting.
ApplicationDialogWorld g_dialogWorldOfApp;

}  // namespace

// g_dialogData is read here, once, so the dialog data manager must already be in place. One
// created later is not picked up until this is called again.
void connectDialogServices() {
  setDialogWorld(&g_dialogWorldOfApp);
  setSceneDialogMaker(g_dialogData);
}

// Each service is withdrawn only while it is still the one connected here, so a replacement set by
// other code survives. Call this while g_dialogData still holds the pointer given at connection,
// because the second test compares against its present value.
void disconnectDialogServices() {
  if (&dialogWorld() == &g_dialogWorldOfApp) setDialogWorld(nullptr);
  if (sceneDialogMaker() == g_dialogData) setSceneDialogMaker(nullptr);
}
