// The name by which objects refer to one another: a 24-bit, 1-based index
// into the object repository's table, resolved each time it is used, so a
// reference to a deleted object becomes a logged miss instead of a dangling
// pointer. The upper 8 bits carry nothing: writers store 0 there and every
// lookup, comparison and ordering ignores them.
#pragma once

#include <cstdint>

#include "objects/object_repository.h"

class GameObject;

class ObjectHandle {
 public:
  static constexpr uint32_t kIndexMask = 0x00FFFFFF;

  ObjectHandle() = default;
  // A stored handle value, as saved data holds it.
  explicit ObjectHandle(uint32_t value) : m_value(value) {}
  // The object's handle, or 0 for no object.
  explicit ObjectHandle(GameObject* object) { assign(object); }

  // Becomes the object's handle (0 for no object), silently.
  void assign(GameObject* object);
  // As assign, but no object is reported as a fault.
  void bind(GameObject* object);
  // Whether this names the object; no object is reported and compared as 0.
  bool refersTo(GameObject* object) const;
  bool differsFrom(GameObject* object) const { return !refersTo(object); }

  // The object, or null: silently for 0 or an empty table, with a logged
  // miss for an index outside the table or a freed slot.
  GameObject* get() const {
    // One unsigned test covers both ends: index 0 wraps past the count.
    const uint32_t i = index() - 1u;
    if (const ObjectRepository* repository = g_objects) {
      if (i < uint32_t(repository->count())) {
        GameObject* entry = repository->entryAt(int32_t(i));
        if (!ObjectRepository::isDeadMarker(entry)) return entry;
      }
    }
    return missed();
  }
  // The slot's address, or the null entry's under the rules of get; 0 is
  // not special here and counts as outside the table.
  GameObject** resolveSlot() const;

  uint32_t index() const { return m_value & kIndexMask; }
  // The value as it is written: the index with the upper bits cleared.
  uint32_t value() const { return index(); }
  bool isNull() const { return index() == 0; }
  void reset() { m_value = 0; }

  friend bool operator==(ObjectHandle a, ObjectHandle b) { return a.index() == b.index(); }
  friend bool operator!=(ObjectHandle a, ObjectHandle b) { return a.index() != b.index(); }
  friend bool operator<(ObjectHandle a, ObjectHandle b) { return a.index() < b.index(); }

 private:
  // The lookups that find no object: silent for 0 or an empty table, else
  // reported.
  GameObject* missed() const;

  uint32_t m_value = 0;
};
