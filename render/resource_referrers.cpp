/*
 * Keeps two records of a push in step: the item's list of referrers and a mark bit in the
 * referrer's own flag word. A push checks the mark, the holder's state and the list before it
 * changes either record, and a pop takes back both. The closing message of a refusal depends on
 * the wording: one goes through the plain error log, the other through ResourceRepository. When an
 * item ends with entries still listed, releaseReferrerList reports them and then frees the list.
 */
#include "render/resource_referrers.h"

#include "core/log.h"
#include "render/resource_repository.h"
#include "render/resource_services.h"

namespace {

const char* nameOf(const ResourceReferrer& referrer) {
  const char* name = referrer.referrerName();
  return name ? name : "";
}

int32_t positionOf(const GrowArray<ResourceReferrer*>& entries, const ResourceReferrer* referrer) {
  for (int32_t i = 0; i < entries.count(); ++i) {
    if (entries[i] == referrer) return i;
  }
  return -1;
}

}  // namespace

bool ReferrerList::pushFailed(const char* referrerName) const {
  if (m_wording == ReferrerWording::kRepository) {
    return logError("Can't push %s instance to %s resource repository", m_holder.title(),
                    m_holder.kind().referrerWord);
  }
  return ResourceRepository::reportError(m_holder, "Can't push %s [%s] instance to repository",
                                         m_holder.kind().referrerWord, referrerName);
}

bool ReferrerList::popFailed(const char* referrerName) const {
  if (m_wording == ReferrerWording::kRepository) {
    return logError("Can't pop %s instance from %s resources repository", m_holder.title(),
                    m_holder.kind().referrerWord);
  }
  return ResourceRepository::reportError(m_holder, "Can't pop %s [%s] instance from repository",
                                         m_holder.kind().referrerWord, referrerName);
}

bool ReferrerList::push(ResourceReferrer& referrer, uint32_t& flags, uint32_t pushedBit) const {
  const char* name = nameOf(referrer);
  const char* itemLabel = m_holder.kind().referrerWord;
  // The mark belongs to the referrer, not to this list, so a referrer already pushed to another
  // holder with the same bit is refused here too.
  if (flags & pushedBit) {
    if (m_wording == ReferrerWording::kRepository) {
      return logError("Can't push %s [%s] twice", m_holder.title(), name);
    }
    return ResourceRepository::reportError(m_holder, "Can't push %s [%s] twice", itemLabel, name);
  }
  if (m_holder.isBusy() && !(m_holder.flags & kHolderValidDespiteInvalid)) {
    logResourceError("Can't push %s: resourse [%s] is invalid", m_holder.title(), m_holder.name());
    return pushFailed(name);
  }
  if (positionOf(m_entries, &referrer) >= 0) {
    logResourceError("Can't push %s [%s] to %s [%s]: Already registered", itemLabel, name,
                     m_holder.title(), m_holder.name());
    return pushFailed(name);
  }
  // The mark is set only once the append has succeeded; after a failed append the flags are
  // unchanged, so a later pop is still refused as not pushed.
  if (m_entries.append(&referrer) < 0) return pushFailed(name);
  flags |= pushedBit;
  return true;
}

bool ReferrerList::pop(ResourceReferrer& referrer, uint32_t& flags, uint32_t pushedBit) const {
  const char* name = nameOf(referrer);
  const char* itemLabel = m_holder.kind().referrerWord;
  if (!(flags & pushedBit)) {
    if (m_wording == ReferrerWording::kRepository) {
      return logError("Can't pop %s [%s]: push first", m_holder.title(), name);
    }
    return ResourceRepository::reportError(m_holder, "Can't pop %s [%s]: push first", itemLabel,
                                           name);
  }
  const int32_t at = positionOf(m_entries, &referrer);
  if (at < 0) {
    logResourceError("Can't delete %s [%s] from %s references list [%s]", itemLabel, name,
                     m_holder.title(), m_holder.name());
    return popFailed(name);
  }
  // List order is not kept: popping B from A, B, C, D copies D into slot 1 and drops slot 3,
  // leaving A, D, C. A referrer in the last slot is copied onto itself and then dropped.
  const int32_t last = m_entries.count() - 1;
  m_entries[at] = m_entries[last];
  m_entries.removeAt(last);
  flags &= ~pushedBit;
  return true;
}

void releaseReferrerList(GrowArray<ResourceReferrer*>& entries, const ResourceHolderBase& holder) {
  if (entries.empty()) {
    entries.release();
    return;
  }
  // The names are read through the stored pointers, so outside the debug exit the remaining
  // referrers must still be alive here.
  if (!resourcesInDebugExit()) {
    logResourceError("Resource %s [%s] has lost references to %s(s):", holder.title(),
                     holder.name(), holder.kind().referrerWord);
    for (int32_t i = 0; i < entries.count(); ++i) {
      const ResourceReferrer* referrer = entries[i];
      logInfo(" [%i]->%s", i, referrer ? nameOf(*referrer) : "NULL");
    }
  }
  // The list's own complaint, whatever the application is doing.
  logResourceError("Found %i unreferenced instanced. Require release", entries.count());
  entries.release();
}
