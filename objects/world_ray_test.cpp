// The ray-test seam: the connected test, or nothing hit along any ray.
#include "objects/world_ray_test.h"

namespace {
WorldRayTest* g_rayTest = nullptr;
}

void setWorldRayTest(WorldRayTest* test) { g_rayTest = test; }
WorldRayTest* connectedWorldRayTest() { return g_rayTest; }

float worldRayTest(const Vector3& origin, const Vector3& direction, float length, uint32_t mask) {
  return g_rayTest ? g_rayTest->firstObstacle(origin, direction, length, mask) : length;
}
