// The scene: one loaded location, made by its scene resource with its sky.
// It holds the models and sprites made in it and the parts that own the
// rest (cameras, lights, particles, sounds, dialogs, waypoints, grids,
// triggers, screen actions, light sets, rain, soft shadows, controller
// records; see docs/layout.md), answers what models ask of their scene (a
// camera, the light rule, the visibility registry, the soft-shadow sets,
// light-pass limits), pushes and pops it all with itself, and runs the
// object phases each frame and each fixed step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/game_object.h"
#include "objects/light_services.h"
#include "objects/model_services.h"
#include "objects/particle_scene.h"
#include "render/resource_item.h"
#include "world/current_scene.h"
#include "world/pvs_areas.h"
#include "world/scene_cameras.h"
#include "world/scene_controller_records.h"
#include "world/scene_dialogs.h"
#include "world/scene_dynamic_waypoints.h"
#include "world/scene_grids.h"
#include "world/scene_lights.h"
#include "world/scene_particles.h"
#include "world/scene_rain_control.h"
#include "world/scene_sounds.h"
#include "world/scene_staggers.h"
#include "world/scene_waypoint_set.h"

class FieldReader;
class ModelProperty;
class Particle;
class SceneCompanionTrail;
class SceneData;
class SceneLightsets;
class SceneScreenActions;
class SceneSky;
class SceneTriggers;
class SoftShadows;
class Sprite;
class TimerCoreAPI;
class ZelkPose;
class ZelkSceneDataInstance;
struct SceneModelRecord;
struct SceneSpriteRecord;

class Scene : public GameObject,
              public ModelScene,
              public LightScene,
              public ParticleScene,
              public ResourceReferrer {
 public:
  // Scene flags: the refresh bits that markDirty sets, and the pushed mark
  // that the scene resource sets when it registers the scene.
  static constexpr uint32_t kDirtyBits = 0x100000 | 0x200000 | 0x400000;
  static constexpr uint32_t kPushed = 0x800000;
  static constexpr int32_t kLods = 3;
  // Every LOD may use as many light passes as the device has light slots.
  static constexpr uint32_t kDefaultLightPassLimit = 8;

  // Made by the scene resource (ZelkSceneDataInstance::createScene) with
  // the sky it made; the scene owns the sky. A resource made without its
  // data file gives a debug scene, whose push pushes nothing but itself.
  Scene(ZelkSceneDataInstance* resource, SceneSky* sky);
  // A scene without resource or sky, for tests of its content alone: its
  // push and pop leave out the resource's registration, the data and the
  // sky.
  explicit Scene(const char* name);
  // Reports what a release should have freed (" Scene [%s] required call
  // release() before destructor (...)": each sound channel, models,
  // particles, lights, a physics handle, timers), then releases it all the
  // same.
  ~Scene() override;

  // GameObject. The phases run the scene's objects: those without a link
  // target first, then the linked ones.
  GameObjectType objectType() const override { return GameObjectType_SCENE; }
  const char* instanceName() const override { return m_name.c_str(); }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  // The resource's registration, then cameras, screen actions, waypoints,
  // sounds, triggers, lights, models, sprites, particles, dialogs, the sky
  // and the shadows; every step runs, the result is false when one failed
  // (a light's failure only logged).
  bool push() override;
  // The resource's registration, screen actions, waypoints, rain, cameras,
  // lights, models, sprites, particles, dialogs, triggers, the sky, the
  // shadows' atlas and the sounds; false when a list step failed.
  bool pop(bool flag) override;
  // The scene's saved form (scene_saved_form.cpp); see the saved-form
  // block below.
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  // Pops a pushed scene, then lets go of its controller records, cameras,
  // triggers, sounds, screen actions, waypoints, dynamic waypoints,
  // models, particles, sprites, dialogs, lights, light sets, timers,
  // shadows and rain, in this order. Grids stay.
  bool release() override;

  // ModelScene (and ParticleScene for the same three names).
  ObjectHandle handle() const override { return GameObject::handle(); }
  const char* name() const override { return m_name.c_str(); }
  SceneCameraView* currentCamera() override;
  int32_t lightRule() const override { return m_lightRule; }
  bool showsShadowReceivers() const override { return m_showReceivers; }
  bool showsPathGrid() const override { return m_showGrid; }
  // Visibility: the registry of models is the scene's PVS; a model's area
  // index is its registry index.
  bool addToVisibility(Model& model) override;
  void removeFromVisibility(Model& model) override;
  void markAreaActive(int32_t index) override;
  bool areaShowsElement(int32_t index, int32_t element) const override;
  // ParticleScene: particles register with the scene's PVS too, one
  // element per layer.
  bool addParticleToVisibility(Particle& particle) override;
  void removeParticleFromVisibility(Particle& particle) override;
  void setParticleAreaState(int32_t index, int32_t value) override;
  bool particleLayerInVisibleArea(int32_t index, int32_t layer) const override;
  // The registry entry at that index, or null for a bad or emptied one.
  const PvsObjectEntry* particleVisibilityEntry(int32_t index) const;
  // Copies the scene data's visibility areas and portals into the scene's
  // PVS (as initialisation does); false when the scene has no data.
  bool takeVisibilityAreas();
  // The soft shadows' sets (soft_shadows.h).
  void addShadowReceiver(ObjectHandle model) override;
  void removeShadowReceiver(ObjectHandle model) override;
  void addShadowCaster(ObjectHandle model) override;
  void removeShadowCaster(ObjectHandle model) override;
  void updateShadowReceivers(Model& model) override;
  uint32_t lightPassLimit(int32_t lod) const override;
  Model* findModel(const char* name) override;
  // The particles' part (scene_particles.h) answers these.
  GameObject* createParticle(const char* resource, const char* instanceName, const Vector3& size,
                             const Matrix34& placement, bool paused) override;
  GameObject* findParticle(const char* name) override;
  bool removeParticle(GameObject* particle) override;
  // The lights' part (scene_lights.h) answers these but the switch.
  GameObject* createLight(const char* resource, const char* instanceName,
                          const Matrix34& placement) override;
  bool deleteLight(GameObject* light) override;
  void setLightShown(GameObject* light, bool shown) override;
  bool collectLightsInRange(ModelElement& element, std::vector<ObjectHandle>& list) override;
  // The model selected as main character, or null. Without the game core
  // there are no dialogs, waypoints, light areas or companion places: the
  // scene keeps the defaults that find none, and soft-shadow receivers
  // draw nothing.
  Model* mainCharacter() override;
  bool mainDialogActive() const override { return m_dialogs.isMainDialogActive(); }
  // The main dialog's answer for the model.
  bool mainDialogLookPosition(const Model& model, Vector3& out) override {
    return m_dialogs.mainDialogLookPosition(model, out);
  }
  Model* nearestModel(const Model& model) override { return findNearestModel(model); }
  // A free place from the scene's companion trail: the position of its
  // nearest valid point out of the camera's view.
  bool findCompanionPlace(const Model& companion, const Model& leader, Vector3& out) override;
  // The recent poses of the main character, saved with the scene; the
  // empty trail until navigation's is installed.
  SceneCompanionTrail& companionTrail() { return *m_companionTrail; }

  // The facade's operations on this scene.
  // A model of the resource, placed, validated, entered in the model list
  // and pushed when the scene is pushed and the model shown; null, logged,
  // on failure. A placing record (the scene data's) is applied before the
  // scene's default light set and the push, so that neither is undone by
  // it and the model is pushed with its own texture set.
  Model* createModel(const char* resource, const char* instanceName, const Matrix34& placement,
                     const ModelProperty* record, uint32_t creationFlags);
  Model* createModel(const char* resource, const char* instanceName, const Matrix34& placement,
                     uint32_t creationFlags) {
    return createModel(resource, instanceName, placement, nullptr, creationFlags);
  }
  bool removeModel(Model* model);
  // A model of the resource re-created for the saved-game loader: no name,
  // no placement (its payload brings them), entered in the model list but
  // not pushed; the scene's push after the load pushes it. Null, logged
  // ("Can't create model [%s] for loading"), when the resource is missing.
  Model* createModelForLoading(const char* resource);
  // The length of the list of particles (0), models (1) or sprites (11);
  // 0 for a type without a list.
  int32_t countObjectsOfType(int32_t type) const;
  // Entry n, counted from 1: its instance name, "NULL" for an empty entry,
  // "INVALID" (logged) for a bad index or a type without a list.
  std::string objectNameAt(int32_t type, int32_t index) const;
  // The position (from 1) of the entry of exactly that name, or 0.
  int32_t findObjectIndex(int32_t type, const char* name) const;
  // The handle of the model of that instance name, 0 when none ("Can't find
  // game object with name [%s]" when `report`).
  ObjectHandle findObject(const char* name, bool report);

  // LightScene: the light-set mode is the scene's light rule.
  int32_t lightSetMode() const override { return m_lightRule; }
  GameObject* findLight(const char* name) override;

  // Sprites (scene_content.cpp). A new sprite is named, placed and
  // hidden; one for the saved-game loader is unnamed (its payload names
  // it). Null, logged, on failure.
  Sprite* createSprite(const char* resource, const char* name, const Matrix34& placement);
  Sprite* createSpriteForLoading(const char* resource);
  // The sprite of exactly that instance name, or null.
  Sprite* findSprite(const char* name) override;
  // The current screen: the sprite named like the screen actions' selected
  // screen, whose hidden lists apply; null for none.
  Sprite* currentScreen() const;
  // Selects the screen named like the sprite (null: none) without asking
  // the screen-actions data.
  void setCurrentScreen(Sprite* sprite);
  // False for a model that the current screen hides.
  bool isObjectAllowedOnScreen(const Model& model) const override;

  void setCamera(SceneCameraView* camera) { m_camera = camera; }
  // After the device's data came back: the models upload their bones and
  // material parameters again.
  void markModelsDirty();
  void setLightRule(int32_t rule) { m_lightRule = rule; }
  void setShowsShadowReceivers(bool on) { m_showReceivers = on; }
  void setShowsPathGrid(bool on) { m_showGrid = on; }
  void setLightPassLimit(int32_t lod, uint32_t limit);

  // The waypoint set's life with the scene (scene_waypoint_set.h).
  SceneWaypointSet& waypointSet() { return m_waypointSet; }
  const SceneWaypointSet& waypointSet() const { return m_waypointSet; }
  // ModelScene: the placement of the waypoint of that name (any kind, a
  // dynamic one first).
  bool findWaypoint(const char* name, Matrix34& out) override;
  // findWaypointByKind: the waypoint pose of that name (kind 7: any; for 0
  // and 7 a dynamic one first), or null; "Can't find waypoint [%s] in
  // scene [%s]" when `report`.
  ZelkPose* findWaypointPose(const char* name, int32_t kind, bool report);

  // ResourceReferrer: the scene resource's instance list names the scene.
  const char* referrerName() const override { return m_name.c_str(); }

  bool pushed() const { return (flags & kPushed) != 0; }
  // Sets the three refresh bits.
  void markDirty() { flags |= kDirtyBits; }
  ZelkSceneDataInstance* resource() const { return m_resource; }
  SceneSky* sky() const { return m_sky.get(); }
  PvsAreas& pvs() { return m_pvs; }
  // The triggers (scene_triggers.h), keyed by makeTriggerKey.
  SceneTriggers& triggers() { return *m_triggers; }
  const SceneTriggers& triggers() const { return *m_triggers; }
  // The screen actions (scene_screen_actions.h); made with the scene, never
  // null.
  SceneScreenActions* screenActions() const { return m_actions.get(); }
  // The cameras (scene_cameras.h); the first is the camera "default" when
  // a camera factory is installed.
  SceneCameras& cameras() { return m_cameras; }
  const SceneCameras& cameras() const { return m_cameras; }

  uint32_t flags = 0;
  const std::vector<ObjectHandle>& models() const { return m_models; }
  // Whether the model list holds `model`. A loaded game makes its models
  // again in the order of the list, so the search starts after the model
  // last found: one step a model in that case.
  bool listsModel(ObjectHandle model) const;
  // The lights (scene_lights.h).
  SceneLights& lights() { return m_lights; }
  const SceneLights& lights() const { return m_lights; }
  const std::vector<ObjectHandle>& sprites() const { return m_sprites; }
  // The particles (scene_particles.h).
  SceneParticles& particles() { return m_particles; }
  const SceneParticles& particles() const { return m_particles; }
  SoftShadows& softShadows() { return *m_shadows; }
  // The grid objects, the path grid and its obstacles (scene_grids.h).
  SceneGrids& grids() { return m_grids; }
  const SceneGrids& grids() const { return m_grids; }

  // Phases and staggering.
  // Scene flags of the phases: the lighting refresh, the lightsets' new
  // resolution, and the full update that loading asks for.
  static constexpr uint32_t kRefreshLighting = 0x200000;
  static constexpr uint32_t kResolveLightsets = 0x400000;
  static constexpr uint32_t kFullUpdate = 0x40000000;

  // The four phases. Motion and animation run once per fixed step, finish
  // once a frame, state before drawing. The flags argument is not used.
  bool updateMotion(const TimeFrame& frame, uint32_t flags);
  bool updateAnimation(const TimeFrame& frame, uint32_t flags);
  bool updateFinish(const TimeFrame& frame, uint32_t flags);
  bool updateState(const TimeFrame& frame, uint32_t flags);
  // GameObject: the phases under the object operations' names.
  bool updateStep(const TimeFrame& frame, uint32_t stagger) override {
    return updateMotion(frame, stagger);
  }
  bool animateStep(const TimeFrame& frame, uint32_t stagger) override {
    return updateAnimation(frame, stagger);
  }
  bool beginFrame(const TimeFrame& frame, uint32_t stagger) override {
    return updateFinish(frame, stagger);
  }
  bool prepareRender(const TimeFrame& frame, uint32_t stagger) override {
    return updateState(frame, stagger);
  }
  bool refreshLighting() override { return refreshLightsets(); }
  // With 0x400000 the lightsets are resolved again; with 0x200000 models
  // and particles relight and lights are marked to relight. False when a
  // lightset is missing or an object failed to relight.
  bool refreshLightsets();
  // The scene's own timers, with a zero delta while the camera mode stops
  // them.
  void updateTimers(const TimeFrame& frame);
  TimerCoreAPI& timers();
  // The waypoint set's refresh of its "$" waypoints' models, with the
  // world's activity.
  bool updateWaypointLinks(const TimeFrame& frame, bool force, bool always = false) {
    return m_waypointSet.updateLinks(frame, worldActive(), force, always);
  }
  // Whether the camera mode lets the world and the scene timers run (all
  // but Stillframe; the forced player view counts as Player).
  static bool worldActive();
  static bool timersActive();
  // The stagger states of the content lists (scene_staggers.h).
  SceneStaggers& staggers() { return m_staggers; }

  // Dialogs, sounds and controls.
  // Dialogs (scene_dialogs.h), named "dialog.label".
  SceneDialogs& dialogs() { return m_dialogs; }
  const SceneDialogs& dialogs() const { return m_dialogs; }

  // Scene sounds (scene_sounds.h): five lists, one per channel 0..4.
  static constexpr int32_t kSoundChannels = SceneSounds::kChannels;
  SceneSounds& sounds() { return m_sounds; }
  const SceneSounds& sounds() const { return m_sounds; }

  // Controls (scene_controls.cpp). The input lets go of the old main
  // character and takes the new one; the result is the attachment's.
  bool setMainCharacter(ObjectHandle handle);
  ObjectHandle mainCharacterHandle() const { return m_mainCharacter; }
  // The models listed under "scale.<scene>" take their scale (only in the
  // 3d camera mode; 1.0 in every other).
  void applyScaleVariables();
  // The models listed under "lightmap.lm_<scene>.<light mode>.<weather>"
  // select their texture sets; false without that variable.
  bool updateLightmaps();
  // The path updateLightmaps reads for the light mode and weather.
  std::string lightmapVariablePath(int32_t lightMode, int32_t weather) const;

  // The rain (scene_rain_control.h).
  SceneRainControl& rain() { return m_rain; }
  const SceneRainControl& rain() const { return m_rain; }

  // Lightsets and lookups.
  // The light sets and light areas (scene_lightsets.h).
  SceneLightsets& lightsets();
  // ModelScene: the name of the light set the light sets choose for the
  // centre; null when it resolves to none.
  const char* lightAreaSet(const Vector3& centre, float radius, int32_t rule) override;
  // The light budget: the pushed, allocated lights of that key (0 matches
  // none) whose volume holds the position, in list order; true once
  // 2 x the first light limit + 1 are collected, false when the lights ran
  // out first.
  bool collectLightsInRange(std::vector<ObjectHandle>& out, const Vector3& position,
                            uint32_t key);
  // The light-pass limits from "render" "lodLightsLimits[0..2]" (3 each);
  // run at every push.
  void readSettings();

  // Lookups (scene_lookups.cpp). Exact byte comparison of instance names,
  // starting at `index`, which receives the position found or -1.
  Model* findModel(const char* name, int32_t& index);
  Sprite* findSprite(const char* name, int32_t& index);
  Particle* findParticle(const char* name, int32_t& index);
  GameObject* findGameObject(const std::vector<ObjectHandle>& list, const char* name) const;
  // The nearest other model with both 0x8 and 0x4000 in its flag word.
  Model* findNearestModel(const Model& model);
  // The first other model linked to the object, or null.
  Model* ownerModelOf(const GameObject* object);
  // The distance from the first camera; 0 without cameras.
  float cameraDistance(const Vector3& point) const;
  // The box around every model's world bounds; an empty scene yields
  // min (10000, 10000, 10000) and max (-10000, -10000, -10000).
  void modelBounds(Vector3& min, Vector3& max);
  // The focus target of the depth of field: the head transform of the
  // deepest character in the view cone, preferring those near its axis.
  bool collectModelsInView(Matrix34& out, bool useDialog);
  bool removeSprite(Sprite* sprite);

  // Dynamic waypoints and aim point.
  // The waypoint lookups that see both kinds: the dynamic waypoints, named
  // point poses made at run time, and the waypoint set's static ones
  // (scene_dynamic_waypoints.h).
  SceneDynamicWaypoints& dynamicWaypoints() { return m_dynamicWaypoints; }
  const SceneDynamicWaypoints& dynamicWaypoints() const { return m_dynamicWaypoints; }
  // The aim point (scene_content.cpp).
  // Places the dynamic waypoint `name` where the pointer's ray hits the
  // world, on a free grid cell when the grid has one, facing away from the
  // main character. False without a camera or a hit.
  bool updateAimPoint(const char* name);
  // The pointer's ray through the current camera cast into the world: the
  // hit point as translation and the hit normal as second row. False
  // without a camera or when nothing is hit within the ray's length.
  bool pointerRay(Matrix34& out);
  // Content and initialisation.
  // Fills a freshly made scene from its scene data: default light sets,
  // visibility areas, the camera "default", the scene's lights, models and
  // sprites (the waypoint set follows at the first frame). A failed light,
  // model or sprite fails the whole, after the rest were made; everything
  // made is in the scene's lists, so such a scene is released as usual.
  bool initialize(const Matrix34& pose = Matrix34(1.0f));
  // Set by initialize: the next state phase asks every particle for a
  // refresh once.
  static constexpr uint32_t kJustInitialized = 0x20000000;
  const Matrix34& pose() const { return m_pose; }
  // Saved form.
  // The payload of the scene in a saved game: its flags, light sets and
  // areas, pose, cameras, timers, triggers, visibility, sky, dynamic
  // waypoints, screen actions, the handles of its content and its
  // controller records; the content objects are saved on their own under
  // those handles. save: bytes written or the first negative result.
  // load expects a freshly made scene: it leaves it popped, marked for a
  // full update and a grid reload, and with rain shown when it was; any
  // negative result (a cut or inconsistent payload, a light set that no
  // longer exists) fails it, logged.
  static constexpr uint32_t kRainShownSaved = 0x2000000;
  static constexpr uint32_t kHasControllerRecords = 0x4000000;
  // The controller records (scene_controller_records.h).
  SceneControllerRecords& controllerRecords() { return m_controllerRecords; }
  // The visibility registry entry that a load restored for the object
  // (found by its handle) and no object has taken yet: its index, taken
  // once; -1 when there is none.
  int32_t takeRestoredRegistryEntry(GameObject& object);

 private:
  // The loading frame's pump between push steps (stage 16 unless given).
  static void progressStep(int stage = 16, float value = 0.0f);
  bool pushModels();
  bool popModels(bool flag);
  void releaseModels();
  // The destructor's report of what the release should have freed.
  void reportUnreleased() const;
  // The content's push steps after the scene data (steps 7 to 18).
  bool pushContent();
  // The scene's push pushes its shown sprites; pop and release undo it.
  bool pushSprites();
  bool popSprites(bool flag);
  void releaseSprites();
  // The model data manager's allocate-all pass, when pushed models wait
  // for their data.
  void allocateModelData();
  const std::vector<ObjectHandle>* listOf(int32_t type) const;

  std::string m_name;
  ZelkSceneDataInstance* m_resource = nullptr;
  std::unique_ptr<SceneSky> m_sky;
  SceneCameras m_cameras{*this, m_name, [this] { return pushed(); }};
  std::unique_ptr<SceneTriggers> m_triggers;
  std::unique_ptr<SceneCompanionTrail> m_companionTrail;
  std::unique_ptr<SceneScreenActions> m_actions;
  PvsAreas m_pvs;
  // A camera set from outside (tests, the saved-game loader) wins over the
  // camera list.
  SceneCameraView* m_camera = nullptr;
  int32_t m_lightRule = 1;
  bool m_showReceivers = false;
  bool m_showGrid = false;
  uint32_t m_lightPassLimits[kLods] = {kDefaultLightPassLimit, kDefaultLightPassLimit,
                                       kDefaultLightPassLimit};
  // Items still waiting after the last allocation pass.
  int32_t m_unallocatedAfterPass = 0;
  // The object lists by type.
  SceneParticles m_particles{*this, m_pvs.registry(), m_name, [this] { return pushed(); }};
  std::vector<ObjectHandle> m_models;
  mutable size_t m_modelSearchFrom = 0;
  std::vector<ObjectHandle> m_sprites;
  SceneLights m_lights{*this, m_name, [this] { return pushed(); }};
  SceneWaypointSet m_waypointSet{*this, m_name, [this] { return pushed(); }};
  std::unique_ptr<SoftShadows> m_shadows;
  SceneStaggers m_staggers;
  std::unique_ptr<TimerCoreAPI> m_timers;
  // The push and pop steps of the sounds and dialogs: false, logged, when
  // an entry is null or refused.
  SceneDialogs m_dialogs{*this, m_name, [this] { return pushed(); }};
  SceneSounds m_sounds{m_name};
  ObjectHandle m_mainCharacter;
  SceneRainControl m_rain{*this, m_name};
  std::unique_ptr<SceneLightsets> m_lightsets;
  SceneDynamicWaypoints m_dynamicWaypoints{*this, [this] { return m_waypointSet.loadedSet(); }};
  // The scene data when it is there or can be read now; null for a scene
  // made without its data file.
  SceneData* availableSceneData();
  // The scene data's lights, each as "<resource>.<light>" named
  // "<scene>.<light>"; false when one failed (the rest are still made).
  bool createSceneLights(SceneData* data);
  bool createModelFromRecord(const SceneModelRecord& record);
  bool createSpriteFromRecord(const SceneSpriteRecord& record);
  Matrix34 m_pose{1.0f};
  SceneGrids m_grids{*this, m_name, flags};
  // The load's steps over the payload's reader; a failure fails the reader.
  void loadLightsets(FieldReader& r);
  void loadDynamicWaypoints(FieldReader& r);
  SceneControllerRecords m_controllerRecords{m_name};
  // The saved form's reserved name (always empty here).
  std::string m_reservedName;
  // A physics world's handle: none is ever made here, but a loaded game
  // may bring one, which is kept, saved again and reported if the scene is
  // deleted unreleased.
  ObjectHandle m_physicsHandle;
  // The handles of the registry entries the last load restored, until the
  // loaded objects take them.
  std::vector<ObjectHandle> m_restoredRegistry;
};
