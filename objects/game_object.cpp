// The game object base: registration, the slot's release, and the answers of
// objects that have no positions.
#include "objects/game_object.h"

#include "core/text_helpers.h"
#include "objects/object_error.h"

GameObject::GameObject(const char* resourceName) : m_link(this) {
  static uint32_t serials = 0;
  m_serial = ++serials;
  copyToNameBuffer(m_resourceName, resourceName);
  m_handle = ObjectHandle(uint32_t(g_objects ? g_objects->registerObject(this) : 0));
}

GameObject::~GameObject() {
  // The subclass is gone by now: a report can name only the resource.
  if (g_objects) g_objects->Obj_FREE(this, m_resourceName);
}

bool GameObject::getWorldTransform(Matrix34&) {
  return reportObjectError(this, "object [%s] not support world position property", instanceName());
}

bool GameObject::getBoneWorldTransform(Matrix34&, int32_t) {
  return reportObjectError(this, "object [%s] not support world BONE position property",
                           instanceName());
}

int32_t GameObject::findBone(const char* boneName) {
  reportObjectError(this, "object [%s] not support BONE link property. Can't link to bone [%s]",
                    instanceName(), boneName ? boneName : "");
  return -1;
}
