// Dialogs on their own: an object repository, a scene, a dialog resource
// whose package the test builds in code, and a recording game world whose
// objects, voices and sounds the test sets up. Frames carry the game-clock
// time the test gives.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/camera_shots.h"
#include "logic/dialog.h"
#include "logic/dialog_data_manager.h"
#include "logic/dialog_world.h"
#include "script/script_call.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace dialogtest {

// Lets a test play a dialog without any files or a running game. cmd and phrase build the content,
// and DialogHarness puts it into a resource made by hand and installs a RecordingWorld as the
// world that dialogs talk to. A test adds its labels, calls make, sets handlers if it wants
// events, starts the dialog and then drives it with frames from at or runUntil. The world answers
// from maps and switches that the test sets, and keeps actions in `calls` and script events in
// `events`.
inline DialogCommand cmd(uint32_t kind, float delay, const char* object = "",
                         const char* text = "") {
  DialogCommand c;
  c.kind = kind;
  c.delay = delay;
  c.object = object;
  c.text = text;
  return c;
}

inline DialogPhrase phrase(const char* id, float delay, std::vector<DialogCommand> commands = {},
                           std::vector<DialogCommand> skip = {}) {
  DialogPhrase p;
  p.id = id;
  p.delay = delay;
  p.commands = std::move(commands);
  p.skip = std::move(skip);
  return p;
}

// A scene sound the recording world makes; it plays until told otherwise.
class FakeSceneSound : public SceneSound {
 public:
  // Playing from the start, so a dialog that waits for this sound waits until the test or the
  // dialog stops it.
  FakeSceneSound(const char* name) : SceneSound("fake"), m_name(name) { flags |= kPlaying; }
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override { return true; }
  bool pop(bool) override { return true; }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override { return true; }
  bool play(bool, bool) override { return true; }
  // Only the flag changes. The object stays in the world's map until deleteSceneSound removes it.
  void stop(bool) override { flags &= ~kPlaying; }
  bool reapplyVolume() override { return true; }
  bool restore(const TimeFrame&) override { return true; }

 private:
  std::string m_name;
};

// Records every call as a line; answers from what the test set up.
class RecordingWorld : public DialogWorld {
 public:
  // Lookups leave no line in `calls`, so the lists that tests compare hold actions only.
  ObjectHandle findParticle(const char* name) override {
    auto found = particles.find(name);
    return found == particles.end() ? ObjectHandle() : found->second;
  }
  ObjectHandle findObject(const char* name, bool report) override {
    auto found = objects.find(name);
    if (found != objects.end()) return found->second;
    // An unknown name is logged only when the caller asks for a report; the null handle comes back
    // either way.
    if (report) logError("Can't find game object with name [%s]", name);
    return ObjectHandle();
  }
  bool objectVoice(ObjectHandle model, const char* voice) override {
    // Written before the outcome is decided, so a refused voice shows up in `calls` as well.
    calls.push_back("voice " + std::to_string(model.value()) + " " + voice);
    // The model counts as speaking until stopVoice or the test takes it out of the set.
    if (voiceWorks) speaking.insert(model.value());
    return voiceWorks;
  }
  bool testVoice(ObjectHandle model) override { return speaking.count(model.value()) != 0; }
  bool stopVoice(ObjectHandle model) override {
    calls.push_back("stop voice " + std::to_string(model.value()));
    speaking.erase(model.value());
    return true;
  }
  bool playSceneSound(int32_t channel, const char* name, const char* source,
                      uint32_t flags) override {
    calls.push_back("play " + std::to_string(channel) + " " + name + " " + source);
    // There are three outcomes: with soundsWork off the call fails, with only makeSounds off it
    // succeeds but creates no object, and with both on a new sound is stored. A sound already
    // stored under the same channel and name is destroyed by that.
    if (!soundsWork) return false;
    if (makeSounds) sounds[{channel, name}] = std::make_unique<FakeSceneSound>(name);
    return true;
  }
  SceneSound* findSceneSound(int32_t channel, const char* name) override {
    auto found = sounds.find({channel, name});
    return found == sounds.end() ? nullptr : found->second.get();
  }
  bool deleteSceneSound(int32_t channel, const char* name) override {
    calls.push_back("delete " + std::to_string(channel) + " " + name);
    // Destroys the sound, so a pointer from findSceneSound must not be used after this.
    return sounds.erase({channel, name}) != 0;
  }
  bool teleportObject(ObjectHandle object, const char* destination) override {
    calls.push_back("teleport " + std::to_string(object.value()) + " " + destination);
    // A null handle is recorded like any other but makes the call fail, which is how a command
    // with an unknown target gets its failure.
    return !object.isNull();
  }
  bool customizeObject(ObjectHandle object, bool shown, const char* element) override {
    // The element may be null and is then written as "(none)", because a null pointer can't be
    // appended to a string.
    calls.push_back(std::string(shown ? "show " : "hide ") + std::to_string(object.value()) +
                    " " + (element ? element : "(none)"));
    return !object.isNull();
  }
  bool setParticlePlaying(ObjectHandle particle, bool play) override {
    calls.push_back(std::string(play ? "particle play " : "particle stop ") +
                    std::to_string(particle.value()));
    return !particle.isNull();
  }
  bool resetParticle(ObjectHandle particle) override {
    calls.push_back("particle reset " + std::to_string(particle.value()));
    return !particle.isNull();
  }
  bool getPose(Matrix34& out, const char* name, const char* bone) override {
    calls.push_back(std::string("pose ") + name + " " + bone);
    // The name must match exactly, including case, and `out` is left alone when there is no such
    // pose.
    auto found = poses.find(name);
    if (found == poses.end()) return false;
    out = found->second;
    return true;
  }
  void linkObjects(ObjectHandle slave, ObjectHandle master) override {
    calls.push_back("link " + std::to_string(slave.value()) + " to " +
                    std::to_string(master.value()));
  }
  bool runCameraShots(const CameraShotList& shots, const TimeFrame&) override {
    calls.push_back("shots " + std::to_string(shots.size()));
    return true;
  }
  bool clearCameraStack(const TimeFrame&) override {
    calls.push_back("clear camera stack");
    return true;
  }
  bool stillFrameMode() const override { return stillFrame; }
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    events.push_back(std::string(label) + " " + call.text());
    return true;
  }

  std::vector<std::string> calls;
  std::vector<std::string> events;
  std::map<std::string, ObjectHandle> objects;
  std::map<std::string, ObjectHandle> particles;
  std::map<std::string, Matrix34> poses;
  std::map<std::pair<int32_t, std::string>, std::unique_ptr<FakeSceneSound>> sounds;
  std::set<uint32_t> speaking;
  bool voiceWorks = true;
  bool soundsWork = true;
  bool makeSounds = true;
  bool stillFrame = false;
};

class DialogHarness {
 public:
  DialogHarness() {
    // Set before any dialog is made. The world is a member of the harness, so the pointer has to
    // be taken back before the harness is gone.
    setDialogWorld(&world);
    // The resource has no file: it is given its package here.
    LogCapture quiet;
    resource = std::make_unique<DialogResource>("intro");
    // Marks the header as loaded by hand, to go with the package attached on the next line.
    // package() reads through that pointer, so both must be in place before a test adds labels.
    resource->holder.flags = ResourceHolderBase::kHeaderLoaded;
    resource->holder.resource = new ZelkDialogData;
  }
  virtual ~DialogHarness() {
    // The dialog goes first, while the scene and the world it was built to work with are still
    // there. The world is unset last.
    dialog.reset();
    scene.release();
    setDialogWorld(nullptr);
  }

  DialogPackage& package() { return resource->holder.resource->package; }
  // A label "start" of these phrases (labels are kept in byte order).
  void label(std::vector<DialogPhrase> phrases, const char* id = "start") {
    // Labels are appended as they come, without sorting, so a test with several must add them in
    // byte order itself.
    DialogLabel l;
    l.id = id;
    l.phrases = std::move(phrases);
    package().labels.push_back(std::move(l));
  }
  Dialog& make(const char* labelId = "start") {
    // Replaces any earlier dialog together with its handlers, so handleAll has to be called again
    // after each make.
    dialog = std::make_unique<Dialog>(*resource, scene, labelId);
    return *dialog;
  }
  // Every handler set to "h_<event>", so the events are queued.
  void handleAll() {
    // The position in this list is the Event value: the order must follow the enum, and
    // kEventCount must not exceed the six names.
    const char* names[] = {"h_started", "h_finished", "h_phrase", "h_phrase_done",
                           "h_sub",     "h_sub_done"};
    for (int i = 0; i < Dialog::kEventCount; ++i) {
      dialog->setHandler(Dialog::Event(i), names[i]);
    }
  }
  static TimeFrame at(double seconds, double delta = 0.05) {
    TimeFrame frame;
    // All clocks get the same time, so it makes no difference which of them the dialog reads.
    for (TimeFrameClock& clock : frame.clocks) {
      clock.total = seconds;
      clock.delta = delta;
    }
    return frame;
  }
  // Steps from `from` to `to` every `step` seconds; the time of the step at
  // which `done` first held, or -1.
  template <typename Done>
  double runUntil(double from, double to, double step, Done done) {
    // The small allowance keeps the last step despite rounding: 0.1 added three times gives
    // 0.30000000000000004, which would miss an end of 0.3.
    for (double t = from; t <= to + 1e-9; t += step) {
      dialog->update(at(t, step));
      if (done()) return t;
    }
    return -1.0;
  }
  // A model-like object of the repository under its instance name.
  ObjectHandle object(GameObjectType type, const char* name) {
    // The harness keeps the object, so its handle stays good for the whole test.
    owned.push_back(std::make_unique<TestObject>(type, "res", name));
    return owned.back()->handle();
  }

  // Declared first and therefore destroyed last, after the objects in `owned` that are registered
  // while it exists.
  RepositoryScope repository;
  RecordingWorld world;
  Scene scene{"game"};
  std::unique_ptr<DialogResource> resource;
  std::unique_ptr<Dialog> dialog;
  std::vector<std::unique_ptr<TestObject>> owned;
};

// The harness is not a test fixture itself, so that it can also be combined with another fixture,
// such as one that provides sound.
class DialogTest : public ::testing::Test, public DialogHarness {};

}  // namespace dialogtest
