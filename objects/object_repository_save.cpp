// The object section of a saved game: the table length, one record per live
// object grouped by kind, and the end marker. The loader re-creates each
// object through the game-world facade under its old handle.
#include <cstring>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "objects/game_object.h"
#include "objects/object_loading_services.h"
#include "objects/object_repository.h"
#include "render/resource_services.h"

namespace {

// A record that is refused, or that ends before its fields do: the message
// and the result to return (-1, or the stream's own negative result).
int32_t brokenData(int32_t result = -1) {
  logSystemError("Can't load object: save file data is broken");
  return result;
}

bool isKindWithoutClass(uint32_t type) {
  return type == GameObjectType_PHYSICS_MODEL || type == GameObjectType_PHYSICS_SCENE ||
         type == GameObjectType_PHYSICS_TRIGGER || type == GameObjectType_MOVIE;
}

GameObject* deadMarker() { return reinterpret_cast<GameObject*>(ObjectRepository::kDeadMarker); }

}  // namespace

int32_t ObjectRepository::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(uint32_t(m_slots.count()));
  // The kind of every slot is asked once, not once per kind of the order
  // (writing an object neither makes nor frees others).
  // The objects lie apart in memory: the one a few slots ahead is asked
  // for while this one is read (a prefetch of a dead slot's marker is
  // harmless).
  constexpr int32_t kAhead = 4;
  const int32_t count = m_slots.count();
  std::vector<uint32_t> kinds(size_t(count), GameObjectType_END);
  for (int32_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(m_slots[i + kAhead]);
    if (isLive(m_slots[i])) kinds[size_t(i)] = m_slots[i]->objectType();
  }
  for (GameObjectType type : kObjectSaveOrder) {
    for (int32_t i = 0; i < count && w; ++i) {
      if (kinds[size_t(i)] != uint32_t(type)) continue;
      if (i + 1 < count && kinds[size_t(i + 1)] == uint32_t(type)) {
        __builtin_prefetch(m_slots[i + 1]);
      }
      w.add(saveGameObject(&m_slots[i], stream));
    }
    if (!w) break;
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
  if (!r.u32(slots)) return brokenData(r.result());
  // Handles have 24 bits: a longer table cannot come from the writer.
  if (slots > uint32_t(kMaxSlots)) return brokenData();
  m_free.release();
  if (!m_slots.resize(int32_t(slots))) {
    logError("Can't load objects: no memory for [%u] slots", slots);
    return -1;
  }
  for (GameObject*& entry : m_slots) entry = deadMarker();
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
  FieldReader r(stream);
  uint32_t type = 0;
  if (!r.u32(type)) return brokenData(r.result());
  if (type == GameObjectType_END) return 0;
  if (type > GameObjectType_SFMODULE) return brokenData();
  uint32_t owner = 0, index = 0, parameter = 0;
  std::string name;
  {
    FieldUnpack<12> u(r);
    u.u32(owner).u32(index).u32(parameter);
  }
  r.text8(name);
  if (!r) return brokenData(r.result());
  if (isKindWithoutClass(type)) {
    logSystemError(" Invalid game object type. Load stream corrupted");
    return -1;
  }
  // A saved index names a slot of the saved table that no other record took.
  if (index < 1 || index > uint32_t(m_slots.count()) ||
      !isDeadMarker(m_slots[int32_t(index - 1)])) {
    return brokenData();
  }
  m_requestedIndex = int32_t(index);
  GameObject* object = loadFromRecord(type, owner, parameter, name.c_str());
  // A creation that made no object leaves no request for the next one.
  m_requestedIndex = 0;
  if (!object) return -1;
  r.add(object->load(stream));
  if (r) r.add(object->link().load(stream));
  if (!r) return brokenData(r.result());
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
