// Data manager stand-in until dialogs, quests and screen actions land.
#pragma once

class DialogDataManager {
 public:
  bool init() { return true; }
  void release() {}
};

extern DialogDataManager* g_dialogData;
