// The last error of each thread (GetLastError, with the host's error number
// behind it) and the texts of the error codes this layer reports
// (FormatMessageA for a system error code; the host's own words of the last
// error). Codes the layer never sets have no text here, as a code unknown to
// the system has none.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/file_errors.h"
#include "platform/files.h"

namespace platform {
namespace {

thread_local uint32_t g_lastError = 0;
// The host's error number behind g_lastError (0 when the layer set the code
// itself), for the host's own words of the failure.
thread_local int g_lastHostError = 0;

// The host error number nearest to a code the layer sets itself, so that
// its reason reads as the host would put it.
int hostErrorFor(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return 0;
  }
}

struct ErrorText {
  uint32_t code;
  const char* text;
};

const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_DC_NOT_FOUND, "Invalid device context (DC) handle."},
};

}  // namespace

void setError(uint32_t code) {
  g_lastError = code;
  g_lastHostError = hostErrorFor(code);
}

void setErrorFromErrno() {
  const int host = errno;
  switch (host) {
    case ENOENT: g_lastError = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: g_lastError = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS: g_lastError = ERROR_ACCESS_DENIED; break;
    case EEXIST: g_lastError = ERROR_ALREADY_EXISTS; break;
    case ENOMEM: g_lastError = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENOSPC:
    case EDQUOT: g_lastError = ERROR_HANDLE_DISK_FULL; break;
    default: g_lastError = ERROR_INVALID_PARAMETER; break;
  }
  g_lastHostError = host;
}

uint32_t GetLastError() { return g_lastError; }
void SetLastError(uint32_t code) { setError(code); }

std::string lastErrorReason() {
  if (g_lastError == ERROR_SUCCESS) return std::string();
  if (g_lastHostError != 0) {
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    return std::strerror(g_lastHostError);
  }
  char text[256];
  if (FormatMessageA(g_lastError, text, sizeof text) == 0) {
    std::snprintf(text, sizeof text, "error %u", unsigned(g_lastError));
  }
  return text;
}

uint32_t FormatMessageA(uint32_t code, char* buffer, uint32_t capacity) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != code) continue;
    const size_t length = std::strlen(entry.text);
    if (!buffer || length + 1 > capacity) return 0;
    std::memcpy(buffer, entry.text, length + 1);
    return uint32_t(length);
  }
  return 0;
}

}  // namespace platform
