// The free observer camera: mouse motion, the wheel and the four movement
// buttons turned into a smoothed pose, either a free eye (free mode) or an
// eye at a distance from a pivot (orbit mode). Times are the frame's
// unscaled real-time clock, so the camera keeps moving while the game is
// paused.
#pragma once

#include <cstdint>

#include "core/game_time.h"
#include "core/matrix34.h"

// A 3x3 matrix in double precision (rows as in `Matrix33`): the filter's
// orientation accumulates many small turns and would drift in f32.
struct Matrix33d {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

class PointerMotionFilter {
 public:
  // Flag bits.
  static constexpr uint32_t kStarted = 0x0002;
  static constexpr uint32_t kFree = 0x0004;
  static constexpr uint32_t kSlow = 0x0008;
  static constexpr uint32_t kFast = 0x0010;
  static constexpr uint32_t kMoveForward = 0x0100;
  static constexpr uint32_t kMoveBack = 0x0200;
  static constexpr uint32_t kMoveLeft = 0x0400;
  static constexpr uint32_t kMoveRight = 0x0800;
  // Forward and back pressed over each other: movement at 0.2.
  static constexpr uint32_t kFine = 0x1000;
  static constexpr uint32_t kForwardPriority = 0x2000;

  // Pitch never comes closer to the vertical than this, in radians.
  static constexpr double kPitchLimit = 1.56;

  PointerMotionFilter();

  // Forgets the pending motion and both times.
  void clearMotion();
  // Mouse motion: dx turns (yaw), dy pitches. Here, like the wheel's, so
  // that the input's every-frame call of both stays cheap.
  void addMotion(float dx, float dy, const TimeFrame& frame) {
    m_pendingYaw += dx;
    m_pendingPitchMotion += dy;
    if (dx != 0.0f || dy != 0.0f) m_lastInputTime = frame.system().total;
  }
  // Wheel motion, scaled by the speed selected now.
  void addZoom(float w, const TimeFrame& frame) {
    m_pendingZoom += speed() * w * 0.1f;
    if (w != 0.0f) m_lastInputTime = frame.system().total;
  }
  // One of kMoveForward, kMoveBack, kMoveLeft, kMoveRight pressed or
  // released.
  void setMoveKey(uint32_t key, bool pressed, const TimeFrame& frame);
  // The move-mode button's fast speed.
  void setFast(bool on) { setFlag(kFast, on); }
  void setSlow(bool on) { setFlag(kSlow, on); }

  // Restarts in free mode from `pose` at the next update, optionally
  // fading from a snapshot of the current view first.
  void setStartPose(const Matrix34& pose, bool snapshotFirst, const TimeFrame& frame);
  // Restarts from `pose`: in free mode as setStartPose, in orbit mode around
  // `pivot` at the pose's distance from it.
  void setTarget(const Matrix34& pose, const Vector3& pivot, bool free, bool snapshotFirst,
                 const TimeFrame& frame);
  // Free mode at the origin with the identity orientation; false.
  bool resetToOrigin(const TimeFrame& frame);
  // Free mode `distance` behind the origin at `height`, looking at it.
  void placeAt(float distance, float height, const TimeFrame& frame);

  // Integrates the motion since the last update.
  void update(const TimeFrame& frame);
  // Updates and gives the eye pose (in orbit mode the pivot moved out along
  // the output Z row by the output distance).
  void filteredPose(Matrix34& out, const TimeFrame& frame);
  // Keeps the current view and restarts from it 0.2 s of real time later.
  void takeSnapshot(const TimeFrame& frame);

  uint32_t flags() const { return m_flags; }
  double pitch() const { return m_pitch; }
  double outputDistance() const { return m_outputDistance; }
  double targetDistance() const { return m_targetDistance; }
  const Matrix34& output() const { return m_output; }
  const Matrix34& target() const { return m_target; }
  float pendingYaw() const { return m_pendingYaw; }
  float pendingPitchMotion() const { return m_pendingPitchMotion; }
  float pendingZoom() const { return m_pendingZoom; }
  bool snapshotPending() const { return m_snapshotPending; }

 private:
  void setFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  float speed() const {
    if (m_flags & kSlow) return m_speeds[0];
    if (m_flags & kFast) return m_speeds[2];
    return m_speeds[1];
  }
  void integrate(double now);
  void start();

  float m_speeds[3] = {0.05f, 8.0f, 40.0f};  // slow, normal, fast
  Matrix33d m_base;                          // B
  Matrix33d m_work;                          // W
  double m_pitch = 0.0;
  double m_pendingPitch = 0.0;
  Matrix34 m_previous;  // P
  Matrix34 m_target;    // T
  Matrix34 m_output;    // O
  double m_previousDistance = 3.0;
  double m_targetDistance = 3.0;
  double m_outputDistance = 3.0;
  double m_lastUpdateTime = 0.0;
  double m_lastInputTime = 0.0;
  float m_pendingYaw = 0.0f;
  float m_pendingPitchMotion = 0.0f;
  float m_pendingZoom = 0.0f;
  Matrix34 m_start;  // S
  uint32_t m_flags = 0;
  Matrix34 m_snapshot;  // N
  double m_snapshotTime = 0.0;
  bool m_snapshotPending = false;
};
