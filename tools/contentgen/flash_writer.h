// The movie writer behind "contentgen flash": a described movie
// (flash_description.h) as a movie file. The header is the signature "FWS"
// or "CWS", the version and the u32 file length (for "CWS" the length of
// the uncompressed file); then, zlib-compressed after the header for "CWS",
// the frame rectangle, the frame rate (u16, 8.8 fixed), the frame count and
// the tags, each behind its header (u16 code x 64 + length, or code x 64 +
// 63 and a u32 length from 63 bytes on), ended by the End tag.
#pragma once

#include <string>

#include "tools/contentgen/flash_description.h"

class MemoryStream;

// False with `error` when a value does not fit its field (a count, a tag or
// an action longer than its length field, a file above 2 GiB).
bool writeFlashMovie(const FlashMovie& movie, MemoryStream& out, std::string& error);
