// The game world's ray test as scene objects ask it: the distance to the
// first obstacle along a ray. The world connects its test; until then every
// ray answers 0.0, as the game world's own stub does.
#pragma once

#include <cstdint>

#include "core/vector3.h"

class WorldRayTest {
 public:
  virtual ~WorldRayTest() = default;
  // From `origin` along `direction` up to `length`, against the objects
  // that `mask` selects.
  virtual float firstObstacle(const Vector3& origin, const Vector3& direction, float length,
                              uint32_t mask) = 0;
};

// Null restores the answer 0.0.
void setWorldRayTest(WorldRayTest* test);
float worldRayTest(const Vector3& origin, const Vector3& direction, float length, uint32_t mask);
