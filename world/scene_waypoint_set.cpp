// The waypoint set's life with its scene.
#include "world/scene_waypoint_set.h"

#include <utility>

#include "core/game_time.h"
#include "render/world_data_managers.h"
#include "world/scene_services.h"
#include "world/scene_settings.h"
#include "world/scene_waypoints.h"

// Ties one waypoint set to the life of its scene, from create through load, push and pop to
// release. m_loaded orders the steps: push does nothing before loading, and load itself pushes the
// set when the scene is already pushed. The scene's name is kept by reference, so that string must
// outlive this object.
SceneWaypointSet::SceneWaypointSet(Scene& scene, const std::string& sceneName,
                                   std::function<bool()> scenePushed)
    : m_scene(scene), m_sceneName(sceneName), m_scenePushed(std::move(scenePushed)) {}

SceneWaypointSet::~SceneWaypointSet() = default;

void SceneWaypointSet::create() {
  WaypointDataManager* manager = sceneDataManagers().waypoints;
  if (!manager) return;
  WaypointResource* resource = manager->request(m_sceneName.c_str());
  if (resource) m_set.reset(manager->createSceneWaypoints(*resource, m_scene));
}

bool SceneWaypointSet::load() {
  if (m_loaded) return true;
  // Set before the work, so a failed load is not tried again and later calls return true.
  m_loaded = true;
  if (!m_set) return true;
  if (!m_set->available()) {
    m_set.reset();
    return true;
  }
  bool ok = m_restoredFromSave ? m_set->adoptRestoredObjects() : m_set->load();
  if (m_scenePushed() && !m_set->push()) ok = false;
  return ok;
}

void SceneWaypointSet::drop() {
  m_loaded = true;
  m_set.reset();
}

bool SceneWaypointSet::push() { return !(m_set && m_loaded && !m_set->push()); }

bool SceneWaypointSet::pop() { return !(m_set && m_set->pushed() && !m_set->pop()); }

void SceneWaypointSet::release() {
  if (!m_set) return;
  m_set->releaseCheck();
  if (m_loaded) m_set->deallocate();
  m_set.reset();
}

bool SceneWaypointSet::updateLinks(const TimeFrame& frame, bool worldRuns, bool force,
                                   bool always) {
  const double now = frame.game().total;
  if (!worldRuns && !always) {
    // The mark moves along while the world stands, so a full period must pass once it runs again.
    m_lastLinkUpdate = now;
    return true;
  }
  // With a period of 5 and the last refresh at 100, a call at 103 stops here and one at 105 goes
  // on.
  if (!force && !always &&
      now - m_lastLinkUpdate < double(sceneSettings().npcRandomizerUpdatePeriod)) {
    return true;
  }
  m_lastLinkUpdate = now;
  // A set not loaded yet (or without data) has no models to refresh.
  if (!m_set || !m_loaded) return true;
  return m_set->updateModelLinks(force, always);
}
