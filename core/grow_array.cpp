// Out-of-line part of the growable array: the report of a stored array that
// cannot be read.
#include "core/grow_array.h"

#include "core/log.h"

namespace grow_array_detail {

int32_t loadError(const char* what, uint32_t count) {
  logError("Stored array of %u elements %s", count, what);
  return -1;
}

}  // namespace grow_array_detail
