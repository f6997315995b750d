/*
 * Presents one resource as a stream, either over its mapped bytes or unpacking them as they are
 * read. Callers open, read through the stream and then finish, which is where damage late in a
 * compressed block shows. The database, id and mapped flag record a view that stays open until
 * close, because the streams are built on its bytes.
 */
#include "files/resource_reader.h"

#include <cstring>

#include "core/compressed_block.h"
#include "core/file_mapping.h"
#include "core/inflate_stream.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "files/file_database.h"

ResourceReader::ResourceReader() : m_memory(std::make_unique<MemoryStream>()) {}

ResourceReader::~ResourceReader() { close(); }

DataStream& ResourceReader::stream() {
  if (m_inflate) return *m_inflate;
  return *m_memory;
}

// The inflate stream and the memory buffer are let go before the view they were built on is
// closed.
void ResourceReader::close() {
  m_inflate.reset();
  m_memory->releaseBuffer();
  if (m_mapped && m_database) m_database->closeMap(m_id);
  m_mapped = false;
  m_database = nullptr;
  m_id = 0;
}

bool ResourceReader::readFailed() {
  // close clears both members, so they are copied first for the database's failure call.
  FileDatabase* database = m_database;
  const uint32_t id = m_id;
  close();
  return database->readFailed(*m_memory, id);
}

// The mapped bytes are taken as a whole read takes them: a compressed block
// whose stored length fills the resource is unpacked (here: as it is read),
// the content of a stored block and bare bytes are used as they are.
bool ResourceReader::open(FileDatabase& database, uint32_t id) {
  close();
  if (id == 0) return logResourceError("Can't load invalid file handler");
  uint32_t size = 0;
  FileMapView* view = database.openMap(id, &size);
  // Without a view m_mapped stays false, so close has no map to give back.
  if (!view) return database.readUnmappedResource(*m_memory, id);
  m_database = &database;
  m_id = id;
  m_mapped = true;
  const uint8_t* bytes = view->data();
  const int32_t length = view->length();
  if (length > kBlockHeaderSize) {
    const uint8_t flag = bytes[0];
    uint32_t stored = 0;
    uint32_t uncompressedLength = 0;
    std::memcpy(&stored, bytes + 1, sizeof stored);
    std::memcpy(&uncompressedLength, bytes + 5, sizeof uncompressedLength);
    // The sum is 64-bit so that a huge stored length cannot wrap into a match. A stored length of
    // 100 matches only when the resource is exactly 100 bytes longer than the header; otherwise
    // the bytes are taken as bare.
    if (int64_t(stored) + kBlockHeaderSize == length) {
      if (flag == 1) {
        if (!checkUncompressedLength(uncompressedLength, stored)) {
          logError("Can't decompress memory stream data");
          return readFailed();
        }
        m_inflate = std::make_unique<InflateStream>(bytes + kBlockHeaderSize, int32_t(stored),
                                                    int32_t(uncompressedLength));
        if (m_inflate->failure()) {
          logError("Can't decompress memory stream data");
          return readFailed();
        }
        return true;
      }
      if (flag == 0) {
        m_memory = std::make_unique<MemoryStream>(bytes + kBlockHeaderSize, int32_t(stored));
        return true;
      }
    }
  }
  m_memory = std::make_unique<MemoryStream>(bytes, length);
  return true;
}

// A failure here destroys the inflate stream, so a reference obtained earlier from stream() must
// not be used afterwards.
bool ResourceReader::finish() {
  if (!m_inflate || m_inflate->finish()) return true;
  logError("Can't decompress memory stream data");
  return readFailed();
}
