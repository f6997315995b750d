// Controller targets: the goal a walking or swimming animator moves its
// model to. A target answers each step whether there is a new destination,
// a ready-made point list, a facing to take and an action to play on
// arrival. Targets are plain heap objects saved inside their animator's
// record as an i32 kind and the kind's payload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "objects/object_handle.h"

class DataStream;
class FieldReader;

enum ControllerTargetKind : int32_t {
  ControllerTargetKind_NONE = 0,
  ControllerTargetKind_WAYPOINT = 1,
  ControllerTargetKind_WORLD = 2,
  ControllerTargetKind_LOCAL = 3,
  ControllerTargetKind_FOLLOW = 4,
  ControllerTargetKind_TRAJECTORY = 5,
  ControllerTargetKind_DIRECT_WAYPOINT = 6,
};

// The "character" settings of followers, read at every configuration pass.
struct CompanionFollowSettings {
  float maxSinAngleCompanion = 0.1f;
  // Read here for the model's companion logic.
  float distanceWalkCompanionCoeff = 0.25f;
  float distanceRunCompanionCoeff = 1.5f;
  // Seconds between two destination updates of a follower.
  float companionUpdatePeriod = 2.0f;
};
CompanionFollowSettings& companionFollowSettings();
void readCompanionFollowSettings();

// Poses are rows x, y, z and the position; a model faces along its x axis.
class ControllerTarget {
 public:
  // Owners delete targets through this type.
  virtual ~ControllerTarget() = default;

  virtual int32_t save(DataStream& stream) = 0;
  virtual int32_t load(DataStream& stream) = 0;
  // True when a new destination was written.
  virtual bool step(const TimeFrame& frame, Matrix34& destination, const Matrix34& current,
                    const Matrix34& currentDestination, bool idle) = 0;
  virtual const char* getName() const { return "none"; }
  virtual int32_t getAction() const { return 0; }
  // True when the run flag was decided.
  virtual bool updateRun(const Matrix34& current, bool& run) {
    (void)current, (void)run;
    return false;
  }
  virtual ControllerTargetKind getKind() const = 0;
  // True when the rotation (the destination's axis rows) was written.
  virtual bool getAimPose(Matrix33& rotation, const Matrix34& current, bool force) = 0;
  // True when a new point list and destination were written. `pathCount`
  // and `pathProgress` describe the path being walked; `heading` is not
  // read by any target.
  virtual bool buildPath(std::vector<Vector3>& points, const Matrix34& current,
                         const Vector3& heading, Matrix34& destination, int32_t pathCount,
                         int32_t pathProgress) {
    (void)points, (void)current, (void)heading, (void)destination, (void)pathCount,
        (void)pathProgress;
    return false;
  }
  virtual bool isPending() const { return false; }

 protected:
  // The step of targets that never move the model by themselves.
  static bool noStep() { return false; }
};

// Goes to a named waypoint, or the nearest of a list ("a;b,c"); a braced
// text "{name}" first tries the nearest "aim_name" waypoint, and
// "{name==action}" names the action to play on arrival.
class ControllerTarget_WAYPOINT : public ControllerTarget {
 public:
  static constexpr size_t kNameMax = 511;

  explicit ControllerTarget_WAYPOINT(const char* text = "");

  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame& frame, Matrix34& destination, const Matrix34& current,
            const Matrix34& currentDestination, bool idle) override;
  const char* getName() const override { return m_name.c_str(); }
  int32_t getAction() const override { return m_action; }
  ControllerTargetKind getKind() const override { return ControllerTargetKind_WAYPOINT; }
  bool getAimPose(Matrix33& rotation, const Matrix34& current, bool force) override;
  bool isPending() const override { return m_pending; }

 private:
  std::string m_name;
  int32_t m_action = 0;
  bool m_pending = false;
};

// Carries a pose through saving and loading; never moves the model.
class ControllerTarget_WORLD : public ControllerTarget {
 public:
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame&, Matrix34&, const Matrix34&, const Matrix34&, bool) override {
    return noStep();
  }
  ControllerTargetKind getKind() const override { return ControllerTargetKind_WORLD; }
  bool getAimPose(Matrix33&, const Matrix34&, bool) override { return false; }

  Matrix34 pose{0.0f};
};

class ControllerTarget_LOCAL : public ControllerTarget {
 public:
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame&, Matrix34&, const Matrix34&, const Matrix34&, bool) override {
    return noStep();
  }
  ControllerTargetKind getKind() const override { return ControllerTargetKind_LOCAL; }
  bool getAimPose(Matrix33&, const Matrix34&, bool) override { return false; }

  ObjectHandle object;
  Matrix34 pose{0.0f};
};

// Follows a model: a fresh place beside it at most once an update period.
class ControllerTarget_FOLLOW : public ControllerTarget {
 public:
  // The empty target of loading: no model, near 1, far 5.
  ControllerTarget_FOLLOW() = default;
  ControllerTarget_FOLLOW(const char* modelName, float nearDistance, float farDistance);

  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame& frame, Matrix34& destination, const Matrix34& current,
            const Matrix34& currentDestination, bool idle) override;
  bool updateRun(const Matrix34& current, bool& run) override;
  ControllerTargetKind getKind() const override { return ControllerTargetKind_FOLLOW; }
  bool getAimPose(Matrix33& rotation, const Matrix34& current, bool force) override;

  ObjectHandle followed() const { return m_followed; }
  float nearDistance() const { return m_near; }
  float farDistance() const { return m_far; }

 private:
  // The followed model's world transform; false when it is gone.
  bool followedTransform(Matrix34& out) const;

  ObjectHandle m_followed;
  float m_near = 1.0f;
  float m_far = 5.0f;
  double m_timer = -1.0;
};

// Walks along a model waypoint's trajectory from its nearest segment.
class ControllerTarget_TRAJECTORY : public ControllerTarget {
 public:
  static constexpr size_t kNameMax = 510;
  static constexpr uint32_t kPending = 0x1;
  static constexpr uint32_t kRandomAsked = 0x2;
  static constexpr uint32_t kRandomUnused = 0x4;

  explicit ControllerTarget_TRAJECTORY(const char* name = "", bool randomStart = false);

  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame&, Matrix34&, const Matrix34&, const Matrix34&, bool) override {
    return noStep();
  }
  const char* getName() const override { return m_name.c_str(); }
  ControllerTargetKind getKind() const override { return ControllerTargetKind_TRAJECTORY; }
  bool getAimPose(Matrix33&, const Matrix34&, bool) override { return false; }
  bool buildPath(std::vector<Vector3>& points, const Matrix34& current, const Vector3& heading,
                 Matrix34& destination, int32_t pathCount, int32_t pathProgress) override;
  bool isPending() const override { return (m_flags & kPending) != 0; }

  uint32_t flags() const { return m_flags; }
  int32_t randomIndex() const { return m_index; }

 private:
  std::string m_name;
  uint32_t m_flags = 0;
  int32_t m_index = 0;
};

// Goes straight to a named waypoint; on arrival the animator hands the
// model to its direct control (action 21).
class ControllerTarget_DIRECT_WAYPOINT : public ControllerTarget {
 public:
  static constexpr size_t kNameMax = 510;
  static constexpr int32_t kDirectAction = 21;

  explicit ControllerTarget_DIRECT_WAYPOINT(const char* name = "");

  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool step(const TimeFrame&, Matrix34&, const Matrix34&, const Matrix34&, bool) override {
    return noStep();
  }
  const char* getName() const override { return m_name.c_str(); }
  int32_t getAction() const override { return kDirectAction; }
  ControllerTargetKind getKind() const override { return ControllerTargetKind_DIRECT_WAYPOINT; }
  bool getAimPose(Matrix33&, const Matrix34&, bool) override { return false; }
  bool buildPath(std::vector<Vector3>& points, const Matrix34& current, const Vector3& heading,
                 Matrix34& destination, int32_t pathCount, int32_t pathProgress) override;
  bool isPending() const override { return (m_flags & 1u) != 0; }

  uint32_t flags() const { return m_flags; }

 private:
  uint32_t m_flags = 0;
  std::string m_name;
};

// The empty target of a kind, for loading: null for 0 silently and, with
// "Can't create INVALID controller type %i", for a kind outside 0..6.
std::unique_ptr<ControllerTarget> createControllerTarget(int32_t kind);
// The i32 kind and the target's payload; `out` is null for kind 0. A kind
// outside 0..6 fails the record (-1): its payload cannot be skipped.
int32_t readControllerTarget(DataStream& stream, std::unique_ptr<ControllerTarget>& out);
int32_t writeControllerTarget(DataStream& stream, ControllerTarget* target);
// A target's saved name (u16 length and bytes): a name longer than the
// field's `limit` is cut and the rest of it read past.
FieldReader& readControllerTargetName(FieldReader& r, std::string& name, size_t limit);
