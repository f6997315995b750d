// Screen-action data manager. Thin stand-in until dialogs, quests and
// screen actions land: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class SceneActionDataManager : public ListedDataManager {
 public:
  SceneActionDataManager() : ListedDataManager({".txt", ".as", 51, "Screen actions data", "", ""}) {}
};

extern SceneActionDataManager* g_sceneActions;
