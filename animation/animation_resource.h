// The resource item of one animation: its holder (which owns the
// `ZelkAnimData` once the header is loaded) and the animation instances
// registered with it, each carrying its pushed mark in its own flag word.
#pragma once

#include <cstdint>

#include "animation/zelk_anim_data.h"
#include "render/resource_item.h"

// Kind label, item label, header file, side file, no data file, no source,
// any group.
inline constexpr ResourceKind kAnimationResourceKind{"animation data", "animation", ".ani4",
                                                     ".events",        "",          "",
                                                     ""};

// The pushed mark of an animation instance in its flag word.
constexpr uint32_t kAnimationInstancePushed = 0x200;

class AnimationResource : public ResourceItem<ZelkAnimData> {
 public:
  // The holder is named but not set up: `create` does that.
  explicit AnimationResource(const char* name) : ResourceItem(kAnimationResourceKind, name) {}

  // Names the holder (case kept) and looks its ".ani4" up: a missing file
  // marks the holder invalid for good, logged as "Fail while create ..."
  // when `report`. False when the file is missing. The resource must be gone.
  bool create(const char* name, bool report);

  // Registers an instance. Refused and logged when the instance carries the
  // mark already, the holder is invalid or the instance is listed already.
  bool pushInstance(ResourceReferrer& instance, uint32_t& flags);
  // Unregisters an instance: the mark is cleared and the last entry moves
  // into its place. Refused and logged when the mark is not set, or when
  // the instance is not listed (the mark is cleared all the same).
  bool popInstance(ResourceReferrer& instance, uint32_t& flags);

  // The animation, once the header is loaded; null before.
  ZelkAnimData* data() const { return holder.headerLoaded() ? holder.resource : nullptr; }
};
