// The companion trail (`CompanionTeleport`): recent poses of the main
// character on its scene's grid, refreshed once a frame and sorted by their
// distance to it, from which a companion that fell behind out of sight is
// given a place the camera does not show. One per scene, saved with it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "world/scene_companion_trail.h"

class FieldReader;
class Intersection;
class Model;

// One pose of the trail; its saved form is 64 bytes: f64 time, the pose
// (48 bytes), f32 distance, u8 valid and three bytes of padding.
struct CompanionTrailPoint {
  // The game-clock total of the frame that added the point.
  double time = 0.0;
  Matrix34 pose{1.0f};
  // To the main character at the last refresh; negative marks the point
  // for removal.
  float distance = 0.0f;
  // The point may be offered as a free place.
  bool valid = false;
};

// What the trail asks of the game: the main character of the game-world
// facade, and whether the current scene camera sees a volume. The
// application connects the facade's answers.
class CompanionTrailView {
 public:
  virtual ~CompanionTrailView() = default;
  virtual Model* mainCharacter() = 0;
  virtual bool cameraSeesVolume(const Intersection& volume) = 0;
};

class CompanionTeleport : public SceneCompanionTrail {
 public:
  static constexpr int32_t kPointBytes = 64;

  // Without a view the trail asks its own scene: its main character and
  // its current camera's view volume.
  explicit CompanionTeleport(Scene& scene, CompanionTrailView* view = nullptr);

  // Adds the main character's position (shown and active only) and
  // refreshes every point: distances, far and old points removed, near
  // ones turned away from it and marked valid within the teleport range;
  // then sorted nearest first.
  bool update(const TimeFrame& frame) override;
  // The position, moved onto the centre of its free grid cell, becomes a
  // valid point facing along +x; nothing is added off the grid or within
  // 1.0 of an existing point.
  bool addPoint(Scene& scene, const Vector3& position, const TimeFrame& frame) override;
  // The first valid point whose standing box (0.7 x 1.0 x 0.7 half sizes,
  // raised by 1.0) the camera does not see.
  bool findFreePlace(Matrix34& out) override;
  // x axis = the direction as given, y axis up, z axis the normalised
  // (-direction.z, 0, direction.x); the position stays.
  static void setPointPose(Matrix34& pose, const Vector3& direction);

  // i32 count, the points, f32 "near_teleport_range", f32
  // "closest_teleport_limit". Loading replaces the points and those two
  // settings only when the whole record reads; a count beyond the bytes
  // left fails it.
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  // The count and the points into `out`.
  static void readPoints(FieldReader& r, std::vector<CompanionTrailPoint>& out);

  const std::vector<CompanionTrailPoint>& points() const { return m_points; }

 private:
  Model* mainCharacter();
  bool cameraSees(const Intersection& volume);

  Scene& m_scene;
  CompanionTrailView* m_view;
  std::vector<CompanionTrailPoint> m_points;
};
