// Sky settings data, the sky data manager. Thin stand-in until the sky
// lands: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class SkyDataManager : public ListedDataManager {
 public:
  SkyDataManager() : ListedDataManager({".txt", ".sky", 48, "Sky colors DB", "", ""}) {}
};

extern SkyDataManager* g_skyData;
