// Data manager stand-in until dialogs, quests and screen actions land.
#pragma once

class QuestDataManager {
 public:
  bool init() { return true; }
  void release() {}
};

extern QuestDataManager* g_questData;
