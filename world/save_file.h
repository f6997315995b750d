// The save file: the optional screenshot, the header (marker and stored
// time), the compressed body and the trailer that carries the title and lets
// the save list check a file without reading its body. The operations that
// write and read whole games are members of SaveGame (save_game_file.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DataStream;
class ImageBuffer;

// The fixed words of the file.
constexpr uint32_t kSaveMarker = 0x9A70DE31u;
constexpr uint32_t kSaveTitleTag = 0x1AE08570u;
// Check codes of readSaveTrailer; a code whose low byte is 0 is broken.
constexpr uint32_t kSaveTrailerValid = 0x9A70DE01u;
constexpr uint32_t kSaveTrailerBroken = 0x9A70DE00u;
// A file shorter than this is broken.
constexpr int32_t kSaveMinFileSize = 128;
// The trailer's title holds at most this many UTF-16 units; a longer stored
// title makes the file broken.
constexpr uint32_t kSaveTitleMax = 511;

// The header record: the screenshot and the words before the body. It owns
// the picture and the title read from the trailer.
struct SaveHeader {
  SaveHeader();
  ~SaveHeader();
  SaveHeader(const SaveHeader&) = delete;
  SaveHeader& operator=(const SaveHeader&) = delete;

  // Screenshot (JPEG at quality 60, only with use_screenshot), marker and
  // stored time; the bytes written or a negative error.
  int32_t write(DataStream& stream);
  // Trailer check and title, then screenshot (decoded with use_screenshot,
  // skipped without), marker and stored time; the bytes read or negative.
  int32_t read(DataStream& stream);

  uint32_t screenshotSize = 0;
  std::unique_ptr<ImageBuffer> image;
  uint32_t marker = kSaveMarker;
  double storedTime = 0.0;
  std::u16string title;
};

// Checks the trailer of a whole save file held by `stream` and reads its
// title into `title` (left as it is when the file carries none):
// kSaveTrailerValid, kSaveTrailerBroken, or 0 when the file is too short.
uint32_t readSaveTrailer(DataStream& stream, std::u16string& title);
inline bool saveTrailerValid(uint32_t code) { return (code & 0xFF) != 0; }

// Where the trailer of a file that readSaveTrailer found valid begins (the
// end of the body): before the title when the file carries the tag, else
// 12 bytes before the end (the marker, S and the marker, all that the check
// of an untagged file reads); -1 when it cannot be read.
int32_t saveTrailerStart(DataStream& stream);

// How many of the `available` bytes after the header are the body: a
// compressed block's header and stored bytes when they fit, else all of
// them (raw bytes, or a block the reader will refuse).
int32_t saveBodyLength(const uint8_t* bytes, int32_t available);

// The title, its length, the tag, the markers and the screenshot size; the
// bytes written or negative.
int32_t writeSaveTrailer(DataStream& stream, const std::u16string& title,
                         uint32_t screenshotSize);

// Whether a save name given by a script may name a file in the save folder:
// not empty, no folder separator, no ".." component, no absolute or drive
// prefix. A refused name is logged as an error.
bool saveNameAllowed(const char* name);
