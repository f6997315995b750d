// The content of one waypoint resource: the poses of a ".wp" file, owned and
// kept sorted by name (byte order), with the ".wp" layout, the text source
// reader, and the header reader the waypoint kind installs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/world_data_kinds.h"

class DataStream;
class ZelkPose;

class WaypointList : public WaypointDataInstance {
 public:
  WaypointList();
  // Poses that still hold live objects release them first.
  ~WaypointList() override;

  // The ".wp" layout: u32 count, then each pose's binary record in list
  // order. The bytes moved, or the first negative result. The reader keeps
  // the stored order; a count the bytes left cannot hold fails at once.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  // Every pose record of the text source, added in sorted place; the first
  // of two equal names wins ("Ignore waypoint name duplicate [%s]"). The
  // bytes read.
  int32_t readText(DataStream& stream, const char* context);
  // Every pose's text form in list order; the bytes written or the first
  // negative result.
  int32_t writeText(DataStream& stream) const;

  // The pose of exactly that name (bisection), or null.
  ZelkPose* find(const char* name) const;
  // Deletes every pose (after releasing its live object).
  void clear();

  // Deallocation by the holder: every pose releases its live object.
  void releaseAllocation(int flag) override;
  void prepareDelete(const char* name) override;

  std::vector<std::unique_ptr<ZelkPose>> poses;
  // Set while the poses' live objects exist.
  bool allocated = false;
};

// The waypoint kind's header reader: a new list in the holder, read from
// the ".wp" stream; on a negative result the holder holds none.
int32_t readWaypointData(const char* name, DataStream& stream,
                         ResourceHolder<WaypointDataInstance>& holder);
// Installs it as the kind's `WorldDataReader` (and takes it out again).
void installWaypointDataReader();
void uninstallWaypointDataReader();
