// The record line reader shared by every stream.
#include "core/text_record.h"

#include <cstdarg>
#include <cstring>

#include "core/data_stream.h"
#include "core/log.h"
#include "core/text_format.h"

int32_t readTextLine(DataStream& stream, std::string& line) {
  constexpr size_t kLineMax = 2047;
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  line.clear();
  // Each byte is held back until the next one is read, because a break is only settled by the byte
  // after it. For "ab", LF, "cd" the loop reads 'c', steps back over it and returns "ab"; for
  // "ab", CR, LF the second break byte is consumed too.
  char last = 0;
  bool haveLast = false;  // `last` is read but not yet part of the line
  char c;
  while (stream.read(&c, 1) == 1) {
    if (haveLast && isBreak(last)) {
      if (!isBreak(c)) stream.seekTo(stream.tell() - 1);
      haveLast = false;
      break;
    }
    // Past the limit, bytes are still read but dropped, so the next call starts on a new line.
    if (haveLast && line.size() < kLineMax) line += last;
    last = c;
    haveLast = true;
  }
  if (haveLast && line.size() < kLineMax) line += last;
  ++stream.line;
  return int32_t(line.size());
}

int32_t readValidData(DataStream& stream, const char* field, const char* alternative,
                      int32_t* consumed, char* out, int32_t capacity, const char* label,
                      bool allowEmpty) {
  const int32_t startPos = stream.tell();
  const int32_t startLine = stream.line;
  int32_t used = 0;
  auto restore = [&](int32_t pos, int32_t ln) {
    stream.seekTo(pos);
    stream.line = ln;
  };
  if (startPos == stream.size()) {
    restore(startPos, startLine);
    return -2;
  }
  std::string text;
  for (;;) {
    const int32_t linePos = stream.tell();
    const int32_t lineNo = stream.line;
    int32_t got = readTextLine(stream, text);
    if (got < 0) return got;
    // Adds the length of the returned line, so breaks cut from it are not counted: "pos 1 2" with
    // CR LF adds 7.
    used += got;
    bool skip = false;
    if (text.empty()) {
      if (!allowEmpty) {
        // Logged before restore, while the stream's counter still includes the line just read.
        reportLineError(stream, label, "readValidData: Unexpected empty line. Expected field [%s]",
                        field ? field : "");
        if (consumed) *consumed = used;
        restore(startPos, startLine);
        return -2;
      }
      skip = true;
    }
    if (!skip) {
      size_t blank = text.find(' ');
      if (blank == std::string::npos || blank == 0) {
        skip = true;
      } else {
        std::string name = text.substr(0, blank);
        // A null field matches no name, so the first named line ends the call with -4 or -3.
        if (!field || name != field) {
          if (alternative && *alternative && name == alternative) {
            // Goes back only to the start of this line, not of the call: lines passed over before
            // it stay consumed, and the next call meets the alternative at once.
            restore(linePos, lineNo);
            return -4;
          }
          reportLineError(stream, label, "readValidData: Expected [%s] field, but found [%s].",
                          field ? field : "", name.c_str());
          if (consumed) *consumed = used;
          restore(startPos, startLine);
          return -3;
        }
        size_t v = blank;
        while (v < text.size() && text[v] == ' ') ++v;
        if (out && capacity > 0) {
          std::memset(out, 0, size_t(capacity));
          size_t n = text.size() - v;
          // One byte is left for the terminator from the memset: a capacity of 8 keeps 7 bytes of
          // the value.
          if (n > size_t(capacity - 1)) n = size_t(capacity - 1);
          std::memcpy(out, text.data() + v, n);
        }
        if (consumed) *consumed = used;
        return used;
      }
    }
    // Reached only after a skipped line; running out of lines here is not logged.
    if (stream.tell() == stream.size()) {
      restore(startPos, startLine);
      return -2;
    }
  }
}

bool reportLineError(DataStream& stream, const char* label, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(1023, format, args);
  va_end(args);
  // The finished text goes in as an argument, so percent signs in it are not read as a format.
  return logResourceError("[%s] line %i: %s", label ? label : "", stream.line, text.c_str());
}
