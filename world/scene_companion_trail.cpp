// The empty companion trail and the factory scenes make their trail with.
#include "world/scene_companion_trail.h"

#include "core/field_io.h"

namespace {

// Holds the one factory that new trails are made with, and gives the empty trail a record in the
// shared layout, so its load can step over a record that does hold points.
SceneCompanionTrailFactory g_trailFactory = nullptr;

}  // namespace

int32_t EmptyCompanionTrail::save(DataStream& stream) {
  FieldWriter w(stream);
  w.i32(0).f32(10.0f).f32(2.0f);
  return w.result();
}

int32_t EmptyCompanionTrail::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t points = 0;
  r.count(points, kPointBytes, INT32_MAX);
  // Each point is read into a scratch buffer and dropped: three points move the stream 192 bytes,
  // up to the two distances.
  for (uint32_t i = 0; i < points && r; ++i) {
    uint8_t point[kPointBytes];
    r.bytes(point, kPointBytes);
  }
  float nearRange = 0.0f, closestLimit = 0.0f;
  r.f32(nearRange).f32(closestLimit);
  return r.result();
}

void setSceneCompanionTrailFactory(SceneCompanionTrailFactory factory) {
  g_trailFactory = factory;
}

SceneCompanionTrailFactory sceneCompanionTrailFactory() { return g_trailFactory; }

std::unique_ptr<SceneCompanionTrail> createSceneCompanionTrail(Scene& scene) {
  std::unique_ptr<SceneCompanionTrail> trail;
  if (g_trailFactory) trail = g_trailFactory(scene);
  // Also covers an installed factory that returns null.
  if (!trail) trail = std::make_unique<EmptyCompanionTrail>();
  return trail;
}
