// The load state of one named resource: the resource object it owns, the
// name, the flags and the kind's descriptor, and the steps that take a
// resource from nothing to allocated on the device and back: the header
// step, the data step, the device allocation (under the game core's
// section), the deallocation and the release.
#pragma once

#include <cstdint>

#include "core/log.h"
#include "core/memory_stream.h"
#include "render/holder_device_work.h"
#include "render/resource_services.h"

// The texts that name a kind in messages and find its files; empty texts
// for what a kind does not have.
struct ResourceKind {
  const char* title;           // the kind's name in messages
  const char* referrerWord;    // what the referrers are called in messages
  const char* headerExtension;
  const char* headerCompanionExtension;
  const char* dataExtension;
  const char* sourceExtension;
  const char* group;           // the file-database group of the lookups
};

class ResourceHolderBase {
 public:
  static constexpr uint32_t kHeaderLoaded = 0x2;  // the resource object exists
  static constexpr uint32_t kDataInMemory = 0x4;
  static constexpr uint32_t kAllocated = 0x100;
  static constexpr uint32_t kSecondAllocation = 0x200;
  // A step is running, or one failed: a failed holder refuses every later
  // load and allocation without a message.
  static constexpr uint32_t kBusy = 0x8000;
  static constexpr int kNameMax = 255;

  // `keepCase`: the name is kept as given instead of lower-cased (kinds
  // whose names are compared case and all, as scenes and their skies).
  ResourceHolderBase(const ResourceKind& kind, const char* name, bool keepCase = false);

  // Stores the name lower-cased (or as given, see the constructor), cut at
  // 255 characters.
  void setName(const char* name);
  const char* name() const { return m_name; }
  const ResourceKind& kind() const { return *m_kind; }
  const char* title() const { return m_kind->title; }

  bool isBusy() const { return (flags & kBusy) != 0; }
  bool headerLoaded() const { return (flags & kHeaderLoaded) != 0; }
  bool dataInMemory() const { return (flags & kDataInMemory) != 0; }
  bool isAllocated() const { return (flags & kAllocated) != 0; }

  uint32_t flags = 0;

 protected:
  // Reads this resource's file of the extension through the file database;
  // false when it is not there or cannot be read.
  bool readKindFile(MemoryStream& target, const char* extension) const;
  // The loading time must not reach the game clock.
  static void restartLoadClock();
  // Says that this resource's file of the extension was read but refused
  // (its reader failed on its `part`, "header" or "data"), naming the file,
  // and notes it as damaged for the run's end. False, for the caller's
  // refusal.
  bool refuseDamagedFile(const char* extension, const char* part) const;

 private:
  const ResourceKind* m_kind;
  bool m_keepCase = false;
  char m_name[kNameMax + 1] = {};
};

// `T` is a `ResourceObject` kind that also provides the kind's header reader
// as `static int32_t T::readHeader(name, stream, holder)`, which creates the
// resource object in `holder.resource` and answers the bytes read or a
// negative error.
template <typename T>
class ResourceHolder : public ResourceHolderBase {
 public:
  ResourceHolder(const ResourceKind& kind, const char* name)
      : ResourceHolderBase(kind, name, T::kKeepNameCase) {}
  // A resource left by a failed load is deleted here, not leaked.
  ~ResourceHolder() { delete resource; }
  ResourceHolder(const ResourceHolder&) = delete;
  ResourceHolder& operator=(const ResourceHolder&) = delete;

  // Reads the header from `stream`, or from the kind's header file when none
  // is given, and creates the resource object.
  bool loadHeader(DataStream* stream = nullptr);
  bool loadData();
  // Loads the data when needed, then allocates the resource on the device.
  bool allocate();
  // Back to nothing: deallocated, data freed, the resource deleted.
  void release();
  // Back to the header-loaded state; `flag` 0 from the ageing and the
  // unreferenced release, 1 from the release-all pass. Always true.
  bool deallocate(int flag);
  // Runs the device work the marks leave pending for a resource that has
  // such work (refreshHolderDeviceState); the resource manager calls it
  // after its passes. Always true.
  bool refreshDeviceState(int32_t argument) {
    return refreshHolderDeviceState(*this, dynamic_cast<HolderDeviceWork*>(resource), argument);
  }

  T* resource = nullptr;
};

template <typename T>
bool ResourceHolder<T>::loadHeader(DataStream* stream) {
  if (isBusy()) return false;
  if (headerLoaded()) {
    return logResourceError("Can't twice load %s [%s] header resource: Already in RAM", title(),
                            name());
  }
  flags |= kBusy;
  MemoryStream file;
  DataStream* source = stream;
  if (!source) {
    if (T::kHeaderLookup && !readKindFile(file, kind().headerExtension)) {
      return logResourceError("Can't load %s resource [%s] header: header resource not found",
                              title(), name());
    }
    source = &file;
  }
  int32_t result = 0;
  try {
    result = T::readHeader(name(), *source, *this);
  } catch (...) {
    delete resource;
    resource = nullptr;
    return logResourceError("Exception: Failed to load %s [%s] header", title(), name());
  }
  if (result < 0) {
    logResourceError("Fail read %s [%s] header", title(), name());
    // Only a header read from the kind's own file is that file's damage.
    const bool fromFile = !stream && T::kHeaderLookup;
    return fromFile ? refuseDamagedFile(kind().headerExtension, "header") : false;
  }
  if (!resource) return logResourceError("Fail while load %s [%s] header", title(), name());
  flags &= ~kBusy;
  if (T::kRestartLoadClock) restartLoadClock();
  flags |= kHeaderLoaded;
  return true;
}

template <typename T>
bool ResourceHolder<T>::loadData() {
  if (isBusy()) return false;
  if (!headerLoaded()) {
    return logResourceError("Can't load %s [%s] data resource: First load header", title(), name());
  }
  if (dataInMemory()) {
    return logResourceError("Can't twice load %s [%s] data resource: Already in RAM", title(),
                            name());
  }
  flags |= kBusy;
  const char* extension = kind().dataExtension;
  if (extension && *extension) {
    MemoryStream data;
    if (!readKindFile(data, extension)) {
      return logResourceError("Can't load %s resource [%s] data: resource not found", title(),
                              name());
    }
    int32_t result = 0;
    try {
      if (resource) result = resource->readData(data, name());
    } catch (...) {
      delete resource;
      resource = nullptr;
      return logResourceError("Exception: Failed to load %s [%s] data", title(), name());
    }
    if (result < 0) {
      logResourceError("Fail read %s [%s] data", title(), name());
      return refuseDamagedFile(extension, "data");
    }
    if (!resource) return logResourceError("Fail while load %s [%s] data", title(), name());
  }
  flags = (flags | kDataInMemory) & ~kBusy;
  restartLoadClock();
  return true;
}

template <typename T>
bool ResourceHolder<T>::allocate() {
  if (isBusy()) return false;
  if (isAllocated()) return true;
  if (!dataInMemory() && !loadData()) return false;
  flags |= kBusy;
  bool ok = false;
  {
    GameCoreSectionLock lock;
    try {
      ok = resource && resource->allocate(name());
    } catch (...) {
      ok = false;
    }
  }
  flags &= ~kBusy;
  if (!ok) return logResourceError("Can't allocate %s [%s]: Allocation failed", title(), name());
  flags |= kAllocated;
  restartLoadClock();
  return true;
}

template <typename T>
bool ResourceHolder<T>::deallocate(int flag) {
  if (isAllocated()) {
    flags &= ~kAllocated;
    if (resource) resource->releaseAllocation(flag);
  }
  if (flags & kSecondAllocation) {
    flags &= ~kSecondAllocation;
    if (resource) resource->releaseSecondAllocation();
  }
  if (dataInMemory() && resource) resource->freeData();
  flags &= ~kDataInMemory;
  return true;
}

template <typename T>
void ResourceHolder<T>::release() {
  if (isAllocated()) deallocate(0);
  if (dataInMemory() && resource) resource->freeData();
  flags &= ~kDataInMemory;
  if (headerLoaded() && resource) {
    if (T::kReleaseMessage) logResource("Release %s [%s]", title(), name());
    resource->prepareDelete(name());
    delete resource;
    resource = nullptr;
  }
  flags &= ~kHeaderLoaded;
}

// A header reader's common body: the holder's resource replaced by a new `R`
// that `read(resource)` fills, kept when it answers 0 or more and freed on a
// negative result (the holder then holds none). The read's result.
template <typename R, typename T, typename Read>
int32_t readHolderResource(ResourceHolder<T>& holder, Read read) {
  delete holder.resource;
  holder.resource = nullptr;
  auto* made = new R();
  const int32_t result = read(*made);
  if (result < 0) {
    delete made;
    return result;
  }
  holder.resource = made;
  return result;
}

