// The "tracker" settings and the head tracker's choice of what a model looks
// at, with its glance rhythm.
#include "animation/head_tracker.h"

#include <string>

#include "animation/animation_layer.h"
#include "animation/model_animation_component.h"
#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/random.h"
#include "objects/model.h"
#include "render/render_scene_services.h"

namespace {

// The three keys "<name>.x", "<name>.y", "<name>.z".
void readTriple(ConfigStore& config, const char* name, Vector3& value, const Vector3& def) {
  const std::string base = name;
  value.x = config.readFloat("tracker", (base + ".x").c_str(), def.x);
  value.y = config.readFloat("tracker", (base + ".y").c_str(), def.y);
  value.z = config.readFloat("tracker", (base + ".z").c_str(), def.z);
}

float distanceBetween(const Vector3& a, const Vector3& b) {
  // subtract() changes its object, so it works on a copy.
  Vector3 d = a;
  d.subtract(b);
  return d.length();
}

bool gameCameraMode() {
  RenderApplicationService* application = renderCoreServices().application;
  return application && application->effectiveCameraMode() == CAMERA_MODE_GAME;
}

}  // namespace

TrackerSettings& trackerSettings() {
  static TrackerSettings settings;
  return settings;
}

void readTrackerSettings() {
  TrackerSettings& s = trackerSettings();
  if (g_config) {
    ConfigStore& c = *g_config;
    // A fresh object supplies the defaults, so a repeated read returns a key that is no longer set
    // to its default and not to the value read last.
    const TrackerSettings d;
    readTriple(c, "AmpX", s.ampX, d.ampX);
    readTriple(c, "AmpY", s.ampY, d.ampY);
    readTriple(c, "PhaseX", s.phaseX, d.phaseX);
    readTriple(c, "PhaseY", s.phaseY, d.phaseY);
    readTriple(c, "fAmpX", s.flickAmpX, d.flickAmpX);
    readTriple(c, "fLimX", s.flickLimX, d.flickLimX);
    readTriple(c, "fAmpY", s.flickAmpY, d.flickAmpY);
    readTriple(c, "fLimY", s.flickLimY, d.flickLimY);
    readTriple(c, "fPhaseX", s.flickPhaseX, d.flickPhaseX);
    readTriple(c, "fPhaseY", s.flickPhaseY, d.flickPhaseY);
    readTriple(c, "head_AmpX", s.headAmpX, d.headAmpX);
    readTriple(c, "head_PhaseX", s.headPhaseX, d.headPhaseX);
    readTriple(c, "head_AmpY", s.headAmpY, d.headAmpY);
    readTriple(c, "head_PhaseY", s.headPhaseY, d.headPhaseY);
    s.angleLimit = c.readFloat("tracker", "angle_limit", d.angleLimit);
    s.minHandsDistance = c.readFloat("tracker", "min_hands_distance", d.minHandsDistance);
    s.maxHandsDistance = c.readFloat("tracker", "max_hands_distance", d.maxHandsDistance);
    s.trackerResetTime = c.readFloat("tracker", "tracker_reset_time", d.trackerResetTime);
    s.traceControllerTarget =
        c.readBool("tracker", "trace_controller_target", d.traceControllerTarget);
  }
  // Outside the test for g_config, so the layers receive the default time even without a
  // configuration.
  setTrackerResetTime(s.trackerResetTime);
}

void HeadTracker::update(const TimeFrame& time) {
  if (m_model.flags & ModelAnimationComponent::kModelFullPose) {
    updateTarget(time);
  } else {
    // The timers are left alone, so the glance rhythm goes on from where it stopped.
    m_state.hasTarget = false;
  }
}

void HeadTracker::updateTarget(const TimeFrame& time) {
  HeadTrackerState& s = m_state;
  s.hasTarget = false;
  s.freeLook = true;
  Model* candidate = nullptr;
  ModelScene* scene = m_model.owner();

  if (scene && scene->mainDialogActive()) {
    s.freeLook = false;
    Vector3 point;
    if (scene->mainDialogLookPosition(m_model, point)) {
      s.hasTarget = true;
      s.target[0] = point.x;
      s.target[1] = point.y;
      s.target[2] = point.z;
    }
    s.glanceTimer = 0.0;
  } else {
    const Vector3& own = m_model.worldTransform().t;
    Model* main = scene ? scene->mainCharacter() : nullptr;
    // A main character at 2 units or more gets no preference; it can then be chosen only as the
    // nearest model.
    if (main && main != &m_model &&
        distanceBetween(main->worldTransform().t, own) < kMainCharacterReach) {
      candidate = main;
    } else if (scene) {
      candidate = scene->nearestModel(m_model);
    }
    // `distance` is what lookPosition measured last, so it comes from an earlier call. Zeroing the
    // timer each frame starts a new look each time, so a close model is not looked away from.
    if (s.distance < kCloseLook) s.glanceTimer = 0.0;
    if (candidate == &m_model) candidate = nullptr;
    if (candidate) {
      const double dt = time.game().delta;
      // Nearer targets get longer looks and shorter pauses. At 1.5 a renewed look lasts 6 to 7
      // seconds and a pause 3.375 to 5.375; at 20 they are 1.375 to 2.375 and 8 to 10.
      double f = s.distance;
      if (f < 1.5) f = 1.5;
      if (f > 20.0) f = 20.0;
      // The sign of glanceTimer is the state: above 0 it counts the look down, 0 means a look is
      // about to start, and below 0 the model looks away while lookAwayTimer runs.
      if (s.glanceTimer < 0.0) {
        s.lookAwayTimer -= dt;
        if (s.lookAwayTimer <= 0.0) s.glanceTimer = randomInRange(7.5 / f + 1.0, 7.5 / f + 2.0);
      } else {
        if (s.glanceTimer == 0.0) s.glanceTimer = 5.0 + 3.0 * randomUnit();
        s.glanceTimer -= dt;
        if (s.glanceTimer <= 0.0) {
          s.glanceTimer = -1.0;
          s.lookAwayTimer = randomInRange(0.25 * f + 3.0, 0.25 * f + 5.0);
        }
      }
    } else if (trackerSettings().traceControllerTarget) {
      Vector3 goal;
      Matrix34 head(1.0f);
      if (m_model.getLookTarget(goal, head)) {
        s.hasTarget = true;
        s.target[0] = goal.x;
        s.target[1] = goal.y;
        s.target[2] = goal.z;
        // lookPosition refuses a negative timer, so a pause left over from an earlier candidate
        // would otherwise hide the goal.
        s.glanceTimer = 0.0;
      }
    }
  }

  // A dialog leaves `candidate` null, so the model looks at nobody when the dialog gives no point.
  if (s.hasTarget || !candidate) return;
  Matrix34 head(1.0f);
  const int32_t bone = candidate->findBone("bip01 head");
  s.hasTarget = bone >= 0 && candidate->getBoneWorldTransform(head, bone);
  if (!s.hasTarget) return;
  s.target[0] = head.t.x;
  s.target[1] = head.t.y;
  s.target[2] = head.t.z;
  auto* controller = candidate->controller();
  if (gameCameraMode() && controller && controller->isCrouch()) {
    // Lowers the point for a crouching candidate: an eye height of 1.7 takes 0.51 off.
    s.target[1] -= 0.3f * candidate->getEyeHeight(false);
  }
}

bool HeadTracker::lookPosition(Vector3& out, const Vector3& bonePosition, float range) {
  HeadTrackerState& s = m_state;
  if (!s.hasTarget) return false;
  const Vector3 target(s.target[0], s.target[1], s.target[2]);
  // A dialog's point skips the range and glance tests below.
  if (!s.freeLook) {
    out = target;
    return true;
  }
  // A negative range selects the camera: the point lies 100 units from it, against its third axis.
  // The target's position is not used, though one must exist.
  if (range < 0.0f) {
    ModelScene* scene = m_model.owner();
    SceneCameraView* camera = scene ? scene->currentCamera() : nullptr;
    if (!camera) return false;
    const Matrix34& view = camera->transform();
    out = view.t;
    // Copied because the view is const and scaleVector3 is called on the axis itself.
    Vector3 axis = view.axes.row[2];
    out.subtract(axis.scaleVector3(100.0f));
    return true;
  }
  // Stored before the tests, so that updateTarget sees the distance even when the look is refused.
  // If several bones ask, the last one's distance remains. With range 5, a target at 6 is refused
  // and one at 4 accepted unless the model is looking away.
  s.distance = distanceBetween(target, bonePosition);
  if (range == 0.0f || range < s.distance || s.glanceTimer < 0.0) return false;
  out = target;
  return true;
}
