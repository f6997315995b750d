// The device work a resource holder may have pending after the resource
// manager's passes: the resource's side of it, and the refresh that runs
// it from the holder's marks.
#pragma once

#include <cstdint>

class ResourceHolderBase;

// A resource kind that has such work implements this next to
// ResourceObject.
class HolderDeviceWork {
 public:
  virtual ~HolderDeviceWork() = default;
  virtual void allocateElements(int32_t argument) = 0;
  virtual void checkElementsReady() = 0;
  virtual void resetElements() = 0;
};

// Runs what the holder's marks ask of its resource: the allocated mark its
// element allocation, the second allocation mark (cleared) its readiness
// check, the data mark its element reset. The allocated and data marks stay
// as the resource manager set them, so an allocated holder never looks
// unallocated. Always true.
bool refreshHolderDeviceState(ResourceHolderBase& holder, HolderDeviceWork* resource,
                              int32_t argument);
