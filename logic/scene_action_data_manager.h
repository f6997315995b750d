// Data manager stand-in until dialogs, quests and screen actions land.
#pragma once

class SceneActionDataManager {
 public:
  bool init() { return true; }
  void release() {}
};

extern SceneActionDataManager* g_sceneActions;
