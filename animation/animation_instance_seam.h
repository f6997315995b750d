// The animation instance while no animation core plays timelines: its
// sounds go to the application tagged with the instance's identity, and it
// keeps a list of what it was asked to play and release, for the log and
// for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/animation_instance.h"

class AnimationInstanceSeam : public AnimationInstance {
 public:
  struct Call {
    enum Kind { kPlay, kRelease };
    Kind kind = kPlay;
    // kPlay: the alias, where and whether the application played it.
    std::string alias;
    Vector3 position;
    bool played = false;
    // kRelease: whether there were started sounds to stop.
    bool released = false;
  };

  bool playSound(const char* alias, const Vector3& position) override;
  bool releaseSounds() override;

  // The tag of every sound the instance plays.
  uintptr_t soundTag() const { return reinterpret_cast<uintptr_t>(this); }
  bool startedSounds() const { return m_startedSounds; }
  const std::vector<Call>& calls() const { return m_calls; }

  // The instance's sound flag: without it a release leaves its sounds alone.
  bool soundFlag = true;

 private:
  bool m_startedSounds = false;
  std::vector<Call> m_calls;
};
