// The movie kind's resource item: a `ResourceItem` whose referrers are the
// playing `MovieTextureInstance`s of that movie, pushed and popped with the
// instance's registered bit (0x1). Included wherever the movie item is used,
// before any use of `ResourceItem<MovieBinkData>`.
#pragma once

#include "render/render_resource_kinds.h"
#include "render/resource_item.h"

class MovieTextureInstance;

template <>
class ResourceItem<MovieBinkData> : public ResourceItemBase {
 public:
  ResourceItem(const ResourceKind& kind, const char* name) : holder(kind, name) {}
  ~ResourceItem() override { reportLostReferences(holder); }

  // Lists the instance and sets its bit 0x1; false (logged) when it is
  // listed already or the holder is invalid.
  bool pushInstance(MovieTextureInstance& instance);
  // Takes the instance out of the list (the last entry moves into its place)
  // and clears bit 0x1; false (logged) when the bit is clear or the instance
  // is not listed.
  bool popInstance(MovieTextureInstance& instance);

  ResourceHolder<MovieBinkData> holder;
  RenderObjectLink link;
};
