// The scene's small controls: the main character, the per-scene scale and lightmap tables of the script
// globals, and the life of the scene's rain.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "core/log.h"
#include "objects/model.h"
#include "render/render_scene_services.h"
#include "render/world_data_managers.h"
#include "script/script_variables.h"
#include "world/scene.h"
#include "world/scene_holders.h"
#include "world/scene_rain.h"
#include "world/scene_rain_control.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/scene_triggers.h"
#include "world/screen_action_data.h"

namespace {

// Sets the scene's main character, applies model scales and lightmap texture sets from script
// variables, and makes, generates, shows and drops the scene's rain. The scale and lightmap
// methods work alike: a path built from the scene name finds a script variable, and its elements
// give a model's name and that model's value. The rain's state hangs on one owned pointer, null
// while there is no rain. `createMap` fills it, `show` and `generateMap` call that when it is
// null, and `release` pops and frees the rain.
std::string lowerCase(std::string text) {
  // The cast matters because `std::tolower` is undefined for negative values, which a plain `char`
  // above 127 can be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool Scene::setMainCharacter(ObjectHandle handle) {
  SceneMainCharacterInput* input = sceneMainCharacterInput();
  // The old character's input is detached first; if it refuses, the change is off and the old
  // handle stays.
  if (input && !input->detach()) return false;
  // The handle changes between detach and attach, so it keeps its new value even when the attach
  // below returns false.
  m_mainCharacter = handle;
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, -1.0);
  return input ? input->attach(frame) : true;
}

void Scene::applyScaleVariables() {
  if (!g_scriptVariables) return;
  const std::string path = "scale." + m_name;
  ScriptVariable* cell = g_scriptVariables->find(0, -1, path.c_str());
  if (!cell) return;
  // The stored scales hold only in the 3d camera mode (the forced player
  // view counts as mode 11).
  RenderApplicationService* application = renderCoreServices().application;
  // Without an application service this is false, and the models named in the table get scale 1.
  const bool stored = application && application->effectiveCameraMode() == CAMERA_MODE_3D;
  const int32_t count = ScriptVariables::elementCount(cell);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!ScriptVariables::elementName(cell, i, name)) continue;
    // Stays 1 outside the 3d mode, so leaving that mode undoes the stored scales. In it, an
    // element that gives no value leaves its model as it is.
    float value = 1.0f;
    if (stored) {
      VariableRange range;
      if (!ScriptVariables::elementToVector(cell, i, range)) continue;
      value = range.value;
    }
    Model* model = findModel(lowerCase(name).c_str());
    if (!model) continue;
    const Vector3& scale = model->scale();
    // `setScale` is called only for a real change, so a repeated call with the same table touches
    // no model. One axis that differs is enough, and the scale becomes uniform.
    if (scale.x != value || scale.y != value || scale.z != value) {
      model->setScale(Vector3(value, value, value));
    }
  }
}

std::string Scene::lightmapVariablePath(int32_t lightMode, int32_t weather) const {
  static const char* const kModes[] = {"morning", "day", "evening", "nighttime"};
  static const char* const kWeathers[] = {"clear", "clouds", "rain", "fog"};
  // An index outside the table gives an empty part, so the path still has its dots but names no
  // mode or weather.
  const char* mode = lightMode >= 0 && lightMode < 4 ? kModes[lightMode] : "";
  const char* sky = weather >= 0 && weather < 4 ? kWeathers[weather] : "";
  char path[kNameFieldSize];
  // For a scene "dock" with light mode 1 and weather 0 this gives "lightmap.lm_dock.day.clear". A
  // path too long for the buffer is cut, not overrun.
  std::snprintf(path, sizeof(path), "lightmap.lm_%s.%s.%s", m_name.c_str(), mode, sky);
  return path;
}

bool Scene::updateLightmaps() {
  // Without a sky the scene counts as day (1) and clear (0).
  const int32_t mode = m_sky ? m_sky->lightMode() : 1;
  const int32_t weather = m_sky ? m_sky->weather() : 0;
  const std::string path = lightmapVariablePath(mode, weather);
  ScriptVariable* cell =
      g_scriptVariables ? g_scriptVariables->find(0, -1, path.c_str()) : nullptr;
  // False means that there is no table for this light and weather. Once one is found the result is
  // true, even if some of its models are missing.
  if (!cell) return false;
  const int32_t count = ScriptVariables::elementCount(cell);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!ScriptVariables::elementName(cell, i, name)) continue;
    Model* model = findModel(name.c_str());
    if (!model) {
      logError("Lightmap update: Can't find lightmap object [%s]: object not exist <<setup.%s>>",
               name.c_str(), path.c_str());
      continue;
    }
    VariableRange range;
    if (!ScriptVariables::elementToVector(cell, i, range)) continue;
    // The model refuses a set outside 0..99 itself.
    model->selectTextureSet(int32_t(range.value));
  }
  return true;
}

SceneRainControl::SceneRainControl(Scene& scene, const std::string& sceneName)
    : m_scene(scene), m_sceneName(sceneName) {}

SceneRainControl::~SceneRainControl() { release(); }

bool SceneRainControl::createMap() {
  const char* name = m_sceneName.c_str();
  if (m_rain) return logError("Can't create rain map: already exist for scene [%s]", name);
  RainMapDataManager* manager = sceneDataManagers().rain;
  RainMapResource* item =
      manager ? requestSceneContentResource<RainMapResource>(*manager, kRainMapResourceKind, name)
              : nullptr;
  // The rain is made only on a resource that was found, so a non-null `m_rain` has an item that
  // `generateMap` can use.
  if (item) m_rain = std::make_unique<SceneRain>(name, item);
  if (!m_rain) return logError("Required rain map for scene [%s]", name);
  return true;
}

bool SceneRainControl::generateMap() {
  if (!m_rain && !createMap()) return false;
  RainMapResource* item = m_rain->item();
  ResourceHolder<ZelkRainMapData>& holder = item->holder;
  // A holder that is busy is not asked to load; its header then counts as missing and the
  // generation fails below.
  if (!holder.headerLoaded() && !holder.isBusy()) holder.loadHeader();
  ZelkRainMapData* data = holder.headerLoaded() ? holder.resource : nullptr;
  if (!data) {
    return logError("Can't generate rain map [%s]: Create rain map setup file first",
                    m_sceneName.c_str());
  }
  // The rain is popped before its data is rebuilt and is not pushed again here.
  if (m_rain->pushed()) m_rain->pop();
  if (!data->generate(m_scene)) {
    // What the data held may be gone with the trace: the next use reads
    // the file again.
    holder.flags &= ~ResourceHolderBase::kDataInMemory;
    return false;
  }
  // The data now holds the grid read back from the new file: the holder
  // keeps it in place of the one in the packages.
  holder.flags |= ResourceHolderBase::kDataInMemory;
  return true;
}

bool SceneRainControl::show(bool shown) {
  logInfo("<<%s Rain>>", shown ? "Show" : "Hide");
  // Hiding rain that does not exist succeeds at once, so none is made just to be hidden.
  if (!shown && !m_rain) return true;
  if (shown && !m_rain) {
    createMap();
    if (!m_rain) return logError("Can't show rain: Create rain for scene first");
  }
  m_rain->setShown(shown);
  // Hiding deletes the rain; the next show makes it again.
  if (!m_rain->shown()) release();
  return true;
}

bool SceneRainControl::shown() const { return m_rain && m_rain->shown(); }

// A pushed rain is popped before it is freed. A call without rain does nothing, so the destructor
// may follow an earlier release.
void SceneRainControl::release() {
  if (!m_rain) return;
  if (m_rain->pushed()) m_rain->pop();
  m_rain.reset();
}
