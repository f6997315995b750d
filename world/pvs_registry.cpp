// The object registry of a PVS: models and particles register with it, keep
// for each element the areas its bounds touch and a visible flag that the
// scene camera refreshes; with the portal passage and the saved state.
#include <algorithm>
#include <cstring>

#include "core/config_store.h"
#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/game_object.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/particle.h"
#include "world/pvs_areas.h"

namespace {

// Bytes of an element record with no areas: u32 count and the visible byte.
constexpr int32_t kMinElementBytes = 4 + 1;

// Must pass before registryField or elementCountOf is called, since both cast whatever is not a
// model to Particle.
bool isRegistrable(const GameObject& object) {
  const GameObjectType kind = object.objectType();
  return kind == GameObjectType_PARTICLE || kind == GameObjectType_MODEL;
}

// The name the area and portal records are matched against.
const char* matchName(GameObject& object) {
  // An object without a handle is matched under this fixed text, so records that carry its
  // instance name are not bound to it.
  return object.handle().isNull() ? "invalid pvs object" : object.instanceName();
}

// The object's own registry-index field.
int32_t& registryField(GameObject& object) {
  // Handed out by reference, so that add stores the index and remove sets it back to -1 through
  // the same choice of field.
  if (object.objectType() == GameObjectType_MODEL) return static_cast<Model&>(object).areaIndex;
  return static_cast<Particle&>(object).visibilityIndex;
}

int32_t elementCountOf(GameObject& object) {
  if (object.objectType() == GameObjectType_MODEL) {
    return int32_t(static_cast<Model&>(object).elements.size());
  }
  return static_cast<Particle&>(object).layerCount();
}

// False when either list is empty, which lets areasOf fall through to its next test.
bool holdsAny(const IntList& areas, const IntList& among) {
  for (int32_t area : areas) {
    if (among.indexOf(area) >= 0) return true;
  }
  return false;
}

// An IntList of area indices read and checked against the area list.
FieldReader& readAreaList(FieldReader& r, IntList& list, int32_t areaCount) {
  // A reader that has already failed passes through untouched, so callers can chain lists without
  // a test between them.
  if (!r) return r;
  r.add(list.load(r.stream()));
  for (int32_t area : list) {
    // Testing r first limits a bad list to one log line. With areaCount 4 the indices 0 to 3 pass
    // and 4 fails the read.
    if (r && (area < 0 || area >= areaCount)) {
      logError("Can't read visibility state: area %i of %i", int(area), int(areaCount));
      r.fail();
    }
  }
  return r;
}

std::string& debugAreaName() {
  static std::string name;
  return name;
}

}  // namespace

bool PvsAreaSet::anyVisible(const Intersection& volume) const {
  // The boxes act as a union, so the first hit decides; an area without boxes is never visible.
  for (const IntersectionOBBox& box : boxes) {
    if (box.intersects(&volume)) return true;
  }
  return false;
}

void PvsObjectEntry::areasOf(const PvsView& view) {
  // Hiding wins over showing, and both win over the test per element. With the camera in areas 2
  // and 5, hiddenIn {5} and shownIn {2}, every flag becomes 0.
  if (holdsAny(hiddenIn, view.cameraAreas)) {
    for (PvsElementAreas& element : elements) element.visible = 0;
    return;
  }
  if (holdsAny(shownIn, view.cameraAreas)) {
    for (PvsElementAreas& element : elements) element.visible = 1;
    return;
  }
  for (PvsElementAreas& element : elements) {
    element.visible = 0;
    // An element that touches no area cannot be judged by areas, so it shows only while the camera
    // has no area information either.
    if (element.areas.empty()) {
      element.visible = view.noAreaInfo;
      continue;
    }
    // One visible area is enough: for areas {1, 4} with only area 4 set in the view, the flag
    // becomes 1. An index beyond the view's bytes counts as not visible.
    for (int32_t area : element.areas) {
      if (view.areaIsVisible(area)) {
        element.visible = 1;
        break;
      }
    }
  }
}

int32_t PvsObjectEntry::write(DataStream& stream) const {
  FieldWriter w(stream);
  // The order of the fields is the saved format: handle, element count, each element's areas and
  // flag, then hiddenIn and shownIn. readBody has to follow any change made here.
  w.u32(handle.value()).u32(uint32_t(elements.size()));
  for (const PvsElementAreas& element : elements) {
    // The list writes to the stream itself, not through the writer, so an earlier failure is
    // tested for first and the result is added to the writer's total.
    if (w) w.add(element.areas.save(stream));
    w.u8(element.visible);
  }
  if (w) w.add(hiddenIn.save(stream));
  if (w) w.add(shownIn.save(stream));
  return w.result();
}

int32_t PvsObjectEntry::read(DataStream& stream, int32_t areaCount) {
  FieldReader r(stream);
  uint32_t value = 0;
  // The handle is read apart from the body because readState has to see its value before it knows
  // whether a body follows.
  if (!r.u32(value)) return r.result();
  r.add(readBody(stream, value, areaCount));
  return r.result();
}

int32_t PvsObjectEntry::readBody(DataStream& stream, uint32_t handleValue, int32_t areaCount) {
  FieldReader r(stream);
  uint32_t count = 0;
  // The element count, refused when the bytes left cannot hold that many
  // empty element records.
  if (!r.u32(count)) return r.result();
  const int32_t left = r.remaining();
  // Refused before anything is allocated or the entry is changed. With 23 bytes left, 23 / 5 gives
  // 4, so a count of 4 passes and 5 fails. The sign is tested first because a negative value cast
  // to unsigned would admit huge counts.
  if (left < 0 || count > uint32_t(left / kMinElementBytes)) return r.fail().result();
  handle = ObjectHandle(handleValue);
  elements.resize(count);
  for (PvsElementAreas& element : elements) {
    readAreaList(r, element.areas, areaCount);
    uint8_t visible = 0;
    r.u8(visible);
    // Any non-zero byte is loaded as 1.
    element.visible = visible ? 1 : 0;
  }
  readAreaList(r, hiddenIn, areaCount);
  readAreaList(r, shownIn, areaCount);
  return r.result();
}

void PvsObjectEntry::reset() {
  handle.reset();
  elements.clear();
  hiddenIn.release();
  shownIn.release();
  // The slot stays counted but entry() and the searches now skip it, so the indices of later
  // objects do not shift.
  m_held = false;
}

PvsElementList& PvsElementList::operator=(const PvsElementList& other) {
  // Without this test resize(0) would wipe the source before it is copied.
  if (this == &other) return *this;
  resize(0);
  if (other.m_count > kInline) {
    m_spill = other.m_spill;
  } else {
    for (size_t i = 0; i < other.m_count; ++i) m_inline[i] = other.m_inline[i];
  }
  m_count = other.m_count;
  return *this;
}

PvsElementList& PvsElementList::operator=(PvsElementList&& other) noexcept {
  if (this == &other) return *this;
  resize(0);
  if (other.m_count > kInline) {
    m_spill = std::move(other.m_spill);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly; the source ends
    // as a valid empty list.
    other.m_spill.clear();
  } else {
    for (size_t i = 0; i < other.m_count; ++i) {
      m_inline[i] = std::move(other.m_inline[i]);
      // The source's count drops to 0 below, so its inline records must be blank again to keep the
      // rule that unused ones are empty.
      other.m_inline[i] = PvsElementAreas();
    }
  }
  m_count = other.m_count;
  other.m_count = 0;
  return *this;
}

void PvsElementList::resize(size_t n) {
  if (n == m_count) return;
  if (m_count <= kInline) {
    if (n <= kInline) {
      // Runs only when shrinking: dropped records are blanked now, so that a later growth finds
      // them empty.
      for (size_t i = n; i < m_count; ++i) m_inline[i] = PvsElementAreas();
    } else {
      // Going from 2 records to 5, both inline ones move to the block, their places are blanked
      // and three empty ones follow. data() picks its storage by m_count, which is why the count
      // changes last.
      m_spill.reserve(n);
      for (size_t i = 0; i < m_count; ++i) {
        m_spill.push_back(std::move(m_inline[i]));
        m_inline[i] = PvsElementAreas();
      }
      m_spill.resize(n);
    }
  } else if (n > kInline) {
    m_spill.resize(n);
  } else {
    // Going from 5 records to 1, only the first moves back. The other inline place is already
    // empty, blanked when the records left for the block.
    for (size_t i = 0; i < n; ++i) m_inline[i] = std::move(m_spill[i]);
    // Swapping with a temporary gives the memory back, which clear() would not promise.
    std::vector<PvsElementAreas>().swap(m_spill);
  }
  m_count = n;
}

PvsObjectEntry& PvsObjectRegistry::appendSlot() {
  // True when every block is full: at 64 entries in one block a second is made, and index 64
  // becomes entry 0 of block 1.
  if (size_t(m_count) == m_chunks.size() << kChunkShift) {
    // Default-initialised: every entry's own initialisers set it up.
    m_chunks.push_back(std::unique_ptr<Chunk>(new Chunk));
  }
  // The slot is not cleared here, so whoever lowers m_count must reset the slot given up first, as
  // readState does.
  return slotAt(m_count++);
}

void PvsObjectRegistry::clear() {
  // Ends the life of every entry, so pointers from entry() must not outlive this call. The
  // objects' own index fields are not touched.
  m_chunks.clear();
  m_count = 0;
}

bool PvsObjectRegistry::add(GameObject& object) {
  // An object without a handle never matches an entry (whose handle then is
  // null too, or names another object).
  const uint32_t own = object.handle().index();
  if (own != 0) {
    for (int32_t i = 0; i < m_count; ++i) {
      const PvsObjectEntry& slot = slotAt(i);
      if (slot.m_held && slot.handle.index() == own) {
        return logError("Can't register object [%s] in PVS: already exist",
                        object.instanceName());
      }
    }
  }
  if (!isRegistrable(object)) {
    return logError("Invalid object type for PVS: [%s(%s)]",
                    gameObjectTypeName(object.objectType()), object.instanceName());
  }
  // Taken before appendSlot, so it is the position the new slot will get.
  const int32_t index = count();
  registryField(object) = index;
  const char* name = matchName(object);

  PvsObjectEntry& entry = appendSlot();
  entry.m_held = true;
  entry.handle.assign(&object);
  // A negative count would turn into a huge size without the max.
  entry.elements.resize(size_t(std::max(elementCountOf(object), 0)));
  for (int32_t a = 0; a < m_pvs.areaCount(); ++a) {
    for (const PvsObjectRef& ref : m_pvs.area(a).hidden) {
      if (ref.name == name) {
        entry.hiddenIn.append(a);
        // One match per area is enough, so hiddenIn lists each area once, in rising order.
        break;
      }
    }
  }

  // The records must carry the index before setAreaState runs, because it recognises excluded
  // areas by index and not by name.
  for (int32_t a = 0; a < m_pvs.areaCount(); ++a) {
    PvsAreaSet& area = m_pvs.area(a);
    for (std::vector<PvsObjectRef>* refs : {&area.excluded, &area.hidden}) {
      for (PvsObjectRef& ref : *refs) {
        if (ref.name != name) continue;
        ref.index = index;
        break;
      }
    }
  }
  for (int32_t p = 0; p < m_pvs.portalCount(); ++p) {
    PvsObjectRef& linked = m_pvs.portal(p).linked;
    if (linked.name == name) linked.index = index;
  }
  // The visible flags keep their initial 0 until a later refresh from a view.
  setAreaState(index, false);
  return true;
}

void PvsObjectRegistry::remove(GameObject& object) {
  if (!isRegistrable(object)) {
    logError("Invalid object type for PVS: [%s(%s)]", gameObjectTypeName(object.objectType()),
             object.instanceName());
    return;
  }
  int32_t& field = registryField(object);
  // Copied before the field is overwritten through the reference.
  int32_t index = field;
  field = -1;
  // A field that names another object's slot (or none, or was lost) does
  // not delete that entry: the object's own slot is looked up instead.
  const PvsObjectEntry* held = entry(index);
  if (!held || !held->handle.refersTo(&object)) index = indexOf(object);
  // Unbound records also hold -1, so going on with -1 would match them in the loops below.
  if (index < 0) return;
  for (int32_t a = 0; a < m_pvs.areaCount(); ++a) {
    PvsAreaSet& area = m_pvs.area(a);
    for (std::vector<PvsObjectRef>* refs : {&area.excluded, &area.hidden}) {
      for (PvsObjectRef& ref : *refs) {
        // Matched by index, with the name left in place, so a later object of the same name can be
        // bound again by add.
        if (ref.index != index) continue;
        ref.index = -1;
        break;
      }
    }
  }
  for (int32_t p = 0; p < m_pvs.portalCount(); ++p) {
    PvsObjectRef& linked = m_pvs.portal(p).linked;
    if (linked.index == index) linked.index = -1;
  }
  // Emptied, not erased: after slot 1 of 0 to 2 is removed, the next registration gets index 3.
  if (index < count()) slotAt(index).reset();
}

void PvsObjectRegistry::setAreaState(int32_t index, bool updateVisibility) {
  PvsObjectEntry* entry = this->entry(index);
  if (!entry) return;
  // The object does not change while its areas are recomputed: resolved
  // once, as each area would resolve it.
  GameObject* object = entry->handle.isNull() ? nullptr : entry->handle.get();
  Model* model = nullptr;
  Particle* particle = nullptr;
  if (object && object->objectType() == GameObjectType_MODEL) model = static_cast<Model*>(object);
  if (object && object->objectType() == GameObjectType_PARTICLE) {
    particle = static_cast<Particle*>(object);
  }
  if (model || particle) {
    // A loaded entry may list another number of elements than its object
    // has now; neither side is indexed past its end.
    entry->elements.resize(size_t(std::max(elementCountOf(*object), 0)));
  }
  const int32_t elements = int32_t(entry->elements.size());
  for (int32_t a = 0; a < m_pvs.areaCount(); ++a) {
    const PvsAreaSet& area = m_pvs.area(a);
    bool excluded = false;
    for (const PvsObjectRef& ref : area.excluded) excluded = excluded || ref.index == index;
    // An excluded area is skipped whole, neither added to the elements' lists nor taken out of
    // them.
    if (excluded || !object) continue;
    if (!model && !particle) {
      logError("Can't update PVS areas for object [%s(%s)]",
               gameObjectTypeName(object->objectType()), object->instanceName());
      continue;
    }
    for (int32_t e = 0; e < elements; ++e) {
      bool hit = false;
      if (model) {
        const ModelElement* element = model->elements[size_t(e)].get();
        // A missing element leaves hit false, so the area is taken out of its list.
        if (element) {
          const IntersectionOBBox& bounds = element->current().box;
          for (const IntersectionOBBox& box : area.boxes) {
            // The assignment is intended: it keeps the result for the update below and stops at
            // the first box that meets.
            if ((hit = box.intersects(&bounds))) break;
          }
        }
      } else {
        for (const IntersectionOBBox& box : area.boxes) {
          if ((hit = particle->layerBoundsIntersect(e, box))) break;
        }
      }
      // Only area a is touched in the set, so repeated calls add no duplicates.
      if (hit) {
        entry->elements[size_t(e)].include(a);
      } else {
        entry->elements[size_t(e)].exclude(a);
      }
    }
  }
  if (updateVisibility && m_pvs.cameraView()) entry->areasOf(*m_pvs.cameraView());
}

int32_t PvsObjectRegistry::indexOf(GameObject& object) const {
  const uint32_t own = object.handle().index();
  // Objects without a handle all share index 0, which identifies none of them.
  if (own == 0) return -1;
  for (int32_t i = 0; i < m_count; ++i) {
    const PvsObjectEntry& slot = slotAt(i);
    if (slot.m_held && slot.handle.index() == own) return i;
  }
  return -1;
}

bool PvsObjectRegistry::elementVisible(int32_t index, int32_t element) const {
  // Before any camera walked the areas every area counts as visible.
  if (!m_pvs.cameraView()) return true;
  const PvsObjectEntry* entry = this->entry(index);
  if (!entry || element < 0 || element >= int32_t(entry->elements.size())) return true;
  return entry->elements[size_t(element)].visible != 0;
}

void PvsObjectRegistry::refreshAll(const PvsView& view) {
  for (int32_t i = 0; i < m_count; ++i) {
    PvsObjectEntry& slot = slotAt(i);
    if (slot.m_held) slot.areasOf(view);
  }
}

bool PvsAreas::isAreaVisible(int32_t portalIndex) const {
  // An index outside the list is closed, whereas a portal whose link is unbound or emptied is
  // open.
  if (portalIndex < 0 || portalIndex >= portalCount()) return false;
  const PvsObjectEntry* entry = m_registry.entry(portal(portalIndex).linked.index);
  if (!entry || entry->handle.isNull()) return true;
  GameObject* object = entry->handle.get();
  if (!object || object->objectType() != GameObjectType_MODEL) return true;
  return static_cast<Model*>(object)->isAnimating();
}

int32_t PvsAreas::writeState(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(write(stream));
  w.u32(uint32_t(m_registry.count()));
  for (int32_t i = 0; i < m_registry.count(); ++i) {
    const PvsObjectEntry& slot = m_registry.slotAt(i);
    if (!slot.m_held) {
      // Emptied slots are written too, so that each later slot gets its old index back on reading.
      w.u32(0);
    } else if (w) {
      w.add(slot.write(stream));
    }
  }
  return w.result();
}

int32_t PvsAreas::readState(DataStream& stream) {
  FieldReader r(stream);
  r.add(read(stream));
  uint32_t slots = 0;
  // Four bytes is the least a slot takes, that of an emptied one.
  r.count(slots, 4);
  // Rounds up to whole blocks: 65 slots give (65 + 63) >> 6 = 2. Only room for the block pointers
  // is reserved.
  if (r) m_registry.m_chunks.reserve((size_t(slots) + PvsObjectRegistry::kChunkEntries - 1) >>
                                      PvsObjectRegistry::kChunkShift);
  // Taken after the areas were read, since the entries' area indices are checked against the new
  // list.
  const int32_t areas = areaCount();
  for (uint32_t i = 0; i < slots && r; ++i) {
    uint32_t value = 0;
    if (r.remaining() < 4) {
      r.fail();
      break;
    }
    r.u32(value);
    // An emptied slot is its zero handle alone.
    PvsObjectEntry& slot = m_registry.appendSlot();
    // The slot stays counted but not held, which keeps the numbering of those after it.
    if (value == 0) continue;
    r.add(slot.readBody(stream, value, areas));
    if (r) {
      slot.m_held = true;
    } else {
      // A half-read slot is cleared and then given back, so the count covers complete slots only
      // and appendSlot can hand this one out again.
      slot.reset();
      --m_registry.m_count;
    }
  }
  if (!r) {
    logError("Can't read visibility state: it breaks off at byte %i (%i slots read)",
             int(stream.tell()), m_registry.count());
  }
  return r.result();
}

void readPvsSettings() {
  // Without a configuration the name becomes empty, replacing any earlier value.
  debugAreaName() = g_config ? g_config->readString("debug", "debug_area_name", "") : "";
}

// The reference stays valid, and a later readPvsSettings changes the text seen through it.
const std::string& pvsDebugAreaName() { return debugAreaName(); }
