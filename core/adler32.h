// The Adler-32 checksum of zlib's stream format, computed sixteen bytes at
// a time where the processor has SSE2 (zlib's own goes byte by byte and
// was most of the unpacking of the shader package). Same values as zlib's
// `adler32`: start from 1.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, size_t n);
