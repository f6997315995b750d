// Recording stand-ins for the sounds and dialogs the scene asks the sound
// and dialog subsystems to make, and the makers that hand them out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/objects/test_game_objects.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

namespace scene_fakes {

// The calls every fake records, in order.
inline std::vector<std::string>& calls() {
  // One list serves all the fakes in every source that includes this header, and it lives until
  // the program ends. Nothing here empties it, so a test that compares entries has to clear what
  // earlier ones left.
  static std::vector<std::string> list;
  return list;
}

// A sound without audio: it changes its flags and its voice as asked and writes most calls to the
// shared list. Push and pop are not written down, so a test reads their result from the flags.
class FakeSound : public SceneSound {
 public:
  FakeSound(const char* name, const char* source) : SceneSound(source), m_name(name) {}
  // Written from the destructor, so a test can tell a sound that was only released from one that
  // was also deleted, and in which order.
  ~FakeSound() override { calls().push_back("delete " + m_name); }
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override {
    if (refusePush) return false;
    flags |= kPushed;
    return true;
  }
  // As the sound system's sound, a pop lets go of the voice.
  bool pop(bool) override {
    // A refused pop changes nothing: the voice stays connected and the sound still counts as
    // pushed.
    if (refusePop) return false;
    voice = false;
    flags &= ~(kPushed | kVoiceAllocated);
    return true;
  }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override {
    // The hook runs before the entry is written, so whatever it records stands ahead of the
    // "release" line.
    if (onRelease) onRelease();
    calls().push_back("release " + m_name);
    return true;
  }
  bool hasVoice() const override { return voice; }
  bool disconnect() override {
    calls().push_back("disconnect " + m_name);
    voice = false;
    // Only the voice flag goes. Unlike a pop, this leaves the sound pushed.
    flags &= ~kVoiceAllocated;
    return true;
  }
  bool play(bool, bool autoRelease) override {
    // The release flag is only ever added here: playing again without autoRelease does not take it
    // back.
    flags |= kPlaying | (autoRelease ? kReleaseWhenFinished : 0u);
    calls().push_back("play " + m_name);
    return true;
  }
  void stop(bool fireEvent) override {
    flags &= ~kPlaying;
    // The suffix tells the two kinds of stop apart: a sound named hiss gives "stop hiss event"
    // when the event is to fire and "stop hiss" when not.
    calls().push_back(std::string("stop ") + m_name + (fireEvent ? " event" : ""));
  }
  bool reapplyVolume() override {
    // Recorded before the answer, so a refused volume change still shows that it was tried.
    calls().push_back("volume " + m_name);
    return !refuseVolume;
  }
  bool restore(const TimeFrame&) override {
    calls().push_back("restore " + m_name);
    return true;
  }

  bool refuseVolume = false;
  bool refusePush = false;
  bool refusePop = false;
  // Whether a voice is connected.
  bool voice = false;
  // Runs first in the release, to look at what its owner still holds.
  std::function<void()> onRelease;

 private:
  std::string m_name;
};

class FakeSoundMaker : public SceneSoundMaker {
 public:
  bool isAudible() const override { return audible; }
  SceneSound* createSound(int32_t channel, const char* name, const char* source,
                          uint32_t flags) override {
    // The request is noted before a refusal, so a test can check what was asked even when it got
    // no sound. Channel 2, name hiss, source wind and flags 0 give "2 hiss wind 0".
    requests.push_back(std::to_string(channel) + " " + name + " " + source + " " +
                       std::to_string(flags));
    if (refuse) return nullptr;
    // The maker keeps no pointer to the sound; whoever asked for it has to delete it.
    auto* sound = new FakeSound(name, source);
    sound->flags = flags;
    return sound;
  }

  bool audible = false;
  bool refuse = false;
  std::vector<std::string> requests;
};

// A dialog that records its push and pop as well as its release and deletion. The phrase and the
// alias are plain fields that a test fills in to steer the answers.
class FakeDialog : public SceneDialog {
 public:
  FakeDialog(const char* resource, const char* label)
      : SceneDialog(resource), m_name(std::string(resource) + "." + label) {}
  ~FakeDialog() override { calls().push_back("delete " + m_name); }
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override {
    flags |= kPushed;
    calls().push_back("push " + m_name);
    return true;
  }
  bool pop(bool) override {
    // Noted before the refusal, so the list shows the attempt while the flags show that the dialog
    // is still pushed.
    calls().push_back("pop " + m_name);
    if (refusePop) return false;
    flags &= ~kPushed;
    return true;
  }
  int32_t save(DataStream&) override { return 0; }
  int32_t load(DataStream&) override { return 0; }
  bool validate() override { return true; }
  bool updateStep(const TimeFrame&, uint32_t) override { return true; }
  bool animateStep(const TimeFrame&, uint32_t) override { return true; }
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override {
    if (onRelease) onRelease();
    calls().push_back("release " + m_name);
    return true;
  }
  int32_t currentPhrase() const override { return phrase; }
  ObjectHandle resolveAlias(const char* name, int32_t) override {
    // One alias at most is known, compared exactly and with case; the number passed along plays no
    // part.
    return std::string(name) == aliasName ? aliasTarget : ObjectHandle();
  }

  int32_t phrase = -1;
  bool refusePop = false;
  std::function<void()> onRelease;
  std::string aliasName;
  ObjectHandle aliasTarget;

 private:
  std::string m_name;
};

class FakeDialogMaker : public SceneDialogMaker {
 public:
  bool requestResource(const char* resource) override {
    resources.push_back(resource);
    // The name "missing" stands for a resource that can't be had. It is listed all the same, and
    // createDialog does not look at this answer.
    return std::string(resource) != "missing";
  }
  SceneDialog* createDialog(Scene&, const char* resource, const char* label) override {
    // The label "nolabel" plays a dialog that can't be made although its resource was granted.
    if (std::string(label) == "nolabel") return nullptr;
    return new FakeDialog(resource, label);
  }

  std::vector<std::string> resources;
};

// A trigger of the scene that records its release and deletion.
class FakeTrigger : public TestObject, public TriggerControl {
 public:
  FakeTrigger(const char* name, ObjectHandle scene)
      : TestObject(GameObjectType_TRIGGER, "trigger", name, scene) {}
  // The name belongs to the base object, which is still whole while this destructor body runs.
  ~FakeTrigger() override { calls().push_back("delete " + instance); }
  bool enable(bool) override { return true; }
  int32_t count() const override { return 0; }
  bool release() override {
    calls().push_back("release " + instance);
    return true;
  }
};

}  // namespace scene_fakes
