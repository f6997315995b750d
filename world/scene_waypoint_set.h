// The life of a scene's waypoint set (the set over the scene's ".wp"; the
// set itself: scene_waypoints.h) with the scene: made with it over the
// waypoint resource of the scene's name, loaded once (when the scene is
// initialised, else at its first frame), pushed and popped with it,
// released with it, and the periodic refresh of the models of its "$"
// waypoints. A scene restored from a saved game already holds the poses'
// objects: its set makes none, and its poses find them by name when
// pushed. A scene without a ".wp" file drops its set when it loads and has
// no waypoints.
#pragma once

#include <functional>
#include <memory>
#include <string>

class Scene;
class SceneWaypoints;
struct TimeFrame;

class SceneWaypointSet {
 public:
  SceneWaypointSet(Scene& scene, const std::string& sceneName, std::function<bool()> scenePushed);
  ~SceneWaypointSet();
  SceneWaypointSet(const SceneWaypointSet&) = delete;
  SceneWaypointSet& operator=(const SceneWaypointSet&) = delete;

  // The set over the waypoint data manager's resource of the scene's name;
  // none without a manager.
  void create();
  // Loads the set once (pushed too when the scene is); true when there is
  // nothing to load or every pose was created.
  bool load();
  // Counts as loaded with no set (a scene whose launch mode has no
  // waypoints).
  void drop();
  // The scene's push and pop: a loaded set is pushed (a set not loaded yet
  // is pushed by its loading), a pushed one popped; false when it refused.
  bool push();
  bool pop();
  // Checked, deallocated when loaded, and deleted.
  void release();
  bool loaded() const { return m_loaded; }
  void setRestoredFromSave(bool restored) { m_restoredFromSave = restored; }

  // The set: null without a waypoint data manager and, once loaded, for a
  // scene without a ".wp" file.
  SceneWaypoints* set() const { return m_set.get(); }
  // The set once loaded (before that a lookup would load the resource too
  // early), or null.
  SceneWaypoints* loadedSet() const { return m_loaded ? m_set.get() : nullptr; }

  // The refresh of the models of "$" waypoints, at most once per
  // npc.npc_randomizer_update_period unless forced; `always` runs it also
  // while the world stands still (`worldRuns` false). The set is asked
  // with (allowVisible = force, force = always).
  bool updateLinks(const TimeFrame& frame, bool worldRuns, bool force, bool always);
  double lastLinkUpdate() const { return m_lastLinkUpdate; }

 private:
  Scene& m_scene;
  const std::string& m_sceneName;
  std::function<bool()> m_scenePushed;
  std::unique_ptr<SceneWaypoints> m_set;
  bool m_loaded = false;
  bool m_restoredFromSave = false;
  double m_lastLinkUpdate = -1.0;
};
