// The scene camera towards the screen and the renderer: world to screen and
// back, element picking and the reach box, the view-distance test, the
// mirror view with its clip plane, the effects, drawing and the viewport fit.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "camera/camera_visibility.h"
#include "camera/scene_camera.h"
#include "camera/scene_camera_host.h"
#include "camera/scene_camera_settings.h"
#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/log.h"
#include "input/input_system.h"
#include "objects/intersection_obbox.h"
#include "objects/model.h"
#include "platform/d3dx9/d3dx9_math.h"
#include "render/proc_mirror.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_settings.h"
#include "render/sky_data.h"
#include "render/video_system.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

// The world's ray test mask of the occlusion test of picking.
constexpr uint32_t kPickRayMask = 153;
// A pick point hidden by less than this still counts as seen.
constexpr float kPickSlack = 0.5f;
// A hover value packs the model's handle index into the low 24 bits and the element number into
// the top 8: element 3 of handle index 0x12 is 0x03000012. Element numbers above 255 do not fit.
constexpr uint32_t kElementShift = 24;

// A name's position here is the value stored in m_effect, so reordering the list changes what a
// stored effect means.
const char* const kEffectNames[] = {"none", "crazy"};

float stillWidth() { return float(renderSettings().sfVirtualWidth); }
float stillHeight() { return float(renderSettings().sfVirtualHeight); }

// The pick point of a model's action element.
bool pickPointOf(Model& model, int32_t index, Vector3& point) {
  // An element number outside the list gives false and leaves `point` untouched; pickElement then
  // drops the offer or ignores the rival.
  const auto& entries = model.actionPoints.entries;
  if (index < 0 || size_t(index) >= entries.size()) return false;
  point = entries[size_t(index)].spot;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Screen mapping.

bool SceneCamera::worldToScreen(const Vector3& point, float& x, float& y) const {
  // The camera looks along its negative z axis, so a point in front has a negative q.z and a
  // negative `a`. With an x scale of 1 and a frame 800 wide, a view point at x 1, z -2 has a =
  // -0.5 and lands at (0.5 + 1) * 400 = 600. Positive view y lands above the centre, since screen
  // y grows downwards.
  Vector3 q = point;
  m_view.transformPoint(q);
  // A point in the camera's plane counts as behind it.
  const float a = q.z != 0.0f ? 1.0f / q.z : 0.0f;
  const float halfWidth = float(renderSettings().sfVirtualWidth / 2);
  const float halfHeight = float(renderSettings().sfVirtualHeight / 2);
  x = (m_xScale * (-a * q.x) + 1.0f) * halfWidth;
  y = (m_yScale * a * q.y + 1.0f) * halfHeight;
  // Dividing by a positive z mirrors points behind the camera back into the frame, and a point in
  // the camera's plane would land on the exact centre. The offset moves both away. The result is
  // still true, so callers cannot tell such points by the return value.
  if (a > 0.0f || q.z == 0.0f) {
    x += kBehindOffset;
    y += kBehindOffset;
  }
  return true;
}

// Undoes worldToScreen for points in front: the pixel becomes a range of -1 to 1, then is divided
// by the projection scales. The centre pixel gives u = v = 0 and so the negated z axis, the view
// direction. The ray starts at the camera's position, not at the near plane.
bool SceneCamera::screenToRay(float sx, float sy, Vector3& origin, Vector3& direction) const {
  const float width = stillWidth();
  const float height = stillHeight();
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  const float u = (2.0f * sx / width - 1.0f) / m_xScale;
  const float v = (1.0f - 2.0f * sy / height) / m_yScale;
  const Vector3& xa = m_pose.axes.row[0];
  const Vector3& ya = m_pose.axes.row[1];
  const Vector3& za = m_pose.axes.row[2];
  direction = unitVector(Vector3(u * xa.x + v * ya.x - za.x, u * xa.y + v * ya.y - za.y,
                                     u * xa.z + v * ya.z - za.z));
  origin = m_pose.t;
  return true;
}

// Measures from the centre of the still frame, or from the pointer in the cursor modes. The result
// is squared, so 3 across and 4 down gives 25; it serves for comparing points, not as a length in
// pixels.
float SceneCamera::screenDistance(const Vector3& point, bool cursorMode) const {
  float x = 0.0f, y = 0.0f;
  worldToScreen(point, x, y);
  float px = float(renderSettings().sfVirtualWidth / 2);
  float py = float(renderSettings().sfVirtualHeight / 2);
  if (cursorMode && g_input) {
    px = g_input->pointer().x;
    py = g_input->pointer().y;
  }
  return (x - px) * (x - px) + (y - py) * (y - py);
}

// ---------------------------------------------------------------------------
// Picking.

void SceneCamera::pickElement(Model& model, int32_t index) {
  Vector3 point;
  if (!pickPointOf(model, index, point)) return;
  const SceneCameraHost& host = sceneCameraHost();
  const int32_t mode = host.effectiveCameraMode();
  const bool cursorMode = isCursorCameraMode(mode);
  // 1. Outside the cursor modes the point must lie in view.
  if (!cursorMode) {
    // A small sphere instead of a bare point lets an element right at the edge of the view still
    // count.
    IntersectionSphere sphere;
    sphere.setupAt(point, 0.05f);
    if (!m_frustum.intersects(&sphere)) return;
  }
  // 2. Its distance on the screen.
  const float distance = screenDistance(point, cursorMode);
  // 3. Something between the camera and the point hides it.
  const Vector3 d(point.x - m_pose.t.x, point.y - m_pose.t.y, point.z - m_pose.t.z);
  const float length = d.length();
  // A point exactly at the camera has no direction to cast along and nothing in between, so the
  // ray is skipped.
  if (length > 0.0f) {
    // Starts at the full length, so a cast that leaves it alone counts as unobstructed. For a
    // point 10 away, a free stretch of 9.6 passes and one of 9.4 hides the point.
    float free = length;
    sceneRayCaster().castRay(m_pose.t, unitVector(d), length, kPickRayMask, free, nullptr);
    if (length - free > kPickSlack) return;
  }
  // 4. The rival: this frame's candidate, else the current target.
  const uint32_t rival = m_hoverCandidate != 0 ? m_hoverCandidate : m_hoverTarget;
  // A rival whose object is gone, is no model or has lost that element does not block the
  // newcomer. The comparison is strict, so on equal distances the newcomer wins; this also lets
  // the current target be chosen again when it is offered itself.
  if (rival != 0) {
    GameObject* object = ObjectHandle(rival).get();
    if (object && object->objectType() == GameObjectType_MODEL) {
      Vector3 rivalPoint;
      if (pickPointOf(*static_cast<Model*>(object), int32_t(rival >> kElementShift), rivalPoint) &&
          distance > screenDistance(rivalPoint, cursorMode)) {
        return;
      }
    }
  }
  m_hoverCandidate = model.handle().index() | (uint32_t(index) << kElementShift);
}

// Centres the box ahead of the camera, against the z axis. Length 3 and width 0.5 put the centre
// 1.5 + 0.5 + 0.2 = 2.2 away. The box is built from the pose of this moment, so it has to be set
// again after the camera moves.
void SceneCamera::setReachBox(float length, float width) {
  Matrix34 placement = m_pose;
  const float ahead = length / 2.0f + width + 0.2f;
  const Vector3 z = unitVector(m_pose.axes.row[2]);
  placement.t = Vector3(m_pose.t.x - z.x * ahead, m_pose.t.y - z.y * ahead,
                        m_pose.t.z - z.z * ahead);
  m_reachBox.setup(placement, Vector3(width, width, length));
}

void SceneCamera::resetReachBox() { setReachBox(m_reachLength, m_reachWidth); }

// Changes only the box and not the stored reach, which is why resetReachBox can bring the camera's
// own back. A width of zero or less keeps the stored width.
void SceneCamera::setActionRange(float length, float width) {
  setReachBox(length, width > 0.0f ? width : m_reachWidth);
}

bool SceneCamera::isWithinViewDistance(const Intersection& volume) const {
  const IntersectionType type = volume.type();
  // Volumes of other types are never rejected by distance.
  if (type != IntersectionType_OBBOX && type != IntersectionType_SPHERE) return true;
  const SkyAtmosphere& sky = skyAtmosphere();
  const float viewDistance = sky.published ? sky.fogEnd : kDefaultViewDistance;
  const Vector3& c = volume.transform().t;
  const Vector3 d(c.x - m_pose.t.x, c.y - m_pose.t.y, c.z - m_pose.t.z);
  // Measures to the near side of the bounding sphere: a centre 110 away with radius 15 counts as
  // 95 and passes a view distance of 100. Direction plays no part, so volumes behind the camera
  // pass too.
  return d.length() - volume.radius() < viewDistance;
}

void SceneCamera::updateVisibility() {
  // The sphere follows the camera even without a scene; only the area walk needs one.
  m_viewSphere.setupAt(m_pose.t, m_viewSphereRadius);
  if (!m_scene) return;
  m_visibility->update(m_scene->pvs(), m_viewSphere, m_frustum);
}

// ---------------------------------------------------------------------------
// Mirror view.

void SceneCamera::beginMirrorView(const float point[3], const float normal[3],
                                  const TimeFrame& frame) {
  // Only the first begin saves the pose, and the mirror image is always made from the saved one. A
  // second begin before the end therefore moves the plane instead of mirroring the mirrored view.
  if (!m_mirrorView) m_savedPose = m_pose;
  m_mirrorView = true;
  const Matrix34& old = m_savedPose;
  Matrix34 mirrored = old;
  Vector3 z = old.axes.row[2];
  z.y = -z.y;
  // Rebuilding y and x with cross products keeps the axes right-handed. Negating the y of all
  // three axes would be a true mirror image, but it would flip the handedness and with it the
  // winding of the triangles.
  const Vector3 y = unitVector(cross(z, old.axes.row[0]));
  const Vector3 x = unitVector(cross(y, z));
  mirrored.axes.row[0] = x;
  mirrored.axes.row[1] = y;
  mirrored.axes.row[2] = z;
  // A camera at height 1.5 over a plane at 0.5 goes to 2 * 0.5 - 1.5 = -0.5.
  mirrored.t.y = 2.0f * point[1] - old.t.y;
  applyPose(mirrored, frame);

  platform::D3DXPLANE plane{};
  const platform::D3DXVECTOR3 p{point[0], point[1], point[2]};
  const platform::D3DXVECTOR3 n{normal[0], normal[1], normal[2]};
  platform::D3DXPlaneFromPointNormal(&plane, &p, &n);
  // Direct3D takes clip planes in clip space when vertex shaders are in use. A plane moves there
  // by the inverse transpose of the matrix that moves points, here the view-projection of the
  // mirrored pose, so the pose has to be applied before this step.
  platform::D3DXMATRIX inverse = m_viewProjection;
  if (platform::D3DXMatrixInverse(&inverse, nullptr, &m_viewProjection)) {
    platform::D3DXMATRIX inverseTranspose;
    platform::D3DXMatrixTranspose(&inverseTranspose, &inverse);
    platform::D3DXPlaneTransform(&plane, &plane, &inverseTranspose);
  }
  const float clip[4] = {plane.a, plane.b, plane.c, plane.d};
  if (g_video) g_video->device.setClipPlane(clip);
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
}

void SceneCamera::endMirrorView(const TimeFrame& frame) {
  if (m_mirrorView) {
    m_mirrorView = false;
    applyPose(m_savedPose, frame);
  }
  // Runs even when no mirror view is active, which lets restoreClipPlanes use this method just to
  // switch clipping off.
  if (g_video) g_video->device.setClipPlane(nullptr);
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
}

void SceneCamera::restoreClipPlanes() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, -1.0);
  endMirrorView(frame);
}

bool SceneCamera::setMirrorCamera(const float position[3], const float target[3]) {
  ProcMirror* mirror = reflectionTarget();
  if (!mirror) return false;
  mirror->setCamera(position, target);
  return true;
}

void SceneCamera::renderMirror() {
  if (ProcMirror* mirror = reflectionTarget()) mirror->render();
}

void SceneCamera::updateReflection(const Intersection& box, const Matrix34& attachment) {
  // The mirror lies in the reflective element's surface, the top of its
  // world box, not at its model's origin: a water slab whose origin sits
  // under its top would mirror the scene about a plane below the water,
  // every reflected point shown lower than the water's own image of it.
  float height = attachment.t.y;
  // The box may be turned any way, so no fixed corner is the top and all eight are compared. Other
  // volumes keep the attachment's height.
  if (box.type() == IntersectionType_OBBOX) {
    const auto& volume = static_cast<const IntersectionOBBox&>(box);
    height = volume.corner(0).y;
    for (int i = 1; i < 8; ++i) height = std::max(height, volume.corner(i).y);
  }
  const float point[3] = {attachment.t.x, height, attachment.t.z};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  setMirrorCamera(point, up);
}

// ---------------------------------------------------------------------------
// Effects.

bool SceneCamera::setEffectByName(const char* name) {
  std::string lower = name ? name : "";
  // Names match in any letter case. The cast matters because tolower is undefined for negative
  // char values.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (int32_t i = 0; i < int32_t(sizeof kEffectNames / sizeof kEffectNames[0]); ++i) {
    if (lower == kEffectNames[i]) {
      // The projection is rebuilt at once, so it does not lag behind the new effect. An unknown
      // name leaves both as they were.
      m_effect = i;
      updateProjection();
      return true;
    }
  }
  std::string names;
  for (const char* effect : kEffectNames) {
    names += effect;
    names += ", ";
  }
  return logError("Can't set effect: invalid name: possible names is [%s]", names.c_str());
}

// ---------------------------------------------------------------------------
// Drawing.

void SceneCamera::prepareFrame() {
  // The scene's state phase (lighting, skinning, particles) runs before the
  // render lists collect the frame, and the mirror is drawn before the frame
  // prepares the lists for the camera's own view again.
  if (m_scene) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime, -1.0);
    m_scene->updateState(frame, 0);
  }
  if (g_video && reflectionWanted()) renderMirror();
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
}

void SceneCamera::drawScene() { renderScene(false, kCameraSourceByMode); }

void SceneCamera::renderScene(bool mirrorPass, int32_t kind) {
  // The activity flag holds back only the drawing by mode; a caller that names another source kind
  // still draws.
  if (!sceneCameraHost().activityFlag() && kind == kCameraSourceByMode) return;
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
  const int32_t resolved = resolveSourceKind(kind);
  // Kept and put back after the lists are drawn, so a mirror pass does not leave its flag set for
  // the pass that follows.
  const bool previous = g_renderCore ? g_renderCore->secondaryRender : false;
  if (g_renderCore) g_renderCore->secondaryRender = mirrorPass;
  if (g_renderLists) {
    // The screen source skips the scene lists, yet the fixed-function shaders are still reset.
    if (resolved != kCameraSourceScreen) g_renderLists->drawScene();
    g_renderLists->resetFixedFunctionShaders();
  }
  if (g_renderCore) g_renderCore->secondaryRender = previous;
  // Drawn after the flag is put back, so the sky's batch sees the caller's value and not
  // `mirrorPass`.
  if (g_renderCore && g_renderCore->sky && g_renderCore->sky->hasPendingBatch()) {
    g_renderCore->sky->drawPendingBatch();
  }
}

void SceneCamera::renderDepthPass() {
  if (!sceneCameraHost().activityFlag()) return;
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
  if (g_renderLists) g_renderLists->drawDepthPass();
}

void SceneCamera::copyCameraMatrices(ShaderSharedValues& values) {
  values.view = m_view4;
  values.viewInverse = m_world4;
  values.projection = m_projection;
  values.viewProjection = m_viewProjection;
}

void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float windowWidth, float windowHeight) {
  // A negative size asks for the back buffer's; without a video system the viewport stays as it
  // is.
  if (windowWidth < 0.0f || windowHeight < 0.0f) {
    if (!g_video) return;
    windowWidth = g_video->device.backBufferWidth;
    windowHeight = g_video->device.backBufferHeight;
  }
  if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f)) return;
  const float window = windowWidth / windowHeight;
  float target = window;
  const RenderSettings& settings = renderSettings();
  if (sceneCameraSettings().fixedAspectRatio && settings.sfVirtualWidth > 0 &&
      settings.sfVirtualHeight > 0) {
    target = float(settings.sfVirtualWidth) / float(settings.sfVirtualHeight);
  }
  // Only a window wider than the target gets side bars. A 1920 by 1080 viewport in a window of
  // that shape, with a 4:3 target, becomes 1440 wide and starts at (1920 - 1440) / 2 = 240. X is
  // worked out first because it needs the old width.
  if (window > target) {
    const float width = target * float(viewport.Height);
    viewport.X = uint32_t(int32_t((float(viewport.Width) - width) / 2.0f));
    viewport.Width = uint32_t(int32_t(width));
  }
}
