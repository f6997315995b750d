// Light sets, the light-set data manager. Thin stand-in until geometry
// lands: the descriptors of its database and nothing loaded.
#pragma once

#include "files/listed_data_manager.h"

class LightSetLibrary : public ListedDataManager {
 public:
  LightSetLibrary() : ListedDataManager({".txt", ".ls", 47, "Lightset DB", "", ""}) {}
};

extern LightSetLibrary* g_lightSets;
