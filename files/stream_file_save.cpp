// Saving built bytes to a file without harming an existing one.
#include "files/stream_file_save.h"

#include <memory>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "platform/files.h"

// Opens or creates the target, passes the bytes to the database's stream save and turns the
// outcome into one of three results.
StreamFileSave streamSaveToFile(MemoryStream& bytes, const std::string& path) {
  // Asked before the open, because OPEN_ALWAYS creates a missing file.
  const bool existed = fileExists(path);
  std::unique_ptr<WinFileStream> file =
      WinFileStream::openFile(path, platform::GENERIC_WRITE, platform::OPEN_ALWAYS, 0);
  if (!file) return StreamFileSave::kOpenFailed;
  const bool saved = g_fileDatabase && g_fileDatabase->refuseStreamSave(bytes, file.get(), 1);
  // Closed before the delete, since Windows keeps a file while a handle to it is open.
  file.reset();
  if (saved) return StreamFileSave::kSaved;
  if (!existed) platform::DeleteFileA(path.c_str());
  return StreamFileSave::kRefused;
}
