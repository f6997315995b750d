// Quest data manager. Thin stand-in until dialogs, quests and screen
// actions land: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class QuestDataManager : public ListedDataManager {
 public:
  QuestDataManager() : ListedDataManager({".xls", ".quest", 42, "Game quests data", "", ""}) {}
};

extern QuestDataManager* g_questData;
