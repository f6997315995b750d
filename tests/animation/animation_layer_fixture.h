// Animation layers on a model of the objects fixture: three one-second
// animations of the bone "bone" (26 frames at 25 a second), sequences
// compiled from their texts, and fixed steps of the game clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_layer.h"
#include "animation/animation_sequence.h"
#include "tests/animation/animation_instance_fixture.h"
#include "tests/animation/animation_lookup_fixture.h"

class AnimationLayerTest : public AnimationInstanceTest {
 protected:
  static constexpr int32_t kFrames = 26;  // one second

  AnimationLayerTest() {
    // "a" moves x from 0 to 25 (x is the frame), "b" holds x at 100, "c"
    // at 200.
    std::vector<float> ramp;
    for (int32_t i = 0; i < kFrames; ++i) ramp.push_back(float(i));
    animation("a", movingTrack("bone", kFrames, ramp));
    animation("b", movingTrack("bone", kFrames, std::vector<float>(kFrames, 100.0f)));
    animation("c", movingTrack("bone", kFrames, std::vector<float>(kFrames, 200.0f)));
    for (const char* name : {"a", "b", "c"}) lookup.add(name, kFrames);
    owner = &modelWithBones("m", {"bone"});
    layer = std::make_unique<AnimationLayer>(*owner);
  }
  ~AnimationLayerTest() override {
    layer.reset();
    setTrackerResetTime(0.0f);
  }

  // The compiled text; fails the test when it does not compile.
  static AnimationSequence compile(const char* text) {
    AnimationSequence sequence;
    EXPECT_TRUE(sequence.parse(text)) << text;
    return sequence;
  }
  bool play(const char* text, bool append = false, bool reuse = false, uint32_t channel = 0) {
    return layer->addSequence(compile(text), channel, false, append, reuse);
  }
  bool hold(const char* text) { return layer->addSequence(compile(text), 0, true, false, false); }

  // `seconds` of fixed steps of 0.125 s (exact in binary).
  void run(double seconds) {
    for (double done = 0.0; done < seconds - 1e-9; done += 0.125) layer->update(step(0.125), false);
  }

  AnimationInstance& at(int32_t index) {
    AnimationInstance* instance = layer->instance(index);
    EXPECT_NE(nullptr, instance) << index;
    static AnimationInstance none("none", nullptr, nullptr, 0);
    return instance ? *instance : none;
  }
  float level(int32_t index) { return at(index).envelope.value; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < layer->instanceCount(); ++i) out.push_back(layer->instance(i)->name);
    return out;
  }

  // The bone's blend from a pose at the origin with unit weights.
  PoseTransform blended(uint32_t flags = 0, bool* contributed = nullptr) {
    PoseTransform out;
    PoseTransform accumulator;
    PoseTransform reference;
    const bool result = layer->blend(out, accumulator, reference, 0, -1, kUnitWeights, 0, flags);
    if (contributed) *contributed = result;
    return out;
  }

  static constexpr float kUnitWeights[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

  TestAnimationLookup lookup;
  Model* owner = nullptr;
  std::unique_ptr<AnimationLayer> layer;
};
