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

class DataStream;
class FieldReader;
class FieldWriter;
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

class PvsAreas {
 public:
  // The fewest bytes an area and a portal record take (all lists empty,
  // empty name), for the count checks.
  static constexpr int32_t kMinAreaBytes = 1 + 4 * 4;
  static constexpr int32_t kMinPortalBytes = 1 + 112 + 4 + 4 + 4 + 4 + 132 + 12 + 4 + 4;
  static constexpr int32_t kBoxBytes = 112;

  PvsAreas() = default;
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
  // Deletes every area and portal.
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

 private:
  // False (logged) when a stored area or portal index lies outside the
  // lists.
  bool checkIndices() const;

  std::vector<std::unique_ptr<PvsAreaSet>> m_areas;
  std::vector<std::unique_ptr<PvsPortal>> m_portals;
};
