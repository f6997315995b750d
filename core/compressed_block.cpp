// zlib over memory streams and the compressed block format (see
// compressed_block.h). Both lengths of a block header come from files: they
// are checked against the bytes actually present and against what deflate can
// produce before anything is allocated.
#include "core/compressed_block.h"

#include <zlib.h>

#include <limits>
#include <new>

#include "core/field_io.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "core/win_file_stream.h"

// Packs and unpacks byte buffers with zlib and moves them to and from streams as blocks. Writing
// goes through compress, which replaces the stream's own content, or packTo, which fills a second
// stream; if packing fails, the plain bytes are written without a header. Reading checks the
// header's lengths first, then either inflates straight from a source in memory or copies the
// stored bytes in and inflates them afterwards. Each inflated result takes its size from what zlib
// produced, not from the length claimed.
bool checkUncompressedLength(int64_t uncompressedLength, int64_t compressedLength) {
  if (uncompressedLength < 0 || uncompressedLength > kMaxBlockLength ||
      uncompressedLength > maxUncompressedLength(compressedLength)) {
    return logSystemError("Failed decompress memory stream: bad length %lld for %lld bytes",
                          static_cast<long long>(uncompressedLength),
                          static_cast<long long>(compressedLength));
  }
  return true;
}

namespace {

// Inflates into `out`, which holds at least `uncompressedLength` bytes (at
// least one); false (logged) on failure.
bool inflateInto(uint8_t* out, const uint8_t* source, int32_t sourceLength,
                 int32_t uncompressedLength, int32_t* produced) {
  static const uint8_t kNothing = 0;
  // In and out parameter: zlib takes the room available and gives back the bytes written. Data
  // that unpacks to more than the claimed length fails here; less is accepted, and the caller
  // learns the real count from `produced`.
  uLongf outLength = uLongf(uncompressedLength);
  int rc = uncompress(out, &outLength, source ? source : &kNothing, uLong(sourceLength));
  if (rc != Z_OK) {
    logSystemError("Failed decompress memory stream (%i)", rc);
    return false;
  }
  *produced = int32_t(outLength);
  return true;
}

// Inflates into a fresh buffer; null (logged) on failure.
uint8_t* inflateBuffer(const uint8_t* source, int32_t sourceLength, int32_t uncompressedLength,
                       int32_t* produced) {
  // At least one byte is allocated, so a claimed length of 0 still gets a real buffer and null can
  // only mean failure.
  auto* out = new (std::nothrow) uint8_t[size_t(uncompressedLength > 0 ? uncompressedLength : 1)];
  if (!out) {
    logSystemError("Failed decompress memory stream (%i)", Z_MEM_ERROR);
    return nullptr;
  }
  if (!inflateInto(out, source, sourceLength, uncompressedLength, produced)) {
    delete[] out;
    return nullptr;
  }
  return out;
}

}  // namespace

// For example, 10 stored bytes may claim up to 10 * 1032 + 64 = 10384. The product is 64-bit, so
// even a stored length near the u32 limit does not overflow.
int64_t maxUncompressedLength(int64_t compressedLength) {
  // Deflate never does better than about 1032:1; the slack covers the zlib
  // header and tiny inputs.
  return compressedLength < 0 ? 0 : compressedLength * kMaxDeflateRatio + 64;
}

bool MemoryStream::resetOwned(int32_t n) {
  releaseBuffer();
  if (n <= 0) return true;
  m_buffer = new (std::nothrow) uint8_t[size_t(n)]();
  if (!m_buffer) return logSystemError("Can't allocate memory stream buffer of %i bytes", n);
  m_size = m_capacity = n;
  return true;
}

bool MemoryStream::packTo(MemoryStream& packed, int level) const {
  static const uint8_t kNothing = 0;
  // Room for the worst case, since incompressible data grows a little when packed.
  const uLong bound = compressBound(uLong(m_size)) + 16;
  uLongf packedLength = bound;
  int rc = Z_MEM_ERROR;
  // Stream sizes are int32_t, so a larger bound is refused. `rc` still holds Z_MEM_ERROR then, as
  // it does when the allocation fails, and both end in the error branch below.
  if (bound <= uLong(std::numeric_limits<int32_t>::max()) && packed.resizeOwned(int32_t(bound))) {
    rc = compress2(packed.m_buffer, &packedLength, m_buffer ? m_buffer : &kNothing, uLong(m_size),
                   level);
  }
  if (rc != Z_OK) {
    packed.m_size = 0;
    return logSystemError("Failed compress memory stream (%i)", rc);
  }
  packed.m_size = int32_t(packedLength);
  return true;
}

// On failure the stream keeps its content, because packing goes to a local stream whose buffer is
// taken over only on success.
bool MemoryStream::compress(int level) {
  MemoryStream packed;
  if (!packTo(packed, level)) return false;
  if (m_ownsBuffer) delete[] m_buffer;
  m_buffer = packed.m_buffer;
  m_ownsBuffer = true;
  m_capacity = packed.m_capacity;
  m_size = packed.m_size;
  m_position = 0;
  // The buffer now belongs to this stream, so the local one must let go of it or two streams would
  // own the same memory.
  packed.m_buffer = nullptr;
  packed.m_capacity = packed.m_size = 0;
  return true;
}

// Unpacks the whole buffer from its start, whatever the position. The old buffer is the input, so
// it is freed only after inflating has succeeded.
bool MemoryStream::decompress(int32_t uncompressedLength) {
  if (!checkUncompressedLength(uncompressedLength, m_size)) return false;
  int32_t produced = 0;
  uint8_t* out = inflateBuffer(m_buffer, m_size, uncompressedLength, &produced);
  if (!out) return false;
  if (m_ownsBuffer) delete[] m_buffer;
  m_buffer = out;
  m_ownsBuffer = true;
  m_capacity = uncompressedLength > 0 ? uncompressedLength : 1;
  m_size = produced;
  m_position = 0;
  return true;
}

bool MemoryStream::decompressFrom(MemoryStream& source, int32_t uncompressedLength) {
  // The source's bytes would be freed or overwritten while still being read.
  if (&source == this) return logSystemError("Failed decompress memory stream (%i)", Z_STREAM_ERROR);
  int32_t available = source.m_size - source.m_position;
  if (available < 0) available = 0;
  if (!checkUncompressedLength(uncompressedLength, available)) {
    releaseBuffer();
    return false;
  }
  // An owned buffer that holds the result is reused: a stream that takes
  // one body after another keeps its pages.
  const int32_t needed = uncompressedLength > 0 ? uncompressedLength : 1;
  if (!m_ownsBuffer || !m_buffer || m_capacity < needed) {
    releaseBuffer();
    m_buffer = new (std::nothrow) uint8_t[size_t(needed)];
    if (!m_buffer) {
      return logSystemError("Failed decompress memory stream (%i)", Z_MEM_ERROR);
    }
    m_capacity = needed;
  }
  m_size = m_position = 0;
  int32_t produced = 0;
  if (!inflateInto(m_buffer, source.m_buffer ? source.m_buffer + source.m_position : nullptr,
                   available, uncompressedLength, &produced)) {
    releaseBuffer();
    return false;
  }
  // A header that claimed more than the data holds does not pad the result.
  m_size = produced;
  return true;
}

int32_t MemoryStream::writeBlock(DataStream& dest, bool compressed, int level) {
  // Taken before compress, which changes m_size to the packed size.
  const int32_t uncompressedLength = m_size;
  if (compressed && !compress(level)) {
    logSystemError("Can't compress memory data");
    compressed = false;
  }
  FieldWriter w(dest);
  // A 1000-byte stream that packs to 300 writes 1, 300, 1000 and then the 300 bytes, 309 in all.
  if (compressed) w.u8(1).u32(uint32_t(m_size)).u32(uint32_t(uncompressedLength));
  w.bytes(m_buffer, m_size);
  return w.result();
}

// Leaves this stream's content as it is; `packed` serves as the work buffer and can be passed
// again for the next block.
int32_t MemoryStream::writeBlock(DataStream& dest, bool compressed, int level,
                                 MemoryStream& packed) {
  if (&packed == this) return writeBlock(dest, compressed, level);
  if (compressed && !packTo(packed, level)) {
    logSystemError("Can't compress memory data");
    compressed = false;
  }
  FieldWriter w(dest);
  if (compressed) {
    w.u8(1).u32(uint32_t(packed.m_size)).u32(uint32_t(m_size));
    w.bytes(packed.m_buffer, packed.m_size);
  } else {
    w.bytes(m_buffer, m_size);
  }
  return w.result();
}

// A positive `length` is the block's total size with its header, a negative one means the source's
// whole size, and 0 means unknown. Returns the bytes consumed, or -1.
int32_t MemoryStream::readBlock(bool inPlace, DataStream& source, int32_t length) {
  if (length < 0) length = source.size();
  if (length < 0) length = 0;
  // Reads `n` bytes as they are, after checking that the source holds them.
  auto readBare = [&](int32_t n) -> int32_t {
    int32_t present = source.remaining();
    if (n > present) {
      releaseBuffer();
      logError("Can't read memory block: %i bytes expected, %i present", n, present);
      return -1;
    }
    if (!resetOwned(n)) return -1;
    return source.readExact(m_buffer, n);
  };

  // Nine bytes or fewer cannot hold a header and data, so they are content written without
  // compression.
  if (length > 0 && length <= kBlockHeaderSize) return readBare(length);

  uint8_t flag = 0;
  uint32_t stored = 0;
  uint32_t uncompressedLength = 0;
  if (!FieldReader(source).u8(flag).u32(stored).u32(uncompressedLength)) {
    releaseBuffer();
    logError("Can't read memory block header");
    return -1;
  }
  // With a length of 309, a stored length of 300 fits (300 + 9); any other means the nine bytes
  // were not a header but the start of bare content. The sum is 64-bit so that a huge stored
  // length cannot wrap round to a match.
  const bool badHeader =
      flag > 1 || (length > 0 && int64_t(stored) + kBlockHeaderSize != int64_t(length));
  if (badHeader) {
    if (length == 0) {
      // Without a length there is no telling where bare bytes would end.
      releaseBuffer();
      logError("Invalid memory block header (flag %u, length %u)", unsigned(flag), stored);
      return -1;
    }
    // Steps back over the nine bytes, which belong to the content.
    if (!source.seekTo(source.tell() - kBlockHeaderSize)) {
      releaseBuffer();
      logError("Can't read memory block header");
      return -1;
    }
    return readBare(length);
  }

  // Also keeps `stored` within int32_t for the casts further down.
  if (int64_t(stored) > int64_t(source.remaining())) {
    releaseBuffer();
    logError("Can't read memory block: %u bytes expected, %i present", stored, source.remaining());
    return -1;
  }
  if (flag == 1 && !checkUncompressedLength(uncompressedLength, stored)) {
    releaseBuffer();
    logError("Can't decompress memory stream data");
    return -1;
  }
  if (flag == 1 && inPlace) {
    auto* memory = dynamic_cast<MemoryStream*>(&source);
    if (!memory) {
      releaseBuffer();
      logError("Can't decompress memory block in place: the source is not in memory");
      return -1;
    }
    if (!decompressFrom(*memory, int32_t(uncompressedLength))) {
      logError("Can't decompress memory stream data");
      return -1;
    }
    // Counts the header alone: decompressFrom does not move the source, which still stands at the
    // packed data.
    return kBlockHeaderSize;
  }
  if (readBare(int32_t(stored)) < 0) return -1;
  if (flag == 1 && !decompress(int32_t(uncompressedLength))) {
    releaseBuffer();
    logError("Can't decompress memory stream data");
    return -1;
  }
  return kBlockHeaderSize + int32_t(stored);
}

// When compression succeeds, the caller's stream holds the packed bytes afterwards, even if the
// write to the file then fails.
bool writeBlockToFile(MemoryStream& stream, const std::string& path, bool compressed, int level) {
  createFoldersForFile(path);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(path);
  if (!file) return false;
  return stream.writeBlock(*file, compressed, level) >= 0;
}

bool MemoryStream::writeBlockToPath(const PathParts& path, bool compressed, int level) {
  return writeBlockToFile(*this, path.join(-1), compressed, level);
}
