// Waypoint targets: a named waypoint or the nearest of a list, with an
// optional arrival action, and the direct waypoint walk.
#include <cctype>
#include <cstring>
#include <string>

#include "animation/anim_ctrl_rules.h"
#include "characters/controller_target.h"
#include "characters/controller_target_world.h"
#include "core/field_io.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"

namespace {

// Turns waypoint names into destinations, for a walk to one of several waypoints or a direct line
// to a single one. The constructors only parse and store text; the scene is asked when the
// animator calls step or buildPath. Each target carries a pending mark that its first such call
// clears, so a destination is handed out once. The mark is saved with the name, so a loaded target
// does not start again what it had already begun.
constexpr size_t kItemMax = 127;
// Squared units: a waypoint farther than 100 units is never chosen.
constexpr float kFarthestSquared = 10000.0f;

// A null text becomes an empty string, so callers need no check of their own.
std::string cut(const char* text, size_t limit) {
  std::string s = text ? text : "";
  if (s.size() > limit) s.resize(limit);
  return s;
}

std::string lowered(std::string s) {
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of an action name, compared case-blind; -1 for none.
int32_t actionValue(const std::string& name) {
  const std::string key = lowered(name);
  const int32_t count = animationControlValueCount(AnimationControlKey::Action);
  for (int32_t v = 0; v < count; ++v) {
    // A value without a name is skipped, and the first match wins.
    const char* text = animationControlName(AnimationControlKey::Action, v);
    if (text && lowered(text) == key) return v;
  }
  return -1;
}

// The size test comes first because front and back need a non-empty string. It also keeps the size
// - 2 in step from wrapping; "{}" passes with nothing inside.
bool isBraced(const std::string& s) {
  return s.size() >= 2 && s.front() == '{' && s.back() == '}';
}

// Leaves out the square root, so results compare with kFarthestSquared: an offset of (30, 0, 40)
// gives 2500, which is within 10000.
float squaredDistance(const Vector3& a, const Vector3& b) {
  Vector3 d = a;
  d.subtract(b);
  return dot(d, d);
}

}  // namespace

ControllerTarget_WAYPOINT::ControllerTarget_WAYPOINT(const char* text)
    : m_name(cut(text, kNameMax)), m_pending(true) {
  if (!isBraced(m_name)) return;
  const size_t marker = m_name.find("==", 1);
  if (marker == std::string::npos) return;
  // For "{door==open}" the marker is at 5 and the size is 12, so 4 characters from position 7 are
  // taken: "open".
  std::string action = m_name.substr(marker + 2, m_name.size() - 1 - (marker + 2));
  // Nothing between the marker and the brace: the brace is the name.
  if (action.empty()) action = "}";
  if (action.size() > kItemMax) action.resize(kItemMax);
  const int32_t value = actionValue(action);
  // An unknown action leaves m_action at 0, but the name is still shortened below and the walk
  // remains possible.
  if (value < 0) {
    logError("Invalid AC_ACTION map name [%s]", action.c_str());
    logError("Invalid walk destination action value [%s]", m_name.c_str());
  } else {
    m_action = value;
  }
  // The name keeps its braces: "{door==open}" becomes "{door}".
  const size_t firstEquals = m_name.find('=');
  m_name.resize(firstEquals);
  m_name += '}';
}

bool ControllerTarget_WAYPOINT::step(const TimeFrame& frame, Matrix34& destination,
                                     const Matrix34& current, const Matrix34& currentDestination,
                                     bool idle) {
  (void)frame, (void)currentDestination, (void)idle;
  if (!m_pending) return false;
  m_pending = false;
  // This stands as the answer when every listed waypoint is out of range: step then returns true
  // with the model's own pose.
  destination = current;
  if (m_name.empty()) return false;

  ControllerTargetWorld& world = controllerTargetWorld();
  if (isBraced(m_name)) {
    const std::string inner = m_name.substr(1, m_name.size() - 2);
    // "{door}" asks for "aim_door" first. When that finds something, m_name keeps its braces.
    const std::string aim = cut(("aim_" + inner).c_str(), kItemMax);
    if (ZelkPose* pose = world.findNearestWaypoint(aim.c_str(), current.t)) {
      destination = pose->transform;
      return true;
    }
    // From here on the plain text is the name, so getName and save give it without braces.
    m_name = inner;
  }

  float best = kFarthestSquared;
  const std::string list = m_name;
  size_t start = 0;
  // For "a;b,c" the starts are 0, 2 and 4; after the last item start becomes 6, past the size of
  // 5, and the loop ends.
  while (start <= list.size()) {
    size_t end = list.find_first_of("\n;,", start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start).substr(0, kItemMax);
    // Must advance before the empty-item test, or two separators in a row would loop forever.
    start = end + 1;
    if (item.empty()) continue;
    ZelkPose* pose = world.findWaypointPose(item.c_str(), true);
    if (!pose) {
      logError("Can't find target waypoint with name [%s]. Target DISABLED", m_name.c_str());
      m_name.clear();
      return true;
    }
    const float distance = squaredDistance(pose->transform.t, current.t);
    // Strictly nearer only, so of two equally distant waypoints the one listed first is taken.
    if (distance < best) {
      best = distance;
      destination = pose->transform;
    }
  }
  return true;
}

bool ControllerTarget_WAYPOINT::getAimPose(Matrix33& rotation, const Matrix34& current,
                                           bool force) {
  (void)force;
  if (m_name == "aimPoint") rotation = current.axes;
  return false;
}

int32_t ControllerTarget_WAYPOINT::save(DataStream& stream) {
  FieldWriter w(stream);
  w.text16(m_name).i32(m_action).flag8(m_pending);
  return w.result();
}

int32_t ControllerTarget_WAYPOINT::load(DataStream& stream) {
  FieldReader r(stream);
  std::string name;
  int32_t action = 0;
  bool pending = false;
  // Same order as save: name, action, pending mark. The members change only after all three were
  // read.
  readControllerTargetName(r, name, kNameMax).i32(action).flag8(pending);
  if (!r) return r.result();
  m_name = std::move(name);
  m_action = action;
  m_pending = pending;
  return r.result();
}

ControllerTarget_DIRECT_WAYPOINT::ControllerTarget_DIRECT_WAYPOINT(const char* name)
    : m_flags(1), m_name(cut(name, kNameMax)) {}

bool ControllerTarget_DIRECT_WAYPOINT::buildPath(std::vector<Vector3>& points,
                                                 const Matrix34& current, const Vector3& heading,
                                                 Matrix34& destination, int32_t pathCount,
                                                 int32_t pathProgress) {
  (void)heading, (void)pathCount, (void)pathProgress;
  if (!(m_flags & 1u)) return false;
  // Cleared before the lookup, so a missing waypoint is reported once and not on every call.
  m_flags &= ~1u;
  if (m_name.empty()) return false;
  ZelkPose* pose = controllerTargetWorld().findWaypointPose(m_name.c_str(), false);
  if (!pose) return logError("Direct waypoint target: expected waypoint [%s]", m_name.c_str());
  points.clear();
  // Two points make the path a straight line from where the model stands, without asking the path
  // grid.
  points.push_back(current.t);
  points.push_back(pose->transform.t);
  // The whole transform is taken, so the waypoint's rotation comes along with its position.
  destination = pose->transform;
  return true;
}

int32_t ControllerTarget_DIRECT_WAYPOINT::save(DataStream& stream) {
  FieldWriter w(stream);
  w.text16(m_name).u32(m_flags);
  return w.result();
}

int32_t ControllerTarget_DIRECT_WAYPOINT::load(DataStream& stream) {
  FieldReader r(stream);
  std::string name;
  uint32_t flags = 0;
  // The name comes before the flags in the record, although the members are declared the other way
  // round.
  readControllerTargetName(r, name, kNameMax).u32(flags);
  if (!r) return r.result();
  m_name = std::move(name);
  m_flags = flags;
  return r.result();
}
