// Camera shots: the shot language that dialogs and scripts write
// ("b0.5[cam1 p10,-20 t90]"), the parsed shot record and list, and the
// evaluation of one shot into a camera pose with the pose steps it is made
// of (the camera blender's transitions take the same steps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/quaternion.h"
#include "core/vector3.h"

class DataStream;

// What a shot evaluation asks of the game world.
class CameraShotWorld {
 public:
  enum class Lookup { Found, NoObject, NoBone };

  virtual ~CameraShotWorld() = default;
  // The world pose of the object, or of its bone when `bone` is not empty.
  virtual Lookup objectPose(const char* object, const char* bone, Matrix34& out) = 0;
  // The pose of the current scene's camera waypoint of that name.
  virtual bool cameraWaypoint(const char* name, Matrix34& out) = 0;
  // A uniform number in [0, 1) for the shake; the program's generator.
  virtual float randomUnit();
};

// The poses one evaluation reads and leaves behind (held by a blender item).
struct CameraShotView {
  // Inputs: where the stack started ("current") and the player's view ("head").
  Matrix34 currentPose{1.0f};
  Matrix34 headPose{1.0f};
  // The intermediate poses of the last evaluation.
  Matrix34 sourcePose{};
  Matrix34 basePose{};
  Matrix34 destinationPose{};  // its position is the orbit centre
  Matrix34 lookPose{};         // its position is what a target makes the camera face
  // Results.
  Quaternion orientation;
  Vector3 position{0.0f, 0.0f, 0.0f};
  float fovFactor = 1.0f;
  bool hasTarget = false;  // cleared for "trace" and "link"
  bool hasCentre = false;  // cleared when "trace" used the centre up
};

struct CameraShot {
  // The stored record's size in bytes.
  static constexpr int32_t kRecordSize = 724;
  // Every degree value is stored times this factor.
  static constexpr float kDegrees = 0.017452778f;
  static constexpr size_t kNameSize = 128;  // at most 127 characters

  enum Flag : int32_t {
    kSyncPlayer = 1,  // "!": the player's camera continues from the shot's view
    kTrack = 2,       // re-evaluated every frame; cleared by "."
    kTarget = 4,      // "*"
    kCentre = 8,      // "@"
    kRotation = 16,   // "r"
    kTwist = 32,      // "t"
    kZoom = 64,       // "z"
    kPan = 128,       // "p"
    kBlend = 256,     // a blend prefix was given
    kFov = 512,       // "f"
  };
  enum ShakeAxis : int32_t { kShakeX = 1, kShakeY = 2, kShakeZ = 4 };

  struct Shake {
    float amplitude = 0.0f;  // radians
    float frequency = 0.0f;  // stored, not used
  };

  int32_t flags = 0;
  // A link mode ("trace", "link", "current", "head") or a camera waypoint.
  char cameraName[kNameSize] = {};
  float delay = 0.0f;      // seconds held after the blend-in
  int32_t shakeAxes = 0;   // ShakeAxis bits
  Shake shake[3];          // about x, y, z
  float blendTime = 0.0f;  // seconds
  float blendPower = 1.0f;
  int32_t dissolve = 0;  // 1: cut and dissolve a screenshot ("b" prefix)
  char targetObject[kNameSize] = {};
  char targetBone[kNameSize] = {};
  float targetOffset = 0.0f;  // units, added to the height
  char centreObject[kNameSize] = {};
  char centreBone[kNameSize] = {};
  float centreOffset = 0.0f;  // units
  float yaw = 0.0f;           // radians
  float pitch = 0.0f;         // radians
  float twist = 0.0f;         // radians
  float zoom = 0.0f;          // units along the view direction
  float fov = 0.0f;           // field-of-view factor minus 1
  float panX = 0.0f;          // units along the camera's x axis
  float panY = 0.0f;          // units along the camera's y axis

  bool has(int32_t flag) const { return (flags & flag) != 0; }

  // The 724-byte record; the bytes moved or a negative error. A record cut
  // short or a name field without its terminator reads as an error and
  // leaves the shot unchanged.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // Evaluates the shot into `view` (orientation, position, fovFactor and the
  // intermediate poses); false, with the errors logged, when the target, the
  // centre or the camera cannot be found. A target bone that cannot be found
  // is dropped from the shot so that later frames use the object itself.
  bool evaluate(CameraShotWorld& world, CameraShotView& view);
  // The centre point ("@"): the centre object's position, or its bone's,
  // raised by the offset; without an object, the point the offset ahead of
  // `camera` along its view direction (minus z). False, with the errors
  // logged, when the object or bone cannot be found; a missing bone is then
  // dropped from the shot.
  bool centrePoint(CameraShotWorld& world, const Matrix34& camera, Vector3& point);
};

// The pose steps of an evaluation. The camera looks along its minus z axis.
// Turns the whole pose, position included, around `centre`: by `yaw` about
// its y axis, then by minus `pitch` about its new x axis (radians).
void rotateShotPose(Matrix34& pose, const Vector3& centre, float yaw, float pitch);
// Turns the axes, not the position, by `angle` radians about the z axis.
void twistShotPose(Matrix34& pose, float angle);
// Moves the position along the pose's own x and y axes.
void panShotPose(Matrix34& pose, float x, float y);
// Moves the position `distance` along the view direction (forward when
// positive).
void zoomShotPose(Matrix34& pose, float distance);
// Turns the axes so that the camera faces `point`, its old y axis giving
// the up direction; false (the pose unchanged) when the point lies at the
// position or straight along the old y axis.
bool faceShotPoint(Matrix34& pose, const Vector3& point);

class CameraShotList {
 public:
  // Parses the whole text, one shot per bracket group. On failure the list
  // is emptied, the errors are logged (each with the text and a "^" marker
  // line under the offending position) and false is returned.
  bool parse(const char* text);
  bool parse(std::string_view text);
  void clear();
  size_t size() const { return m_shots.size(); }
  bool empty() const { return m_shots.empty(); }
  const CameraShot& operator[](size_t i) const { return m_shots[i]; }
  CameraShot& operator[](size_t i) { return m_shots[i]; }
  const std::vector<CameraShot>& shots() const { return m_shots; }

 private:
  std::vector<CameraShot> m_shots;
};
