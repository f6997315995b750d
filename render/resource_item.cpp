/*
 * Lists whatever still refers to a resource when its item is destroyed, then frees the list.
 */
#include "render/resource_item.h"

// ~ResourceItem calls this from its body, while its holder member still exists to be named.
void ResourceItemBase::reportLostReferences(const ResourceHolderBase& holder) {
  if (referrers.count() > 0 && !resourcesInDebugExit()) {
    logResourceError("Resource %s [%s] has lost references to %s(s):", holder.title(),
                     holder.name(), holder.kind().referrerWord);
    for (int32_t i = 0; i < referrers.count(); ++i) {
      const ResourceReferrer* referrer = referrers[i];
      const char* name = referrer ? referrer->referrerName() : nullptr;
      logInfo(" [%i]->%s", i, referrer ? (name ? name : "") : "NULL");
    }
  }
  referrers.release();
}
