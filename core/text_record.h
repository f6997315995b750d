// Text records "name value", read line by line from any stream: the text
// forms of poses and waypoint data, from files and from packaged copies in
// memory alike.
#pragma once

#include <cstdint>
#include <string>

class DataStream;

// One line of at most 2047 bytes, read a byte at a time; the length of the
// line. A line ends at the byte after a CR or LF: when that byte is not
// itself a break, the stream steps back over it; the two bytes are cut from
// the line. At the end of the stream the line keeps what was read, so a
// last line keeps a single break. A longer line is cut at 2047 bytes and the
// rest of it up to its break is passed over, so that the rest cannot pass
// for a record of its own. Counts the line in `stream.line`.
int32_t readTextLine(DataStream& stream, std::string& line);

// Reads the next record line whose name is `field` and copies its value (the
// rest of the line after the blanks that follow the name) into `out`, which
// is cleared first and bounded by `capacity`. Lines without a blank, or with
// one in front, are passed over, and so are empty lines when `allowEmpty`.
// Returns the bytes consumed; -2 at the end of the stream or at an empty line
// that is not allowed (logged); -3 when another field stands there (logged);
// -4 when the non-empty `alternative` stands there. On every negative result
// the stream and its line counter go back to where the call started.
// `consumed` receives the count when the field was read, on -3 and on a
// refused empty line. `label` names the source in the messages.
int32_t readValidData(DataStream& stream, const char* field, const char* alternative,
                      int32_t* consumed, char* out, int32_t capacity, const char* label,
                      bool allowEmpty);

// Logs "[label] line N: text" (N: the stream's line counter) through
// logResourceError; returns false.
bool reportLineError(DataStream& stream, const char* label, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
