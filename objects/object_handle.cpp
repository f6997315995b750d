// Handle operations other than the lookup, which is inline for speed.
#include "objects/object_handle.h"

#include "objects/game_object.h"
#include "objects/object_error.h"

void ObjectHandle::assign(GameObject* object) { m_value = object ? object->handle().index() : 0; }

void ObjectHandle::bind(GameObject* object) {
  if (!object) reportObjectError(nullptr, "Memory broken in GameObject index access");
  // Runs for null too, so after the report the handle is 0 and not its old value.
  assign(object);
}

bool ObjectHandle::refersTo(GameObject* object) const {
  if (!object) {
    reportObjectError(nullptr, "Memory broken in GameObject index access");
    // An empty handle therefore matches no object, though the fault is still logged.
    return index() == 0;
  }
  return object->handle().index() == index();
}

GameObject* ObjectHandle::missed() const {
  // These cases stay silent; any other index goes to the repository's resolve.
  if (index() == 0 || !g_objects || g_objects->count() == 0) return nullptr;
  return *g_objects->resolve(index());
}

GameObject** ObjectHandle::resolveSlot() const {
  // Gives callers an address that reads as null when there is no repository.
  static GameObject* noRepository = nullptr;
  if (!g_objects) return &noRepository;
  if (g_objects->count() == 0) return g_objects->nullEntry();
  return g_objects->resolve(index());
}
