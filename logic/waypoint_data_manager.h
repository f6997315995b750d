// Data manager stand-in until dialogs, quests and screen actions land.
#pragma once

class WaypointDataManager {
 public:
  bool init() { return true; }
  void release() {}
};

extern WaypointDataManager* g_waypointData;
