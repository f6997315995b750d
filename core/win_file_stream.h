// A byte stream over an open file of the platform layer.
#pragma once

#include <memory>
#include <string>

#include "core/data_stream.h"
#include "core/text_record.h"
#include "platform/files.h"

class WinFileStream : public DataStream {
 public:
  ~WinFileStream() override;

  // Null when the file cannot be opened.
  static std::unique_ptr<WinFileStream> openFile(const std::string& path, uint32_t access,
                                                 uint32_t disposition, uint32_t flags);
  static std::unique_ptr<WinFileStream> openFileForRead(const std::string& path);
  static std::unique_ptr<WinFileStream> openFileForWrite(const std::string& path,
                                                         uint32_t flags = 0);

  // Writes n zero bytes from the start (the `reserve` slot).
  bool reserve(int32_t n) override { return preallocate(n); }
  bool preallocate(int32_t n);
  int32_t write(const void* buf, int32_t n) override;
  // The count read; 0 at the end of the file or on failure.
  int32_t read(void* buf, int32_t n) override;
  int32_t tell() override;
  bool seekTo(int32_t position) override;
  int32_t size() override;

  // Reads one text record "name value" (core/text_record.h): the bytes
  // consumed, or -2 at the end / refused empty line, -3 another field, -4 the
  // alternative field.
  int32_t readValidData(const char* field, const char* alternative, int32_t* consumed, char* out,
                        int32_t capacity, const char* label, bool allowEmpty) {
    return ::readValidData(*this, field, alternative, consumed, out, capacity, label, allowEmpty);
  }

  bool writable() const { return m_writable; }
  // Puts what was written on the disk; false when the platform cannot. The
  // stream flushes again when it closes only if it was written since.
  bool flushToDisk();

 private:
  WinFileStream(platform::HANDLE handle, bool writable) : m_handle(handle), m_writable(writable) {}

  platform::HANDLE m_handle;
  bool m_writable;
  bool m_flushed = false;
};
