// The poses of one waypoint resource: the ".wp" layout, the text source and
// the kind's header reader.
#include "world/waypoint_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_record.h"
#include "geometry/zelk_pose.h"

namespace {

// The smallest binary pose record: magic, type, an empty name and the
// transform.
constexpr int32_t kWaypointListMinPoseBytes = 4 + 4 + 1 + 48;

// Compares bytes, so "Z" sorts before "a". The searches in readText and find both depend on the
// list being in this order.
bool waypointNameBefore(const std::unique_ptr<ZelkPose>& pose, const char* name) {
  return std::strcmp(pose->name(), name) < 0;
}

class WaypointListReader final : public WorldDataReader<WaypointDataInstance> {
 public:
  int32_t readHeader(const char* name, DataStream& stream,
                     ResourceHolder<WaypointDataInstance>& holder) override {
    return readWaypointData(name, stream, holder);
  }
};

// One static instance, so that uninstallWaypointDataReader can recognise its own reader by
// address.
WaypointListReader g_waypointListReader;

}  // namespace

WaypointList::WaypointList() = default;

// Destroying the vector alone would delete the poses without the release call that clear makes
// first.
WaypointList::~WaypointList() { clear(); }

void WaypointList::clear() {
  for (const std::unique_ptr<ZelkPose>& pose : poses) pose->release();
  poses.clear();
  allocated = false;
}

// Unlike clear, this keeps the poses in the list and gives up only their live objects.
void WaypointList::releaseAllocation(int) {
  for (const std::unique_ptr<ZelkPose>& pose : poses) pose->release();
  allocated = false;
}

void WaypointList::prepareDelete(const char*) { clear(); }

int32_t WaypointList::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(poses.size()));
  for (const std::unique_ptr<ZelkPose>& pose : poses) {
    // The count is already in the stream by now, so a failure part way leaves fewer records than
    // it announces.
    if (!w) break;
    w.add(pose->saveBinary(stream));
  }
  return w.result();
}

int32_t WaypointList::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  uint32_t count = 0;
  // The smallest record takes 4 + 4 + 1 + 48 = 57 bytes, so a count of 10 needs at least 570 bytes
  // left in the stream.
  r.count(count, kWaypointListMinPoseBytes);
  for (uint32_t i = 0; i < count && r; ++i) {
    ZelkPose* pose = nullptr;
    const int32_t result = loadPoseBinary(stream, pose);
    // Ownership is taken before the result is checked, so a pose handed back along with an error
    // is still freed.
    std::unique_ptr<ZelkPose> owned(pose);
    r.add(result);
    if (r && owned) {
      owned->forgetObject();
      poses.push_back(std::move(owned));
    }
  }
  // A failed read leaves an empty list rather than the poses loaded so far.
  if (!r) clear();
  return r.result();
}

// Adds to the poses already present instead of clearing them, and an existing pose wins over a new
// one of the same name.
int32_t WaypointList::readText(DataStream& stream, const char* context) {
  int32_t total = 0;
  for (;;) {
    const int32_t start = stream.tell();
    ZelkPose* pose = nullptr;
    const int32_t result = readPose(stream, pose, context);
    std::unique_ptr<ZelkPose> owned(pose);
    // These two results end the reading normally; other negative ones are treated as a bad record.
    if (result == -2 || result == 0) break;
    if (result < 0 || !owned) {
      // A bad record is skipped; one that moved nothing is a line no record
      // takes (the reader logged it), passed over so that reading goes on.
      if (stream.tell() == start) {
        std::string line;
        do {
          readTextLine(stream, line);
        } while (line.empty() && stream.tell() < stream.size());
        // If even reading lines did not move the stream, another round would start from the same
        // place and never end.
        if (stream.tell() == start) break;
      }
      continue;
    }
    // Counted before the duplicate check, so an ignored duplicate still adds its bytes, while
    // skipped bad records add none.
    total += result;
    const char* name = owned->name();
    auto at = std::lower_bound(poses.begin(), poses.end(), name, waypointNameBefore);
    // Empty names are exempt, so a list can hold several unnamed poses.
    if (name[0] != '\0' && at != poses.end() && std::strcmp((*at)->name(), name) == 0) {
      logError("Ignore waypoint name duplicate [%s]", name);
      continue;
    }
    // Among equal (empty) names the new one goes last.
    at = std::upper_bound(poses.begin(), poses.end(), name,
                          [](const char* key, const std::unique_ptr<ZelkPose>& p) {
                            return std::strcmp(key, p->name()) < 0;
                          });
    owned->forgetObject();
    poses.insert(at, std::move(owned));
  }
  return total;
}

int32_t WaypointList::writeText(DataStream& stream) const {
  int32_t total = 0;
  for (const std::unique_ptr<ZelkPose>& pose : poses) {
    const int32_t result = pose->writeText(stream);
    if (result < 0) return result;
    total += result;
  }
  return total;
}

ZelkPose* WaypointList::find(const char* name) const {
  if (!name || !*name) return nullptr;
  // The bisection gives the first name not below the one sought, which may be a different name,
  // hence the comparison that follows. With "a" and "c" stored, "b" lands on "c" and returns null.
  auto at = std::lower_bound(poses.begin(), poses.end(), name, waypointNameBefore);
  if (at == poses.end() || std::strcmp((*at)->name(), name) != 0) return nullptr;
  return at->get();
}

int32_t readWaypointData(const char*, DataStream& stream,
                         ResourceHolder<WaypointDataInstance>& holder) {
  // The holder's previous list is deleted before the new one is read, so a failed read does not
  // bring it back.
  delete holder.resource;
  auto* list = new WaypointList();
  holder.resource = list;
  const int32_t result = list->read(stream);
  if (result < 0) {
    delete list;
    holder.resource = nullptr;
  }
  return result;
}

void installWaypointDataReader() {
  WorldDataReader<WaypointDataInstance>::installed() = &g_waypointListReader;
}

void uninstallWaypointDataReader() {
  WorldDataReader<WaypointDataInstance>*& installed =
      WorldDataReader<WaypointDataInstance>::installed();
  // The slot is cleared only while it still holds this reader; one installed by other code stays
  // in place.
  if (installed == &g_waypointListReader) installed = nullptr;
}
