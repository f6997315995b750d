/*
 * Formats printf-style text with a hard length limit, into a caller's buffer, a string or a byte
 * stream. The variadic functions only collect their arguments and pass them to the va_list
 * functions, which run vsnprintf on a copy, so the caller's list stays unread.
 */
#include "core/text_format.h"

#include <cstdio>

#include "core/data_stream.h"

size_t formatIntoBuffer(char* out, size_t limit, const char* format, va_list args) {
  out[0] = 0;
  if (!format) return 0;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(out, limit + 1, format, copy);
  va_end(copy);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the uncut text would have: with a limit of 10, a 25-character
  // result gives 10.
  return size_t(n) < limit ? size_t(n) : limit;
}

std::string formatBounded(size_t limit, const char* format, va_list args) {
  if (!format) return std::string();
  // Most texts fit the stack; a longer one is formatted again at its size.
  char local[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(local, sizeof local, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  size_t length = size_t(n) < limit ? size_t(n) : limit;
  // A result of 1023 characters fits with its terminator; 1024 needs the second pass.
  if (size_t(n) < sizeof local) return std::string(local, length);
  std::string out(length, '\0');
  va_copy(copy, args);
  std::vsnprintf(&out[0], length + 1, format, copy);
  va_end(copy);
  return out;
}

std::string formatText(size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatBounded(limit, format, args);
  va_end(args);
  return s;
}

int32_t streamPrintf(DataStream& stream, const char* format, ...) {
  constexpr size_t kLimit = 2047;
  char text[kLimit + 1];
  va_list args;
  va_start(args, format);
  size_t n = formatIntoBuffer(text, kLimit, format, args);
  va_end(args);
  return stream.write(text, int32_t(n));
}
