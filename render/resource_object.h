// The base of the resource objects that a resource holder owns: the
// operations the holder calls on them, and the two choices in which the
// kinds' holders differ. A kind overrides what its resource does; the rest
// stays a no-op.
#pragma once

#include <cstdint>

class DataStream;

class ResourceObject {
 public:
  virtual ~ResourceObject() = default;

  // Frees the data part held in memory.
  virtual void freeData() {}
  // Allocates the resource on the device; false when that fails.
  virtual bool allocate(const char* name) { return true; }
  // Releases the device allocation (`flag` 1 from a release-all pass).
  virtual void releaseAllocation(int flag) {}
  // Releases the second device allocation.
  virtual void releaseSecondAllocation() {}
  // Reads the data part: the bytes read, or a negative error.
  virtual int32_t readData(DataStream& stream, const char* name) { return 0; }
  // Last call before the resource is deleted.
  virtual void prepareDelete(const char* name) {}

  // Kind choices, read by the holder as `T::kHeaderLookup` and so on; a kind
  // hides them with its own constants.
  // The header step asks the file database for the header file; without
  // it the header reader gets an empty stream.
  static constexpr bool kHeaderLookup = true;
  // A release writes "Release %s [%s]" before it deletes the resource.
  static constexpr bool kReleaseMessage = true;
  // The holder keeps the name as given instead of lower-casing it.
  static constexpr bool kKeepNameCase = false;
  // A finished load restarts the load clock, so that its time does not
  // reach the game; a kind whose load clears it its own way says false.
  static constexpr bool kRestartLoadClock = true;
};
