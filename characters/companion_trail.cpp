// The companion trail: adding, refreshing and offering points, and its
// record in the scene's saved form.
#include "characters/companion_trail.h"

#include <cmath>
#include <utility>

#include "characters/companion_trail_settings.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "objects/intersection_obbox.h"
#include "objects/model.h"
#include "world/scene.h"

namespace {

// A new point closer than this to an existing one is not added.
constexpr float kPointSpacing = 1.0f;
// A refreshed direction steeper than this faces along +x instead.
constexpr float kSteepDirection = 0.8f;
// The box a companion stands in, raised so that it stands on the point.
const Vector3 kStandingHalfSizes(0.7f, 1.0f, 0.7f);
// Equal to the box's half height: for a point at y = 5 the box is centred at 6 and spans 5 to 7.
constexpr float kStandingRaise = 1.0f;

float distanceBetween(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

CompanionTeleport::CompanionTeleport(Scene& scene, CompanionTrailView* view)
    : m_scene(scene), m_view(view) {}

Model* CompanionTeleport::mainCharacter() {
  return m_view ? m_view->mainCharacter() : m_scene.mainCharacter();
}

bool CompanionTeleport::cameraSees(const Intersection& volume) {
  if (m_view) return m_view->cameraSeesVolume(volume);
  SceneCameraView* camera = m_scene.currentCamera();
  // With no current camera nothing counts as seen, and findFreePlace takes the first valid point.
  return camera && camera->frustum().intersects(&volume);
}

void CompanionTeleport::setPointPose(Matrix34& pose, const Vector3& direction) {
  pose.axes.row[0] = direction;
  pose.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  // Only the horizontal part is measured, so the z axis is level whatever the slope: x = 3 and z =
  // 4 give a length of 5 and a z axis of (-0.8, 0, 0.6).
  const float length = std::sqrt(direction.z * direction.z + direction.x * direction.x);
  // A vertical direction has no side axis of its own; the z axis stays
  // a unit axis all the same.
  pose.axes.row[2] = length > 0.0f ? Vector3(-direction.z / length, 0.0f, direction.x / length)
                                   : Vector3(0.0f, 0.0f, 1.0f);
}

bool CompanionTeleport::addPoint(Scene& scene, const Vector3& position, const TimeFrame& frame) {
  CompanionTrailPoint point;
  point.time = frame.game().total;
  point.valid = true;
  Vector3 place = position;
  // heightAt moves `place` itself, so the spacing test and the stored pose both use the grid's
  // position and not the one passed in.
  if (!scene.grids().heightAt(place)) return false;
  point.pose.t = place;
  for (const CompanionTrailPoint& existing : m_points) {
    // Keeps a leader who stands still from adding a point every frame. A distance of exactly 1.0
    // is refused too.
    if (distanceBetween(existing.pose.t, place) <= kPointSpacing) return false;
  }
  m_points.push_back(point);
  return true;
}

bool CompanionTeleport::update(const TimeFrame& frame) {
  Model* leader = mainCharacter();
  // Without a leader to measure from, the trail stays as it was, old distances included.
  if (!leader || !leader->shownAndPresent()) return false;
  const Vector3 m = leader->worldTransform().t;
  // When the owner is no Scene the cast gives null: no point is added, but the existing ones are
  // still refreshed below.
  if (Scene* scene = dynamic_cast<Scene*>(leader->owner())) addPoint(*scene, m, frame);

  const CompanionSettings& settings = companionSettings();
  const double now = frame.game().total;
  for (CompanionTrailPoint& point : m_points) {
    const float d = distanceBetween(point.pose.t, m);
    point.distance = d;
    // With the default limits a point at 26 is dropped at once, one at 20 only when it is more
    // than 30 seconds old, and one at 12 stays at any age.
    if (d > settings.deadTeleportLimit) {
      point.distance = -1.0f;
    } else if (d > settings.timeDeadTeleportLimit) {
      if (std::fabs(now - point.time) > double(settings.timeDeadTeleportValue)) {
        point.distance = -1.0f;
      }
    } else {
      Vector3 dir(1.0f, 0.0f, 0.0f);
      // Guards the division below; a point exactly at the leader's position keeps the +x
      // direction.
      if (d != 0.0f) {
        // The unit vector from the leader to the point, which becomes the x axis, so the pose
        // faces away from the leader.
        const Vector3 away((point.pose.t.x - m.x) / d, (point.pose.t.y - m.y) / d,
                           (point.pose.t.z - m.z) / d);
        // The y part is the rise divided by the distance: a point 4.5 higher at distance 5 gives
        // 0.9, too steep, and +x is kept.
        if (std::fabs(away.y) <= kSteepDirection) dir = away;
      }
      setPointPose(point.pose, dir);
      // Both ends are included. With the defaults of 2 and 10 a point at 6 is valid, while 1.5 and
      // 12 are not; the answer is worked out again each frame, so a point too close now can become
      // valid as the leader walks on.
      point.valid = settings.closestTeleportLimit <= d && d <= settings.nearTeleportRange;
    }
  }
  // The last point takes a removed one's place and is examined there.
  for (size_t i = 0; i < m_points.size();) {
    // A measured distance cannot be below zero, so a negative one can only be the removal mark set
    // above.
    if (m_points[i].distance < 0.0f) {
      m_points[i] = m_points.back();
      m_points.pop_back();
    } else {
      ++i;
    }
  }
  // Exchange sort, nearest first; equal distances are not exchanged.
  for (size_t i = 0; i + 1 < m_points.size(); ++i) {
    for (size_t j = i + 1; j < m_points.size(); ++j) {
      // After the inner loop, slot i holds the smallest distance left: 5, 3, 8 becomes 3, 5, 8 in
      // the first pass.
      if (m_points[j].distance < m_points[i].distance) std::swap(m_points[i], m_points[j]);
    }
  }
  return true;
}

// Relies on the order update leaves, in which the first match is also the nearest. When no point
// fits, `out` is not written.
bool CompanionTeleport::findFreePlace(Matrix34& out) {
  IntersectionOBBox box;
  for (const CompanionTrailPoint& point : m_points) {
    if (!point.valid) continue;
    Matrix34 raised = point.pose;
    raised.t.y += kStandingRaise;
    box.setupHalfSizes(raised, kStandingHalfSizes);
    if (!cameraSees(box)) {
      // The pose handed out is the point's own; the raised copy serves only the camera test.
      out = point.pose;
      return true;
    }
  }
  return false;
}

int32_t CompanionTeleport::save(DataStream& stream) {
  FieldWriter w(stream);
  w.i32(int32_t(m_points.size()));
  const uint8_t padding[3] = {0, 0, 0};
  for (const CompanionTrailPoint& point : m_points) {
    w.f64(point.time);
    writeMatrix34(w, point.pose);
    // The padding brings a point to 8 + 48 + 4 + 1 + 3 = 64 bytes, which must equal kPointBytes,
    // the size readPoints checks the count against.
    w.f32(point.distance).flag8(point.valid).bytes(padding, 3);
  }
  const CompanionSettings& settings = companionSettings();
  w.f32(settings.nearTeleportRange).f32(settings.closestTeleportLimit);
  return w.result();
}

void CompanionTeleport::readPoints(FieldReader& r, std::vector<CompanionTrailPoint>& out) {
  uint32_t count = 0;
  // The count is held against the bytes left before anything is reserved, so a damaged count
  // cannot ask for a huge allocation: 640 bytes left allow at most 10 points.
  r.count(count, kPointBytes, INT32_MAX);
  if (!r) return;
  out.clear();
  out.reserve(count);
  // Stops at the first failed read, which can leave a partly read point in `out`; the caller has
  // to check the reader before using the points.
  for (uint32_t i = 0; i < count && r; ++i) {
    CompanionTrailPoint point;
    uint8_t valid = 0;
    uint8_t padding[3];
    r.f64(point.time);
    readMatrix34(r, point.pose);
    r.f32(point.distance).u8(valid).bytes(padding, 3);
    point.valid = valid != 0;
    out.push_back(point);
  }
}

int32_t CompanionTeleport::load(DataStream& stream) {
  FieldReader r(stream);
  std::vector<CompanionTrailPoint> points;
  readPoints(r, points);
  float nearRange = 0.0f, closestLimit = 0.0f;
  r.f32(nearRange).f32(closestLimit);
  if (!r) {
    logError("Scene [%s]: the companion trail's record is damaged", m_scene.name());
    return r.result();
  }
  m_points = std::move(points);
  // These are the shared settings, not a copy, so the recorded range takes the place of the
  // configured one.
  CompanionSettings& settings = companionSettings();
  settings.nearTeleportRange = nearRange;
  settings.closestTeleportLimit = closestLimit;
  return r.result();
}
