// Lookups by instance name in a list of object handles.
#include "objects/named_objects.h"

#include <cstring>

#include "objects/game_object.h"

GameObject* findNamedObject(const std::vector<ObjectHandle>& list, const char* name,
                            int32_t& index) {
  // The start is saved before `index` is overwritten with -1, so every miss reports -1. To find
  // the next match pass the last position plus one; the same position returns the same object
  // again.
  const int32_t start = index < 0 ? 0 : index;
  index = -1;
  if (!name) return nullptr;
  for (size_t i = size_t(start); i < list.size(); ++i) {
    GameObject* object = list[i].get();
    if (object && std::strcmp(object->instanceName(), name) == 0) {
      index = int32_t(i);
      return object;
    }
  }
  return nullptr;
}

GameObject* findNamedObject(const std::vector<ObjectHandle>& list, const char* name) {
  int32_t index = 0;
  return findNamedObject(list, name, index);
}
