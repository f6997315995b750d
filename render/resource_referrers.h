// The instance lists of resource items: pushing and popping the objects that
// use a resource (each keeps a pushed mark in its own flag word), in the two
// wordings the kinds report with, and the end of a list that still holds
// objects when its item is destroyed.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "render/resource_item.h"

// Holder flag: a placeholder made without its file; pushes go through
// although the holder is marked invalid.
constexpr uint32_t kHolderValidDespiteInvalid = 0x100000;

// The pushed mark of the world-data referrers (rain instances, scene skies)
// in their flag words.
constexpr uint32_t kWorldReferrerPushed = 0x2;

enum class ReferrerWording {
  // Kind label first, closing lines through the error entry ("Can't push %s
  // instance to %s resource repository"): rain maps, particle effects.
  kRepository,
  // Item label and the referrer's name, every line through the repository
  // error line ("Can't push %s [%s] instance to repository"): skies.
  kInstance,
};

// A view of one item's referrer list; cheap to make at each call.
class ReferrerList {
 public:
  ReferrerList(GrowArray<ResourceReferrer*>& entries, const ResourceHolderBase& holder,
               ReferrerWording wording)
      : m_entries(entries), m_holder(holder), m_wording(wording) {}

  // Appends the referrer (capacity doubling from 1) and sets `pushedBit` in
  // `flags`. Refused, logged and nothing changed, when the referrer carries
  // the mark already, the holder is invalid (busy without
  // kHolderValidDespiteInvalid) or the referrer is in the list already.
  bool push(ResourceReferrer& referrer, uint32_t& flags, uint32_t pushedBit) const;
  // Moves the last entry into the referrer's place and clears the mark.
  // Refused, logged, when the mark is not set or the referrer is not listed.
  bool pop(ResourceReferrer& referrer, uint32_t& flags, uint32_t pushedBit) const;

 private:
  bool pushFailed(const char* referrerName) const;
  bool popFailed(const char* referrerName) const;

  GrowArray<ResourceReferrer*>& m_entries;
  const ResourceHolderBase& m_holder;
  ReferrerWording m_wording;
};

// The end of an item's list, for item destructors: when referrers remain,
// the lost-references report (left out in the debug exit) and then
// "Found %i unreferenced instanced. Require release"; the list is freed.
void releaseReferrerList(GrowArray<ResourceReferrer*>& entries, const ResourceHolderBase& holder);
