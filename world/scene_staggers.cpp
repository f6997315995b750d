// The stagger states of a scene's lists.
#include "world/scene_staggers.h"

#include "objects/game_object_type.h"

// Turns counters into work bits: mask reads the pairs that advance moves on, and SceneStaggers
// sets the models' periods before the counters move. With period 40 and counter 3, entries 3, 43
// and 83 get the bit.
uint32_t SceneStagger::mask(size_t index, bool force) const {
  uint32_t bits = 0;
  for (int k = 0; k < kJobs; ++k) {
    const Pair& pair = pairs[k];
    if (pair.period < 1) continue;
    if (force || int64_t(index % size_t(pair.period)) == pair.counter) bits |= 1u << k;
  }
  return bits;
}

void SceneStagger::advance() {
  for (Pair& pair : pairs) {
    ++pair.counter;
    // Periods of 1 and -1 both return the counter to 0 here; at period 1 that matches every index.
    if (pair.counter >= pair.period) pair.counter = 0;
  }
}

SceneStagger* SceneStaggers::of(int32_t type) {
  switch (type) {
    case GameObjectType_MODEL: return &models;
    case GameObjectType_LIGHT: return &lights;
    case GameObjectType_PARTICLE: return &particles;
    case GameObjectType_SPRITE: return &sprites;
    default: return nullptr;
  }
}

void SceneStaggers::advance(bool reflection) {
  models.pairs[0].period = kModelPeriod;
  models.pairs[3].period = kModelPeriod;
  models.pairs[1].period = reflection ? 1 : -1;
  dialogs.advance();
  models.advance();
  lights.advance();
  particles.advance();
  sprites.advance();
  for (SceneStagger& sound : sounds) sound.advance();
}
