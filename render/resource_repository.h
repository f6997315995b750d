// The repository error line that the users of resources share: a message
// prefixed with the holder's kind label and resource name.
#pragma once

#include <cstdarg>

#include "core/log.h"
#include "render/resource_holder.h"

class ResourceRepository {
 public:
  // Formats the message (at most 2047 characters, longer is cut) and writes
  // "%s[%s]: %s" with the holder's kind label and name through the log's
  // resource entry at SysError. Always false, so callers can return it.
  static bool reportError(const ResourceHolderBase& holder, const char* format, ...)
      LOG_PRINTF(2, 3);
  static bool reportErrorV(const ResourceHolderBase& holder, const char* format, va_list args);

  // The longest message the line carries.
  static constexpr size_t kMessageMax = 2047;
};
