// The scene's lights: made from the light resources of the render
// core, found by exact name, pushed and popped with the scene, switched by
// their models and collected for model elements through their volumes.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "geometry/light_resource.h"
#include "objects/light.h"
#include "objects/light_script.h"
#include "objects/model_element.h"
#include "render/render_core.h"
#include "world/scene.h"

namespace {

// Keeps the scene's lights as handles in one list, m_lights, and does its work by searching or
// walking that list. A light made from a render core resource is added to it, is pushed and popped
// with the others, and leaves by single deletion or by the release of the whole list. Both ways
// out pop a pushed light before releasing and deleting it. The walks resolve each handle by a
// dynamic cast and pass over entries that give no light.
Light* lightOf(ObjectHandle handle) { return dynamic_cast<Light*>(handle.get()); }

LightResource* lightResourceNamed(const char* resource) {
  if (!g_renderCore || !g_renderCore->resources) return nullptr;
  return requestLightResource(g_renderCore->lightData(), resource ? resource : "");
}

}  // namespace

GameObject* Scene::findLight(const char* name) { return findGameObject(m_lights, name); }

ObjectHandle Scene::findLightHandle(const char* name, bool report) {
  if (GameObject* light = findLight(name)) return ObjectHandle(light);
  if (report) logError("Can't find game light with name [%s]", name ? name : "");
  return ObjectHandle();
}

GameObject* Scene::createLight(const char* resource, const char* instanceName,
                                   const Matrix34& placement) {
  return createLight(resource, instanceName, &placement, false);
}

// A missing resource and a resource that makes no light end in the same logged null. The list
// grows only after success, so no null entry gets in.
Light* Scene::createLightForLoading(const char* resource) {
  LightResource* source = lightResourceNamed(resource);
  Light* light = source ? source->createLight(this, nullptr, true) : nullptr;
  if (!light) {
    logError("Can't create light [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  m_lights.push_back(ObjectHandle(light));
  return light;
}

bool Scene::deleteLight(GameObject* object) {
  const ObjectHandle handle(object);
  auto at = std::find(m_lights.begin(), m_lights.end(), handle);
  Light* light = dynamic_cast<Light*>(object);
  if (!light || handle.isNull() || at == m_lights.end()) {
    return logError("Can't delete light [%s] from scene [%s]: Light not found",
                    object ? object->instanceName() : "NULL", m_name.c_str());
  }
  // The last entry takes the freed place.
  *at = m_lights.back();
  // The order of the list is not kept: deleting A from A, B, C, D leaves D, B, C. When the light
  // is itself the last entry, it is copied onto itself and then dropped.
  m_lights.pop_back();
  if (light->pushed()) light->pop(false);
  light->release();
  delete light;
  return true;
}

void Scene::setLightShown(GameObject* object, bool shown) {
  if (Light* light = dynamic_cast<Light*>(object)) light->setShownFlag(shown);
}

bool Scene::collectLightsInRange(ModelElement& element, std::vector<ObjectHandle>& list) {
  list.clear();
  const Intersection& box = element.current().box;
  for (ObjectHandle handle : m_lights) {
    Light* light = lightOf(handle);
    // A light that has not relit yet has no volume and reaches nothing.
    if (!light || !light->shownAndActive() || !light->volume()) continue;
    if (light->volume()->intersects(&box)) list.push_back(handle);
  }
  return !list.empty();
}

bool pushSceneLight(lua_State* state, Scene& scene, const char* name) {
  Light* light = dynamic_cast<Light*>(scene.findLight(name));
  if (!light) return logError("Can't find game light with name [%s]", name ? name : "");
  pushLightScriptObject(state, light);
  return true;
}

bool Scene::pushLights() {
  bool ok = true;
  for (ObjectHandle handle : m_lights) {
    Light* light = lightOf(handle);
    // Lights that are already pushed are passed over, so a repeated call tries only the remaining
    // ones.
    if (!light || light->pushed()) continue;
    if (!light->push()) {
      logError("Can't push light [%s] to scene [%s]", light->instanceName(), m_name.c_str());
      // One refusal does not end the walk; the remaining lights still get their push, and the
      // result only reports that something failed.
      ok = false;
    }
    progressStep();
  }
  return ok;
}

bool Scene::popLights(bool flag) {
  bool ok = true;
  for (ObjectHandle handle : m_lights) {
    Light* light = lightOf(handle);
    if (light && light->pushed() && !light->pop(flag)) {
      logError("Can't pop scene [%s] light [%s]", m_name.c_str(), light->instanceName());
      ok = false;
    }
  }
  return ok;
}

void Scene::releaseLights() {
  std::vector<ObjectHandle> lights;
  // The member list is emptied before the first light is popped or deleted, so code reached from
  // those calls finds no entry for a light that is going away.
  lights.swap(m_lights);
  for (ObjectHandle handle : lights) {
    Light* light = lightOf(handle);
    if (!light) continue;
    if (light->pushed()) light->pop(false);
    light->release();
    delete light;
  }
}
