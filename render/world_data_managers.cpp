#include "render/world_data_managers.h"

#include "platform/text.h"

void worldDataItemName(const char* name, char (&out)[ResourceHolderBase::kNameMax + 1]) {
  int n = 0;
  for (; name && name[n] && n < ResourceHolderBase::kNameMax; ++n) {
    out[n] = platform::toLowerAnsi(name[n]);
  }
  out[n] = '\0';
}

void SceneActionDataManager::releaseAll() {
  for (ResourceItem<ZelkSceneActionData>* item : items) item->holder.release();
}

void WaypointDataManager::releaseAll() {
  for (ResourceItem<WaypointDataInstance>* item : items) item->holder.release();
}
