// The automatic camera's choice: area volumes ("2d:" and the "2d+name:"
// prefixes of the camera mask) tell which group of camera waypoints applies
// where the main character stands, the nearest camera of the group wins,
// and the scripts hear of camera changes and of cursor hints (the pointer
// over an area whose cameras differ from the chosen ones).
#include <cstring>
#include <string>

#include "camera/game_camera.h"
#include "camera/game_camera_line.h"
#include "camera/game_camera_owner.h"
#include "camera/game_camera_settings.h"
#include "camera/scene_camera_host.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "core/text_helpers.h"
#include "script/script_call.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

namespace {

// A camera pose taken over whole: its name, transform and payload.
void gcaCopyPose(const ZelkPose_Camera& from, ZelkPose_Camera& to) {
  to.setName(from.name());
  to.transform = from.transform;
  from.copyPayloadTo(to);
}

// A volume holds a point when its distance test over this height band
// gives at least the low end.
constexpr float kAutoCameraAreaLow = -0.5f;
constexpr float kAutoCameraAreaHigh = 1.5f;

bool autoCameraStartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

GameCameraName GameCamera::cameraPrefixOf(const char* volumeName) {
  std::string area = std::strlen(volumeName) > 3 ? volumeName + 3 : "";
  const size_t hash = area.find('#');
  if (hash != std::string::npos) area.resize(hash);
  GameCameraName prefix;
  if (area.size() + 3 > GameCamera::kMaskMaxLength) {
    logError("Can't add string to start : Out of pre-allocated buffer size");
    copyToNameBuffer(prefix.text, area.c_str());
  } else {
    copyToNameBuffer(prefix.text, ("2d>" + area).c_str());
  }
  return prefix;
}

namespace {

bool autoCameraListed(const std::vector<GameCameraName>& list, const char* text) {
  for (const GameCameraName& name : list) {
    if (std::strcmp(name.text, text) == 0) return true;
  }
  return false;
}

// The number written after a camera name's "=": a sign, digits and one
// decimal point or comma, up to the kind suffix that may follow; 0 when no
// number stands there.
float autoCameraParameter(const char* text) {
  std::string number;
  size_t i = 0;
  if (text[i] == '-') number += text[i++];
  bool point = false;
  for (; text[i]; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if ((c == '.' || c == ',') && !point && text[i + 1] >= '0' && text[i + 1] <= '9') {
      number += c;
      point = true;
    } else {
      break;
    }
  }
  const float value = parseNumber(number);
  return value == kNotANumber ? 0.0f : value;
}

}  // namespace

void GameCamera::queueSignal(const char* function, const char* label) {
  ScriptCall call;
  call.initNoArgs(function, 0.0f);
  sceneCameraHost().queueScriptEvent(call, label);
}

bool GameCamera::fetchPose(Matrix34& out, const TimeFrame& frame) {
  // 1. The cursor hint as the last frame left it.
  const bool noHint = hasFlag(kFlagNoCursorHint);
  if (noHint != hasFlag(kFlagNoCursorHintSignalled)) {
    if (noHint) {
      m_flags |= kFlagNoCursorHintSignalled;
      queueSignal("signal_cursor_hint_leave", "CameraAuto cursor hint signal");
    } else {
      m_flags &= ~kFlagNoCursorHintSignalled;
      queueSignal("signal_cursor_hint_enter", "CameraAuto cursor hint signal");
    }
  }
  // 2. and 3.
  if (!buildCameraList()) return false;
  if (!chooseCamera() && m_workingPose.name()[0] == 0) return false;
  // 4.
  if (hasFlag(kFlagChanged)) {
    queueSignal("signal_area_camera_changed", "CameraAuto camera changed");
  }
  // 5.
  computeKindPose(out, frame);
  return true;
}

bool GameCamera::computeNextMask(GameCameraName& out) {
  // 1. and 2. The mask's names.
  m_flags &= ~(kFlagInCameraArea | kFlagNoCursorHint);
  const std::string mask = sceneCameraHost().cameraMask().substr(0, kMaskMaxLength);
  copyToNameBuffer(out.text, mask.c_str());
  m_autoMask = mask == "auto" ? 1 : 0;
  std::vector<GameCameraName>().swap(m_maskPrefixes);
  if (!m_autoMask) {
    size_t start = 0;
    while (start <= mask.size()) {
      size_t end = mask.find(';', start);
      if (end == std::string::npos) end = mask.size();
      const std::string part = mask.substr(start, end - start);
      if (part == "auto") {
        m_autoMask = 1;
      } else if (!part.empty()) {
        GameCameraName prefix;
        formatText127(prefix.text, "2d+%s:", part.c_str());
        m_maskPrefixes.push_back(prefix);
      }
      start = end + 1;
    }
  }

  // 3. The aim point under the pointer and the main character.
  SceneWaypoints* set = m_owner ? m_owner->waypointSet() : nullptr;
  const WaypointList* waypoints = set ? set->data() : nullptr;
  if (!waypoints) return true;
  Matrix34 ray(1.0f);
  const bool aimed = m_owner->pointerRay(ray);
  if (!aimed) m_flags |= kFlagNoCursorHint;
  Vector3 c;
  if (!characterPosition(c)) return false;
  std::vector<GameCameraName>().swap(m_areaNames);

  // 4. The volumes that count.
  std::vector<GameCameraName> pointed;
  for (const auto& pose : waypoints->poses) {
    if (pose->poseType() != PoseType_VOLUME) continue;
    const char* name = pose->name();
    bool counts = m_autoMask && autoCameraStartsWith(name, "2d:");
    for (size_t i = 0; !counts && i < m_maskPrefixes.size(); ++i) {
      counts = autoCameraStartsWith(name, m_maskPrefixes[i].text);
    }
    if (!counts) continue;
    const auto& volume = static_cast<const ZelkPose_Volume&>(*pose);
    const GameCameraName prefix = cameraPrefixOf(name);
    auto holds = [&volume](const Vector3& point) {
      return volume.distanceTo(point, kAutoCameraAreaLow, kAutoCameraAreaHigh) >=
             kAutoCameraAreaLow;
    };
    if (aimed && holds(ray.t)) pointed.push_back(prefix);
    if (holds(c)) m_areaNames.push_back(prefix);
  }

  // 5. The group stays while the character remains inside its area.
  if (!m_areaNames.empty()) {
    m_flags |= kFlagInCameraArea;
    copyToNameBuffer(out.text, m_areaNames.front().text);
    if (autoCameraListed(m_areaNames, m_mask)) copyToNameBuffer(out.text, m_mask);
  } else {
    copyToNameBuffer(out.text, m_mask);
  }

  // 6. A hint only over an area of another group.
  if (!hasFlag(kFlagNoCursorHint) && (pointed.empty() || autoCameraListed(pointed, out.text))) {
    m_flags |= kFlagNoCursorHint;
  }
  return true;
}

bool GameCamera::buildCameraList() {
  GameCameraName next;
  if (!computeNextMask(next)) return false;
  copyToNameBuffer(m_mask, next.text);
  copyToNameBuffer(m_nextMask, next.text);
  SceneWaypoints* set = m_owner ? m_owner->waypointSet() : nullptr;
  const WaypointList* waypoints = set ? set->data() : nullptr;
  if (m_mask[0] == 0 || !waypoints) {
    if (!hasFlag(kFlagListErrorReported)) {
      if (m_mask[0] == 0) {
        logError("AutoCamera mask MUST be defined. NOW MASK IS EMPTY.");
      } else {
        logError("CameraAuto: Waypoint not loaded. Fail to build current camera's list");
      }
    }
    m_flags |= kFlagListErrorReported;
    return false;
  }
  m_cameraList.clear();
  for (const auto& pose : waypoints->poses) {
    if (pose->poseType() != PoseType_CAMERA) continue;
    if (!autoCameraStartsWith(pose->name(), m_mask)) continue;
    m_cameraList.push_back(static_cast<ZelkPose_Camera*>(pose.get()));
  }
  m_flags &= ~kFlagListErrorReported;
  return true;
}

bool GameCamera::evaluateCandidate(int32_t index) {
  const GameCameraSettings& s = gameCameraSettings();
  if (index == -1) {
    m_candidate.kind = 4;
    m_candidate.parameter = s.flyerOffset;
    m_candidate.distance = 0.0f;
    m_candidate.index = 0;
    m_candidate.pose.setName("flyer_camera");
    return true;
  }
  m_candidate.index = -1;
  if (index < 0 || size_t(index) >= m_cameraList.size() || !m_cameraList[size_t(index)]) {
    return false;
  }
  const ZelkPose_Camera& camera = *m_cameraList[size_t(index)];
  m_candidate.index = index;
  std::string cut = camera.name();
  const size_t equals = cut.find('=');
  m_candidate.parameter = 0.0f;
  if (equals != std::string::npos && equals > 0) {
    m_candidate.parameter = autoCameraParameter(cut.c_str() + equals + 1);
    cut.resize(equals);
  }
  m_candidate.kind = camera.cameraKind();
  if (m_candidate.kind == 4 && m_candidate.parameter == 0.0f) m_candidate.parameter = s.flyerOffset;
  gcaCopyPose(camera, m_candidate.pose);
  m_candidate.pose2.setName("");

  if (m_candidate.kind == 2) {
    // Without a second point of its own nor a partner, the line is the
    // waypoint's own point (no stale end from an earlier camera).
    m_candidate.pose2.transform = camera.transform;
    if (camera.hasSecondPose()) {
      m_candidate.pose2.setName(camera.name());
      m_candidate.pose2.transform = camera.secondPose;
      camera.copyPayloadTo(m_candidate.pose2);
    } else if (cut.size() >= 5) {
      const std::string partnerName = cut.substr(0, cut.size() - 5) + ".pair";
      SceneWaypoints* waypoints = m_owner ? m_owner->waypointSet() : nullptr;
      // Only a camera partners.
      ZelkPose* partner = waypoints ? waypoints->findCamera(partnerName.c_str(), false) : nullptr;
      if (partner) {
        m_candidate.pose2.setName(partner->name());
        m_candidate.pose2.transform = partner->transform;
        partner->copyPayloadTo(m_candidate.pose2);
      }
    }
  }

  Vector3 c;
  characterPosition(c);
  Vector3 nearest = camera.transform.t;
  if (m_candidate.kind == 2) {
    const GameCameraLine line(camera.transform.t, m_candidate.pose2.transform.t);
    nearest = line.clamp(line.project(c));
  }
  m_candidate.distance = Vector3(c.x - nearest.x, c.y - nearest.y, c.z - nearest.z).length();
  return true;
}

void GameCamera::adoptCandidate() {
  if (!hasFlag(kFlagWorkingPosesSet)) {
    gcaCopyPose(m_candidate.pose, m_workingPose);
    gcaCopyPose(m_candidate.pose2, m_workingPose2);
    m_flags |= kFlagWorkingPosesSet;
  }
  // The flyer starts where the camera is.
  if (m_candidate.kind == 4) {
    m_candidate.pose.transform = m_workingPose.transform;
    m_candidate.pose2.transform = m_workingPose2.transform;
  }
  m_active.index = m_candidate.index;
  m_active.distance = m_candidate.distance;
  m_active.parameter = m_candidate.parameter;
  m_active.kind = m_candidate.kind;
  gcaCopyPose(m_candidate.pose, m_active.pose);
  gcaCopyPose(m_candidate.pose2, m_active.pose2);
}

bool GameCamera::chooseCamera() {
  const size_t count = m_cameraList.size();
  if (count == 0) {
    evaluateCandidate(-1);
    adoptCandidate();
  } else if (count == 1) {
    if (evaluateCandidate(0)) adoptCandidate();
  } else {
    m_active.index = -1;
    m_active.distance = -1.0f;
    bool adopted = false;
    for (size_t i = 0; i < count; ++i) {
      if (!evaluateCandidate(int32_t(i)) || m_candidate.kind == 3) continue;
      if (m_candidate.distance > 0.0f && (!adopted || m_candidate.distance < m_active.distance)) {
        adoptCandidate();
        adopted = true;
      }
    }
  }
  if (m_active.index < 0) return false;
  if (std::strcmp(m_active.pose.name(), m_workingPose.name()) != 0) m_flags |= kFlagChanged;
  gcaCopyPose(m_active.pose, m_workingPose);
  gcaCopyPose(m_active.pose2, m_workingPose2);
  return true;
}
