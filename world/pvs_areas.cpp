// The block of areas and portals: reading with its count and index checks,
// writing, freeing and the deep copy a scene takes from its data.
#include "world/pvs_areas.h"

#include <algorithm>
#include <cstring>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"

namespace {

// A u32 count that the bytes left must be able to hold at `minBytes` each;
// a larger one fails the reader with a logged error.
FieldReader& readPvsCount(FieldReader& r, uint32_t& count, int32_t minBytes, const char* what) {
  uint32_t n = 0;
  r.u32(n);
  if (!r) return r;
  const int32_t left = r.remaining();
  // Dividing the bytes left avoids the overflow that n * minBytes could have. With 100 bytes left
  // and 40 per entry at most 2 fit, so a count of 3 fails. This keeps a damaged count from causing
  // a huge allocation in the callers.
  if (left < 0 || n > uint32_t(left / minBytes)) {
    logError("Can't read visibility areas: %s count %u is more than the block holds", what, n);
    return r.fail();
  }
  // Written only on success, so after a failure the caller's count keeps its starting 0.
  count = n;
  return r;
}

FieldReader& readList(FieldReader& r, IntList& list) {
  // The nested load works on the same stream, and its result is handed to the reader. A reader
  // that has already failed skips the load.
  if (r) r.add(list.load(r.stream()));
  return r;
}

FieldWriter& writeList(FieldWriter& w, const IntList& list) {
  if (w) w.add(list.save(w.stream()));
  return w;
}

FieldReader& readBox(FieldReader& r, IntersectionOBBox& box) {
  if (r) r.add(box.load(r.stream()));
  return r;
}

FieldReader& readRef(FieldReader& r, PvsObjectRef& ref) {
  if (r) r.add(ref.read(r.stream()));
  return r;
}

FieldReader& readRefs(FieldReader& r, std::vector<PvsObjectRef>& refs, const char* what) {
  uint32_t count = 0;
  readPvsCount(r, count, PvsObjectRef::kRecordBytes, what);
  if (!r) return r;
  refs.resize(count);
  // Once the reader fails, readRef does nothing for the remaining entries, which keep their
  // default values.
  for (PvsObjectRef& ref : refs) readRef(r, ref);
  return r;
}

FieldWriter& writeRefs(FieldWriter& w, const std::vector<PvsObjectRef>& refs) {
  w.u32(uint32_t(refs.size()));
  for (const PvsObjectRef& ref : refs) {
    if (w) w.add(ref.write(w.stream()));
  }
  return w;
}

// The fields come in the order in which write() puts them out; a change here needs the same change
// there, and kMinAreaBytes must not exceed the smallest record.
void readArea(FieldReader& r, PvsAreaSet& area) {
  readCutText(r, 1, area.name);
  uint32_t boxes = 0;
  readPvsCount(r, boxes, PvsAreas::kBoxBytes, "box");
  if (!r) return;
  area.boxes.resize(boxes);
  for (IntersectionOBBox& box : area.boxes) readBox(r, box);
  readList(r, area.portals);
  readRefs(r, area.excluded, "excluded object");
  readRefs(r, area.hidden, "hidden object");
}

void readPortal(FieldReader& r, PvsPortal& portal) {
  readCutText(r, 1, portal.name);
  readBox(r, portal.box);
  r.i32(portal.sideA.area);
  readList(r, portal.sideA.carried);
  r.i32(portal.sideB.area);
  readList(r, portal.sideB.carried);
  readRef(r, portal.linked);
  // An array of fixed length, so the stream holds no count for it.
  for (uint32_t& value : portal.carried) r.u32(value);
  readList(r, portal.blockedAreas);
  readList(r, portal.blockedPortals);
}

// A box set up again from another's placement and half sizes, so that its
// bounding sphere is derived afresh.
IntersectionOBBox rebuiltBox(const IntersectionOBBox& source) {
  IntersectionOBBox box;
  box.setupHalfSizes(source.transform(), source.halfSizes());
  return box;
}

bool inRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

int32_t PvsObjectRef::read(DataStream& stream) {
  FieldReader r(stream);
  char field[kNameBytes] = {};
  r.i32(index).bytes(field, int32_t(kNameBytes));
  // On a failed read the name keeps its old value.
  if (!r) return r.result();
  // The last byte is the terminator of a full field.
  name.assign(field, strnlen(field, kNameBytes - 1));
  return r.result();
}

int32_t PvsObjectRef::write(DataStream& stream) const {
  char field[kNameBytes] = {};
  // At most kNameBytes - 1 characters are copied into a zeroed field, so a longer name is cut, a
  // terminator remains and the unused bytes are written as zeros.
  std::memcpy(field, name.data(), std::min(name.size(), kNameBytes - 1));
  FieldWriter w(stream);
  w.i32(index).bytes(field, int32_t(kNameBytes));
  return w.result();
}

PvsAreaSet& PvsAreas::addArea() {
  // Areas are held by pointer, so the returned reference stays valid when the vector grows. The
  // area is constructed with this block, which is why copyFrom() also adds its areas through here.
  m_areas.push_back(std::make_unique<PvsAreaSet>(this));
  return *m_areas.back();
}

PvsPortal& PvsAreas::addPortal() {
  m_portals.push_back(std::make_unique<PvsPortal>(this));
  return *m_portals.back();
}

int32_t PvsAreas::read(DataStream& stream) {
  // Starts from an empty block, which also clears the registry.
  free();
  FieldReader r(stream);
  uint32_t areas = 0;
  readPvsCount(r, areas, kMinAreaBytes, "area");
  for (uint32_t i = 0; i < areas && r; ++i) readArea(r, addArea());
  uint32_t portals = 0;
  readPvsCount(r, portals, kMinPortalBytes, "portal");
  for (uint32_t i = 0; i < portals && r; ++i) readPortal(r, addPortal());
  // What was read before the break stays in the lists until the next read, free or copy, so
  // callers must go by the result.
  if (!r) {
    logError("Can't read visibility areas: the block breaks off at byte %i (%i areas, %i portals "
             "read)",
             int(stream.tell()), areaCount(), portalCount());
    return r.result();
  }
  // Checked only after everything is read, because areas name portals that come later in the
  // stream. A bad index gives -1 even though the bytes themselves were read in full.
  if (!checkIndices()) return -1;
  return r.result();
}

bool PvsAreas::checkIndices() const {
  const int32_t areas = areaCount();
  const int32_t portals = portalCount();
  for (const std::unique_ptr<PvsAreaSet>& area : m_areas) {
    for (int32_t index : area->portals) {
      // Valid indices run from 0 to the count minus 1: with 4 portals, 3 passes while 4 and -1 are
      // refused.
      if (inRange(index, portals)) continue;
      return logError("Can't read visibility areas: area [%s] names portal %i of %i",
                      area->name.c_str(), int(index), int(portals));
    }
  }
  for (const std::unique_ptr<PvsPortal>& portal : m_portals) {
    const PvsPortal& p = *portal;
    // Both sides must name an existing area; there is no value for an open side.
    for (int32_t index : {p.sideA.area, p.sideB.area}) {
      if (inRange(index, areas)) continue;
      return logError("Can't read visibility areas: portal [%s] joins area %i of %i",
                      p.name.c_str(), int(index), int(areas));
    }
    for (int32_t index : p.blockedAreas) {
      if (inRange(index, areas)) continue;
      return logError("Can't read visibility areas: portal [%s] blocks area %i of %i",
                      p.name.c_str(), int(index), int(areas));
    }
    for (int32_t index : p.blockedPortals) {
      if (inRange(index, portals)) continue;
      return logError("Can't read visibility areas: portal [%s] blocks portal %i of %i",
                      p.name.c_str(), int(index), int(portals));
    }
  }
  return true;
}

// Mirrors read(): a count, then the areas, then a count and the portals. Nested saves are skipped
// once the writer has failed, and the final result reports it.
int32_t PvsAreas::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(m_areas.size()));
  for (const std::unique_ptr<PvsAreaSet>& area : m_areas) {
    writeCutText(w, 1, area->name);
    w.u32(uint32_t(area->boxes.size()));
    for (const IntersectionOBBox& box : area->boxes) {
      if (w) w.add(box.save(stream));
    }
    writeList(w, area->portals);
    writeRefs(w, area->excluded);
    writeRefs(w, area->hidden);
  }
  w.u32(uint32_t(m_portals.size()));
  for (const std::unique_ptr<PvsPortal>& portal : m_portals) {
    const PvsPortal& p = *portal;
    writeCutText(w, 1, p.name);
    if (w) w.add(p.box.save(stream));
    w.i32(p.sideA.area);
    writeList(w, p.sideA.carried);
    w.i32(p.sideB.area);
    writeList(w, p.sideB.carried);
    if (w) w.add(p.linked.write(stream));
    for (uint32_t value : p.carried) w.u32(value);
    writeList(w, p.blockedAreas);
    writeList(w, p.blockedPortals);
  }
  return w.result();
}

void PvsAreas::free() {
  m_areas.clear();
  m_portals.clear();
  // copyFrom() leaves the registry alone, so this call is not interchangeable with the two clears
  // there.
  m_registry.clear();
}

void PvsAreas::copyFrom(const PvsAreas& source) {
  // Copying a block onto itself would clear the source before it is read.
  if (&source == this) return;
  // The registry stays: objects may have registered before the copy.
  m_areas.clear();
  m_portals.clear();
  for (const std::unique_ptr<PvsAreaSet>& from : source.m_areas) {
    PvsAreaSet& area = addArea();
    area.name = from->name;
    // Boxes are set up again rather than assigned, and the remaining fields are taken over as they
    // are. The indices keep their meaning because areas and portals are added in the source's
    // order.
    for (const IntersectionOBBox& box : from->boxes) area.boxes.push_back(rebuiltBox(box));
    area.portals = from->portals;
    area.excluded = from->excluded;
    area.hidden = from->hidden;
  }
  for (const std::unique_ptr<PvsPortal>& from : source.m_portals) {
    PvsPortal& portal = addPortal();
    portal.name = from->name;
    portal.box = rebuiltBox(from->box);
    portal.linked = from->linked;
    portal.sideA.area = from->sideA.area;
    portal.sideA.carried = from->sideA.carried;
    portal.sideB.area = from->sideB.area;
    portal.sideB.carried = from->sideB.carried;
    // carried is an array inside the portal, so sizeof covers all its values.
    std::memcpy(portal.carried, from->carried, sizeof portal.carried);
    portal.blockedAreas = from->blockedAreas;
    portal.blockedPortals = from->blockedPortals;
  }
}
