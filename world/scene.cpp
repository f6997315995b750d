// The scene: its life (construction, push, pop, release), its model list,
// and registries; the phases are in scene_phases.cpp.
#include "world/scene.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "objects/named_objects.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "render/resource_services.h"
#include "render/texture_manager.h"
#include "script/timer_core.h"
#include "world/save_game.h"
#include "world/scene_companion_trail.h"
#include "world/scene_holders.h"
#include "world/scene_lightsets.h"
#include "world/scene_resource.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/scene_triggers.h"
#include "world/scene_waypoints.h"
#include "world/soft_shadows.h"

namespace {

Scene* g_currentScene = nullptr;

// The scene's lists are walked for every model at each push, pop and load;
// a plain model is recognised by its exact type, which costs far less than
// the cross-cast search, and anything else is still checked in full.
Model* modelOf(ObjectHandle handle) {
  GameObject* object = handle.get();
  if (!object) return nullptr;
  if (typeid(*object) == typeid(Model)) return static_cast<Model*>(object);
  return dynamic_cast<Model*>(object);
}

}  // namespace

// A scene the game core loaded wins over one set from outside.
Scene* currentScene() {
  if (g_saveGame) {
    if (Scene* loaded = g_saveGame->loadedScene(g_saveGame->currentIndex())) return loaded;
  }
  return g_currentScene;
}
void setCurrentScene(Scene* scene) { g_currentScene = scene; }
Scene* sceneSetFromOutside() { return g_currentScene; }
SceneCameraView* currentSceneCamera() {
  Scene* scene = currentScene();
  return scene ? scene->currentCamera() : nullptr;
}

Scene::Scene(ZelkSceneDataInstance* resource, SceneSky* sky)
    : GameObject(resource ? resource->name() : ""),
      m_name(resource ? resource->name() : ""),
      m_resource(resource),
      m_sky(sky) {
  if (m_name.size() > kNameFieldSize - 1) m_name.resize(kNameFieldSize - 1);
  m_triggers = std::make_unique<SceneTriggers>(*this);
  m_companionTrail = createSceneCompanionTrail(*this);
  m_shadows = std::make_unique<SoftShadows>(this, m_name);
  m_actions = createSceneActions(sceneDataManagers().actions, this, m_name.c_str());
  m_waypointSet.create();
  // Every scene, a debug scene too, has its camera "default".
  m_cameras.add("default");
}

Scene::Scene(const char* name) : GameObject(name), m_name(name ? name : "") {
  if (m_name.size() > kNameFieldSize - 1) m_name.resize(kNameFieldSize - 1);
  m_triggers = std::make_unique<SceneTriggers>(*this);
  m_companionTrail = createSceneCompanionTrail(*this);
  m_shadows = std::make_unique<SoftShadows>(this, m_name);
  m_actions = createSceneActions(nullptr, this, m_name.c_str());
  m_waypointSet.create();
}

Scene::~Scene() {
  reportUnreleased();
  // What was not released would be lost with the scene (its models would
  // keep pointing at it, its resource would keep it registered): it is
  // released here all the same, and only then are the flags cleared.
  release();
  flags = 0;
  if (g_currentScene == this) g_currentScene = nullptr;
}

void Scene::reportUnreleased() const {
  const char* name = m_name.c_str();
  auto report = [name](const char* what) {
    logSystemError(" Scene [%s] required call release() before destructor (%s)", name, what);
  };
  for (int32_t channel = 0; channel < kSoundChannels; ++channel) {
    if (m_sounds.lists[channel].empty()) continue;
    const std::string what = std::string("sound->") + SceneSounds::channelName(channel);
    report(what.c_str());
  }
  if (!m_models.empty()) report("models");
  if (!m_particles.list.empty()) report("particles");
  if (!m_lights.list.empty()) report("lights");
  if (!m_physicsHandle.isNull()) report("Physics");
  if (m_timers && m_timers->count() > 0) report("timers");
}

void Scene::progressStep(int stage, float value) {
  resourceProgressStep(stage, value);
}

SceneCameraView* Scene::currentCamera() {
  if (m_camera) return m_camera;
  SceneCameraObject* object = m_cameras.current();
  return object ? object->camera() : nullptr;
}

bool Scene::push() {
  // As a scene's loading does: the render targets are set up for the
  // current video profile and made ("setup RT textures", "load RT
  // textures").
  if (g_renderCore && g_renderCore->textureManager) {
    g_renderCore->textureManager->createRenderTargets();
    g_renderCore->textureManager->allocateAll(false, false);
  }
  readSettings();
  if (pushed()) return logError("Can't push scene [%s]: Already on stack", m_name.c_str());
  if (m_resource) {
    if (!m_resource->pushScene(*this)) {
      return logError("Can't push scene data [%s]", m_name.c_str());
    }
  } else {
    flags |= kPushed;
  }
  progressStep();
  if (m_resource) {
    // A scene made for a missing data file has no content to push.
    if (m_resource->isDebugScene()) return true;
    ResourceHolder<SceneDataBase>& holder = m_resource->holder;
    if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) {
      return logError("Can't load scene source data [%s]", m_name.c_str());
    }
  }
  return pushContent();
}

bool Scene::pushContent() {
  const char* name = m_name.c_str();
  const bool launchMode4 = sceneLaunchMode() == 4;
  bool ok = true;
  m_cameras.push();
  progressStep();
  if (m_actions && !m_actions->push()) {
    logError("Can't push scene [%s] actions data", name);
    if (!launchMode4) ok = false;
  }
  progressStep();
  if (!launchMode4) {
    // The poses find the objects of their names (after a load, their only
    // way back to them). A set not loaded yet is pushed by its loading.
    if (!m_waypointSet.push()) {
      logError("Can't push scene [%s] waypoints data", name);
      ok = false;
    }
    progressStep();
    progressStep();
  }
  if (!m_sounds.push()) {
    logError("Can't push scene sounds");
    ok = false;
  }
  if (!m_triggers->pushAll()) {
    logError("Can't push scene triggers data");
    ok = false;
  }
  progressStep();
  if (!m_lights.push()) logError("Can't right push scene lights");
  if (!pushModels()) {
    logError("Can't push scene models");
    ok = false;
  }
  if (!pushSprites()) {
    logError("Can't push scene sprites");
    ok = false;
  }
  if (!m_particles.push()) {
    logError("Can't push scene particles");
    ok = false;
  }
  if (!m_dialogs.push()) {
    logError("Can't push scene dialogs");
    ok = false;
  }
  if (m_sky && !m_sky->push()) {
    logError("Can't push scene [%s] sky", name);
    ok = false;
  }
  progressStep();
  // The soft shadows have nothing to push.
  progressStep();
  return ok;
}

bool Scene::pushModels() {
  bool ok = true;
  const size_t count = m_models.size();
  for (size_t i = 0; i < count; ++i) {
    progressStep(1, 0.5f + 0.25f * float(i) / float(count));
    Model* model = modelOf(m_models[i]);
    if (!model) {
      logError(" Model %i in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (!model->shownAndPresent() || model->pushed()) continue;
    try {
      if (!model->push()) {
        logError(" Cannot push model [%s] to scene [%s]", model->instanceName(), m_name.c_str());
        ok = false;
      }
    } catch (...) {
      logError("Exception Cannot push model [%s] to scene [%s]", model->instanceName(),
               m_name.c_str());
      ok = false;
    }
  }
  return ok;
}

bool Scene::popModels(bool flag) {
  bool ok = true;
  for (size_t i = 0; i < m_models.size(); ++i) {
    Model* model = modelOf(m_models[i]);
    if (!model) {
      logError("POP: Model [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (!model->pushed()) continue;
    if (!model->pop(flag)) {
      logError("Fail pop model [%s] from  scene [%s]", model->instanceName(), m_name.c_str());
      ok = false;
    }
    progressStep();
  }
  return ok;
}

bool Scene::pop(bool flag) {
  const char* name = m_name.c_str();
  if (!pushed()) return logError("Can't pop scene [%s]: push first", name);
  if (m_resource) {
    if (!m_resource->popScene(*this)) return logError("Can't pop scene data [%s]", name);
  } else {
    flags &= ~kPushed;
  }
  if (sceneLaunchMode() != 4) {
    // A debug scene's push left them alone: its pop does too.
    if (m_actions && m_actions->pushed() && !m_actions->pop()) {
      logError("Can't pop scene [%s] actions data", name);
    }
    if (!m_waypointSet.pop()) {
      logError("Can't pop scene [%s] waypoints data", name);
    }
  }
  // The rain is made again when it is shown next.
  m_rain.release();
  m_cameras.pop();
  bool ok = m_lights.pop(false);
  if (!popModels(flag)) ok = false;
  if (!popSprites(true)) ok = false;
  if (!m_particles.pop(flag)) ok = false;
  if (!m_dialogs.pop()) ok = false;
  if (!m_triggers->popAll()) {
    logError("Can't pop scene triggers data");
    ok = false;
  }
  // A sky whose push was refused is not on its item's list: popping it
  // would only be refused again.
  if (m_sky && (m_sky->flags() & SceneSky::kPushed) && !m_sky->pop()) {
    logError("Can't pop scene [%s] sky data", name);
  }
  // The shadows' pop discards the atlas cells, made again at the next
  // frame; that cannot fail, so "Can't pop scene [%s] shadows data" has no
  // cause here.
  m_shadows->releaseAtlas();
  const bool soundsPopped = m_sounds.pop();
  markDirty();
  if (g_log) g_log->flush(true);
  return soundsPopped && ok;
}

bool Scene::listsModel(ObjectHandle model) const {
  const size_t count = m_models.size();
  const size_t start = m_modelSearchFrom < count ? m_modelSearchFrom : 0;
  for (size_t step = 0; step < count; ++step) {
    const size_t at = start + step < count ? start + step : start + step - count;
    if (m_models[at] == model) {
      m_modelSearchFrom = at + 1;
      return true;
    }
  }
  return false;
}

bool Scene::release() {
  if (pushed()) pop(false);
  m_controllerRecords.clear();
  m_camera = nullptr;
  m_cameras.release();
  m_triggers->releaseAll();
  m_sounds.release();
  if (m_actions) m_actions->release();
  // The poses release their objects while the scene still holds them.
  m_waypointSet.release();
  m_dynamicWaypoints.releaseDynamicWaypoints();
  releaseModels();
  m_particles.release();
  releaseSprites();
  m_dialogs.release();
  m_lights.release();
  if (m_lightsets) m_lightsets->clear();
  if (m_timers) m_timers->deleteAll();
  m_shadows->clear();
  m_rain.release();
  return true;
}

void Scene::releaseModels() {
  // Deleting a model may reach back into the scene's sets (its lights and
  // particles), so the list is taken over first.
  std::vector<ObjectHandle> models;
  models.swap(m_models);
  for (ObjectHandle handle : models) {
    Model* model = modelOf(handle);
    if (!model) continue;
    if (model->pushed()) model->pop(false);
    model->release();
    delete model;
  }
}

void Scene::allocateModelData() {
  if (!g_renderCore || !g_renderCore->resources) return;
  ModelDataManager& manager = g_renderCore->modelData();
  auto waiting = [&manager] {
    int32_t count = 0;
    for (const ModelDataManager::Item* item : manager.items) {
      if (item->referrerCount() > 0 && !item->holder.isAllocated()) ++count;
    }
    return count;
  };
  // What a scene's loading pass does for the resources of its objects:
  // pushed models refer to their data, which is read and allocated here.
  // Data that failed is tried again only once the set of waiting items
  // changes, so a broken file is reported once, not every frame.
  const int32_t before = waiting();
  if (before == 0 || before == m_unallocatedAfterPass) return;
  manager.allocateAll(false);
  m_unallocatedAfterPass = waiting();
}

uint32_t Scene::lightPassLimit(int32_t lod) const {
  return lod >= 0 && lod < kLods ? m_lightPassLimits[lod] : 0;
}

void Scene::setLightPassLimit(int32_t lod, uint32_t limit) {
  if (lod >= 0 && lod < kLods) m_lightPassLimits[lod] = limit;
}

void Scene::addShadowReceiver(ObjectHandle model) { m_shadows->addReceiver(model); }
void Scene::removeShadowReceiver(ObjectHandle model) { m_shadows->removeReceiver(model); }
void Scene::addShadowCaster(ObjectHandle model) { m_shadows->addCaster(model); }
void Scene::removeShadowCaster(ObjectHandle model) { m_shadows->hasCaster(model); }

void Scene::updateShadowReceivers(Model& model) { m_shadows->updateReceivers(model); }

Model* Scene::findModel(const char* name) {
  int32_t index = 0;
  return findModel(name, index);
}

Model* Scene::mainCharacter() {
  for (ObjectHandle handle : m_models) {
    Model* model = modelOf(handle);
    if (model && (model->flags & Model::kMainCharacter)) return model;
  }
  return nullptr;
}

bool Scene::findCompanionPlace(const Model&, const Model&, Vector3& out) {
  Matrix34 place(1.0f);
  if (!m_companionTrail->findFreePlace(place)) return false;
  out = place.t;
  return true;
}

Model* Scene::createModel(const char* resource, const char* instanceName,
                          const Matrix34& placement, const ModelProperty* record,
                          uint32_t creationFlags) {
  const char* name = instanceName ? instanceName : "";
  const char* data = resource ? resource : "";
  if (*name && findModel(name)) {
    logError("Object with name [%s] already exist in scene [%s]", name, m_name.c_str());
    return nullptr;
  }
  ModelResource* source = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    source = requestSceneContentResource<ModelResource>(g_renderCore->modelData(),
                                                        kModelResourceKind, data);
  }
  Model* model = source ? source->createModel(this, name, false) : nullptr;
  if (!model) {
    logError("Cannot create model instance [%s] ( model data [%s]) in scene [%s]", name, data,
             m_name.c_str());
    return nullptr;
  }
  m_models.push_back(ObjectHandle(model));
  // Both steps log their own reasons first.
  if (!model->createModelObject(placement, creationFlags) || !model->validate()) {
    logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
    logError("Fail to initialize object [%s](model [%s]) for scene [%s]", name, data,
             m_name.c_str());
    removeModel(model);
    return nullptr;
  }
  if (record) model->applyPoseData(*record);
  // The default light set of the current light mode.
  const int32_t slot = lightsets().modeSlot(5);
  const char* lightset = slot >= 0 ? lightsets().defaults[slot].name : "";
  if (!*lightset) {
    logSystemError("Try to set model [%s] lightset to %s", name, "NULL");
  } else {
    model->setLightSetName(lightset);
    model->applyLightset();
  }
  // A failed push keeps the model: what could be pushed of it is drawn.
  if (pushed() && model->shownAndPresent()) model->push();
  progressStep();
  return model;
}

Model* Scene::createModelForLoading(const char* resource) {
  const char* name = resource ? resource : "";
  ModelResource* source = requestModelResource(name);
  Model* model = source ? source->createModel(this, nullptr, true) : nullptr;
  if (!model) {
    logError("Can't create model [%s] for loading", name);
    return nullptr;
  }
  m_models.push_back(ObjectHandle(model));
  return model;
}

const std::vector<ObjectHandle>* Scene::listOf(int32_t type) const {
  switch (type) {
    case GameObjectType_PARTICLE: return &m_particles.list;
    case GameObjectType_MODEL: return &m_models;
    case GameObjectType_SPRITE: return &m_sprites;
    default: return nullptr;
  }
}

int32_t Scene::countObjectsOfType(int32_t type) const {
  const std::vector<ObjectHandle>* list = listOf(type);
  return list ? int32_t(list->size()) : 0;
}

std::string Scene::objectNameAt(int32_t type, int32_t index) const {
  const std::vector<ObjectHandle>* list = listOf(type);
  if (!list) {
    logError("Can't enum  obj name for index [%i]", index);
    return "INVALID";
  }
  if (index < 1 || index > int32_t(list->size())) {
    logError("Can't enum  obj name for index [%i]: INDEX IS INVALID", index);
    return "INVALID";
  }
  const GameObject* object = (*list)[size_t(index - 1)].get();
  return object ? object->instanceName() : "NULL";
}

int32_t Scene::findObjectIndex(int32_t type, const char* name) const {
  const std::vector<ObjectHandle>* list = listOf(type);
  if (!list) return 0;
  int32_t index = 0;
  return findNamedObject(*list, name, index) ? index + 1 : 0;
}

ObjectHandle Scene::findObject(const char* name, bool report) {
  if (Model* model = findModel(name)) return ObjectHandle(model);
  if (report) logError("Can't find game object with name [%s]", name ? name : "");
  return ObjectHandle();
}

void Scene::markModelsDirty() {
  for (ObjectHandle handle : m_models) {
    if (Model* model = modelOf(handle)) {
      model->flags |= Model::kSkinningDue | Model::kMaterialsDue;
    }
  }
}
