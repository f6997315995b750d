// The pending device work of a resource holder, run from its marks.
#include "render/holder_device_work.h"

#include "render/resource_holder.h"

// Runs a holder's pending device work in a fixed order: allocation, readiness check, then reset.
bool refreshHolderDeviceState(ResourceHolderBase& holder, HolderDeviceWork* resource,
                              int32_t argument) {
  if ((holder.flags & ResourceHolderBase::kAllocated) && resource) {
    resource->allocateElements(argument);
  }
  if (holder.flags & ResourceHolderBase::kSecondAllocation) {
    // Cleared even when the resource is null, so one mark leads to at most one readiness check.
    holder.flags &= ~ResourceHolderBase::kSecondAllocation;
    if (resource) resource->checkElementsReady();
  }
  if ((holder.flags & ResourceHolderBase::kDataInMemory) && resource) resource->resetElements();
  return true;
}
