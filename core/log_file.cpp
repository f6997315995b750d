/*
 * Moves the previous run's log aside before opening a new one, and names the folder where saved
 * games cannot be written.
 */
#include "core/log_file.h"

#include "core/folders.h"
#include "core/win_file_stream.h"
#include "platform/files.h"

std::unique_ptr<DataStream> openLogFile(const std::string& path, std::string* reason) {
  const std::string previous = path + ".prev";
  if (fileExists(path)) {
    // A move does not replace an existing target, so the older copy goes first.
    platform::DeleteFileA(previous.c_str());
    if (!platform::MoveFileA(path.c_str(), previous.c_str())) platform::DeleteFileA(path.c_str());
  }
  platform::SetLastError(platform::ERROR_SUCCESS);
  // A folder that cannot be made is the reason the file cannot be.
  std::string why = createFoldersForFile(path) ? std::string() : platform::lastErrorReason();
  std::unique_ptr<DataStream> file = WinFileStream::openFileForWrite(path);
  // The folder's error is preferred because the failed open that follows can overwrite the last
  // error.
  if (!file && reason) *reason = why.empty() ? platform::lastErrorReason() : why;
  return file;
}

std::string unwritableSaveFolder(const std::string& saves, const std::string& user) {
  const std::string& at = isFolder(saves) ? saves : user;
  if (at.empty() || platform::folderWritable(at.c_str())) return std::string();
  return at;
}
