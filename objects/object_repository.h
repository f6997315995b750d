// The one table of live game objects. Every `GameObject` takes a slot when it
// is built and gives it back when it is destroyed; others name it only by its
// slot's handle. The table also writes and reads the object section of a
// saved game, re-creating each object under its old handle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/grow_array.h"
#include "objects/game_object_type.h"

class DataStream;
class GameObject;

class ObjectRepository {
 public:
  // What a freed slot holds instead of a pointer. It is only ever compared,
  // never dereferenced.
  static constexpr uintptr_t kDeadMarker = 0xDEADFDFD;
  // Handles hold a 24-bit index; a table never grows to that many slots.
  static constexpr int32_t kMaxSlots = 0x00FFFFFF;

  ObjectRepository() = default;
  ~ObjectRepository();
  ObjectRepository(const ObjectRepository&) = delete;
  ObjectRepository& operator=(const ObjectRepository&) = delete;

  // Enters the object; its 1-based index, or 0 when it was not entered (a
  // requested index outside the table or on a slot in use, no memory).
  // Called only by the `GameObject` constructor.
  int32_t registerObject(GameObject* object);
  // Takes the object out of its slot. `destroyedName` is what a report names
  // the object by when its own name is no longer there to ask for (its
  // subclass has already been destroyed).
  void Obj_FREE(GameObject* object, const char* destroyedName = nullptr);
  // Releases and deletes every object still registered and empties the
  // table, holding the sound system's lock while it walks.
  void releaseAll();

  // The object section of a saved game; bytes moved or the first negative
  // result of the stream or of an object.
  int32_t save(DataStream& stream);
  int32_t load(DataStream& stream);
  int32_t saveGameObject(GameObject** slot, DataStream& stream);
  // One record; 0 at the end marker.
  int32_t loadGameObject(DataStream& stream);

  // The next registration takes this 1-based index (0: none).
  void setRequestedIndex(int32_t index) { m_requestedIndex = index; }
  int32_t requestedIndex() const { return m_requestedIndex; }

  int32_t count() const { return m_slots.count(); }
  int32_t freeCount() const { return m_free.count(); }
  // The number of slots holding an object.
  int32_t liveCount() const;

  static bool isDeadMarker(const GameObject* entry) {
    return reinterpret_cast<uintptr_t>(entry) == kDeadMarker;
  }
  static bool isLive(const GameObject* entry) { return entry && !isDeadMarker(entry); }

  // The slot of a 1-based index, or the null entry: an index outside the
  // table logs "OUT OF OBJECT ACCESS", a freed slot the dead-object message.
  // Dereferencing the result always gives the object or null.
  GameObject** resolve(uint32_t index) {
    if (index - 1u < uint32_t(m_slots.count())) {
      GameObject** slot = &m_slots[int32_t(index - 1u)];
      if (!isDeadMarker(*slot)) return slot;
      return reportDeadSlot(index);
    }
    return reportOutOfRange(index);
  }
  // The live object of a 1-based index, or null, without a message: for
  // holders to whom a vanished object simply means none.
  GameObject* liveObject(uint32_t index) const {
    if (index - 1u >= uint32_t(m_slots.count())) return nullptr;
    GameObject* entry = m_slots[int32_t(index - 1u)];
    return isLive(entry) ? entry : nullptr;
  }
  GameObject** nullEntry() { return &m_nullEntry; }
  // The raw slot content (an object, null or the dead marker); no checks.
  GameObject* entryAt(int32_t slot) const { return m_slots[slot]; }

 private:
  GameObject** reportDeadSlot(uint32_t index);
  GameObject** reportOutOfRange(uint32_t index);
  GameObject* loadFromRecord(uint32_t type, uint32_t owner, uint32_t parameter, const char* name);

  // Always null: failed lookups hand out its address.
  GameObject* m_nullEntry = nullptr;
  GrowArray<GameObject*> m_slots;
  // 0-based slot indices that may be reused, the most recently freed last.
  IntList m_free;
  int32_t m_requestedIndex = 0;
  // The records read by the current load so far, which messages count by.
  uint32_t m_loadRecord = 0;
  // Scratch of save: each slot's place in the save order of kinds, and the
  // slots in record order; kept so that saving again allocates nothing.
  std::vector<int8_t> m_saveRanks;
  std::vector<int32_t> m_saveOrder;
};

extern ObjectRepository* g_objects;

// Sets the repository's pending requested index aside for its lifetime and
// puts it back afterwards. The loader asks for a saved index on behalf of
// one record's object; what a creator does before it makes that object
// (finding the resource, loading its header) may make other objects on the
// way, such as the interface module a particle effect opens for its frames.
// Held aside, the index is left for the record's object and those others
// take slots of their own.
class RequestedIndexHold {
 public:
  RequestedIndexHold() : m_index(g_objects ? g_objects->requestedIndex() : 0) {
    if (g_objects) g_objects->setRequestedIndex(0);
  }
  ~RequestedIndexHold() {
    if (g_objects) g_objects->setRequestedIndex(m_index);
  }
  RequestedIndexHold(const RequestedIndexHold&) = delete;
  RequestedIndexHold& operator=(const RequestedIndexHold&) = delete;

 private:
  int32_t m_index;
};
