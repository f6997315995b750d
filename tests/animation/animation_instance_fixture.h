// Animation instances on a model of the objects fixture: a component that
// binds tracks by bone name, animation items of the animation core whose
// data is read from ".ani4" bytes built in the test, and the application's
// sound and script answers recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_data_managers.h"
#include "animation/animation_instance.h"
#include "core/memory_stream.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "tests/animation/ani4_fixture.h"
#include "tests/objects/model_fixture.h"

// Binds each skeleton bone to the track of its name; records the channels
// it was asked for.
class BindingAnimation : public FakeModelAnimation, public AnimationBoneBinder {
 public:
  using FakeModelAnimation::FakeModelAnimation;
  bool buildAnimationMap(const ZelkAnimData& data, IntList& trackMap, int32_t channel) override {
    channels.push_back(channel);
    if (!binds) return false;
    trackMap.resize(int32_t(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i) {
      trackMap[int32_t(i)] = data.findTrackIndex(bones[i].c_str());
    }
    return true;
  }
  bool binds = true;
  std::vector<int32_t> channels;
};

// What the application was asked to play, stop and queue.
class InstanceEffects : public WorldEffects {
 public:
  bool play3dSound(const char* name, const Vector3&, uintptr_t tag) override {
    char text[160];
    std::snprintf(text, sizeof text, "%s %08X", name, unsigned(tag));
    sounds.push_back(text);
    return true;
  }
  bool stopSoundEffects(const char* group) override {
    stopped.push_back(group);
    return true;
  }
  bool queueScriptEvent(const ScriptCall& call, const char*) override {
    events.push_back(call.text());
    return true;
  }
  std::vector<std::string> sounds;
  std::vector<std::string> stopped;
  std::vector<std::string> events;
};

class AnimationInstanceTest : public ModelTest {
 protected:
  AnimationInstanceTest() {
    setModelAnimationFactory(&AnimationInstanceTest::makeBinding);
    setWorldEffects(&effects);
    savedCore = g_animation;
    g_animation = &managers;
  }
  ~AnimationInstanceTest() override {
    g_animation = savedCore;
    setWorldEffects(nullptr);
  }

  static std::unique_ptr<ModelAnimation> makeBinding(Model&) {
    return std::make_unique<BindingAnimation>(skeleton());
  }

  // An item of the animation core holding the animation read from its
  // ".ani4" bytes (there is no file database: the item is set up by hand).
  AnimationResource& animation(const char* name, const FixtureAnimation& fixture) {
    AnimationResource* item = managers.animations->findOrCreate(name);
    EXPECT_NE(nullptr, item);
    const std::string bytes = ani4Bytes(fixture);
    MemoryStream s;
    s.assign(bytes.data(), int32_t(bytes.size()));
    auto* data = new ZelkAnimData();
    EXPECT_GE(readZelkAnimData(name, s, *data), 0);
    delete item->holder.resource;
    item->holder.resource = data;
    item->holder.flags = ResourceHolderBase::kHeaderLoaded;
    return *item;
  }

  // A model of its own resource whose component has the bones named.
  Model& modelWithBones(const char* name, const std::vector<std::string>& bones) {
    skeleton() = bones;
    Model* m = model(resource((std::string("res_") + name).c_str(), {}), name);
    EXPECT_NE(nullptr, m);
    return *m;
  }

  BindingAnimation& bindingOf(Model& m) { return *static_cast<BindingAnimation*>(m.animation()); }

  // A running envelope at full level from the start.
  static void runFull(AnimationInstance& instance) {
    instance.envelope.setStart(0.0, 0.0);
    instance.envelope.run();
  }

  static TimeFrame step(double seconds) {
    TimeFrame frame;
    frame.game().delta = seconds;
    return frame;
  }

  // Released and destroyed as a layer would.
  static void finish(std::unique_ptr<AnimationInstance>& instance) {
    if (instance) instance->release();
    instance.reset();
  }

  InstanceEffects effects;
  AnimationDataManagers managers;
  AnimationDataManagers* savedCore = nullptr;
};

// An animation of `frames` frames with one track whose position x has the
// keys given, one per frame from frame 0.
inline FixtureAnimation movingTrack(const char* bone, int32_t frames, std::vector<float> xs) {
  FixtureAnimation a;
  a.frames = frames;
  FixtureTrack t;
  t.bone = bone;
  t.position[0] = FixtureChannel{0, 0, int32_t(xs.size()) - 1};
  t.firstFrame = 0;
  t.lastFrame = frames - 1;
  a.tracks.push_back(t);
  a.keys = std::move(xs);
  return a;
}
