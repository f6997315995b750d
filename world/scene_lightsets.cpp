// The scene's light sets and light areas, the light budget of its lights
// and the settings read at each push; and its lights: made, pushed, popped
// and released with it.
#include "world/scene_lightsets.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/light_resource.h"
#include "geometry/light_set_library.h"
#include "geometry/zelk_pose.h"
#include "objects/intersection_sphere.h"
#include "objects/light.h"
#include "objects/light_script.h"
#include "objects/model_element.h"
#include "objects/named_objects.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "render/resource_services.h"
#include "render/sky_data.h"
#include "world/scene.h"
#include "world/scene_lights.h"
#include "world/scene_screen_actions.h"
#include "world/scene_script_objects.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/scene_waypoints.h"

// Decides which light set applies to a position and a mode, and runs the list of the scene's
// lights. A light set name is copied into a slot and resolved there to a library pointer; the
// default sets and each area have one slot per mode, and the lookups read the stored pointer
// without asking the library again. A lookup tries the area named by the screen actions, then the
// areas by position, then the defaults. The lights live in SceneLights, to which the scene's own
// light methods hand their work, and which asks through a callback whether the scene is pushed.
void LightSetSlot::setName(const char* text) {
  std::memset(name, 0, sizeof name);
  // At most 127 characters are copied into the 128 zeroed bytes, so the last byte stays zero and a
  // longer name is cut but still terminated.
  if (text) std::strncpy(name, text, kNameMax);
}

// Must follow setName, which leaves the old pointer in place. An empty name or an absent library
// sets the pointer to null, so nothing of an earlier name remains.
bool LightSetSlot::resolve() {
  set = (name[0] && g_lightSets) ? g_lightSets->request(name) : nullptr;
  return set != nullptr;
}

LightArea::LightArea(Scene* owner) : scene(owner) {
  box.setupHalfSizes(Matrix34(1.0f), Vector3());
}

void LightArea::placeFromTrigger(const ZelkPose_Trigger& pose) {
  m_name.setName(pose.name());
  box.setupHalfSizes(pose.transform, pose.size);
}

void LightArea::placeForCamera(const char* camera) {
  m_name.setName(camera);
  Matrix34 placement(1.0f);
  // With half sizes of 1 the box spans -100001 to -99999 on each axis. Ordinary positions
  // therefore miss it, and the area is reached by its name instead.
  placement.t = Vector3(-100000.0f, -100000.0f, -100000.0f);
  box.setupHalfSizes(placement, Vector3(1.0f, 1.0f, 1.0f));
}

// A sphere of radius zero turns the box's intersection test into a test for a single point.
bool LightArea::contains(const Vector3& position) const {
  IntersectionSphere point;
  point.setupAt(position, 0.0f);
  return box.intersects(&point);
}

LightArea* SceneLightsets::findArea(const char* name) const {
  const int32_t index = indexOfArea(name);
  return index < 0 ? nullptr : m_areas[size_t(index)].get();
}

int32_t SceneLightsets::indexOfArea(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_areas.size(); ++i) {
    if (std::strcmp(m_areas[i]->name(), name) == 0) return int32_t(i);
  }
  return -1;
}

// Where areas overlap, the one appended earlier wins, so the order of the list acts as a priority.
LightArea* SceneLightsets::areaAt(const Vector3& position) const {
  for (const auto& area : m_areas) {
    if (area->contains(position)) return area.get();
  }
  return nullptr;
}

// A new area comes back without a name. The caller has to place or name it, or the next lookup of
// the same name would append another one. The areas are held by pointer, so the returned reference
// stays valid while the list grows.
LightArea& SceneLightsets::areaNamed(const char* name) {
  if (LightArea* area = findArea(name)) return *area;
  m_areas.push_back(std::make_unique<LightArea>(&m_scene));
  return *m_areas.back();
}

bool SceneLightsets::resolveAll() {
  bool ok = true;
  for (auto& area : m_areas) {
    for (LightSetSlot& slot : area->slots) {
      // An area need not have a light set for each mode, so its empty slots are passed over and do
      // not count as missing.
      if (slot.name[0] && !slot.resolve()) ok = false;
    }
  }
  for (LightSetSlot& slot : defaults) {
    // Defaults get no such exception: an empty default name fails to resolve and makes the result
    // false. The loop still goes on, so the other slots are refreshed.
    if (!slot.resolve()) ok = false;
  }
  return ok;
}

// Destroys the areas, so pointers and references obtained from the lookups before this call must
// not be used after it.
void SceneLightsets::clear() {
  m_areas.clear();
  for (LightSetSlot& slot : defaults) slot.set = nullptr;
}

// Made on first use. The object keeps a reference to this scene, so it must not outlive it.
SceneLightsets& Scene::lightsets() {
  if (!m_lightsets) m_lightsets = std::make_unique<SceneLightsets>(*this);
  return *m_lightsets;
}

// Turns a mode into a slot index that callers check for being negative before use. Modes 0 to 3
// stand for themselves, 5 takes the sky's mode or day when there is no sky, and others, such as 4
// or -1, give -1.
int32_t SceneLightsets::modeSlot(int32_t mode) const {
  if (mode == 5) return m_scene.sky() ? m_scene.sky()->lightMode() : LightSetMode_Day;
  return (mode >= 0 && mode < SceneLightsets::kModes) ? mode : -1;
}

bool SceneLightsets::setDefault(const char* name, int32_t mode) {
  const char* text = name ? name : "";
  const int32_t slot = modeSlot(mode);
  if (slot < 0) return logError("Can't set default lightset [%s]: mode out of bounds", text);
  LightSetSlot& entry = defaults[slot];
  entry.setName(text);
  const bool found = entry.resolve();
  // Marked even when the name did not resolve, because the slot's text has changed by now. A
  // refused mode returns earlier and leaves both slot and mark alone.
  m_scene.markDirty();
  return found;
}

LightSet* SceneLightsets::defaultSet(int32_t mode) {
  const int32_t slot = modeSlot(mode);
  if (slot < 0) {
    logError("Can't get default lightset: mode out of bounds");
    return nullptr;
  }
  // Null without a message means that the mode was valid but its slot holds no resolved set.
  return defaults[slot].set;
}

bool SceneLightsets::setArea(const ZelkPose_Trigger& pose, const char* name, int32_t mode) {
  const char* text = name ? name : "";
  // The area is found or appended, marked and placed before the mode is checked, so a false result
  // can still leave a new or moved area behind.
  LightArea& area = areaNamed(pose.name());
  m_scene.markDirty();
  area.placeFromTrigger(pose);
  const int32_t slot = modeSlot(mode);
  if (slot < 0) {
    return logError("Can't set lightset [%s] on trigger [%s]: mode out of bounds", text,
                    pose.name());
  }
  area.slots[slot].setName(text);
  // The name stays in the slot even when it does not resolve, so a later resolveAll can still find
  // its set.
  return area.slots[slot].resolve();
}

bool SceneLightsets::setCamera(const char* camera, const char* name, int32_t mode) {
  const char* text = name ? name : "";
  const char* cameraName = camera ? camera : "";
  LightArea& area = areaNamed(cameraName);
  m_scene.markDirty();
  // The name given here is what setAt compares with the name of the current screen actions, which
  // is how a camera's area gets chosen.
  area.placeForCamera(cameraName);
  const int32_t slot = modeSlot(mode);
  if (slot < 0) {
    return logError("Can't set lightset [%s] on camera [%s]: mode out of bounds", text,
                    cameraName);
  }
  area.slots[slot].setName(text);
  return area.slots[slot].resolve();
}

LightSet* SceneLightsets::areaSet(const LightArea* area, int32_t mode) {
  const int32_t slot = modeSlot(mode);
  if (!area || slot < 0) {
    logError("Can't get lightset from trigger [%s]: mode out of bounds",
             area ? area->name() : "NULL");
    return nullptr;
  }
  return area->slots[slot].set;
}

namespace {

// In 2D play (without the player view) the screen decides the light set.
bool screenChoosesLightset() {
  RenderApplicationService* application = renderCoreServices().application;
  return application && application->effectiveCameraMode() == CAMERA_MODE_2D &&
         !application->playerView();
}

}  // namespace

LightSet* SceneLightsets::setAt(const Vector3& position, int32_t mode) {
  SceneScreenActions* actions = m_scene.screenActions();
  if (screenChoosesLightset() && actions) {
    // Once an area is found it has the last word: if its slot for this mode has no set, the result
    // is null and neither the areas by position nor the defaults are tried.
    if (LightArea* area = findArea(actions->name())) return areaSet(area, mode);
  }
  if (LightArea* area = areaAt(position)) return areaSet(area, mode);
  return defaultSet(mode);
}

const char* SceneLightsets::setNameAt(const Vector3& centre, int32_t rule) {
  // The light set for the position, as setAt chooses it.
  const int32_t slot = modeSlot(rule);
  if (slot < 0) return nullptr;
  SceneScreenActions* actions = m_scene.screenActions();
  LightArea* area = nullptr;
  if (screenChoosesLightset() && actions) area = findArea(actions->name());
  // The order of the search has to match setAt, or the name reported would belong to another set
  // than the one used. Unlike setAt, a mode out of range gives null here without a message.
  if (!area) area = areaAt(centre);
  const LightSetSlot& chosen = area ? area->slots[slot] : defaults[slot];
  // The text is the slot's own buffer, so it is good only until the slot is renamed or its area
  // destroyed.
  return chosen.set ? chosen.name : nullptr;
}

void SceneLightsets::reinit() {
  m_scene.markDirty();
  SceneWaypoints* waypoints = m_scene.waypointSet().loadedSet();
  for (int32_t i = 0; i < areaCount(); ++i) {
    LightArea& area = areaAtIndex(i);
    ZelkPose* pose = waypoints ? waypoints->find(PoseType_TRIGGER, area.name(), false) : nullptr;
    // Areas without a trigger of their name, such as those made for cameras, keep the box they
    // have. The same holds for all areas when no waypoint set is loaded.
    if (auto* trigger = dynamic_cast<ZelkPose_Trigger*>(pose)) area.placeFromTrigger(*trigger);
  }
  m_scene.markDirty();
  resolveAll();
  // Comes last so that the refresh runs with the boxes placed and the set pointers looked up anew.
  m_scene.refreshLightsets();
}

bool SceneLightsets::defaultsFromScene() {
  const int32_t launch = sceneLaunchMode();
  // Launch modes below 6 share the name "default"; from 6 on, a scene named "harbor" asks for
  // "harbor_default".
  std::string name =
      launch < 6 ? std::string("default") : std::string(m_scene.name()) + "_default";
  // Cut to the slot's limit, so that the message below shows the name that was really looked up.
  if (name.size() > LightSetSlot::kNameMax) name.resize(LightSetSlot::kNameMax);
  bool ok = true;
  for (int32_t mode = 0; mode < SceneLightsets::kModes; ++mode) {
    if (!setDefault(name.c_str(), mode)) ok = false;
  }
  // In launch modes 0 to 3, 7 and 17 missing defaults are accepted. In the others, for example 4
  // or 6, one missing set makes the call fail.
  if ((launch >= 0 && launch <= 3) || launch == 7 || launch == 17) return true;
  if (!ok) {
    logError("--------------------- CRITICAL -----------------");
    return logError("Required default lightset [%s]", name.c_str());
  }
  return true;
}

const char* Scene::lightAreaSet(const Vector3& centre, float, int32_t rule) {
  return lightsets().setNameAt(centre, rule);
}

bool Scene::collectLightsInRange(std::vector<ObjectHandle>& out, const Vector3& position,
                                 uint32_t key) {
  // A pass limit of 3 gives a budget of 7 lights, and a limit of 0 still gives 1.
  return m_lights.collectInRange(out, position, key, size_t(2 * m_lightPassLimits[0] + 1));
}

void Scene::readSettings() {
  // Without a settings store the limits keep the values they had.
  if (!g_config) return;
  static const char* const kKeys[kLods] = {"lodLightsLimits[0]", "lodLightsLimits[1]",
                                           "lodLightsLimits[2]"};
  for (int32_t lod = 0; lod < kLods; ++lod) {
    // A negative limit from the settings allows no light passes.
    const int value = g_config->readInt("render", kKeys[lod], 3);
    m_lightPassLimits[lod] = value < 0 ? 0u : uint32_t(value);
  }
}

// The scene's lights: made from the light resources of the render
// core, found by exact name, pushed and popped with the scene, switched by
// their models and collected for model elements through their volumes.
namespace {

Light* lightOf(ObjectHandle handle) { return dynamic_cast<Light*>(handle.get()); }

LightResource* lightResourceNamed(const char* resource) {
  if (!g_renderCore || !g_renderCore->resources) return nullptr;
  return requestLightResource(g_renderCore->lightData(), resource ? resource : "");
}

}  // namespace

// Holds references to the scene and its name, so both must outlive this object. The callback is
// asked at each creation, so the answer follows the scene's state at that moment.
SceneLights::SceneLights(LightScene& scene, const std::string& sceneName,
                         std::function<bool()> scenePushed)
    : m_scene(scene), m_sceneName(sceneName), m_scenePushed(std::move(scenePushed)) {}

GameObject* SceneLights::find(const char* name) const { return findNamedObject(list, name); }

ObjectHandle SceneLights::findHandle(const char* name, bool report) const {
  if (GameObject* light = find(name)) return ObjectHandle(light);
  if (report) logError("Can't find game light with name [%s]", name ? name : "");
  return ObjectHandle();
}

GameObject* SceneLights::create(const char* resource, const char* instanceName,
                                const Matrix34* placement, bool forbidPush) {
  const char* name = instanceName ? instanceName : "";
  if (find(name)) {
    logError("Can't add light [%s] to scene [%s]: Name already used", name,
             m_sceneName.c_str());
    return nullptr;
  }
  LightResource* source = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    source = requestLightResource(g_renderCore->lightData(), resource ? resource : "");
  }
  Light* light = source ? source->createLight(&m_scene, name, false) : nullptr;
  if (!light) {
    logError("Can't add light [%s] to scene [%s]", name, m_sceneName.c_str());
    return nullptr;
  }
  list.push_back(ObjectHandle(light));
  // The transform is set before the push below, so the light is already in place when it is
  // pushed.
  if (placement) light->setWorldTransform(*placement);
  // A failed push keeps the light: it lights nothing until pushed again.
  if (m_scenePushed() && !forbidPush) light->push();
  resourceProgressStep(16, 0.0f);
  return light;
}

// Does not check for a taken name, place the light or push it; these steps are left to the loader.
Light* SceneLights::createForLoading(const char* resource) {
  LightResource* source = lightResourceNamed(resource);
  Light* light = source ? source->createLight(&m_scene, nullptr, true) : nullptr;
  if (!light) {
    logError("Can't create light [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  list.push_back(ObjectHandle(light));
  return light;
}

bool SceneLights::remove(GameObject* object) {
  const ObjectHandle handle(object);
  auto at = std::find(list.begin(), list.end(), handle);
  Light* light = dynamic_cast<Light*>(object);
  if (!light || handle.isNull() || at == list.end()) {
    return logError("Can't delete light [%s] from scene [%s]: Light not found",
                    object ? object->instanceName() : "NULL", m_sceneName.c_str());
  }
  // The last entry takes the freed place.
  *at = list.back();
  // Taking B out of A, B, C, D leaves A, D, C. Since the budgeted collection goes in list order, a
  // removal can change which lights fit the budget.
  list.pop_back();
  if (light->pushed()) light->pop(false);
  light->release();
  delete light;
  return true;
}

bool SceneLights::collectInRange(ModelElement& element, std::vector<ObjectHandle>& out) const {
  out.clear();
  const Intersection& box = element.current().box;
  for (ObjectHandle handle : list) {
    Light* light = lightOf(handle);
    // A light that has not relit yet has no volume and reaches nothing.
    if (!light || !light->shownAndActive() || !light->volume()) continue;
    if (light->volume()->intersects(&box)) out.push_back(handle);
  }
  return !out.empty();
}

bool SceneLights::collectInRange(std::vector<ObjectHandle>& out, const Vector3& position,
                                 uint32_t key, size_t budget) const {
  out.clear();
  // The output is already cleared here, so a zero key gives an empty list and not the result of an
  // earlier call.
  if (key == 0) return false;
  IntersectionSphere point;
  point.setupAt(position, 0.0f);
  for (ObjectHandle handle : list) {
    Light* light = dynamic_cast<Light*>(handle.get());
    if (!light) continue;
    const uint32_t wanted = Light::kPushed | Light::kAllocated;
    // Both flag bits must be set; comparing with the whole mask refuses a light that has just one
    // of them.
    if ((light->flags() & wanted) != wanted || light->key != key) continue;
    // A light without a volume passes here and counts as reaching the position, whereas the
    // collection for model elements leaves it out.
    if (light->volume() && !light->volume()->intersects(&point)) continue;
    out.push_back(handle);
    // Tested after the light is added: with a budget of 7 the seventh match ends the walk.
    if (out.size() >= budget) return true;
  }
  // False does not mean empty: with 4 matches and a budget of 7 the list holds those 4.
  return false;
}

// The scene's side: the light operations its lights and models ask for.
GameObject* Scene::findLight(const char* name) { return m_lights.find(name); }

GameObject* Scene::createLight(const char* resource, const char* instanceName,
                               const Matrix34& placement) {
  return m_lights.create(resource, instanceName, &placement, false);
}

bool Scene::deleteLight(GameObject* light) { return m_lights.remove(light); }

void Scene::setLightShown(GameObject* object, bool shown) {
  if (Light* light = dynamic_cast<Light*>(object)) light->setShownFlag(shown);
}

bool Scene::collectLightsInRange(ModelElement& element, std::vector<ObjectHandle>& list) {
  return m_lights.collectInRange(element, list);
}

bool pushSceneLight(lua_State* state, Scene& scene, const char* name) {
  Light* light = dynamic_cast<Light*>(scene.findLight(name));
  if (!light) return logError("Can't find game light with name [%s]", name ? name : "");
  pushLightScriptObject(state, light);
  return true;
}

bool SceneLights::push() {
  bool ok = true;
  for (ObjectHandle handle : list) {
    Light* light = lightOf(handle);
    if (!light || light->pushed()) continue;
    if (!light->push()) {
      logError("Can't push light [%s] to scene [%s]", light->instanceName(), m_sceneName.c_str());
      ok = false;
    }
    // Progress advances for each push tried, failed ones included, but not for lights passed over
    // above.
    resourceProgressStep(16, 0.0f);
  }
  return ok;
}

bool SceneLights::pop(bool flag) {
  bool ok = true;
  for (ObjectHandle handle : list) {
    Light* light = lightOf(handle);
    // A light that is not pushed counts as success; only a refused pop makes the result false, and
    // the walk goes on after it.
    if (light && light->pushed() && !light->pop(flag)) {
      logError("Can't pop scene [%s] light [%s]", m_sceneName.c_str(), light->instanceName());
      ok = false;
    }
  }
  return ok;
}

void SceneLights::release() {
  std::vector<ObjectHandle> lights;
  // Lights are destroyed from a local list while the member is already empty, so a second release
  // finds nothing to do.
  lights.swap(list);
  for (ObjectHandle handle : lights) {
    Light* light = lightOf(handle);
    if (!light) continue;
    if (light->pushed()) light->pop(false);
    light->release();
    delete light;
  }
}
