// Dialog data manager. Thin stand-in until dialogs, quests and screen
// actions land: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class DialogDataManager : public ListedDataManager {
 public:
  DialogDataManager() : ListedDataManager({".xls", ".dlg", 43, "Game dialogs data", "", "@"}) {}
};

extern DialogDataManager* g_dialogData;
