// The scene's cameras.
#include "world/scene_cameras.h"

#include <cstring>
#include <utility>

#include "core/field_io.h"
#include "core/log.h"
#include "world/scene_services.h"

// Owns a scene's cameras in one ordered list and keeps the current one as an index, which at()
// checks against the list on each lookup. Cameras enter through add() or read(), both by way of
// createSceneCamera(). The scene and its name are held by reference, so both must outlive this
// object.
SceneCameras::SceneCameras(Scene& scene, const std::string& sceneName,
                           std::function<bool()> scenePushed)
    : m_scene(scene), m_sceneName(sceneName), m_scenePushed(std::move(scenePushed)) {}

SceneCameras::~SceneCameras() = default;

SceneCameraObject* SceneCameras::at(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return m_list[size_t(index)].get();
}

void SceneCameras::setCurrentIndex(int32_t index) {
  // With two cameras listed, 1 is kept while 2 or -5 becomes -1.
  m_current = index >= 0 && index < count() ? index : -1;
}

// Names are not checked for duplicates; select() takes the first match in list order.
SceneCameraObject* SceneCameras::add(const char* name) {
  std::unique_ptr<SceneCameraObject> camera = createSceneCamera(m_scene, name);
  if (!camera) return nullptr;
  m_list.push_back(std::move(camera));
  if (m_current < 0) m_current = 0;
  // A camera added after push() has run would otherwise miss it.
  if (m_scenePushed()) m_list.back()->push();
  return m_list.back().get();
}

bool SceneCameras::select(const char* name) {
  const char* text = name ? name : "";
  for (size_t i = 0; i < m_list.size(); ++i) {
    if (std::strcmp(m_list[i]->name(), text) == 0) {
      m_current = int32_t(i);
      return true;
    }
  }
  return logError("Can't find camera with name [%s] (scene [%s])", text, m_sceneName.c_str());
}

void SceneCameras::push() {
  for (auto& camera : m_list) camera->push();
}

void SceneCameras::pop() {
  for (auto& camera : m_list) camera->pop();
}

void SceneCameras::release() {
  for (auto& camera : m_list) camera->release();
  m_list.clear();
  m_current = -1;
}

bool SceneCameras::update(const TimeFrame& frame) {
  bool ok = true;
  for (auto& camera : m_list) {
    // A failed camera does not keep the later ones from updating.
    if (!camera->update(frame)) ok = false;
  }
  return ok;
}

// The current index is not part of this record, and read() leaves m_current as it was.
void SceneCameras::write(FieldWriter& w) const {
  w.u32(uint32_t(m_list.size()));
  for (auto& camera : m_list) {
    if (!w) break;
    w.add(camera->save(w.stream()));
  }
}

void SceneCameras::read(FieldReader& r) {
  m_list.clear();
  uint32_t count = 0;
  r.count(count, kSceneCameraFixedBytes);
  for (uint32_t i = 0; i < count && r; ++i) {
    std::unique_ptr<SceneCameraObject> camera = createSceneCamera(m_scene, "");
    if (!camera) {
      logError("Can't create camera %u of scene [%s] for loading", unsigned(i),
               m_sceneName.c_str());
      r.fail();
      return;
    }
    r.add(camera->load(r.stream()));
    // A camera whose load failed is destroyed here; those read before it stay listed.
    if (r) m_list.push_back(std::move(camera));
  }
}
