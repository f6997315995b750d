// The screen actions of a scene: the clickable layers of its screens. The
// set is made with the scene from the screen-action data manager's item of
// the scene's name and keeps its flag word, its selected screen and layer
// and its life with the scene. The screens' areas are given to the set by
// whoever reads the screen-action data; the set only selects a screen and
// hit-tests its layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataStream;
class SceneActionDataManager;
class ScreenActionResource;

// One clickable layer of a screen: a rectangle in action space (the
// pointer position times 0.25), left and top inside, right and bottom
// outside.
struct ScreenActionLayer {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// One screen: its name and its layers, later layers lying above earlier
// ones.
struct ScreenActionScreen {
  std::string name;
  std::vector<ScreenActionLayer> layers;
};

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

  // Replaces the screens; the selection goes.
  void setScreens(std::vector<ScreenActionScreen> screens);
  const std::vector<ScreenActionScreen>& screens() const { return m_screens; }
  // Selects the first screen of exactly that name; false (the selection
  // kept) when there is none.
  bool selectScreen(const char* name);
  // The index of the selected screen, -1 while none is selected.
  int32_t currentScreen() const { return m_selected; }
  // The topmost layer of the selected screen that holds the point, or -1
  // (also without a selected screen).
  int32_t hitTest(float x, float y) const;

  // The layer index the scene stored; -1 until it stores one.
  int32_t layerIndex() const { return m_layer; }
  void setLayerIndex(int32_t index) { m_layer = index; }
  uint32_t flags = 0;

  // The saved form: u32 flags (the pushed state is not stored), i32
  // selected screen, i32 layer index; bytes or the first negative result.
  // A selected screen that the screens do not hold reads as none
  // (scene_saved_form.cpp).
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

 private:
  std::string m_name;
  ScreenActionResource* m_resource;
  bool m_pushed = false;
  std::vector<ScreenActionScreen> m_screens;
  int32_t m_selected = -1;
  int32_t m_layer = -1;
};

// The scene's screen actions, from the manager's item of that name (found
// or made); without a manager the set has no item.
std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       const char* sceneName);
