// The object table: registration, freeing, lookup misses, and the release of
// everything at the end of a game.
#include "objects/object_repository.h"

#include "core/log.h"
#include "objects/dead_marker.h"
#include "objects/game_object.h"
#include "render/render_list_services.h"
#include "render/resource_services.h"

ObjectRepository* g_objects = nullptr;

ObjectRepository::~ObjectRepository() {
  if (liveCount() > 0 && !resourcesInDebugExit()) {
    logSystemError(" Not all repository object released before exit. Call developers.");
  }
  m_slots.release();
  m_free.release();
}

int32_t ObjectRepository::liveCount() const {
  int32_t live = 0;
  for (const GameObject* entry : m_slots) live += isLive(entry) ? 1 : 0;
  return live;
}

int32_t ObjectRepository::registerObject(GameObject* object) {
  const int32_t requested = m_requestedIndex;
  m_requestedIndex = 0;
  if (!object) return 0;
  int32_t slot = -1;
  if (requested != 0) {
    if (requested < 1 || requested > m_slots.count()) return 0;
    slot = requested - 1;
    // Only a freed slot is taken, so no live object is ever displaced.
    if (!isDeadMarker(m_slots[slot])) {
      logError("Can't register object [%s] at index [%i]: slot is in use", object->resourceName(),
               requested);
      return 0;
    }
    const int32_t listed = m_free.indexOf(slot);
    if (listed >= 0) {
      m_free[listed] = m_free[m_free.count() - 1];
      m_free.removeAt(m_free.count() - 1);
    }
  } else if (!m_free.empty()) {
    slot = m_free[m_free.count() - 1];
    m_free.removeAt(m_free.count() - 1);
  } else {
    if (m_slots.count() >= kMaxSlots) {
      logError("Can't register object [%s]: object repository is full", object->resourceName());
      return 0;
    }
    slot = m_slots.append(nullptr);
    if (slot < 0) {
      logError("Can't register object [%s]: out of memory", object->resourceName());
      return 0;
    }
  }
  m_slots[slot] = object;
  return slot + 1;
}

void ObjectRepository::Obj_FREE(GameObject* object, const char* destroyedName) {
  if (!object) {
    logError("Obj_FREE(): Try release NULL object");
    return;
  }
  const uint32_t index = object->m_handle.index();
  if (index == 0) return;
  if (index > uint32_t(m_slots.count())) {
    logError("Obj_FREE(): Invalid object index: out of repository");
    return;
  }
  GameObject* held = *resolve(index);
  if (held != object) {
    logError(
        "Obj_FREE(): Object repository corrupted: deleted object NOT equal to repository record: "
        "(%p!=%p). Deleted [%s]",
        static_cast<void*>(held), static_cast<void*>(object),
        destroyedName ? destroyedName : object->instanceName());
    return;
  }
  object->m_handle.reset();
  m_slots[int32_t(index - 1)] = deadMarker();
  // Only freed slots are ever listed, so the one that held this object is
  // not: no search of the list is needed.
  m_free.append(int32_t(index - 1));
}

void ObjectRepository::releaseAll() {
  SoundSectionLock hold;
  // Deleting an object may free (or even create) others, so the table is
  // read afresh at every step.
  for (int32_t i = 0; i < m_slots.count(); ++i) {
    GameObject* object = m_slots[i];
    if (!isLive(object)) continue;
    logSystemError("Object repository release unreferenced game object [%i] [%s] [%s]", i,
                   gameObjectTypeName(object->objectType()), object->resourceName());
    // Freed first, so the object's own destructor finds its handle 0.
    object->m_handle.reset();
    m_slots[i] = deadMarker();
    delete object;
  }
  // The tables keep their blocks: the next game fills them again, and
  // handing a large block back to the allocator only to ask for it again
  // costs more than holding it.
  m_slots.truncate();
  m_free.truncate();
}

GameObject** ObjectRepository::reportDeadSlot(uint32_t index) {
  logInfo("Try to access to dead object pointer [%i]. Redirect to null ptr", int(index));
  return &m_nullEntry;
}

GameObject** ObjectRepository::reportOutOfRange(uint32_t index) {
  logError("OUT OF OBJECT ACCESS index [%i]", int(index));
  return &m_nullEntry;
}
