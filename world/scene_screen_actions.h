// The screen actions of a scene: which screen of the scene's screen-actions
// data is selected, the flag word and cursor the scripts set, and the hit
// test of the selected screen's layers. The set is made with the scene from
// the screen-action data manager's item of the scene's name, registers with
// that item while the scene is pushed, and keeps the selection as a name, so
// that data changed under it is noticed rather than misread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/resource_item.h"

class DataStream;
class ModelScene;
class SceneActionDataManager;
class ScreenActionData;
class ScreenActionResource;
class ZelkSceneActionData;
struct ScreenActionScreen;

// What the activity test and the screen switch ask of the subsystems above
// the world; the application connects them. Unset: no object state exists
// (every layer reads as inactive) and a switch signals nothing.
struct ScreenActionServices {
  // The action of the selected quest's state record of `object` (made when
  // missing).
  int32_t (*objectAction)(const char* object) = nullptr;
  // A screen was selected.
  void (*screenSwitched)() = nullptr;
};
ScreenActionServices& screenActionServices();

class SceneScreenActions : public ResourceReferrer {
 public:
  // Flag bits: 2 pushed; 4 the actions screen shown (setFlag4); 8 and 0x10
  // the two drawing modes (setVisible). The others are kept as stored.
  static constexpr uint32_t kPushed = 0x2;
  static constexpr uint32_t kFlag4 = 0x4;
  static constexpr uint32_t kVisible = 0x8;
  static constexpr uint32_t kHidden = 0x10;

  // `scene` names the set without a resource and finds the screen sprite.
  SceneScreenActions(ModelScene* scene, const char* sceneName, ScreenActionResource* resource);
  // A set still pushed: "Found unreleased scene action data [%s]", popped.
  ~SceneScreenActions();
  SceneScreenActions(const SceneScreenActions&) = delete;
  SceneScreenActions& operator=(const SceneScreenActions&) = delete;

  // Registration in the resource's instance list (its messages); without a
  // resource the pushed bit alone.
  bool push();
  bool pop();
  // Popped when pushed.
  void release();
  void releaseCheck();
  // Loads the resource when it is neither loaded nor busy.
  void loadData();

  // The resource's name, or the scene's without one.
  const char* name() const;
  const char* referrerName() const override { return name(); }
  ScreenActionResource* resource() const { return m_resource; }
  ModelScene* scene() const { return m_scene; }
  bool pushed() const { return (flags & kPushed) != 0; }

  // The loaded resource object (loading it when needed), or null.
  ZelkSceneActionData* loadedResource();
  // Its screens, or null (also for a resource object of another kind).
  ScreenActionData* data();
  // The selected screen: null when none is selected; else found by name,
  // with "Current selected screen is invalid: Maybe screens structure
  // changed?" when it is gone and "Can't load screen data source" without
  // data.
  ScreenActionScreen* currentScreen();
  // A null name clears the selection; otherwise the screen must exist
  // ("Can't select screen [%s]: screen with specified name NOT exist").
  bool selectScreen(const char* name);
  // The selected name, empty when none.
  const std::string& selectedScreen() const { return m_selected; }
  // The index of the selected screen in the loaded data; -1 while none is
  // selected or it is not there.
  int32_t selectedScreenIndex();
  // Stores the name without asking the data (at most 127 characters).
  void setSelectedScreen(const char* name);
  // The index of the winning layer of the selected screen at the grid cell
  // (x, y), or -1: a set cell, active, the highest order, equal orders going
  // to the later layer.
  int32_t hitTest(int32_t x, int32_t y);

  // The saved record: u16 selected screen name, u32 flags, i32 cursor, two
  // reserved i32; loading clears the pushed bit.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  // The record of a scene without a set.
  static int32_t writeEmpty(DataStream& stream);
  static int32_t skipRecord(DataStream& stream);

  // Sets or clears flag 4.
  void setFlag4(bool on);
  // On: flag 8 set and 0x10 cleared; off: 8 cleared and 0x10 set.
  void setVisible(bool on);
  // Clears flags 8 and 0x10.
  void clearVisible();

  uint32_t flags = 0;
  // The layer cursor the scripts set.
  int32_t cursor = 0;
  int32_t reserved[2] = {-1, -1};

 private:
  ModelScene* m_scene;
  std::string m_sceneName;
  ScreenActionResource* m_resource;
  std::string m_selected;
};

// The scene's screen actions, from the manager's item of that name (found
// or made; an invalid item is reported with "Can't create screen actions
// resources [%s]" and the set made anyway); without a manager the set has
// no item.
std::unique_ptr<SceneScreenActions> createSceneActions(SceneActionDataManager* manager,
                                                       ModelScene* scene, const char* sceneName);
