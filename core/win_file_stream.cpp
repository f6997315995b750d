/*
 * Wraps one platform file handle as a DataStream with 32-bit positions. openFileForRead and
 * openFileForWrite both go through openFile, which returns the sole owner of the handle, or null.
 * write clears m_flushed and flushToDisk sets it, so the destructor knows whether to flush before
 * it closes the handle.
 */
#include "core/win_file_stream.h"

using namespace platform;

WinFileStream::~WinFileStream() {
  if (m_handle != INVALID_HANDLE_VALUE) {
    if (m_writable && !m_flushed) FlushFileBuffers(m_handle);
    CloseHandle(m_handle);
  }
}

std::unique_ptr<WinFileStream> WinFileStream::openFile(const std::string& path, uint32_t access,
                                                       uint32_t disposition, uint32_t flags) {
  bool write = (access & GENERIC_WRITE) != 0;
  uint32_t share = write ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  if (!write) flags |= FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_READONLY;
  HANDLE h = CreateFileA(path.c_str(), access, share, disposition, flags);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<WinFileStream>(new WinFileStream(h, write));
}

std::unique_ptr<WinFileStream> WinFileStream::openFileForRead(const std::string& path) {
  return openFile(path, GENERIC_READ, OPEN_EXISTING, 0);
}

std::unique_ptr<WinFileStream> WinFileStream::openFileForWrite(const std::string& path,
                                                               uint32_t flags) {
  return openFile(path, GENERIC_WRITE, CREATE_ALWAYS, flags);
}

// Overwrites from position 0 and leaves the position at n, so seek back before writing real data.
// For n = 10000 the chunks are 4096, 4096 and 1808; n of 0 or less writes nothing and returns
// true.
bool WinFileStream::preallocate(int32_t n) {
  seekTo(0);
  static const char zeros[4096] = {};
  while (n > 0) {
    int32_t chunk = n < 4096 ? n : 4096;
    if (write(zeros, chunk) != chunk) return false;
    n -= chunk;
  }
  return true;
}

int32_t WinFileStream::write(const void* buf, int32_t n) {
  if (!buf || n <= 0) return 0;
  uint32_t written = 0;
  // Cleared before the call, so that even a partial write is flushed at closing.
  m_flushed = false;
  WriteFile(m_handle, buf, uint32_t(n), &written);
  return int32_t(written);
}

bool WinFileStream::flushToDisk() {
  if (!m_writable) return false;
  m_flushed = FlushFileBuffers(m_handle);
  return m_flushed;
}

int32_t WinFileStream::read(void* buf, int32_t n) {
  if (!buf || n <= 0) return 0;
  uint32_t got = 0;
  if (!ReadFile(m_handle, buf, uint32_t(n), &got)) return 0;
  return int32_t(got);
}

// A move of 0 from the current place changes nothing and returns the position.
int32_t WinFileStream::tell() { return int32_t(SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT)); }

// A position equal to size() is accepted, so that a write can append there; a refused position
// leaves the stream where it was.
bool WinFileStream::seekTo(int32_t position) {
  // Like a memory stream, a file stream never moves outside its data.
  if (position < 0 || position > size()) return false;
  return SetFilePointer(m_handle, position, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

int32_t WinFileStream::size() { return int32_t(GetFileSize(m_handle, nullptr)); }

