// The scene's filling: its initialisation from the scene data (default light
// sets, visibility areas, the camera "default", lights, models, sprites)
// and the light creation that initialisation and the facade share.
#include <cstring>
#include <string>

#include "core/log.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "objects/model.h"
#include "render/render_core.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_grid_service.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"

SceneData* Scene::availableSceneData() {
  if (!m_resource || m_resource->isDebugScene()) return nullptr;
  ResourceHolder<SceneDataBase>& holder = m_resource->holder;
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return m_resource->data();
}

bool Scene::initialize(const Matrix34& pose) {
  const char* name = m_name.c_str();
  m_pose = pose;
  if (!defaultLightsetsFromScene()) {
    return logError("Can't initialize scene [%s]: light sets not initialized", name);
  }
  SceneData* data = availableSceneData();
  if (data) m_pvs.copyFrom(data->pvs);
  // The scene's construction already made the camera "default" when it
  // could; it becomes the current camera.
  if (!cameraAt(0) && !addCamera("default")) {
    return logError("Can't initialize default camera");
  }
  m_currentCamera = 0;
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
      m_waypointsAllocated = true;
      m_waypoints.reset();
    } else {
      allocateWaypoints();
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
    if (!createLight(dataName.c_str(), instance.c_str(), nullptr, false)) ok = false;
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

GameObject* Scene::createLight(const char* resource, const char* instanceName,
                               const Matrix34* placement, bool forbidPush) {
  const char* name = instanceName ? instanceName : "";
  if (findLight(name)) {
    logError("Can't add light [%s] to scene [%s]: Name already used", name, m_name.c_str());
    return nullptr;
  }
  LightResource* source = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    source = requestLightResource(g_renderCore->lightData(), resource ? resource : "");
  }
  Light* light = source ? source->createLight(this, name, false) : nullptr;
  if (!light) {
    logError("Can't add light [%s] to scene [%s]", name, m_name.c_str());
    return nullptr;
  }
  m_lights.push_back(ObjectHandle(light));
  if (placement) light->setWorldTransform(*placement);
  // A failed push keeps the light: it lights nothing until pushed again.
  if (pushed() && !forbidPush) light->push();
  progressStep();
  return light;
}

GameObject* Scene::findGrid(const char* name) const {
  if (!name) return nullptr;
  for (ObjectHandle handle : m_grids) {
    GameObject* grid = handle.get();
    if (grid && std::strcmp(grid->instanceName(), name) == 0) return grid;
  }
  return nullptr;
}

GameObject* Scene::createGrid(const char* name, int32_t) {
  const char* text = name ? name : "";
  if (findGrid(text)) {
    logError("Grid with name [%s] already exist in scene [%s]", text, m_name.c_str());
    return nullptr;
  }
  GameObject* grid = createSceneGridObject(*this, text);
  if (!grid) {
    logError("Cannot create grid instance [%s] in scene [%s]", text, m_name.c_str());
    return nullptr;
  }
  m_grids.push_back(ObjectHandle(grid));
  return grid;
}
