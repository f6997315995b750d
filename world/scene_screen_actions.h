// The screen actions of a scene: the clickable layers of its screens. Their
// data and hit tests come with the dialog code; here the set is made with
// the scene from the screen-action data manager's item of the scene's name
// and keeps its flag word and its life with the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SceneActionDataManager;
class ScreenActionResource;

class SceneScreenActions {
 public:
  // Flag bits: 4 set by the scene's actions-flag switch, 8 shown, 0x10
  // hidden (a push that failed while drawing).
  static constexpr uint32_t kFlag4 = 0x4;
  static constexpr uint32_t kVisible = 0x8;
  static constexpr uint32_t kHidden = 0x10;

  SceneScreenActions(const char* name, ScreenActionResource* resource)
      : m_name(name ? name : ""), m_resource(resource) {}

  // Refused ("Can't push screen actions [%s]: Already pushed") when pushed.
  bool push();
  // Refused ("Can't pop screen actions [%s]: push first") when not pushed.
  bool pop();
  // Popped when pushed; the set holds no data to free.
  void release();

  const char* name() const { return m_name.c_str(); }
  // The data manager's item of the scene's name; null without a manager.
  ScreenActionResource* resource() const { return m_resource; }
  bool pushed() const { return m_pushed; }
  // The selected screen's layer index; -1 while nothing is selected.
  int32_t layerIndex() const { return -1; }
  uint32_t flags = 0;

 private:
  std::string m_name;
  ScreenActionResource* m_resource;
  bool m_pushed = false;
};

// The scene's screen actions, from the manager's item of that name (found
// or made); without a manager the set has no item.
std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       const char* sceneName);
