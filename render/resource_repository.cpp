/*
 * Formats a caller's message and passes it to the resource log behind the holder's title and name.
 */
#include "render/resource_repository.h"

#include <string>

#include "core/text_format.h"

bool ResourceRepository::reportError(const ResourceHolderBase& holder, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportErrorV(holder, format, args);
  va_end(args);
  return false;
}

bool ResourceRepository::reportErrorV(const ResourceHolderBase& holder, const char* format,
                                      va_list args) {
  // The finished text travels on as a %s argument, so percent signs in it are not read as formats
  // again.
  const std::string message = formatBounded(kMessageMax, format, args);
  return logResourceError("%s[%s]: %s", holder.title(), holder.name(), message.c_str());
}
