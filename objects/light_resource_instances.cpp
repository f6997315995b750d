// The light resource's side of its light objects: making them and the list
// of the pushed ones.
#include <cstring>
#include <new>

#include "core/log.h"
#include "geometry/light_resource.h"
#include "objects/light.h"
#include "render/resource_repository.h"

// Null comes back both for a busy holder and for a failed allocation, so the caller must test it.
// The new light is in no instance list yet; pushInstance adds it. With leaveUnnamed set, name is
// not read.
Light* LightResource::createLight(LightScene* scene, const char* name, bool leaveUnnamed) {
  if (holder.isBusy()) return nullptr;
  auto* light = new (std::nothrow) Light(*this, scene);
  if (!light) return nullptr;
  if (!leaveUnnamed) light->rename(name);
  return light;
}

// Every refusal comes before the flag is set, so a failed push leaves the light unpushed and the
// list without a new entry.
bool LightResource::pushInstance(Light& light) {
  const char* name = light.instanceName();
  if (light.pushed()) {
    return ResourceRepository::reportError(holder, "Can't push %s [%s] twice", holder.title(),
                                           name);
  }
  if (!holder.headerLoaded()) {
    return ResourceRepository::reportError(holder,
                                           "Can't push: Light resource NOT loaded at this time");
  }
  // The list is searched by address as well, so a light whose pushed flag is clear but which is
  // still listed does not get a second entry.
  for (Light* listed : instances) {
    if (listed == &light) {
      return ResourceRepository::reportError(holder, "Can't push %s [%s] instance to repository",
                                             holder.title(), name);
    }
  }
  // A list that cannot grow refuses the light; it is not marked pushed, so
  // a later pop finds nothing to take out.
  if (instances.count() >= instanceCeiling || instances.append(&light) < 0) {
    return ResourceRepository::reportError(holder, "Can't push %s [%s] instance to repository",
                                           holder.title(), name);
  }
  light.setPushedFlag(true);
  return true;
}

bool LightResource::popInstance(Light& light) {
  const char* name = light.instanceName();
  if (!light.pushed()) {
    return ResourceRepository::reportError(holder, "Can't pop %s [%s]: push first",
                                           holder.title(), name);
  }
  int32_t at = -1;
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] == &light) at = i;
  }
  if (at < 0) {
    return ResourceRepository::reportError(holder, "Can't pop %s [%s] instance from repository",
                                           holder.title(), name);
  }
  // The last entry fills the gap, so nothing is shifted but the order is not kept: popping B from
  // A, B, C, D leaves A, D, C. If the light is itself last, it is copied onto itself and then
  // dropped.
  instances[at] = instances[instances.count() - 1];
  instances.removeAt(instances.count() - 1);
  light.setPushedFlag(false);
  return true;
}
