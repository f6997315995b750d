// The game world's ray test as scene objects ask it: the distance to the
// first obstacle along a ray (the whole length when nothing is hit). The
// world connects its test; until then nothing is hit, as in the game world
// without collision.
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

// Null restores the answer of a world without collision.
void setWorldRayTest(WorldRayTest* test);
WorldRayTest* connectedWorldRayTest();
float worldRayTest(const Vector3& origin, const Vector3& direction, float length, uint32_t mask);
