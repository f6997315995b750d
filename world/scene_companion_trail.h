// The companion trail a scene keeps: recent poses of the main character on
// the walkable grid, offered to companions that fell behind out of sight,
// and saved with the scene. Navigation builds the trail and the application
// installs its factory; until then every scene keeps the empty trail, which
// offers no place and saves an empty record.
#pragma once

#include <cstdint>
#include <memory>

#include "core/matrix34.h"

class DataStream;
class Scene;
struct TimeFrame;

class SceneCompanionTrail {
 public:
  virtual ~SceneCompanionTrail() = default;
  // Once a frame while the world runs and no main dialog is active: the
  // main character's position is added and every point refreshed.
  virtual bool update(const TimeFrame& frame) = 0;
  // A point at the position when it lies on the scene's grid and no point
  // is near it (follow destinations are offered this way too).
  virtual bool addPoint(Scene& scene, const Vector3& position, const TimeFrame& frame) = 0;
  // The nearest valid point that the camera does not see; false when none.
  virtual bool findFreePlace(Matrix34& out) = 0;
  // The trail's part of the scene's saved form: i32 count, 64-byte points,
  // then two f32 distances. Bytes moved or the first negative result.
  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
};

// The trail that navigation has not built: nothing is added or offered; its
// record holds no points and the two distances at their defaults, and a
// stored record is read and passed over.
class EmptyCompanionTrail : public SceneCompanionTrail {
 public:
  static constexpr int32_t kPointBytes = 64;
  bool update(const TimeFrame&) override { return false; }
  bool addPoint(Scene&, const Vector3&, const TimeFrame&) override { return false; }
  bool findFreePlace(Matrix34&) override { return false; }
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
};

using SceneCompanionTrailFactory = std::unique_ptr<SceneCompanionTrail> (*)(Scene& scene);
// Null restores the empty trail for scenes made afterwards.
void setSceneCompanionTrailFactory(SceneCompanionTrailFactory factory);
SceneCompanionTrailFactory sceneCompanionTrailFactory();
// The installed factory's trail, else an empty one; never null.
std::unique_ptr<SceneCompanionTrail> createSceneCompanionTrail(Scene& scene);
