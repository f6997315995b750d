// Waypoint data manager. Thin stand-in until dialogs, quests and screen
// actions land: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class WaypointDataManager : public ListedDataManager {
 public:
  WaypointDataManager() : ListedDataManager({".txt", ".wp", 50, "Game waypoints data", "", ""}) {}
};

extern WaypointDataManager* g_waypointData;
