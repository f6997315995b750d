// The system's texts of the error codes this layer reports (FormatMessageA
// for a system error code). Codes the layer never sets have no text here,
// as a code unknown to the system has none.
#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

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
