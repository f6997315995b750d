// The object section of a saved game: the table length, one record per live
// object grouped by kind, and the end marker. The loader re-creates each
// object through the game-world facade under its old handle.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "core/text_format.h"
#include "objects/dead_marker.h"
#include "objects/game_object.h"
#include "objects/object_loading_services.h"
#include "objects/object_repository.h"
#include "render/resource_services.h"

namespace {

// The smallest record: kind, owner, index and creation parameter, an empty
// resource name, no payload, and a link with its target, transform and an
// empty bone name.
constexpr int32_t kMinRecordBytes = 4 * 4 + 1 + 4 + 48 + 2;
// Freed slots count in the table length but have no record, so a table may
// be longer than its records can fill by this many slots whatever follows.
constexpr uint32_t kFreedSlotAllowance = 65536;

// A record refused: one line naming the record (its place in the section)
// and what was wrong, and the result to return (-1, or the stream's own
// negative result).
int32_t refuseRecord(uint32_t record, int32_t result, const char* format, ...)
    LOG_PRINTF(3, 4);
int32_t refuseRecord(uint32_t record, int32_t result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string why = formatBounded(1024, format, args);
  va_end(args);
  logSystemError("Can't load object record [%u]: %s", record, why.c_str());
  return result < 0 ? result : -1;
}

bool isKindWithoutClass(uint32_t type) {
  return type == GameObjectType_PHYSICS_MODEL || type == GameObjectType_PHYSICS_SCENE ||
         type == GameObjectType_PHYSICS_TRIGGER || type == GameObjectType_MOVIE;
}

// A record's resource name: a u8 length and that many bytes, read into a
// buffer that holds the longest with its terminator. Fails the reader, as a
// text field does, when the bytes left cannot hold the length.
void readResourceName(FieldReader& r, char (&name)[256]) {
  name[0] = 0;
  uint8_t length = 0;
  if (!r.u8(length)) return;
  const int32_t left = r.remaining();
  if (left < 0 || int32_t(length) > left) {
    r.fail();
    return;
  }
  if (length) r.bytes(name, int32_t(length));
  name[r ? length : 0] = 0;
}

constexpr int32_t kSaveKinds = int32_t(sizeof kObjectSaveOrder / sizeof kObjectSaveOrder[0]);
// Kinds 0..kKindsRanked-1 have a rank; the rest are never saved.
constexpr uint32_t kKindsRanked = GameObjectType_END;

// Each kind's place in the save order, or -1 for a kind that is not saved.
struct SaveRanks {
  int8_t of[kKindsRanked];
  constexpr SaveRanks() : of() {
    for (uint32_t kind = 0; kind < kKindsRanked; ++kind) of[kind] = -1;
    for (int32_t r = 0; r < kSaveKinds; ++r) of[kObjectSaveOrder[r]] = int8_t(r);
  }
};
constexpr SaveRanks kSaveRanks;

}  // namespace

int32_t ObjectRepository::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(uint32_t(m_slots.count()));
  // The records go kind by kind in the save order, by slot within a kind.
  // Every live object is asked its kind once (writing an object neither
  // makes nor frees others); a counting pass then lists the slots in
  // record order.
  // The objects lie apart in memory: the one a few slots ahead is asked
  // for while this one is read (a prefetch of a dead slot's marker is
  // harmless).
  constexpr int32_t kAhead = 4;
  const int32_t count = m_slots.count();
  int32_t starts[kSaveKinds + 1] = {};
  m_saveRanks.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(m_slots[i + kAhead]);
    int8_t rank = -1;
    if (isLive(m_slots[i])) {
      const uint32_t kind = m_slots[i]->objectType();
      if (kind < kKindsRanked) rank = kSaveRanks.of[kind];
    }
    m_saveRanks[size_t(i)] = rank;
    if (rank >= 0) ++starts[rank + 1];
  }
  for (int32_t r = 0; r < kSaveKinds; ++r) starts[r + 1] += starts[r];
  const int32_t saved = starts[kSaveKinds];
  m_saveOrder.resize(size_t(saved));
  for (int32_t i = 0; i < count; ++i) {
    const int8_t rank = m_saveRanks[size_t(i)];
    if (rank >= 0) m_saveOrder[size_t(starts[rank]++)] = i;
  }
  for (int32_t j = 0; j < saved && w; ++j) {
    if (j + 1 < saved) __builtin_prefetch(m_slots[m_saveOrder[size_t(j + 1)]]);
    w.add(saveGameObject(&m_slots[m_saveOrder[size_t(j)]], stream));
  }
  w.u32(GameObjectType_END);
  return w.result();
}

int32_t ObjectRepository::saveGameObject(GameObject** slot, DataStream& stream) {
  GameObject* object = *slot;
  if (!isLive(object)) return 0;
  FieldPack<16> p;
  p.u32(object->objectType())
      .u32(object->ownerHandle().value())
      .u32(object->handle().value())
      .u32(object->creationParameter());
  FieldWriter w(stream);
  w.put(p).text8(object->resourceName());
  if (!w) return w.result();
  w.add(object->save(stream));
  if (!w) return w.result();
  w.add(object->link().save(stream));
  return w.result();
}

int32_t ObjectRepository::load(DataStream& stream) {
  // Loading into a table that still holds objects would orphan them.
  if (liveCount() > 0) {
    logError("Can't load objects: object repository is not empty");
    return -1;
  }
  FieldReader r(stream);
  uint32_t slots = 0;
  if (!r.u32(slots)) {
    logSystemError("Can't load objects: the section ends before its slot count");
    return r.result();
  }
  // Handles have 24 bits: a longer table cannot come from the writer.
  if (slots > uint32_t(kMaxSlots)) {
    logSystemError("Can't load objects: slot count [%u] is more than handles can name", slots);
    return -1;
  }
  // Every slot but a freed one is filled by a record of the bytes that
  // follow; a count past that is refused before the table is sized.
  const uint32_t fillable = uint32_t(std::max(0, r.remaining()) / kMinRecordBytes);
  if (slots - std::min(slots, kFreedSlotAllowance) > fillable) {
    logSystemError(
        "Can't load objects: slot count [%u] is more than the %u records that the %i bytes "
        "after it can hold and %u freed slots",
        slots, fillable, std::max(0, r.remaining()), kFreedSlotAllowance);
    return -1;
  }
  m_free.truncate();
  if (!m_slots.assign(int32_t(slots), deadMarker())) {
    logError("Can't load objects: no memory for [%u] slots", slots);
    return -1;
  }
  m_loadRecord = 0;
  for (;;) {
    resourceProgressStep(kProgressPumpOnly, 0.0f);
    const int32_t n = loadGameObject(stream);
    if (n < 0) return n;
    if (n == 0) break;
    r.add(n);
  }
  r.add(int32_t(sizeof(uint32_t)));  // the end marker
  // Ascending, so the highest unused index is reused first.
  for (int32_t i = 0; i < m_slots.count(); ++i) {
    if (isDeadMarker(m_slots[i])) m_free.append(i);
  }
  return r.result();
}

int32_t ObjectRepository::loadGameObject(DataStream& stream) {
  const uint32_t record = ++m_loadRecord;
  FieldReader r(stream);
  uint32_t type = 0;
  if (!r.u32(type)) {
    return refuseRecord(record, r.result(), "the section ends before its kind or end marker");
  }
  if (type == GameObjectType_END) return 0;
  if (type > GameObjectType_SFMODULE) {
    logSystemError("Can't load object: save file data is broken: record [%u] has the unknown kind [%u]",
                   record, type);
    return -1;
  }
  uint32_t owner = 0, index = 0, parameter = 0;
  char name[256];
  {
    FieldUnpack<12> u(r);
    u.u32(owner).u32(index).u32(parameter);
  }
  if (!r) {
    return refuseRecord(record, r.result(),
                        "the %s record ends in its owner, index and creation parameter",
                        gameObjectTypeName(type));
  }
  readResourceName(r, name);
  if (!r) {
    return refuseRecord(record, r.result(), "the %s record ends in its resource name",
                        gameObjectTypeName(type));
  }
  if (isKindWithoutClass(type)) {
    logSystemError(" Invalid game object type. Load stream corrupted");
    return -1;
  }
  // A saved index names a slot of the saved table that no other record took.
  if (index < 1 || index > uint32_t(m_slots.count()) ||
      !isDeadMarker(m_slots[int32_t(index - 1)])) {
    return refuseRecord(record, -1, "%s [%s]: index [%u] names no unused slot of the table of %i",
                        gameObjectTypeName(type), name, index, m_slots.count());
  }
  m_requestedIndex = int32_t(index);
  GameObject* object = loadFromRecord(type, owner, parameter, name);
  // A creation that made no object leaves no request for the next one.
  m_requestedIndex = 0;
  if (!object) return -1;
  // The object's own reader explains its refusals; one it left unexplained
  // is named here.
  {
    RecordRefusal payload;
    r.add(object->load(stream));
    if (!r) {
      return payload.refuse(r.result(),
                            "Can't load object record [%u]: %s [%s] index [%u]: its saved "
                            "payload is broken",
                            record, gameObjectTypeName(type), name, index);
    }
  }
  r.add(object->link().load(stream));
  if (!r) {
    return refuseRecord(record, r.result(), "%s [%s] index [%u]: its link is broken",
                        gameObjectTypeName(type), name, index);
  }
  return r.result();
}

GameObject* ObjectRepository::loadFromRecord(uint32_t type, uint32_t owner, uint32_t parameter,
                                             const char* name) {
  ObjectLoadingService& facade = objectLoading();
  const ObjectHandle parent(owner);
  switch (type) {
    case GameObjectType_PARTICLE:
      return facade.createParticleForLoading(name, parent);
    case GameObjectType_MODEL:
      return facade.createModelForLoading(name, parent);
    case GameObjectType_SCENE:
      return facade.createSceneForLoading(name);
    case GameObjectType_TRIGGER:
      return facade.createTriggerForLoading(name, parameter, parent);
    case GameObjectType_SOUND:
      return facade.createSoundForLoading(name, parameter, parent);
    case GameObjectType_LIGHT:
      return facade.createLightForLoading(name, parent);
    case GameObjectType_DIALOG:
      return facade.createDialogForLoading(name, parent);
    case GameObjectType_SPRITE:
      return facade.createSpriteForLoading(name, parent);
    case GameObjectType_GRID:
      return facade.createGridForLoading(name, parent);
    case GameObjectType_SFMODULE:
      return facade.createSfModuleForLoading(name, parent);
    default:
      return nullptr;
  }
}
