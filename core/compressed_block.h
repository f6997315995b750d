// The compressed block: the one container of zlib data (built-in blobs,
// package indexes, saved games, script variable files). The block is a flag
// byte (1 compressed, 0 stored), the stored length and the uncompressed
// length (two little-endian u32), then the data; content written without
// compression carries no header at all. The block methods themselves are
// members of MemoryStream (compress, decompress, decompressFrom, writeBlock,
// readBlock).
#pragma once

#include <cstdint>
#include <string>

#include "core/memory_stream.h"

// Size of the block header: flag, stored length, uncompressed length.
constexpr int32_t kBlockHeaderSize = 9;
// Lengths read from a block are untrusted: no block unpacks to more than
// this, nor to more than deflate's best ratio allows for its stored bytes.
constexpr int32_t kMaxBlockLength = 512 * 1024 * 1024;
constexpr int64_t kMaxDeflateRatio = 1032;

// The largest uncompressed length that `compressedLength` bytes of deflate
// data can honestly claim.
int64_t maxUncompressedLength(int64_t compressedLength);
// True when a block's uncompressed length is one its stored bytes can give;
// false, logged, otherwise.
bool checkUncompressedLength(int64_t uncompressedLength, int64_t compressedLength);

// Writes the stream as a block to a file (replaced), creating its missing
// folders; false when the file cannot be opened or the write fails.
bool writeBlockToFile(MemoryStream& stream, const std::string& path, bool compressed, int level);
