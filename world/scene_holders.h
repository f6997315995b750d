// The resource holders of what a scene looks up by name: the kinds'
// descriptors, the holder set-up with its file lookup, and the device work
// a holder's resource runs after the resource manager's passes.
#pragma once

#include <cstdint>

#include "render/holder_device_work.h"
#include "render/render_resource_kinds.h"
#include "render/resource_holder.h"
#include "render/world_data_kinds.h"

// The two kinds the render side does not describe yet; the other seven are
// the render core's and the world data's own descriptors.
inline constexpr ResourceKind kPathGridResourceKind{"pathfind", "grid", ".grid", "", "", "", ""};
inline constexpr ResourceKind kDialogResourceKind{"dialog", "dialog", ".dlg", "", "", ".xls", ""};

enum class SceneHolderKind {
  Waypoints,
  Actions,
  Model,
  Particle,
  Sprite,
  PathGrid,
  Dialog,
  Rain,
  Sky,
};
inline constexpr int kSceneHolderKinds = 9;

const ResourceKind& sceneHolderKind(SceneHolderKind kind);

// Names the holder (at most 255 characters), clears its flags and looks its
// file up: a kind with a file extension whose file the file database lacks
// gets the unavailable mark (0x8000), logged as "Fail while create %s [%s]:
// Resource file [%s%s] not found" when `report`. False when the file is
// missing. The holder's resource must already be gone.
bool initSceneHolder(ResourceHolderBase& holder, const char* name, bool report);

// The pending device work of a holder's resource (the resource manager
// runs it after its passes); for a holder of a known kind.
template <typename T>
bool refreshHolderDeviceState(ResourceHolder<T>& holder, int32_t argument) {
  return holder.refreshDeviceState(argument);
}

// The item of that name in the manager (its items sorted by their holders'
// names), or a new `Resource` set up with its file lookup (reporting a
// missing file), entered at its sorted place and, when its file is there,
// given its header. A new item stays in the manager whatever its creation
// of content does later. Null when the name is taken by another kind or
// the item cannot be entered.
template <typename Resource, typename Manager>
Resource* requestSceneContentResource(Manager& manager, const ResourceKind& kind,
                                      const char* name) {
  const char* text = name ? name : "";
  const ResourceHolderBase key(kind, text);
  if (auto* item = manager.find(key.name())) return dynamic_cast<Resource*>(item);
  auto* resource = new Resource(text);
  // A missing file is reported by the set-up and leaves the holder refused.
  initSceneHolder(resource->holder, text, true);
  if (!manager.insert(resource)) {
    delete resource;
    return nullptr;
  }
  if (!resource->holder.isBusy()) resource->holder.loadHeader();
  return resource;
}
