// The visibility areas of a scene: named areas made of oriented boxes,
// joined by portals. A scene data file carries them as its last block; a
// scene copies them from its data when it is initialised. The object
// registry and the camera walk build on the lists kept here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/grow_array.h"
#include "objects/intersection_obbox.h"
#include "objects/object_handle.h"

class DataStream;
class FieldReader;
class FieldWriter;
class GameObject;
class Intersection;
class PvsAreas;

// A game object named in an area or portal record: its registry index (-1
// while no object of that name is registered) and its name (at most 127
// characters). Stored as 132 bytes: i32 index, then the name zero-filled
// to 128 bytes.
struct PvsObjectRef {
  static constexpr int32_t kRecordBytes = 132;
  static constexpr size_t kNameBytes = 128;

  int32_t index = -1;
  std::string name;

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

// One area: its boxes, the portals that lead out of it and the objects it
// excludes or hides.
class PvsAreaSet {
 public:
  explicit PvsAreaSet(PvsAreas* owner) : m_owner(owner) {}

  PvsAreas* owner() const { return m_owner; }

  std::string name;
  std::vector<IntersectionOBBox> boxes;
  IntList portals;
  std::vector<PvsObjectRef> excluded;
  std::vector<PvsObjectRef> hidden;

  // Whether any box of the area meets the volume.
  bool anyVisible(const Intersection& volume) const;

 private:
  PvsAreas* m_owner;
};

// One side of a portal: the area it opens into and a list that is carried
// with it.
struct PvsPortalSide {
  int32_t area = 0;
  IntList carried;
};

class PvsPortal {
 public:
  explicit PvsPortal(PvsAreas* owner) : m_owner(owner) {}

  PvsAreas* owner() const { return m_owner; }

  std::string name;
  IntersectionOBBox box;
  PvsObjectRef linked;  // an empty name links nothing
  PvsPortalSide sideA;
  PvsPortalSide sideB;
  uint32_t carried[3] = {0, 0, 0};
  IntList blockedAreas;
  IntList blockedPortals;

 private:
  PvsAreas* m_owner;
};

// What a scene camera sees of one scene's areas: a byte per area (set when
// the area is visible), the areas that hold the camera, and whether the
// camera has no area information at all.
struct PvsView {
  std::vector<uint8_t> areaVisible;
  IntList cameraAreas;
  uint8_t noAreaInfo = 1;

  bool areaIsVisible(int32_t area) const {
    return area >= 0 && area < int32_t(areaVisible.size()) && areaVisible[size_t(area)] != 0;
  }
};

// One element of a registered object (a model element or a particle layer):
// the areas its bounds touch, kept as a set, and its visible flag.
struct PvsElementAreas {
  IntList areas;
  uint8_t visible = 0;

  void include(int32_t area) {
    if (areas.indexOf(area) < 0) areas.append(area);
  }
  // The last value takes the freed place.
  void exclude(int32_t area) {
    const int32_t at = areas.indexOf(area);
    if (at < 0) return;
    areas[at] = areas[areas.count() - 1];
    areas.resize(areas.count() - 1);
  }
};

// The element records of one registered object, in element order. The
// first kInline live inside the entry itself; an object with more keeps
// all of them in a block of their own.
class PvsElementList {
 public:
  static constexpr size_t kInline = 2;

  PvsElementList() = default;
  PvsElementList(const PvsElementList& other) { *this = other; }
  PvsElementList& operator=(const PvsElementList& other);
  PvsElementList(PvsElementList&& other) noexcept { *this = std::move(other); }
  PvsElementList& operator=(PvsElementList&& other) noexcept;

  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  PvsElementAreas* data() { return m_count > kInline ? m_spill.data() : m_inline; }
  const PvsElementAreas* data() const {
    return m_count > kInline ? m_spill.data() : m_inline;
  }
  PvsElementAreas& operator[](size_t i) { return data()[i]; }
  const PvsElementAreas& operator[](size_t i) const { return data()[i]; }
  PvsElementAreas* begin() { return data(); }
  PvsElementAreas* end() { return data() + m_count; }
  const PvsElementAreas* begin() const { return data(); }
  const PvsElementAreas* end() const { return data() + m_count; }

  // Keeps the first n records; new ones are empty and not visible.
  void resize(size_t n);
  void clear() { resize(0); }

 private:
  // The unused inline records are always empty, so that growing inside
  // them needs no reset.
  PvsElementAreas m_inline[kInline];
  std::vector<PvsElementAreas> m_spill;
  size_t m_count = 0;
};

// One registered object: its handle, one record per element in element
// order, the areas that hide it whole and those that show it whole.
class PvsObjectEntry {
 public:
  ObjectHandle handle;
  PvsElementList elements;
  IntList hiddenIn;
  IntList shownIn;

  // Refreshes the visible flags from a camera's view.
  void areasOf(const PvsView& view);

  // The saved form, handle first: the bytes moved, or the first negative
  // result. The reader refuses counts the bytes left cannot hold and area
  // indices outside 0..areaCount-1.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream, int32_t areaCount);

 private:
  friend class PvsObjectRegistry;
  friend class PvsAreas;

  // The saved form after the handle, whose value the caller has read.
  int32_t readBody(DataStream& stream, uint32_t handleValue, int32_t areaCount);
  // Back to a default entry, its memory given back.
  void reset();

  // Whether a registered object holds the slot.
  bool m_held = false;
};

// The registered models and particles of one PVS, indexed by registry
// index. Registration appends; removal empties the slot for good, so an
// index is never given twice while the scene lives.
class PvsObjectRegistry {
 public:
  explicit PvsObjectRegistry(PvsAreas& pvs) : m_pvs(pvs) {}

  // A model or particle registered, its index stored in its own field and
  // its areas computed; false (logged) for a second registration or
  // another kind.
  bool add(GameObject& object);
  void remove(GameObject& object);
  // Recomputes the areas of the entry's elements and, when asked and a
  // camera view is set, their visible flags.
  void setAreaState(int32_t index, bool updateVisibility);

  int32_t count() const { return m_count; }
  // Null for an index outside the registry and for an emptied slot. An
  // entry keeps its address while the registry holds it.
  PvsObjectEntry* entry(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    PvsObjectEntry& slot = slotAt(index);
    return slot.m_held ? &slot : nullptr;
  }
  // The slot that holds the object, or -1.
  int32_t indexOf(GameObject& object) const;
  // The element's visible flag; true for an index or element not held.
  bool elementVisible(int32_t index, int32_t element) const;
  // Refreshes every entry from the view.
  void refreshAll(const PvsView& view);
  void clear();

 private:
  friend class PvsAreas;

  // The entries live in fixed blocks, so that registering never moves the
  // ones before and a whole registry takes a few allocations, not one per
  // object.
  static constexpr int32_t kChunkShift = 6;
  static constexpr int32_t kChunkEntries = 1 << kChunkShift;
  struct Chunk {
    PvsObjectEntry entries[kChunkEntries];
  };

  PvsObjectEntry& slotAt(int32_t index) const {
    return m_chunks[size_t(index >> kChunkShift)]->entries[index & (kChunkEntries - 1)];
  }
  // A new default slot at the end (not yet held).
  PvsObjectEntry& appendSlot();

  PvsAreas& m_pvs;
  std::vector<std::unique_ptr<Chunk>> m_chunks;
  int32_t m_count = 0;
};

class PvsAreas {
 public:
  // The fewest bytes an area and a portal record take (all lists empty,
  // empty name), for the count checks.
  static constexpr int32_t kMinAreaBytes = 1 + 4 * 4;
  static constexpr int32_t kMinPortalBytes = 1 + 112 + 4 + 4 + 4 + 4 + 132 + 12 + 4 + 4;
  static constexpr int32_t kBoxBytes = 112;

  PvsAreas() : m_registry(*this) {}
  ~PvsAreas() { free(); }
  PvsAreas(const PvsAreas&) = delete;
  PvsAreas& operator=(const PvsAreas&) = delete;

  // Replaces the areas and portals with those of a block, read in file
  // order: the bytes read, or the first negative result (what was read
  // stays until the owner frees it). A count
  // that the bytes left cannot hold, and an area or portal index outside
  // the block's lists, fail the read with a logged error.
  int32_t read(DataStream& stream);
  // The block form of the areas and portals: the bytes written, or the first
  // negative result.
  int32_t write(DataStream& stream) const;
  // Deletes every area, portal and registry entry.
  void free();
  // Replaces this PVS's areas and portals with a deep copy of the source's;
  // each box is set up again from the source box's transform and half sizes.
  void copyFrom(const PvsAreas& source);

  int32_t areaCount() const { return int32_t(m_areas.size()); }
  int32_t portalCount() const { return int32_t(m_portals.size()); }
  PvsAreaSet& area(int32_t i) { return *m_areas[size_t(i)]; }
  const PvsAreaSet& area(int32_t i) const { return *m_areas[size_t(i)]; }
  PvsPortal& portal(int32_t i) { return *m_portals[size_t(i)]; }
  const PvsPortal& portal(int32_t i) const { return *m_portals[size_t(i)]; }
  // A new empty area or portal at the end of its list.
  PvsAreaSet& addArea();
  PvsPortal& addPortal();

  PvsObjectRegistry& registry() { return m_registry; }
  const PvsObjectRegistry& registry() const { return m_registry; }
  // Whether the portal lets a view through: always, unless it is linked to
  // a registered model, which opens it only while it animates.
  bool isAreaVisible(int32_t portalIndex) const;
  // The block, then the registry slots (a u32 0 for an emptied one): the
  // bytes moved, or the first negative result. Reading replaces areas,
  // portals and registry.
  int32_t writeState(DataStream& stream) const;
  int32_t readState(DataStream& stream);
  // The view of the scene's current camera, which visible flags are
  // refreshed from; null until a camera walks the areas.
  const PvsView* cameraView() const { return m_viewSet ? &m_view : nullptr; }
  // The view for the current camera to fill; from then on it is set.
  PvsView& viewForCamera() {
    m_viewSet = true;
    return m_view;
  }

 private:
  // False (logged) when a stored area or portal index lies outside the
  // lists.
  bool checkIndices() const;

  std::vector<std::unique_ptr<PvsAreaSet>> m_areas;
  std::vector<std::unique_ptr<PvsPortal>> m_portals;
  PvsObjectRegistry m_registry;
  PvsView m_view;
  bool m_viewSet = false;
};

// Reads the PVS keys of the configuration; nothing depends on them.
void readPvsSettings();
// The last value of section "debug", key "debug_area_name".
const std::string& pvsDebugAreaName();
