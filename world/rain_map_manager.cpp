// The rain-map data manager's compile operation.
#include "world/rain_map_manager.h"

#include <memory>
#include <string>

#include "core/folders.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "world/rain_map_data.h"

namespace {

// The header form of a default set-up named `name`; false (logged) when it
// cannot be written.
bool defaultSetupBytes(const char* name, MemoryStream& bytes) {
  RainMapData data(name);
  if (data.write(bytes, true) < 0) {
    return logError("Can't save Rain %s data to RAM file", name ? name : "");
  }
  return true;
}

}  // namespace

bool WorldRainMapDataManager::compile(const char*, const char* target, const char* name) {
  MemoryStream bytes;
  if (!defaultSetupBytes(name, bytes)) return false;
  const std::string path = target ? target : "";
  // Opened without truncation (and removed again when made here): the
  // stream save can refuse, and an existing set-up keeps its content then.
  const bool existed = fileExists(path);
  std::unique_ptr<WinFileStream> file =
      WinFileStream::openFile(path, platform::GENERIC_WRITE, platform::OPEN_ALWAYS, 0);
  if (!file) return logError("Rain: Can't open file [%s]", path.c_str());
  const bool saved = g_fileDatabase && g_fileDatabase->refuseStreamSave(bytes, file.get(), 1);
  file.reset();
  if (!saved) {
    if (!existed) platform::DeleteFileA(path.c_str());
    return logError("Fail to save imported rain data to file [%s]", path.c_str());
  }
  return true;
}

bool WorldRainMapDataManager::compileSource(const char*, DataStream& destination,
                                            const char* name) {
  MemoryStream bytes;
  if (!defaultSetupBytes(name, bytes)) return false;
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, &destination, 1)) {
    return logError("Fail to save imported rain data to file [%s]", name ? name : "");
  }
  return true;
}
