// Memory-mapped files: a mapping over a whole file and views of it that may
// start at any byte offset. A view starts at the offset rounded down to the
// allocation granularity (65,536 bytes) and `data` points at the asked byte.
// Several views may share one mapping, which counts them. A mapping that has
// mapped its whole file once (`mapWholeFile`) hands its views ranges of that
// instead of mapping each of them, so a view then costs no system call
// beyond the check of the file's current size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { release(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the whole existing file, read-only or read-write.
  bool open(const std::string& path, bool write);
  void close();
  // Closes; logs when views still hold references.
  void release();
  // Maps the whole file once, kept until the mapping closes; the views of
  // this mapping are then ranges of it. False when the system refuses, and
  // the views map their own ranges as before.
  bool mapWholeFile();

  bool isOpen() const { return m_mapping != nullptr; }
  bool writeMode() const { return m_writeMode; }
  int32_t references() const { return m_references; }
  bool isWholeFileMapped() const { return m_whole != nullptr; }
  // The size of the file when it was mapped.
  uint64_t fileSize() const { return m_fileSize; }
  // The bytes that views may cover now: the size when mapped, or less when
  // the file has shrunk since (0 when the mapping is closed).
  uint64_t usableSize() const;

 private:
  friend class FileMapView;
  bool m_writeMode = false;
  platform::HANDLE m_mapping = nullptr;
  int32_t m_references = 0;
  uint64_t m_fileSize = 0;
  uint8_t* m_whole = nullptr;  // the whole file, once mapped
};

class FileMapView {
 public:
  FileMapView() = default;
  ~FileMapView() { release(); }
  FileMapView(const FileMapView&) = delete;
  FileMapView& operator=(const FileMapView&) = delete;

  // Maps `length` bytes from `offset` (0: to the end of the file) of `shared`,
  // or of the view's own mapping when none is given. A range that reaches
  // past the end of the file, as it is now, is refused.
  bool map(uint32_t offset, int32_t length, FileMapping* shared = nullptr);
  // Unmaps and gives back the reference of the shared mapping it came from.
  void unmap();
  // Unmaps, then releases the view's own mapping.
  void release();

  bool isMapped() const { return m_base != nullptr; }
  void* base() const { return m_base; }
  uint8_t* data() const { return m_data; }
  int32_t length() const { return m_length; }
  FileMapping& ownMapping() { return m_own; }

 private:
  void* m_base = nullptr;
  int32_t m_length = 0;
  uint8_t* m_data = nullptr;
  bool m_borrowed = false;          // a range of the mapping's whole-file view
  FileMapping* m_shared = nullptr;  // the shared mapping holding our reference
  FileMapping m_own;
};
