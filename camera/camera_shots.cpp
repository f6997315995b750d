// The camera-shot language: the parser of shot texts, the shot record, and
// the evaluation of a shot into a camera pose with its pose steps.
#include "camera/camera_shots.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/random.h"
#include "core/text_convert.h"
#include "core/text_format.h"

namespace {

// The bone a centre or target uses when no ":" follows its object.
constexpr const char* kShotDefaultBone = "bip01 head";

// Copies at most 127 characters into a zeroed name field.
void shotCopyName(char (&field)[CameraShot::kNameSize], std::string_view text) {
  std::memset(field, 0, sizeof field);
  size_t n = text.size() < sizeof field - 1 ? text.size() : sizeof field - 1;
  std::memcpy(field, text.data(), n);
}

bool shotIsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }
bool shotIsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one shot text. Every reader takes a position and returns the
// position after what it read, or -1 after logging its error.
class ShotParser {
 public:
  explicit ShotParser(std::string_view text) : m_text(text), m_size(int(text.size())) {}

  // Reads the shot starting at `pos`: the position of the next shot (or the
  // end of the text), or -1.
  int shot(int pos, CameraShot& shot) {
    shot.flags |= CameraShot::kTrack;
    pos = skip(pos);
    if (pos >= m_size) return pos;
    shot.blendPower = 1.0f;
    if (at(pos) != '[') {
      if (at(pos) == 'b') {
        shot.dissolve = 1;
        ++pos;
      }
      pos = optionalNumber(skip(pos), shot.blendTime, 0.0f);
      if (pos < 0) return eol();
      pos = skip(pos);
      if (at(pos) == ':') {
        pos = optionalNumber(skip(pos + 1), shot.blendPower, 1.0f);
        if (pos < 0) return eol();
        pos = skip(pos);
      }
      shot.flags |= CameraShot::kBlend;
    }
    if (at(pos) != '[') return report(pos, "Await for '[' symbol");
    pos = optionalNumber(skip(pos + 1), shot.delay, 0.0f);
    if (pos < 0) return eol();
    std::string_view name;
    pos = word(skip(pos), name);
    if (pos < 0) return eol();
    if (!name.empty() && name[0] == '!') {
      shot.flags |= CameraShot::kSyncPlayer;
      name.remove_prefix(1);
    }
    if (!name.empty() && name[0] == '.') {
      shot.flags &= ~CameraShot::kTrack;
      name.remove_prefix(1);
    }
    shotCopyName(shot.cameraName, name);
    pos = commands(pos, shot);
    if (pos < 0) return report(-1, "Expected end of camera position word '['");
    return skip(pos);
  }

  // Logs the message, the text and a marker line under `pos` (under the
  // last character for a negative position); returns -1.
  [[gnu::format(printf, 3, 4)]] int report(int pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = formatBounded(2047, format, args);
    va_end(args);
    logError("%s", message.c_str());
    logInfo("%.*s", m_size, m_text.data());
    if (pos < 0) pos = m_size > 0 ? m_size - 1 : 0;
    logInfo("%s^", std::string(size_t(pos), ' ').c_str());
    return -1;
  }

 private:
  char at(int pos) const { return pos >= 0 && pos < m_size ? m_text[size_t(pos)] : '\0'; }
  bool atEnd(int pos) const { return pos >= m_size; }
  int skip(int pos) const {
    while (pos < m_size && shotIsBlank(m_text[size_t(pos)])) ++pos;
    return pos;
  }
  int eol() { return report(-1, "Unexpected EOL"); }

  bool numberStarts(int pos) const {
    return shotIsDigit(at(pos)) || (at(pos) == '-' && shotIsDigit(at(pos + 1)));
  }

  // A number: an optional "-", then digits and points. A decimal comma is
  // taken too, except in the commands whose values "," separates.
  int number(int pos, float& value, bool comma = true) {
    if (atEnd(pos)) return report(-1, "Unexpected EOL: Await for float");
    int end = pos;
    if (at(end) == '-') ++end;
    while (end < m_size && (shotIsDigit(at(end)) || at(end) == '.' || (comma && at(end) == ','))) {
      ++end;
    }
    if (end >= m_size) return report(-1, "Unexpected EOL: Await for float end");
    std::string token(m_text.substr(size_t(pos), size_t(end - pos)));
    value = parseNumber(token);
    if (value == kNotANumber && token != "-12345") value = 0.0f;
    return end;
  }
  // A number only where one starts (a digit, or "-" and a digit); otherwise
  // `value` takes the default and nothing is read.
  int optionalNumber(int pos, float& value, float fallback, bool comma = true) {
    if (!numberStarts(pos)) {
      value = fallback;
      return pos;
    }
    return number(pos, value, comma);
  }

  // A word: everything up to a blank, ":" or "]".
  int word(int pos, std::string_view& out) {
    if (atEnd(pos)) return report(pos, "Unexpected EOL at %i: Await for text", pos);
    int end = pos;
    while (end < m_size && !shotIsBlank(at(end)) && at(end) != ':' && at(end) != ']') ++end;
    if (end >= m_size) return report(-1, "Unexpected EOL : Await for text end");
    out = m_text.substr(size_t(pos), size_t(end - pos));
    return end;
  }

  // The commands up to and including the closing "]".
  int commands(int pos, CameraShot& shot) {
    for (;;) {
      pos = skip(pos);
      if (atEnd(pos)) return eol();
      switch (at(pos)) {
        case ']':
          return pos + 1;
        case 'p':
          pos = pan(pos, shot);
          break;
        case 'f':
          pos = scaled(pos, 'f', CameraShot::kFov, shot.fov, 0.01f, "Camera fov already defined",
                       "Unexpected FOV EOL", shot);
          break;
        case 'z':
          pos = scaled(pos, 'z', CameraShot::kZoom, shot.zoom, 0.01f,
                       "Camera zoom  already defined", "Unexpected EOL", shot);
          break;
        case 't':
          pos = scaled(pos, 't', CameraShot::kTwist, shot.twist, CameraShot::kDegrees,
                       "Camera twist already defined", "Unexpected EOL", shot);
          break;
        case 'r':
          pos = rotation(pos, shot);
          break;
        case '@':
          pos = centre(pos, shot);
          break;
        case '*':
          pos = target(pos, shot);
          break;
        case '$':
          pos = effect(pos, shot);
          break;
        default:
          return report(pos, "Unexpected symbol");
      }
      if (pos < 0) return -1;
    }
  }

  // Checks the command letter and that the command is new in this shot;
  // the position after the letter, or -1.
  int letter(int pos, char c, int32_t flag, const char* twice, const CameraShot& shot) {
    if (at(pos) != c) return report(pos, "Expected for symbol '%c'", c);
    if (shot.has(flag)) return report(pos, "%s", twice);
    return pos + 1;
  }

  int pan(int pos, CameraShot& shot) {
    pos = letter(pos, 'p', CameraShot::kPan, "Camera pan already defined", shot);
    if (pos < 0) return -1;
    float x = 0.0f, y = 0.0f;
    pos = pair(pos, x, y);
    if (pos < 0) return eol();
    shot.panX = x * 0.01f;
    shot.panY = y * 0.01f;
    shot.flags |= CameraShot::kPan;
    return pos;
  }

  int rotation(int pos, CameraShot& shot) {
    pos = letter(pos, 'r', CameraShot::kRotation, "Camera rotation already defined", shot);
    if (pos < 0) return -1;
    float yaw = 0.0f, pitch = 0.0f;
    pos = pair(pos, yaw, pitch);
    if (pos < 0) return eol();
    shot.yaw = yaw * CameraShot::kDegrees;
    shot.pitch = pitch * CameraShot::kDegrees;
    shot.flags |= CameraShot::kRotation;
    return pos;
  }

  // An optional number, then optionally "," and another (both default 0).
  int pair(int pos, float& a, float& b) {
    pos = optionalNumber(skip(pos), a, 0.0f, false);
    if (pos < 0) return -1;
    pos = skip(pos);
    if (at(pos) != ',') return pos;
    return optionalNumber(skip(pos + 1), b, 0.0f, false);
  }

  // "f", "z" or "t": the letter and a number, stored times `scale`.
  int scaled(int pos, char c, int32_t flag, float& field, float scale, const char* twice,
             const char* failure, CameraShot& shot) {
    pos = letter(pos, c, flag, twice, shot);
    if (pos < 0) return -1;
    float value = 0.0f;
    pos = number(skip(pos), value);
    if (pos < 0) return report(-1, "%s", failure);
    field = value * scale;
    shot.flags |= flag;
    return pos;
  }

  // After a centre's or target's object: optionally ":" and either a number
  // (the offset, no bone) or a bone word; without ":" the default bone.
  int link(int pos, char (&bone)[CameraShot::kNameSize], float& offset) {
    int next = skip(pos);
    if (at(next) != ':') {
      shotCopyName(bone, kShotDefaultBone);
      return pos;
    }
    pos = skip(next + 1);
    if (numberStarts(pos)) {
      shotCopyName(bone, "");
      return number(pos, offset);
    }
    std::string_view name;
    pos = word(pos, name);
    if (pos < 0) return -1;
    shotCopyName(bone, name);
    offset = 1e-8f;
    return pos;
  }

  int centre(int pos, CameraShot& shot) {
    pos = letter(pos, '@', CameraShot::kCentre, "Camera rotation center already defined", shot);
    if (pos < 0) return -1;
    pos = skip(pos);
    float offset = 0.0f;
    shotCopyName(shot.centreObject, "");
    if (numberStarts(pos)) {
      pos = number(pos, offset);
    } else {
      std::string_view name;
      pos = word(pos, name);
      if (pos >= 0) shotCopyName(shot.centreObject, name);
    }
    if (pos >= 0) pos = link(pos, shot.centreBone, offset);
    if (pos < 0) return eol();
    shot.centreOffset = offset * 0.01f;
    shot.flags |= CameraShot::kCentre;
    return pos;
  }

  int target(int pos, CameraShot& shot) {
    pos = letter(pos, '*', CameraShot::kTarget, "Camera target already defined", shot);
    if (pos < 0) return -1;
    std::string_view name;
    float offset = 0.0f;
    pos = word(skip(pos), name);
    if (pos >= 0) {
      shotCopyName(shot.targetObject, name);
      pos = link(pos, shot.targetBone, offset);
    }
    if (pos < 0) return eol();
    shot.targetOffset = offset * 0.01f;
    shot.flags |= CameraShot::kTarget;
    return pos;
  }

  // "$" and an axis letter, then the shake about that axis.
  int effect(int pos, CameraShot& shot) {
    if (at(pos) != '$') return report(pos, "Expected for symbol '%c'", '$');
    pos = skip(pos + 1);
    if (atEnd(pos)) return eol();
    char axis = at(pos);
    if (axis != 'x' && axis != 'y' && axis != 'z') return report(pos, "Unknown effect type");
    pos = shake(pos, axis, shot);
    if (pos < 0) return eol();
    return pos;
  }

  // The axis letter, an optional amplitude in degrees (20) and optionally
  // "," and a frequency (1).
  int shake(int pos, char axis, CameraShot& shot) {
    if (at(pos) != axis) return report(pos, "Expected for symbol '%c'", axis);
    int index = axis - 'x';
    float amplitude = 20.0f, frequency = 1.0f;
    pos = optionalNumber(skip(pos + 1), amplitude, 20.0f, false);
    if (pos < 0) return -1;
    pos = skip(pos);
    if (at(pos) == ',') {
      pos = optionalNumber(skip(pos + 1), frequency, 1.0f, false);
      if (pos < 0) return -1;
    }
    shot.shake[index].amplitude = amplitude * CameraShot::kDegrees;
    shot.shake[index].frequency = frequency;
    shot.shakeAxes |= 1 << index;
    return pos;
  }

  std::string_view m_text;
  int m_size;
};

}  // namespace

bool CameraShotList::parse(const char* text) {
  return parse(text ? std::string_view(text) : std::string_view());
}

bool CameraShotList::parse(std::string_view text) {
  clear();
  if (text.empty()) {
    logError("Expected commands for camera. Found empty string");
    return false;
  }
  // Positions are ints; a text beyond that is no shot text.
  if (text.size() > size_t(INT32_MAX) / 2) text = text.substr(0, size_t(INT32_MAX) / 2);
  ShotParser parser(text);
  const int size = int(text.size());
  int pos = 0;
  do {
    m_shots.emplace_back();
    CameraShot& shot = m_shots.back();
    shot.blendPower = 1.0f;
    int next = parser.shot(pos, shot);
    if (next < 0) {
      clear();
      return false;
    }
    pos = next;
  } while (pos < size);
  return true;
}

void CameraShotList::clear() { std::vector<CameraShot>().swap(m_shots); }

// ---------------------------------------------------------------------------
// The stored record.

int32_t CameraShot::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(flags).bytes(cameraName, int32_t(kNameSize)).f32(delay).i32(shakeAxes);
  for (const Shake& s : shake) w.f32(s.amplitude).f32(s.frequency);
  w.f32(blendTime).f32(blendPower).i32(dissolve);
  w.bytes(targetObject, int32_t(kNameSize)).bytes(targetBone, int32_t(kNameSize)).f32(targetOffset);
  w.bytes(centreObject, int32_t(kNameSize)).bytes(centreBone, int32_t(kNameSize)).f32(centreOffset);
  w.f32(yaw).f32(pitch).f32(twist).f32(zoom).f32(fov).f32(panX).f32(panY);
  return w.result();
}

namespace {

bool shotNameTerminated(const char (&field)[CameraShot::kNameSize]) {
  return std::memchr(field, 0, sizeof field) != nullptr;
}

}  // namespace

int32_t CameraShot::read(DataStream& stream) {
  CameraShot s;
  FieldReader r(stream);
  r.i32(s.flags).bytes(s.cameraName, int32_t(kNameSize)).f32(s.delay).i32(s.shakeAxes);
  for (Shake& k : s.shake) r.f32(k.amplitude).f32(k.frequency);
  r.f32(s.blendTime).f32(s.blendPower).i32(s.dissolve);
  r.bytes(s.targetObject, int32_t(kNameSize)).bytes(s.targetBone, int32_t(kNameSize));
  r.f32(s.targetOffset);
  r.bytes(s.centreObject, int32_t(kNameSize)).bytes(s.centreBone, int32_t(kNameSize));
  r.f32(s.centreOffset);
  r.f32(s.yaw).f32(s.pitch).f32(s.twist).f32(s.zoom).f32(s.fov).f32(s.panX).f32(s.panY);
  if (!r) return r.result();
  r.check(shotNameTerminated(s.cameraName) && shotNameTerminated(s.targetObject) &&
          shotNameTerminated(s.targetBone) && shotNameTerminated(s.centreObject) &&
          shotNameTerminated(s.centreBone));
  if (!r) return r.result();
  *this = s;
  return r.result();
}

// ---------------------------------------------------------------------------
// Evaluation.

float CameraShotWorld::randomUnit() { return float(::randomUnit()); }

namespace {

Vector3 shotNormalised(const Vector3& v) {
  float length = v.length();
  if (!(length > 0.0f)) return Vector3(0.0f, 0.0f, 0.0f);
  return Vector3(v.x / length, v.y / length, v.z / length);
}

Vector3 shotScaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }
Vector3 shotSum(const Vector3& a, const Vector3& b) {
  return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector3 shotDifference(const Vector3& a, const Vector3& b) {
  return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// v turned by `angle` radians about the unit axis (right-handed).
Vector3 shotRotated(const Vector3& v, const Vector3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Vector3 out = shotScaled(v, c);
  out = shotSum(out, shotScaled(cross(axis, v), s));
  return shotSum(out, shotScaled(axis, dot(axis, v) * (1.0f - c)));
}

// Turns the three axes of the pose about `axis`.
void shotTurnAxes(Matrix34& pose, const Vector3& axis, float angle) {
  for (Vector3& row : pose.axes.row) row = shotRotated(row, axis, angle);
}

// Turns the whole pose, position included, about `axis` through `centre`.
void shotTurnAround(Matrix34& pose, const Vector3& centre, const Vector3& axis, float angle) {
  shotTurnAxes(pose, axis, angle);
  pose.t = shotSum(centre, shotRotated(shotDifference(pose.t, centre), axis, angle));
}

// Axes that look from `position` away from `point`: z from the point to the
// position, x from `up` cross z.
bool shotFace(Matrix34& pose, const Vector3& point, const Vector3& up) {
  Vector3 z = shotNormalised(shotDifference(pose.t, point));
  Vector3 x = shotNormalised(cross(up, z));
  Vector3 y = shotNormalised(cross(z, x));
  if (z.length() == 0.0f || x.length() == 0.0f) return false;
  pose.axes.row[0] = x;
  pose.axes.row[1] = y;
  pose.axes.row[2] = z;
  return true;
}

// The pose of an object or its bone. A missing bone is reported and dropped
// from the shot (the offset is reset too when `resetOffset`).
bool shotResolve(CameraShotWorld& world, const char* object, char (&bone)[CameraShot::kNameSize],
                 float& offset, bool resetOffset, Matrix34& out) {
  if (object[0] && world.objectPose(object, bone, out) == CameraShotWorld::Lookup::Found) {
    out.t.y += offset;
    return true;
  }
  if (!bone[0]) return logError("Expected object name for camera target");
  logError("Camera target: Can't find bone [%s] in model [%s]", bone, object);
  logError("Remove bone link from this camera target");
  shotCopyName(bone, "");
  if (resetOffset) offset = 0.0f;
  return false;
}

}  // namespace

bool CameraShot::centrePoint(CameraShotWorld& world, const Matrix34& camera, Vector3& point) {
  if (!centreObject[0]) {
    point = shotDifference(camera.t, shotScaled(camera.axes.row[2], centreOffset));
    return true;
  }
  Matrix34 pose(1.0f);
  if (!shotResolve(world, centreObject, centreBone, centreOffset, false, pose)) return false;
  point = pose.t;
  return true;
}

void rotateShotPose(Matrix34& pose, const Vector3& centre, float yaw, float pitch) {
  shotTurnAround(pose, centre, shotNormalised(pose.axes.row[1]), yaw);
  shotTurnAround(pose, centre, shotNormalised(pose.axes.row[0]), -pitch);
}

void twistShotPose(Matrix34& pose, float angle) {
  shotTurnAxes(pose, shotNormalised(pose.axes.row[2]), angle);
}

void panShotPose(Matrix34& pose, float x, float y) {
  pose.t = shotSum(pose.t, shotScaled(pose.axes.row[0], x));
  pose.t = shotSum(pose.t, shotScaled(pose.axes.row[1], y));
}

void zoomShotPose(Matrix34& pose, float distance) {
  pose.t = shotDifference(pose.t, shotScaled(pose.axes.row[2], distance));
}

bool faceShotPoint(Matrix34& pose, const Vector3& point) {
  const Vector3 up = pose.axes.row[1];
  return shotFace(pose, point, up);
}

bool CameraShot::evaluate(CameraShotWorld& world, CameraShotView& view) {
  const bool trace = std::strcmp(cameraName, "trace") == 0;
  const bool linked = trace || std::strcmp(cameraName, "link") == 0;
  view.hasTarget = has(kTarget);
  view.hasCentre = has(kCentre);
  // 1. The target's pose. "trace" and "link" start from it and have no
  // pose without one.
  if (view.hasTarget) {
    if (!shotResolve(world, targetObject, targetBone, targetOffset, true, view.sourcePose))
      return false;
    view.destinationPose = view.sourcePose;
  } else if (linked) {
    return logError("Expected object name for camera target");
  }
  // 2. The pose the camera starts from.
  Matrix34 camera;
  if (linked) {
    if (trace && view.hasCentre) {
      Vector3 point;
      if (!centrePoint(world, view.basePose, point)) return false;
      if (!shotFace(view.sourcePose, point, Vector3(0.0f, 1.0f, 0.0f))) return false;
      view.hasCentre = false;
    }
    view.basePose = view.sourcePose;
    for (Vector3& row : view.basePose.axes.row) row = shotNormalised(row);
    camera = view.basePose;
    view.hasTarget = false;
    view.lookPose = view.sourcePose;
  } else {
    if (std::strcmp(cameraName, "current") == 0) {
      view.basePose = view.currentPose;
    } else if (std::strcmp(cameraName, "head") == 0) {
      view.basePose = view.headPose;
    } else {
      Matrix34 pose(1.0f);
      if (!world.cameraWaypoint(cameraName, pose))
        return logError("Can't find camera with name [%s]", cameraName);
      // Waypoints look along their +z axis, the camera along its minus z:
      // the pose is turned half round its y axis (x and z negated), which
      // keeps it a rotation (negating z alone would mirror it).
      pose.axes.row[0] = shotScaled(shotNormalised(pose.axes.row[0]), -1.0f);
      pose.axes.row[1] = shotNormalised(pose.axes.row[1]);
      pose.axes.row[2] = shotScaled(shotNormalised(pose.axes.row[2]), -1.0f);
      view.basePose = pose;
    }
    camera = view.basePose;
    view.destinationPose = view.basePose;
    // 3. What a target makes the camera face.
    view.lookPose = view.hasTarget ? view.sourcePose : view.basePose;
  }
  // 4. The orbit centre.
  if (view.hasCentre) {
    Vector3 point;
    if (!centrePoint(world, camera, point)) return false;
    view.destinationPose.t = point;
  }
  // 5. Rotation around the centre (the camera itself without one).
  if (has(kRotation)) {
    const Vector3 centre = view.hasCentre ? view.destinationPose.t : camera.t;
    rotateShotPose(camera, centre, yaw, pitch);
  }
  // 6. to 8. Twist, pan and zoom.
  if (has(kTwist)) twistShotPose(camera, twist);
  if (has(kPan)) panShotPose(camera, panX, panY);
  if (has(kZoom)) zoomShotPose(camera, zoom);
  // 9. The magnification.
  view.fovFactor = has(kFov) ? fov + 1.0f : 1.0f;
  // 10. Facing the target.
  if (view.hasTarget && !faceShotPoint(camera, view.lookPose.t)) return false;
  // 11. The shake, x, y then z.
  for (int i = 0; i < 3; ++i) {
    if (!(shakeAxes & (1 << i))) continue;
    float u = world.randomUnit();
    shotTurnAxes(camera, shotNormalised(camera.axes.row[i]), (2.0f * u - 1.0f) * shake[i].amplitude);
  }
  // 12. The result.
  view.orientation = Quaternion::fromMatrix(camera.axes);
  view.position = camera.t;
  return true;
}
