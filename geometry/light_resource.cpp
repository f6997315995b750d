// Light resources made for the lights of model data.
#include "geometry/light_resource.h"

#include <string>

#include "core/log.h"
#include "geometry/zelk_light.h"
#include "platform/text.h"
#include "render/resource_services.h"

namespace {

// Holders keep lower-cased names; finding must ask the same way.
std::string holderName(const char* resourceName) {
  // A null name counts as the empty name.
  std::string name = resourceName ? resourceName : "";
  for (char& c : name) c = platform::toLowerAnsi(c);
  // Names that differ only after kNameMax characters therefore reach the same item.
  if (name.size() > size_t(ResourceHolderBase::kNameMax)) name.resize(ResourceHolderBase::kNameMax);
  return name;
}

}  // namespace

// The light is borrowed from the model: deleting this object does not delete the record.
bool ModelLightData::allocate(const char*) { return m_light->allocate(); }

// The cast gives null both for an empty holder and for a resource of another class.
ZelkLight* LightResource::record() const {
  const auto* data = dynamic_cast<const ModelLightData*>(holder.resource);
  return data ? &data->light() : nullptr;
}

LightResource* findLightResource(LightDataManager& manager, const char* resourceName) {
  return dynamic_cast<LightResource*>(manager.find(holderName(resourceName).c_str()));
}

LightResource* requestLightResource(LightDataManager& manager, const char* resourceName) {
  const std::string name = holderName(resourceName);
  LightDataManager::Item* found = manager.find(name.c_str());
  // An item of another class casts to null while `found` stays set. That is how the failure branch
  // tells the manager's own item, which it must not delete, from one made here.
  auto* item = found ? dynamic_cast<LightResource*>(found) : new LightResource(name.c_str());
  if (found && item) return item;
  if (!item || !manager.insert(item)) {
    if (!found) delete item;
    logResourceError("Can't load %s [%s]: Load failed", kLightResourceKind.title, name.c_str());
    return nullptr;
  }
  return item;
}

void ModelLightData::releaseAllocation(int) { m_light->deallocate(); }

bool installLightHeader(ResourceHolder<ZelkLightData>& holder, ZelkLightData* data,
                        bool& allocationFailed) {
  allocationFailed = false;
  if (holder.headerLoaded()) {
    // The header already in place wins. `data` was handed over with the call, so it is freed here.
    delete data;
    return true;
  }
  if (!data) return false;
  delete holder.resource;
  holder.resource = data;
  holder.flags |= ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory;
  if (holder.isAllocated()) {
    // The mark spoke for the earlier resource. Cleared first, it comes back only if the new record
    // allocates; after a failure the header stays and the result is still true.
    holder.flags &= ~ResourceHolderBase::kAllocated;
    bool ok = false;
    {
      GameCoreSectionLock lock;
      ok = holder.resource->allocate(holder.name());
    }
    if (ok) {
      holder.flags |= ResourceHolderBase::kAllocated;
    } else {
      allocationFailed = true;
    }
  }
  return true;
}

bool registerModelLight(LightDataManager& manager, const char* resourceName, ZelkLight& light) {
  LightResource* item = requestLightResource(manager, resourceName);
  if (!item) return false;
  ResourceHolder<ZelkLightData>& holder = item->holder;
  bool allocationFailed = false;
  // When a model of the same name has already given the holder its light, that one stays, `light`
  // is not used and the call succeeds.
  if (!holder.headerLoaded()) {
    installLightHeader(holder, new ModelLightData(light), allocationFailed);
  }
  // Only reported: the holder has its header, so registration still returns true.
  if (allocationFailed) {
    logResourceError("Can't allocate %s [%s]: Allocation failed", holder.title(), holder.name());
  }
  if (!holder.headerLoaded()) {
    return logResourceError("Can't load %s [%s]: Load failed", holder.title(), holder.name());
  }
  return true;
}

void unregisterModelLight(LightDataManager& manager, const char* resourceName,
                          const ZelkLight& light) {
  LightResource* item = findLightResource(manager, resourceName);
  if (!item) return;
  ResourceHolder<ZelkLightData>& holder = item->holder;
  auto* data = dynamic_cast<ModelLightData*>(holder.resource);
  // The address decides, not the name: a second model sharing the holder must not drop the first
  // one's record.
  if (!data || &data->light() != &light) return;
  delete holder.resource;
  holder.resource = nullptr;
  // These marks go with the resource. With kHeaderLoaded left set, the next registration would
  // skip installing its light.
  holder.flags &= ~(ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory);
}
