// A resource read as a stream rather than whole: the compressed block of a
// mapped resource is inflated as the reader walks it, stored bytes are read
// where they are mapped, so that only what the reader keeps stays in
// memory. A resource that cannot be mapped is read whole. Opened by
// `FileDatabase::openResource`; it closes what it opened.
#pragma once

#include <cstdint>
#include <memory>

class DataStream;
class FileDatabase;
class InflateStream;
class MemoryStream;

class ResourceReader {
 public:
  ResourceReader();
  ~ResourceReader();
  ResourceReader(const ResourceReader&) = delete;
  ResourceReader& operator=(const ResourceReader&) = delete;

  // The resource's content; empty before a successful open.
  DataStream& stream();
  // After the walk: inflates what the reader left and checks the content
  // the way a whole read does; false, logged as a whole read logs it, when
  // it does not unpack.
  bool finish();
  // Closes the resource; the stream is empty afterwards.
  void close();

 private:
  friend class FileDatabase;
  // Opens resource `id` of `database`; false (logged) when it cannot be read.
  bool open(FileDatabase& database, uint32_t id);
  bool readFailed();

  FileDatabase* m_database = nullptr;
  uint32_t m_id = 0;
  bool m_mapped = false;
  std::unique_ptr<MemoryStream> m_memory;
  std::unique_ptr<InflateStream> m_inflate;
};
