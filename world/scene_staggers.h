// The staggered sub-steps of a scene's phases: every content list has one
// {counter, period} pair per bit of the mask its objects are run with. A
// period below 1 never makes its bit due; a period p makes it due for the
// entries whose index modulo p equals the counter, once every p steps, so
// costly per-object work is spread over the steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/object_handle.h"

struct SceneStagger {
  static constexpr int kJobs = 4;
  struct Pair {
    int32_t counter = 0;
    int32_t period = -1;
  };
  Pair pairs[kJobs];
  // The mask of the entry at that index; `force` makes every bit with a
  // positive period due.
  uint32_t mask(size_t index, bool force) const;
  // Every counter moves on by one, back to 0 at its period.
  void advance();
};

// The stagger states of a scene's lists, with the scratch list of the
// linked entries a walk runs after the unlinked ones.
class SceneStaggers {
 public:
  static constexpr int32_t kModelPeriod = 40;
  static constexpr int kSoundChannels = 5;

  // The state of the models (1), lights (9), particles (0) and sprites
  // (11); null for another type.
  SceneStagger* of(int32_t type);
  SceneStagger& sound(int channel) { return sounds[channel % kSoundChannels]; }
  // At the start of every motion step: the models' periods (bits 0 and 3
  // every kModelPeriod steps, bit 1, the reflection work, at every step
  // when `reflection`, never else), then every list's counters move on.
  void advance(bool reflection);

  SceneStagger models;
  SceneStagger sprites;
  SceneStagger lights;
  SceneStagger particles;
  SceneStagger sounds[kSoundChannels];
  SceneStagger dialogs;

  // A linked entry met by an unlinked walk, run after every unlinked one.
  struct Deferred {
    ObjectHandle handle;
    uint32_t mask;
  };
  std::vector<Deferred> deferred;
};
