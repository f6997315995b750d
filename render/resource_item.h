// One named resource of a resource manager: the objects that refer to it
// (their count is its reference count), its holder and its render-object
// link. Kinds derive their items from it and add fields of their own.
#pragma once

#include "core/grow_array.h"
#include "render/render_object_link.h"
#include "render/resource_holder.h"

// Whatever refers to a resource; the name is what the lost-references
// report prints (an object's name, or a movie instance's own name).
class ResourceReferrer {
 public:
  virtual const char* referrerName() const = 0;

 protected:
  ~ResourceReferrer() = default;
};

class ResourceItemBase {
 public:
  ResourceItemBase() = default;
  virtual ~ResourceItemBase() = default;
  ResourceItemBase(const ResourceItemBase&) = delete;
  ResourceItemBase& operator=(const ResourceItemBase&) = delete;

  int32_t referrerCount() const { return referrers.count(); }

  GrowArray<ResourceReferrer*> referrers;

 protected:
  // The report of an item deleted while something still refers to it,
  // left out once the debug exit has begun; the referrer array is freed.
  void reportLostReferences(const ResourceHolderBase& holder);
};

template <typename T>
class ResourceItem : public ResourceItemBase {
 public:
  ResourceItem(const ResourceKind& kind, const char* name) : holder(kind, name) {}
  ~ResourceItem() override { reportLostReferences(holder); }

  ResourceHolder<T> holder;
  RenderObjectLink link;
};
