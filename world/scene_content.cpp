// The scene's filling: its initialisation from the scene data (default light
// sets, visibility areas, the camera "default", lights, models, sprites)
// and the light creation that initialisation and the facade share; its
// visibility registry, its sprites, its waypoint set and the aim point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/camera_modes.h"
#include "core/log.h"
#include "core/value_limits.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "input/input_system.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "objects/sprite_script.h"
#include "objects/sprite_services.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "render/world_data_managers.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_grid_service.h"
#include "world/scene_holders.h"
#include "world/scene_lightsets.h"
#include "world/scene_resource.h"
#include "world/scene_screen_actions.h"
#include "world/scene_script_objects.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"
#include "world/scene_waypoints.h"

SceneData* Scene::availableSceneData() {
  if (!m_resource || m_resource->isDebugScene()) return nullptr;
  ResourceHolder<SceneDataBase>& holder = m_resource->holder;
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return m_resource->data();
}

bool Scene::initialize(const Matrix34& pose) {
  const char* name = m_name.c_str();
  m_pose = pose;
  if (!lightsets().defaultsFromScene()) {
    return logError("Can't initialize scene [%s]: light sets not initialized", name);
  }
  SceneData* data = availableSceneData();
  if (data) m_pvs.copyFrom(data->pvs);
  // The scene's construction already made the camera "default" when it
  // could; it becomes the current camera.
  if (!m_cameras.at(0) && !m_cameras.add("default")) {
    return logError("Can't initialize default camera");
  }
  m_cameras.setCurrentIndex(0);
  markDirty();
  refreshLightsets();
  if (data) {
    bool ok = createSceneLights(data);
    logResource("Scene lights %s", ok ? "created" : "failed");
    const size_t models = data->models.size();
    for (size_t i = 0; i < models; ++i) {
      if (!createModelFromRecord(data->models[i])) ok = false;
      progressStep(1, 0.25f * float(i) / float(models));
    }
    logResource("Scene objects %s", ok ? "created" : "failed");
    bool spritesOk = true;
    for (const SceneSpriteRecord& record : data->sprites) {
      if (!createSpriteFromRecord(record)) spritesOk = false;
    }
    logResource("Scene sprites %s", spritesOk ? "created" : "failed");
    // The waypoint set is read and its objects made now, so they exist
    // before the load returns and before game.onInitialize runs; launch
    // mode 4 has no waypoints. A scene that did not come this way (one
    // restored from a save) allocates them at its first frame.
    if (sceneLaunchMode() == 4) {
      m_waypointSet.drop();
    } else {
      m_waypointSet.load();
    }
    if (!ok || !spritesOk) return false;
  }
  markDirty();
  refreshLightsets();
  flags |= kJustInitialized;
  return true;
}

bool Scene::createSceneLights(SceneData* data) {
  if (!data) {
    return logError("Can't initialize scene [%s] lights: Allocate scene data first",
                    m_name.c_str());
  }
  const std::string resource = m_resource ? m_resource->name() : m_name;
  bool ok = true;
  for (const auto& light : data->lights) {
    if (!light) continue;
    const std::string dataName = resource + "." + light->name;
    const std::string instance = m_name + "." + light->name;
    if (!m_lights.create(dataName.c_str(), instance.c_str(), nullptr, false)) ok = false;
  }
  return ok;
}

bool Scene::createModelFromRecord(const SceneModelRecord& record) {
  Model* model = createModel(record.modelName.c_str(), record.name.c_str(), record.placement,
                             &record.properties, 0);
  if (!model) {
    logError(
        "\r\n\r\n---------------------- CRITICAL SCENE ERROR "
        "--------------------------------\r\n\r\n");
    return logError(" Cannot create model instance '%s' ( model data [%s]) in scene [%s]",
                    record.name.c_str(), record.modelName.c_str(), m_name.c_str());
  }
  model->flags |= Model::kFromScene;
  return true;
}

bool Scene::createSpriteFromRecord(const SceneSpriteRecord& record) {
  if (createSprite(record.spriteName.c_str(), record.name.c_str(), record.placement)) return true;
  logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
  return logError(" Cannot create sprite instance '%s' ( model data [%s]) in scene [%s]",
                  record.name.c_str(), record.spriteName.c_str(), m_name.c_str());
}


// The pointer's ray into the scene and the aim point that follows it: a
// dynamic waypoint placed where the ray meets the world, moved onto a free
// grid cell when navigation finds one, facing away from the main character.
namespace {

SceneRayCaster* g_rayCaster = nullptr;

// The pointer's ray reaches this far and tests these collision groups.
constexpr float kPointerRayLength = 50.0f;
constexpr uint32_t kPointerRayMask = 129;

// The horizontal part of the vector, normalised; false when it has no
// length or is not a number.
bool horizontalUnit(const Vector3& v, Vector3& out) {
  const float length = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  out = Vector3(v.x / length, 0.0f, v.z / length);
  return true;
}

}  // namespace

SceneRayCaster& sceneRayCaster() {
  static SceneRayCaster none;
  return g_rayCaster ? *g_rayCaster : none;
}

void setSceneRayCaster(SceneRayCaster* caster) { g_rayCaster = caster; }
bool sceneRayCasterConnected() { return g_rayCaster != nullptr; }

bool Scene::pointerRay(Matrix34& out) {
  SceneCameraView* camera = currentCamera();
  if (!camera || !g_input) return false;
  const InputVirtualPointer& pointer = g_input->pointer();
  Vector3 origin;
  Vector3 direction;
  if (!camera->screenToRay(pointer.x, pointer.y, origin, direction)) return false;
  float distance = kPointerRayLength;
  // A test that gives no normal leaves the up axis as the hit's normal.
  Vector3 normal(0.0f, 1.0f, 0.0f);
  sceneRayCaster().castRay(origin, direction, kPointerRayLength, kPointerRayMask, distance, &normal);
  if (!(distance < kPointerRayLength)) return false;
  out.t = origin;
  out.t.addVector3(direction.scaleVector3(distance));
  out.axes.row[1] = normal;
  return true;
}

bool Scene::updateAimPoint(const char* name) {
  ZelkPose_Point* waypoint = m_dynamicWaypoints.dynamicWaypointFor(name);
  if (!waypoint) return false;
  Matrix34 ray(1.0f);
  if (!pointerRay(ray)) return false;
  const Vector3 hit = ray.t;
  Vector3 aim = hit;

  if (matrixHasNaN(waypoint->transform)) waypoint->transform = Matrix34(1.0f);
  Vector3 facing(1.0f, 0.0f, 0.0f);
  horizontalUnit(waypoint->transform.axes.row[0], facing);

  Model* character = mainCharacter();
  const bool characterPlaced = character && !matrixHasNaN(character->worldTransform());
  if (characterPlaced) {
    const Matrix34& pose = character->worldTransform();
    Vector3 away = aim;
    away.subtract(pose.t);
    if (!horizontalUnit(away, facing)) horizontalUnit(pose.axes.row[0], facing);
  }

  // Without a grid resource the grid is not made, and its creation failure
  // is reported on every update.
  if (GameObject* grid = m_grids.create("aimPoint")) {
    const Vector3 from = characterPlaced ? character->worldTransform().t : hit;
    Vector3 centre;
    SceneGridService* service = sceneGridService();
    if (service && service->cellCentreUnder(*grid, from, hit, centre)) {
      aim = centre;
      Vector3 offset = hit;
      offset.subtract(centre);
      horizontalUnit(offset, facing);
    }
    m_grids.remove(grid);
  }

  Matrix34& placed = waypoint->transform;
  placed.axes.row[0] = facing;
  placed.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  placed.axes.row[2] = Vector3(-facing.z, 0.0f, facing.x);
  placed.t = aim;
  return true;
}

// The scene's side of the visibility areas: its models and particles
// register with the scene's PVS, recompute their areas there and read back
// the visible flags the scene camera keeps up to date.
bool Scene::addToVisibility(Model& model) { return m_pvs.registry().add(model); }

void Scene::removeFromVisibility(Model& model) { m_pvs.registry().remove(model); }

void Scene::markAreaActive(int32_t index) { m_pvs.registry().setAreaState(index, true); }

bool Scene::areaShowsElement(int32_t index, int32_t element) const {
  return m_pvs.registry().elementVisible(index, element);
}

bool Scene::addParticleToVisibility(Particle& particle) {
  // An interface particle draws on the screen, outside every area.
  if (particle.isInterfaceParticle()) {
    return logError("Invalid object type for PVS: [%s(%s)]",
                    gameObjectTypeName(particle.objectType()), particle.instanceName());
  }
  // A particle re-created by a saved game finds the entry that the scene's
  // restored registry keeps under its handle.
  const int32_t restored = takeRestoredRegistryEntry(particle);
  if (restored >= 0) {
    particle.visibilityIndex = restored;
    return true;
  }
  return m_pvs.registry().add(particle);
}

void Scene::removeParticleFromVisibility(Particle& particle) {
  m_pvs.registry().remove(particle);
}

void Scene::setParticleAreaState(int32_t index, int32_t) {
  m_pvs.registry().setAreaState(index, false);
}

bool Scene::particleLayerInVisibleArea(int32_t index, int32_t layer) const {
  return m_pvs.registry().elementVisible(index, layer);
}

const PvsObjectEntry* Scene::particleVisibilityEntry(int32_t index) const {
  return m_pvs.registry().entry(index);
}

bool Scene::takeVisibilityAreas() {
  SceneData* data = availableSceneData();
  if (!data) return false;
  m_pvs.copyFrom(data->pvs);
  return true;
}

// The scene's sprites: their creation, lookup, the current screen with
// its hidden lists, the sprites' part of the scene's push and release, and
// the world service through which sprites reach the scene and its camera.
namespace {

Sprite* spriteOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Sprite*>(handle.get());
}

// The sprites' view of the world while the scene is the scene: its
// camera, the application's camera mode as the render core sees it, and
// its models (it has no particles yet).
class SceneSpriteWorld : public SpriteWorldService {
 public:
  SceneCameraView* sceneCamera() override {
    Scene* scene = currentScene();
    return scene ? scene->currentCamera() : nullptr;
  }
  int32_t effectiveCameraMode() override {
    RenderApplicationService* application = renderCoreServices().application;
    return application ? application->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
  }
  ObjectHandle findObject(const char* name, bool report) override {
    if (Scene* scene = currentScene()) return scene->findObject(name, report);
    if (report) logError("Can't find game object with name [%s]", name ? name : "");
    return ObjectHandle();
  }
  ObjectHandle findParticle(const char* name, bool report) override {
    Scene* scene = currentScene();
    GameObject* particle = scene ? scene->findParticle(name ? name : "") : nullptr;
    if (!particle && report) logError("Can't find particle with name [%s]", name ? name : "");
    return particle ? ObjectHandle(particle) : ObjectHandle();
  }
};

SceneSpriteWorld g_sceneSpriteWorld;

}  // namespace

Sprite* Scene::createSprite(const char* resource, const char* name, const Matrix34& placement) {
  const char* instance = name ? name : "";
  const char* source = resource ? resource : "";
  if (findSprite(instance)) {
    logError("Sprite with name [%s] already exist in scene [%s]", instance, m_name.c_str());
    return nullptr;
  }
  SpriteResource* item = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    item = requestSceneContentResource<SpriteResource>(g_renderCore->spriteData(),
                                                       kSpriteResourceKind, source);
  }
  Sprite* sprite = item ? item->createSprite(this, instance) : nullptr;
  if (!sprite) {
    logError("Cannot create sprite instance [%s] ( model data [%s]) in scene [%s]", instance,
             source, m_name.c_str());
    return nullptr;
  }
  m_sprites.push_back(ObjectHandle(sprite));
  if (!sprite->initialize(placement)) {
    logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
    logError("Fail to initialize sprite [%s](source [%s]) for scene [%s]", instance, source,
             m_name.c_str());
    removeSprite(sprite);
    return nullptr;
  }
  // A sprite is made hidden; it is pushed once it shows.
  if (pushed() && sprite->isShown()) sprite->push();
  progressStep();
  return sprite;
}

Sprite* Scene::createSpriteForLoading(const char* resource) {
  const char* source = resource ? resource : "";
  SpriteResource* item = requestSpriteResource(source);
  Sprite* sprite = item ? item->createSprite(this, nullptr) : nullptr;
  if (!sprite) {
    logError("Can't create sprite [%s] for loading", source);
    return nullptr;
  }
  m_sprites.push_back(ObjectHandle(sprite));
  return sprite;
}

Sprite* Scene::findSprite(const char* name) {
  int32_t index = 0;
  return findSprite(name, index);
}

Sprite* Scene::currentScreen() const {
  const std::string* screen = m_actions ? &m_actions->selectedScreen() : nullptr;
  if (!screen || screen->empty()) return nullptr;
  // The lookup reads the list only.
  return const_cast<Scene*>(this)->findSprite(screen->c_str());
}

void Scene::setCurrentScreen(Sprite* sprite) {
  if (m_actions) m_actions->setSelectedScreen(sprite ? sprite->instanceName() : nullptr);
}

bool Scene::isObjectAllowedOnScreen(const Model& model) const {
  const Sprite* screen = currentScreen();
  if (!screen) return true;
  const ObjectHandle handle(const_cast<Model*>(&model));
  const std::vector<ObjectHandle>& hidden = screen->hiddenObjects;
  return std::find(hidden.begin(), hidden.end(), handle) == hidden.end();
}

bool Scene::pushSprites() {
  bool ok = true;
  for (size_t i = 0; i < m_sprites.size(); ++i) {
    Sprite* sprite = spriteOf(m_sprites[i]);
    if (!sprite) {
      logError("Sprite %i in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (!sprite->isShown() || sprite->pushed()) continue;
    bool pushedOne = false;
    try {
      pushedOne = sprite->push();
      if (!pushedOne) {
        logError(" Cannot push sprite [%s] to scene [%s]", sprite->instanceName(), m_name.c_str());
      }
    } catch (...) {
      logError("Exception Cannot push sprite [%s] to scene [%s]", sprite->instanceName(),
               m_name.c_str());
    }
    if (!pushedOne) {
      ok = false;
      continue;
    }
    progressStep();
  }
  return ok;
}

bool Scene::popSprites(bool flag) {
  bool ok = true;
  for (size_t i = 0; i < m_sprites.size(); ++i) {
    Sprite* sprite = spriteOf(m_sprites[i]);
    if (!sprite) {
      logError("POP: Sprite [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (!sprite->pushed()) continue;
    if (!sprite->pop(flag)) {
      logError("Fail pop sprite [%s] from  scene [%s]", sprite->instanceName(), m_name.c_str());
      ok = false;
    }
    progressStep();
  }
  return ok;
}

void Scene::releaseSprites() {
  std::vector<ObjectHandle> sprites;
  sprites.swap(m_sprites);
  for (ObjectHandle handle : sprites) {
    Sprite* sprite = spriteOf(handle);
    if (!sprite) continue;
    if (sprite->pushed()) sprite->pop(false);
    sprite->release();
    delete sprite;
  }
}

bool pushSceneSprite(lua_State* state, Scene& scene, const char* name) {
  const char* text = name ? name : "";
  Sprite* sprite = *text ? scene.findSprite(text) : scene.currentScreen();
  if (!sprite) return logError("Can't find game sprite with name [%s]", text);
  pushSpriteScriptObject(state, sprite);
  return true;
}

void connectSceneSpriteServices() { setSpriteWorldService(&g_sceneSpriteWorld); }

void disconnectSceneSpriteServices() {
  if (spriteWorldService() == &g_sceneSpriteWorld) setSpriteWorldService(nullptr);
}

// The scene's waypoints and its triggers: the general waypoint lookups
// (dynamic waypoints first, see scene_dynamic_waypoints.h), and the trigger
// operations, which the trigger set answers.
bool Scene::findWaypoint(const char* name, Matrix34& out) {
  const ZelkPose* pose = m_dynamicWaypoints.findWaypointByKind(PoseType_ANY, name, false);
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* Scene::findWaypointPose(const char* name, int32_t kind, bool report) {
  return m_dynamicWaypoints.findWaypointByKind(kind, name, report);
}

