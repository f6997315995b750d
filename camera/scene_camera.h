// The camera of one scene: it takes its pose each frame from the source the
// camera mode selects (the pointer rigs and filter of the input, the shot
// blender, the automatic camera, the screen sprite), turns it into view,
// projection and view-projection matrices, keeps the view frustum and its own
// reach box and view sphere, tracks the model element and the screen action
// under the pointer (raising the World's events when they change), measures
// the depth-of-field focus and draws the scene. Models, the scene and the
// render core see it through their own views of it.
#pragma once

#include <cstdint>
#include <memory>

#include "camera/camera_blender.h"
#include "camera/game_camera_owner.h"
#include "core/float_smoother.h"
#include "core/matrix34.h"
#include "objects/intersection_frustum.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"
#include "objects/model_services.h"
#include "objects/object_handle.h"
#include "platform/d3d9/d3d9.h"
#include "render/render_scene_services.h"
#include "render/shader_shared_values.h"
#include "world/scene_services.h"

class CameraVisibility;
class GameCamera;
class Scene;
class SceneCameraHost;

// Where the camera's pose comes from.
enum CameraSourceKind : int32_t {
  kCameraSourceHold = 0,
  kCameraSourceKeep = 1,  // hold, keeping the source that drove before
  kCameraSourceFilter = 2,
  kCameraSourceHoldPose = 3,
  kCameraSourceGameRig = 4,
  kCameraSourceBlender = 5,
  kCameraSourceFixedRig = 6,
  kCameraSourceScreen = 7,
  kCameraSourceAutomatic = 8,
  kCameraSourceByMode = 10,      // resolve through the camera mode
  kCameraSourceStoredMode = 11,  // resolve through the stored mode, not forced
};

// The depth-of-field record at the start of the atmosphere: near limit,
// focus distance, far limit, amount, near curve c0 c1, far curve c0 c1. A
// curve gives c0 + c1 * x^2.
struct CameraDefaults {
  static constexpr int kFloats = 8;
  float values[kFloats];

  CameraDefaults();
  static void fill(float* record);
  // Near and far limits from the focus distance and the zoom.
  static void applyFocus(float* record, float zoom);
};

class SceneCamera final : public SceneCameraView,
                          public SceneCameraObject,
                          public RenderSceneCamera,
                          public ShaderCameraSource,
                          public CameraBlenderOwner,
                          public GameCameraOwner {
 public:
  static constexpr size_t kNameSize = 128;
  static constexpr int32_t kEffectNone = 0;
  static constexpr int32_t kEffectCrazy = 1;
  static constexpr float kDefaultViewDistance = 1500.0f;
  // Pixels beyond this are behind the camera.
  static constexpr float kBehindOffset = 20000.0f;
  // The fixed-size items of the saved record (name, matrices, effect,
  // handles, the three sizes and the two source kinds).
  static constexpr int32_t kFixedRecordBytes = 128 + 48 * 2 + 64 * 4 + 4 + 4 * 2 + 4 * 3 + 4 * 2;

  SceneCamera(Scene* scene, const char* name);
  ~SceneCamera() override;
  SceneCamera(const SceneCamera&) = delete;
  SceneCamera& operator=(const SceneCamera&) = delete;

  // -- the camera's own operations --
  // Hover state, the mode's lens, the reach box and the visibility sizes;
  // a negative time value keeps the clocks' deltas.
  void reset(double timeValue);
  // The per-frame step: mode sync, screen action and element under the
  // pointer, the source pose, the focus, the reach box and visibility.
  bool update(const TimeFrame& frame) override;
  void applyMode(bool resetRig, const TimeFrame& frame);
  // Degrees; negative: the mode's default. The same value twice does nothing.
  void setFov(const TimeFrame& frame, float degrees) override;
  float fovForMode() const;
  void applyPose(const Matrix34& pose, const TimeFrame& frame);
  // The source kind that `kind` (10 or 11 resolve) stands for now.
  int32_t resolveSourceKind(int32_t kind) const;
  // The pose of the source `kind`; `pose` enters as the current pose and
  // `zoom` is set (0 unless the blender gives one).
  void fetchSourcePose(int32_t kind, Matrix34& pose, float& zoom, const TimeFrame& frame);
  void syncMode();
  // The first pointer camera rig evaluates its game view (the result is
  // not used here).
  void advanceGameRig(const TimeFrame& frame);
  void renderScene(bool mirrorPass, int32_t kind) override;
  void renderDepthPass();
  // x, y in still-frame pixels; 20000 or more added for a point behind.
  bool worldToScreen(const Vector3& point, float& x, float& y) const override;
  bool screenToRay(float x, float y, Vector3& origin, Vector3& direction) const override;
  void pickElement(Model& model, int32_t index);
  void setReachBox(float length, float width);
  void resetReachBox();
  void updateVisibility() override;
  bool isWithinViewDistance(const Intersection& volume) const;
  void beginMirrorView(const float point[3], const float normal[3], const TimeFrame& frame);
  void endMirrorView(const TimeFrame& frame);
  bool setMirrorCamera(const float position[3], const float target[3]);
  void renderMirror();
  bool setEffectByName(const char* name);
  void onScenePush();
  void onScenePop();
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // -- state --
  const char* cameraName() const override { return m_name; }
  Scene* scene() const { return m_scene; }
  const Matrix34& pose() const { return m_pose; }
  const Matrix34& view() const { return m_view; }
  const platform::D3DMATRIX& projection() const { return m_projection; }
  const platform::D3DMATRIX& viewProjection() const { return m_viewProjection; }
  float fov() const { return m_fov; }
  float zoom() const { return m_zoom; }
  float xScale() const { return m_xScale; }
  float yScale() const { return m_yScale; }
  int32_t effect() const { return m_effect; }
  // The game clock's total at the last pose, which drives the crazy lens.
  double effectTime() const { return m_totalTime; }
  // The model under the pointer (its handle), and the raw hover values
  // with the element index in their top 8 bits.
  ObjectHandle hoverTarget() const { return ObjectHandle(m_hoverTarget); }
  uint32_t hoverTargetValue() const { return m_hoverTarget; }
  uint32_t hoverCandidateValue() const { return m_hoverCandidate; }
  int32_t hoverAction() const { return m_hoverAction; }
  int32_t sourceOverride() const { return m_sourceOverride; }
  int32_t lastSourceKind() const { return m_lastSourceKind; }
  void setSourceOverride(int32_t kind) { m_sourceOverride = kind; }
  const IntersectionFrustum& viewFrustum() const { return m_frustum; }
  const IntersectionOBBox& reachBox() const { return m_reachBox; }
  const IntersectionSphere& viewSphere() const { return m_viewSphere; }
  const FloatSmoother& focusSmoother() const { return m_focusSmoother; }
  bool mirrorViewActive() const { return m_mirrorView; }
  CameraBlender& blender() { return *m_blender; }
  GameCamera& gameCamera() { return *m_gameCamera; }
  CameraVisibility& visibility() { return *m_visibility; }
  // The depth-of-field record in use: the sky's once it publishes, else the
  // application's.
  float* cameraDefaults() const;

  // -- what models read (SceneCameraView) --
  const Matrix34& transform() const override { return m_pose; }
  float actionRange() const override { return m_reachLength; }
  const Intersection& frustum() const override { return m_frustum; }
  int32_t placementKind() const override { return m_sourceOverride; }
  bool assignedToScreen() const override;
  bool areaAccepts(const Intersection& box) const override { return isWithinViewDistance(box); }
  void offerActionPoint(Model& model, int32_t index) override { pickElement(model, index); }
  void setActionRange(float length, float width) override;
  void resetActionRange() override { resetReachBox(); }
  void updateReflection(const Intersection& box, const Matrix34& attachment) override;
  bool evaluateArea(const Matrix34& transform, const TimeFrame& frame) override;

  // -- what the scene drives (SceneCameraObject) --
  const char* name() const override { return m_name; }
  bool push() override;
  bool pop() override;
  void release() override;
  SceneCameraView* camera() override { return this; }
  RenderSceneCamera* renderCamera() override { return this; }
  int32_t save(DataStream& stream) override { return write(stream); }
  int32_t load(DataStream& stream) override { return read(stream); }

  // -- what the render core draws through (RenderSceneCamera) --
  void prepareFrame() override;
  const Matrix34& viewRecord() const override { return m_pose; }
  const float* depthOfField() const override { return cameraDefaults(); }
  void drawScene() override;
  void drawDepthPass() override { renderDepthPass(); }
  void computeClipPlanes(const float point[3], const float normal[3],
                         const TimeFrame& frame) override {
    beginMirrorView(point, normal, frame);
  }
  void restoreClipPlanes() override;
  void reset(int32_t fov, int32_t flag) override;
  void copyCameraMatrices(ShaderSharedValues& values) override;

  // -- what the blender asks of its camera (CameraBlenderOwner) --
  const Matrix34& currentPose() const override { return m_pose; }
  void storedModePose(Matrix34& out) override;
  void gameRigView(Matrix34& out, const TimeFrame& frame) override;
  void movePlayerSources(const Matrix34& pose, const TimeFrame& frame) override;
  CameraShotWorld& shotWorld() override;
  void forcePlayerMode(const TimeFrame& frame) override;
  void releasePlayerMode(const TimeFrame& frame) override;
  StillFrameService* stillFrameItems() override;
  bool captureLastFrame() override;

  // -- what the game camera asks of its scene (GameCameraOwner; the pose
  // and the screen mapping are the ones above) --
  bool mainCharacter(GameCameraCharacter& out) override;
  SceneWaypoints* waypointSet() override;
  bool pointerRay(Matrix34& out) override;

 private:
  char m_name[kNameSize] = {};
  Scene* m_scene = nullptr;
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  Matrix34 m_savedPose{1.0f};
  Matrix34 m_view{1.0f};
  Matrix34 m_pose{1.0f};
  platform::D3DMATRIX m_view4 = platform::identityMatrix();
  platform::D3DMATRIX m_world4 = platform::identityMatrix();
  platform::D3DMATRIX m_projection = platform::identityMatrix();
  platform::D3DMATRIX m_viewProjection = platform::identityMatrix();
  int32_t m_effect = kEffectNone;
  float m_fov = -1.0f;
  float m_zoom = 0.0f;
  IntersectionOBBox m_reachBox;
  IntersectionSphere m_viewSphere;
  uint32_t m_hoverCandidate = 0;
  uint32_t m_hoverTarget = 0;
  int32_t m_hoverAction = -1;
  FloatSmoother m_focusSmoother;
  float m_viewSphereRadius = 0.2f;
  float m_reachLength = 1.8f;
  float m_reachWidth = 0.6f;
  int32_t m_sourceOverride = kCameraSourceByMode;
  int32_t m_lastSourceKind = kCameraSourceByMode;
  IntersectionFrustum m_frustum;
  std::unique_ptr<GameCamera> m_gameCamera;
  std::unique_ptr<CameraBlender> m_blender;
  std::unique_ptr<CameraVisibility> m_visibility;
  // Not saved: whether the mirror view holds the saved pose, the crazy
  // effect's clock and whether this camera feeds the shaders.
  bool m_mirrorView = false;
  double m_totalTime = 0.0;

  void updateProjection();
  void updateFocus(const TimeFrame& frame);
  bool isCurrent() const;
  // The squared pixel distance of a world point from the pointer (cursor
  // modes) or the screen centre.
  float screenDistance(const Vector3& point, bool cursorMode) const;
  void dropShaderSource();
};

// The camera the scene makes with its name.
std::unique_ptr<SceneCameraObject> createSceneCameraFor(Scene& scene, const char* name);
// The scene camera behind a view, or null.
SceneCamera* sceneCameraOf(SceneCameraView* view);

// The viewport narrowed to the still-frame aspect (custom
// fixed_aspect_ratio) when the window is wider; negative window sizes stand
// for the back buffer's.
void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float windowWidth, float windowHeight);
