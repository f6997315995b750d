// The generic resource manager: the named items of one resource kind, kept
// sorted by name, and the passes over them: allocate everything referred
// to, release everything from the device, release what nobody refers to,
// the per-frame ageing and the destruction of every item. `releaseStage`
// and `allocateStage` are the kind's loading-progress stages (17: none of
// its own; such managers report with the pump-only stage 16). Every holder
// a pass allocates, releases or ages then runs the device work its marks
// leave pending (argument 1 from the release-all pass, else 0).
#pragma once

#include <cstring>

#include "core/grow_array.h"
#include "core/random.h"
#include "render/resource_item.h"

namespace resource_ageing {
// Adds the frame's real time to the accumulator; true when a pass is due,
// the accumulator then spent (cleared when more than two seconds piled up,
// so a long frame gives one pass, not several).
bool spend(double& accumulator);
// Items one pass looks at: a quarter of them and one more, at most 50.
int32_t visitsPerPass(int32_t itemCount);
}  // namespace resource_ageing

template <typename T, int releaseStage = kProgressNoStage, int allocateStage = kProgressNoStage>
class ZelkResourceManager {
 public:
  using Item = ResourceItem<T>;

  ZelkResourceManager() : ageAccumulator(randomUnit()) {}
  virtual ~ZelkResourceManager() { destroyItems(); }
  ZelkResourceManager(const ZelkResourceManager&) = delete;
  ZelkResourceManager& operator=(const ZelkResourceManager&) = delete;

  // Called after every allocate-all pass; false fails the pass.
  virtual bool onAllocatedAll() { return true; }
  // Called at the end of the release-all pass.
  virtual void onReleasedAll() {}

  // Loads and allocates every item that is referred to and not allocated;
  // false when any failed (each is reported and the pass goes on).
  bool allocateAll(bool withProgress);
  // Takes every item off the device and frees its data; headers stay.
  void releaseAll();
  // Releases every allocated item that nobody refers to.
  void releaseUnreferenced(bool withProgress);
  // Once per frame: at most once per second of real time, frees the next
  // few items in turn that nobody refers to.
  void age();
  // Releases and deletes every item.
  void destroyItems();

  // Bisection over the items sorted by name (byte order); null when absent.
  Item* find(const char* name) const;
  // Puts a new item at its sorted place and takes it over; false (the item
  // stays the caller's) when the name is already there or there is no room.
  bool insert(Item* item);
  int32_t count() const { return items.count(); }

  int32_t cursor = 0;  // the ageing's next item
  double ageAccumulator;
  bool loaded = false;  // the last allocate-all pass succeeded
  double keepTime = 30.0;
  GrowArray<Item*> items;

 private:
  static int compareName(Item* const& item, const char* name) {
    return std::strcmp(item->holder.name(), name);
  }
  static bool wantsAllocation(const Item& item) {
    return !item.holder.isAllocated() && item.referrerCount() > 0;
  }
  static bool unreferencedAllocated(const Item& item) {
    return item.holder.isAllocated() && item.referrerCount() == 0;
  }
};

template <typename T, int R, int A>
bool ZelkResourceManager<T, R, A>::allocateAll(bool withProgress) {
  int32_t wanted = 0;
  for (Item* item : items) wanted += wantsAllocation(*item) ? 1 : 0;
  const float scale = wanted > 0 ? float(wanted) : 1.0f;
  bool ok = true;
  int32_t done = 0;
  for (int32_t i = 0; i < items.count(); ++i) {
    Item& item = *items[i];
    if (!wantsAllocation(item)) continue;
    ResourceHolder<T>& holder = item.holder;
    if (holder.isBusy() || (!holder.headerLoaded() && !holder.loadHeader()) ||
        !holder.allocate()) {
      logResourceError("Can't allocate %s resource [%s]", holder.title(), holder.name());
      ok = false;
    }
    holder.refreshDeviceState(0);
    // The fraction counts the items done before this one.
    if (withProgress) {
      resourceProgressStep(A, float(done) / scale);
    } else {
      resourceProgressStep(kProgressPumpOnly, 0.0f);
    }
    ++done;
  }
  if (withProgress) resourceProgressStep(A, 1.0f);
  const bool after = onAllocatedAll();
  loaded = ok && after;
  return loaded;
}

template <typename T, int R, int A>
void ZelkResourceManager<T, R, A>::releaseAll() {
  for (int32_t i = 0; i < items.count(); ++i) {
    ResourceHolder<T>& holder = items[i]->holder;
    if (holder.isAllocated()) holder.deallocate(1);
    holder.refreshDeviceState(1);
    resourceProgressStep(kProgressPumpOnly, 0.0f);
  }
  loaded = false;
  onReleasedAll();
}

template <typename T, int R, int A>
void ZelkResourceManager<T, R, A>::releaseUnreferenced(bool withProgress) {
  loaded = false;
  int32_t unreferenced = 0;
  for (Item* item : items) unreferenced += unreferencedAllocated(*item) ? 1 : 0;
  const float scale = unreferenced > 0 ? float(unreferenced) : 1.0f;
  int32_t done = 0;
  for (int32_t i = 0; i < items.count(); ++i) {
    Item& item = *items[i];
    if (!unreferencedAllocated(item)) continue;
    item.holder.release();
    item.holder.refreshDeviceState(0);
    if (withProgress) {
      resourceProgressStep(R, float(done) / scale);
    } else {
      resourceProgressStep(kProgressPumpOnly, 0.0f);
    }
    ++done;
  }
  if (withProgress) resourceProgressStep(R, 1.0f);
}

template <typename T, int R, int A>
void ZelkResourceManager<T, R, A>::age() {
  if (!resource_ageing::spend(ageAccumulator)) return;
  const int32_t visits = resource_ageing::visitsPerPass(items.count());
  for (int32_t v = 0; v < visits && items.count() > 0; ++v) {
    // Items may have been removed since the last pass.
    if (cursor < 0 || cursor >= items.count()) cursor = 0;
    Item& item = *items[cursor];
    if (++cursor >= items.count()) cursor = 0;
    if (item.referrerCount() > 0) continue;
    if (item.holder.isAllocated()) item.holder.deallocate(0);
    if (item.holder.headerLoaded()) item.holder.release();
    item.holder.refreshDeviceState(0);
  }
}

template <typename T, int R, int A>
void ZelkResourceManager<T, R, A>::destroyItems() {
  for (int32_t i = 0; i < items.count(); ++i) {
    Item* item = items[i];
    item->holder.release();
    item->link.release();
    delete item;
  }
  items.release();
  cursor = 0;
}

template <typename T, int R, int A>
typename ZelkResourceManager<T, R, A>::Item* ZelkResourceManager<T, R, A>::find(
    const char* name) const {
  if (!name) return nullptr;
  const int32_t at = items.findSorted(name, compareName);
  return at < 0 ? nullptr : items[at];
}

template <typename T, int R, int A>
bool ZelkResourceManager<T, R, A>::insert(Item* item) {
  if (!item) return false;
  int32_t at = 0;
  if (items.findSorted(item->holder.name(), compareName, &at) >= 0) return false;
  return items.insert(at, item) >= 0;
}
