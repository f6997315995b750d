#include "core/log_file.h"

#include "core/folders.h"
#include "core/win_file_stream.h"
#include "platform/files.h"

std::unique_ptr<DataStream> openLogFile(const std::string& path) {
  const std::string previous = path + ".prev";
  if (fileExists(path)) {
    platform::DeleteFileA(previous.c_str());
    if (!platform::MoveFileA(path.c_str(), previous.c_str())) platform::DeleteFileA(path.c_str());
  }
  createFoldersForFile(path);
  return WinFileStream::openFileForWrite(path);
}
