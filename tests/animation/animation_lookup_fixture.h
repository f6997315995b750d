// A stand-in for the animation data manager as sequences see it: a table of
// animations with their frame counts and flags, some with a file that will
// not load, connected while the fixture lives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "animation/animation_sequence.h"

class TestAnimationLookup : public AnimationDataLookup {
 public:
  struct Animation {
    int32_t frameCount = 26;
    uint32_t flags = 0;
    bool loads = true;  // false: the file is there but its data cannot be had
  };

  TestAnimationLookup() : m_previous(animationDataLookup()) { setAnimationDataLookup(this); }
  ~TestAnimationLookup() override { setAnimationDataLookup(m_previous); }
  TestAnimationLookup(const TestAnimationLookup&) = delete;
  TestAnimationLookup& operator=(const TestAnimationLookup&) = delete;

  void add(const std::string& name, int32_t frameCount, uint32_t flags = 0, bool loads = true) {
    m_animations[name] = Animation{frameCount, flags, loads};
  }

  bool hasAnimationFile(const char* name) override {
    return m_animations.count(name) != 0;
  }
  bool animationFrames(const char* name, int32_t& frameCount, uint32_t& flags) override {
    loaded.push_back(name);
    auto found = m_animations.find(name);
    if (found == m_animations.end() || !found->second.loads) return false;
    frameCount = found->second.frameCount;
    flags = found->second.flags;
    return true;
  }

  // Every name whose data was asked for, in order.
  std::vector<std::string> loaded;

 private:
  AnimationDataLookup* m_previous;
  std::map<std::string, Animation> m_animations;
};
