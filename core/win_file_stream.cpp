#include "core/win_file_stream.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/log.h"

using namespace platform;

WinFileStream::~WinFileStream() {
  if (m_handle != INVALID_HANDLE_VALUE) {
    if (m_writable) FlushFileBuffers(m_handle);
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
  WriteFile(m_handle, buf, uint32_t(n), &written);
  return int32_t(written);
}

int32_t WinFileStream::read(void* buf, int32_t n) {
  if (!buf || n <= 0) return 0;
  uint32_t got = 0;
  if (!ReadFile(m_handle, buf, uint32_t(n), &got)) return 0;
  return int32_t(got);
}

int32_t WinFileStream::tell() { return int32_t(SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT)); }

bool WinFileStream::seekTo(int32_t position) {
  // Like a memory stream, a file stream never moves outside its data.
  if (position < 0 || position > size()) return false;
  return SetFilePointer(m_handle, position, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

int32_t WinFileStream::size() { return int32_t(GetFileSize(m_handle, nullptr)); }

// One line of at most 2047 bytes, read a byte at a time. A line ends at the
// byte after a CR or LF: when that byte is not itself a break, the stream
// steps back over it; the two bytes are cut from the line. At the end of the
// file the line keeps what was read, so a last line keeps a single break.
// A longer line is cut at 2047 bytes and the rest of it up to its break is
// passed over, so that the rest cannot pass for a record of its own.
int32_t WinFileStream::readLine(std::string& line) {
  constexpr size_t kLineMax = 2047;
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  line.clear();
  char last = 0;
  bool haveLast = false;  // `last` is read but not yet part of the line
  char c;
  while (read(&c, 1) == 1) {
    if (haveLast && isBreak(last)) {
      if (!isBreak(c)) seekTo(tell() - 1);
      haveLast = false;
      break;
    }
    if (haveLast && line.size() < kLineMax) line += last;
    last = c;
    haveLast = true;
  }
  if (haveLast && line.size() < kLineMax) line += last;
  ++this->line;
  return int32_t(line.size());
}

int32_t WinFileStream::readValidData(const char* field, const char* alternative,
                                     int32_t* consumed, char* out, int32_t capacity,
                                     const char* label, bool allowEmpty) {
  const int32_t startPos = tell();
  const int32_t startLine = this->line;
  int32_t used = 0;
  auto restore = [&](int32_t pos, int32_t ln) {
    seekTo(pos);
    this->line = ln;
  };
  if (startPos == size()) {
    restore(startPos, startLine);
    return -2;
  }
  std::string text;
  for (;;) {
    const int32_t linePos = tell();
    const int32_t lineNo = this->line;
    int32_t got = readLine(text);
    if (got < 0) return got;
    used += got;
    bool skip = false;
    if (text.empty()) {
      if (!allowEmpty) {
        reportLineError(*this, label, "readValidData: Unexpected empty line. Expected field [%s]",
                        field ? field : "");
        if (consumed) *consumed = used;
        restore(startPos, startLine);
        return -2;
      }
      skip = true;
    }
    if (!skip) {
      size_t blank = text.find(' ');
      if (blank == std::string::npos || blank == 0) {
        skip = true;
      } else {
        std::string name = text.substr(0, blank);
        if (!field || name != field) {
          if (alternative && *alternative && name == alternative) {
            restore(linePos, lineNo);
            return -4;
          }
          reportLineError(*this, label, "readValidData: Expected [%s] field, but found [%s].",
                          field ? field : "", name.c_str());
          if (consumed) *consumed = used;
          restore(startPos, startLine);
          return -3;
        }
        size_t v = blank;
        while (v < text.size() && text[v] == ' ') ++v;
        if (out && capacity > 0) {
          std::memset(out, 0, size_t(capacity));
          size_t n = text.size() - v;
          if (n > size_t(capacity - 1)) n = size_t(capacity - 1);
          std::memcpy(out, text.data() + v, n);
        }
        if (consumed) *consumed = used;
        return used;
      }
    }
    if (tell() == size()) {
      restore(startPos, startLine);
      return -2;
    }
  }
}

bool reportLineError(DataStream& stream, const char* label, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(1023, format, args);
  va_end(args);
  return logResourceError("[%s] line %i: %s", label ? label : "", stream.line, text.c_str());
}
