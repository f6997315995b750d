// The scene camera's life, lens, pose, modes, per-frame update, focus and
// saved record. Picking, the screen mapping, the mirror view and drawing are
// in scene_camera_view.cpp.
#include "camera/scene_camera.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "camera/camera_visibility.h"
#include "camera/game_camera.h"
#include "camera/scene_camera_host.h"
#include "camera/scene_camera_settings.h"
#include "core/camera_modes.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_helpers.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/shader_manager.h"
#include "render/sky_data.h"
#include "render/vertex_data.h"
#include "render/video_system.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_world_services.h"
#include "world/scene.h"

static_assert(SceneCamera::kFixedRecordBytes == kSceneCameraFixedBytes,
              "the scene's loader sizes cameras by the record's fixed part");

namespace {

constexpr float kPi = 3.14159265358979f;
// A position jump beyond this restarts the focus smoothing.
constexpr float kFocusJump = 0.25f;
// The main character counts for the focus while it is shown, visible this
// frame and present in the game phase (shown and drawn).
constexpr uint64_t kFocusDrawnFlags = Model::kShown | Model::kVisible | Model::kPresent;

float sceneCameraDegrees(float radians) { return radians * 180.0f / kPi; }

// The camera's first pose: at (-20, 0, 0) looking along +x.
Matrix34 sceneCameraStartPose() {
  // The camera looks along minus z, so a z row of (-1, 0, 0) points the view at +x; the x row
  // keeps x cross y equal to z.
  Matrix34 pose(1.0f);
  pose.axes.row[0] = Vector3(0.0f, 0.0f, 1.0f);
  pose.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  pose.axes.row[2] = Vector3(-1.0f, 0.0f, 0.0f);
  pose.t = Vector3(-20.0f, 0.0f, 0.0f);
  return pose;
}

TimeFrame sceneCameraFrame(double delta) {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, delta);
  return frame;
}

// The camera shots' world while no application is connected: nothing is found.
class NoShotWorld : public CameraShotWorld {
 public:
  Lookup objectPose(const char*, const char*, Matrix34&) override { return Lookup::NoObject; }
  bool cameraWaypoint(const char*, Matrix34&) override { return false; }
};

SceneCameraHost*& connectedSceneCameraHost() {
  static SceneCameraHost* host = nullptr;
  return host;
}

}  // namespace

CameraShotWorld& SceneCameraHost::shotWorld() {
  static NoShotWorld world;
  return world;
}

std::string SceneCameraHost::cameraMask() const {
  const ScriptWorldApplication* application = scriptWorldServices().application;
  const std::string mask = application ? application->cameraMask() : std::string("auto");
  return mask.substr(0, 127);
}

bool SceneCameraHost::queueScriptEvent(const ScriptCall& call, const char* label) {
  if (!g_scriptEngine) return false;
  ScriptCall labelled = call;
  labelled.setLabel(label);
  g_scriptEngine->queueCall(std::move(labelled));
  return true;
}

SceneCameraHost& sceneCameraHost() {
  static SceneCameraHost fallback;
  SceneCameraHost* host = connectedSceneCameraHost();
  return host ? *host : fallback;
}

// The host is not owned: whoever connects it must connect null or another host before destroying
// it.
void setSceneCameraHost(SceneCameraHost* host) { connectedSceneCameraHost() = host; }
bool sceneCameraHostConnected() { return connectedSceneCameraHost() != nullptr; }

// ---------------------------------------------------------------------------
// The depth-of-field record.

CameraDefaults::CameraDefaults() { fill(values); }

void CameraDefaults::fill(float* record) {
  static const float kDefaults[kFloats] = {0.5f, 6.0f, 50.0f, 0.8f, 0.1f, -2.0f, 4.0f, 4.0f};
  for (int i = 0; i < kFloats; ++i) record[i] = kDefaults[i];
}

// Derives both limits from record[1], which must be set first. With f = 6, zoom = 2 and the
// default curves, b = 4 / 8 = 0.5 and x = 3, so the far limit is 4 + 4 * 9 = 40. A zoom of 0 gives
// b = 1, and the whole distance goes into the curve.
void CameraDefaults::applyFocus(float* record, float zoom) {
  const float f = record[1];
  record[0] = record[4] + record[5] * f * f;
  float b = (f - zoom) / (f + zoom);
  // A zoom longer than f makes b negative; adding 1 brings it back between 0 and 1, as f = 6 with
  // zoom = 18 gives -0.5 and then 0.5.
  if (b < 0.0f) b += 1.0f;
  const float x = f * b;
  record[2] = record[6] + record[7] * x * x;
  if (record[2] < f) record[2] = f * 1.1f;
}

// ---------------------------------------------------------------------------
// Life.

SceneCamera::SceneCamera(Scene* scene, const char* name) : m_scene(scene) {
  m_gameCamera = std::make_unique<GameCamera>(this);
  m_blender = std::make_unique<CameraBlender>(*this);
  m_visibility = std::make_unique<CameraVisibility>(this);
  copyToNameBuffer(m_name, name ? name : "");
  // reset sizes m_visibility, so the parts must exist before it runs; applyPose then joins the
  // lens to the start pose.
  reset(-1.0);
  applyPose(sceneCameraStartPose(), sceneCameraFrame(-1.0));
}

SceneCamera::~SceneCamera() {
  // The shader manager holds a plain pointer to this camera, so that is withdrawn first. The parts
  // go next, by hand, because they were given this camera and should end while its other members
  // still exist.
  dropShaderSource();
  m_focusSmoother.release();
  m_gameCamera.reset();
  m_blender.reset();
  m_visibility.reset();
}

std::unique_ptr<SceneCameraObject> createSceneCameraFor(Scene& scene, const char* name) {
  auto camera = std::make_unique<SceneCamera>(&scene, name);
  return camera;
}

SceneCamera* sceneCameraOf(SceneCameraView* view) { return dynamic_cast<SceneCamera*>(view); }

void SceneCamera::reset(double timeValue) {
  const TimeFrame frame = sceneCameraFrame(timeValue);
  m_hoverAction = -1;
  m_hoverCandidate = 0;
  m_hoverTarget = 0;
  setFov(frame, -1.0f);
  m_reachWidth = 0.6f;
  m_reachLength = 1.8f;
  resetReachBox();
  m_viewSphereRadius = 0.2f;
  if (m_scene) {
    m_visibility->resize(m_scene->pvs().areaCount(), m_scene->pvs().portalCount());
  } else {
    m_visibility->resize(0, 0);
  }
}

void SceneCamera::reset(int32_t fov, int32_t flag) {
  (void)flag;
  reset(double(fov));
}

bool SceneCamera::isCurrent() const {
  // A camera without a scene counts as current and so still updates. The cast gives both sides the
  // same base pointer type, since this class has several bases.
  return !m_scene || m_scene->currentCamera() == static_cast<const SceneCameraView*>(this);
}

// ---------------------------------------------------------------------------
// Lens and pose.

float SceneCamera::fovForMode() const {
  if (resolveSourceKind(kCameraSourceByMode) == kCameraSourceBlender) {
    return configuredShotCameraFov();
  }
  return configuredCameraFov();
}

void SceneCamera::setFov(const TimeFrame& frame, float degrees) {
  (void)frame;
  const float value = degrees < 0.0f ? fovForMode() : degrees;
  // The aspect and the clip planes are read past this test, so a change to them alone reaches the
  // lens with the next change of angle.
  if (value == m_fov) return;
  m_fov = value;
  // The scale is the cotangent of half the horizontal angle: 90 degrees gives 1, and at an aspect
  // of 4:3 m_yScale then becomes 1.333.
  m_xScale = 1.0f / std::tan(m_fov * (1.0f / 180.0f) * kPi / 2.0f);
  float aspect = 4.0f / 3.0f;
  const RenderSettings& render = renderSettings();
  if (sceneCameraSettings().fixedAspectRatio && render.sfVirtualHeight > 0) {
    aspect = float(render.sfVirtualWidth) / float(render.sfVirtualHeight);
  } else if (g_video && g_video->device.backBufferHeight > 0.0f) {
    aspect = g_video->device.backBufferWidth / g_video->device.backBufferHeight;
  }
  m_yScale = m_xScale * aspect;
  const SceneCameraSettings& settings = sceneCameraSettings();
  // The vertical angle is recovered from its scale: 1.333 gives 2 * atan(0.75), about 73.7
  // degrees.
  m_frustum.setupPerspective(m_fov, sceneCameraDegrees(2.0f * std::atan(1.0f / m_yScale)),
                             settings.clipNear, settings.clipFar);
  updateProjection();
}

// Rebuilds the projection, the view-projection and the frustum's placement from the present lens
// and pose. When setFov calls it from within applyPose, the view is still the old one; the call at
// the end of applyPose repeats the work with the new view.
void SceneCamera::updateProjection() {
  const float* p = m_frustum.projection();
  platform::D3DMATRIX projection{};
  if (m_effect == kEffectCrazy) {
    // The wobble runs on the game clock's total: the sine factors swing between 0.9 and 1.0 and
    // the shear terms stay within 0.1 of zero. The depth terms come from the frustum unchanged.
    const double t = m_totalTime;
    projection.m[0][0] = float(2.0 / (m_xScale * (0.95 + 0.05 * std::sin(1.5 * t + 0.6))));
    projection.m[0][1] = float(0.1 * std::cos(t + 3.0));
    projection.m[1][0] = float(0.1 * std::cos(0.5 * t + 0.5));
    projection.m[1][1] = float(2.0 / (m_yScale * (0.95 + 0.05 * std::sin(t + 0.2))));
    projection.m[2][2] = p[10];
    projection.m[2][3] = p[11];
    projection.m[3][2] = p[14];
  } else {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) projection.m[r][c] = p[r * 4 + c];
    }
    projection.m[0][0] = m_xScale;
    projection.m[1][1] = m_yScale;
  }
  m_projection = projection;
  multiplyMatrices(m_view4, m_projection, m_viewProjection);
  m_frustum.setTransform(m_view, m_pose);
}

void SceneCamera::applyPose(const Matrix34& pose, const TimeFrame& frame) {
  m_totalTime = frame.game().total;
  float wanted = -1.0f;
  if (m_zoom > 0.0f) {
    const float half = fovForMode() * kPi / 360.0f;
    // Zoom divides the tangent of the half angle: a 90 degree lens at zoom 2 gives 2 * atan(0.5),
    // about 53.1 degrees. A zoom of 0 leaves `wanted` negative, which stands for the mode's lens.
    wanted = sceneCameraDegrees(2.0f * std::atan(std::tan(half) / m_zoom));
  }
  const float resolved = wanted < 0.0f ? fovForMode() : wanted;
  if (resolved != m_fov) setFov(frame, wanted);
  m_pose = pose;
  // The order matters: the view is the inverse of the new pose, the 4x4 forms are made from both,
  // and updateProjection multiplies the result.
  m_view.setInverse(m_pose);
  m_world4 = toMatrix4(m_pose);
  m_view4 = toMatrix4(m_view);
  updateProjection();
}

// ---------------------------------------------------------------------------
// Modes and sources.

int32_t SceneCamera::resolveSourceKind(int32_t kind) const {
  // A concrete kind stands for itself. For the two resolving kinds a set override wins over the
  // mode; failing that, kCameraSourceByMode honours the forced-player mode and
  // kCameraSourceStoredMode looks past it.
  if (kind != kCameraSourceByMode && kind != kCameraSourceStoredMode) return kind;
  if (m_sourceOverride != kCameraSourceByMode) return m_sourceOverride;
  const SceneCameraHost& host = sceneCameraHost();
  int32_t mode = host.storedCameraMode();
  if (kind == kCameraSourceByMode && host.forcedPlayer()) mode = CAMERA_MODE_PLAYER;
  return cameraSourceKindOfMode(mode);
}

void SceneCamera::syncMode() {
  const SceneCameraHost& host = sceneCameraHost();
  const int32_t mode = host.effectiveCameraMode();
  const int32_t kind = cameraSourceKindOfMode(mode);
  // While the kind stays the same nothing is touched, so an override made on entering a keep mode
  // stays in place on the following frames.
  if (kind == m_lastSourceKind) return;
  // Keep carries the previous source on: going from the game rig (4) to keep (1) sets the override
  // to 4. After the blender the override is cleared instead, and keep then resolves to itself and
  // holds the pose.
  if (kind == kCameraSourceKeep && m_lastSourceKind != kCameraSourceBlender) {
    m_sourceOverride = m_lastSourceKind;
  } else {
    m_sourceOverride = kCameraSourceByMode;
  }
  m_lastSourceKind = kind;
}

void SceneCamera::advanceGameRig(const TimeFrame& frame) {
  Matrix34 scratch = m_pose;
  gameRigView(scratch, frame);
}

void SceneCamera::gameRigView(Matrix34& out, const TimeFrame& frame) {
  if (!g_input) return;
  PointerCameraRig& rig = g_input->cameraRig();
  rig.advance(frame);
  rig.evaluate(out, frame);
}

// Callers fill `pose` beforehand, because some paths leave it alone: kind 3, kinds above 8, and
// the input's sources while g_input is null.
void SceneCamera::fetchSourcePose(int32_t kind, Matrix34& pose, float& zoom,
                                  const TimeFrame& frame) {
  zoom = 0.0f;
  int32_t resolved = resolveSourceKind(kind);
  if (resolved == kCameraSourceAutomatic) {
    // When the automatic camera reports no pose, the motion filter takes over for this call.
    if (m_gameCamera->fetchPose(pose, frame)) return;
    resolved = kCameraSourceFilter;
  }
  switch (resolved) {
    case kCameraSourceHold:
    case kCameraSourceKeep:
      pose = m_pose;
      break;
    case kCameraSourceFilter:
      if (g_input) g_input->motionFilter().filteredPose(pose, frame);
      break;
    case kCameraSourceGameRig:
      gameRigView(pose, frame);
      break;
    case kCameraSourceBlender:
      m_blender->update(pose, zoom, frame);
      break;
    case kCameraSourceFixedRig:
      if (g_input) g_input->fixedCameraRig().evaluate(pose, frame);
      break;
    case kCameraSourceScreen:
      sceneCameraHost().screenSpritePose(pose);
      break;
    default:
      // Kind 3 holds the prefilled pose; kinds above 8 leave it too.
      break;
  }
}

void SceneCamera::applyMode(bool resetRig, const TimeFrame& frame) {
  if (m_scene) m_scene->applyScaleVariables();
  m_gameCamera->reinitialise();
  if (resetRig) advanceGameRig(frame);
  setFov(frame, -1.0f);
  syncMode();
}

bool SceneCamera::assignedToScreen() const {
  return resolveSourceKind(kCameraSourceByMode) == kCameraSourceScreen;
}

bool SceneCamera::evaluateArea(const Matrix34& transform, const TimeFrame& frame) {
  // The areas are the main character's, whichever model asks; the pose
  // the automatic camera computes on the way is dropped.
  Matrix34 scratch = transform;
  m_gameCamera->fetchPose(scratch, frame);
  return m_gameCamera->hasFlag(GameCamera::kFlagInCameraArea);
}

bool SceneCamera::mainCharacter(GameCameraCharacter& out) {
  Model* model = m_scene ? m_scene->mainCharacter() : nullptr;
  if (!model) return false;
  out.world = model->worldTransform();
  model->getFacingBasis(out.facingBasis);
  out.eyeHeight = model->getEyeHeight(false);
  return true;
}

SceneWaypoints* SceneCamera::waypointSet() {
  return m_scene ? m_scene->waypointSet().loadedSet() : nullptr;
}

bool SceneCamera::pointerRay(Matrix34& out) { return m_scene && m_scene->pointerRay(out); }

// ---------------------------------------------------------------------------
// The per-frame update.

bool SceneCamera::update(const TimeFrame& frame) {
  if (!isCurrent()) return true;
  // 1.
  syncMode();
  SceneCameraHost& host = sceneCameraHost();
  const int32_t mode = host.effectiveCameraMode();
  // 2. The screen action under the pointer.
  if (isCursorCameraMode(mode)) {
    const int32_t action = host.actionAtCursor();
    // The out event is raised while m_hoverAction still holds the old action, and the over event
    // once it holds the new one, so a change from 2 to 5 passes through 2, -1 and 5. The state
    // moves on even without a script engine.
    if (action != m_hoverAction) {
      if (m_hoverAction >= 0) {
        if (g_scriptEngine) g_scriptEngine->raiseActionLayerOut();
        m_hoverAction = -1;
      }
      if (action >= 0) {
        m_hoverAction = action;
        if (g_scriptEngine) g_scriptEngine->raiseActionLayerOver();
      }
    }
  }
  // 3. The element under the pointer.
  if (m_hoverTarget != m_hoverCandidate) {
    if (m_hoverTarget != 0) {
      if (g_scriptEngine) g_scriptEngine->raiseActionOut();
      m_hoverTarget = 0;
    }
    if (m_hoverCandidate != 0) {
      m_hoverTarget = m_hoverCandidate;
      if (g_scriptEngine) g_scriptEngine->raiseActionOver();
    }
  }
  // An element has to be offered again for each frame: with no new offer the next update finds 0
  // here and ends the hover.
  m_hoverCandidate = 0;
  // 4. to 6. The source pose.
  Matrix34 pose = m_pose;
  fetchSourcePose(kCameraSourceByMode, pose, m_zoom, frame);
  const Vector3 moved(pose.t.x - m_pose.t.x, pose.t.y - m_pose.t.y, pose.t.z - m_pose.t.z);
  // A cut to another place empties the smoother, so updateFocus starts it afresh at the new
  // distance instead of gliding there. A move of 0.3 does this, one of 0.2 does not.
  if (moved.length() > kFocusJump) m_focusSmoother.release();
  applyPose(pose, frame);
  // 7. The focus.
  if (g_video && g_video->device.depthOfFieldActive()) updateFocus(frame);
  // 8.
  resetReachBox();
  updateVisibility();
  return true;
}

float* SceneCamera::cameraDefaults() const {
  // Hands out the live record, which updateFocus changes in place; callers must allow for null
  // from the host.
  SkyAtmosphere& sky = skyAtmosphere();
  if (sky.published) return sky.depthOfField;
  return sceneCameraHost().cameraDefaults();
}

// Finds the focus distance, stores it in record[1] and lets applyFocus derive the limits from it.
// Outside the game rig the distance runs to the point in view, else to the main character's head,
// and is clamped and smoothed.
void SceneCamera::updateFocus(const TimeFrame& frame) {
  float* record = cameraDefaults();
  if (!record) return;
  const SceneCameraSettings& settings = sceneCameraSettings();
  float focus = 0.0f;
  if (resolveSourceKind(kCameraSourceByMode) == kCameraSourceGameRig) {
    focus = 20.0f;
  } else {
    Vector3 point;
    bool aimed = false;
    bool measured = true;
    Matrix34 target = m_pose;
    Model* main = m_scene ? m_scene->mainCharacter() : nullptr;
    // `target` goes in as the camera's pose; on true its position is taken as the point in view.
    if (sceneCameraHost().collectModelsInView(target)) {
      point = target.t;
      aimed = true;
    } else if (!main) {
      // Without a main character the distance is 0, which leaves c at 0, so the test for c < 0.2
      // below falls back on the smoother's output.
      point = m_pose.t;
      aimed = true;
    } else if ((main->flags & kFocusDrawnFlags) == kFocusDrawnFlags) {
      Matrix34 head;
      main->getHeadTransform(head);
      point = head.t;
    } else {
      measured = false;
      // A main character that is not drawn gives no point, so the smoother's output is used
      // without advancing it; with no stages yet the focus goes to the maximum distance.
      focus = m_focusSmoother.stageCount() == 0 ? settings.dofMaximumFocusDistance
                                                 : m_focusSmoother.output();
    }
    if (measured) {
      const Vector3 d(point.x - m_pose.t.x, point.y - m_pose.t.y, point.z - m_pose.t.z);
      float f = d.length();
      // The cosine between the z axis and the way to the target. The camera
      // looks along minus z, so a target ahead gives a negative cosine and
      // keeps the focus the smoother holds; one beside or behind moves it.
      const Vector3& z = m_pose.axes.row[2];
      float c = f;
      if (aimed && dot(d, z) != 0.0f && f > 0.0f) c = dot(unitVector(z), d) / f;
      if (f < settings.dofMinimalFocusDistance) f = settings.dofMinimalFocusDistance;
      if (f > settings.dofMaximumFocusDistance) f = settings.dofMaximumFocusDistance;
      // The stages are made at the first measurement and reset to it, so the focus starts at f. A
      // dofSmoothCount of 0 makes none and leaves smoothing off.
      if (m_focusSmoother.stageCount() == 0 && settings.dofSmoothCount > 0) {
        m_focusSmoother.resize(settings.dofSmoothCount, settings.dofSmoothStart,
                               settings.dofSmoothStep);
        m_focusSmoother.reset(f, frame);
      }
      if (aimed && c < 0.2f) f = m_focusSmoother.output();
      if (m_focusSmoother.stageCount() > 0) {
        m_focusSmoother.setTarget(f, frame);
        m_focusSmoother.update(frame);
        f = m_focusSmoother.output();
      }
      focus = f;
    }
  }
  record[1] = focus;
  CameraDefaults::applyFocus(record, m_zoom);
}

// ---------------------------------------------------------------------------
// Scene side.

bool SceneCamera::push() {
  if (g_renderCore && g_renderCore->shaderManager) {
    // The manager keeps this pointer until dropShaderSource withdraws it, which pop, release and
    // the destructor each ask for.
    g_renderCore->shaderManager->setCameraSource(this);
  }
  onScenePush();
  return true;
}

bool SceneCamera::pop() {
  dropShaderSource();
  onScenePop();
  return true;
}

void SceneCamera::release() {
  dropShaderSource();
  m_focusSmoother.release();
}

void SceneCamera::dropShaderSource() {
  // Clears the source when it is this camera; another camera that has taken over in the meantime
  // keeps its place.
  if (g_renderCore && g_renderCore->shaderManager &&
      g_renderCore->shaderManager->cameraSource() == this) {
    g_renderCore->shaderManager->setCameraSource(nullptr);
  }
}

void SceneCamera::onScenePush() {
  m_gameCamera->markChanged();
  // A stack taken back from a saved game plays on: the forced-player mode
  // that drives it is not saved with it.
  if (m_blender->itemCount() > 0 && !sceneCameraHost().forcedPlayer()) {
    forcePlayerMode(sceneCameraFrame(-1.0));
  }
}

void SceneCamera::onScenePop() {
  m_blender->clear(sceneCameraFrame(-1.0));
  m_visibility->releaseLists();
}

// ---------------------------------------------------------------------------
// What the blender asks.

void SceneCamera::storedModePose(Matrix34& out) {
  // Filled first because the source may leave it alone. The stored mode is asked for so that a
  // forced-player mode does not decide the answer; the zoom is dropped.
  out = m_pose;
  float zoom = 0.0f;
  fetchSourcePose(kCameraSourceStoredMode, out, zoom, sceneCameraFrame(-1.0));
}

void SceneCamera::movePlayerSources(const Matrix34& pose, const TimeFrame& frame) {
  if (!g_input) return;
  // All three input sources move to the one pose, so whichever of them the mode picks next starts
  // from there.
  g_input->motionFilter().setTarget(pose, pose.t, true, false, frame);
  g_input->cameraRig().alignTo(pose, frame);
  g_input->fixedCameraRig().setPose(pose, frame);
}

CameraShotWorld& SceneCamera::shotWorld() { return sceneCameraHost().shotWorld(); }

void SceneCamera::forcePlayerMode(const TimeFrame& frame) {
  sceneCameraHost().forceCameraMode(frame);
}

void SceneCamera::releasePlayerMode(const TimeFrame& frame) {
  sceneCameraHost().releaseForcedPlayer(frame);
}

StillFrameService* SceneCamera::stillFrameItems() {
  return g_renderCore ? g_renderCore->stillFrame.get() : nullptr;
}

bool SceneCamera::captureLastFrame() {
  return g_renderCore && g_renderCore->captureScreenShotTexture();
}

// ---------------------------------------------------------------------------
// The saved record.

namespace {

void sceneCameraWriteMatrix4(FieldWriter& w, const platform::D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) w.f32(m.m[r][c]);
  }
}

void sceneCameraReadMatrix4(FieldReader& r, platform::D3DMATRIX& m) {
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) r.f32(m.m[row][c]);
  }
}

}  // namespace

// The order here must match read. The name, matrices and plain numbers make 128 + 96 + 256 + 4 + 8
// + 12 + 8 = 512 bytes, the fixed part; the parts with their own save or write come on top of it.
// The lens angle, the zoom and the focus smoother are not recorded.
int32_t SceneCamera::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.bytes(m_name, kNameSize);
  writeMatrix34(w, m_view);
  writeMatrix34(w, m_pose);
  sceneCameraWriteMatrix4(w, m_view4);
  sceneCameraWriteMatrix4(w, m_world4);
  sceneCameraWriteMatrix4(w, m_projection);
  sceneCameraWriteMatrix4(w, m_viewProjection);
  w.i32(m_effect);
  // The parts write to the stream themselves, so each is skipped once the writer has failed.
  if (w) w.add(m_reachBox.save(stream));
  if (w) w.add(m_viewSphere.save(stream));
  if (w) w.add(m_frustum.save(stream));
  w.u32(m_hoverCandidate).u32(m_hoverTarget);
  w.f32(m_viewSphereRadius).f32(m_reachLength).f32(m_reachWidth);
  if (w) w.add(m_blender->write(stream));
  if (w) w.add(m_gameCamera->write(stream));
  if (w) w.add(m_visibility->write(stream));
  w.i32(m_sourceOverride).i32(m_lastSourceKind);
  return w.result();
}

// Takes the items in the order write put them. The plain fields are gathered in locals and copied
// after the last item has read well, so a record that breaks off does not leave half-replaced
// matrices.
int32_t SceneCamera::read(DataStream& stream) {
  FieldReader r(stream);
  char name[kNameSize] = {};
  r.bytes(name, kNameSize);
  // The name is handed out as a C string, so a field of 128 bytes with no zero among them is
  // refused.
  if (r && std::memchr(name, 0, kNameSize) == nullptr) {
    logError("Scene camera record: the camera name does not end within its field");
    return -1;
  }
  Matrix34 view(1.0f), pose(1.0f);
  platform::D3DMATRIX view4{}, world4{}, projection{}, viewProjection{};
  int32_t effect = 0;
  readMatrix34(r, view);
  readMatrix34(r, pose);
  sceneCameraReadMatrix4(r, view4);
  sceneCameraReadMatrix4(r, world4);
  sceneCameraReadMatrix4(r, projection);
  sceneCameraReadMatrix4(r, viewProjection);
  r.i32(effect);
  // Stops here so that the effect check below does not judge a value that was not read.
  if (!r) return r.result();
  if (effect != kEffectNone && effect != kEffectCrazy) {
    logError("Scene camera record: unknown camera effect %i", effect);
    return -1;
  }
  r.add(m_reachBox.load(stream));
  if (r) r.add(m_viewSphere.load(stream));
  // Loaded to move the stream past the recorded frustum, then dropped.
  IntersectionFrustum scratch;
  if (r) r.add(scratch.load(stream));
  uint32_t candidate = 0, target = 0;
  float sphereRadius = 0.0f, reachLength = 0.0f, reachWidth = 0.0f;
  r.u32(candidate).u32(target).f32(sphereRadius).f32(reachLength).f32(reachWidth);
  if (r) r.add(m_blender->read(stream));
  if (r) r.add(m_gameCamera->read(stream));
  if (r) r.add(m_visibility->read(stream));
  int32_t sourceOverride = kCameraSourceByMode, lastSourceKind = kCameraSourceByMode;
  r.i32(sourceOverride).i32(lastSourceKind);
  if (!r) return r.result();
  std::memcpy(m_name, name, kNameSize);
  m_view = view;
  m_pose = pose;
  m_view4 = view4;
  m_world4 = world4;
  m_viewProjection = viewProjection;
  m_effect = effect;
  m_hoverCandidate = candidate;
  m_hoverTarget = target;
  m_viewSphereRadius = sphereRadius;
  m_reachLength = reachLength;
  m_reachWidth = reachWidth;
  m_sourceOverride = sourceOverride;
  m_lastSourceKind = lastSourceKind;
  // The projection and the frustum stay the camera's own (the lens is its
  // mode's); the frustum moves to the pose taken back.
  m_frustum.setTransform(m_view, m_pose);
  return r.result();
}
