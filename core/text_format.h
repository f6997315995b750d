// Bounded printf-style formatting: into a text, into a caller's buffer and
// onto a byte stream. A leaf of core: the log, the readers and the writers
// that only format text use it without the log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

class DataStream;

// Formats into a bounded text (at most `limit` characters; longer is cut);
// empty for a null format or one the C library refuses.
std::string formatBounded(size_t limit, const char* format, va_list args);
std::string formatText(size_t limit, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Formats into `out`, which holds `limit` characters and a terminator: the
// length, cut to `limit`; 0 (and an empty text) when the format is null or
// fails. Allocates nothing.
size_t formatIntoBuffer(char* out, size_t limit, const char* format, va_list args);

// Formats (at most 2047 characters) and writes the text without terminator
// to a stream; the stream's count.
int32_t streamPrintf(DataStream& stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
