// The game object fault report.
#include "objects/object_error.h"

#include <cstdarg>
#include <string>

#include "core/text_format.h"
#include "objects/game_object.h"

bool reportObjectError(GameObject* object, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The message has a 2048-character buffer of its own.
  const std::string message = formatBounded(2047, format, args);
  va_end(args);
  return logSystemError("Game object error [%s]: %s", object ? object->instanceName() : "NULL",
                        message.c_str());
}
